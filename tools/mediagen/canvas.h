// Marvolt media generator: an RGB pixel canvas, its drawing helpers and BMP writing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

constexpr Rgb BLACK{0, 0, 0};
// Sprites use this for their darkest parts: pure black would be see-through in the game.
constexpr Rgb INK{8, 8, 16};

Rgb rgb_hex(uint32_t rrggbb);
// Linear mix of a and b; t is clamped to 0..1.
Rgb mix(Rgb a, Rgb b, double t);
Rgb scale_rgb(Rgb c, double factor);
// Never returns pure black, so drawn shading stays opaque in transparent pictures.
Rgb opaque(Rgb c);

// Fixed-seed generator: the same numbers on every run and every machine.
class Rng {
public:
    explicit Rng(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint32_t next();
    int below(int n);  // 0..n-1
    double unit();     // 0..1
    double range(double a, double b);

private:
    uint64_t state_;
};

struct Canvas {
    int width, height;
    std::vector<Rgb> pixels;

    Canvas(int w, int h, Rgb fill = BLACK);
    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    Rgb get(int x, int y) const { return inside(x, y) ? pixels[y * width + x] : BLACK; }
    void set(int x, int y, Rgb c) {
        if (inside(x, y)) pixels[y * width + x] = c;
    }
    // Blends c over the pixel with weight alpha (0..1).
    void blend(int x, int y, Rgb c, double alpha);
    void fill_rect(int x, int y, int w, int h, Rgb c);
    void frame_rect(int x, int y, int w, int h, Rgb c);
    void fill_circle(double cx, double cy, double radius, Rgb c);
    // Soft round glow: alpha falls from `alpha` at the centre to 0 at `radius`.
    void glow(double cx, double cy, double radius, Rgb c, double alpha);
    void line(int x0, int y0, int x1, int y1, Rgb c);
    void vertical_gradient(int x, int y, int w, int h, Rgb top, Rgb bottom);
    // Fills the polygon (even-odd rule, pixel centres) given as x0, y0, x1, y1, ...
    void fill_polygon(const std::vector<double>& xy, Rgb c);
    // Draws a 1-pixel ring of c around every opaque pixel of the rectangle (sprites read on
    // any background).
    void outline(int x, int y, int w, int h, Rgb c);
    // Replaces every pure black pixel inside the rectangle by c (keeps opaque pictures honest).
    void replace_black(int x, int y, int w, int h, Rgb c);
};

// 24-bit uncompressed BMP, bottom-up rows padded to 4 bytes.
std::string encode_bmp(const Canvas& canvas);
// Writes bytes to path; exits the generator with a message on failure.
void write_bytes(const std::string& path, const std::string& bytes);
