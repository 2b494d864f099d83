// The offline mix: SDL2_mixer's channels and mix_channels step by step, summed by SDL's own
// SDL_MixAudioFormat, so a video sounds as the desktop game does, without its timing jitter.
#include "sound_mix.h"

#include <SDL2/SDL.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr SDL_AudioFormat MIX_FORMAT = AUDIO_S16SYS;  // SDL2_mixer's MIX_DEFAULT_FORMAT
constexpr int MIX_CHANNELS = 2;
constexpr int FRAME_BYTES = 2 * MIX_CHANNELS;
constexpr int MAX_VOLUME = 128;
constexpr int LOOP_FOREVER = -1;

// One mixer channel, as SDL2_mixer keeps it: what is left of the chunk playing, and whether the
// chunk starts again at its end.
struct Channel {
    bool taken = false;
    MixedSound* sound = nullptr;  // whose chunk plays, for a rest going round
    const int16_t* chunk = nullptr;
    int chunk_frames = 0;
    const int16_t* samples = nullptr;
    int playing = 0;  // frames left of the chunk
    int looping = 0;
    bool paused = false;
    int volume = MAX_VOLUME;
    // Playing the rest of a looped sound started part way through: then the whole of it, looped.
    bool going_round = false;
};

void copy_error(const char* reason, char* error, size_t error_size) {
    if (error && error_size > 0) snprintf(error, error_size, "%s", reason);
}

}  // namespace

struct SoundMix {
    std::vector<Channel> channels;  // mixed in this order, which matters only where the sum clips
    std::vector<MixedSound*> sounds;
};

struct MixedSound {
    SoundMix* mix;
    std::vector<int16_t> samples;  // interleaved stereo at 44100 Hz
    int channel[SOUND_MIX_COPIES];
};

namespace {

int frames_of(const MixedSound* sound) { return static_cast<int>(sound->samples.size() / MIX_CHANNELS); }

// The desktop takes the lowest free channel the first time a copy plays.
int take_channel(SoundMix* mix) {
    for (size_t n = 0; n < mix->channels.size(); ++n) {
        if (!mix->channels[n].taken) {
            mix->channels[n] = Channel{};
            mix->channels[n].taken = true;
            return static_cast<int>(n);
        }
    }
    mix->channels.push_back(Channel{});
    mix->channels.back().taken = true;
    return static_cast<int>(mix->channels.size()) - 1;
}

Channel* channel_of(MixedSound* sound, int copy) {
    if (copy < 0 || copy >= SOUND_MIX_COPIES || sound->channel[copy] < 0) return nullptr;
    return &sound->mix->channels[sound->channel[copy]];
}

// Mix_Playing: a chunk with frames left, or one about to start again.
bool sounding(const Channel& channel) { return channel.playing > 0 || channel.looping != 0; }

// Mix_PlayChannel: a chunk of no whole frame is refused and what played goes on.
void start_chunk(Channel& channel, const int16_t* chunk, int frames, int looping) {
    if (frames <= 0) return;
    channel.chunk = chunk;
    channel.chunk_frames = frames;
    channel.samples = chunk;
    channel.playing = frames;
    channel.looping = looping;
    channel.paused = false;
}

void halt(Channel& channel) {
    if (!sounding(channel)) return;
    channel.playing = 0;
    channel.looping = 0;
}

// One channel's share of mix_channels: its chunk, again from the start while it loops.
void mix_channel(Channel& channel, int16_t* out, int frames) {
    int index = 0;
    while (channel.playing > 0 && index < frames) {
        const int mixable = channel.playing < frames - index ? channel.playing : frames - index;
        SDL_MixAudioFormat(reinterpret_cast<Uint8*>(out + MIX_CHANNELS * index),
                           reinterpret_cast<const Uint8*>(channel.samples), MIX_FORMAT,
                           static_cast<Uint32>(mixable * FRAME_BYTES), channel.volume);
        channel.samples += MIX_CHANNELS * mixable;
        channel.playing -= mixable;
        index += mixable;
        if (channel.playing > 0) continue;  // the block is full
        if (channel.looping != 0) {
            if (channel.looping > 0) --channel.looping;
            channel.samples = channel.chunk;
            channel.playing = channel.chunk_frames;
        } else if (channel.going_round) {
            // On the desktop the next pass restarts it; here it follows on the very next sample.
            channel.going_round = false;
            start_chunk(channel, channel.sound->samples.data(), frames_of(channel.sound), LOOP_FOREVER);
        }
    }
}

}  // namespace

SoundMix* sound_mix_open() { return new SoundMix; }

void sound_mix_close(SoundMix* mix) {
    while (!mix->sounds.empty()) sound_mix_free(mix->sounds.back());
    delete mix;
}

MixedSound* sound_mix_load(SoundMix* mix, const char* host_path, char* error, size_t error_size) {
    SDL_AudioSpec spec;
    Uint8* data = nullptr;
    Uint32 length = 0;
    if (!SDL_LoadWAV(host_path, &spec, &data, &length)) {
        copy_error(SDL_GetError(), error, error_size);
        return nullptr;
    }
    std::vector<int16_t> samples;
    if (spec.format == MIX_FORMAT && spec.channels == MIX_CHANNELS && spec.freq == SOUND_MIX_RATE) {
        samples.resize(length / FRAME_BYTES * MIX_CHANNELS);
        memcpy(samples.data(), data, samples.size() * sizeof samples[0]);
    } else {
        // Mix_LoadWAV's own steps: whole source frames into SDL's converter, its buffer grown by
        // the converter's factor.
        SDL_AudioCVT convert;
        if (SDL_BuildAudioCVT(&convert, spec.format, spec.channels, spec.freq, MIX_FORMAT, MIX_CHANNELS,
                              SOUND_MIX_RATE) < 0) {
            copy_error(SDL_GetError(), error, error_size);
            SDL_FreeWAV(data);
            return nullptr;
        }
        const int sample_size = (spec.format & 0xFF) / 8 * spec.channels;
        convert.len = static_cast<int>(length & ~static_cast<Uint32>(sample_size - 1));
        std::vector<Uint8> buffer(static_cast<size_t>(convert.len) * convert.len_mult);
        memcpy(buffer.data(), data, static_cast<size_t>(convert.len));
        convert.buf = buffer.data();
        if (SDL_ConvertAudio(&convert) < 0) {
            copy_error(SDL_GetError(), error, error_size);
            SDL_FreeWAV(data);
            return nullptr;
        }
        // The mixer plays whole frames only (checkchunkintegral).
        samples.resize(static_cast<size_t>(convert.len_cvt) / FRAME_BYTES * MIX_CHANNELS);
        memcpy(samples.data(), buffer.data(), samples.size() * sizeof samples[0]);
    }
    SDL_FreeWAV(data);
    auto* sound = new MixedSound{mix, std::move(samples), {}};
    for (int& channel : sound->channel) channel = -1;
    mix->sounds.push_back(sound);
    copy_error("", error, error_size);
    return sound;
}

void sound_mix_free(MixedSound* sound) {
    SoundMix* mix = sound->mix;
    for (int channel : sound->channel) {
        if (channel >= 0) mix->channels[channel] = Channel{};
    }
    for (size_t n = 0; n < mix->sounds.size(); ++n) {
        if (mix->sounds[n] == sound) mix->sounds.erase(mix->sounds.begin() + static_cast<ptrdiff_t>(n));
    }
    delete sound;
}

void sound_mix_play(MixedSound* sound, int copy, int type, int volume, int from_ms) {
    if (copy < 0 || copy >= SOUND_MIX_COPIES) return;
    if (sound->channel[copy] < 0) sound->channel[copy] = take_channel(sound->mix);
    Channel& channel = *channel_of(sound, copy);
    channel.going_round = false;
    sound_mix_volume(sound, copy, volume);
    const bool looped = type == 3;
    const int frames = frames_of(sound);
    if (from_ms <= 0) {
        start_chunk(channel, sound->samples.data(), frames, looped ? LOOP_FOREVER : 0);
        return;
    }
    // Whole frames at the mixer's rate, rounded down, as the desktop counts them.
    int64_t at = static_cast<int64_t>(from_ms) * SOUND_MIX_RATE / 1000;
    if (looped && frames > 0) at %= frames;
    if (at >= frames) {
        halt(channel);
        return;
    }
    start_chunk(channel, sound->samples.data() + MIX_CHANNELS * at, frames - static_cast<int>(at), 0);
    channel.sound = sound;
    channel.going_round = looped;
}

void sound_mix_stop(MixedSound* sound, int copy) {
    Channel* channel = channel_of(sound, copy);
    if (!channel) return;
    channel->going_round = false;
    halt(*channel);
}

void sound_mix_volume(MixedSound* sound, int copy, int volume) {
    Channel* channel = channel_of(sound, copy);
    if (!channel || volume < 0) return;  // Mix_Volume reads a negative volume as a question
    channel->volume = volume > MAX_VOLUME ? MAX_VOLUME : volume;
}

void sound_mix_pause(MixedSound* sound, int copy, bool pause) {
    Channel* channel = channel_of(sound, copy);
    if (channel && sounding(*channel)) channel->paused = pause;
}

void sound_mix_mix(SoundMix* mix, int16_t* out, int frames) {
    if (frames <= 0) return;
    memset(out, 0, static_cast<size_t>(frames) * FRAME_BYTES);
    for (Channel& channel : mix->channels) {
        if (channel.taken && !channel.paused) mix_channel(channel, out, frames);
    }
}
