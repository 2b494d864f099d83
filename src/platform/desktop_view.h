// Where the 640x480 picture goes in a window or screen of any size, and how it is drawn there:
// 4:3 kept, black bars around, pixels crisp at every size.
#pragma once

#include <SDL2/SDL.h>

struct ViewRect {
    int x, y, width, height;
};

// How the picture fills the screen (the player's choice, kept in settings.ini).
constexpr int SCALE_SHARP_FIT = 0;  // as large as the screen allows at 4:3
constexpr int SCALE_WHOLE = 1;      // whole multiples only: every pixel the same size

// The picture's place in an output of `width` x `height` pixels, centred. Sharp fit: the largest
// 4:3 rectangle. Whole: the largest whole multiple of 640x480 that fits, or when not even 1x
// fits, the largest 4:3 rectangle. Where a whole multiple fills the screen both give it.
ViewRect fit_picture(int width, int height, int scale);

// The whole multiple a sharp fit into `view` enlarges the picture by (nearest neighbour) before
// it reduces it to `view` (linear); 0 when `view` is a whole multiple itself, drawn as it is.
int enlargement_for(ViewRect view);

// What drawing keeps between frames: the enlarged picture, made again when the multiple changes.
struct PictureDrawing {
    SDL_Texture* enlarged = nullptr;
    int multiple = 0;
    bool unavailable = false;  // no texture to draw into: the picture is stretched as it is
};

// Draws `picture` (640x480, nearest-neighbour scaling) into `view` of the renderer's current
// target. Whole multiples and the whole-multiples mode copy it pixel for pixel; any other sharp
// fit goes through `drawing`'s enlarged picture, so each pixel's edge blurs into one screen pixel
// at most and none is doubled unevenly. false, once, when the sharp fit turns out impossible here
// (SDL_GetError says why): from then on the picture is stretched as it is.
bool draw_picture(SDL_Renderer* renderer, SDL_Texture* picture, ViewRect view, int scale, PictureDrawing& drawing);
// Frees the enlarged picture (before its renderer goes).
void release_picture_drawing(PictureDrawing& drawing);
