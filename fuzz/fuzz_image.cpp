// Fuzz target: a picture file of the media folder (BMP or JPEG, told by its first bytes) through
// LoadImageFile, LoadImageGrid and CutSubImage, then drawn clipped, keyed and multiplied.
// The last byte picks the grid, so a real picture replays with some grid of the game.
#include <cstdint>
#include <cstdlib>
#include <initializer_list>

#include "fuzz_support.h"
#include "kit.h"

namespace {

struct Grid {
    int columns, rows, frame_width, frame_height;
};
// The game's grids, then a few that start frames near or past a small picture's edges.
constexpr Grid GRIDS[] = {
    {3, 1, 48, 32}, {4, 1, 32, 32}, {4, 1, 48, 48}, {2, 1, 12, 12}, {8, 2, 32, 32},
    {8, 4, 32, 32}, {1, 1, 1, 1},   {2, 2, 1, 1},   {16, 16, 1, 1}, {1, 1, 100000, 100000},
};
constexpr int GRID_COUNT = sizeof GRIDS / sizeof GRIDS[0];
constexpr int UNTOUCHED = 0x7EADBEEF;

// Every way a picture reaches the screen: clipped at each side, keyed or not, both blends.
void draw_everywhere(int image) {
    constexpr int SPOTS[][2] = {{0, 0}, {-5, -5}, {630, 470}, {-100000, 5}, {5, 100000}, {320, -7}};
    for (int blend : {0, 4}) {
        SetBlendMode(blend, 0);
        for (const auto& spot : SPOTS) {
            DrawImage(spot[0], spot[1], image, 0);
            DrawImage(spot[0], spot[1], image, 1);
        }
    }
    SetBlendMode(0, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_enter_scratch();
    const bool jpeg = size >= 2 && data[0] == 0xFF && data[1] == 0xD8;
    const char* name = jpeg ? "picture.jpg" : "picture.bmp";
    const char* path = jpeg ? "media\\picture.jpg" : "media\\picture.bmp";
    fuzz_write_media(name, data, size);
    const uint8_t last = size > 0 ? data[size - 1] : 0;

    // A fresh kit per input keeps the handle tables, and so memory, bounded.
    if (KitInit() != 0) std::abort();

    int whole = LoadImageFile(path, 0);
    draw_everywhere(whole);
    int cut = CutSubImage(last % 7, last % 5, 1 + last % 40, 1 + last % 30, whole);
    draw_everywhere(cut);
    if (whole == -1 && cut != -1) std::abort();  // a cut of nothing must be nothing

    const Grid& grid = GRIDS[last % GRID_COUNT];
    const int count = grid.columns * grid.rows;
    int handles[256];
    for (int& handle : handles) handle = UNTOUCHED;
    int result =
        LoadImageGrid(path, count, grid.columns, grid.rows, grid.frame_width, grid.frame_height, handles, 0);
    for (int n = 0; n < 256; ++n) {
        if (n >= count) {
            if (handles[n] != UNTOUCHED) std::abort();  // written past the frames asked for
            continue;
        }
        int drawn = DrawImage(n, n, handles[n], 1);
        // Success gives drawable frames only; failure leaves none usable.
        if (result == 0 && drawn != 0) std::abort();
        if (result == -1 && drawn != -1) std::abort();
        if (result != 0 && result != -1) std::abort();
    }
    // A picture that loads whole also loads as a grid of one frame of its own.
    if (whole != -1 && LoadImageGrid(path, 1, 1, 1, 1, 1, handles, 0) != 0) std::abort();

    KitEnd();
    return 0;
}
