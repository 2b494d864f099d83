// The carry: what a game takes over from before its confirm pass that the title does not put
// back, kept in a replay's start and put back when it plays. Of the whole game's list
// (whole_game.h) it takes:
// - the speed table, measured at start-up: a replay plays at the speeds it was recorded at;
// - the random generator's seed and draws, and frame_counter, the time base of every animation;
// - shot_kind and fire_cooldown, which carry over from game to game;
// - the stage select's cursor and key timers, which steer the confirm pass;
// - the hit flash (its place, size and passes left), which a new game may still show;
// - the enemy slots' places and aux fields: a free slot keeps them, and a boss formation
//   starting on it reads them;
// - and beside the list, the kit's text style a result screen leaves behind.
// Everything else of the list the title and the confirm set afresh.
#include <cstring>

#include "actors.h"
#include "game.h"
#include "kit.h"
#include "replay.h"
#include "replay_internal.h"
#include "state.h"

int32_t text_style_now = 0;

namespace {

// Each field of a replay's start beside the game's variable it keeps: `carry` copies one to the
// other, the game into the start when a game begins, the start into the game when it is played.
template <typename Start, typename Carry>
void each_carried(Start& s, Carry carry) {
    carry(s.speeds, speed_table);
    carry(s.frame, frame_counter);
    carry(s.shot_kind, shot_kind);
    carry(s.fire_cooldown, fire_cooldown);
    carry(s.select_column, select_column);
    carry(s.select_row, select_row);
    carry(s.timers[0], key_timer_down);
    carry(s.timers[1], key_timer_up);
    carry(s.timers[2], key_timer_left);
    carry(s.timers[3], key_timer_right);
    carry(s.flash_x, hit_flash.x);
    carry(s.flash_y, hit_flash.y);
    carry(s.flash_width, hit_flash.width);
    carry(s.flash_height, hit_flash.height);
    carry(s.flash_life, hit_flash.life);
    for (int i = 0; i < ENEMY_SLOTS; ++i) {
        carry(s.enemy_x[i], enemies[i].x);
        carry(s.enemy_y[i], enemies[i].y);
        carry(s.enemy_aux[i][0], enemies[i].aux_a);
        carry(s.enemy_aux[i][1], enemies[i].aux_b);
        carry(s.enemy_aux[i][2], enemies[i].aux_c);
    }
}

}  // namespace

void take_carry(ReplayStart& s) {
    s.stage = 0;
    each_carried(s, [](auto& field, const auto& variable) {
        static_assert(sizeof field == sizeof variable);
        memcpy(&field, &variable, sizeof field);
    });
    s.seed = RandomSeed();
    s.draws = RandomDraws();
    s.text_style = text_style_now;
}

void apply_carry(const ReplayStart& s) {
    each_carried(s, [](const auto& field, auto& variable) {
        static_assert(sizeof field == sizeof variable);
        memcpy(&variable, &field, sizeof field);
    });
    SetTextStyle(s.text_style);
    RestartRandom(s.seed, s.draws);
}
