// A running headless kit inside a fresh scratch folder (Log.txt lands there), plus small
// builders for the picture and sound files the platform tests feed it.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "headless.h"
#include "kit.h"
#include "kit_backend.h"
#include "test_support.h"

class KitTest : public ::testing::Test {
protected:
    void SetUp() override {
        char here[4096];
        ASSERT_NE(getcwd(here, sizeof here), nullptr);
        old_dir = here;
        ASSERT_EQ(chdir(dir.path.c_str()), 0);
        ASSERT_EQ(KitInit(), 0);
        ClearDrawTarget();
    }
    void TearDown() override {
        KitEnd();
        EXPECT_EQ(chdir(old_dir.c_str()), 0);
    }
    static uint16_t pixel(int x, int y) { return core_framebuffer()[y * SCREEN_WIDTH + x]; }
    // Pixels differing from black.
    static int lit_pixels() {
        int count = 0;
        for (int n = 0; n < SCREEN_WIDTH * SCREEN_HEIGHT; ++n) count += core_framebuffer()[n] != 0;
        return count;
    }
    ScratchDir dir;
    std::string old_dir;
};

inline std::string le16(uint32_t v) { return {char(v), char(v >> 8)}; }
inline std::string le32(uint32_t v) { return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }

// An uncompressed bottom-up BMP of `bits` per pixel (1, 4, 8 with a palette; 16 as 5-5-5;
// 24; 32). `rgb` holds 0xRRGGBB per pixel, top row first. Palette pictures get a palette made
// of the distinct colours used, so they must have few.
inline std::string make_bmp(int width, int height, const std::vector<uint32_t>& rgb, int bits = 24) {
    std::vector<uint32_t> palette;
    if (bits <= 8) {
        for (uint32_t c : rgb) {
            bool known = false;
            for (uint32_t p : palette) known |= p == c;
            if (!known) palette.push_back(c);
        }
        palette.resize(size_t(1) << bits, 0);
    }
    int row_bytes = ((width * bits + 31) / 32) * 4;
    std::string pixels;
    for (int y = height - 1; y >= 0; --y) {
        std::string row(row_bytes, '\0');
        for (int x = 0; x < width; ++x) {
            uint32_t c = rgb[y * width + x];
            uint8_t r = c >> 16, g = c >> 8, b = c;
            if (bits <= 8) {
                uint32_t index = 0;
                while (palette[index] != c) ++index;
                int bit = x * bits;
                row[bit / 8] = char(uint8_t(row[bit / 8]) | index << (8 - bits - bit % 8));
            } else if (bits == 16) {
                uint16_t v = (r >> 3) << 10 | (g >> 3) << 5 | b >> 3;
                row[x * 2] = char(v);
                row[x * 2 + 1] = char(v >> 8);
            } else {
                int at = x * bits / 8;
                row[at] = char(b);
                row[at + 1] = char(g);
                row[at + 2] = char(r);
            }
        }
        pixels += row;
    }
    std::string colours;
    for (uint32_t p : palette) colours += {char(p), char(p >> 8), char(p >> 16), 0};
    uint32_t offset = 14 + 40 + uint32_t(colours.size());
    return "BM" + le32(offset + uint32_t(pixels.size())) + le32(0) + le32(offset) + le32(40) + le32(width) +
           le32(height) + le16(1) + le16(bits) + le32(0) + le32(uint32_t(pixels.size())) + le32(2835) +
           le32(2835) + le32(uint32_t(palette.size())) + le32(0) + colours + pixels;
}

// A width x height picture of one colour.
inline std::string solid_bmp(int width, int height, uint32_t rgb) {
    return make_bmp(width, height, std::vector<uint32_t>(size_t(width) * height, rgb));
}

// A short silent 16-bit mono WAV.
inline std::string silent_wav() {
    const uint32_t bytes = 128;
    return "RIFF" + le32(36 + bytes) + "WAVE" + "fmt " + le32(16) + le16(1) + le16(1) + le32(22050) +
           le32(44100) + le16(2) + le16(16) + "data" + le32(bytes) + std::string(bytes, '\0');
}

inline uint16_t rgb565(uint32_t rgb) {
    return uint16_t(((rgb >> 19) & 0x1F) << 11 | ((rgb >> 10) & 0x3F) << 5 | ((rgb >> 3) & 0x1F));
}
