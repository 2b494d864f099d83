// Marvolt media generator: a small synthesizer (oscillators, envelopes, filters, noise) and the
// WAV writer for the game's sounds: 16-bit PCM, mono, 22050 Hz.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int RATE = 22050;

using Samples = std::vector<double>;

enum class Wave { SINE, TRIANGLE, SQUARE, SAW, NOISE };

// An oscillator whose frequency may change every sample (sweeps, vibrato); square and saw are
// band-limited so high notes do not alias into hiss.
class Oscillator {
public:
    Oscillator(Wave wave, double duty = 0.5, uint32_t seed = 1) : wave_(wave), duty_(duty), noise_(seed) {}
    double next(double frequency);

private:
    Wave wave_;
    double duty_;
    double phase_ = 0;
    uint32_t noise_;
    double held_ = 0;  // noise holds a value for one period of `frequency`
};

// Attack, decay to sustain level, release after `hold` seconds; value at time t (seconds).
double adsr(double t, double attack, double decay, double sustain, double hold, double release);

// Fades the first / last `seconds` of a sound in from / out to silence, so its edges do not click.
void fade_head(Samples& s, double seconds);
void fade_tail(Samples& s, double seconds);

// One-pole filters, run in place over a buffer.
void low_pass(Samples& s, double cutoff_hz);
void high_pass(Samples& s, double cutoff_hz);

double note_frequency(int midi_note);
// Adds `part` into `mix` at sample `at`, wrapping past the end (loops join without a seam).
void mix_circular(Samples& mix, const Samples& part, long at, double gain);
// Adds `part` into `mix` at sample `at`, growing `mix` as needed.
void mix_into(Samples& mix, const Samples& part, long at, double gain);

// Scales to the peak level (in dBFS, e.g. -1) and writes the WAV file.
void write_wav(const std::string& path, Samples s, double peak_db);
