// Pause: a paused pass changes no game state, the game goes on as if there had been no pause,
// the pause is taken on a press (never a held key) or a lost focus, and Esc still quits.
#include <gtest/gtest.h>

#include <string>

#include "sim_run.h"

namespace {

// The state of a pass without what a pause may change: the pass number and the mark itself.
std::string whole_state_of(const Json& state) {
    std::string text;
    for (size_t n = 0; n < state.keys.size(); n++) {
        if (state.keys[n] == "pass" || state.keys[n] == "paused") continue;
        const Json& v = state.values[n];
        text += state.keys[n] + "=" + (v.kind == Json::NUMBER ? std::to_string(v.number) : v.text) + ";";
        for (const Json& item : v.items) text += std::to_string(item.number) + ",";
        for (size_t k = 0; k < v.keys.size(); k++)
            text += v.keys[k] + ":" + std::to_string(v.values[k].number) + ",";
    }
    return text;
}

class Pause : public ::testing::Test {
protected:
    GameFolder game;
    // An enemy every few columns on the ship's row keeps shots, hits and random fire going.
    void SetUp() override {
        std::string row(60, '.');
        for (int c = 20; c < 60; c += 7) row[static_cast<size_t>(c)] = '1';
        write_file(game.dir.file("media/map01.dat"), stage_map(60, {{6, row}}));
    }
};

TEST_F(Pause, APausedGameGoesOnExactlyAsIfNotPaused) {
    const SimRun plain = game.play("0 Z\n1 SPACE\n5-900 Z\n", 900);
    const SimRun paused = game.play("0 Z\n1 SPACE\n5-1000 Z\n300 P\n400 P\n", 1000);
    ASSERT_EQ(plain.result.exit_code, 0) << plain.result.err;
    ASSERT_EQ(paused.result.exit_code, 0) << paused.result.err;

    for (int pass = 0; pass < 300; pass++)
        EXPECT_EQ(whole_state_of(paused.at(pass)), whole_state_of(plain.at(pass))) << pass;
    // Passes 300-399 are paused: the whole state stands still, frame_counter included.
    for (int pass = 300; pass < 400; pass++) {
        EXPECT_EQ(paused.at(pass)["paused"].as_int(), 1) << pass;
        EXPECT_EQ(whole_state_of(paused.at(pass)), whole_state_of(paused.at(300))) << pass;
    }
    EXPECT_EQ(paused.at(300)["frame_counter"].as_int(), 300);
    // The pass of the second press plays, as the 300th would have.
    for (int pass = 400; pass < 1000; pass++) {
        EXPECT_EQ(paused.at(pass)["paused"].as_int(), 0) << pass;
        EXPECT_EQ(whole_state_of(paused.at(pass)), whole_state_of(plain.at(pass - 100))) << pass;
    }
    EXPECT_TRUE(heard(paused, 300, "pause", "music04.wav"));
    EXPECT_TRUE(heard(paused, 400, "resume", "music04.wav"));
    EXPECT_GT(plain.at(899)["score"].as_int(), 0) << "the run should shoot something down";
}

struct PressCase {
    const char* name;
    const char* keys;
    int first_paused;  // -1: never
};

const PressCase PRESS_CASES[] = {
    // Start confirms the stage and is still held as play begins: no pause until pressed anew.
    {"Start held from the stage select", "0 Z\n1-120 START\n", -1},
    {"Start pressed again in play", "0 Z\n1-120 START\n150 START\n", 150},
    {"P held down pauses once", "0 Z\n1 SPACE\n50-200 P\n", 50},
    {"focus lost in play", "0 Z\n1 SPACE\n80 BLUR\n", 80},
    // Taken on the title, a lost focus is gone before play begins.
    {"focus lost on the title", "0 BLUR\n2 Z\n3 SPACE\n", -1},
};

TEST_F(Pause, TakenOnAPressOrALostFocusOnly) {
    for (const PressCase& c : PRESS_CASES) {
        const SimRun run = game.play(c.keys, 300);
        ASSERT_EQ(run.result.exit_code, 0) << c.name << run.result.err;
        const int paused = run.first([](const Json& s) { return s["paused"].as_int() == 1; });
        EXPECT_EQ(paused, c.first_paused) << c.name;
        // Once paused, it stays paused until a pause key is pressed: here, to the end.
        if (paused > 0) {
            EXPECT_EQ(run.at(299)["paused"].as_int(), 1) << c.name;
        }
    }
}

// Esc quits while paused, and so does a pad's Back (a pad has no Esc); R, which shares Back's
// bit on the keyboard, and Back outside the pause do not.
TEST_F(Pause, EscOrThePadsBackQuitsWhilePaused) {
    const struct {
        const char* name;
        const char* keys;
        size_t passes;  // the program's passes: 300 when it went on
        int paused;     // at the pass before
    } cases[] = {
        {"Esc", "0 Z\n1 SPACE\n40 P\n60 ESC\n", 60, 1},
        {"the pad's Back", "0 Z\n1 SPACE\n40 P\n60 PAD:R\n", 60, 1},
        {"R on the keyboard", "0 Z\n1 SPACE\n40 P\n60 R\n", 300, 1},
        {"the pad's Back in play", "0 Z\n1 SPACE\n60 PAD:R\n", 300, 0},
    };
    for (const auto& c : cases) {
        const SimRun run = game.play(c.keys, 300);
        EXPECT_EQ(run.result.exit_code, 0) << c.name << run.result.err;
        ASSERT_EQ(run.states.size(), c.passes) << c.name;
        EXPECT_EQ(run.at(59)["paused"].as_int(), c.paused) << c.name;
    }
}

}  // namespace
