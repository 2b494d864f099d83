// Sounds of the desktop backend, through SDL's dummy audio driver (a mixer that plays into
// nothing) and with no audio driver at all, as on a machine without a sound card.
#include "mixer_sound.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kit_backend.h"

std::vector<std::string> logged;

// Stands in for the core's Log.txt.
void core_log(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    logged.push_back(text);
}

namespace {

// One second of 16-bit mono silence as a WAV file.
std::string wav_bytes() {
    const uint32_t rate = 22050, data_size = rate * 2;
    std::string bytes;
    auto put = [&bytes](uint32_t value, int size) {
        for (int n = 0; n < size; ++n) bytes.push_back(static_cast<char>(value >> (8 * n)));
    };
    bytes += "RIFF";
    put(36 + data_size, 4);
    bytes += "WAVEfmt ";
    put(16, 4);
    put(1, 2);  // PCM
    put(1, 2);  // mono
    put(rate, 4);
    put(rate * 2, 4);
    put(2, 2);
    put(16, 2);
    bytes += "data";
    put(data_size, 4);
    bytes.append(data_size, '\0');
    return bytes;
}

class SoundTest : public ::testing::Test {
protected:
    std::filesystem::path dir;
    std::string good, bad, missing;

    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "marvolt-sound-XXXXXX").string();
        ASSERT_TRUE(mkdtemp(pattern.data()));
        dir = pattern;
        good = (dir / "good.wav").string();
        bad = (dir / "bad.wav").string();
        missing = (dir / "missing.wav").string();
        std::ofstream(good, std::ios::binary) << wav_bytes();
        std::ofstream(bad, std::ios::binary) << "RIFF, but no sound in it";
        logged.clear();
    }
    void TearDown() override {
        mixer_sound_stop();
        std::filesystem::remove_all(dir);
    }
    void start_with_driver(const char* driver) {
        setenv("SDL_AUDIODRIVER", driver, 1);
        mixer_sound_start();
    }
};

TEST_F(SoundTest, EachCopyPlaysOnItsOwnChannel) {
    start_with_driver("dummy");
    ASSERT_TRUE(logged.empty()) << logged[0];
    void* sound = backend_sound_load(good.c_str());
    void* other = backend_sound_load(good.c_str());
    ASSERT_NE(sound, nullptr);
    ASSERT_NE(other, nullptr);

    backend_sound_play(sound, "good", 0, 3, 128, 0);
    backend_sound_play(sound, "good", 1, 3, 128, 0);
    backend_sound_play(other, "other", 0, 3, 128, 0);
    EXPECT_EQ(Mix_Playing(-1), 3);
    backend_sound_play(sound, "good", 0, 3, 128, 0);  // restarts copy 0 rather than adding a fourth
    EXPECT_EQ(Mix_Playing(-1), 3);

    backend_sound_stop(sound, "good", 0);
    EXPECT_EQ(Mix_Playing(-1), 2);
    backend_sound_stop(sound, "good", 2);  // never played: nothing to stop
    EXPECT_EQ(Mix_Playing(-1), 2);

    backend_sound_free(sound);  // silences its copies, leaves the other sound alone
    EXPECT_EQ(Mix_Playing(-1), 1);
    backend_sound_free(other);
    EXPECT_EQ(Mix_Playing(-1), 0);
}

// The loudness goes to the copy's channel at each play and while it sounds; a pause holds the
// channel where it is.
TEST_F(SoundTest, VolumeAndPauseActOnTheCopysChannel) {
    start_with_driver("dummy");
    void* sound = backend_sound_load(good.c_str());
    ASSERT_NE(sound, nullptr);
    backend_sound_play(sound, "good", 0, 3, 64, 0);
    EXPECT_EQ(Mix_Volume(0, -1), 64);
    backend_sound_volume(sound, "good", 0, 100);
    EXPECT_EQ(Mix_Volume(0, -1), 100);
    backend_sound_volume(sound, "good", 1, 5);  // never played: no channel to change
    EXPECT_EQ(Mix_AllocateChannels(-1), 1);
    backend_sound_pause(sound, "good", 0, true);
    EXPECT_EQ(Mix_Paused(0), 1);
    backend_sound_pause(sound, "good", 0, false);
    EXPECT_EQ(Mix_Paused(0), 0);
    EXPECT_EQ(Mix_Playing(0), 1);
    backend_sound_free(sound);
}

TEST_F(SoundTest, FreedChannelsServeTheNextSound) {
    start_with_driver("dummy");
    void* first = backend_sound_load(good.c_str());
    backend_sound_play(first, "first", 0, 3, 128, 0);
    backend_sound_play(first, "first", 1, 3, 128, 0);
    backend_sound_free(first);
    void* second = backend_sound_load(good.c_str());
    backend_sound_play(second, "second", 0, 3, 128, 0);
    backend_sound_play(second, "second", 1, 3, 128, 0);
    EXPECT_EQ(Mix_AllocateChannels(-1), 2);
    EXPECT_EQ(Mix_Playing(-1), 2);
    backend_sound_free(second);
}

TEST_F(SoundTest, LoadsTellGoodFilesFromBadWithOrWithoutADevice) {
    for (const char* driver : {"dummy", "no-such-driver"}) {
        start_with_driver(driver);
        void* sound = backend_sound_load(good.c_str());
        EXPECT_NE(sound, nullptr) << driver;
        EXPECT_EQ(backend_sound_load(bad.c_str()), nullptr) << driver;
        EXPECT_EQ(backend_sound_load(missing.c_str()), nullptr) << driver;
        if (sound) backend_sound_free(sound);
        mixer_sound_stop();
    }
}

TEST_F(SoundTest, WithoutADeviceTheGameRunsSilent) {
    start_with_driver("no-such-driver");
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].rfind("no sound: ", 0), 0u) << logged[0];
    void* sound = backend_sound_load(good.c_str());
    ASSERT_NE(sound, nullptr);
    backend_sound_play(sound, "good", 0, 3, 128, 0);
    backend_sound_stop(sound, "good", 0);
    backend_sound_free(sound);
    EXPECT_EQ(logged.size(), 1u);
}

}  // namespace

// A sound started part way through (a replay's jump lands in the middle of it): a one-shot plays
// the rest or, past its end, nothing; a looped one plays the rest, then goes round the whole.
TEST_F(SoundTest, StartsPartWayThrough) {
    start_with_driver("dummy");
    void* sound = backend_sound_load(good.c_str());  // one second long
    ASSERT_NE(sound, nullptr);
    backend_sound_play(sound, "good", 0, 1, 128, 1500);
    EXPECT_EQ(Mix_Playing(-1), 0);
    backend_sound_play(sound, "good", 0, 1, 128, 900);
    EXPECT_EQ(Mix_Playing(-1), 1);
    const Uint32 whole = Mix_GetChunk(0)->alen * 10;  // a tenth of a second was left of it
    backend_sound_play(sound, "good", 1, 3, 128, 2900);  // looped: 0.9 s into its third round
    ASSERT_EQ(Mix_Playing(1), 1);
    const Uint32 rest = Mix_GetChunk(1)->alen;
    EXPECT_LT(rest, whole / 5);
    for (int wait = 0; wait < 100 && Mix_GetChunk(1)->alen == rest; ++wait) {
        mixer_sound_follow();
        SDL_Delay(20);
    }
    EXPECT_EQ(Mix_Playing(1), 1);
    EXPECT_GT(Mix_GetChunk(1)->alen, whole / 2) << "the looped copy goes round the whole sound";
    backend_sound_free(sound);
}
