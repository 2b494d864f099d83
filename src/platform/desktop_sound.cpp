// The desktop backend's sounds: one mixer channel for each playback copy of each sound, so a
// copy that still sounds is simply restarted on its own channel.
#include "desktop_sound.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>

#include <vector>

#include "kit_backend.h"

namespace {

constexpr int COPY_LIMIT = 8;  // the core's sound table keeps at most 8 copies per sound

struct DesktopSound {
    Mix_Chunk* chunk;  // null in a silent run
    int channel[COPY_LIMIT];
};

bool mixer_open = false;
std::vector<bool> channel_taken;

int take_channel() {
    for (int n = 0; n < static_cast<int>(channel_taken.size()); ++n) {
        if (!channel_taken[n]) {
            channel_taken[n] = true;
            return n;
        }
    }
    channel_taken.push_back(true);
    Mix_AllocateChannels(static_cast<int>(channel_taken.size()));
    return static_cast<int>(channel_taken.size()) - 1;
}

// Without a device the mixer cannot decode, so SDL's own WAV reader decides what loads.
bool wav_decodes(const char* host_path) {
    SDL_AudioSpec format;
    Uint8* samples = nullptr;
    Uint32 length = 0;
    if (!SDL_LoadWAV(host_path, &format, &samples, &length)) return false;
    SDL_FreeWAV(samples);
    return true;
}

}  // namespace

void desktop_sound_start() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0 || Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
        core_log("no sound: %s", SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    mixer_open = true;
    Mix_AllocateChannels(0);
    channel_taken.clear();
}

void desktop_sound_stop() {
    if (mixer_open) Mix_CloseAudio();
    mixer_open = false;
    channel_taken.clear();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void* backend_sound_load(const char* host_path) {
    Mix_Chunk* chunk = nullptr;
    if (mixer_open) {
        chunk = Mix_LoadWAV(host_path);
        if (!chunk) return nullptr;
    } else if (!wav_decodes(host_path)) {
        return nullptr;
    }
    DesktopSound* sound = new DesktopSound{chunk, {}};
    for (int& channel : sound->channel) channel = -1;
    return sound;
}

void backend_sound_play(void* opaque, const char*, int copy, int type, int volume) {
    auto* sound = static_cast<DesktopSound*>(opaque);
    if (!sound->chunk || copy < 0 || copy >= COPY_LIMIT) return;
    if (sound->channel[copy] < 0) sound->channel[copy] = take_channel();
    Mix_Volume(sound->channel[copy], volume);
    // Playing on a busy channel starts the copy again from the beginning.
    Mix_PlayChannel(sound->channel[copy], sound->chunk, type == 3 ? -1 : 0);
}

void backend_sound_volume(void* opaque, const char*, int copy, int volume) {
    auto* sound = static_cast<DesktopSound*>(opaque);
    if (!sound->chunk || copy < 0 || copy >= COPY_LIMIT || sound->channel[copy] < 0) return;
    Mix_Volume(sound->channel[copy], volume);
}

void backend_sound_pause(void* opaque, const char*, int copy, bool pause) {
    auto* sound = static_cast<DesktopSound*>(opaque);
    if (!sound->chunk || copy < 0 || copy >= COPY_LIMIT || sound->channel[copy] < 0) return;
    if (pause)
        Mix_Pause(sound->channel[copy]);
    else
        Mix_Resume(sound->channel[copy]);
}

void backend_sound_stop(void* opaque, const char*, int copy) {
    auto* sound = static_cast<DesktopSound*>(opaque);
    if (!sound->chunk || copy < 0 || copy >= COPY_LIMIT || sound->channel[copy] < 0) return;
    Mix_HaltChannel(sound->channel[copy]);
}

void backend_sound_free(void* opaque) {
    auto* sound = static_cast<DesktopSound*>(opaque);
    if (sound->chunk) {
        for (int channel : sound->channel) {
            if (channel < 0) continue;
            Mix_HaltChannel(channel);
            channel_taken[channel] = false;
        }
        Mix_FreeChunk(sound->chunk);
    }
    delete sound;
}
