// The stage frame: one play pass in a fixed order (ship, shots, field and enemies, boss,
// enemy shots, hits, effects, status line, and the ship's hit box when the player asks for it).
// The order is the design: the ship lies under everything, and a game over outranks a clear made
// in the same pass.
#include <charconv>

#include "actors.h"
#include "game.h"
#include "key_hints.h"
#include "kit.h"
#include "play.h"
#include "settings.h"
#include "stage.h"
#include "state.h"

// The mark that scroll_x holds while the boss is fought.
static constexpr int32_t BOSS_SCROLL_MARK = 10000;

static void end_stage(int32_t next_state) {
    game_state = next_state;
    result_start_ms = NowMilliseconds(MILLISECOND_CLOCK);
    StopSound(stage_music);
}

static void draw_status_number(int x, int32_t value, uint32_t colour) {
    char text[16];
    // Three numbers every pass: to_chars writes what "%d" would, without printf's machinery.
    *std::to_chars(text, text + sizeof text - 1, value).ptr = '\0';
    DrawText(x, 388, text, colour, 0);
}

void play_frame() {
    DrawImage(0, 0, stage_no == 6 ? back_image_2 : back_image_1, 0);
    draw_play_keys();
    update_player(1);
    update_player_shots();

    int32_t map_end = map_width * 32;
    if (!boss_phase && scroll_x < map_end) {
        draw_field();
        update_enemies();
    }

    // The scroll lands exactly on the end of the map: the boss (if any) takes over.
    if (!boss_phase && scroll_x == map_end) {
        start_boss();
        if (stage_no == 1) {
            end_stage(STATE_GAME_CLEAR);
        } else {
            scroll_x = BOSS_SCROLL_MARK;
            boss_phase = 1;
            // Stock left over becomes three spare lives each; the boss is fought without it.
            lives = lives + 3 * special_stock;
            special_stock = 0;
        }
    }

    if (boss_phase) {
        update_boss(1);
        if (boss_destroyed() == 1) end_stage(STATE_GAME_CLEAR);
    }

    update_enemy_shots();

    // Every pass with a hit costs a life: staying on terrain drains them one per pass.
    if (check_player_hits() == 1 || ship_hits_terrain() == 1) {
        if (lives == 0) {
            end_stage(STATE_GAME_OVER);
            StartSound(game_over_sound, SOUND_ONCE, FROM_START);
        } else {
            lives = lives - 1;
        }
    }

    draw_effects();

    uint32_t magenta = MakeColor(255, 0, 255);
    draw_status_number(328, lives, magenta);
    draw_status_number(100, score, magenta);
    draw_status_number(545, special_stock, magenta);

    // Over everything, the ship under terrain included: what can hit it.
    if (show_hit_box) draw_hit_box(player);
}
