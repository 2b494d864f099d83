// Preloaded into an SDL program by measure.sh: times the gaps between its presents and writes
// their mean, shortest and longest, over 300 frames after a warm-up, to $PRESENT_TIMER_OUT. The
// window check preloads it to count the frames the game shows: with $PRESENT_COUNT_OUT set, the
// count so far stands in that file after every present.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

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

void write_count() {
    static const int out = [] {
        const char* path = std::getenv("PRESENT_COUNT_OUT");
        return path ? open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644) : -1;
    }();
    if (out < 0) return;
    char line[16];
    const int length = std::snprintf(line, sizeof line, "%10d\n", presents);  // one width: no tail
    // A failed write leaves an older count, which the check reads as frames not shown: no pass.
    [[maybe_unused]] const ssize_t written = pwrite(out, line, static_cast<size_t>(length), 0);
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
    write_count();
}
