// Where the 640x480 picture goes in a window or screen of any size, and how it is drawn there:
// 4:3 kept, black bars around, pixels crisp at every size.
#pragma once

#include <SDL2/SDL.h>

#include <cstdint>
#include <vector>

#include "kit.h"

struct ViewRect {
    int x, y, width, height;
};

// How the picture fills the screen (the player's choice, kept in settings.ini).

// The picture's place in an output of `width` x `height` pixels, centred. Sharp fit: the largest
// 4:3 rectangle. Whole: the largest whole multiple of 640x480 that fits, or when not even 1x
// fits, the largest 4:3 rectangle. Where a whole multiple fills the screen both give it.
ViewRect fit_picture(int width, int height, int scale);

// The whole multiple a sharp fit into `view` enlarges the picture by (nearest neighbour) before
// it reduces it to `view` (linear); 0 when `view` is a whole multiple itself, drawn as it is.
int enlargement_for(ViewRect view);

// One screen pixel along an axis of the sharp fit: the picture's pixels it lies on, and the
// share of the second in 256ths (0 inside a pixel, more only on the one screen pixel at its edge).
struct SharpStep {
    uint16_t first, second, share;
};

// The steps of an axis `length` screen pixels long showing `pixels` picture pixels, as enlarging
// them `multiple` times (nearest neighbour) and reducing that to `length` (linear) would give.
void sharp_steps(int pixels, int multiple, int length, SharpStep* steps);

// The sharp fit worked out by the processor: the 640x480 RGB565 `picture` into `out` (ARGB8888,
// `pitch` pixels a row) along `columns` and `rows`. `spare` holds one row of `columns_count`.
void sharp_fit_pixels(const uint16_t* picture, const SharpStep* columns, int columns_count, const SharpStep* rows,
                      int rows_count, uint32_t* out, int pitch, uint32_t* spare);

// Whether `renderer` draws with the processor: SDL's own software renderer, or OpenGL in
// software (Mesa's llvmpipe: a virtual machine, a desktop without a graphics driver, Xvfb).
bool draws_in_software(SDL_Renderer* renderer);

// The renderer the picture is drawn with in `window`: OpenGL (or whatever SDL finds first) with
// vertical sync, SDL's software renderer where that would draw in software or is not there.
SDL_Renderer* open_renderer(SDL_Window* window);

// What drawing keeps between frames, made again when the view changes.
struct PictureDrawing {
    // Where the renderer draws in software, the sharp fit is worked out on the processor: there
    // the two texture passes cost 10 to 26 ms of processor time a frame, three times the plain
    // stretch (bench/picture_scale_bench.cpp). A graphics card does the passes for nothing.
    bool on_processor = false;
    SDL_Texture* enlarged = nullptr;  // the texture passes: the picture enlarged
    int multiple = 0;
    SDL_Texture* fitted = nullptr;  // on the processor: the picture at the view's size
    int fitted_width = 0, fitted_height = 0;
    std::vector<SharpStep> columns, rows;
    std::vector<uint32_t> spare;
    bool unavailable = false;  // no texture to draw into: the picture is stretched as it is
};

// Draws `pixels` (the 640x480 RGB565 picture) into `view` of the renderer's current target.
// Whole multiples and the whole-multiples mode copy it pixel for pixel through `picture` (a
// 640x480 RGB565 streaming texture, nearest-neighbour scaling; on the processor, above 1x,
// through `drawing`); any other sharp fit goes through `drawing`, so each pixel's edge blurs
// into one screen pixel at most and none is doubled unevenly. false, once, when the sharp fit
// turns out impossible here (SDL_GetError says why): from then on the picture is stretched as
// it is.
bool draw_picture(SDL_Renderer* renderer, SDL_Texture* picture, const uint16_t* pixels, ViewRect view, int scale,
                  PictureDrawing& drawing);
// Frees the textures (before their renderer goes).
void release_picture_drawing(PictureDrawing& drawing);
