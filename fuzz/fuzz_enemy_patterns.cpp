// Fuzz target: an enemy pattern file through load_enemy_patterns, then one enemy of every kind
// flown through its pattern for a few hundred passes, some homing in on the ship.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "actors.h"
#include "fuzz_support.h"
#include "kit.h"
#include "stage.h"
#include "state.h"

namespace {

constexpr int PASSES = 300;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_enter_scratch();
    fuzz_write_media("zako01.pat", data, size);
    fuzz_start_kit_once();

    std::memset(enemy_patterns, 0, sizeof enemy_patterns);
    std::memset(pattern_step_count, 0, sizeof pattern_step_count);
    for (int code = 0; code < 20; ++code) speed_table[code] = 0.5f * static_cast<float>(code);

    const int result = load_enemy_patterns("media\\zako01.pat", "media\\zako01.bmp");
    (void)result;  // any count: the game only refuses 0

    // A map of one column holding the markers of all eight kinds, entering at once.
    std::memset(map_cells, 0, sizeof map_cells);
    for (int kind = 0; kind < 8; ++kind) map_cells[kind][0] = static_cast<int8_t>('1' + kind);
    map_width = 1;
    scroll_x = -640;
    init_player();
    init_enemy_pools();
    spawn_from_map();

    for (int pass = 0; pass < PASSES; ++pass) {
        // The ship wanders, and sometimes sits right on an enemy (a homing enemy's blind spot).
        player.x = pass % 3 == 0 ? enemies[pass % 8].x : static_cast<float>((pass * 13) % 600);
        player.y = pass % 3 == 0 ? enemies[pass % 8].y : static_cast<float>((pass * 7) % 320);
        update_enemies();
        update_enemy_shots();
        for (const Actor& enemy : enemies) {
            if (enemy.life < 0) std::abort();
            if (enemy.life == 0) continue;
            if (enemy.aux_a < 0 || enemy.aux_a >= PATTERN_COUNT) std::abort();
            if (enemy.aux_b < 0 || enemy.aux_b >= PATTERN_STEPS) std::abort();
            if (!std::isfinite(enemy.x) || !std::isfinite(enemy.y)) std::abort();
        }
        for (const Actor& shot : enemy_shots) {
            if (shot.life > 0 && !(std::isfinite(shot.x) && std::isfinite(shot.y))) std::abort();
        }
        frame_counter += 1;
    }

    return 0;
}
