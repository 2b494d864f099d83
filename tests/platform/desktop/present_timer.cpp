// Preloaded into an SDL program by measure.sh: times the gaps between its presents and writes
// their mean, shortest and longest, over 300 frames after a warm-up, to $PRESENT_TIMER_OUT.
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int WARM_UP = 120;  // start-up and the game's speed calibration
constexpr int FRAMES = 300;

int presents = 0;
double first_ms = 0, last_ms = 0, shortest = 1e9, longest = 0;

double now_ms() {
    auto since = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration<double, std::milli>(since).count();
}

void report() {
    const char* path = std::getenv("PRESENT_TIMER_OUT");
    FILE* out = path ? std::fopen(path, "w") : stderr;
    if (!out) return;
    std::fprintf(out, "%.3f %.3f %.3f\n", (last_ms - first_ms) / FRAMES, shortest, longest);
    if (out != stderr) std::fclose(out);
}

}  // namespace

extern "C" void SDL_RenderPresent(void* renderer) {
    using Present = void (*)(void*);
    static Present real = reinterpret_cast<Present>(dlsym(RTLD_NEXT, "SDL_RenderPresent"));
    real(renderer);
    double now = now_ms();
    ++presents;
    if (presents == WARM_UP) first_ms = now;
    if (presents > WARM_UP && presents <= WARM_UP + FRAMES) {
        shortest = std::min(shortest, now - last_ms);
        longest = std::max(longest, now - last_ms);
    }
    last_ms = now;
    if (presents == WARM_UP + FRAMES) report();
}
