// Marvolt media generator: the title, the two instruction pages and the stage-select screen.
// The game draws no text on these screens except the stage cursor, so every word is here;
// and the replays screen's backdrop, over which the game lists the replays.
#include <algorithm>
#include <cmath>

#include "backdrop.h"
#include "media.h"
#include "stages.h"

namespace {

// Nearest-neighbour enlargement of a sprite drawn by `draw` into a w x h box.
template <typename Draw>
void big_sprite(Canvas& c, int x, int y, int w, int h, int scale, Draw draw) {
    // `draw` has to place its sprite at 0, 0 of this scratch canvas, whose size is that of the
    // unscaled sprite.
    Canvas small(w, h);
    draw(small);
    for (int j = 0; j < h * scale; ++j)
        for (int i = 0; i < w * scale; ++i) {
            // Integer division repeats each source pixel: at scale 3, i = 0, 1, 2 all read column
            // 0.
            Rgb p = small.get(i / scale, j / scale);
            // Black counts as transparent, so the backdrop shows around the sprite, and also
            // through any pure black inside it.
            if (!(p == BLACK)) c.set(x + i, y + j, p);
        }
}

// The logo: the pixel font's strokes redrawn as round bold lines, slanted, with a chrome
// gradient, a bevel and a heavy outline.
void draw_logo(Canvas& c, int cx, int y, const std::string& word, int s) {
    const double slant = 0.28;
    // Beside the text itself the mask needs room for the slant, int(7 * 11 * 0.28) = 21 pixels at
    // s = 11, and a margin of s on each side. The margin holds the part of a stroke that swells
    // past its font pixel and the outline around it.
    int w = text_width(word, s) + int(7 * s * slant) + 2 * s;
    int h = 7 * s + 2 * s;
    Canvas mask(w, h);
    const Rgb on{255, 255, 255};
    // More than half a font pixel, so neighbouring strokes overlap and the letters come out bold.
    double r = s * 0.62;
    // Letter positions in font pixels; an L leaves room at its top right, so the next letter
    // moves in.
    std::vector<int> start(word.size(), 0);
    // A letter advances by its five columns and one gap. MARVOLT starts at 0, 6, 12, 18, 24, 30
    // and 35: the T follows the L by five.
    for (size_t n = 1; n < word.size(); ++n) start[n] = start[n - 1] + (word[n - 1] == 'L' ? 5 : 6);
    auto stroke = [&](double x0, double y0, double x1, double y1) {
        // The two ends must differ, since the normal is divided by the length; the callers pass
        // the centres of neighbouring pixels.
        double dx = x1 - x0, dy = y1 - y0, len = std::hypot(dx, dy);
        double nx = -dy / len * r, ny = dx / len * r;
        mask.fill_polygon({x0 + nx, y0 + ny, x1 + nx, y1 + ny, x1 - nx, y1 - ny, x0 - nx, y0 - ny}, on);
    };
    for (size_t n = 0; n < word.size(); ++n)
        for (int gy = 0; gy < 7; ++gy)
            for (int gx = 0; gx < 5; ++gx) {
                if (!glyph_pixel(word[n], gx, gy)) continue;
                auto at_x = [&](int px, int py) {
                    // Rows higher up shift further right. At s = 11 the top row moves by about 20
                    // pixels and the bottom row by 1.5.
                    return s + (start[n] + px + 0.5) * s + (7 - py - 0.5) * s * slant;
                };
                auto at_y = [&](int py) { return s + (py + 0.5) * s; };
                // A disc on every font pixel rounds the stroke ends and fills the corners between
                // strokes that meet there; the strokes alone have square ends.
                mask.fill_circle(at_x(gx, gy), at_y(gy), r, on);
                // Asks for positions one step outside the 5 x 7 cell as well, for columns -1 and 5
                // and row 7, so glyph_pixel has to answer for those.
                auto joined = [&](int ox, int oy) { return glyph_pixel(word[n], gx + ox, gy + oy); };
                // Looking only right, down and diagonally down draws each pair of neighbours once.
                if (joined(1, 0)) stroke(at_x(gx, gy), at_y(gy), at_x(gx + 1, gy), at_y(gy));
                if (joined(0, 1)) stroke(at_x(gx, gy), at_y(gy), at_x(gx, gy + 1), at_y(gy + 1));
                // Diagonals only where no square corner already joins the two pixels.
                if (joined(1, 1) && !joined(1, 0) && !joined(0, 1))
                    stroke(at_x(gx, gy), at_y(gy), at_x(gx + 1, gy + 1), at_y(gy + 1));
                if (joined(-1, 1) && !joined(-1, 0) && !joined(0, 1))
                    stroke(at_x(gx, gy), at_y(gy), at_x(gx - 1, gy + 1), at_y(gy + 1));
            }
    int x0 = cx - w / 2;
    // The mask is only a stencil: its white marks the letter shape, and the colours are worked out
    // below while copying to the canvas. Outline and bevel look a few pixels past the mask's
    // edges, so get() has to cope with such coordinates.
    auto lit = [&](int i, int j) { return mask.get(i, j) == on; };
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            if (lit(i, j)) continue;
            bool near = false;
            // Searches a disc of radius 4 for a letter pixel and stops at the first. An offset of
            // (3, 2) counts with 13, (3, 3) with 18 does not, which keeps the outline round at
            // corners.
            for (int oy = -4; oy <= 4 && !near; ++oy)
                for (int ox = -4; ox <= 4 && !near; ++ox)
                    near = ox * ox + oy * oy <= 16 && lit(i + ox, j + oy);
            if (near) c.set(x0 + i, y + j, rgb_hex(0x0c0a24));
        }
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            if (!lit(i, j)) continue;
            // Runs from 0 at the top of the font cell to 1 at its bottom, leaving out the margin
            // of s.
            double t = (j - s) / double(7 * s);
            // The gradient jumps at the middle from light to deep blue instead of blending; that
            // hard horizon gives the chrome look. At s = 11 the jump lies between mask rows 49 and
            // 50.
            Rgb col = t < 0.5 ? mix(rgb_hex(0xffffff), rgb_hex(0x7ad8ff), t * 2)
                              : mix(rgb_hex(0x3a50e0), rgb_hex(0xd040ff), (t - 0.5) * 2);
            // The bevel comes from the mask alone: a pixel with no letter two steps up and left
            // lies on the lit edge. This test goes first, so where a stroke is thin enough for
            // both, the light rim wins.
            if (!lit(i - 2, j - 2))
                col = mix(col, rgb_hex(0xffffff), 0.7);  // lit rim, top-left
            else if (!lit(i + 2, j + 2))
                col = scale_rgb(col, 0.55);  // shade, bottom-right
            c.set(x0 + i, y + j, col);
        }
}

// The title; in a web page Esc cannot quit (a page cannot close its tab), so the page's copy
// says what Esc does there.
Canvas make_title(bool in_page) {
    // The drawing order is the stacking order, so the backdrop comes first and the panel goes down
    // before its text.
    Canvas c(640, 480);
    draw_nebula(c, 0, 0, 640, 480, 31, rgb_hex(0x2a1860), 0.45);
    draw_starfield(c, 0, 0, 640, 480, 32, 420, 1.0);
    draw_logo(c, 320, 34, "MARVOLT", 11);
    TextStyle sub = key_style(2);
    draw_text_centered(c, 320, 140, "- SIDE SCROLLING SHOOTER -", sub);
    // The ship at speed, trailing light, with enemies ahead.
    for (int i = 0; i < 150; ++i)
        for (int k = -2; k <= 2; ++k)
            c.blend(40 + i, 226 + k * 6 + 3, rgb_hex(0x40a0ff),
                    0.05 + 0.25 * i / 150.0 * (1 - std::abs(k) * 0.3));
    // Drawn after the five light streaks, which grow brighter towards the ship and run to x 189;
    // the ship starts at x 160 and covers their ends.
    big_sprite(c, 160, 180, 48, 32, 3, [](Canvas& s) { draw_ship(s, 0, 0, 0); });
    big_sprite(c, 370, 200, 64, 16, 2, [](Canvas& s) { draw_player_shot(s, 0, 0); });
    big_sprite(c, 500, 170, 32, 32, 2, [](Canvas& s) { draw_enemy(s, 0, 0, 1, 0); });
    big_sprite(c, 548, 232, 32, 32, 2, [](Canvas& s) { draw_enemy(s, 0, 0, 5, 1); });
    big_sprite(c, 470, 250, 48, 48, 1, [](Canvas& s) { draw_explosion(s, 0, 0, 48, 1, 5); });

    draw_panel(c, 120, 300, 400, 140, rgb_hex(0x5a7ad8));
    TextStyle key = key_style(3), words = body_style(3);
    // Keys on the left, their meaning on the right. Only the Esc row depends on `in_page`.
    const char* rows[5][2] = {{"Z", "START"},
                              {"X", "HOW TO PLAY"},
                              {"C", "OPTIONS"},
                              {"R", "REPLAYS"},
                              {"ESC", in_page ? "BACK TO PAGE" : "QUIT"}};
    // Rows are 26 pixels apart; letters at scale 3 are 21 high, so the last row ends at 433,
    // inside the panel's bottom edge at 440.
    for (int r = 0; r < 5; ++r) {
        draw_text(c, 150, 308 + r * 26, rows[r][0], key);
        draw_text(c, 240, 308 + r * 26, rows[r][1], words);
    }
    TextStyle pad = body_style(2);
    // One flat, muted colour instead of the style's own top and bottom, so the pad line stays
    // behind the keyboard menu.
    pad.top = pad.bottom = rgb_hex(0x98a8d8);
    draw_text_centered(c, 320, 450, "PAD: A START  B HELP  X OPTIONS  BACK REPLAYS", pad);
    return c;
}

// The replays screen's backdrop: the game lists the replays over the big panel.
Canvas make_replays() {
    Canvas c(640, 480);
    draw_nebula(c, 0, 0, 640, 480, 71, rgb_hex(0x30184a), 0.4);
    draw_starfield(c, 0, 0, 640, 480, 72, 200, 0.7);
    // The heading and the two hint lines stay outside the panel, which spans y 54 to 452, so the
    // list does not run into them.
    draw_text(c, 24, 14, "REPLAYS", heading_style(4));
    draw_panel(c, 16, 54, 608, 398, rgb_hex(0x5a7ad8));
    TextStyle hint = key_style(1);
    draw_text_centered(c, 320, 458,
                       ARROW_UP ARROW_DOWN " CHOOSE  PGUP PGDN PAGE  Z WATCH  V VIDEO  S SEND  DEL DELETE  X BACK", hint);
    TextStyle pad = body_style(1);
    pad.top = pad.bottom = rgb_hex(0x98a8d8);
    draw_text_centered(c, 320, 469, "PAD: A WATCH  X SEND  Y DELETE  B BACK  LB RB PAGE", pad);
    return c;
}

// Background, heading, page number and footer shared by both instruction pages. It paints the
// whole canvas, so it has to run before a page adds its own content.
void page_frame(Canvas& c, const std::string& page, const std::string& turn) {
    c.vertical_gradient(0, 0, 640, 480, rgb_hex(0x0c1028), rgb_hex(0x05060e));
    draw_starfield(c, 0, 0, 640, 480, 41, 150, 0.5);
    // Lifts pure black to the gradient's darkest colour. Being done before any text, it changes
    // the backdrop only.
    c.replace_black(0, 0, 640, 480, rgb_hex(0x05060e));
    draw_text(c, 24, 16, "HOW TO PLAY", heading_style(4));
    // Right-aligned by measuring the text, so it ends at x 616 like the rule below it.
    draw_text(c, 640 - 24 - text_width(page, 3), 22, page, body_style(3));
    c.fill_rect(24, 50, 592, 2, rgb_hex(0xff9a20));
    TextStyle hint = key_style(2);
    draw_text(c, 24, 450, turn, hint);
    draw_text(c, 616 - text_width("SPACE: TITLE", 2), 450, "SPACE: TITLE", hint);
}

Canvas make_howto_controls() {
    Canvas c(640, 480);
    page_frame(c, "1/2", "RIGHT: NEXT PAGE");
    draw_text(c, 24, 66, "KEYBOARD", heading_style(2));
    const char* keys[][2] = {
        {ARROW_UP ARROW_DOWN ARROW_LEFT ARROW_RIGHT " / KEYPAD", "MOVE THE SHIP"},
        {"Z", "STRAIGHT SHOT"},
        {"X", "AIMED SHOT - SPENDS STOCK"},
        {"C", "DIAGONAL SHOT"},
        {"P / PAUSE", "PAUSE AND RESUME PLAY"},
        {"SPACE", "CONFIRM / BACK TO THE TITLE"},
        {"X ON SELECT", "STAGE SELECT: BACK TO THE TITLE"},
        {"C ON THE TITLE", "OPTIONS: VOLUME, NAME, BOARD"},
        {"R ON THE TITLE", "REPLAYS: WATCH, VIDEO, SEND, DELETE"},
        {"ESC", "QUIT THE GAME"},
    };
    // The bound is written out and has to match the table. Ten rows of 20 pixels from y 86 just
    // fit above the game pad heading at 288.
    for (int r = 0; r < 10; ++r) {
        draw_text(c, 40, 86 + r * 20, keys[r][0], key_style(2));
        draw_text(c, 240, 86 + r * 20, keys[r][1], body_style(2));
    }
    draw_text(c, 24, 288, "GAME PAD", heading_style(2));
    const char* pad[][2] = {
        {"STICK / D-PAD", "MOVE"},
        {"A", "STRAIGHT SHOT"},
        {"B", "AIMED SHOT / BACK"},
        {"X", "DIAGONAL SHOT / OPTIONS"},
        {"START", "CONFIRM / PAUSE"},
        {"BACK", "REPLAYS"},
    };
    // This bound also follows its table by hand.
    for (int r = 0; r < 6; ++r) {
        draw_text(c, 40, 312 + r * 22, pad[r][0], key_style(2));
        draw_text(c, 240, 312 + r * 22, pad[r][1], body_style(2));
    }
    big_sprite(c, 500, 300, 48, 32, 2, [](Canvas& s) { draw_ship(s, 0, 0, 2); });
    return c;
}

Canvas make_howto_rules() {
    Canvas c(640, 480);
    page_frame(c, "2/2", "LEFT: BACK");
    draw_text(c, 24, 66, "RULES", heading_style(2));
    const char* rules[] = {
        "TERRAIN, ENEMIES AND BULLETS COST A LIFE.",
        "EVERY ENEMY IS WORTH 50 POINTS.",
        "20 ENEMIES DESTROYED GIVE ONE STOCK.",
        "STAGES 2-6 END WITH A BOSS: SHOOT ITS",
        "CORE. THE SATELLITES CANNOT BE BROKEN.",
        "EACH STOCK LEFT AT THE BOSS BECOMES",
        "THREE LIVES.",
    };
    // A sentence may run over two entries, since each entry is one printed line and nothing wraps;
    // the bound is the number of lines.
    for (int r = 0; r < 7; ++r) draw_text(c, 40, 90 + r * 22, rules[r], body_style(2));
    draw_text(c, 24, 258, "ENEMIES", heading_style(2));
    TextStyle small = body_style(1);
    // Indexed by the kind passed to draw_enemy, so the order has to follow the kinds 0 to 7.
    static const char* flights[8] = {"STRAIGHT", "DASH",   "WAVE",  "SWOOP",
                                     "TURRET",   "HOMING", "CLIMB", "DIVE"};
    for (int k = 0; k < 8; ++k) {
        // Four to a row, with x the centre shared by picture and caption. Kind 5 lands in column 1
        // of the second row, at x 112, y 346.
        int x = 52 + (k % 4) * 60, y = 282 + (k / 4) * 64;
        big_sprite(c, x - 16, y, 32, 32, 1, [k](Canvas& s) { draw_enemy(s, 0, 0, k, 0); });
        draw_text_centered(c, x, y + 38, flights[k], small);
    }
    big_sprite(c, 40, 414, 12, 12, 1, [](Canvas& s) { draw_enemy_bullet(s, 0, 0, 0); });
    draw_text(c, 58, 417, "ENEMY BULLETS: DODGE THEM", small);
    draw_text(c, 300, 258, "BOSS", heading_style(2));
    // The body spans x 390 to 486, so its centre is 438, where the caption below is centred.
    big_sprite(c, 390, 290, 96, 96, 1, [](Canvas& s) { draw_boss_body(s, 0, 0); });
    for (int k = 0; k < 3; ++k) {
        big_sprite(c, 426 - 28 - 24 * k, 326, 24, 24, 1, [](Canvas& s) { draw_satellite(s, 0, 0); });
        big_sprite(c, 426 + 52 + 24 * k + 24, 326, 24, 24, 1, [](Canvas& s) { draw_satellite(s, 0, 0); });
    }
    draw_text_centered(c, 438, 400, "CORE: 20 HITS IN STAGE 2 ... 60 IN STAGE 6", small);
    return c;
}

// Six panels beside the spots where the game draws its cursor (x 100 / 320, y 60 / 140 / 220).
Canvas make_stage_select() {
    Canvas c(640, 480);
    draw_nebula(c, 0, 0, 640, 480, 51, rgb_hex(0x14305a), 0.4);
    draw_starfield(c, 0, 0, 640, 480, 52, 220, 0.7);
    draw_text_centered(c, 320, 12, "SELECT STAGE", heading_style(4));
    for (int stage = 1; stage <= 6; ++stage) {
        // Stages run left to right, then down: stage 4 is column 1, row 1, with its panel at 344,
        // 132.
        int col = (stage - 1) % 2, row = (stage - 1) / 2;
        // Each panel begins 24 pixels right of its cursor spot and 8 above it. Moving the panels
        // alone would part them from the cursor, whose place the game sets.
        int x = 124 + col * 220, y = 52 + row * 80, w = 186, h = 70;
        Rgb rim = stage == 6 ? rgb_hex(0xe05070) : stage == 1 ? rgb_hex(0x60d070) : rgb_hex(0x5a7ad8);
        draw_panel(c, x, y, w, h, rim);
        draw_text(c, x + 8, y + 6, "STAGE " + std::to_string(stage), heading_style(2));
        if (stage > 1) draw_text(c, x + w - 8 - text_width("BOSS", 1), y + 9, "BOSS", body_style(1));
        draw_text(c, x + 8, y + 26, stage_name(stage), body_style(1));
        // A strip map of the stage, all six at one scale so their lengths compare:
        // terrain in green-grey, enemies as red dots.
        auto rows = stage_map(stage);
        int map_w = int(rows[0].size());
        // 312 map columns fill the 170 pixels inside the panel, so a map of 156 columns takes 85.
        // A longer map would run out of its panel and needs a larger divisor.
        int strip_x = x + 8, strip_y = y + 40, strip_w = map_w * (w - 16) / 312;
        // The dark bed is as wide for every stage, so a short map shows how much is left; its 24
        // rows are 11 map rows of 2 pixels plus a one-pixel border.
        c.fill_rect(strip_x - 1, strip_y - 1, w - 14, 24, rgb_hex(0x04050a));
        for (int px = 0; px < strip_w; ++px) {
            // Each pixel stands for the columns from c0 up to but not including c1. At 312 columns
            // on 170 pixels, pixel 0 takes column 0 and pixel 1 takes columns 1 and 2. The ranges
            // join without gaps, and the last ends at map_w, so no column is lost or read past the
            // row.
            int c0 = px * map_w / strip_w, c1 = std::max(c0 + 1, (px + 1) * map_w / strip_w);
            for (int r = 0; r < 11; ++r) {
                bool solid = false, enemy = false;
                // All columns under the pixel are combined, so a single enemy still shows when two
                // columns share a pixel.
                for (int col_i = c0; col_i < c1; ++col_i) {
                    char ch = rows[r][col_i];
                    solid |= ch >= 'A' && ch <= 'Z';
                    enemy |= ch >= '1' && ch <= '8';
                }
                // Terrain wins where a pixel covers both terrain and an enemy.
                Rgb cell = solid ? rgb_hex(0x6a8a70) : enemy ? rgb_hex(0xff5050) : rgb_hex(0x101428);
                c.fill_rect(strip_x + px, strip_y + r * 2, 1, 2, cell);
            }
        }
        // Sits just past the end of the strip, where the map runs out, and halfway down its
        // height.
        if (stage > 1) c.fill_rect(strip_x + strip_w, strip_y + 6, 3, 10, rgb_hex(0xff4060));  // the boss
    }
    draw_panel(c, 100, 330, 440, 70, rgb_hex(0x5a7ad8));
    draw_text_centered(c, 320, 342, ARROW_UP ARROW_DOWN ARROW_LEFT ARROW_RIGHT " CHOOSE  SPACE GO!  X BACK",
                       key_style(2));
    TextStyle note = body_style(1);
    draw_text_centered(c, 320, 370, "STAGE 1 IS A SHORT TRAINING FLIGHT.", note);
    draw_text_centered(c, 320, 382, "STAGES 2 TO 6 END WITH A BOSS.", note);
    big_sprite(c, 40, 420, 48, 32, 1, [](Canvas& s) { draw_ship(s, 0, 0, 1); });
    return c;
}

// The options screen's backdrop: the game draws the settings and their values over the panel.
Canvas make_options() {
    // Without a heading or any other words, unlike the other screens, because the game supplies
    // all the text here.
    Canvas c(640, 480);
    draw_nebula(c, 0, 0, 640, 480, 61, rgb_hex(0x1a3a30), 0.4);
    draw_starfield(c, 0, 0, 640, 480, 62, 200, 0.7);
    draw_panel(c, 90, 140, 460, 200, rgb_hex(0x5a7ad8));
    draw_panel(c, 80, 390, 480, 60, rgb_hex(0x5a7ad8));
    big_sprite(c, 40, 40, 48, 32, 1, [](Canvas& s) { draw_ship(s, 0, 0, 1); });
    return c;
}

}  // namespace

// Each picture is built from scratch and shares no state with the others, so the order of the
// calls does not matter. The title is written twice, once for each wording of its Esc row.
void make_screens(const std::string& dir) {
    write_bytes(dir + "/gameoption.bmp", encode_bmp(make_options()));
    write_bytes(dir + "/gametitle.bmp", encode_bmp(make_title(false)));
    write_bytes(dir + "/gametitle-web.bmp", encode_bmp(make_title(true)));
    write_bytes(dir + "/replays.bmp", encode_bmp(make_replays()));
    write_bytes(dir + "/how to play1.bmp", encode_bmp(make_howto_controls()));
    write_bytes(dir + "/how to play2.bmp", encode_bmp(make_howto_rules()));
    write_bytes(dir + "/stageselect.bmp", encode_bmp(make_stage_select()));
}
