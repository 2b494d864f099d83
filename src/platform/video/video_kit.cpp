// The kit's video of the game, for the desktop and the simulator: the core's back buffer as each
// pass leaves it, and the sounds the game plays mixed offline by the desktop mixer's rules, into
// one video file. The writer and the mix live in marvolt-video.so (video_module.h), loaded on the
// first video: FFmpeg's libraries cost a program that makes none nothing.
#include "video_kit.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "kit.h"
#include "kit_backend.h"
#include "video_module.h"

namespace {

constexpr int SOUNDS_HEARD = 256;  // the kit's sound table
// Where the module is, from the program's folder: beside it (the build tree), or where an install
// puts it (bin/ or games/ beside lib/marvolt/).
const char* const MODULE_PLACES[] = {"marvolt-video.so", "../lib/marvolt/marvolt-video.so"};

struct HeardSound {
    int handle;
    MixedSound* mixed;
};

const VideoModule* module = nullptr;
VideoWriter* writer = nullptr;
SoundMix* mix = nullptr;
HeardSound heard[SOUNDS_HEARD];
int heard_count = 0;
int16_t pass_samples[SOUND_MIX_FRAMES_PER_PASS * 2];
bool failed = false;

// The module's table, loaded once; nullptr with why in `why` when there is none to load.
const VideoModule* load_module(char* why, int why_size) {
    if (module) return module;
    char program[KIT_PATH_BYTES];
    const ssize_t length = readlink("/proc/self/exe", program, sizeof program - 1);
    if (length <= 0) {
        snprintf(why, why_size, "the program's own folder is unknown, and marvolt-video.so with it");
        return nullptr;
    }
    program[length] = 0;
    char* slash = strrchr(program, '/');
    if (slash) slash[1] = 0;
    char tried[2 * KIT_PATH_BYTES + 64] = "";
    for (const char* place : MODULE_PLACES) {
        char path[2 * KIT_PATH_BYTES];
        snprintf(path, sizeof path, "%s%s", program, place);
        void* loaded = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        if (!loaded) {
            snprintf(tried, sizeof tried, "%s", dlerror());
            continue;
        }
        const auto* table = static_cast<const VideoModule*>(dlsym(loaded, VIDEO_MODULE_SYMBOL));
        if (table && table->version == VIDEO_MODULE_VERSION) return module = table;
        snprintf(tried, sizeof tried, "%s is of another build", path);
        dlclose(loaded);
    }
    snprintf(why, why_size, "videos need marvolt-video.so beside the program (%s)", tried);
    return nullptr;
}

// The mix's copy of the kit's sound `handle`, decoded on its first start; nullptr when its file
// cannot be mixed (it is then silent in the video, as a sound that failed to load is in the game).
MixedSound* mixed_sound(int handle, const char* host_path) {
    for (int n = 0; n < heard_count; ++n)
        if (heard[n].handle == handle) return heard[n].mixed;
    if (heard_count == SOUNDS_HEARD || !host_path) return nullptr;
    char why[256];
    MixedSound* mixed = module->mix_load(mix, host_path, why, sizeof why);
    if (!mixed) core_log("video: %s is silent in it (%s)", host_path, why);
    heard[heard_count++] = HeardSound{handle, mixed};
    return mixed;
}

MixedSound* known_sound(int handle) { return mixed_sound(handle, nullptr); }

void tap_play(int handle, const char* host_path, int copy, int type, int volume, int from_ms) {
    if (MixedSound* sound = mixed_sound(handle, host_path))
        module->mix_play(sound, copy, type, volume, from_ms);
}
void tap_stop(int handle, int copy) {
    if (MixedSound* sound = known_sound(handle)) module->mix_stop(sound, copy);
}
void tap_volume(int handle, int copy, int volume) {
    if (MixedSound* sound = known_sound(handle)) module->mix_volume(sound, copy, volume);
}
void tap_pause(int handle, int copy, bool pause) {
    if (MixedSound* sound = known_sound(handle)) module->mix_pause(sound, copy, pause);
}
const SoundTap VIDEO_TAP = {tap_play, tap_stop, tap_volume, tap_pause};

// Everything a video holds, given back; the file is the caller's to finish or give up first.
void let_go() {
    core_set_sound_tap(nullptr);
    for (int n = 0; n < heard_count; ++n)
        if (heard[n].mixed) module->mix_free(heard[n].mixed);
    heard_count = 0;
    if (mix) module->mix_close(mix);
    mix = nullptr;
    writer = nullptr;
    failed = false;
}

}  // namespace

VideoTimes video_times_so_far() { return writer ? module->times(writer) : VideoTimes{}; }

int CanMakeVideo() { return 1; }

int StartVideo(const char* path, int scale, char* why, int why_size) {
    if (writer) {
        snprintf(why, why_size, "a video is being made already");
        return -1;
    }
    if (!path) {
        snprintf(why, why_size, "no file named for the video");
        return -1;
    }
    if (!load_module(why, why_size)) return -1;
    writer = module->open(path, scale, why, static_cast<size_t>(why_size));
    if (!writer) return -1;
    mix = module->mix_open();
    core_set_sound_tap(&VIDEO_TAP);
    return 0;
}

int AddVideoFrame(int written) {
    if (!writer || failed) return -1;
    module->mix_mix(mix, pass_samples, SOUND_MIX_FRAMES_PER_PASS);
    if (!written) return 0;
    failed = !module->add_frame(writer, core_framebuffer()) ||
             !module->add_sound(writer, pass_samples, SOUND_MIX_FRAMES_PER_PASS);
    return failed ? -1 : 0;
}

int EndVideo(int keep, char* why, int why_size) {
    if (!writer) {
        snprintf(why, why_size, "no video is being made");
        return -1;
    }
    int result = 0;
    if (keep) {
        result = module->finish(writer, why, static_cast<size_t>(why_size)) ? 0 : -1;
    } else {
        module->abort(writer);
        snprintf(why, why_size, "given up");
    }
    let_go();
    return result;
}
