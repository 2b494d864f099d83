// Arriving on the replays screen with a thousand replays in the folder: the folder listed, the
// first and last lines of every file read, the list sorted and the bests marked.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "menu.h"
#include "replay.h"

namespace {

void BM_ReplaysScreenArrival(benchmark::State& state) {
    const std::filesystem::path home = std::filesystem::temp_directory_path() / "marvolt-bench-replays";
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home / "marvolt" / "replays");
    // Replays of the usual size (a few kilobytes): the screen reads only their ends.
    const std::string keys(4000, '0');
    for (int n = 0; n < 1000; n++) {
        char name[96];
        snprintf(name, sizeof name, "20261217-%06d-stage%d-%d.replay", n, n % 6 + 1, n * 10);
        std::ofstream(home / "marvolt" / "replays" / name)
            << "marvolt-replay 1\ngame " << replay_game_version() << "\nstage " << n % 6 + 1 << "\n"
            << keys << "\nend 4 " << n * 10 << " 2 3600 00000000deadbeef\n";
    }
    setenv("XDG_STATE_HOME", home.c_str(), 1);
    for (auto _ : state) {
        open_replays_screen();
        benchmark::DoNotOptimize(replays_count);
    }
    if (replays_count != 1000) state.SkipWithError("not every replay was listed");
    unsetenv("XDG_STATE_HOME");
    std::filesystem::remove_all(home);
}
BENCHMARK(BM_ReplaysScreenArrival)->Unit(benchmark::kMillisecond);

}  // namespace
