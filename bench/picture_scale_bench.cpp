// What the sharp fit costs a frame: the game's picture shown on a 1366x768 and a 1920x1080
// screen in whole multiples, stretched straight to the sharp fit's size (one copy, uneven pixels:
// the yardstick), in the sharp fit by two texture passes (enlarged into a texture, then reduced:
// the browser's way) and in the sharp fit worked out on the processor (the desktop's way where
// it draws in software). Each against the yardstick is what the sharp fit costs. On SDL's
// software renderer (into memory); on OpenGL as the display gives it (Mesa in software under
// Xvfb), where a one-pixel read waits for the drawing; and shown on the display with the
// renderer the game picks there (open_renderer), each frame presented. The last two are skipped
// without a display.
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "picture_view.h"

namespace {

enum Way { WHOLE, STRETCHED, TEXTURE_PASSES, ON_PROCESSOR };
enum Where { IN_MEMORY, OPENGL_ON_DISPLAY, AS_THE_GAME };

void show_picture(benchmark::State& state, Where where) {
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    const Way way = static_cast<Way>(state.range(2));
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    SDL_Surface* screen = nullptr;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    if (where != IN_MEMORY) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            state.SkipWithError("no display");
            return;
        }
        window = SDL_CreateWindow("bench", 0, 0, width, height, SDL_WINDOW_BORDERLESS);
        if (window) renderer = where == AS_THE_GAME ? open_renderer(window) : SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
    } else {
        screen = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
        renderer = screen ? SDL_CreateSoftwareRenderer(screen) : nullptr;
    }
    SDL_Texture* picture = renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB565,
                                                        SDL_TEXTUREACCESS_STREAMING, 640, 480)
                                    : nullptr;
    if (!picture) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    std::vector<uint16_t> pixels(640 * 480);
    for (size_t n = 0; n < pixels.size(); ++n) pixels[n] = static_cast<uint16_t>(n * 7);
    const int scale = way == WHOLE ? SCALE_WHOLE : SCALE_SHARP_FIT;
    const ViewRect view = fit_picture(width, height, scale);
    PictureDrawing drawing;
    drawing.on_processor = where == AS_THE_GAME ? draws_in_software(renderer) : way == ON_PROCESSOR;
    timespec cpu_before{}, cpu_after{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu_before);
    for (auto _ : state) {
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        if (way == STRETCHED) {
            SDL_UpdateTexture(picture, nullptr, pixels.data(), 640 * 2);
            SDL_Rect target{view.x, view.y, view.width, view.height};
            SDL_RenderCopy(renderer, picture, nullptr, &target);
        } else if (!draw_picture(renderer, picture, pixels.data(), view, scale, drawing)) {
            state.SkipWithError(SDL_GetError());
            break;
        }
        if (where == AS_THE_GAME) SDL_RenderPresent(renderer);
        SDL_RenderFlush(renderer);
        // The frame is done once a pixel of it can be read.
        SDL_Rect corner{view.x + view.width / 2, view.y + view.height / 2, 1, 1};
        uint32_t pixel = 0;
        SDL_RenderReadPixels(renderer, &corner, SDL_PIXELFORMAT_ARGB8888, &pixel, 4);
        benchmark::DoNotOptimize(pixel);
    }
    // Mesa draws on threads of its own: the process's CPU time counts them too.
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu_after);
    const double cpu_ms = (cpu_after.tv_sec - cpu_before.tv_sec) * 1e3 + (cpu_after.tv_nsec - cpu_before.tv_nsec) / 1e6;
    state.counters["process_cpu_ms"] = benchmark::Counter(cpu_ms / static_cast<double>(state.iterations()));
    release_picture_drawing(drawing);
    SDL_DestroyTexture(picture);
    SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    if (screen) SDL_FreeSurface(screen);
}

void BM_ShowPictureSoftware(benchmark::State& state) { show_picture(state, IN_MEMORY); }
void BM_ShowPictureOnDisplay(benchmark::State& state) { show_picture(state, OPENGL_ON_DISPLAY); }
void BM_ShowPictureAsTheGame(benchmark::State& state) { show_picture(state, AS_THE_GAME); }

void screens_and_ways(benchmark::internal::Benchmark* benchmark) {
    benchmark->ArgNames({"width", "height", "way"})->Unit(benchmark::kMillisecond);
    for (int screen : {0, 1})
        for (Way way : {WHOLE, STRETCHED, TEXTURE_PASSES, ON_PROCESSOR}) benchmark->Args({screen ? 1920 : 1366, screen ? 1080 : 768, way});
}
BENCHMARK(BM_ShowPictureSoftware)->Apply(screens_and_ways);
BENCHMARK(BM_ShowPictureOnDisplay)->Apply(screens_and_ways);

// As the game draws, the sharp fit (way 3) is on the processor only where the renderer draws in
// software, so there is no way 2 to tell from it.
void screens_as_the_game(benchmark::internal::Benchmark* benchmark) {
    benchmark->ArgNames({"width", "height", "way"})->Unit(benchmark::kMillisecond);
    for (int screen : {0, 1})
        for (Way way : {WHOLE, STRETCHED, ON_PROCESSOR}) benchmark->Args({screen ? 1920 : 1366, screen ? 1080 : 768, way});
}
BENCHMARK(BM_ShowPictureAsTheGame)->Apply(screens_as_the_game);

}  // namespace
