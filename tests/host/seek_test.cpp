// Seeking in a replay, over every stage's golden replay in a child process: the game after a seek
// (to every snapshot's pass and a table of moments, backward from the end and forward from before)
// is the game of playing straight to that pass, byte for byte of everything a snapshot keeps; and
// played on from there it reaches the replay's own end with every later check value and the
// outcome as recorded. A variable a snapshot left out would show in one or the other.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "headless.h"
#include "game.h"
#include "host.h"
#include "input.h"
#include "replay.h"
#include "state.h"
#include "test_support.h"

namespace {

std::vector<uint64_t> straight;  // the whole game's digest at the start of each pass, played straight
std::string golden_text;
int failures = 0;

void fail(const char* what, int32_t target, int32_t pass) {
    if (failures++ < 20)
        std::fprintf(stderr, "%s: seek to pass %d, differs at pass %d\n", what, target, pass);
}

// One pass as the main loop plays a replay's (nobody looks at the frames here).
void play_pass() {
    run_pass();
    frame_counter += 1;
}

// From wherever the game stands to the replay's end, every pass compared with the straight play;
// then the replay's own verdict, which compares every check value and the outcome.
void play_on(int32_t target) {
    while (!replay_played_out()) {
        play_pass();
        const size_t pass = static_cast<size_t>(replay_pass);
        if (pass < straight.size() && whole_game_digest() != straight[pass])
            return fail("played on", target, replay_pass);
    }
    char why[512];
    if (replay_verdict(why, sizeof why) != 0) {
        std::fprintf(stderr, "seek to pass %d, played on: %s\n", target, why);
        failures++;
    }
}

void seek_and_compare(int32_t target, const char* way) {
    seek_replay(target);
    if (replay_pass != target) return fail(way, target, replay_pass);
    if (whole_game_digest() != straight[static_cast<size_t>(target)]) fail(way, target, target);
}

// On the title's first pass the replay begins, as one chosen from the list does: scanned, then
// played straight to its end, then the seeks.
void watch_and_seek() {
    pass_end_hook = nullptr;
    frame_counter += 1;  // the title's pass is over: between passes, as watching begins
    char why[256];
    if (open_replay(golden_text.data(), static_cast<int>(golden_text.size()), why, sizeof why) != 0)
        std::_Exit(4);
    forget_held_keys();
    begin_watching();
    if (scan_replay() != 0) {
        std::fprintf(stderr, "the replay could not be scanned\n");
        std::_Exit(1);
    }
    const int32_t length = replay_length();
    while (!replay_played_out()) {
        straight.push_back(whole_game_digest());
        play_pass();
    }
    straight.push_back(whole_game_digest());
    char verdict[512];
    if (replay_pass != length || replay_verdict(verdict, sizeof verdict) != 0) {
        std::fprintf(stderr, "the straight play did not match the replay\n");
        std::_Exit(1);
    }

    std::set<int32_t> targets = {0, 1, 59, 60, 61, length / 3, length / 2, length - 60, length - 1, length};
    for (int n = 0; n < snapshot_count(); n++) targets.insert(n * SNAPSHOT_EVERY);
    for (int32_t at : {boss_pass() - 1, boss_pass(), boss_pass() + 1})
        if (boss_pass() >= 0) targets.insert(at);
    for (int n = 0; n < lost_life_count(); n++) targets.insert(lost_life_pass(n));
    for (const int32_t target : targets) {
        if (target < 0 || target > length) continue;
        seek_replay(length);
        seek_and_compare(target, "backward");
        play_on(target);
        // Forward: from the start, and from a few passes before (on from where it stands).
        seek_replay(0);
        seek_and_compare(target, "forward from the start");
        seek_replay(std::max(0, target - 7));
        seek_and_compare(target, "forward a few passes");
    }
    std::fprintf(stderr, "%zu moments, %d snapshots of %d bytes, %d failures\n", targets.size(),
                 snapshot_count(), snapshot_bytes(), failures);
    std::_Exit(failures == 0 ? 0 : 1);
}

// The one-shot starts the kit reports, with the replay's pass they came in.
struct Start {
    int32_t pass;
    std::string sound;
};
std::vector<Start> starts;

void note_start(const char* op, const char* path, int, int, int) {
    if (std::string(op) == "start") starts.push_back({replay_pass, path});
}

// A landing just past a snapshot hears the short explosion that began a few passes before the
// snapshot and still sounds: the passes run for the landing reach back past it.
void land_after_an_explosion() {
    pass_end_hook = nullptr;
    frame_counter += 1;
    char why[256];
    if (open_replay(golden_text.data(), static_cast<int>(golden_text.size()), why, sizeof why) != 0)
        std::_Exit(4);
    forget_held_keys();
    begin_watching();
    if (scan_replay() != 0) std::_Exit(1);
    headless_set_sound_listener(note_start);
    while (!replay_played_out()) play_pass();
    const std::vector<Start> straight_starts = starts;
    const std::string explosion = "media\\don18_c.wav";  // 0.55 s: 33 passes
    auto explosion_in = [&](int32_t from, int32_t to) {
        for (const Start& s : straight_starts)
            if (s.sound == explosion && s.pass >= from && s.pass < to) return true;
        return false;
    };
    // An explosion up to 25 passes before a snapshot, none from there to the landing 5 passes on.
    int32_t landing = -1;
    for (const Start& s : straight_starts) {
        const int32_t snapshot = (s.pass / SNAPSHOT_EVERY + 1) * SNAPSHOT_EVERY;
        if (s.sound == explosion && snapshot - s.pass <= 25 && snapshot + 5 <= replay_length() &&
            !explosion_in(s.pass + 1, snapshot + 5)) {
            landing = snapshot + 5;
            break;
        }
    }
    if (landing < 0) {
        std::fprintf(stderr, "no explosion just before a snapshot\n");
        std::_Exit(2);
    }
    starts.clear();
    land_replay_at(landing);
    for (const Start& s : starts)
        if (s.sound == explosion) std::_Exit(0);
    std::fprintf(stderr, "landing at pass %d heard no explosion\n", landing);
    std::_Exit(1);
}

class SeekInGoldenReplay : public ::testing::TestWithParam<int> {};

TEST(SeekInAReplay, ALandingHearsTheSoundsStillSoundingThere) {
    golden_text = read_file(std::string(MARVOLT_SOURCE_DIR) + "/tests/replays/stage6.replay");
    EXPECT_EXIT(
        {
            if (chdir(MARVOLT_BUILD_DIR) != 0) std::_Exit(3);
            headless_set_drawing(false);
            pass_end_hook = land_after_an_explosion;
            run_game();
            std::_Exit(5);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_P(SeekInGoldenReplay, LandsOnTheStraightGameAndPlaysOnToTheRecordedEnd) {
    golden_text = read_file(std::string(MARVOLT_SOURCE_DIR) + "/tests/replays/stage" +
                            std::to_string(GetParam()) + ".replay");
    EXPECT_EXIT(
        {
            if (chdir(MARVOLT_BUILD_DIR) != 0) std::_Exit(3);
            headless_set_drawing(false);
            pass_end_hook = watch_and_seek;
            run_game();
            std::_Exit(5);
        },
        ::testing::ExitedWithCode(0), " 0 failures");
}

INSTANTIATE_TEST_SUITE_P(EveryStage, SeekInGoldenReplay, ::testing::Range(1, 7));

}  // namespace
