// Ordinary enemies: the pattern file, their release from the map's digit markers, and their
// movement, firing and departure every pass of the map phase.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "actors.h"
#include "kit.h"
#include "stage.h"
#include "state.h"

PatternStep enemy_patterns[PATTERN_COUNT][PATTERN_STEPS];
int32_t pattern_step_count[PATTERN_COUNT];
int enemy_frames[16];

namespace {

constexpr int LINE_BYTES = 100;
constexpr int FASTEST_CODE = 19;  // the last entry of speed_table

// Pixels per pass of a speed code; codes beyond the table move at its last entry.
float speed_of(int32_t code) {
    if (code > FASTEST_CODE) code = FASTEST_CODE;
    if (code < -FASTEST_CODE) code = -FASTEST_CODE;
    return code >= 0 ? speed_table[code] : -speed_table[-code];
}

// Reads one line of the pattern file; false at its end (the file is then closed).
bool read_pattern_line(char* line, int file) {
    if (ReadDataLine(line, LINE_BYTES, file) != -1) return true;
    CloseDataFile(file);
    return false;
}

}  // namespace

int load_enemy_patterns(const char* pattern_path, const char* picture_path) {
    LoadImageGrid(picture_path, 16, 8, 2, 32, 32, enemy_frames, 0);

    const int file = OpenDataFile(pattern_path, 0);
    if (file == 0) {
        PrintOverlay("zako.pat読み込みエラー");
        return 0;
    }

    char line[LINE_BYTES] = {};
    if (!read_pattern_line(line, file)) return 0;
    const int pattern_total = std::atoi(line);

    // A step line lacking a field repeats the previous line's value for it.
    int rep = 0, dx = 0, dy = 0;
    for (int i = 0; i < pattern_total; ++i) {
        if (!read_pattern_line(line, file)) return 0;
        const int step_total = std::atoi(line);
        // Patterns and steps beyond the tables are still read, so later lines stay aligned.
        if (i < PATTERN_COUNT)
            pattern_step_count[i] = step_total < PATTERN_STEPS ? step_total : PATTERN_STEPS;
        for (int j = 0; j < step_total; ++j) {
            if (!read_pattern_line(line, file)) return 0;
            std::sscanf(line, "%d,%d,%d", &rep, &dx, &dy);
            if (i < PATTERN_COUNT && j < PATTERN_STEPS) enemy_patterns[i][j] = {rep, dx, dy};
        }
    }
    CloseDataFile(file);
    return pattern_total;
}

void init_enemy_pools() {
    for (Actor& enemy : enemies) {
        set_actor_shape(enemy, 32, 32, 24, 24, HIT_ONCE);
        enemy.life = 0;
    }
    for (Actor& shot : enemy_shots) {
        shot.frame_count = 1;
        set_actor_shape(shot, 12, 12, 8, 8, HIT_ONCE);
        shot.life = 0;
    }
}

void spawn_from_map() {
    // Only when a column's left edge lies exactly on the screen's right edge.
    if (scroll_x % 32 != 0) return;
    const int32_t column = scroll_x / 32 + 20;
    if (column < 0 || column >= map_width) return;

    for (int row = 0; row < MAP_ROWS; ++row) {
        const int8_t cell = map_cells[row][column];
        // Digits 1-8 are kinds 0-7; 9 would be a ninth kind with no pattern or picture.
        if (cell < '1' || cell > '8') continue;
        const int kind = cell - '1';
        for (Actor& enemy : enemies) {
            if (enemy.life != 0) continue;
            enemy.frames = &enemy_frames[2 * kind];
            enemy.life = 1;
            enemy.x = 640.0f;
            enemy.y = static_cast<float>(32 * row);
            enemy.aux_a = kind;
            enemy.aux_b = 0;
            enemy.aux_c = enemy_patterns[kind][0].rep;
            break;
        }
    }
}

void update_enemies() {
    int32_t leftmost = 10000;
    for (Actor& enemy : enemies) {
        if (enemy.life <= 0) continue;

        // All enemies switch picture together; drawn where they stood before this move.
        DrawImage(static_cast<int>(enemy.x), static_cast<int>(enemy.y),
                  enemy.frames[(frame_counter / 10) % 2], 1);

        const PatternStep& step = enemy_patterns[enemy.aux_a][enemy.aux_b];
        float vx = 0.0f, vy = 0.0f;
        if (step.dx < 20) {
            vx = speed_of(step.dx);
            vy = speed_of(step.dy);
        } else {
            // Homing toward the ship's corner, the direction taken anew every pass.
            const float ddx = player.x - enemy.x;
            const float ddy = player.y - enemy.y;
            const float dist = static_cast<float>(
                std::sqrt(static_cast<double>(ddx) * ddx + static_cast<double>(ddy) * ddy));
            const int32_t code = step.dx / 100;
            const double speed = speed_table[code < FASTEST_CODE ? code : FASTEST_CODE];
            // Standing on the ship's corner gives no direction: stay put for this pass.
            if (dist > 0.0f) {
                vx = static_cast<float>(ddx / static_cast<double>(dist) * speed);
                vy = static_cast<float>(ddy / static_cast<double>(dist) * speed);
            }
        }
        enemy.x = static_cast<float>(static_cast<double>(enemy.x) + vx);
        enemy.y = static_cast<float>(static_cast<double>(enemy.y) + vy);

        // The float position against the whole-pixel leftmost: 300.2 does not beat 300.
        if (static_cast<double>(enemy.x) < leftmost) {
            target_x = static_cast<int32_t>(enemy.x);
            target_y = static_cast<int32_t>(enemy.y);
            leftmost = static_cast<int32_t>(enemy.x);
        }

        if (enemy.aux_c > 0) {
            --enemy.aux_c;
        } else {
            int32_t next = enemy.aux_b + 1;
            if (next >= pattern_step_count[enemy.aux_a]) next = 0;
            enemy.aux_c = enemy_patterns[enemy.aux_a][next].rep;
            enemy.aux_b = next;
        }

        if (enemy.x < -32 || enemy.x > 650 || enemy.y < -32 || enemy.y > 330) enemy.life = 0;

        // The chance to fire comes even in the pass the enemy leaves.
        if (RandomUpTo(200) == 1) fire_aimed_shot(enemy.x, enemy.y);
    }
}
