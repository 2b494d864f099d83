// The game speed in wall time: stage 1's golden game played from its input script at 100 % and at
// 50 %, each in a fresh copy of this program, paced by the desktop's and the browser's own
// schedule (pacing.cpp) on the real clock, as a display without vertical sync paces it. The game's
// passes are the same at both speeds (tests/replays/assisted.sh); what changes is their time.
#include "paced_play_bench.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "game.h"
#include "headless.h"
#include "host.h"
#include "kit.h"
#include "pacing.h"
#include "self_child.h"

namespace {

// Passes of play timed: three seconds at full speed.
constexpr int PLAY_PASSES = 180;

using Clock = std::chrono::steady_clock;

struct RealClock final : PaceClock {
    double now_ms() override {
        return std::chrono::duration<double, std::milli>(Clock::now().time_since_epoch()).count();
    }
    void sleep_ms(double milliseconds) override {
        std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(milliseconds));
    }
};
RealClock real_clock;
FrameSchedule schedule;
Clock::time_point first_play_end, last_play_end;
double play_seconds = -1;
int play_passes = 0;
// Each timed pass's length: their median is what a machine busy with other work leaves alone.
std::vector<double> pass_ms;

// After each pass's present: the pace the game set, then the wait for the next turn, as the
// desktop's loop waits at the start of its next pass.
void pace_pass() {
    set_pace(schedule, headless_pace());
    wait_for_turn(schedule, real_clock);
    frame_shown(schedule, real_clock.now_ms());
    if (game_state != STATE_PLAY || play_seconds >= 0) return;
    const Clock::time_point now = Clock::now();
    if (play_passes++ == 0)
        first_play_end = now;
    else
        pass_ms.push_back(std::chrono::duration<double, std::milli>(now - last_play_end).count());
    last_play_end = now;
    if (play_passes == PLAY_PASSES + 1) {
        play_seconds = std::chrono::duration<double>(Clock::now() - first_play_end).count();
        headless_close_at(headless_pass() + 1);
    }
}

// The keys of the golden input script ("N[-M] KEY+KEY" lines) held on the headless kit.
bool hold_script(const std::string& path) {
    std::ifstream in(path);
    if (!in) return false;
    const std::pair<const char*, int> KEYS[] = {{"UP", PAD_UP},       {"DOWN", PAD_DOWN}, {"LEFT", PAD_LEFT},
                                                {"RIGHT", PAD_RIGHT}, {"Z", PAD_B1},      {"C", PAD_B3},
                                                {"SPACE", PAD_B10}};
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        int first = 0, last = 0, used = 0;
        if (sscanf(line.c_str(), "%d-%d%n", &first, &last, &used) != 2) {
            if (sscanf(line.c_str(), "%d%n", &first, &used) != 1) return false;
            last = first;
        }
        int bits = 0;
        std::istringstream keys(line.substr(static_cast<size_t>(used)));
        for (std::string key; std::getline(keys >> std::ws, key, '+');)
            for (const auto& [name, bit] : KEYS)
                if (key == name) bits |= bit;
        if (bits) headless_hold(first, last, bits, false);
    }
    return true;
}

struct Timing {
    double seconds;  // of PLAY_PASSES passes of play, from the end of the first
    int passes;
    double median_ms;  // of one of them
};

Timing paced_in_child(int percent) {
    Timing timing{-1, 0, 0};
    const std::string pace = std::to_string(percent);
    if (!read_from_self_child({PACED_PLAY_CHILD_OPTION, pace.c_str()}, &timing, sizeof timing))
        timing.seconds = -1;
    return timing;
}

void BM_PacedGoldenGame(benchmark::State& state) {
    const int percent = static_cast<int>(state.range(0));
    double seconds = 0, median_ms = 0;
    int passes = 0;
    for (auto _ : state) {
        const Timing timing = paced_in_child(percent);
        if (timing.seconds <= 0) {
            state.SkipWithError("the golden game did not play");
            break;
        }
        state.SetIterationTime(timing.seconds);
        seconds += timing.seconds;
        passes += timing.passes;
        median_ms += timing.median_ms;
    }
    if (seconds > 0) {
        state.counters["play_passes_per_second"] = passes / seconds;
        state.counters["ms_per_play_pass"] = 1000 * seconds / passes;
        state.counters["median_pass_ms"] = median_ms / static_cast<double>(state.iterations());
    }
}
BENCHMARK(BM_PacedGoldenGame)
    ->Arg(100)
    ->Arg(50)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(2);

}  // namespace

int run_paced_play_child(int percent) {
    Timing timing{-1, 0, 0};
    char folder[] = "/tmp/marvolt-paced-XXXXXX";
    if (!mkdtemp(folder)) return 1;
    // The player's own folders, with the game speed in the settings as the game reads it.
    const std::string config = std::string(folder) + "/marvolt";
    if (system(("mkdir -p '" + config + "'").c_str()) != 0) return 1;
    std::ofstream(config + "/settings.ini") << "game_speed=" << percent << "\n";
    setenv("XDG_CONFIG_HOME", folder, 1);
    setenv("XDG_STATE_HOME", folder, 1);
    setenv("XDG_DATA_HOME", folder, 1);
    if (chdir(MARVOLT_BUILD_DIR) == 0 &&
        hold_script(std::string(MARVOLT_SOURCE_DIR) + "/tests/replays/stage1.input")) {
        headless_set_drawing(false);
        pass_end_hook = pace_pass;
        if (run_game() == 0 && play_seconds > 0) {
            std::sort(pass_ms.begin(), pass_ms.end());
            timing = Timing{play_seconds, PLAY_PASSES, pass_ms[pass_ms.size() / 2]};
        }
    }
    if (system(("rm -rf '" + std::string(folder) + "'").c_str()) != 0) timing.seconds = -1;
    return write(1, &timing, sizeof timing) == static_cast<ssize_t>(sizeof timing) ? 0 : 1;
}
