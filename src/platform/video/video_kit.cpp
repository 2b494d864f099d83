// The kit's video of the game, for the desktop and the simulator: the core's back buffer as each
// pass leaves it, and the sounds the game plays mixed offline by the desktop mixer's rules, into
// one video file (video_writer, sound_mix).
#include <cstdio>
#include <cstring>

#include "kit.h"
#include "kit_backend.h"
#include "sound_mix.h"
#include "video_writer.h"

namespace {

constexpr int SOUNDS_HEARD = 256;  // the kit's sound table

struct HeardSound {
    int handle;
    MixedSound* mixed;
};

VideoWriter* writer = nullptr;
SoundMix* mix = nullptr;
HeardSound heard[SOUNDS_HEARD];
int heard_count = 0;
int16_t pass_samples[SOUND_MIX_FRAMES_PER_PASS * 2];
bool failed = false;

// The mix's copy of the kit's sound `handle`, decoded on its first start; nullptr when its file
// cannot be mixed (it is then silent in the video, as a sound that failed to load is in the game).
MixedSound* mixed_sound(int handle, const char* host_path) {
    for (int n = 0; n < heard_count; ++n)
        if (heard[n].handle == handle) return heard[n].mixed;
    if (heard_count == SOUNDS_HEARD || !host_path) return nullptr;
    char why[256];
    MixedSound* mixed = sound_mix_load(mix, host_path, why, sizeof why);
    if (!mixed) core_log("video: %s is silent in it (%s)", host_path, why);
    heard[heard_count++] = HeardSound{handle, mixed};
    return mixed;
}

MixedSound* known_sound(int handle) { return mixed_sound(handle, nullptr); }

void tap_play(int handle, const char* host_path, int copy, int type, int volume, int from_ms) {
    if (MixedSound* sound = mixed_sound(handle, host_path))
        sound_mix_play(sound, copy, type, volume, from_ms);
}
void tap_stop(int handle, int copy) {
    if (MixedSound* sound = known_sound(handle)) sound_mix_stop(sound, copy);
}
void tap_volume(int handle, int copy, int volume) {
    if (MixedSound* sound = known_sound(handle)) sound_mix_volume(sound, copy, volume);
}
void tap_pause(int handle, int copy, bool pause) {
    if (MixedSound* sound = known_sound(handle)) sound_mix_pause(sound, copy, pause);
}
const SoundTap VIDEO_TAP = {tap_play, tap_stop, tap_volume, tap_pause};

// Everything a video holds, given back; the file is the caller's to finish or give up first.
void let_go() {
    core_set_sound_tap(nullptr);
    for (int n = 0; n < heard_count; ++n)
        if (heard[n].mixed) sound_mix_free(heard[n].mixed);
    heard_count = 0;
    if (mix) sound_mix_close(mix);
    mix = nullptr;
    writer = nullptr;
    failed = false;
}

}  // namespace

int StartVideo(const char* path, int scale, char* why, int why_size) {
    if (writer) {
        snprintf(why, why_size, "a video is being made already");
        return -1;
    }
    if (!path) {
        snprintf(why, why_size, "no file named for the video");
        return -1;
    }
    writer = video_open(path, scale, why, static_cast<size_t>(why_size));
    if (!writer) return -1;
    mix = sound_mix_open();
    core_set_sound_tap(&VIDEO_TAP);
    return 0;
}

int AddVideoFrame(int written) {
    if (!writer || failed) return -1;
    sound_mix_mix(mix, pass_samples, SOUND_MIX_FRAMES_PER_PASS);
    if (!written) return 0;
    failed = !video_add_frame(writer, core_framebuffer()) ||
             !video_add_sound(writer, pass_samples, SOUND_MIX_FRAMES_PER_PASS);
    return failed ? -1 : 0;
}

int EndVideo(int keep, char* why, int why_size) {
    if (!writer) {
        snprintf(why, why_size, "no video is being made");
        return -1;
    }
    int result = 0;
    if (keep) {
        result = video_finish(writer, why, static_cast<size_t>(why_size)) ? 0 : -1;
    } else {
        video_abort(writer);
        snprintf(why, why_size, "given up");
    }
    let_go();
    return result;
}
