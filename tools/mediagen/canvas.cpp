// Marvolt media generator: the pixel canvas, its drawing helpers and the BMP encoder.
#include "canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>

// Holds the colour arithmetic, random numbers, drawing and BMP output that the drawing code builds
// on. Shapes end in Canvas::set or blend, which ignore coordinates outside the canvas, so callers
// may draw partly off the edge. Pure black doubles as the empty pixel: outline and replace_black
// test for it, and opaque() moves a shade off it. A finished canvas passes through encode_bmp into
// a byte string, which write_bytes stores.
Rgb rgb_hex(uint32_t v) { return Rgb{uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; }

Rgb mix(Rgb a, Rgb b, double t) {
    t = std::clamp(t, 0.0, 1.0);
    // With t clamped, the rounded value lies between x and y, so narrowing it to a byte cannot
    // wrap.
    auto m = [t](int x, int y) { return uint8_t(std::lround(x + (y - x) * t)); };
    return Rgb{m(a.r, b.r), m(a.g, b.g), m(a.b, b.b)};
}

Rgb scale_rgb(Rgb c, double f) {
    auto s = [f](int x) { return uint8_t(std::clamp(std::lround(x * f), 0L, 255L)); };
    return Rgb{s(c.r), s(c.g), s(c.b)};
}

Rgb opaque(Rgb c) { return c == BLACK ? INK : c; }

uint32_t Rng::next() {
    // PCG-style output of a 64-bit LCG: cheap and identical everywhere.
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    uint32_t xorshifted = uint32_t(((state_ >> 18) ^ state_) >> 27);
    uint32_t rot = uint32_t(state_ >> 59);
    // This rotates right by rot. The mask covers rot 0, where a shift by 32 would be undefined; it
    // becomes a shift by 0 and the value stays unchanged.
    return (xorshifted >> rot) | (xorshifted << ((32 - rot) & 31));
}

// A count of zero or less returns 0 without advancing the state, so it does not shift the later
// numbers.
int Rng::below(int n) { return n <= 0 ? 0 : int(next() % uint32_t(n)); }

// The divisor is 2^32, one more than the largest output, so 1.0 itself is never returned.
double Rng::unit() { return next() / 4294967296.0; }

double Rng::range(double a, double b) { return a + (b - a) * unit(); }

Canvas::Canvas(int w, int h, Rgb fill) : width(w), height(h), pixels(size_t(w) * h, fill) {}

void Canvas::blend(int x, int y, Rgb c, double alpha) {
    if (inside(x, y)) set(x, y, mix(get(x, y), c, alpha));
}

void Canvas::fill_rect(int x, int y, int w, int h, Rgb c) {
    for (int j = y; j < y + h; ++j)
        for (int i = x; i < x + w; ++i) set(i, j, c);
}

void Canvas::frame_rect(int x, int y, int w, int h, Rgb c) {
    fill_rect(x, y, w, 1, c);
    fill_rect(x, y + h - 1, w, 1, c);
    fill_rect(x, y, 1, h, c);
    fill_rect(x + w - 1, y, 1, h, c);
}

void Canvas::fill_circle(double cx, double cy, double radius, Rgb c) {
    for (int y = int(std::floor(cy - radius)); y <= int(std::ceil(cy + radius)); ++y)
        for (int x = int(std::floor(cx - radius)); x <= int(std::ceil(cx + radius)); ++x) {
            double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
            if (dx * dx + dy * dy <= radius * radius) set(x, y, c);
        }
}

void Canvas::glow(double cx, double cy, double radius, Rgb c, double alpha) {
    for (int y = int(std::floor(cy - radius)); y <= int(std::ceil(cy + radius)); ++y)
        for (int x = int(std::floor(cx - radius)); x <= int(std::ceil(cx + radius)); ++x) {
            double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy) / radius;
            if (d < 1.0) blend(x, y, c, alpha * (1.0 - d) * (1.0 - d));
        }
}

void Canvas::line(int x0, int y0, int x1, int y1, Rgb c) {
    int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    for (;;) {
        set(x0, y0, c);
        if (x0 == x1 && y0 == y1) break;
        // Both tests use this one copy of the error, so a single pass can step in x and y together
        // and make a diagonal move.
        int e2 = 2 * err;
        if (e2 >= dy) err += dy, x0 += sx;
        if (e2 <= dx) err += dx, y0 += sy;
    }
}

void Canvas::vertical_gradient(int x, int y, int w, int h, Rgb top, Rgb bottom) {
    // The last row gets exactly the bottom colour: with h 5 the weights are 0, 0.25, 0.5, 0.75 and
    // 1. A height of 1 uses the top colour and avoids dividing by zero.
    for (int j = 0; j < h; ++j) fill_rect(x, y + j, w, 1, mix(top, bottom, h > 1 ? j / double(h - 1) : 0));
}

void Canvas::fill_polygon(const std::vector<double>& xy, Rgb c) {
    size_t n = xy.size() / 2;
    double min_y = 1e9, max_y = -1e9;
    for (size_t i = 0; i < n; ++i)
        min_y = std::min(min_y, xy[2 * i + 1]), max_y = std::max(max_y, xy[2 * i + 1]);
    for (int y = int(std::floor(min_y)); y <= int(std::ceil(max_y)); ++y) {
        double py = y + 0.5;
        std::vector<double> cuts;
        for (size_t i = 0; i < n; ++i) {
            double x0 = xy[2 * i], y0 = xy[2 * i + 1];
            double x1 = xy[2 * ((i + 1) % n)], y1 = xy[2 * ((i + 1) % n) + 1];
            // Comparing with <= on both ends counts a vertex lying on the scan line for one side
            // only, so cuts come in pairs. Horizontal edges fail the test, which keeps y1 - y0
            // from being zero here.
            if ((y0 <= py) != (y1 <= py)) cuts.push_back(x0 + (py - y0) * (x1 - x0) / (y1 - y0));
        }
        std::sort(cuts.begin(), cuts.end());
        // Each pair of sorted cuts bounds a filled span. A cut at 2.3 starts at pixel 2, whose
        // centre 2.5 lies to its right; a cut at 2.6 starts at pixel 3.
        for (size_t k = 0; k + 1 < cuts.size(); k += 2)
            for (int x = int(std::ceil(cuts[k] - 0.5)); x + 0.5 <= cuts[k + 1]; ++x) set(x, y, c);
    }
}

void Canvas::outline(int x, int y, int w, int h, Rgb c) {
    // The mask is taken before anything is drawn; otherwise fresh ring pixels would count as solid
    // and the ring would keep growing.
    std::vector<char> solid(size_t(w) * h);
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) solid[j * w + i] = get(x + i, y + j) != BLACK;
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            if (solid[j * w + i]) continue;
            bool near = false;
            for (int oy = -1; oy <= 1; ++oy)
                for (int ox = -1; ox <= 1; ++ox) {
                    int a = i + ox, b = j + oy;
                    // Only the four direct neighbours count, and those outside the rectangle are
                    // ignored, so a neighbouring sprite cell cannot cause a ring in this one.
                    if ((ox == 0 || oy == 0) && a >= 0 && b >= 0 && a < w && b < h)
                        near |= solid[b * w + a] != 0;
                }
            if (near) set(x + i, y + j, c);
        }
}

void Canvas::replace_black(int x, int y, int w, int h, Rgb c) {
    for (int j = y; j < y + h; ++j)
        for (int i = x; i < x + w; ++i)
            if (inside(i, j) && get(i, j) == BLACK) set(i, j, c);
}

static void put_u16(std::string& s, uint32_t v) {
    s += char(v & 0xFF);
    s += char((v >> 8) & 0xFF);
}

static void put_u32(std::string& s, uint32_t v) {
    put_u16(s, v & 0xFFFF);
    put_u16(s, v >> 16);
}

std::string encode_bmp(const Canvas& c) {
    // Rounds the row up to a multiple of 4 bytes: width 5 needs 15 bytes and gets 16.
    int stride = (c.width * 3 + 3) & ~3;
    uint32_t image_size = uint32_t(stride) * c.height;
    std::string s;
    s += "BM";
    // The pixels start after 54 bytes, a 14-byte file header plus the 40-byte info header.
    put_u32(s, 54 + image_size);
    put_u32(s, 0);
    put_u32(s, 54);
    put_u32(s, 40);  // BITMAPINFOHEADER
    put_u32(s, uint32_t(c.width));
    // A positive height declares bottom-up rows, which is why the pixel loop below runs from the
    // last row to the first.
    put_u32(s, uint32_t(c.height));
    put_u16(s, 1);
    put_u16(s, 24);
    put_u32(s, 0);
    put_u32(s, image_size);
    put_u32(s, 2835);  // 72 dpi
    put_u32(s, 2835);
    put_u32(s, 0);
    put_u32(s, 0);
    for (int y = c.height - 1; y >= 0; --y) {
        size_t row_start = s.size();
        for (int x = 0; x < c.width; ++x) {
            Rgb p = c.get(x, y);
            s += char(p.b);
            s += char(p.g);
            s += char(p.r);
        }
        s.append(stride - (s.size() - row_start), '\0');
    }
    return s;
}

void write_bytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    // A failed open leaves the stream in its failed state, so this test after the write catches
    // that too.
    if (!out) {
        std::fprintf(stderr, "mediagen: cannot write %s\n", path.c_str());
        std::exit(1);
    }
}
