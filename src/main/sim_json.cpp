// marvolt-sim's JSON lines: the game's state made from the list of the whole game (whole_game.h),
// the sounds the game starts and stops, and the strings of its verdicts.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "headless.h"
#include "play.h"
#include "settings.h"
#include "sim.h"
#include "whole_game.h"

namespace {

void put_float(float value) {
    if (std::isfinite(value))
        std::printf("%.9g", static_cast<double>(value));
    else
        std::fputs("null", stdout);  // JSON has no NaN; a checker sees it as missing
}

void put_value(int32_t value) { std::printf("%d", value); }
void put_value(uint32_t value) { std::printf("%u", value); }
void put_value(float value) { put_float(value); }
template <typename T, size_t N>
void put_value(const T (&values)[N]) {
    std::fputc('[', stdout);
    for (size_t n = 0; n < N; ++n) {
        if (n) std::fputc(',', stdout);
        put_value(values[n]);
    }
    std::fputc(']', stdout);
}

// The fields of an actor the line shows, in one order; `slot` first for a pool's entry.
void put_actor(const Actor& a, int fields, int slot) {
    std::fputc('{', stdout);
    if (slot >= 0) std::printf("\"slot\":%d,", slot);
    std::fputs("\"x\":", stdout);
    put_float(a.x);
    std::fputs(",\"y\":", stdout);
    put_float(a.y);
    if (fields & LINE_LIFE) std::printf(",\"life\":%d", a.life);
    if (fields & LINE_SIZE) std::printf(",\"width\":%d,\"height\":%d", a.width, a.height);
    if (fields & LINE_RULE) std::printf(",\"hit_rule\":%d", a.hit_rule);
    if (fields & LINE_AUX_AB) std::printf(",\"aux_a\":%d,\"aux_b\":%d", a.aux_a, a.aux_b);
    if (fields & LINE_AUX_C) std::printf(",\"aux_c\":%d", a.aux_c);
    std::fputc('}', stdout);
}

template <int LINE, typename T>
void show_entry(const char* name, const T& value) {
    if constexpr (LINE != LINE_NONE) {
        std::printf(",\"%s\":", name);
        put_value(value);
    }
}

template <int LINE>
void show_entry(const char* name, const Actor& actor) {
    if constexpr (LINE != LINE_NONE) {
        std::printf(",\"%s\":", name);
        put_actor(actor, LINE, -1);
    }
}

// A pool: its slots in use.
template <int LINE, size_t N>
void show_entry(const char* name, const Actor (&pool)[N]) {
    if constexpr (LINE != LINE_NONE) {
        std::printf(",\"%s\":[", name);
        bool first = true;
        for (size_t n = 0; n < N; ++n) {
            if (pool[n].life <= 0) continue;
            if (!first) std::fputc(',', stdout);
            put_actor(pool[n], LINE, static_cast<int>(n));
            first = false;
        }
        std::fputc(']', stdout);
    }
}

// The lowest life of every actor record, free slots included: below 0 means a rule let one run under.
void lower(int32_t& lowest, const Actor& actor) { lowest = std::min(lowest, actor.life); }
template <size_t N>
void lower(int32_t& lowest, const Actor (&pool)[N]) {
    for (const Actor& actor : pool) lower(lowest, actor);
}
template <typename T>
void lower(int32_t&, const T&) {}

int32_t lowest_life() {
    int32_t lowest = INT32_MAX;
#define LOWER_ENTRY(name, check, line) lower(lowest, name);
    WHOLE_GAME(LOWER_ENTRY)
#undef LOWER_ENTRY
    return lowest;
}

}  // namespace

void print_state(int pass) {
    std::printf("{\"pass\":%d", pass);
#define SHOW_ENTRY(name, check, line) show_entry<line>(#name, name);
    WHOLE_GAME(SHOW_ENTRY)
#undef SHOW_ENTRY
    // Beside the game: the pause, the records and the volumes, the player's own.
    std::printf(",\"lowest_life\":%d,\"paused\":%d,\"best_scores\":[%d,%d,%d,%d,%d,%d],\"volume\":[%d,%d]}\n",
                lowest_life(), paused, best_scores[0], best_scores[1], best_scores[2], best_scores[3],
                best_scores[4], best_scores[5], music_volume, effects_volume);
}

void print_sound(const char* op, const char* path, int copy, int type, int volume) {
    std::printf("{\"pass\":%d,\"op\":\"%s\",\"sound\":\"", std::max(headless_pass(), 0), op);
    for (const char* c = path; *c; c++) {
        if (*c == '\\' || *c == '"') std::fputc('\\', stdout);
        std::fputc(*c, stdout);
    }
    if (std::strcmp(op, "start") == 0)
        std::printf("\",\"copy\":%d,\"type\":%d,\"volume\":%d}\n", copy, type, volume);
    else if (std::strcmp(op, "stop") == 0)
        std::fputs("\"}\n", stdout);
    else
        std::printf("\",\"copy\":%d}\n", copy);
}

void put_json_string(const std::string& text) {
    std::fputc('"', stdout);
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const size_t size = text.size();
    for (size_t n = 0; n < size;) {
        const unsigned char c = bytes[n];
        if (c == '"' || c == '\\') {
            std::fputc('\\', stdout);
            std::fputc(c, stdout);
        } else if (c < 0x20 || c == 0x7F) {
            std::printf("\\u%04x", c);
        } else if (c >= 0x80) {
            // Length of a well-formed sequence starting here, or 0 (overlong forms, surrogates and
            // code points past U+10FFFF included).
            size_t length = c >= 0xC2 && c <= 0xDF   ? 2
                            : c >= 0xE0 && c <= 0xEF ? 3
                            : c >= 0xF0 && c <= 0xF4 ? 4
                                                     : 0;
            if (length && n + length <= size) {
                const unsigned char second = bytes[n + 1];
                const unsigned char low = c == 0xE0 ? 0xA0 : c == 0xF0 ? 0x90 : 0x80;
                const unsigned char high = c == 0xED ? 0x9F : c == 0xF4 ? 0x8F : 0xBF;
                bool ok = second >= low && second <= high;
                for (size_t k = 2; k < length; ++k) ok = ok && (bytes[n + k] & 0xC0) == 0x80;
                if (!ok) length = 0;
            } else {
                length = 0;
            }
            if (length) {
                std::fwrite(bytes + n, 1, length, stdout);
                n += length;
                continue;
            }
            std::fputs("\\ufffd", stdout);
        } else {
            std::fputc(c, stdout);
        }
        ++n;
    }
    std::fputc('"', stdout);
}
