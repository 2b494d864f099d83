// The shared state of one game, below everything that drives it: the screen shown, the stage
// select's cursor, the boss phase, the keys a way back left held, the pass of a replay being
// played, and the reset every title pass makes. Uses the kit and the layers under the game.
#pragma once

#include <cstdint>

// ---- Screens ----
enum GameState : int32_t {
    STATE_TITLE = 1,
    STATE_PLAY = 2,
    STATE_GAME_OVER = 3,
    STATE_GAME_CLEAR = 4,
    STATE_STAGE_SELECT = 5,
    STATE_HOW_TO_PLAY = 7,  // there is no 6
    STATE_OPTIONS = 8,
    STATE_REPLAYS = 9,
};
extern int32_t game_state;
extern uint32_t result_start_ms;  // clock when a result screen was entered

// ---- The stage select and the instructions ----
extern int32_t stage_confirmed;
extern int32_t select_column;  // 1..2
extern int32_t select_row;     // 1..3
extern int32_t key_timer_down, key_timer_up, key_timer_left, key_timer_right;
extern int32_t howto_page;  // 0 = page 1

// ---- Play ----
// 1 from the end of the map to the end of the stage. scroll_x also reads 10000 then, but a map
// wider than 312 columns scrolls through 10000 itself, so the phase needs its own mark.
extern int32_t boss_phase;

// ---- Input ----
// The keys held when `arrival_state` was entered by a way back (stage select to title, options
// to title...): each acts on that screen only once released.
extern int32_t arrival_keys;
extern int32_t arrival_state;

// ---- Replays ----
// While a replay plays: its pass in progress (0 = the pass that confirmed the stage), else -1.
// The replay machinery moves it; the game reads it to know whose keys a pass plays.
extern int32_t replay_pass;

// Everything the title puts back on each of its passes: a fresh game waiting to start.
void reset_game_counters();
