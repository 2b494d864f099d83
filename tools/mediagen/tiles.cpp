// Marvolt media generator: the 26 terrain tiles A-Z (rock, moss, ceilings, slopes, metal parts).
// Fill textures repeat every 32 pixels so neighbouring tiles join without seams.
#include <algorithm>
#include <cmath>
#include <functional>

#include "media.h"

namespace {

constexpr int T = 32;

// Smooth value noise with a lattice that wraps every 32 pixels.
double lattice(int i, int j, uint32_t salt) {
    uint32_t h = uint32_t(i & 3) * 73856093u ^ uint32_t(j & 3) * 19349663u ^ salt * 83492791u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return (h & 0xFFFF) / 65535.0;
}

double noise(int x, int y, uint32_t salt) {
    double fx = (x & 31) / 8.0, fy = (y & 31) / 8.0;
    int ix = int(fx), iy = int(fy);
    double tx = fx - ix, ty = fy - iy;
    tx = tx * tx * (3 - 2 * tx);
    ty = ty * ty * (3 - 2 * ty);
    double a = lattice(ix, iy, salt), b = lattice(ix + 1, iy, salt);
    double c = lattice(ix, iy + 1, salt), d = lattice(ix + 1, iy + 1, salt);
    return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
}

// Hashed speckle for grain and pebbles (also periodic in 32).
double grain(int x, int y, uint32_t salt) {
    uint32_t h = uint32_t(x & 31) * 2654435761u ^ uint32_t(y & 31) * 40503u ^ salt;
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    return (h & 0xFF) / 255.0;
}

Rgb rock(int x, int y) {
    double n = noise(x, y, 1) * 0.6 + noise(x * 2, y * 2, 2) * 0.4;
    // Faint strata bent by the noise.
    double strata = 0.5 + 0.5 * std::sin((y & 31) * (2 * M_PI / 16) + n * 4);
    Rgb base = mix(rgb_hex(0x4a3a4c), rgb_hex(0x8a6e6a), n * 0.8 + strata * 0.2);
    double g = grain(x, y, 3);
    if (g > 0.93) base = scale_rgb(base, 1.25);
    if (g < 0.06) base = scale_rgb(base, 0.7);
    // One pebble in some of the 8x8 cells, lit from the top-left.
    int cx = (x & 31) / 8, cy = (y & 31) / 8;
    uint32_t h = uint32_t(cx * 7 + cy * 31 + 5) * 2654435761u;
    if ((h >> 8) % 3 == 0) {
        double px = cx * 8 + 2 + (h >> 12) % 4, py = cy * 8 + 2 + (h >> 16) % 4,
               r = 1.6 + ((h >> 20) % 3) * 0.5;
        double dx = (x & 31) + 0.5 - px, dy = (y & 31) + 0.5 - py;
        if (dx * dx + dy * dy < r * r)
            base = (dx + dy < -0.5) ? scale_rgb(base, 1.3) : scale_rgb(base, 0.95);
        else if (dx * dx + dy * dy < (r + 1) * (r + 1) && dx + dy > 0)
            base = scale_rgb(base, 0.7);
    }
    return opaque(base);
}

// Exposed faces: `up` on the top of ground (moss), `down` under a ceiling, `side` on cliffs.
Rgb surface_up(int x, int y, double depth) {
    double wave = 2.0 + 2.2 * noise(x * 3, 0, 4);
    if (depth < 1) return rgb_hex(0xc8f070);
    if (depth < wave + 1.5) return mix(rgb_hex(0x78c040), rgb_hex(0x2f7038), (depth - 1) / (wave + 0.5));
    if (depth < wave + 3) return scale_rgb(rock(x, y), 0.7);
    return rock(x, y);
}

Rgb surface_down(int x, int y, double depth) {
    if (depth < 1) return rgb_hex(0x7ab0d8);
    double drip = 2.0 + 3.0 * noise(x * 3, 7, 5);
    if (depth < drip) return mix(rgb_hex(0x3a4a70), rgb_hex(0x2a2038), depth / drip);
    return scale_rgb(rock(x, y), depth < drip + 2 ? 0.7 : 0.92);
}

Rgb surface_side(int x, int y, double depth) {
    if (depth < 1) return rgb_hex(0xb89a90);
    if (depth < 3) return scale_rgb(rock(x, y), 1.2);
    return rock(x, y);
}

// The see-through part of a slope tile: dim rock, so the whole deadly cell still reads as rock.
Rgb backing(int x, int y) { return opaque(mix(scale_rgb(rock(x, y), 0.32), rgb_hex(0x141428), 0.35)); }

using Painter = std::function<Rgb(int, int)>;

void paint(Canvas& c, int frame, const Painter& p) {
    int ox = (frame % 8) * T, oy = (frame / 8) * T;
    for (int j = 0; j < T; ++j)
        for (int i = 0; i < T; ++i) c.set(ox + i, oy + j, p(i, j));
}

Rgb metal(double light) {
    return opaque(mix(rgb_hex(0x283048), rgb_hex(0xb0bcd8), std::clamp(light, 0.0, 1.0)));
}

// A vertical metal column 22 pixels wide, lit from the left.
Rgb column(int i, int j, bool cap_top, bool cap_bottom) {
    if (i < 5 || i > 26) return BLACK;
    double light = 0.85 - (i - 5) / 24.0;
    if ((cap_top && j < 4) || (cap_bottom && j > 27)) return metal(light + 0.25);
    if ((cap_top && j < 6) || (cap_bottom && j > 25)) return metal(light - 0.4);
    if (j % 16 == 8) return metal(light - 0.35);
    if (i == 15 || i == 16) return metal(light - 0.2);
    if ((j % 16 == 11 || j % 16 == 5) && (i == 8 || i == 23)) return rgb_hex(0xe0e8ff);
    return metal(light);
}

}  // namespace

void make_tiles(const std::string& dir) {
    Canvas c(256, 128);
    // A ground, B fill, C ceiling.
    paint(c, 0, [](int i, int j) { return surface_up(i, j, j); });
    paint(c, 1, [](int i, int j) { return rock(i, j); });
    paint(c, 2, [](int i, int j) { return surface_down(i, j, 31 - j); });
    // D, E ground slopes rising / falling to the right; F, G ceiling slopes.
    paint(c, 3, [](int i, int j) { return j >= 31 - i ? surface_up(i, j, j - (31 - i)) : backing(i, j); });
    paint(c, 4, [](int i, int j) { return j >= i ? surface_up(i, j, j - i) : backing(i, j); });
    paint(c, 5, [](int i, int j) { return j <= i ? surface_down(i, j, i - j) : backing(i, j); });
    paint(c, 6, [](int i, int j) { return j <= 31 - i ? surface_down(i, j, (31 - i) - j) : backing(i, j); });
    // H, I ground corners (plateau left / right end); J, K ceiling corners.
    paint(c, 7, [](int i, int j) { return j <= i ? surface_up(i, j, j) : surface_side(i, j, i); });
    paint(c, 8, [](int i, int j) { return j <= 31 - i ? surface_up(i, j, j) : surface_side(i, j, 31 - i); });
    paint(c, 9,
          [](int i, int j) { return 31 - j <= i ? surface_down(i, j, 31 - j) : surface_side(i, j, i); });
    paint(c, 10, [](int i, int j) {
        return 31 - j <= 31 - i ? surface_down(i, j, 31 - j) : surface_side(i, j, 31 - i);
    });
    // L, M cliff faces to the left / right.
    paint(c, 11, [](int i, int j) { return surface_side(i, j, i); });
    paint(c, 12, [](int i, int j) { return surface_side(i, j, 31 - i); });
    // N, O, P a metal column: top cap, shaft, bottom cap.
    paint(c, 13, [](int i, int j) { return column(i, j, true, false); });
    paint(c, 14, [](int i, int j) { return column(i, j, false, false); });
    paint(c, 15, [](int i, int j) { return column(i, j, false, true); });
    // Q a floating armour block with bevels and rivets.
    paint(c, 16, [](int i, int j) {
        int edge = std::min(std::min(i, j), std::min(31 - i, 31 - j));
        if (edge < 3) return metal(i < j ? (i + j < 31 ? 0.9 : 0.2) : (i + j < 31 ? 0.8 : 0.15));
        if ((i == 6 || i == 25) && (j == 6 || j == 25)) return rgb_hex(0xe8eef8);
        if (std::abs(i - j) < 2 || std::abs(i + j - 31) < 2) return metal(0.25);
        return metal(0.5 + (15 - j) / 60.0);
    });
    // R ground with glowing crystals, S ground with a vent hatch.
    paint(c, 17, [](int i, int j) {
        double d = std::min({std::hypot(i - 8, j - 14) + std::fabs(i - 8) * 0.8,
                             std::hypot(i - 20, j - 19) + std::fabs(i - 20) * 0.8});
        if (j > 6 && d < 7) return mix(rgb_hex(0xe0fcff), rgb_hex(0x30a0d8), d / 7);
        return surface_up(i, j, j);
    });
    paint(c, 18, [](int i, int j) {
        if (j >= 8 && j < 22 && i >= 6 && i < 26) {
            if (j == 8 || i == 6) return metal(0.9);
            if (j == 21 || i == 25) return metal(0.15);
            return (j % 3 == 0) ? rgb_hex(0x201820)
                                : ((j + i / 4) % 5 == 0 ? rgb_hex(0xff9040) : metal(0.45));
        }
        return surface_up(i, j, j);
    });
    // T ceiling with a glowing lamp strip.
    paint(c, 19, [](int i, int j) {
        if (j >= 22 && j < 28 && i >= 4 && i < 28)
            return j < 24 ? metal(0.3) : mix(rgb_hex(0xfff4c0), rgb_hex(0xffc040), (j - 24) / 3.0);
        return surface_down(i, j, 31 - j);
    });
    // U fill with ore, V fill with a buried machine panel.
    paint(c, 20, [](int i, int j) {
        // Three violet crystal shards, lit on their left facets.
        static const int shards[3][3] = {{9, 11, 6}, {22, 19, 7}, {11, 25, 4}};
        for (auto& s : shards) {
            double dx = i + 0.5 - s[0], dy = j + 0.5 - s[1];
            double d = std::fabs(dx) * 1.6 + std::fabs(dy);
            if (d > s[2]) continue;
            if (d > s[2] - 1) return rgb_hex(0x3a1040);
            return dx < 0 ? mix(rgb_hex(0xfff0ff), rgb_hex(0xe070f0), d / s[2])
                          : mix(rgb_hex(0xc050d8), rgb_hex(0x702090), d / s[2]);
        }
        return rock(i, j);
    });
    paint(c, 21, [](int i, int j) {
        if (i >= 4 && i < 28 && j >= 6 && j < 26) {
            if (i == 4 || j == 6) return metal(0.2);
            if (i == 27 || j == 25) return metal(0.75);
            if (j >= 10 && j < 13 && i >= 8 && i < 24)
                return (i / 4) % 2 ? rgb_hex(0x50ff90) : rgb_hex(0x107040);
            if (j >= 16 && j < 22 && (i - 8) % 5 < 3 && i >= 8 && i < 24) return metal(0.15);
            return metal(0.45);
        }
        return rock(i, j);
    });
    // W a steel girder with cross bracing.
    paint(c, 22, [](int i, int j) {
        if (j < 5 || j > 26) return metal(j < 2 || (j > 26 && j < 29) ? 0.85 : 0.45);
        int a = (i + j) % 32, b = (i - j + 64) % 32;
        if (a < 3 || b < 3) return metal(0.6);
        if (i < 3 || i > 28) return metal(0.35);
        return BLACK;
    });
    // X ceiling with pipes along its underside.
    paint(c, 23, [](int i, int j) {
        if (j >= 20 && j < 29) {
            double r = std::fabs(j - 24.5) / 4.5;
            Rgb pipe = mix(rgb_hex(0xe8b070), rgb_hex(0x603018), r);
            return i % 16 == 3 ? metal(0.2) : pipe;
        }
        if (j >= 29) return surface_down(i, j, 31 - j);
        return surface_down(i, j, 31 - j + 4);
    });
    // Y fill with a fossil, Z a floating boulder with rounded corners.
    paint(c, 24, [](int i, int j) {
        double r = std::hypot(i - 16, j - 16);
        double a = std::atan2(j - 16.0, i - 16.0);
        double spiral = std::fmod(r - a * 2.0 + 100, 6.0);
        if (r < 11 && spiral < 1.5) return rgb_hex(0xe0d0b0);
        return rock(i, j);
    });
    paint(c, 25, [](int i, int j) {
        double cx = std::clamp(i + 0.5, 7.0, 25.0), cy = std::clamp(j + 0.5, 7.0, 25.0);
        double d = 7 - std::hypot(i + 0.5 - cx, j + 0.5 - cy);
        if (d < 0) return BLACK;
        if (d < 1.2) return j < 16 ? rgb_hex(0xc8f070) : rgb_hex(0x7ab0d8);
        double light = (i + j) < 28 ? 1.15 : 0.8;
        return scale_rgb(rock(i, j), light);
    });
    write_bytes(dir + "/map01.bmp", encode_bmp(c));
}
