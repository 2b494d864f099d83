// Helpers of the actor tests: clean pools, actors built in one line, one-colour pictures,
// framebuffer probes, scripted pad passes and a count of started sounds.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "actors.h"
#include "headless.h"
#include "kit.h"
#include "kit_backend.h"
#include "stage.h"
#include "state.h"
#include "test_support.h"

// Every pool, effect record and counter back to zero, the speeds the examples use.
inline void reset_actor_state() {
    std::memset(&player, 0, sizeof player);
    std::memset(player_shots, 0, sizeof player_shots);
    std::memset(enemies, 0, sizeof enemies);
    std::memset(enemy_shots, 0, sizeof enemy_shots);
    std::memset(&small_blast, 0, sizeof small_blast);
    std::memset(&big_blast, 0, sizeof big_blast);
    std::memset(&hit_flash, 0, sizeof hit_flash);
    score = 0;
    extend_points = 0;
    special_stock = 0;
    shot_kind = SHOT_STRAIGHT;
    fire_cooldown = 0;
    aimed_cooldown = 0;
    target_x = 0;
    target_y = 0;
    frame_counter = 0;
    for (float& s : speed_table) s = 0.0f;
    speed_table[4] = 4.0f;
    speed_table[10] = 10.0f;
    blast_sound = -1;
    hit_sound = -1;
    SetBlendMode(0, 0);
    ClearDrawTarget();
}

inline Actor make_actor(float x, float y, int width, int height, int hit_width, int hit_height,
                        int32_t hit_rule = HIT_ONCE, int32_t life = 1) {
    Actor a{};
    a.x = x;
    a.y = y;
    a.width = width;
    a.height = height;
    a.hit_width = hit_width;
    a.hit_height = hit_height;
    a.hit_rule = hit_rule;
    a.life = life;
    return a;
}

// The sizes of the game's actors.
inline Actor ship_at(float x, float y) {
    return make_actor(x, y, 48, 32, 32, 20);
}
inline Actor enemy_at(float x, float y) {
    return make_actor(x, y, 32, 32, 24, 24);
}
inline Actor player_shot_at(float x, float y) {
    return make_actor(x, y, 64, 16, 48, 12);
}
inline Actor enemy_shot_at(float x, float y) {
    return make_actor(x, y, 12, 12, 8, 8);
}
inline Actor boss_body_at(float x, float y, int32_t life) {
    return make_actor(x, y, 96, 96, 48, 48, HIT_COUNTED, life);
}
inline Actor satellite_at(float x, float y) {
    return make_actor(x, y, 24, 24, 18, 18, HIT_SOLID);
}

inline ScratchDir& scratch() {
    static ScratchDir dir;
    return dir;
}

// A 24-bit BMP of `width` x `height` pixels, cut into `count` bands across, band n in colours[n].
inline std::string write_bands_bmp(const std::string& name, int width, int height, int count,
                                   const uint32_t* colours) {
    const int row_bytes = (width * 3 + 3) / 4 * 4;
    const int pixel_bytes = row_bytes * height;
    std::string bmp(54 + pixel_bytes, '\0');
    auto put32 = [&](int at, uint32_t v) {
        for (int n = 0; n < 4; ++n) bmp[at + n] = static_cast<char>(v >> (8 * n));
    };
    bmp[0] = 'B';
    bmp[1] = 'M';
    put32(2, static_cast<uint32_t>(bmp.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(width));
    put32(22, static_cast<uint32_t>(height));
    bmp[26] = 1;
    bmp[28] = 24;
    put32(34, static_cast<uint32_t>(pixel_bytes));
    const int band = width / count;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint32_t c = colours[x / band];
            int at = 54 + y * row_bytes + x * 3;
            bmp[at] = static_cast<char>(c & 0xFF);
            bmp[at + 1] = static_cast<char>((c >> 8) & 0xFF);
            bmp[at + 2] = static_cast<char>((c >> 16) & 0xFF);
        }
    }
    std::string path = scratch().file(name);
    write_file(path, bmp);
    return path;
}

// Distinct pure colours (0xRRGGBB), none of them the black colour key.
constexpr uint32_t PICTURE_COLOURS[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};

inline uint16_t to_565(uint32_t rgb) {
    return static_cast<uint16_t>((((rgb >> 16) & 0xFF) >> 3) << 11 |
                                 (((rgb >> 8) & 0xFF) >> 2) << 5 | (rgb & 0xFF) >> 3);
}

inline uint16_t pixel_at(int x, int y) {
    return core_framebuffer()[y * SCREEN_WIDTH + x];
}

// Which of PICTURE_COLOURS lies at (x, y): its index, or -1 for anything else.
inline int picture_at(int x, int y) {
    for (int n = 0; n < 4; ++n)
        if (pixel_at(x, y) == to_565(PICTURE_COLOURS[n])) return n;
    return -1;
}

// Starts the next pass of the headless backend with `pad_bits` held.
inline void next_pass(int pad_bits) {
    const int pass = headless_pass() + 1;
    if (pad_bits != 0) headless_hold(pass, pass, pad_bits, false);
    ASSERT_EQ(ProcessMessage(), 0);
    ASSERT_EQ(headless_pass(), pass);
    pass_input = ReadPadInput(PAD_SOURCE);  // as the main loop reads it once per pass
}

// Counts the starts of each of the two effect sounds, loaded from scratch WAV files.
struct SoundCount {
    static inline int blasts = 0;
    static inline int hits = 0;
    static void listener(const char* op, const char* path, int, int, int) {
        if (std::string(op) != "start") return;
        if (std::string(path).find("blast.wav") != std::string::npos) ++blasts;
        if (std::string(path).find("hit.wav") != std::string::npos) ++hits;
    }
};

inline int load_test_sound(const std::string& name) {
    // 100 samples of 16-bit mono silence at 22050 Hz.
    std::string wav(44 + 200, '\0');
    auto put = [&](int at, uint32_t v, int bytes) {
        for (int n = 0; n < bytes; ++n) wav[at + n] = static_cast<char>(v >> (8 * n));
    };
    std::memcpy(&wav[0], "RIFF", 4);
    put(4, static_cast<uint32_t>(wav.size() - 8), 4);
    std::memcpy(&wav[8], "WAVEfmt ", 8);
    put(16, 16, 4);
    put(20, 1, 2);
    put(22, 1, 2);
    put(24, 22050, 4);
    put(28, 44100, 4);
    put(32, 2, 2);
    put(34, 16, 2);
    std::memcpy(&wav[36], "data", 4);
    put(40, 200, 4);
    const std::string path = scratch().file(name);
    write_file(path, wav);
    return LoadSoundFile(path.c_str(), 3, -1);
}

// Loads blast_sound and hit_sound and starts counting from zero.
inline void count_effect_sounds() {
    static const int blast = load_test_sound("blast.wav");
    static const int hit = load_test_sound("hit.wav");
    ASSERT_GT(blast, 0);
    ASSERT_GT(hit, 0);
    blast_sound = blast;
    hit_sound = hit;
    SoundCount::blasts = 0;
    SoundCount::hits = 0;
    headless_set_sound_listener(SoundCount::listener);
}
