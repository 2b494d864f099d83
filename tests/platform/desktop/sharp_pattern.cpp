// A test card for the picture's scaling: a window of the given size at the screen's corner
// showing a 640x480 picture of white bars on black, 1, 2 and 3 pixels wide at every phase,
// drawn as the game draws its own. The fullscreen check measures their edges on a screenshot.
// Usage: sharp_pattern WIDTH HEIGHT fit|whole [passes|processor]   (ends by itself after a
// minute; the sharp fit is drawn the way the game would draw it on this renderer unless told)
#include <SDL2/SDL.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "picture_view.h"

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) return 2;
    const int width = std::atoi(argv[1]), height = std::atoi(argv[2]);
    const int scale = std::strcmp(argv[3], "whole") == 0 ? SCALE_WHOLE : SCALE_SHARP_FIT;
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    SDL_Window* window = SDL_CreateWindow("sharp_pattern", 0, 0, width, height, SDL_WINDOW_BORDERLESS);
    SDL_Renderer* renderer = window ? open_renderer(window) : nullptr;
    SDL_Texture* picture =
        renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB565, SDL_TEXTUREACCESS_STREAMING, 640, 480)
                 : nullptr;
    if (!picture) return 1;

    // Bar n starts at 7n + 3 and is 1 + n % 3 wide, in columns and (over the left half) in rows:
    // scaled by 1.6 or 2.25, seven pixels fall at another phase of the screen's pixels each time.
    std::vector<uint16_t> pixels(640 * 480, 0);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            auto on_bar = [](int at) { return at % 7 >= 3 && at % 7 < 3 + 1 + (at / 7) % 3; };
            if ((y >= 240 && on_bar(x)) || (y < 240 && x < 320 && on_bar(y))) pixels[y * 640 + x] = 0xFFFF;
        }
    PictureDrawing drawing;
    drawing.on_processor = argc == 5 ? std::strcmp(argv[4], "passes") != 0 : draws_in_software(renderer);
    for (int frame = 0; frame < 1200; ++frame) {
        SDL_Event event;
        while (SDL_PollEvent(&event))
            if (event.type == SDL_QUIT) frame = 1200;
        int out_width = 0, out_height = 0;
        SDL_GetRendererOutputSize(renderer, &out_width, &out_height);
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        if (!draw_picture(renderer, picture, pixels.data(), fit_picture(out_width, out_height, scale), scale, drawing)) return 1;
        SDL_RenderPresent(renderer);
        SDL_Delay(50);
    }
    release_picture_drawing(drawing);
    SDL_DestroyTexture(picture);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
