// The offline mix against SDL2_mixer's rules worked out here, sample by sample: volume (s * v / 128,
// toward zero), a sum clipped after each channel in channel order, restarts, loops, starts part
// way through, pause, stop, and the same samples whatever the blocks they are drawn in.
#include "sound_mix.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Folder {
    fs::path path;
    Folder() {
        char name[] = "/tmp/marvolt-mix-XXXXXX";
        path = mkdtemp(name);
    }
    ~Folder() { fs::remove_all(path); }
};

void put16(std::ofstream& out, int value) {
    out.put(static_cast<char>(value & 255)).put(static_cast<char>(value >> 8 & 255));
}
void put32(std::ofstream& out, uint32_t value) {
    put16(out, static_cast<int>(value & 0xFFFF));
    put16(out, static_cast<int>(value >> 16));
}

// A 16-bit PCM WAV: `samples` interleaved over `channels`.
std::string write_wav(const fs::path& path, int rate, int channels, const std::vector<int16_t>& samples) {
    std::ofstream out(path, std::ios::binary);
    const uint32_t bytes = static_cast<uint32_t>(samples.size() * 2);
    out.write("RIFF", 4);
    put32(out, 36 + bytes);
    out.write("WAVEfmt ", 8);
    put32(out, 16);
    put16(out, 1);
    put16(out, channels);
    put32(out, static_cast<uint32_t>(rate));
    put32(out, static_cast<uint32_t>(rate * channels * 2));
    put16(out, channels * 2);
    put16(out, 16);
    out.write("data", 4);
    put32(out, bytes);
    for (int16_t sample : samples) put16(out, sample);
    return path.string();
}

// A stereo sound of `frames` frames whose samples all differ, both signs, odd values included.
std::vector<int16_t> ramp(int frames) {
    std::vector<int16_t> samples(2 * frames);
    for (int n = 0; n < frames; ++n) {
        samples[2 * n] = static_cast<int16_t>((n * 301) % 30001 - 15000);
        samples[2 * n + 1] = static_cast<int16_t>(7 - samples[2 * n]);
    }
    return samples;
}

std::vector<int16_t> constant(int frames, int16_t left, int16_t right) {
    std::vector<int16_t> samples(2 * frames);
    for (int n = 0; n < frames; ++n) samples[2 * n] = left, samples[2 * n + 1] = right;
    return samples;
}

// SDL_MixAudioFormat's rule for one sample of one channel: volume then a clipped sum.
int16_t add(int16_t sum, int16_t sample, int volume) {
    const int total = sum + sample * volume / 128;
    return static_cast<int16_t>(total > 32767 ? 32767 : total < -32768 ? -32768 : total);
}

// Sample frame `n` of `sound` at `volume`, or silence past its end.
std::vector<int16_t> frame_of(const std::vector<int16_t>& sound, long n, int volume = 128) {
    if (n < 0 || 2 * static_cast<size_t>(n) >= sound.size()) return {0, 0};
    return {add(0, sound[2 * n], volume), add(0, sound[2 * n + 1], volume)};
}

class SoundMixTest : public testing::Test {
protected:
    Folder folder;
    SoundMix* mix = sound_mix_open();
    std::vector<int16_t> ramp_samples = ramp(100);
    std::vector<int16_t> long_samples = ramp(4410);  // 100 ms
    MixedSound* short_ramp = load("ramp.wav", ramp_samples);
    MixedSound* long_ramp = load("long.wav", long_samples);

    ~SoundMixTest() override { sound_mix_close(mix); }

    MixedSound* load(const char* name, const std::vector<int16_t>& samples) {
        char error[256];
        MixedSound* sound = sound_mix_load(mix, write_wav(folder.path / name, 44100, 2, samples).c_str(),
                                           error, sizeof error);
        EXPECT_NE(sound, nullptr) << error;
        return sound;
    }

    std::vector<int16_t> take(int frames) {
        std::vector<int16_t> out(2 * frames, 12345);  // the mix must overwrite, not add to, what is there
        sound_mix_mix(mix, out.data(), frames);
        return out;
    }

    // Checks the next `frames` sample frames of the mix against `expected(n)`.
    template <typename Expected>
    void expect_frames(const char* what, int frames, Expected expected) {
        const std::vector<int16_t> out = take(frames);
        for (int n = 0; n < frames; ++n) {
            const std::vector<int16_t> want = expected(n);
            ASSERT_EQ(out[2 * n], want[0]) << what << ", frame " << n << " left";
            ASSERT_EQ(out[2 * n + 1], want[1]) << what << ", frame " << n << " right";
        }
    }
};

TEST_F(SoundMixTest, VolumeScalesTowardZeroAndChangesWhereTimeIs) {
    sound_mix_play(short_ramp, 0, 1, 77, 0);
    expect_frames("volume 77", 40, [&](int n) { return frame_of(ramp_samples, n, 77); });
    sound_mix_volume(short_ramp, 0, 200);  // above the top: the top
    expect_frames("volume 128", 20, [&](int n) { return frame_of(ramp_samples, 40 + n); });
    sound_mix_volume(short_ramp, 0, -1);  // a question to SDL_mixer, not a change
    expect_frames("volume asked", 10, [&](int n) { return frame_of(ramp_samples, 60 + n); });
    sound_mix_volume(short_ramp, 0, 0);
    expect_frames("volume 0", 40, [&](int) { return std::vector<int16_t>{0, 0}; });
    // A new start takes the volume it is given.
    sound_mix_play(short_ramp, 0, 1, 5, 0);
    expect_frames("volume 5", 100, [&](int n) { return frame_of(ramp_samples, n, 5); });
}

TEST_F(SoundMixTest, SumClipsAfterEachChannelInChannelOrder) {
    // Channels go to copies in the order they first play: 30000 + 30000 clips before -12345 comes.
    const auto loud = constant(50, 30000, -30000);
    const auto back = constant(50, -12345, 12345);
    MixedSound* loud_sound = load("loud.wav", loud);
    MixedSound* back_sound = load("back.wav", back);
    sound_mix_play(loud_sound, 0, 1, 128, 0);
    sound_mix_play(loud_sound, 1, 1, 128, 0);
    sound_mix_play(back_sound, 0, 1, 128, 0);
    expect_frames("clipped then lowered", 50, [](int) { return std::vector<int16_t>{20422, -20423}; });

    // The other way round in a mix of their own: -12345 + 30000, then + 30000 clips.
    sound_mix_close(mix);
    mix = sound_mix_open();
    short_ramp = long_ramp = nullptr;
    loud_sound = load("loud.wav", loud);
    back_sound = load("back.wav", back);
    sound_mix_play(back_sound, 0, 1, 128, 0);
    sound_mix_play(loud_sound, 0, 1, 128, 0);
    sound_mix_play(loud_sound, 1, 1, 128, 0);
    expect_frames("lowered then clipped", 50, [](int) { return std::vector<int16_t>{32767, -32768}; });
}

TEST_F(SoundMixTest, CopiesRestartAlone) {
    sound_mix_play(short_ramp, 0, 1, 128, 0);
    expect_frames("first start", 30, [&](int n) { return frame_of(ramp_samples, n); });
    sound_mix_play(short_ramp, 0, 1, 128, 0);  // busy: from the beginning again
    sound_mix_play(short_ramp, 1, 1, 64, 0);   // another copy sounds beside it
    expect_frames("restart and a second copy", 120, [&](int n) {
        const auto own = frame_of(ramp_samples, n);
        const auto other = frame_of(ramp_samples, n, 64);
        return std::vector<int16_t>{add(own[0], other[0], 128), add(own[1], other[1], 128)};
    });
    sound_mix_play(short_ramp, -1, 1, 128, 0);
    sound_mix_play(short_ramp, SOUND_MIX_COPIES, 1, 128, 0);
    expect_frames("copies out of range", 10, [](int) { return std::vector<int16_t>{0, 0}; });
}

struct FromCase {
    const char* name;
    int type;
    int from_ms;
    long first_frame;  // of the sound, heard first; -1 for silence
    bool loops;
};

TEST_F(SoundMixTest, StartsPartWayThrough) {
    const long frames = 4410;
    const FromCase cases[] = {
        {"looped from its start", 3, 0, 0, true},
        {"looped, 50 ms in", 3, 50, 2205, true},
        // 250 ms is 11025 frames: two times round and 2205 frames more.
        {"looped, past its length", 3, 250, 2205, true},
        {"looped, a whole number of times its length", 3, 200, 0, true},
        {"once, 1 ms in (44 frames, rounded down)", 1, 1, 44, false},
        {"once, 50 ms in", 1, 50, 2205, false},
        {"once, exactly its length in", 1, 100, -1, false},
        {"once, past its end", 1, 150, -1, false},
    };
    for (const FromCase& start : cases) {
        SCOPED_TRACE(start.name);
        sound_mix_play(long_ramp, 0, start.type, 128, start.from_ms);
        expect_frames(start.name, 3 * frames, [&](int n) {
            if (start.first_frame < 0) return std::vector<int16_t>{0, 0};
            const long at = start.first_frame + n;
            return frame_of(long_samples, start.loops ? at % frames : at);
        });
        sound_mix_stop(long_ramp, 0);
    }
}

TEST_F(SoundMixTest, OneShotPastItsEndStopsTheCopy) {
    sound_mix_play(long_ramp, 0, 3, 128, 0);
    expect_frames("looping", 10, [&](int n) { return frame_of(long_samples, n); });
    sound_mix_play(long_ramp, 0, 1, 128, 500);
    expect_frames("stopped", 10, [](int) { return std::vector<int16_t>{0, 0}; });
}

TEST_F(SoundMixTest, PauseHoldsStopEnds) {
    sound_mix_play(short_ramp, 0, 1, 128, 0);
    expect_frames("before the pause", 20, [&](int n) { return frame_of(ramp_samples, n); });
    sound_mix_pause(short_ramp, 0, true);
    expect_frames("paused", 50, [](int) { return std::vector<int16_t>{0, 0}; });
    sound_mix_pause(short_ramp, 0, false);
    expect_frames("resumed where it was", 100, [&](int n) { return frame_of(ramp_samples, 20 + n); });

    // A paused copy played again starts from the beginning and is heard.
    sound_mix_play(short_ramp, 0, 3, 128, 0);
    sound_mix_pause(short_ramp, 0, true);
    sound_mix_play(short_ramp, 0, 3, 128, 0);
    expect_frames("played again", 150, [&](int n) { return frame_of(ramp_samples, n % 100); });

    sound_mix_stop(short_ramp, 0);
    expect_frames("stopped", 10, [](int) { return std::vector<int16_t>{0, 0}; });
    sound_mix_pause(short_ramp, 0, false);  // resuming what is stopped brings nothing back
    sound_mix_stop(short_ramp, 5);          // a copy never played
    expect_frames("still stopped", 10, [](int) { return std::vector<int16_t>{0, 0}; });
}

// A video draws 735 frames a pass: the samples must not depend on where the blocks fall.
TEST_F(SoundMixTest, BlocksOfAPassGiveTheSameSamplesAsOneBlock) {
    EXPECT_EQ(SOUND_MIX_FRAMES_PER_PASS * 60, 44100);
    auto script = [&](int block) {
        std::vector<int16_t> all;
        sound_mix_play(long_ramp, 0, 3, 100, 30);  // goes round mid-block
        sound_mix_play(short_ramp, 2, 1, 128, 0);  // ends mid-block
        for (int done = 0; done < 44100; done += block) {
            const std::vector<int16_t> out = take(std::min(block, 44100 - done));
            all.insert(all.end(), out.begin(), out.end());
        }
        sound_mix_stop(long_ramp, 0);
        return all;
    };
    const std::vector<int16_t> whole = script(44100);
    EXPECT_EQ(script(SOUND_MIX_FRAMES_PER_PASS), whole);
    EXPECT_EQ(script(1), whole);
    EXPECT_EQ(whole[2 * 100], frame_of(long_samples, (1323 + 100) % 4410, 100)[0]) << "the short one is over";
}

TEST_F(SoundMixTest, LoadsConvertToTheMixFormatOrSayWhy) {
    // The game's own sounds are mono at 22050 Hz: twice the frames, the same on both sides.
    std::vector<int16_t> mono(2205);
    for (size_t n = 0; n < mono.size(); ++n) mono[n] = static_cast<int16_t>(n % 50 < 25 ? 9000 : -9000);
    char error[256];
    MixedSound* game_sound =
        sound_mix_load(mix, write_wav(folder.path / "mono.wav", 22050, 1, mono).c_str(), error, sizeof error);
    ASSERT_NE(game_sound, nullptr) << error;
    sound_mix_play(game_sound, 0, 1, 128, 0);
    const std::vector<int16_t> out = take(4500);
    int heard = 0;
    for (int n = 0; n < 4500; ++n) {
        ASSERT_EQ(out[2 * n], out[2 * n + 1]) << "frame " << n;
        if (out[2 * n] != 0) heard = n + 1;
    }
    EXPECT_NEAR(heard, 4410, 2);

    std::ofstream(folder.path / "text.wav") << "not a sound";
    EXPECT_EQ(sound_mix_load(mix, (folder.path / "text.wav").c_str(), error, sizeof error), nullptr);
    EXPECT_STRNE(error, "");
    EXPECT_EQ(sound_mix_load(mix, (folder.path / "missing.wav").c_str(), error, sizeof error), nullptr);
    EXPECT_STRNE(error, "");
}

}  // namespace
