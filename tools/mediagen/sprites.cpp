// Marvolt media generator: the ship, its shot, the explosions, the boss and its bullets.
#include <algorithm>
#include <cmath>

#include "media.h"

namespace {

constexpr Rgb OUTLINE{14, 16, 34};

// Recolours every pixel equal to `key` inside the box by a vertical gradient over y0..y1.
void shade(Canvas& c, int x, int y, int w, int h, Rgb key, Rgb top, Rgb bottom, int y0, int y1) {
    // Rows y0 and y1 count from the box's top edge, not the canvas: for the wings (5..28), row 5
    // gets the pure top colour and row 28 the pure bottom one. max(1, ...) avoids a division by
    // zero when y0 equals y1. Other pixels in the box that share the key colour would be
    // recoloured too.
    for (int j = y; j < y + h; ++j)
        for (int i = x; i < x + w; ++i)
            if (c.get(i, j) == key) c.set(i, j, mix(top, bottom, double(j - y - y0) / std::max(1, y1 - y0)));
}

// Offsets a list of polygon points by (x, y).
std::vector<double> at(int x, int y, std::vector<double> p) {
    // Points are flat x, y pairs, so the list needs an even length; with an odd one p[i + 1] would
    // read past the end.
    for (size_t i = 0; i < p.size(); i += 2) p[i] += x, p[i + 1] += y;
    return p;
}

void flame(Canvas& c, int x, int y, int length, int half_height, uint32_t seed) {
    // Cone of fire pointing left from (x, y): white core, yellow, orange rim.
    Rng rng(seed);
    for (int i = 0; i < length; ++i) {
        double t = i / double(length);
        // The cone narrows towards a fifth of its base height, with up to 0.4 of jitter for a
        // ragged rim. With half_height 3 and length 6, the last column (t = 0.83) has hh of about
        // 1.
        double hh = half_height * (1.0 - t * 0.8) + rng.range(-0.4, 0.4);
        for (int j = -int(hh + 0.5); j <= int(hh + 0.5); ++j) {
            // Adding t * 0.6 cools the fire towards the tip: on the axis white turns yellow at t =
            // 0.75, but r stays below 0.6 there, so orange is left to the rim.
            double r = std::fabs(j) / (hh + 0.5) + t * 0.6;
            Rgb col = r < 0.45 ? Rgb{255, 255, 230} : r < 0.8 ? Rgb{255, 214, 70} : Rgb{255, 120, 30};
            c.set(x - i, y + j, col);
        }
    }
}

}  // namespace

// Wings and fuselage are each painted flat in a key colour, then recoloured by shade(). The keys
// differ, so neither gradient touches the other part. The frame number affects just the flame's
// length and seed.
void draw_ship(Canvas& c, int x, int y, int frame) {
    const Rgb hull_key{1, 2, 3}, wing_key{3, 2, 1};
    // Wings, swept back, drawn first so the fuselage overlaps their roots.
    c.fill_polygon(at(x, y, {13, 14, 25, 13, 19, 6, 11, 5}), wing_key);
    c.fill_polygon(at(x, y, {13, 20, 26, 21, 20, 28, 11, 28}), wing_key);
    shade(c, x, y, 48, 32, wing_key, rgb_hex(0x5d7ce8), rgb_hex(0x1f2f80), 5, 28);
    c.line(x + 12, y + 5, x + 19, y + 6, rgb_hex(0xff5a4a));  // red wing tips
    c.line(x + 11, y + 28, x + 20, y + 28, rgb_hex(0xb8343a));
    // Fuselage.
    c.fill_polygon(at(x, y, {9, 12, 28, 10.5, 38, 12.5, 47, 16.5, 38, 20.5, 28, 22, 9, 21}), hull_key);
    shade(c, x, y, 48, 32, hull_key, rgb_hex(0xf4f6ff), rgb_hex(0x6f7896), 10, 22);
    c.fill_rect(x + 14, y + 17, 22, 1, rgb_hex(0xe23c3c));  // side stripe
    c.fill_rect(x + 14, y + 18, 20, 1, rgb_hex(0x8c1f2a));
    // Canopy with a glint.
    for (int j = 0; j < 5; ++j)
        for (int i = 0; i < 12; ++i) {
            // Ellipse test around (5.5, 2.5) with radii 6 and 2.7: row 0 keeps columns 4 to 7, row
            // 2 keeps all twelve.
            double dx = (i - 5.5) / 6.0, dy = (j - 2.5) / 2.7;
            if (dx * dx + dy * dy <= 1.0)
                c.set(x + 26 + i, y + 10 + j, mix(rgb_hex(0x9ff6ff), rgb_hex(0x1b7fb4), j / 4.0));
        }
    c.fill_rect(x + 29, y + 11, 3, 1, rgb_hex(0xffffff));
    // Engine block and nozzle.
    c.fill_rect(x + 6, y + 12, 5, 9, rgb_hex(0x4a5068));
    c.fill_rect(x + 6, y + 12, 5, 1, rgb_hex(0x8a92b0));
    c.fill_rect(x + 5, y + 13, 1, 7, rgb_hex(0x2a2e40));
    // Engine flame, three lengths so the exhaust flickers.
    static const int lengths[3] = {6, 4, 7};
    flame(c, x + 4, y + 16, lengths[frame % 3], 3, 77 + frame);
    c.outline(x, y, 48, 32, OUTLINE);
}

void draw_player_shot(Canvas& c, int x, int y) {
    // A long bolt: dim cyan tail, white-hot core and a bright head at the right.
    for (int i = 6; i < 58; ++i) {
        double t = (i - 6) / 52.0;
        // The bolt widens from 1 pixel to about 3.2 either side of its axis, so the range -4..4
        // for j covers it.
        double half = 1.0 + 2.2 * t;
        for (int j = -4; j <= 4; ++j) {
            double d = std::fabs(j) / half;
            if (d > 1.0) continue;
            Rgb edge = mix(rgb_hex(0x1050a0), rgb_hex(0x40d8ff), t);
            Rgb col = mix(rgb_hex(0xffffff), edge, d * d);
            // The white core is mixed in at 30 percent at the tail and almost fully near the head,
            // so the bolt dims to the left.
            c.set(x + i, y + 8 + j, mix(edge, col, 0.3 + 0.7 * t));
        }
    }
    c.fill_circle(x + 57, y + 8, 4.2, rgb_hex(0xa8f4ff));
    c.fill_circle(x + 57.5, y + 8, 2.6, rgb_hex(0xffffff));
}

// Discs are painted largest first, so a ring of each stays visible around the next; the reverse
// order would bury the small ones. The OUTLINE disc forms the dark rim, and its radius of 5.6 fits
// the 12-pixel cell.
void draw_enemy_bullet(Canvas& c, int x, int y, int frame) {
    Rgb ring = frame == 0 ? rgb_hex(0xff3c8c) : rgb_hex(0xffa020);
    c.fill_circle(x + 6, y + 6, 5.6, OUTLINE);
    c.fill_circle(x + 6, y + 6, 4.7, ring);
    c.fill_circle(x + 6, y + 6, 3.0, rgb_hex(0xffd0e4));
    c.fill_circle(x + 6, y + 6, 1.8, rgb_hex(0xffffff));
}

void draw_satellite(Canvas& c, int x, int y) {
    c.fill_circle(x + 12, y + 12, 11.4, rgb_hex(0x2c3350));
    for (int j = 0; j < 24; ++j)
        for (int i = 0; i < 24; ++i) {
            double dx = i + 0.5 - 12, dy = j + 0.5 - 12, r = std::hypot(dx, dy);
            if (r > 10.6) continue;
            // Light comes from the top left: dx = dy = -6.5 gives 1.09, cut to 1.0, while +6.5
            // gives 0.01, raised to 0.1.
            double light = std::clamp(0.55 - (dx + dy) / 24.0, 0.1, 1.0);
            c.set(x + i, y + j, mix(rgb_hex(0x2e3a5c), rgb_hex(0xc8d4f0), light));
        }
    c.fill_circle(x + 12, y + 12, 6.0, rgb_hex(0x1a1430));
    c.fill_circle(x + 12, y + 12, 4.6, rgb_hex(0xe0308a));
    c.fill_circle(x + 11, y + 11, 2.0, rgb_hex(0xffc8e8));
    c.outline(x, y, 24, 24, OUTLINE);
}

void draw_boss_body(Canvas& c, int x, int y) {
    const double cx = x + 48, cy = y + 48;
    // Armoured hull: an octagon of plates, lit from the top-left.
    std::vector<double> oct;
    for (int k = 0; k < 8; ++k) {
        // The 22.5 degree offset gives the octagon flat sides at top, bottom, left and right,
        // where the vents go.
        double a = (k * 45 + 22.5) * M_PI / 180;
        oct.push_back(cx + 46 * std::cos(a));
        oct.push_back(cy + 46 * std::sin(a));
    }
    const Rgb key{5, 5, 5};
    c.fill_polygon(oct, key);
    for (int j = 0; j < 96; ++j)
        for (int i = 0; i < 96; ++i) {
            if (c.get(x + i, y + j) != key) continue;
            double dx = i + 0.5 - 48, dy = j + 0.5 - 48;
            double light = std::clamp(0.5 - (dx + dy) / 130.0, 0.0, 1.0);
            Rgb col = mix(rgb_hex(0x27304a), rgb_hex(0x9aa6c4), light);
            // Plate seams every 45 degrees and a ring.
            double ang = std::atan2(dy, dx) * 180 / M_PI + 360;
            double r = std::hypot(dx, dy);
            // Seams begin at 22.5 degrees plus multiples of 45, so they run out to the octagon's
            // corners. The 360 added to ang keeps fmod's argument positive, as atan2 can return
            // negative angles.
            if (std::fmod(ang + 22.5, 45.0) < 2.2 && r > 30) col = scale_rgb(col, 0.55);
            if (std::fabs(r - 31) < 1.2) col = scale_rgb(col, 0.5);
            if (std::fabs(r - 33) < 0.8) col = scale_rgb(col, 1.35);
            c.set(x + i, y + j, opaque(col));
        }
    // Vents on four sides.
    for (int k = 0; k < 4; ++k) {
        for (int s = -6; s <= 6; s += 4) {
            // Offsets of a slot's top-left corner from the centre, for k = top, bottom, right,
            // left. The loop over s places four slots per side, 4 pixels apart.
            int vx = k == 0 ? 0 : k == 1 ? 0 : k == 2 ? 38 : -40;
            int vy = k == 0 ? -40 : k == 1 ? 38 : 0;
            if (k < 2)
                c.fill_rect(int(cx) + s - 1, int(cy) + vy, 2, 4, rgb_hex(0xff7a28));
            else
                c.fill_rect(int(cx) + vx, int(cy) + s - 1, 4, 2, rgb_hex(0xff7a28));
        }
    }
    // Rivets.
    for (int k = 0; k < 8; ++k) {
        // Without the 22.5 offset the rivets fall midway between the seams.
        double a = (k * 45) * M_PI / 180;
        c.fill_circle(cx + 39 * std::cos(a), cy + 39 * std::sin(a), 1.6, rgb_hex(0xd8e0f0));
    }
    // The core: a red eye in a dark socket.
    c.fill_circle(cx, cy, 26, rgb_hex(0x1a1424));
    for (int j = -24; j <= 24; ++j)
        for (int i = -24; i <= 24; ++i) {
            double r = std::hypot(i + 0.5, j + 0.5);
            if (r > 22) continue;
            double t = r / 22;
            // From t = 0.45 outward the min() holds the outer mix at 1, leaving just red to dark
            // red: r = 11 gives t = 0.5, about 0.09 of the way.
            Rgb col = mix(rgb_hex(0xfff0a0), mix(rgb_hex(0xff3020), rgb_hex(0x6a0818), (t - 0.45) / 0.55),
                          std::min(1.0, t / 0.45));
            c.set(int(cx) + i, int(cy) + j, col);
        }
    c.fill_circle(cx, cy, 6, rgb_hex(0x200408));
    c.fill_circle(cx - 8, cy - 9, 3.5, rgb_hex(0xffffff));
    c.outline(x, y, 96, 96, OUTLINE);
}

void make_sprites(const std::string& dir) {
    Canvas ship(144, 32);
    for (int f = 0; f < 3; ++f) draw_ship(ship, f * 48, 0, f);
    write_bytes(dir + "/jiki.bmp", encode_bmp(ship));

    Canvas shot(64, 16);
    draw_player_shot(shot, 0, 0);
    write_bytes(dir + "/tama.bmp", encode_bmp(shot));

    make_explosions(dir);

    Canvas bullets(24, 12);
    draw_enemy_bullet(bullets, 0, 0, 0);
    draw_enemy_bullet(bullets, 12, 0, 1);
    write_bytes(dir + "/tekitama.bmp", encode_bmp(bullets));

    // The body fills the left 96 columns and the satellite the top of the remaining 24.
    Canvas boss(120, 96);
    draw_boss_body(boss, 0, 0);
    draw_satellite(boss, 96, 0);
    write_bytes(dir + "/teki03.bmp", encode_bmp(boss));

    Canvas enemies(256, 64);
    for (int kind = 0; kind < 8; ++kind)
        for (int f = 0; f < 2; ++f) {
            // Sixteen frames run left to right, eight per row: kind 5, f 1 is frame 11, drawn at
            // (96, 32).
            int frame = 2 * kind + f;
            draw_enemy(enemies, (frame % 8) * 32, (frame / 8) * 32, kind, f);
        }
    write_bytes(dir + "/zako01.bmp", encode_bmp(enemies));
}
