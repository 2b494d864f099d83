// The video module (marvolt-video.so): the writer and the offline mix with FFmpeg behind them,
// loaded by the kit only when a video is made, so a program that makes none (a replay's check
// above all) never loads FFmpeg's hundred libraries. One table of functions is its whole face.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sound_mix.h"
#include "video_writer.h"

constexpr int VIDEO_MODULE_VERSION = 1;  // a module of another build's table is not used

struct VideoModule {
    int version;
    VideoWriter* (*open)(const char* path, int scale, char* error, size_t error_size);
    bool (*add_frame)(VideoWriter* video, const uint16_t* pixels);
    bool (*add_sound)(VideoWriter* video, const int16_t* samples, int frames);
    bool (*finish)(VideoWriter* video, char* error, size_t error_size);
    void (*abort)(VideoWriter* video);
    VideoTimes (*times)(const VideoWriter* video);
    SoundMix* (*mix_open)();
    void (*mix_close)(SoundMix* mix);
    MixedSound* (*mix_load)(SoundMix* mix, const char* host_path, char* error, size_t error_size);
    void (*mix_free)(MixedSound* sound);
    void (*mix_play)(MixedSound* sound, int copy, int type, int volume, int from_ms);
    void (*mix_stop)(MixedSound* sound, int copy);
    void (*mix_volume)(MixedSound* sound, int copy, int volume);
    void (*mix_pause)(MixedSound* sound, int copy, bool pause);
    void (*mix_mix)(SoundMix* mix, int16_t* out, int frames);
};

// The module's one symbol.
extern "C" const VideoModule marvolt_video_module;
constexpr const char* VIDEO_MODULE_SYMBOL = "marvolt_video_module";
