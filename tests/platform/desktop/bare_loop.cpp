// The floor of the latency measurement: a window with the game's renderer whose loop waits
// for its turn, reads its events, and presents at once. Any key flips its colour.
#include <SDL2/SDL.h>

#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "picture_view.h"

int main() {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    SDL_Window* window = SDL_CreateWindow("bare_loop", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 640,
                                          480, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    SDL_Renderer* renderer = window ? open_renderer(window) : nullptr;  // the game's own choice
    SDL_Texture* texture =
        renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB565, SDL_TEXTUREACCESS_STREAMING, 640, 480)
                 : nullptr;
    if (!texture) return 1;
    std::vector<uint16_t> pixels(640 * 480);
    uint16_t colour = 0x001f;

    using Clock = std::chrono::steady_clock;
    const auto period =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::milli>(1000.0 / 60));
    auto turn = Clock::now();
    for (bool running = true; running;) {
        turn += period;
        std::this_thread::sleep_until(turn);
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            if (event.type == SDL_QUIT) running = false;
            if (event.type == SDL_KEYDOWN && !event.key.repeat) colour = colour == 0x001f ? 0xf800 : 0x001f;
        }
        std::fill(pixels.begin(), pixels.end(), colour);
        SDL_UpdateTexture(texture, nullptr, pixels.data(), 640 * 2);
        SDL_RenderClear(renderer);
        SDL_RenderCopy(renderer, texture, nullptr, nullptr);
        SDL_RenderPresent(renderer);
    }
    SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
