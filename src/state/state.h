// The state every part of the game shares: loop-pass count, speed table, the counters of a
// game, the stage number, the sound handles and what a replay keeps of the input bits. Uses
// only the kit (kit.h).
#pragma once

#include <cstdint>

#include "kit.h"

// ---- Input (its bits are the kit's, kit.h) ----
// What a replay leaves out of a game's keys: none of these is the game's.
constexpr int PAD_AROUND_GAME = PAD_PAUSE | PAD_REPLAYS | PAD_DELETE | PAD_PAGE_UP | PAD_PAGE_DOWN | PAD_SEND |
                                PAD_HOME | PAD_END | PAD_BOSS | PAD_STEP_BACK | PAD_STEP_ON | PAD_TAKE_OVER |
                                PAD_VIDEO | PAD_MARK_IN | PAD_MARK_OUT;

// What the keys held at the start of this pass said: live, or a replay's. Every read of the
// game's input in a pass gets this one value, so a replay of it is the game itself.
extern int32_t pass_input;

// ---- Time base ----
extern uint32_t frame_counter;  // loop passes, wrapping; the time base of every animation

// ---- Speeds (measured once at start-up) ----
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
