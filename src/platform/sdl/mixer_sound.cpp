// The sounds of the desktop and web backends: one mixer channel for each playback copy of each
// sound, so a copy that still sounds is simply restarted on its own channel.
#include "mixer_sound.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>

#include <vector>

#include "kit_backend.h"

namespace {

constexpr int COPY_LIMIT = 8;  // the core's sound table keeps at most 8 copies per sound

struct DesktopSound {
    Mix_Chunk* chunk;  // null in a silent run
    int channel[COPY_LIMIT];
    // A copy started part way through plays the rest of the samples from here (no copy made).
    Mix_Chunk rest[COPY_LIMIT];
};

// Copies playing the rest of a looped sound: once it has played they loop the whole of it.
constexpr int GOING_ROUND_LIMIT = 16;
struct GoingRound {
    DesktopSound* sound;
    int copy;
};
GoingRound going_round[GOING_ROUND_LIMIT];
int going_round_count = 0;

void stop_going_round(DesktopSound* sound, int copy) {
    for (int n = 0; n < going_round_count; ++n) {
        if (going_round[n].sound == sound && (copy < 0 || going_round[n].copy == copy))
            going_round[n--] = going_round[--going_round_count];
    }
}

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

void mixer_sound_start() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0 || Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
        core_log("no sound: %s", SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    mixer_open = true;
    Mix_AllocateChannels(0);
    channel_taken.clear();
}

void mixer_sound_stop() {
    if (mixer_open) Mix_CloseAudio();
    mixer_open = false;
    channel_taken.clear();
    going_round_count = 0;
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
    DesktopSound* sound = new DesktopSound{chunk, {}, {}};
    for (int& channel : sound->channel) channel = -1;
    return sound;
}

void backend_sound_play(void* opaque, const char*, int copy, int type, int volume, int from_ms) {
    auto* sound = static_cast<DesktopSound*>(opaque);
    if (!sound->chunk || copy < 0 || copy >= COPY_LIMIT) return;
    stop_going_round(sound, copy);
    if (sound->channel[copy] < 0) sound->channel[copy] = take_channel();
    Mix_Volume(sound->channel[copy], volume);
    if (from_ms <= 0) {
        // Playing on a busy channel starts the copy again from the beginning.
        Mix_PlayChannel(sound->channel[copy], sound->chunk, type == 3 ? -1 : 0);
        return;
    }
    // The mixer keeps its samples in the device's format: a whole frame of every channel at a time.
    int rate = 0, channels = 0;
    Uint16 format = 0;
    if (!Mix_QuerySpec(&rate, &format, &channels)) return;
    const Uint32 frame_bytes = static_cast<Uint32>(SDL_AUDIO_BITSIZE(format) / 8 * channels);
    Uint32 at = static_cast<Uint32>(static_cast<uint64_t>(from_ms) * static_cast<Uint32>(rate) / 1000) * frame_bytes;
    if (type == 3 && sound->chunk->alen > 0) at %= sound->chunk->alen - sound->chunk->alen % frame_bytes;
    if (at >= sound->chunk->alen) {
        Mix_HaltChannel(sound->channel[copy]);
        return;
    }
    Mix_Chunk& rest = sound->rest[copy];
    rest = *sound->chunk;
    rest.allocated = 0;
    rest.abuf = sound->chunk->abuf + at;
    rest.alen = sound->chunk->alen - at;
    Mix_PlayChannel(sound->channel[copy], &rest, 0);
    if (type == 3 && going_round_count < GOING_ROUND_LIMIT) going_round[going_round_count++] = GoingRound{sound, copy};
}

void mixer_sound_follow() {
    for (int n = 0; n < going_round_count; ++n) {
        const GoingRound round = going_round[n];
        if (Mix_Playing(round.sound->channel[round.copy])) continue;
        going_round[n--] = going_round[--going_round_count];
        Mix_PlayChannel(round.sound->channel[round.copy], round.sound->chunk, -1);
    }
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
    stop_going_round(sound, copy);
    Mix_HaltChannel(sound->channel[copy]);
}

void backend_sound_free(void* opaque) {
    auto* sound = static_cast<DesktopSound*>(opaque);
    stop_going_round(sound, -1);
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
