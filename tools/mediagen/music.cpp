// Marvolt media generator: a small step sequencer and the two themes, title and stage.
// Each theme is a whole number of bars long and is rendered around a ring, so notes that ring
// past the end continue at the start and the loop has no seam.
#include <cmath>
#include <cstdlib>
#include <functional>
#include <sstream>

#include "media.h"
#include "synth.h"

namespace {

// About 0.56 of full scale, against 0.89 for the -1 dB of the effects.
constexpr double MUSIC_PEAK_DB = -5.0;  // effects peak at -1 dB and stand out over the music

struct Note {
    int midi;   // -1 for a rest
    int steps;  // length in sixteenths
};

// "A4:4 C5:2 .:2": note name, optional # or b, octave, then length in sixteenths.
std::vector<Note> parse_melody(const std::string& text) {
    std::vector<Note> notes;
    std::istringstream in(text);
    std::string token;
    while (in >> token) {
        size_t colon = token.find(':');
        // A token without a colon lasts two sixteenths, an eighth.
        int steps = colon == std::string::npos ? 2 : std::atoi(token.c_str() + colon + 1);
        std::string name = token.substr(0, colon);
        if (name == ".") {
            notes.push_back({-1, steps});
            continue;
        }
        static const int base[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
        // The letter indexes the table directly, so a name has to begin with a capital A to G.
        int pitch = base[name[0] - 'A'];
        size_t pos = 1;
        if (name[pos] == '#')
            ++pitch, ++pos;
        else if (name[pos] == 'b')
            --pitch, ++pos;
        // MIDI numbers count 12 per octave and C4 is 60, hence the +1: A4 gives 9 + 12 * 5 = 69,
        // G#5 gives 8 + 12 * 6 = 80.
        notes.push_back({pitch + 12 * (std::atoi(name.c_str() + pos) + 1), steps});
    }
    return notes;
}

// "Am", "F", "B", "E7"...: root note in octave 2 and the chord tones above it.
struct Chord {
    // A MIDI number; the natural letters run from 36 (C2) to 47 (B2).
    int root;
    // Semitones above the root, not MIDI numbers.
    int third, fifth;
};

std::vector<Chord> parse_chords(const std::string& text) {
    std::vector<Chord> chords;
    std::istringstream in(text);
    std::string name;
    while (in >> name) {
        static const int base[7] = {9, 11, 0, 2, 4, 5, 7};
        int root = base[name[0] - 'A'];
        size_t pos = 1;
        if (pos < name.size() && name[pos] == '#') ++root, ++pos;
        bool minor = pos < name.size() && name[pos] == 'm';
        // Am becomes {45, 3, 7} and E becomes {40, 4, 7}. Only an m straight after the letter or
        // its sharp lowers the third; another suffix leaves the major triad.
        chords.push_back({36 + root, minor ? 3 : 4, 7});
    }
    return chords;
}

using Instrument = std::function<Samples(double frequency, double hold)>;

// Calls `voice` exactly once per sample in rising time order. The instruments depend on that,
// since their oscillators advance by one sample at each next() and are not told the time. The
// result is hold + release seconds long, so a release has to fit the envelope's own fall after the
// hold.
Samples render(double hold, double release, const std::function<double(double)>& voice) {
    Samples s(size_t((hold + release) * RATE));
    for (size_t i = 0; i < s.size(); ++i) s[i] = voice(double(i) / RATE);
    fade_tail(s, 0.004);
    return s;
}

// The second square runs an octave lower and shares the vibrato, so the two stay in tune with each
// other.
Samples pulse_lead(double f, double hold, double duty) {
    Oscillator osc(Wave::SQUARE, duty), sub(Wave::SQUARE, 0.5);
    Samples s = render(hold, 0.12, [&](double t) {
        // The vibrato swings the pitch by 0.6 percent at 5.5 Hz and grows in over the first
        // quarter second, so short notes stay nearly straight.
        double vibrato = 1 + 0.006 * std::sin(2 * M_PI * 5.5 * t) * std::min(1.0, t * 4);
        return (osc.next(f * vibrato) * 0.8 + sub.next(f * 0.5 * vibrato) * 0.2) *
               adsr(t, 0.006, 0.12, 0.65, hold, 0.1);
    });
    low_pass(s, 5200);
    return s;
}

// Two saws 0.6 percent apart beat slowly against each other and thicken the tone; at 440 Hz that
// is about 2.6 beats a second.
Samples saw_lead(double f, double hold) {
    Oscillator a(Wave::SAW), b(Wave::SAW);
    Samples s = render(hold, 0.2, [&](double t) {
        double vibrato = 1 + 0.005 * std::sin(2 * M_PI * 5 * t) * std::min(1.0, t * 3);
        return (a.next(f * vibrato * 1.003) + b.next(f * vibrato * 0.997)) * 0.5 *
               adsr(t, 0.02, 0.2, 0.7, hold, 0.18);
    });
    low_pass(s, 3200);
    return s;
}

Samples bass(double f, double hold) {
    Oscillator tri(Wave::TRIANGLE), sq(Wave::SQUARE, 0.5);
    Samples s = render(hold, 0.03, [&](double t) {
        return (tri.next(f) * 0.8 + sq.next(f) * 0.25) * adsr(t, 0.003, 0.08, 0.7, hold, 0.03);
    });
    low_pass(s, 1400);
    return s;
}

// The slow attack of 0.3 s lets chords swell in. The detuning is a little wider than the saw
// lead's and the low pass much lower, which keeps the pad behind the melody.
Samples pad(double f, double hold) {
    Oscillator a(Wave::SAW), b(Wave::SAW);
    Samples s = render(hold, 0.3, [&](double t) {
        return (a.next(f * 1.004) + b.next(f * 0.996)) * 0.5 * adsr(t, 0.3, 0.3, 0.8, hold, 0.3);
    });
    low_pass(s, 900);
    return s;
}

Samples arp(double f, double hold) {
    Oscillator osc(Wave::SQUARE, 0.125);
    return render(hold, 0.02, [&](double t) { return osc.next(f) * adsr(t, 0.002, 0.05, 0.3, hold, 0.02); });
}

// The pitch falls from 155 Hz towards 45 Hz, which gives the thump. The last factor ramps the
// level up over half a millisecond so the hit does not start with a click.
Samples kick() {
    Oscillator osc(Wave::SINE);
    return render(0.18, 0, [&](double t) {
        return osc.next(45 + 110 * std::exp(-t * 30)) * std::exp(-t * 16) * std::min(1.0, t * 2000);
    });
}

Samples snare() {
    Oscillator noise(Wave::NOISE, 0.5, 99), tone(Wave::TRIANGLE);
    Samples s = render(0.16, 0, [&](double t) {
        return (noise.next(RATE) * 0.8 + tone.next(190) * 0.4 * std::exp(-t * 30)) * std::exp(-t * 22);
    });
    high_pass(s, 400);
    return s;
}

// The decay is tied to the length: whatever `length` is, the level has dropped to exp(-6), about
// 0.25 percent, at the end. One function so serves short closed hats and longer open ones.
Samples hat(double length) {
    Oscillator noise(Wave::NOISE, 0.5, 123);
    Samples s = render(length, 0, [&](double t) { return noise.next(RATE) * std::exp(-t * 6 / length); });
    high_pass(s, 6000);
    return s;
}

struct Song {
    int bpm;
    int bars;
    // Four beats of 60 / bpm seconds are 240 / bpm seconds. The division truncates, so everything
    // else derives from this whole number to keep the bars and the ring in step.
    long bar_samples() const { return long(RATE) * 240 / bpm; }
    // Multiplies before dividing, so rounding does not add up over the steps and step 16 lands
    // exactly on the next bar.
    long step_at(int step) const { return long(step) * bar_samples() / 16; }
};

// Plays the notes one after another from step 0. Rests only advance the position. The text should
// fill song.bars * 16 steps, since nothing here checks its length against the chords.
void add_melody(Samples& mix, const Song& song, const std::string& text, const Instrument& inst,
                int transpose, double gain) {
    int step = 0;
    for (const Note& n : parse_melody(text)) {
        if (n.midi >= 0) {
            // A note is held for 92 percent of its time, which separates repeated notes; its
            // release then sounds into the next one.
            double hold = (song.step_at(step + n.steps) - song.step_at(step)) / double(RATE) * 0.92;
            mix_circular(mix, inst(note_frequency(n.midi + transpose), hold), song.step_at(step), gain);
        }
        step += n.steps;
    }
}

// Feedback echo around the ring: two turns so the repeats that cross the seam settle.
void echo(Samples& s, double seconds, double feedback) {
    // The delay is in samples; at feedback 0.28 the repeats come at 0.28, 0.078, 0.022 of the
    // level.
    long n = long(s.size()), d = long(seconds * RATE);
    // The loop overwrites `s`, so the second turn needs the untouched input; it recomputes each
    // sample from it instead of adding the note again.
    Samples dry = s;
    // The double modulo keeps the index in range while i - d is negative. In the first turn the
    // opening samples read an end without echoes; in the second they read the finished one.
    for (long i = 0; i < 2 * n; ++i) s[i % n] = dry[i % n] + feedback * s[((i - d) % n + n) % n];
}

Samples title_theme() {
    Song song{126, 16};
    Samples mix(size_t(song.bar_samples() * song.bars), 0.0);
    auto chords = parse_chords("Am F C G Am F G E F G Em Am Dm G E E");
    std::string melody =
        "A4:4 C5:2 E5:2 A5:6 G5:2 | F5:4 E5:2 C5:2 A4:8 | G4:2 C5:2 E5:2 G5:2 E5:4 C5:4 | D5:6 B4:2 G4:8 "
        "A4:2 C5:2 E5:2 A5:2 B5:4 C6:4 | A5:6 F5:2 C5:8 | B4:2 D5:2 G5:2 B5:2 D6:4 B5:4 | G#5:8 E5:8 "
        "A5:4 G5:2 F5:2 E5:4 F5:4 | G5:4 F5:2 E5:2 D5:8 | E5:4 D5:2 C5:2 B4:4 G4:4 | A4:12 .:4 "
        "D5:4 F5:4 A5:4 D6:4 | B5:4 A5:2 G5:2 D5:8 | E5:4 G#5:4 B5:4 D6:4 | E6:8 .:4 E5:2 G#5:2";
    // The bars only help the reader. parse_melody has no case for them and would take one for a
    // note name.
    std::erase(melody, '|');
    // The melody has its own buffer so that the echo leaves bass, chords and drums dry.
    Samples lead(mix.size(), 0.0);
    add_melody(lead, song, melody, saw_lead, 0, 0.34);
    // Three quarters of a beat, or three sixteenths: about 0.36 s at 126 bpm.
    echo(lead, 60.0 / song.bpm * 0.75, 0.28);
    for (size_t i = 0; i < mix.size(); ++i) mix[i] += lead[i];
    // Drum hits do not vary with pitch, so one rendering of each is mixed in wherever it is
    // needed.
    Samples k = kick(), sn = snare(), h = hat(0.04);
    for (int bar = 0; bar < song.bars; ++bar) {
        const Chord& c = chords[bar];
        long start = bar * song.bar_samples();
        // Bass in eighths: root, root, octave, root, fifth, root, octave, fifth.
        static const int bass_line[8] = {0, 0, 12, 0, 7, 0, 12, 7};
        for (int e = 0; e < 8; ++e)
            mix_circular(mix, bass(note_frequency(c.root + bass_line[e]), 0.2), start + song.step_at(e * 2),
                         0.42);
        // Third, fifth and octave, raised by another 12 below: Am sounds as 72, 76, 81. With its
        // release the pad lasts 1.9 s, just inside the bar of 1.905 s.
        int pad_notes[3] = {c.root + 12 + c.third, c.root + 12 + c.fifth, c.root + 24};
        for (int p : pad_notes) mix_circular(mix, pad(note_frequency(p + 12), 1.6), start, 0.07);
        static const int arp_line[4] = {0, 1, 2, 3};
        for (int s = 0; s < 16; ++s) {
            // The arpeggio climbs these four tones once per beat.
            int tone[4] = {0, c.third, c.fifth, 12};
            mix_circular(mix, arp(note_frequency(c.root + 36 + tone[arp_line[s % 4]]), 0.06),
                         start + song.step_at(s), 0.045);
        }
        mix_circular(mix, k, start, 0.5);
        mix_circular(mix, k, start + song.step_at(8), 0.5);
        // An extra kick marks the end of each four-bar group.
        if (bar % 4 == 3) mix_circular(mix, k, start + song.step_at(10), 0.4);
        mix_circular(mix, sn, start + song.step_at(4), 0.32);
        mix_circular(mix, sn, start + song.step_at(12), 0.32);
        // Every eighth bar ends its phrase with a snare roll.
        if (bar % 8 == 7)
            for (int s = 13; s < 16; ++s)
                mix_circular(mix, sn, start + song.step_at(s), 0.16 + 0.05 * (s - 13));
        for (int s = 0; s < 16; s += 2) mix_circular(mix, h, start + song.step_at(s), s % 4 ? 0.06 : 0.09);
    }
    return mix;
}

Samples stage_theme() {
    Song song{150, 16};
    Samples mix(size_t(song.bar_samples() * song.bars), 0.0);
    auto chords = parse_chords("Em C D B Em C D B Am Em C D Am B Em B");
    std::string melody =
        ".:16 | .:16 | .:8 D5:2 E5:2 F#5:2 A5:2 | B5:4 F#5:4 D#5:4 B4:4 "
        "E5:3 E5:1 G5:2 B5:4 A5:2 G5:2 F#5:2 | G5:4 E5:4 C5:4 E5:2 G5:2 | F#5:3 F#5:1 A5:2 D6:4 C6:2 B5:2 "
        "A5:2 | B5:8 F#5:4 D#5:4 "
        "C6:4 B5:2 A5:2 E5:4 A5:4 | B5:4 A5:2 G5:2 E5:8 | E5:2 G5:2 C6:4 B5:2 A5:2 G5:4 | F#5:2 G5:2 A5:4 "
        "D5:8 "
        "A5:4 C6:4 E6:4 D6:2 C6:2 | D#6:4 B5:4 F#5:4 A5:4 | G5:4 F#5:2 E5:2 B4:4 E5:4 | F#5:4 D#5:4 B4:8";
    std::erase(melody, '|');
    Samples lead(mix.size(), 0.0);
    add_melody(
        lead, song, melody, [](double f, double hold) { return pulse_lead(f, hold, 0.25); }, 0, 0.3);
    // Half a beat, 0.2 s at 150 bpm, so the repeats fall on the eighths.
    echo(lead, 60.0 / song.bpm * 0.5, 0.25);
    for (size_t i = 0; i < mix.size(); ++i) mix[i] += lead[i];
    Samples k = kick(), sn = snare(), h = hat(0.03), open_hat = hat(0.12);
    for (int bar = 0; bar < song.bars; ++bar) {
        const Chord& c = chords[bar];
        long start = bar * song.bar_samples();
        // Galloping bass: sixteenths with the octave on the off-beats.
        static const int gallop[16] = {0, -1, 0, 12, 0, -1, 0, 12, 0, -1, 0, 12, 7, -1, 12, 7};
        // A negative entry is a rest. A step lasts 0.1 s, so each note's release runs slightly
        // into the next step.
        for (int s = 0; s < 16; ++s)
            if (gallop[s] >= 0)
                mix_circular(mix, bass(note_frequency(c.root + gallop[s]), 0.09), start + song.step_at(s),
                             0.4);
        for (int s = 0; s < 16; s += 2) {
            int tone[4] = {12, 12 + c.third, 12 + c.fifth, 24};
            // The arpeggio is louder in the first four bars, where the lead rests for two and a
            // half bars.
            mix_circular(mix, arp(note_frequency(c.root + 24 + tone[(s / 2) % 4]), 0.05),
                         start + song.step_at(s), bar < 4 ? 0.07 : 0.04);
        }
        static const int kicks[] = {0, 6, 8, 14};
        for (int s : kicks) mix_circular(mix, k, start + song.step_at(s), 0.5);
        mix_circular(mix, sn, start + song.step_at(4), 0.34);
        mix_circular(mix, sn, start + song.step_at(12), 0.34);
        if (bar % 4 == 3) mix_circular(mix, sn, start + song.step_at(15), 0.2);
        // The last bar adds a roll rising from 0.12 to 0.26 that leads back into the loop's start;
        // it comes on top of the regular hits at steps 12 and 15.
        if (bar == song.bars - 1)
            for (int s = 8; s < 16; ++s)
                mix_circular(mix, sn, start + song.step_at(s), 0.12 + 0.02 * (s - 8));
        // One open hat at step 14 replaces the closed one, and the off-beat sixteenths are softer.
        for (int s = 0; s < 16; ++s)
            mix_circular(mix, s == 14 ? open_hat : h, start + song.step_at(s), s % 2 ? 0.035 : 0.065);
    }
    return mix;
}

}  // namespace

// The gains inside the themes set the balance between the instruments; the peak level is handed to
// the writer separately.
void make_music(const std::string& dir) {
    write_wav(dir + "/music16.wav", title_theme(), MUSIC_PEAK_DB);
    write_wav(dir + "/music04.wav", stage_theme(), MUSIC_PEAK_DB);
}
