// Seeking in stage 6's golden replay, as the timeline of a replay watched does: random passes in
// a fixed order, so the seeks go backward and forward alike, each from where the last one landed.
// Reports the mean and the slowest seek (processor time), the memory the replay's snapshots take,
// and the time of the scan that takes them when watching begins.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>

#include "headless.h"
#include "game.h"
#include "host.h"
#include "input.h"
#include "replay.h"
#include "state.h"

namespace {

// This thread's processor time in milliseconds: on a busy machine the wall time of one seek is
// mostly the wait for a core.
double cpu_ms() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}
benchmark::State* timed = nullptr;
std::string golden;

// Runs inside the game, after the title's first pass: the replay begins as one chosen from the
// list does, is scanned, and every seek lands on a pass of the game it recorded.
void seek_from_the_title() {
    pass_end_hook = nullptr;
    benchmark::State& state = *timed;
    frame_counter += 1;  // between passes, as watching begins
    char why[256];
    if (open_replay(golden.data(), static_cast<int>(golden.size()), why, sizeof why) != 0) {
        state.SkipWithError("cannot open the golden replay");
        return;
    }
    forget_held_keys();
    begin_watching();
    const double scan_begin = cpu_ms();
    const int scanned = scan_replay();
    const double scan_ms = cpu_ms() - scan_begin;
    if (scanned != 0) {
        state.SkipWithError("the golden replay could not be scanned");
        return;
    }
    const int32_t length = replay_length();
    uint32_t draw = 12345;
    double slowest_ms = 0;
    for (auto _ : state) {
        draw = draw * 1664525u + 1013904223u;  // the same targets every run
        const int32_t target = static_cast<int32_t>((draw >> 8) % static_cast<uint32_t>(length + 1));
        const double begin = cpu_ms();
        seek_replay(target);
        slowest_ms = std::max(slowest_ms, cpu_ms() - begin);
        if (replay_pass != target) {
            state.SkipWithError("a seek landed on another pass");
            break;
        }
    }
    state.counters["slowest_ms"] = slowest_ms;
    state.counters["scan_ms"] = scan_ms;
    state.counters["snapshots"] = snapshot_count();
    state.counters["snapshot_kb"] = snapshot_bytes() / 1024.0;
    state.counters["replay_passes"] = length;
    end_watching();
    timed = nullptr;
    headless_close_at(0);  // the game ends at its next pass
}

void BM_SeekInStage6Replay(benchmark::State& state) {
    std::ifstream in(std::string(MARVOLT_SOURCE_DIR) + "/tests/replays/stage6.replay", std::ios::binary);
    golden.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (chdir(MARVOLT_BUILD_DIR) != 0) {
        state.SkipWithError("cannot enter the build folder");
        return;
    }
    headless_set_drawing(false);
    timed = &state;
    pass_end_hook = seek_from_the_title;
    run_game();
    if (timed) state.SkipWithError("the game ended before its first pass");
    timed = nullptr;
}
BENCHMARK(BM_SeekInStage6Replay)->Unit(benchmark::kMicrosecond)->Iterations(2000);

}  // namespace
