// Marvolt media generator: oscillators, envelopes, filters and the WAV writer.
#include "synth.h"

#include <algorithm>
#include <cmath>

#include "canvas.h"

namespace {

// PolyBLEP residual: smooths the jump of a naive square or saw at phase t.
double blep(double t, double dt) {
    // t is the phase in 0..1 and dt the phase step per sample. The correction climbs from 0 to 1
    // in the last step before the wrap and from -1 back to 0 in the first one after it: with dt =
    // 0.1, t = 0.95 gives 0.25 and t = 0.05 gives -0.25.
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

}  // namespace

// Call once per output sample. The value is taken before the phase advances, and the phase carries
// over, so the frequency may change on every call without a jump.
double Oscillator::next(double frequency) {
    double dt = frequency / RATE;
    double v = 0;
    switch (wave_) {
        case Wave::SINE: v = std::sin(2 * M_PI * phase_); break;
        case Wave::TRIANGLE: v = 4 * std::fabs(phase_ - 0.5) - 1; break;
        case Wave::SAW: v = 2 * phase_ - 1 - blep(phase_, dt); break;
        case Wave::SQUARE: {
            v = phase_ < duty_ ? 1.0 : -1.0;
            v += blep(phase_, dt);
            // This is the phase since the falling edge: duty 0.25 and phase 0.3 give 0.05. That
            // edge goes down, hence the minus.
            v -= blep(std::fmod(phase_ + 1 - duty_, 1.0), dt);
            break;
        }
        case Wave::NOISE: {
            // A new random value is drawn when the phase wraps, so frequency sets how many are
            // drawn per second; at RATE each sample gets its own.
            if (phase_ + dt >= 1.0 || held_ == 0) {
                noise_ = noise_ * 1664525u + 1013904223u;
                held_ = (noise_ >> 8) / 8388608.0 - 1.0;
            }
            v = held_;
            break;
        }
    }
    phase_ += dt;
    phase_ -= std::floor(phase_);
    return v;
}

double adsr(double t, double attack, double decay, double sustain, double hold, double release) {
    auto before_release = [&](double u) {
        if (u < attack) return u / attack;
        if (u < attack + decay) return 1.0 - (1.0 - sustain) * (u - attack) / decay;
        return sustain;
    };
    if (t < 0) return 0;
    if (t < hold) return before_release(t);
    // hold counts from the note's start, attack and decay included. Releasing from the level
    // reached at that moment avoids a jump if hold ends early.
    double level = before_release(hold);
    double r = (t - hold) / release;
    return r >= 1 ? 0 : level * (1 - r);
}

void fade_head(Samples& s, double seconds) {
    size_t n = std::min(s.size(), size_t(seconds * RATE));
    for (size_t i = 0; i < n; ++i) s[i] *= double(i) / n;
}

void fade_tail(Samples& s, double seconds) {
    size_t n = std::min(s.size(), size_t(seconds * RATE));
    // Using i + 1 makes the last sample exactly zero: n = 4 scales by 0.75, 0.5, 0.25, 0.
    for (size_t i = 0; i < n; ++i) s[s.size() - n + i] *= 1.0 - double(i + 1) / n;
}

void low_pass(Samples& s, double cutoff_hz) {
    // One-pole filter: y follows the input by the fraction a per sample, starting from silence.
    double a = 1 - std::exp(-2 * M_PI * cutoff_hz / RATE), y = 0;
    for (double& x : s) x = y += a * (x - y);
}

void high_pass(Samples& s, double cutoff_hz) {
    double a = 1 - std::exp(-2 * M_PI * cutoff_hz / RATE), low = 0;
    for (double& x : s) {
        low += a * (x - low);
        x -= low;
    }
}

double note_frequency(int midi_note) { return 440.0 * std::pow(2.0, (midi_note - 69) / 12.0); }

// Whatever runs past the end is added at the start, so the length stays fixed: n = 100, at = 95, i
// = 7 lands on 2. mix must not be empty, nor at negative.
void mix_circular(Samples& mix, const Samples& part, long at, double gain) {
    long n = long(mix.size());
    for (size_t i = 0; i < part.size(); ++i) mix[size_t((at + long(i)) % n)] += part[i] * gain;
}

// Unlike mix_circular, this lengthens mix with silence when the part runs past its end.
void mix_into(Samples& mix, const Samples& part, long at, double gain) {
    if (mix.size() < size_t(at) + part.size()) mix.resize(size_t(at) + part.size(), 0.0);
    for (size_t i = 0; i < part.size(); ++i) mix[size_t(at) + i] += part[i] * gain;
}

void write_wav(const std::string& path, Samples s, double peak_db) {
    double peak = 0;
    for (double x : s) peak = std::max(peak, std::fabs(x));
    // An all-zero input gets gain 0 instead of a division by zero.
    double gain = peak > 0 ? std::pow(10.0, peak_db / 20.0) / peak : 0;
    std::string data;
    for (double x : s) {
        int v = int(std::lround(std::clamp(x * gain, -1.0, 1.0) * 32767.0));
        data += char(v & 0xFF);
        data += char((v >> 8) & 0xFF);
    }
    auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    auto u16 = [](uint32_t v) { return std::string{char(v), char(v >> 8)}; };
    // 36 counts the header bytes after this size field: 4 for WAVE, 24 for the fmt chunk, 8 for
    // the data chunk's header.
    std::string file = "RIFF" + u32(uint32_t(36 + data.size())) + "WAVE";
    file += "fmt " + u32(16) + u16(1) + u16(1) + u32(RATE) + u32(RATE * 2) + u16(2) + u16(16);
    file += "data" + u32(uint32_t(data.size())) + data;
    write_bytes(path, file);
}
