// The game shell, the top of the program: states and main loop, media handles, speed
// calibration, the screens before and after play, and the stage frame. Uses every layer below.
#pragma once

#include <cstdint>

// ---- States and main loop (main_loop.cpp) ----
enum GameState : int32_t {
    STATE_TITLE = 1,
    STATE_PLAY = 2,
    STATE_GAME_OVER = 3,
    STATE_GAME_CLEAR = 4,
    STATE_STAGE_SELECT = 5,
    STATE_HOW_TO_PLAY = 7,  // there is no 6
};
extern int32_t game_state;
extern uint32_t result_start_ms;   // clock when a result screen was entered

// The whole program: start-up, main loop, shut-down. Returns the exit code (-1 or 0).
int run_game();
// Called at the end of every loop pass, after its PresentFrame and before frame_counter + 1.
// Null in the game; the simulator hangs its state dumps and frame shots here.
extern void (*pass_end_hook)();

// ---- Media handles (media.cpp); a failed load leaves -1 (or 0 for a grid never loaded) ----
extern int title_image;
extern int howto_images[2];
extern int stage_select_image;
extern int panel_image;
extern int back_image_1;
extern int back_image_2;

// ---- Speed calibration (calibration.cpp) ----
// Times 30 presents and fills speed_table[1..19]. Runs once at start-up.
void calibrate_speed();

// ---- Stage frame (stage_frame.cpp) ----
// 1 from the end of the map to the end of the stage. scroll_x also reads 10000 then, but a map
// wider than 312 columns scrolls through 10000 itself, so the phase needs its own mark.
extern int32_t boss_phase;

// ---- Screens before play (screens.cpp) ----
extern int32_t stage_confirmed;
extern int32_t select_column;    // 1..2
extern int32_t select_row;       // 1..3
extern int32_t key_timer_down, key_timer_up, key_timer_left, key_timer_right;
extern int32_t howto_page;       // 0 = page 1
void title_screen();
void how_to_play_screen();
void stage_select_screen();
int load_selected_stage();

// ---- Stage frame (stage_frame.cpp) and result screens (result_screens.cpp) ----
void play_frame();
void game_over_screen();
void game_clear_screen();
