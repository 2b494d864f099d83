// Marvolt media generator: the window icon, an "M" emblem in a round badge, written as a C++
// source (icon group 102: a 32x32 and a 16x16 image, 0xAARRGGBB) compiled into the game, and
// the same emblem as the PNG files a desktop menu shows.
#include <SDL2/SDL_image.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "media.h"

namespace {

// Draws one emblem at a requested size and delivers it in two forms. emblem() paints it enlarged,
// then averages each SUPER x SUPER block into one 0xAARRGGBB pixel. write_icon_source turns the 32
// and 16 pixel versions into C++ text through array_text, while write_icon_pngs passes the same
// kind of pixels to SDL_image for each size in MENU_ICON_SIZES.
constexpr int SUPER = 4;  // drawn 4x larger, then averaged: smooth edges at icon size

std::vector<uint32_t> emblem(int size) {
    int big = size * SUPER;
    // The shape is laid out on a 128-unit grid: size 32 gives k 1, size 16 gives 0.5.
    double k = big / 128.0;
    Canvas c(big, big);
    c.fill_circle(64 * k, 64 * k, 63 * k, rgb_hex(0x5ad0ff));
    c.fill_circle(64 * k, 64 * k, 57 * k, rgb_hex(0x141c48));
    std::vector<double> m = {28,  98, 28, 30, 47, 30, 64, 58, 81, 30, 100, 30,
                             100, 98, 82, 98, 82, 62, 64, 88, 46, 62, 46,  98};
    for (double& v : m) v *= k;
    // This grey only marks the letter for the gradient pass below, so it must differ from both
    // circle colours.
    c.fill_polygon(m, rgb_hex(0x202020));
    for (int y = 0; y < big; ++y)
        for (int x = 0; x < big; ++x)
            if (c.get(x, y) == rgb_hex(0x202020))
                c.set(x, y, mix(rgb_hex(0xfff4a0), rgb_hex(0xff7a18), double(y) / big));
    std::vector<uint32_t> argb(size_t(size) * size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            int r = 0, g = 0, b = 0, n = 0;
            for (int j = 0; j < SUPER; ++j)
                for (int i = 0; i < SUPER; ++i) {
                    Rgb p = c.get(x * SUPER + i, y * SUPER + j);
                    // Unpainted samples are left out of the colour average, or the rim would
                    // darken; they lower the alpha instead.
                    if (p == BLACK) continue;
                    r += p.r, g += p.g, b += p.b, ++n;
                }
            if (n == 0) continue;
            // Alpha is the painted share of the block: 8 of 16 samples give 127.
            uint32_t alpha = uint32_t(255 * n / (SUPER * SUPER));
            argb[y * size + x] = alpha << 24 | uint32_t(r / n) << 16 | uint32_t(g / n) << 8 | uint32_t(b / n);
        }
    return argb;
}

std::string array_text(const char* name, const std::vector<uint32_t>& pixels, int size) {
    std::string s = "const uint32_t " + std::string(name) + "[" + std::to_string(pixels.size()) + "] = {\n";
    char word[16];
    for (size_t i = 0; i < pixels.size(); ++i) {
        std::snprintf(word, sizeof word, "0x%08X,", pixels[i]);
        // Breaks the line after every size values, so one text line holds one pixel row.
        s += (i % size == 0 ? "    " : " ") + std::string(word) + (i % size == size_t(size) - 1 ? "\n" : "");
    }
    return s + "};\n";
}

}  // namespace

void write_icon_source(const std::string& path) {
    std::string s =
        "// Marvolt's window icon, written by the media generator: group 102, the M emblem.\n"
        "#include \"kit_backend.h\"\n\nnamespace {\n";
    s += array_text("icon_32", emblem(32), 32);
    s += array_text("icon_16", emblem(16), 16);
    // The array names here must match those passed to array_text above.
    s += "const IconImage icon_images[2] = {{32, 32, icon_32}, {16, 16, icon_16}};\n}  // namespace\n\n";
    s += "const IconGroup kit_icon_groups[] = {{102, 2, icon_images}};\n";
    s += "const int kit_icon_group_count = 1;\n";
    write_bytes(path, s);
}

void write_icon_pngs(const std::string& dir) {
    for (int size : MENU_ICON_SIZES) {
        std::vector<uint32_t> pixels = emblem(size);
        // The surface uses the vector's memory without copying it, so pixels has to live until the
        // surface is freed.
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), size, size, 32, size * 4,
                                                            SDL_PIXELFORMAT_ARGB8888);
        std::string path = dir + "/marvolt-" + std::to_string(size) + ".png";
        if (!s || IMG_SavePNG(s, path.c_str()) != 0) {
            std::fprintf(stderr, "mediagen: cannot write %s: %s\n", path.c_str(), IMG_GetError());
            std::exit(1);
        }
        SDL_FreeSurface(s);
    }
}
