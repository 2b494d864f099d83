// What the stage tests share: a running headless kit with clean stage globals, data files
// with CR LF lines, small BMP pictures, and a look at the framebuffer.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>

#include "actors.h"
#include "kit.h"
#include "kit_backend.h"
#include "stage.h"
#include "state.h"
#include "test_support.h"

// Joins lines into a data file's text, each ended by CR LF.
inline std::string crlf_lines(std::initializer_list<std::string> lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

// A 24-bit BMP of `columns` x `rows` square frames of `frame` pixels; frame n is filled
// with colour_of(n) (0xRRGGBB), so a drawn frame can be told by one pixel.
template <typename ColourOf>
std::string grid_bmp(int columns, int rows, int frame, ColourOf colour_of) {
    const int width = columns * frame, height = rows * frame;
    const int row_bytes = (width * 3 + 3) / 4 * 4;
    const int size = 54 + row_bytes * height;
    std::string bmp(static_cast<size_t>(size), '\0');
    auto put32 = [&](int at, uint32_t v) {
        for (int n = 0; n < 4; ++n) bmp[static_cast<size_t>(at + n)] = static_cast<char>(v >> (8 * n));
    };
    bmp[0] = 'B';
    bmp[1] = 'M';
    put32(2, static_cast<uint32_t>(size));
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(width));
    put32(22, static_cast<uint32_t>(height));
    bmp[26] = 1;
    bmp[28] = 24;
    put32(34, static_cast<uint32_t>(row_bytes * height));
    for (int y = 0; y < height; ++y) {
        // BMP rows run bottom-up.
        const size_t row_at = 54 + static_cast<size_t>(row_bytes) * static_cast<size_t>(height - 1 - y);
        for (int x = 0; x < width; ++x) {
            const uint32_t colour = colour_of((y / frame) * columns + x / frame);
            const size_t at = row_at + static_cast<size_t>(x) * 3;
            bmp[at] = static_cast<char>(colour & 0xFF);
            bmp[at + 1] = static_cast<char>((colour >> 8) & 0xFF);
            bmp[at + 2] = static_cast<char>((colour >> 16) & 0xFF);
        }
    }
    return bmp;
}

// The back buffer's pixel as RGB565.
inline uint16_t pixel_at(int x, int y) { return core_framebuffer()[y * SCREEN_WIDTH + x]; }

inline uint16_t to_565(uint32_t colour) {
    return static_cast<uint16_t>((((colour >> 16) & 0xFF) >> 3) << 11 | (((colour >> 8) & 0xFF) >> 2) << 5 |
                                 (colour & 0xFF) >> 3);
}

// Each test starts with the kit running, in a scratch folder, with the stage's tables and
// the pools it touches wiped, and a 60 Hz speed table (entry k = k pixels, no half mode).
class StageTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(KitInit(), 0);
        std::memset(map_cells, 0, sizeof map_cells);
        map_width = 0;
        scroll_x = 0;
        scroll_step = 2;
        std::memset(enemy_patterns, 0, sizeof enemy_patterns);
        std::memset(pattern_step_count, 0, sizeof pattern_step_count);
        std::memset(enemies, 0, sizeof enemies);
        std::memset(enemy_shots, 0, sizeof enemy_shots);
        init_player();  // the ship and the effect records the boss's wreck uses
        for (int k = 0; k < 20; ++k) speed_table[k] = static_cast<float>(k);
        frame_counter = 0;
        stage_no = 2;
        target_x = target_y = 0;
        ClearDrawTarget();
    }
    void TearDown() override { KitEnd(); }

    // Fills the enemy shot pool so that any chance to fire creates nothing.
    static void block_enemy_shots() {
        for (Actor& shot : enemy_shots) shot.life = 1;
    }

    ScratchDir dir;
};
