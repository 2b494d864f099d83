// Marvolt media generator: the play-field backgrounds with their status band, the result panel
// and the two pictures the game opens but never shows.
#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "backdrop.h"
#include "media.h"

namespace {

constexpr int FIELD_HEIGHT = 352;

// The band under the field: the game prints score, lives and stock in magenta at y 388,
// starting at x 100, 328 and 545, so each label ends just left of its number.
void draw_status_band(Canvas& c, Rgb rim, Rgb label) {
    c.vertical_gradient(0, FIELD_HEIGHT, 640, 128, rgb_hex(0x1c2036), rgb_hex(0x0a0b16));
    c.fill_rect(0, FIELD_HEIGHT, 640, 2, rim);
    c.fill_rect(0, FIELD_HEIGHT + 2, 640, 1, scale_rgb(rim, 0.45));
    struct Slot {
        const char* name;
        int number_x, width;
    };
    const Slot slots[3] = {{"SCORE", 100, 120}, {"SHIPS", 328, 64}, {"STOCK", 545, 64}};
    TextStyle style = body_style(2);
    style.top = label;
    style.bottom = scale_rgb(label, 0.7);
    for (const Slot& s : slots) {
        // A dark slot behind the number keeps magenta digits readable.
        c.fill_rect(s.number_x - 5, 382, s.width, 28, rgb_hex(0x05060c));
        c.frame_rect(s.number_x - 6, 381, s.width + 2, 30, scale_rgb(rim, 0.6));
        draw_text(c, s.number_x - 10 - text_width(s.name, 2), 389, s.name, style);
    }
    TextStyle hint = body_style(1);
    hint.top = hint.bottom = rgb_hex(0x7882a8);
    draw_text_centered(c, 320, 436, "Z SHOT   X AIMED SHOT (STOCK)   C DIAGONAL SHOT", hint);
    draw_text_centered(c, 320, 452, "20 ENEMIES DOWN = 1 STOCK", hint);
}

Canvas make_field_one() {
    Canvas c(640, 480);
    c.vertical_gradient(0, 0, 640, FIELD_HEIGHT, rgb_hex(0x070a1c), rgb_hex(0x0e1430));
    draw_nebula(c, 0, 0, 640, FIELD_HEIGHT, 5, rgb_hex(0x1c3a6a), 0.35);
    draw_starfield(c, 0, 0, 640, FIELD_HEIGHT, 6, 260, 0.55);
    // Faint distant ridges at the bottom of the field give it depth without drawing the eye.
    for (int x = 0; x < 640; ++x) {
        double h = 40 + 18 * std::sin(x * 0.013) + 9 * std::sin(x * 0.041 + 1.3);
        for (int y = FIELD_HEIGHT - int(h); y < FIELD_HEIGHT; ++y) c.blend(x, y, rgb_hex(0x161c38), 0.8);
    }
    draw_status_band(c, rgb_hex(0x4a78c8), rgb_hex(0xc8d8ff));
    return c;
}

Canvas make_field_six() {
    // The last stage lies deep inside the enemy's core: red-violet haze and a dim red sun.
    Canvas c(640, 480);
    c.vertical_gradient(0, 0, 640, FIELD_HEIGHT, rgb_hex(0x1a0614), rgb_hex(0x0a0410));
    draw_nebula(c, 0, 0, 640, FIELD_HEIGHT, 17, rgb_hex(0x5a1438), 0.35);
    c.glow(470, 110, 150, rgb_hex(0x702020), 0.5);
    c.fill_circle(470, 110, 42, rgb_hex(0x3c0c14));
    c.glow(470, 110, 46, rgb_hex(0x8a2a20), 0.45);
    draw_starfield(c, 0, 0, 640, FIELD_HEIGHT, 18, 160, 0.45);
    // A faint grid, as if seen through the enemy's shields.
    for (int y = 0; y < FIELD_HEIGHT; ++y)
        for (int x = 0; x < 640; ++x)
            if (x % 40 == 0 || y % 40 == 0) c.blend(x, y, rgb_hex(0x40183a), 0.35);
    draw_status_band(c, rgb_hex(0xc84a6a), rgb_hex(0xffd0dc));
    return c;
}

void save_jpeg(const Canvas& c, const std::string& path) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, c.width, c.height, 24, SDL_PIXELFORMAT_RGB24);
    if (!s) {
        std::fprintf(stderr, "mediagen: %s\n", SDL_GetError());
        std::exit(1);
    }
    for (int y = 0; y < c.height; ++y) {
        auto* row = static_cast<uint8_t*>(s->pixels) + y * s->pitch;
        for (int x = 0; x < c.width; ++x) {
            Rgb p = c.get(x, y);
            row[3 * x] = p.r;
            row[3 * x + 1] = p.g;
            row[3 * x + 2] = p.b;
        }
    }
    // A fixed quality keeps the bytes identical from run to run.
    if (IMG_SaveJPG(s, path.c_str(), 92) != 0) {
        std::fprintf(stderr, "mediagen: cannot write %s: %s\n", path.c_str(), IMG_GetError());
        std::exit(1);
    }
    SDL_FreeSurface(s);
}

}  // namespace

void make_fields(const std::string& dir) {
    write_bytes(dir + "/back01.bmp", encode_bmp(make_field_one()));
    save_jpeg(make_field_six(), dir + "/back02.jpg");

    Canvas panel(640, 100);
    panel.fill_rect(0, 0, 640, 1, rgb_hex(0x303a60));
    write_bytes(dir + "/100p100black.bmp", encode_bmp(panel));

    // Opened at start-up but never shown: a small valid picture keeps the load clean.
    Canvas score(64, 16, rgb_hex(0x101830));
    draw_text(score, 3, 4, "SCORE", body_style(1));
    write_bytes(dir + "/score.bmp", encode_bmp(score));
}
