// One game's play and what surrounds it: the media it plays with, the speed calibration, the
// stage frame, the two result screens, the best scores and the pause.
#pragma once

#include <cstdint>

// ---- Media (media.cpp); a failed load leaves -1, with which drawing and playing do nothing ----
extern int title_image;
extern int howto_images[2];
extern int stage_select_image;
extern int panel_image;
extern int back_image_1;
extern int back_image_2;
extern int options_image;  // also the Controls page's ground
extern int replays_image;
// Looks for the media folder, and the enemy patterns in it, before any window opens, so a player
// without a display learns why too: false once the player was told what is missing and where.
bool find_start_files();
// Every picture and sound, and the enemy patterns, in the order the game has always loaded them:
// false, the player told why, when the patterns cannot be read (without its enemies there is no
// game to play).
bool load_media();

// ---- Speed calibration (calibration.cpp) ----
// Times 30 presents and fills speed_table[1..19]. Runs once at start-up, at full pace.
void calibrate_speed();
// The pace (SetPassPace) that plays `percent` (a game speed) of the passes calibrate_speed
// measured: the percent itself on a display of 60 Hz or more, a share of it on a slower one.
int display_pace(int32_t percent);

// ---- The stage frame (stage_frame.cpp) and the result screens (result_screens.cpp) ----
void play_frame();
void game_over_screen();
void game_clear_screen();

// ---- Best scores per stage (records.cpp) ----
extern int32_t best_scores[6];
extern int32_t stages_cleared[6];
// The same of the games played with assists, kept apart.
extern int32_t assisted_best_scores[6];
extern int32_t assisted_stages_cleared[6];
extern int32_t new_record;  // 1 on a result screen whose score beat the stage's best
void load_records();
// At the pass a game ends: updates the stage's records and writes them when they changed.
void note_result();
// The records on the stage select and beside the score of a result screen.
void draw_stage_records();
void draw_result_record();

// ---- Pause (pause.cpp) ----
extern int32_t paused;  // 1 while play is paused: no game state changes at all
// Takes the pause keys and a lost focus: 1 when this pass is a paused one (drawn by draw_pause).
int update_pause();
// The frozen frame, under the panel when `panel` is 1 (a replay watched on its timeline says
// "PAUSED" on its own line, and leaves the picture whole for stepping through).
void draw_pause(int panel);
// 1 when a pad asks to quit: its Back on the panel of a paused game (a pad has no Esc).
int pad_quits();
