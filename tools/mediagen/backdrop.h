// Marvolt media generator: backdrops shared by the screens (star fields, nebulae, panels).
#pragma once

#include "canvas.h"
#include "font.h"

// Scatters stars over the rectangle; `brightness` 0..1 scales them (dim for play fields).
void draw_starfield(Canvas& c, int x, int y, int w, int h, uint32_t seed, int count, double brightness);
// Soft clouds of colour `tint` over the rectangle, strength 0..1.
void draw_nebula(Canvas& c, int x, int y, int w, int h, uint32_t seed, Rgb tint, double strength);
// A bevelled dark panel with a coloured rim, for text boxes.
void draw_panel(Canvas& c, int x, int y, int w, int h, Rgb rim);
// Text styles used across the screens.
TextStyle heading_style(int scale);
TextStyle body_style(int scale);
TextStyle key_style(int scale);
