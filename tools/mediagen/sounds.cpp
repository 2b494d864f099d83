// Marvolt media generator: the sound effects (explosion, boss hit, stage start, game over and
// the two sounds the game loads but never plays).
#include <cmath>

#include "media.h"
#include "synth.h"

namespace {

constexpr double EFFECT_PEAK_DB = -1.1;

Samples blank(double seconds) { return Samples(size_t(seconds * RATE), 0.0); }

// A boom: filtered noise whose brightness falls away, over a thump that drops in pitch.
Samples explosion(double seconds, double thump_from, double thump_to, double brightness, uint32_t seed) {
    Samples noise = blank(seconds), thump = blank(seconds);
    Oscillator hiss(Wave::NOISE, 0.5, seed), body(Wave::SINE);
    for (size_t i = 0; i < noise.size(); ++i) {
        double t = double(i) / RATE, u = t / seconds;
        // Noise resampled ever slower: the rumble darkens as it fades.
        noise[i] = hiss.next(RATE * brightness * (1.0 - 0.85 * u)) * std::exp(-t * 5.0 / seconds) *
                   std::min(1.0, t * 400);
        double f = thump_to + (thump_from - thump_to) * std::exp(-t * 12);
        thump[i] = body.next(f) * std::exp(-t * 9) * std::min(1.0, t * 600);
    }
    low_pass(noise, 3000 * brightness);
    Samples out(noise.size());
    for (size_t i = 0; i < out.size(); ++i) out[i] = noise[i] * 0.9 + thump[i] * 0.8;
    return out;
}

Samples boss_hit() {
    // A hard metallic clank: two inharmonic squares with a fast pitch drop, plus a click.
    Samples s = blank(0.16);
    Oscillator a(Wave::SQUARE, 0.3), b(Wave::SQUARE, 0.5), click(Wave::NOISE, 0.5, 7);
    for (size_t i = 0; i < s.size(); ++i) {
        double t = double(i) / RATE;
        double drop = 1.0 + 0.6 * std::exp(-t * 60);
        s[i] = (a.next(880 * drop) * 0.5 + b.next(1310 * drop) * 0.35) * std::exp(-t * 28) +
               click.next(RATE) * std::exp(-t * 300) * 0.6;
    }
    low_pass(s, 6000);
    return s;
}

Samples stage_start() {
    // Rising arpeggio C-E-G-C-E-G-C with a sweep under it: "power up, go".
    Samples s = blank(1.0);
    static const int notes[] = {60, 64, 67, 72, 76, 79, 84};
    for (int n = 0; n < 7; ++n) {
        Oscillator osc(Wave::SQUARE, 0.25);
        double len = n == 6 ? 0.45 : 0.09;
        Samples note = blank(len + 0.1);
        for (size_t i = 0; i < note.size(); ++i) {
            double t = double(i) / RATE;
            note[i] = osc.next(note_frequency(notes[n]) * (1 + 0.004 * std::sin(t * 40))) *
                      adsr(t, 0.004, 0.05, 0.6, len, 0.08);
        }
        mix_into(s, note, long(n * 0.07 * RATE), 0.5);
    }
    Oscillator sweep(Wave::SAW);
    for (size_t i = 0; i < size_t(0.5 * RATE); ++i) {
        double t = double(i) / RATE;
        s[i] += sweep.next(200 + 1600 * t) * 0.15 * (1 - t / 0.5);
    }
    low_pass(s, 7000);
    return s;
}

Samples game_over() {
    // The ship's big explosion, then a slow falling three-note lament.
    Samples s = explosion(1.4, 140, 35, 0.6, 21);
    static const int notes[] = {64, 60, 57, 52};
    for (int n = 0; n < 4; ++n) {
        Oscillator osc(Wave::TRIANGLE), edge(Wave::SQUARE, 0.5);
        double len = n == 3 ? 0.9 : 0.26;
        Samples note = blank(len + 0.3);
        for (size_t i = 0; i < note.size(); ++i) {
            double t = double(i) / RATE;
            double f = note_frequency(notes[n]) * (1 + 0.006 * std::sin(t * 30));
            note[i] = (osc.next(f) * 0.8 + edge.next(f) * 0.15) * adsr(t, 0.01, 0.1, 0.7, len, 0.25);
        }
        mix_into(s, note, long((0.45 + n * 0.3) * RATE), 0.55);
    }
    return s;
}

Samples laser() {
    Samples s = blank(0.15);
    Oscillator osc(Wave::SAW);
    for (size_t i = 0; i < s.size(); ++i) {
        double t = double(i) / RATE;
        s[i] = osc.next(1800 * std::exp(-t * 14) + 200) * std::exp(-t * 18);
    }
    low_pass(s, 5000);
    return s;
}

Samples gun_burst() {
    Samples s = blank(0.24);
    for (int k = 0; k < 3; ++k) {
        Samples shot = explosion(0.07, 300, 90, 1.0, 40 + k);
        mix_into(s, shot, long(k * 0.075 * RATE), 1.0);
    }
    return s;
}

void write_effect(const std::string& path, Samples s) {
    fade_head(s, 0.002);
    fade_tail(s, 0.01);
    write_wav(path, std::move(s), EFFECT_PEAK_DB);
}

}  // namespace

void make_sounds(const std::string& dir) {
    write_effect(dir + "/don18_c.wav", explosion(0.55, 180, 45, 0.8, 3));
    write_effect(dir + "/hit_p07.wav", boss_hit());
    write_effect(dir + "/power33.wav", stage_start());
    write_effect(dir + "/bom35.wav", game_over());
    write_effect(dir + "/shoot22.wav", laser());
    write_effect(dir + "/gun11_r.wav", gun_burst());
}
