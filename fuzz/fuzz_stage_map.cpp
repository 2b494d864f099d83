// Fuzz target: a stage map file through load_stage_map, then the whole map scrolled past
// column by column with enemies released, moved and the ship tested against the terrain.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "actors.h"
#include "fuzz_support.h"
#include "kit.h"
#include "stage.h"
#include "state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_enter_scratch();
    fuzz_write_media("map01.dat", data, size);
    fuzz_start_kit_once();

    // The map tables outlive a load; start each input from the state of a new program.
    std::memset(map_cells, 0, sizeof map_cells);
    map_width = 0;
    for (int code = 0; code < 20; ++code) speed_table[code] = static_cast<float>(code);

    const int result = load_stage_map("media\\map01.dat", "media\\map01.bmp");
    if (result < 0 || result > MAP_MAX_WIDTH) std::abort();
    if (result > 0 && result != map_width) std::abort();
    if (map_width > MAP_MAX_WIDTH) std::abort();

    // Even a failed load may have set the width; scrolling must stay inside the map either way.
    reset_scroll();
    init_player();
    init_enemy_pools();
    const int last_column = map_width > 0 ? map_width : 1;
    for (int column = -20; column <= last_column; ++column) {
        scroll_x = 32 * column;  // a column boundary: its markers enter now
        player.y = static_cast<float>((column * 37) % 330);
        draw_field();
        update_enemies();
        update_enemy_shots();
        check_player_hits();
        ship_hits_terrain();
        for (const Actor& enemy : enemies) {
            if (enemy.life < 0) std::abort();
            if (enemy.life > 0 && (enemy.aux_a < 0 || enemy.aux_a >= PATTERN_COUNT)) std::abort();
            if (enemy.life > 0 && !(std::isfinite(enemy.x) && std::isfinite(enemy.y))) std::abort();
        }
    }

    return 0;
}
