// The kit core's share of the heaviest stage frame: clear, background, a screen of colour-keyed
// tiles, 150 sprites, the status line, and the copy of the RGB565 frame the desktop uploads as is.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "kit.h"
#include "kit_backend.h"

namespace {

// A 24-bit bottom-up BMP of `width` x `height` from colour(x, y) = 0xRRGGBB.
template <typename Colour>
void write_bmp(const std::string& path, int width, int height, Colour colour) {
    int row_bytes = (width * 3 + 3) / 4 * 4;
    uint32_t pixel_bytes = uint32_t(row_bytes) * height;
    std::string out;
    auto u16 = [&](uint32_t v) { out += {char(v), char(v >> 8)}; };
    auto u32 = [&](uint32_t v) { out += {char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    out += "BM";
    u32(54 + pixel_bytes), u32(0), u32(54), u32(40), u32(width), u32(height), u16(1), u16(24);
    u32(0), u32(pixel_bytes), u32(2835), u32(2835), u32(0), u32(0);
    for (int y = height - 1; y >= 0; --y) {
        std::string row(row_bytes, '\0');
        for (int x = 0; x < width; ++x) {
            uint32_t c = colour(x, y);
            row[x * 3] = char(c), row[x * 3 + 1] = char(c >> 8), row[x * 3 + 2] = char(c >> 16);
        }
        out += row;
    }
    FILE* file = fopen(path.c_str(), "wb");
    if (!file) abort();
    fwrite(out.data(), 1, out.size(), file);
    fclose(file);
}

// The pictures of a stage, made in a scratch folder that also receives Log.txt.
struct Stage {
    int back = -1;
    int tiles[32] = {};
    int enemies[16] = {};
    std::vector<uint16_t> upload = std::vector<uint16_t>(SCREEN_WIDTH * SCREEN_HEIGHT);

    std::string folder = "/tmp/marvolt-bench-XXXXXX";

    Stage() {
        if (!mkdtemp(folder.data()) || chdir(folder.c_str()) != 0) abort();
        if (KitInit() != 0) abort();
        write_bmp("back.bmp", 640, 480,
                  [](int x, int y) { return uint32_t(x / 3) << 16 | uint32_t(y / 2) << 8 | 0x40; });
        // Tiles and enemies have black (transparent) holes, so every draw takes the keyed path.
        write_bmp("tiles.bmp", 256, 128,
                  [](int x, int y) { return (x ^ y) & 4 ? 0x000000u : 0x806040u + x; });
        write_bmp("enemies.bmp", 256, 64, [](int x, int y) {
            int dx = x % 32 - 16, dy = y % 32 - 16;
            return dx * dx + dy * dy < 196 ? 0xE02020u + y : 0x000000u;
        });
        back = LoadImageFile("back.bmp", 0);
        if (back < 0 || LoadImageGrid("tiles.bmp", 32, 8, 4, 32, 32, tiles, 0) != 0 ||
            LoadImageGrid("enemies.bmp", 16, 8, 2, 32, 32, enemies, 0) != 0)
            abort();
        SelectDrawTarget(-2);
    }
    ~Stage() {
        KitEnd();
        std::filesystem::remove_all(folder);
    }

    void frame(int scroll) {
        ClearDrawTarget();
        DrawImage(0, 0, back, 0);
        // 21 columns so the scrolled field is always covered: 315 tiles.
        for (int row = 0; row < 15; ++row)
            for (int column = 0; column < 21; ++column)
                DrawImage(column * 32 - scroll % 32, row * 32, tiles[(row * 21 + column) % 26], 1);
        for (int n = 0; n < 150; ++n)
            DrawImage((n * 97 + scroll) % 680 - 20, (n * 53) % 500 - 10, enemies[n % 16], 1);
        char status[64];
        snprintf(status, sizeof status, "SCORE %d  LIVES %d  SPECIAL %d", 12350, 3, 2);
        DrawText(8, 460, status, 0xFFFFFF, 0);
        // The desktop's streaming texture takes RGB565 directly: its update is one copy.
        memcpy(upload.data(), core_framebuffer(), upload.size() * sizeof(uint16_t));
    }
};

void BM_HeavyStageFrame(benchmark::State& state) {
    Stage stage;
    int scroll = 0;
    for (auto _ : state) {
        stage.frame(scroll++);
        benchmark::DoNotOptimize(stage.upload.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_HeavyStageFrame)->Unit(benchmark::kMillisecond);

}  // namespace
