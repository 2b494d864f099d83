// Definitions of the shared state of one game, with the values a fresh program starts from, and
// the reset of the title.
#include "game.h"

#include "actors.h"
#include "stage.h"
#include "state.h"

int32_t game_state = STATE_TITLE;
uint32_t result_start_ms = 0;

int32_t stage_confirmed = 0;
int32_t select_column = 1;
int32_t select_row = 1;
int32_t key_timer_down = 0, key_timer_up = 0, key_timer_left = 0, key_timer_right = 0;
int32_t howto_page = 0;

int32_t boss_phase = 0;

int32_t arrival_keys = 0;
int32_t arrival_state = 0;

int32_t replay_pass = -1;

void reset_game_counters() {
    stage_no = 0;
    target_x = 0;
    target_y = 0;
    lives = 3;
    stage_confirmed = 0;
    extend_points = 0;
    score = 0;
    howto_page = 0;
    select_column = 1;
    select_row = 1;
    special_stock = 3;
    aimed_cooldown = 0;
    boss_phase = 0;
    // The formation is placed anew when a boss appears, so its last place never steers a game;
    // but a replay's check values count it from the first pass, and a fresh program starts from
    // zero: a game recorded after a boss stage must check the same there.
    boss_x = 0.0f;
    boss_y = 0.0f;
    boss_path_index = 0;
    boss_step_timer = 0;
}
