// Checking a replay, as the score board and the golden-replay tests do: stage 6's golden replay
// checked by a marvolt-sim started cold (process start, media and all), forked from a server of
// checks as the board makes them, and the game's logic alone over the same replay, in passes a
// second.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "check_server.h"
#include "headless.h"
#include "host.h"
#include "paced_play_bench.h"
#include "replay.h"
#include "self_child.h"

extern char** environ;

namespace {

const std::string GOLDEN = std::string(MARVOLT_SOURCE_DIR) + "/tests/replays/stage6.replay";

// The whole check of `file` in a process of its own, as a program calling the simulator sees it.
// `clean`: the replay must match; else only a verdict is wanted, as the board asks for one.
void check_cold(benchmark::State& state, const std::string& file, bool clean) {
    const std::string dir = MARVOLT_BUILD_DIR;
    const char* argv[] = {MARVOLT_SIM, "--dir",      dir.c_str(),
                          "--replay",  file.c_str(), clean ? nullptr : "--verdict",
                          "json",      nullptr};
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    double child_cpu_seconds = 0;
    for (auto _ : state) {
        pid_t child = 0;
        int status = 0;
        rusage usage{};
        if (posix_spawn(&child, MARVOLT_SIM, &quiet, nullptr, const_cast<char**>(argv), environ) != 0 ||
            wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
            WEXITSTATUS(status) > (clean ? 0 : 1)) {
            state.SkipWithError("the replay got no verdict");
            break;
        }
        child_cpu_seconds += static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                             static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    }
    posix_spawn_file_actions_destroy(&quiet);
    // The simulator's own processor time: on a busy machine the wall time is mostly waiting.
    if (state.iterations() > 0)
        state.counters["sim_cpu_ms"] = 1000 * child_cpu_seconds / static_cast<double>(state.iterations());
}

void BM_ReplayCheckCold(benchmark::State& state) { check_cold(state, GOLDEN, true); }
BENCHMARK(BM_ReplayCheckCold)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// The costliest files a board lets through to its check, each under 64 KB: what they cost beside
// the golden stage 6 above. Built from the golden replays, written to a temporary file.
std::string costly_file(const std::string& name, std::string text) {
    const std::string path = "/tmp/marvolt-bench-" + std::to_string(getpid()) + "-" + name + ".replay";
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Stage 6's keys after the most random numbers a board takes before a game (16,777,216): the
// generator skips them all before the first pass, then the game goes another way and plays on.
std::string most_draws() {
    std::string text = read_text(GOLDEN);
    const size_t at = text.find("\nrandom ") + 8;
    text.replace(at, text.find('\n', at) - at, "4242 16777216");
    return text;
}

// The most passes 64 KB can claim: stage 6's start, then one key run of 1.9 million passes with a
// one-digit check value for every 60 of them. The game ends when its ship does.
std::string most_passes() {
    const std::string golden = read_text(GOLDEN);
    const int passes = 31000 * 60;
    std::string text = golden.substr(0, golden.find("\nkeys ") + 1) + "keys 1\n0*" + std::to_string(passes) +
                       "\nchecks 31000\n";
    for (int i = 0; i < 31000; ++i) text += i % 8 == 7 ? "0\n" : "0 ";
    text += "end 4 0 0 " + std::to_string(passes) + " 0\n";
    return text;
}

void BM_WorstReplayMostDraws(benchmark::State& state) {
    const std::string path = costly_file("draws", most_draws());
    check_cold(state, path, false);
    unlink(path.c_str());
}
BENCHMARK(BM_WorstReplayMostDraws)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_WorstReplayMostPasses(benchmark::State& state) {
    const std::string path = costly_file("passes", most_passes());
    check_cold(state, path, false);
    unlink(path.c_str());
}
BENCHMARK(BM_WorstReplayMostPasses)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// ---- The same checks as a board makes them: each forked from one simulator that has loaded
// its media (marvolt-sim --check-server), fenced and limited as the board's are ----

// Processor time of `pid` and of the children it reaped, in seconds.
double cpu_with_children(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 17 && fields >> field; ++i)
        if (i >= 14) ticks += std::stod(field);  // utime, stime, cutime, cstime
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

void check_forked(benchmark::State& state, const std::string& replay, bool clean) {
    const CheckLimits limits;  // the board's own
    CheckServer server(MARVOLT_SIM, limits.memory_mb);
    for (int i = 0; i < 1000 && server.serving_pid() < 0; ++i) usleep(10000);
    const pid_t pid = server.serving_pid();
    if (pid < 0) {
        state.SkipWithError("the check server did not start");
        return;
    }
    const double cpu_before = cpu_with_children(pid);
    for (auto _ : state) {
        const auto served = server.run(replay, "game.replay", limits);
        if (!served || served->end.exit_code < 0 || served->end.exit_code > (clean ? 0 : 1)) {
            state.SkipWithError("the replay got no verdict");
            break;
        }
    }
    // The checks' processor time, the server's own included (it forks them and reaps them).
    const double cpu = cpu_with_children(pid) - cpu_before;
    if (state.iterations() > 0 && cpu > 0) {
        state.counters["sim_cpu_ms"] = 1000 * cpu / static_cast<double>(state.iterations());
        state.counters["checks_per_core_second"] = static_cast<double>(state.iterations()) / cpu;
    }
}

void BM_ReplayCheckForked(benchmark::State& state) { check_forked(state, read_text(GOLDEN), true); }
BENCHMARK(BM_ReplayCheckForked)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_WorstReplayMostDrawsForked(benchmark::State& state) { check_forked(state, most_draws(), false); }
BENCHMARK(BM_WorstReplayMostDrawsForked)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_WorstReplayMostPassesForked(benchmark::State& state) { check_forked(state, most_passes(), false); }
BENCHMARK(BM_WorstReplayMostPassesForked)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// Timed from the end of the replay's first pass to the end of its last: start-up left out.
using Clock = std::chrono::steady_clock;
Clock::time_point first_pass_end, last_pass_end;
int passes_timed = 0;

void time_pass() {
    last_pass_end = Clock::now();
    if (passes_timed++ == 0) first_pass_end = last_pass_end;
}

struct Timing {
    double seconds;
    int passes;
    int verdict;
};

// One check in a fresh copy of this program (started with CHILD_OPTION), as the simulator runs
// it: a copy of the benchmark process itself would carry the game the other benchmarks played.
constexpr const char* CHILD_OPTION = "--replay-logic-child";

Timing check_in_child() {
    Timing timing{0, 0, -1};
    if (!read_from_self_child({CHILD_OPTION}, &timing, sizeof timing)) timing.verdict = -1;
    return timing;
}

// The child's side: the check, timed, written to standard output as a Timing.
int run_logic_child() {
    std::ifstream in(GOLDEN, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    Timing timing{0, 0, -1};
    char why[256];
    if (chdir(MARVOLT_BUILD_DIR) == 0 &&
        open_replay(text.data(), static_cast<int>(text.size()), why, sizeof why) == 0) {
        replay_stops_at_end = 1;
        headless_set_drawing(false);
        pass_end_hook = time_pass;
        if (run_game() == 0) timing.verdict = replay_verdict(why, sizeof why);
        timing.seconds = std::chrono::duration<double>(last_pass_end - first_pass_end).count();
        timing.passes = passes_timed - 1;
    }
    return write(1, &timing, sizeof timing) == static_cast<ssize_t>(sizeof timing) ? 0 : 1;
}

void BM_ReplayLogic(benchmark::State& state) {
    double passes = 0, seconds = 0;
    for (auto _ : state) {
        const Timing timing = check_in_child();
        if (timing.verdict != 0) {
            state.SkipWithError("the golden replay did not check clean");
            break;
        }
        state.SetIterationTime(timing.seconds);
        passes += timing.passes;
        seconds += timing.seconds;
    }
    // The rate of the timed passes themselves: a rate counter would divide by this process's CPU time.
    if (seconds > 0) state.counters["passes_per_second"] = passes / seconds;
}
BENCHMARK(BM_ReplayLogic)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);

}  // namespace

bool read_from_self_child(std::initializer_list<const char*> args, void* out, size_t size) {
    int channel[2];
    if (pipe(channel) != 0) return false;
    posix_spawn_file_actions_t to_pipe;
    posix_spawn_file_actions_init(&to_pipe);
    posix_spawn_file_actions_adddup2(&to_pipe, channel[1], 1);
    posix_spawn_file_actions_addclose(&to_pipe, channel[0]);
    std::vector<char*> argv{const_cast<char*>("/proc/self/exe")};
    for (const char* arg : args) argv.push_back(const_cast<char*>(arg));
    argv.push_back(nullptr);
    pid_t child = 0;
    const bool started = posix_spawn(&child, "/proc/self/exe", &to_pipe, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&to_pipe);
    close(channel[1]);
    const bool read_all = started && read(channel[0], out, size) == static_cast<ssize_t>(size);
    close(channel[0]);
    if (started) waitpid(child, nullptr, 0);
    return read_all;
}

// The children of BM_VideoOfStage6 (video_export_bench.cpp).
extern const char* const VIDEO_CHILD_OPTION;
int run_video_child(const char* scale, const char* path);

// The benchmarks' own main, so the program can also be the child of BM_ReplayLogic, of
// BM_PacedGoldenGame and of BM_VideoOfStage6.
int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == CHILD_OPTION) return run_logic_child();
    if (argc == 3 && std::string(argv[1]) == PACED_PLAY_CHILD_OPTION)
        return run_paced_play_child(atoi(argv[2]));
    if (argc == 4 && std::string(argv[1]) == VIDEO_CHILD_OPTION) return run_video_child(argv[2], argv[3]);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
