// A video of stage 6's golden replay (1:51, 6,648 passes), made as marvolt-sim --video makes it:
// the game played and drawn, each pass's picture enlarged and converted, encoded, with the sound
// mixed. One run each way (WebM at 1x, 2x and 3x, MP4 at 2x), in a child process of its own (the
// game runs once a process). Reports the wall time against the video's own length, and the
// frames a second of drawing, of enlarging and converting, and of encoding apart.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "headless.h"
#include "host.h"
#include "kit.h"
#include "replay.h"
#include "video_kit.h"

extern const char* const VIDEO_CHILD_OPTION = "--video-child";

namespace {

using Clock = std::chrono::steady_clock;

struct VideoRun {
    double wall_seconds, adding_seconds;  // the whole run from the first pass; in AddVideoFrame
    VideoTimes times;
    int64_t bytes;
    int verdict;
};

std::string out_path;
int out_scale = 2;
Clock::time_point started;
double adding = 0;

void start_the_video() {
    char why[512];
    if (StartVideo(out_path.c_str(), out_scale, why, sizeof why) != 0) {
        fprintf(stderr, "video bench: %s\n", why);
        _exit(3);
    }
    started = Clock::now();
}

void add_the_pass() {
    const Clock::time_point before = Clock::now();
    AddVideoFrame(1);
    adding += std::chrono::duration<double>(Clock::now() - before).count();
}

}  // namespace

// The child: stage 6's video at `scale` into `path`, its figures written to standard output.
int run_video_child(const char* scale, const char* path) {
    std::ifstream in(std::string(MARVOLT_SOURCE_DIR) + "/tests/replays/stage6.replay", std::ios::binary);
    const std::string golden((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    char why[256];
    if (chdir(MARVOLT_BUILD_DIR) != 0 ||
        open_replay(golden.data(), static_cast<int>(golden.size()), why, sizeof why))
        return 2;
    out_path = path;
    out_scale = atoi(scale);
    replay_stops_at_end = 1;
    headless_set_drawing(true);
    game_ready_hook = start_the_video;
    pass_end_hook = add_the_pass;
    VideoRun run{};
    if (run_game() == 0) run.verdict = replay_verdict(why, sizeof why);
    run.times = video_times_so_far();
    if (EndVideo(1, why, sizeof why) != 0) return 4;
    run.wall_seconds = std::chrono::duration<double>(Clock::now() - started).count();
    run.adding_seconds = adding;
    std::ifstream made(path, std::ios::binary | std::ios::ate);
    run.bytes = static_cast<int64_t>(made.tellg());
    unlink(path);
    return write(1, &run, sizeof run) == static_cast<ssize_t>(sizeof run) ? 0 : 1;
}

namespace {

void BM_VideoOfStage6(benchmark::State& state) {
    const std::string scale = std::to_string(state.range(0));
    const std::string path =
        "/tmp/marvolt-video-bench-" + std::to_string(getpid()) + (state.range(1) ? ".mp4" : ".webm");
    for (auto _ : state) {
        int pipe_ends[2];
        if (pipe(pipe_ends) != 0) return state.SkipWithError("no pipe");
        const pid_t child = fork();
        if (child == 0) {
            dup2(pipe_ends[1], 1);
            execl("/proc/self/exe", "marvolt_bench", VIDEO_CHILD_OPTION, scale.c_str(), path.c_str(),
                  nullptr);
            _exit(5);
        }
        close(pipe_ends[1]);
        VideoRun run{};
        const bool read_whole = read(pipe_ends[0], &run, sizeof run) == static_cast<ssize_t>(sizeof run);
        close(pipe_ends[0]);
        int status = 0;
        waitpid(child, &status, 0);
        if (!read_whole || run.verdict != 0) return state.SkipWithError("the video of stage 6 was not made");
        state.SetIterationTime(run.wall_seconds);
        const double frames = static_cast<double>(run.times.frames);
        const double drawing = run.wall_seconds - run.adding_seconds;
        state.counters["video_seconds"] = frames / 60;
        state.counters["times_real_time"] = frames / 60 / run.wall_seconds;
        state.counters["draw_fps"] = frames / drawing;
        state.counters["picture_fps"] = frames / run.times.picture_seconds;
        state.counters["encode_fps"] = frames / run.times.encode_seconds;
        state.counters["megabytes"] = static_cast<double>(run.bytes) / 1e6;
    }
}
BENCHMARK(BM_VideoOfStage6)
    ->ArgNames({"scale", "mp4"})
    ->Args({1, 0})
    ->Args({2, 0})
    ->Args({3, 0})
    ->Args({2, 1})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace
