// The state every part of the game shares: loop-pass count, speed table, the counters of a
// game, the stage number, the sound handles and the input bits. Uses only the kit (kit.h).
#pragma once

#include <cstdint>

// ---- Input bits of ReadPadInput ----
constexpr int PAD_SOURCE = 0x1001;       // keyboard plus every game pad
constexpr int PAD_SOURCE_PADS = 0x0001;  // the game pads alone (a name entered the arcade way)
constexpr int PAD_DOWN = 0x0001;
constexpr int PAD_LEFT = 0x0002;
constexpr int PAD_RIGHT = 0x0004;
constexpr int PAD_UP = 0x0008;
constexpr int PAD_B1 = 0x0010;
constexpr int PAD_B2 = 0x0020;
constexpr int PAD_B3 = 0x0040;
constexpr int PAD_B4 = 0x0080;
constexpr int PAD_B10 = 0x2000;
constexpr int PAD_PAUSE = 0x4000;  // P, Pause or the pad's Start: read around the game, never in it
// Keys of the screens around the game, never read in it: R (pad Back) opens the replays, Delete
// removes one, Page Up / Page Down (pad shoulders) turn the list's pages, S sends one to the board.
constexpr int PAD_REPLAYS = 0x0100;
constexpr int PAD_DELETE = 0x0200;
constexpr int PAD_PAGE_UP = 0x0400;
constexpr int PAD_PAGE_DOWN = 0x0800;
constexpr int PAD_SEND = 0x1000;
// Keys of watching a replay, never read in the game: Home and End (the pad's triggers), B (the
// pad's Y) to the boss, comma and period (the pad's shoulders) a pass back or on while paused, T
// (the pad's X) to take the game over.
constexpr int PAD_HOME = 0x10000;
constexpr int PAD_END = 0x20000;
constexpr int PAD_BOSS = 0x40000;
constexpr int PAD_STEP_BACK = 0x80000;
constexpr int PAD_STEP_ON = 0x100000;
constexpr int PAD_TAKE_OVER = 0x200000;
// What a replay leaves out of a game's keys: none of these is the game's.
constexpr int PAD_AROUND_GAME = PAD_PAUSE | PAD_REPLAYS | PAD_DELETE | PAD_PAGE_UP | PAD_PAGE_DOWN | PAD_SEND |
                                PAD_HOME | PAD_END | PAD_BOSS | PAD_STEP_BACK | PAD_STEP_ON | PAD_TAKE_OVER;

// What the keys held at the start of this pass said: live, or a replay's. Every read of the
// game's input in a pass gets this one value, so a replay of it is the game itself.
extern int32_t pass_input;

// ---- Time base ----
extern uint32_t frame_counter;  // loop passes, wrapping; the time base of every animation

// ---- Speeds (measured once at start-up by the shell) ----
extern float speed_table[20];  // pixels per pass for each speed code; [0] stays 0
// The display is slow enough (about 40 Hz or less) that scroll and boss take half steps.
bool half_mode();

// ---- Counters of a game; the title puts them back every pass ----
extern int32_t lives;          // spare lives
extern int32_t special_stock;  // units of aimed fire
extern int32_t score;
extern int32_t extend_points;  // every 1000 give one special_stock
extern int32_t stage_no;       // 1..6, 0 while none is confirmed

// ---- Sound handles, loaded at start-up; a failed load leaves -1, which plays nothing ----
extern int title_music;
extern int stage_music;
extern int game_over_sound;
extern int blast_sound;
extern int confirm_sound;
extern int hit_sound;
