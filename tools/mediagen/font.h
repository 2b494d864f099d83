// Marvolt media generator: the screens' own 5x7 pixel font, drawn scaled with an outline.
#pragma once

#include <string>

#include "canvas.h"

// Special glyphs for the arrow keys, usable inside strings.
#define ARROW_LEFT "\x01"
#define ARROW_RIGHT "\x02"
#define ARROW_UP "\x03"
#define ARROW_DOWN "\x04"

struct TextStyle {
    int scale = 2;  // each font pixel becomes scale x scale screen pixels
    Rgb top{255, 255, 255};
    Rgb bottom{255, 255, 255};  // vertical gradient over the glyph height
    Rgb outline = INK;          // drawn around every glyph when `outlined`
    bool outlined = true;
};

// Whether pixel (gx, gy) of character c's 5x7 glyph is lit (outside the glyph: false).
bool glyph_pixel(char c, int gx, int gy);
// Width in screen pixels of `text` at `scale` (6 font pixels per character, no trailing gap).
int text_width(const std::string& text, int scale);
// Draws one line with its top-left corner at (x, y); lowercase letters are drawn as capitals.
void draw_text(Canvas& canvas, int x, int y, const std::string& text, const TextStyle& style);
// Draws one line centred on x.
void draw_text_centered(Canvas& canvas, int cx, int y, const std::string& text, const TextStyle& style);
