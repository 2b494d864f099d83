// Marvolt media generator: the eight enemy kinds (facing left, two frames each) and explosions.
#include <algorithm>
#include <cmath>

#include "media.h"

namespace {

// Draws the enemy sprites and the explosion strips entirely from code. draw_enemy picks a drawer
// by kind, the drawer paints its 32x32 cell from back to front, and Canvas::outline then rings the
// result. That last step treats pure black as empty, so shaded balls go through opaque() and dark
// details use INK. draw_explosion takes its puffs and sparks from a seeded Rng for each frame, and
// make_explosions sets four frames side by side in each of two strips and writes them as BMP
// files.
constexpr Rgb OUTLINE{14, 16, 34};

// A lit ellipse: colour runs from `light` at the top-left to `dark` at the bottom-right.
void ball(Canvas& c, double cx, double cy, double rx, double ry, Rgb light, Rgb dark) {
    // The extra pixel on each side makes up for int() cutting off fractions; the ellipse test
    // below discards the surplus.
    for (int y = int(cy - ry) - 1; y <= int(cy + ry) + 1; ++y)
        for (int x = int(cx - rx) - 1; x <= int(cx + rx) + 1; ++x) {
            double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
            if (dx * dx + dy * dy > 1.0) continue;
            // The linear part moves the light to the top-left and the squared part darkens the
            // rim. The centre gets 0.5, the top-left rim about 0.18, and the bottom-right rim
            // passes 1 and is clamped to fully dark.
            double t = std::clamp(0.5 + (dx + dy) * 0.4 + (dx * dx + dy * dy) * 0.25, 0.0, 1.0);
            c.set(x, y, opaque(mix(light, dark, t)));
        }
}

// Moves a polygon given in cell coordinates to the cell's place on the canvas. The list is a copy,
// changed in steps of two, so it must hold complete x, y pairs.
std::vector<double> at(int x, int y, std::vector<double> p) {
    for (size_t i = 0; i < p.size(); i += 2) p[i] += x, p[i + 1] += y;
    return p;
}

void eye(Canvas& c, double cx, double cy, double r, Rgb iris) {
    c.fill_circle(cx, cy, r, rgb_hex(0xffffff));
    // Iris and pupil sit left of centre to look in the direction of flight. The iris reaches 0.3 +
    // 0.6 = 0.9 of the radius, so a white edge remains.
    c.fill_circle(cx - r * 0.3, cy, r * 0.6, iris);
    c.fill_circle(cx - r * 0.35, cy, r * 0.3, INK);
}

void scout(Canvas& c, int x, int y, int f) {  // green saucer
    ball(c, x + 17, y + 12, 7, 6, rgb_hex(0xd8ffe8), rgb_hex(0x2e9a70));
    ball(c, x + 16, y + 18, 14, 5.5, rgb_hex(0x9af07a), rgb_hex(0x1f6a2a));
    c.fill_rect(x + 4, y + 18, 25, 1, rgb_hex(0x164a1e));
    for (int k = 0; k < 4; ++k) {
        // Frame 0 lights lamps 0 and 2, frame 1 lamps 1 and 3, so they appear to run.
        bool on = (k + f) % 2 == 0;
        c.fill_rect(x + 7 + k * 6, y + 20, 2, 2, on ? rgb_hex(0xfff060) : rgb_hex(0x7a5a20));
    }
    c.fill_rect(x + 13, y + 9, 3, 2, rgb_hex(0xffffff));
}

void dart(Canvas& c, int x, int y, int f) {  // red arrowhead jet
    // A marker colour: the polygon is filled with it first, then the loop replaces each marked
    // pixel by a gradient. It must differ from every colour already in the cell, or those pixels
    // would be recoloured too.
    const Rgb key{4, 4, 4};
    c.fill_polygon(at(x, y, {1, 16, 25, 6, 21, 16, 25, 26}), key);
    for (int j = 0; j < 32; ++j)
        for (int i = 0; i < 32; ++i)
            if (c.get(x + i, y + j) == key)
                c.set(x + i, y + j, mix(rgb_hex(0xff9a8a), rgb_hex(0x8a1020), (j - 6) / 20.0));
    c.fill_polygon(at(x, y, {6, 16, 20, 12, 18, 16, 20, 20}), rgb_hex(0xffd8c8));
    c.fill_rect(x + 9, y + 15, 5, 2, rgb_hex(0x40e0ff));
    int len = f ? 9 : 6;
    for (int i = 0; i < len; ++i) {
        // The flame narrows in steps of three columns: half-height 3 for columns 0 to 2, then 2,
        // then 1.
        int h = std::max(1, 3 - i / 3);
        c.fill_rect(x + 22 + i, y + 16 - h, 1, 2 * h, i < 2 ? rgb_hex(0xffffe0) : rgb_hex(0xffa030));
    }
}

void jelly(Canvas& c, int x, int y, int f) {  // purple floating orb with tentacles
    for (int k = 0; k < 4; ++k) {
        // Adding pi for frame 1 turns each wave upside down, and 1.3 per tentacle keeps the four
        // out of step. They are drawn before the ball so that it covers their inner ends.
        double phase = f * M_PI + k * 1.3;
        for (int i = 0; i < 12; ++i) {
            int tx = x + 14 + i, ty = y + 14 + k * 4 + int(std::lround(std::sin(phase + i * 0.7) * 1.6));
            c.set(tx, ty, mix(rgb_hex(0xe09cff), rgb_hex(0x6a2aa0), i / 12.0));
            c.set(tx, ty + 1, mix(rgb_hex(0xa060e0), rgb_hex(0x4a1a70), i / 12.0));
        }
    }
    ball(c, x + 13, y + 16, 11, 10, rgb_hex(0xf4c8ff), rgb_hex(0x6a1e9a));
    eye(c, x + 9, y + 15, 3.6, rgb_hex(0x30c060));
    c.fill_rect(x + 12, y + 9, 3, 2, rgb_hex(0xffffff));
}

void bat(Canvas& c, int x, int y, int f) {  // orange bat-winged swooper
    // Wings up in frame 0, down in frame 1: a scalloped membrane between three finger bones.
    auto wy = [f](double v) { return f == 0 ? v : 33 - v; };
    Rgb membrane = f == 0 ? rgb_hex(0xe06a28) : rgb_hex(0xb85020);
    // Sending each height through wy flips the wing in frame 1: a tip at 2 moves to 31, while the
    // root at 16 only moves to 17. The body parts below do not use wy and hold still.
    c.fill_polygon({x + 11.0, y + wy(16), x + 2.0, y + wy(2), x + 10.0, y + wy(7), x + 16.0, y + wy(0),
                    x + 21.0, y + wy(7), x + 31.0, y + wy(2), x + 24.0, y + wy(16)},
                   membrane);
    Rgb bone = rgb_hex(0xffd090);
    c.line(x + 13, y + int(wy(15)), x + 3, y + int(wy(3)), bone);
    c.line(x + 16, y + int(wy(15)), x + 16, y + int(wy(1)), bone);
    c.line(x + 20, y + int(wy(15)), x + 30, y + int(wy(3)), bone);
    ball(c, x + 17, y + 17, 7, 4.5, rgb_hex(0xffe0a0), rgb_hex(0xb04810));
    ball(c, x + 9, y + 17, 4.5, 4, rgb_hex(0xfff0c0), rgb_hex(0xc06020));  // head
    c.fill_polygon(at(x, y, {6, 15, 6, 11, 9, 14}), rgb_hex(0xe08040));    // ears
    c.fill_polygon(at(x, y, {9, 14, 11, 10, 12, 14}), rgb_hex(0xe08040));
    eye(c, x + 7, y + 17, 1.8, rgb_hex(0xe02020));
    c.fill_polygon(at(x, y, {23, 18, 30, 16, 29, 21}), rgb_hex(0xc06020));  // tail
}

void turret(Canvas& c, int x, int y, int f) {  // grey armoured pod with a cannon
    c.fill_rect(x + 1, y + 14, 10, 4, rgb_hex(0x5a6078));
    c.fill_rect(x + 1, y + 14, 10, 1, rgb_hex(0xb8c0d8));
    c.fill_rect(x + 0, y + 13, 2, 6, rgb_hex(0x2a3040));
    ball(c, x + 18, y + 16, 12, 11, rgb_hex(0xe0e6f4), rgb_hex(0x3a4260));
    c.fill_rect(x + 8, y + 16, 21, 1, rgb_hex(0x2a3048));
    // The INK disc is wider than the lamp drawn over it, 4.2 against 3.0, and leaves a dark socket
    // around it in both frames.
    c.fill_circle(x + 17, y + 11, 4.2, INK);
    c.fill_circle(x + 17, y + 11, 3.0, f ? rgb_hex(0xff4030) : rgb_hex(0xa01820));
    c.fill_circle(x + 16, y + 10, 1.0, rgb_hex(0xffd0c0));
    for (int k = 0; k < 3; ++k) c.fill_rect(x + 14 + k * 4, y + 21, 2, 3, rgb_hex(0xff9a30));
}

void mine(Canvas& c, int x, int y, int f) {  // yellow spiked homing mine
    for (int k = 0; k < 8; ++k) {
        // Spikes stand 45 degrees apart and frame 1 turns them by half that, so alternating the
        // two frames reads as spinning.
        double a = (k * 45 + f * 22.5) * M_PI / 180;
        double ca = std::cos(a), sa = std::sin(a);
        // The tip lies at radius 15 and the two base corners at radius 9, moved 3 to either side.
        // That puts the corners about 9.5 from the centre, where the ball of radius 10 hides them.
        c.fill_polygon({x + 16 + 15 * ca, y + 16 + 15 * sa, x + 16 + 9 * ca - 3 * sa,
                        y + 16 + 9 * sa + 3 * ca, x + 16 + 9 * ca + 3 * sa, y + 16 + 9 * sa - 3 * ca},
                       rgb_hex(0xd0a020));
    }
    ball(c, x + 16, y + 16, 10, 10, rgb_hex(0xfff4a0), rgb_hex(0xb07810));
    c.fill_circle(x + 16, y + 16, 5, INK);
    c.fill_circle(x + 14.5, y + 16, 3.2, f ? rgb_hex(0xff3040) : rgb_hex(0xff8040));
    c.fill_circle(x + 13.5, y + 15, 1.0, rgb_hex(0xffffff));
}

void crab(Canvas& c, int x, int y, int f) {  // blue beetle craft with legs
    for (int k = 0; k < 3; ++k) {
        // Neighbouring legs swing opposite ways and swap with the frame: the middle one leans by 2
        // in frame 0 and by -1 in frame 1.
        int lx = x + 9 + k * 7, swing = (k + f) % 2 ? 2 : -1;
        c.line(lx, y + 18, lx + swing, y + 27, rgb_hex(0x3a70c0));
        c.line(lx + 1, y + 18, lx + 1 + swing, y + 27, rgb_hex(0x80b8ff));
        c.line(lx, y + 14, lx + swing, y + 5, rgb_hex(0x80b8ff));
    }
    ball(c, x + 17, y + 16, 13, 8, rgb_hex(0xb0e0ff), rgb_hex(0x1a4090));
    c.fill_rect(x + 10, y + 15, 16, 1, rgb_hex(0x143070));
    c.fill_polygon(at(x, y, {1, 11, 7, 13, 6, 15}), rgb_hex(0xe0f0ff));  // pincers
    c.fill_polygon(at(x, y, {1, 21, 7, 19, 6, 17}), rgb_hex(0xe0f0ff));
    eye(c, x + 8, y + 14, 2.2, rgb_hex(0xf0d020));
    eye(c, x + 8, y + 19, 2.2, rgb_hex(0xf0d020));
}

void hawk(Canvas& c, int x, int y, int f) {  // magenta swept-wing diver
    Rgb wing = f ? rgb_hex(0xff70c0) : rgb_hex(0xe050a8);
    c.fill_polygon(at(x, y, {12, 15, 26, 3, 30, 4, 22, 16}), wing);
    c.fill_polygon(at(x, y, {12, 17, 26, 29, 30, 28, 22, 16}), scale_rgb(wing, 0.7));
    const Rgb key{6, 6, 6};
    // The body is marked after the wings are drawn, so it covers their roots, and the loop then
    // shades it from row 11 down to row 21.
    c.fill_polygon(at(x, y, {1, 16, 10, 11, 27, 13, 30, 16, 27, 19, 10, 21}), key);
    for (int j = 0; j < 32; ++j)
        for (int i = 0; i < 32; ++i)
            if (c.get(x + i, y + j) == key)
                c.set(x + i, y + j, mix(rgb_hex(0xffd0f0), rgb_hex(0x902060), (j - 11) / 10.0));
    c.fill_polygon(at(x, y, {5, 15, 11, 13, 13, 15}), rgb_hex(0x60f0ff));
    c.fill_rect(x + 28, y + 15, 3, 3, f ? rgb_hex(0xffffa0) : rgb_hex(0xffa040));
}

}  // namespace

void draw_enemy(Canvas& c, int x, int y, int kind, int frame) {
    using Drawer = void (*)(Canvas&, int, int, int);
    // The position in this table is the kind number, so reordering it changes which enemy each
    // kind shows.
    static const Drawer drawers[8] = {scout, dart, jelly, bat, turret, mine, crab, hawk};
    // The mask keeps the index inside the table by wrapping: kind 8 draws the scout again.
    drawers[kind & 7](c, x, y, frame);
    c.outline(x, y, 32, 32, OUTLINE);
}

void draw_explosion(Canvas& c, int x, int y, int size, int frame, uint32_t seed) {
    // Frame 0 a white flash, 1 a fireball throwing sparks, 2 the fire breaking into smoke,
    // 3 smoke puffs with the last embers. The same seed keeps sparks on their paths.
    Rng rng(seed);
    double cx = x + size / 2.0, cy = y + size / 2.0, full = size / 2.0 - 1;
    struct Puff {
        double angle, dist, radius;
    };
    std::vector<Puff> puffs;
    // Braced values are evaluated left to right, so each puff takes angle, distance and radius in
    // that order. Changing the order or the number of draws alters the puffs and the spark angles
    // after them.
    for (int n = 0; n < 9; ++n)
        puffs.push_back({rng.range(0, 2 * M_PI), rng.range(0.15, 0.55), rng.range(0.28, 0.42)});
    std::vector<double> sparks;
    for (int n = 0; n < 10; ++n) sparks.push_back(rng.range(0, 2 * M_PI));
    static const double grow[4] = {0.5, 0.85, 1.0, 1.1};
    // The frame indexes this table directly and must be 0 to 3.
    double g = grow[frame];
    auto puff_colour = [&](double d) -> Rgb {
        switch (frame) {
            case 0: return mix(rgb_hex(0xffffff), rgb_hex(0xfff0a0), d);
            case 1: return d < 0.45 ? rgb_hex(0xfffbe0) : d < 0.75 ? rgb_hex(0xffd040) : rgb_hex(0xff7020);
            case 2: return d < 0.35 ? rgb_hex(0xffc040) : d < 0.7 ? rgb_hex(0xf06020) : rgb_hex(0x8a3020);
            default: return d < 0.5 ? rgb_hex(0x6a5658) : rgb_hex(0x3c3040);
        }
    };
    // Puffs drawn largest-distance first so the hot centre lies on top.
    for (int pass = 0; pass < 2; ++pass)
        for (const Puff& p : puffs) {
            // The second pass repeats the puffs at 0.3 of their distance to form the core. With
            // size 32, full is 15, so in frame 2 a puff at distance 0.5 lies 7.5 pixels out, then
            // 2.25.
            double px = cx + std::cos(p.angle) * p.dist * full * g * (pass ? 0.3 : 1.0);
            double py = cy + std::sin(p.angle) * p.dist * full * g * (pass ? 0.3 : 1.0);
            double r = p.radius * full * g * (frame == 3 ? 0.8 : 1.0) * (pass ? 0.8 : 1.0);
            if (frame == 3 && pass == 1) continue;  // the core has burnt out
            for (int j = int(py - r) - 1; j <= int(py + r) + 1; ++j)
                for (int i = int(px - r) - 1; i <= int(px + r) + 1; ++i) {
                    // Frames lie next to each other in the strip, so a puff is cut at its own
                    // cell, not just at the canvas edge.
                    if (i < x || j < y || i >= x + size || j >= y + size) continue;
                    double d = std::hypot(i + 0.5 - px, j + 0.5 - py) / r;
                    if (d > 1) continue;
                    // Light falls from the top-left of each puff.
                    double shade = d + ((i - px) + (j - py)) / (4 * r);
                    // The factor 0.6 holds the core in the hotter bands: in frame 1 a shade of 1
                    // becomes 0.6 and picks yellow instead of orange.
                    c.set(i, j, opaque(puff_colour(std::clamp(pass ? shade * 0.6 : shade, 0.0, 1.0))));
                }
        }
    if (frame >= 1) {
        for (double a : sparks) {
            double d = full * (0.55 + 0.3 * frame);
            int sx = int(cx + std::cos(a) * d), sy = int(cy + std::sin(a) * d);
            // A spark that has left the cell is skipped: with size 32 in frame 2 it is 17.25
            // pixels from the centre, too far for one flying straight sideways. The one-pixel
            // margin leaves room for the trail pixel.
            if (sx < x + 1 || sy < y + 1 || sx >= x + size - 1 || sy >= y + size - 1) continue;
            Rgb spark = frame == 3 ? rgb_hex(0xff9030) : rgb_hex(0xfff4b0);
            c.set(sx, sy, spark);
            // The trail pixel lies one step back towards the centre, as the rounded cosine and
            // sine are each -1, 0 or 1.
            if (frame < 3)
                c.set(sx - int(std::round(std::cos(a))), sy - int(std::round(std::sin(a))),
                      rgb_hex(0xffa030));
        }
    }
}

void make_explosions(const std::string& dir) {
    // The width is four cells of 32 pixels, and whatever the explosion leaves untouched stays pure
    // black.
    Canvas small(128, 32);
    for (int f = 0; f < 4; ++f) draw_explosion(small, f * 32, 0, 32, f, 11);
    write_bytes(dir + "/bakuen.bmp", encode_bmp(small));
    Canvas big(192, 48);
    for (int f = 0; f < 4; ++f) draw_explosion(big, f * 48, 0, 48, f, 23);
    write_bytes(dir + "/bakuenj.bmp", encode_bmp(big));
}
