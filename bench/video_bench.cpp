// What a replay's video costs: frames a second of enlarging and converting the picture, and of
// encoding and writing it, apart, for WebM and MP4 at 1x, 2x and 3x, on a busy synthetic frame
// (textured ground scrolling under sprites and text); with the file's size for a minute of it.
// Real time: the encoders use both cores. 300 frames (five seconds of video) a run. On a machine
// shared with other work the wall times stretch; cpu_ms_per_frame (every thread of the process)
// says what a frame costs whatever else runs.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "video_writer.h"

namespace {

constexpr int BENCH_FRAMES = 300;

// Pass `pass` of a busy screen: the ground's 8x8 tiles of speckled stone scroll 2 pixels a pass
// under a starry sky, thirty sprites drift over it, and a band of score digits stays put.
std::vector<uint16_t> busy_frame(int pass) {
    constexpr int W = VIDEO_SOURCE_WIDTH, H = VIDEO_SOURCE_HEIGHT;
    std::vector<uint16_t> pixels(W * H);
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            const uint32_t sx = static_cast<uint32_t>(x + 2 * pass);
            uint32_t hash = (sx / 8 * 73856093u) ^ (static_cast<uint32_t>(y) / 8 * 19349663u) ^
                            (sx % 8 * 83492791u) ^ (static_cast<uint32_t>(y) % 8 * 2654435761u);
            hash ^= hash >> 13;
            uint16_t colour;
            if (y < 300)
                colour = hash % 97 == 0 ? 0xFFFF : 0x0866;  // stars on a dark blue
            else
                colour = static_cast<uint16_t>(0x8A49 + (hash & 0x0841) * 3);  // speckled stone
            pixels[y * W + x] = colour;
        }
    }
    for (int sprite = 0; sprite < 30; ++sprite) {
        const int left = (sprite * 97 + pass * (1 + sprite % 3)) % (W - 24), top = 20 + sprite * 9;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 24; ++x)
                if ((x ^ y) & 4)
                    pixels[(top + y) * W + left + x] = static_cast<uint16_t>(0xF81F - sprite * 0x0841);
    }
    for (int y = 440; y < 452; ++y)
        for (int x = 40; x < 400; ++x)
            if ((x / 2 + y) % 3 == 0) pixels[y * W + x] = 0xFFE0;
    return pixels;
}

void BM_VideoFrames(benchmark::State& state, const char* extension) {
    const int scale = static_cast<int>(state.range(0));
    std::vector<std::vector<uint16_t>> frames;
    for (int pass = 0; pass < 60; ++pass) frames.push_back(busy_frame(pass));
    std::vector<int16_t> sound(2 * 735);
    for (size_t n = 0; n < sound.size(); ++n) sound[n] = static_cast<int16_t>((n * 523) % 8000 - 4000);
    const std::string path = "/tmp/marvolt-video-bench-" + std::to_string(getpid()) + extension;
    VideoTimes times{};
    double bytes = 0;
    timespec cpu_before{}, cpu_after{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu_before);
    for (auto _ : state) {
        char error[512];
        VideoWriter* video = video_open(path.c_str(), scale, error, sizeof error);
        if (!video) {
            state.SkipWithError(error);
            return;
        }
        for (int pass = 0; pass < BENCH_FRAMES; ++pass) {
            // The sprites move every pass; the ground's scroll comes back after 60.
            if (!video_add_frame(video, frames[pass % 60].data()) ||
                !video_add_sound(video, sound.data(), 735))
                break;
        }
        times = video_times(video);
        if (!video_finish(video, error, sizeof error)) {
            state.SkipWithError(error);
            return;
        }
        struct stat file {};
        stat(path.c_str(), &file);
        bytes = static_cast<double>(file.st_size);
        unlink(path.c_str());
    }
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu_after);
    const double cpu_seconds = static_cast<double>(cpu_after.tv_sec - cpu_before.tv_sec) +
                               (cpu_after.tv_nsec - cpu_before.tv_nsec) / 1e9;
    state.counters["cpu_ms_per_frame"] =
        1000 * cpu_seconds / static_cast<double>(state.iterations() * BENCH_FRAMES);
    state.counters["picture_fps"] = static_cast<double>(times.frames) / times.picture_seconds;
    state.counters["encode_fps"] = static_cast<double>(times.frames) / times.encode_seconds;
    state.counters["sound_ms_per_s"] = 1000 * times.sound_seconds / (times.frames / 60.0);
    state.counters["MB_per_minute"] = bytes / (BENCH_FRAMES / 60.0) * 60 / 1e6;
    state.SetItemsProcessed(state.iterations() * BENCH_FRAMES);
}

BENCHMARK_CAPTURE(BM_VideoFrames, webm, ".webm")
    ->DenseRange(1, 3)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_VideoFrames, mp4, ".mp4")
    ->DenseRange(1, 3)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
