// The stage map: its loader, the horizontal scroll, the drawing of the visible cells and the
// ship's test against terrain.
#include <cstdlib>
#include <cstring>

#include "actors.h"
#include "kit.h"
#include "stage.h"
#include "state.h"

int8_t map_cells[MAP_ROWS][MAP_COLUMNS];
int32_t map_width = 0;
int32_t scroll_x = 0;
int32_t scroll_step = 2;
int tile_frames[32];

namespace {

constexpr int TILE_SIZE = 32;
constexpr int FILE_ROWS = 11;        // a map file fills rows 0-10; rows 11-14 stay empty
constexpr int VISIBLE_COLUMNS = 21;  // 21 columns cover 640 pixels for any sub-cell offset

// Path of the tile grid now in tile_frames; empty until a grid has loaded. Every stage uses
// the same picture, so later loads reuse these handles instead of piling up new ones.
char loaded_tiles_path[256];
constexpr int FAR_OFF_SCREEN = -100000;

bool is_terrain(int8_t cell) { return cell >= 'A' && cell <= 'Z'; }

// The cell under a point in map pixels; rows and columns outside the map are empty.
bool terrain_at(double map_x, double map_y) {
    // Truncation toward zero: points from -31 to -1 still fall into column or row 0.
    const int32_t column = static_cast<int32_t>(map_x / TILE_SIZE);
    const int32_t row = static_cast<int32_t>(map_y / TILE_SIZE);
    if (column < 0 || column >= map_width || row < 0 || row >= MAP_ROWS) return false;
    return is_terrain(map_cells[row][column]);
}

void load_tile_grid(const char* tiles_path) {
    const size_t length = std::strlen(tiles_path);
    const bool fits = length < sizeof loaded_tiles_path;
    // A draw far off screen shows nothing but tells whether the handles are still alive
    // (a restarted kit has released them).
    if (fits && loaded_tiles_path[0] != '\0' && std::strcmp(loaded_tiles_path, tiles_path) == 0 &&
        DrawImage(FAR_OFF_SCREEN, FAR_OFF_SCREEN, tile_frames[0], 0) == 0)
        return;
    if (LoadImageGrid(tiles_path, 32, 8, 4, TILE_SIZE, TILE_SIZE, tile_frames, 0) == 0 && fits)
        std::memcpy(loaded_tiles_path, tiles_path, length + 1);
}

}  // namespace

int load_stage_map(const char* map_path, const char* tiles_path) {
    load_tile_grid(tiles_path);

    const int file = OpenDataFile(map_path, 0);
    if (file == 0) {
        PrintOverlay("map.dat読み込みエラー");
        return 0;
    }

    char width_line[10] = {};
    if (ReadDataLine(width_line, sizeof width_line, file) == -1) {
        CloseDataFile(file);
        return 0;
    }
    map_width = std::atoi(width_line);
    if (map_width >= MAP_MAX_WIDTH) map_width = MAP_MAX_WIDTH;
    // A negative width would give a row limit below 1: refuse the file before any row is read.
    if (map_width < 0) {
        CloseDataFile(file);
        return 0;
    }

    // Room for the row's characters plus CR, LF and the terminating zero. Each row goes
    // through a line buffer so that a short row changes only its own cells and the zero
    // after them, whatever else the read touched; the row may hold zero bytes, hence the length.
    char line[MAP_COLUMNS];
    for (int row = 0; row < FILE_ROWS; ++row) {
        const int length = ReadDataLine(line, map_width + 3, file);
        if (length == -1) {
            CloseDataFile(file);
            return 0;
        }
        std::memcpy(map_cells[row], line, static_cast<size_t>(length) + 1);
    }
    CloseDataFile(file);
    return map_width;
}

void reset_scroll() {
    // The first column starts just beyond the right edge of the screen.
    scroll_x = -640;
    if (half_mode()) {
        PrintOverlay("Half Mode");
        scroll_step = 1;
    }
}

void draw_field() {
    // Both divisions truncate toward zero, so the offset has the sign of scroll_x and
    // 32 * j - offset is the screen x of column first + j on either side of the map start.
    const int32_t first = scroll_x / TILE_SIZE;
    const int32_t offset = scroll_x - TILE_SIZE * first;
    for (int row = 0; row < MAP_ROWS; ++row) {
        for (int j = 0; j < VISIBLE_COLUMNS; ++j) {
            const int32_t column = first + j;
            if (column < 0 || column >= map_width) continue;
            const int8_t cell = map_cells[row][column];
            if (is_terrain(cell))
                DrawImage(TILE_SIZE * j - offset, TILE_SIZE * row, tile_frames[cell - 'A'], 1);
        }
    }
    // Enemies enter from the column at the right edge of this pass, before the scroll moves.
    spawn_from_map();
    scroll_x += scroll_step;
}

int ship_hits_terrain() {
    // Only the hit box's top-left and bottom-right corners are tested.
    const double left = static_cast<double>(scroll_x) + player.x + (player.width - player.hit_width) / 2;
    const double top = static_cast<double>(player.y) + (player.height - player.hit_height) / 2;
    const double right = static_cast<double>(scroll_x) + player.x + (player.width + player.hit_width) / 2;
    const double bottom = static_cast<double>(player.y) + (player.height + player.hit_height) / 2;
    if (terrain_at(left, top)) return 1;
    if (terrain_at(right, bottom)) return 1;
    return 0;
}
