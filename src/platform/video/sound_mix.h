// The game's sounds mixed offline, sample for sample as SDL2_mixer 2.6.2 mixes the desktop's calls,
// for the sound track of a replay's video: no device, no clock, the caller says when time passes.
#pragma once

#include <cstddef>
#include <cstdint>

struct SoundMix;
struct MixedSound;

constexpr int SOUND_MIX_RATE = 44100;  // interleaved stereo, signed 16-bit: the desktop mixer's format
constexpr int SOUND_MIX_PASS_RATE = 60;
// Whole, so passes and samples stay in step over any run: 44100 samples every 60 passes.
constexpr int SOUND_MIX_FRAMES_PER_PASS = SOUND_MIX_RATE / SOUND_MIX_PASS_RATE;
static_assert(SOUND_MIX_FRAMES_PER_PASS * SOUND_MIX_PASS_RATE == SOUND_MIX_RATE);
constexpr int SOUND_MIX_COPIES = 8;  // playback copies of one sound, as the kit's sound table keeps

// An empty mix: silence until sounds are played.
SoundMix* sound_mix_open();
// Frees the mix and every sound still loaded in it.
void sound_mix_close(SoundMix* mix);

// Decodes the WAV at `host_path` and converts it to the mix's format with SDL's converter, as
// Mix_LoadWAV does. nullptr when it cannot, with SDL's reason in `error` (`error_size` bytes).
MixedSound* sound_mix_load(SoundMix* mix, const char* host_path, char* error, size_t error_size);
// Stops the sound's copies and frees it; their channels go to later sounds.
void sound_mix_free(MixedSound* sound);

// Plays copy `copy` (0..7) of the sound from its start, or `from_ms` milliseconds into it: `type`
// 3 loops (a start part way through goes round from the very start once the rest has played),
// any other type plays once (and is not heard when shorter than `from_ms`). A copy still sounding
// starts again. `volume` 0..128 stays the copy's until changed. Copies out of range are ignored.
void sound_mix_play(MixedSound* sound, int copy, int type, int volume, int from_ms);
// Stops the copy if it sounds.
void sound_mix_stop(MixedSound* sound, int copy);
// Loudness 0..128 of the copy from the next sample on.
void sound_mix_volume(MixedSound* sound, int copy, int volume);
// Holds the copy where it is (pause) or lets it go on from there; a copy that is not sounding
// ignores both, and playing it again lets it go.
void sound_mix_pause(MixedSound* sound, int copy, bool pause);

// Mixes the next `frames` sample frames into `out` (2 * frames values), and time moves on by
// as much. A pass is SOUND_MIX_FRAMES_PER_PASS of them.
void sound_mix_mix(SoundMix* mix, int16_t* out, int frames);
