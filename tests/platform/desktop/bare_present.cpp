// The least a 60 Hz window can cost: upload a 640x480 RGB565 framebuffer to one streaming
// texture with the game's renderer and present it, on a sleep schedule. measure.sh compares
// the game against it.
#include <SDL2/SDL.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <thread>
#include <vector>

#include "picture_view.h"

int main(int argc, char** argv) {
    int frames = argc > 1 ? std::atoi(argv[1]) : 600;
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    SDL_Window* window = SDL_CreateWindow("bare_present", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 640,
                                          480, SDL_WINDOW_RESIZABLE);
    SDL_Renderer* renderer = window ? open_renderer(window) : nullptr;  // the game's own choice
    SDL_Texture* texture =
        renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB565, SDL_TEXTUREACCESS_STREAMING, 640, 480)
                 : nullptr;
    if (!texture) return 1;
    std::vector<uint16_t> pixels(640 * 480);
    for (size_t n = 0; n < pixels.size(); ++n) pixels[n] = static_cast<uint16_t>(n * 7);

    using Clock = std::chrono::steady_clock;
    const auto period =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::milli>(1000.0 / 60));
    auto deadline = Clock::now();
    for (int frame = 0; frame < frames; ++frame) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            if (event.type == SDL_QUIT) frame = frames;
        }
        SDL_UpdateTexture(texture, nullptr, pixels.data(), 640 * 2);
        SDL_RenderClear(renderer);
        SDL_RenderCopy(renderer, texture, nullptr, nullptr);
        deadline += period;
        std::this_thread::sleep_until(deadline);
        SDL_RenderPresent(renderer);
    }
    SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
