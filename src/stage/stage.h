// The stage: map and scrolling field, enemy patterns and movement, the boss formation.
// Uses the kit, the shared state and the actors.
#pragma once

#include <cstdint>

// ---- Map and field (map.cpp) ----
constexpr int MAP_ROWS = 15;
constexpr int MAP_COLUMNS = 1024;
constexpr int MAP_MAX_WIDTH = 1020;
extern int8_t map_cells[MAP_ROWS][MAP_COLUMNS];
extern int32_t map_width;
extern int32_t scroll_x;      // map x at the screen's left edge; 10000 marks the boss phase
extern int32_t scroll_step;   // pixels per drawn pass: 2, or 1 in half mode
extern int tile_frames[32];
// Loads the tile grid and the map. map_width (1..1020), or 0 on any failure.
int load_stage_map(const char* map_path, const char* tiles_path);
void reset_scroll();
void draw_field();
int ship_hits_terrain();

// ---- Enemy patterns and movement (enemies.cpp) ----
struct PatternStep {
    int32_t rep;  // countdown the step starts with: it lasts rep + 1 passes
    int32_t dx;   // speed code -19..19, or 100..1999 to home in at speed_table[dx / 100]
    int32_t dy;   // speed code -19..19
};
constexpr int PATTERN_COUNT = 8;
constexpr int PATTERN_STEPS = 30;
extern PatternStep enemy_patterns[PATTERN_COUNT][PATTERN_STEPS];
extern int32_t pattern_step_count[PATTERN_COUNT];
extern int enemy_frames[16];
// Loads the enemy pictures and the pattern file. Pattern count, or 0 on failure.
int load_enemy_patterns(const char* pattern_path, const char* picture_path);
void init_enemy_pools();
void spawn_from_map();
void update_enemies();

// ---- Boss formation (boss.cpp) ----
struct BossStep {
    int32_t frames, dx, dy;
};
constexpr int BOSS_PATH_STEPS = 9;
extern float boss_x, boss_y;  // centre of the formation
extern BossStep boss_path[BOSS_PATH_STEPS];
extern int32_t boss_path_index;
extern int32_t boss_step_timer;
extern int boss_body_image;
extern int satellite_image;
void load_boss_media();
void start_boss();
void update_boss(int move);
int boss_destroyed();
void update_boss_wreck();
float deg_to_rad(float degrees);
// cos and sin of deg_to_rad(n), n = 0..359, as floats: the boss's turning, worked out once to the
// correctly rounded value (turn_table.cpp, by tools/turn_table) so no C library's last bit steers it.
extern const float turn_cos[360];
extern const float turn_sin[360];
