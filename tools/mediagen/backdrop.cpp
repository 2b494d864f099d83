// Marvolt media generator: star fields, nebulae and panels behind the screens' content.
#include "backdrop.h"

#include <algorithm>
#include <cmath>

// Paints the layers that sit behind a screen's content straight onto a Canvas, and supplies the
// shared text styles. Star fields and nebulae draw their random numbers from an Rng seeded by the
// caller, so equal arguments give equal pictures, and reordering or adding rng calls changes them.
// Stars overwrite pixels while nebulae blend with what is there, so a base fill or gradient has to
// be drawn first.
void draw_starfield(Canvas& c, int x, int y, int w, int h, uint32_t seed, int count, double brightness) {
    Rng rng(seed);
    for (int n = 0; n < count; ++n) {
        int sx = x + rng.below(w), sy = y + rng.below(h);
        double b = rng.unit();
        // Squaring makes dim stars common: a draw of 0.5 at brightness 1 gives 0.25. A cross then
        // needs a draw above about 0.74, and at brightness 0.55 or less none appears.
        b = b * b * brightness;
        static const Rgb tints[4] = {{255, 255, 255}, {180, 210, 255}, {255, 230, 200}, {200, 255, 250}};
        Rgb col = opaque(scale_rgb(tints[rng.below(4)], 0.25 + 0.75 * b));
        c.set(sx, sy, col);
        if (b > 0.55) {
            // Bright stars get a small cross.
            Rgb arm = mix(c.get(sx + 1, sy), col, 0.5);
            c.set(sx + 1, sy, arm);
            c.set(sx - 1, sy, arm);
            c.set(sx, sy + 1, arm);
            c.set(sx, sy - 1, arm);
        }
    }
}

void draw_nebula(Canvas& c, int x, int y, int w, int h, uint32_t seed, Rgb tint, double strength) {
    Rng rng(seed);
    struct Blob {
        double cx, cy, r, a;
    };
    std::vector<Blob> blobs;
    for (int n = 0; n < 14; ++n)
        blobs.push_back({x + rng.range(0, w), y + rng.range(0, h), rng.range(40, 140), rng.range(0.3, 1.0)});
    for (int j = y; j < y + h; ++j)
        for (int i = x; i < x + w; ++i) {
            double v = 0;
            for (auto& b : blobs) {
                // The factor 1.6 flattens the cloud: radius 100 reaches 100 pixels sideways but
                // only 62.5 up or down.
                double d = std::hypot(i - b.cx, (j - b.cy) * 1.6) / b.r;
                if (d < 1) v += b.a * (1 - d) * (1 - d);
            }
            // Fine dither keeps gradients from banding in 16-bit colour.
            double dither = (((i * 7 + j * 13) % 5) - 2) * 0.004;
            c.blend(i, j, tint, std::clamp(v * strength + dither, 0.0, 1.0));
        }
}

void draw_panel(Canvas& c, int x, int y, int w, int h, Rgb rim) {
    c.vertical_gradient(x, y, w, h, rgb_hex(0x1a1e3a), rgb_hex(0x0c0e1e));
    c.frame_rect(x, y, w, h, rim);
    c.frame_rect(x + 1, y + 1, w - 2, h - 2, scale_rgb(rim, 0.4));
}

TextStyle heading_style(int scale) {
    TextStyle s;
    s.scale = scale;
    s.top = rgb_hex(0xfff6b0);
    s.bottom = rgb_hex(0xff9a20);
    s.outline = rgb_hex(0x301008);
    return s;
}

TextStyle body_style(int scale) {
    TextStyle s;
    s.scale = scale;
    s.top = rgb_hex(0xf0f4ff);
    s.bottom = rgb_hex(0xa8b8e0);
    s.outline = rgb_hex(0x0a0c1c);
    return s;
}

TextStyle key_style(int scale) {
    TextStyle s;
    s.scale = scale;
    s.top = rgb_hex(0xa0ffff);
    s.bottom = rgb_hex(0x30b0e0);
    s.outline = rgb_hex(0x06182a);
    return s;
}
