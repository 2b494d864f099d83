// A name entered with the pad alone, the arcade way: Up/Down turn the letter under the cursor,
// Left/Right move it, the confirm button keeps the name, the aimed-shot button deletes (and on
// an empty name leaves it as it was). The keyboard's keys never turn letters: it types. And the
// pads' stick dead zone, kept in settings.ini.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game.h"
#include "sim_run.h"

namespace {

// The options screen's name row reached with the pad from the title, and its entry opened: C
// (the pad's X) to the options, five times down, Z (the pad's A) opens it. Returns the script;
// `pass` is the next free pass.
std::string open_name_with_pad(int& pass) {
    std::string script = "2 PAD:C\n";
    for (int n = 0; n < 5; ++n) script += std::to_string(6 + 2 * n) + " PAD:DOWN\n";
    script += "16 PAD:Z\n";
    pass = 20;
    return script;
}

// One press of each key, a pass apart, from `pass` on.
std::string presses(const std::vector<std::string>& keys, int& pass) {
    std::string script;
    for (const std::string& key : keys) {
        script += std::to_string(pass) + " PAD:" + key + "\n";
        pass += 2;
    }
    return script;
}

class PadEntry : public ::testing::Test {
protected:
    GameFolder game;
    void SetUp() override { write_file(game.dir.file("media/map01.dat"), stage_map(30)); }
    std::string settings() const { return read_file(game.config("settings.ini")); }
    // The name the settings keep, or "(none)".
    std::string kept_name() const {
        const std::string text = "\n" + settings();
        const size_t at = text.find("\nname=");
        if (at == std::string::npos) return "(none)";
        return text.substr(at + 6, text.find('\n', at + 1) - at - 6);
    }
};

TEST_F(PadEntry, TheOptionsNameIsEnteredWithThePadAlone) {
    // SPACE is the confirm button (the pad's Start), X the aimed shot (the pad's B).
    const struct {
        const char* what;
        const char* name_before;  // in settings.ini, or none
        std::vector<std::string> keys;
        const char* name;  // kept at the end, "(none)" when none
    } cases[] = {
        {"letters made and moved between", nullptr, {"UP", "RIGHT", "UP", "UP", "RIGHT", "DOWN", "SPACE"}, "AB."},
        {"Down from A wraps to the last letter", nullptr, {"UP", "DOWN", "DOWN", "SPACE"}, "_"},
        {"Left goes back to a letter to change it", "Bob", {"LEFT", "LEFT", "UP", "SPACE"}, "Bpb"},
        {"the aimed shot deletes the last letter", "Bob", {"X", "X", "SPACE"}, "B"},
        {"or the letter under the cursor", "Bob", {"LEFT", "LEFT", "X", "SPACE"}, "Bb"},
        {"Right stops at the end of the name", "Al", {"RIGHT", "RIGHT", "UP", "SPACE"}, "AlA"},
        {"Left stops at its start", "Al", {"LEFT", "LEFT", "LEFT", "UP", "SPACE"}, "Bl"},
        {"on an empty name it leaves it as it was", "Bob", {"X", "X", "X", "X"}, "Bob"},
        // Down from the end runs back through . _ - and the space.
        {"a name of spaces alone clears it", "Bob", {"X", "X", "X", "DOWN", "DOWN", "DOWN", "DOWN", "SPACE"},
         "(none)"},
    };
    for (const auto& c : cases) {
        write_file(game.config("settings.ini"), c.name_before ? std::string("name=") + c.name_before + "\n" : "");
        int pass = 0;
        std::string script = open_name_with_pad(pass);
        script += presses(c.keys, pass);
        const SimRun run = game.play(script, pass + 4);
        ASSERT_EQ(run.result.exit_code, 0) << c.what << run.result.err;
        EXPECT_EQ(kept_name(), c.name) << c.what << "\n" << settings();
        EXPECT_EQ(run.at(pass + 3)["game_state"].as_int(), STATE_OPTIONS)
            << c.what << ": the keys that closed the name act on no row";
    }
}

TEST_F(PadEntry, AHeldDirectionRepeatsLikeTheOptionsRows) {
    // Up held 40 passes: the press makes an A, then the repeat at 20, 26, 32 and 38 passes.
    int pass = 0;
    std::string script = open_name_with_pad(pass);
    script += std::to_string(pass) + "-" + std::to_string(pass + 39) + " PAD:UP\n";
    pass += 42;
    script += presses({"SPACE"}, pass);
    const SimRun run = game.play(script, pass + 2);
    ASSERT_EQ(run.result.exit_code, 0) << run.result.err;
    EXPECT_EQ(kept_name(), "E") << settings();
}

TEST_F(PadEntry, TheKeyboardTypesAndItsArrowsTurnNoLetter) {
    int pass = 0;
    std::string script = open_name_with_pad(pass);
    // Keyboard arrows, Space and X while the name is open: keys of typing, not the pad's.
    script += std::to_string(pass) + " TYPE Ace\n";
    script += std::to_string(pass + 2) + " UP\n" + std::to_string(pass + 4) + " X\n" + std::to_string(pass + 6) +
              " SPACE\n";
    // The pad goes on where the keyboard left the name.
    pass += 8;
    script += presses({"UP", "SPACE"}, pass);
    const SimRun run = game.play(script, pass + 2);
    ASSERT_EQ(run.result.exit_code, 0) << run.result.err;
    EXPECT_EQ(kept_name(), "AceA") << settings();
}

TEST_F(PadEntry, AScoreIsSentWithThePadAloneFromTheTitle) {
    write_file(game.config("settings.ini"), "board=http://127.0.0.1:9\n");
    write_file(game.state("replays/20261217-100000-stage1-450.replay"),
               "marvolt-replay 1\ngame " MARVOLT_TEST_VERSION
               "\nstage 1\nspeeds 0\nkeys 1\n0*600\nchecks 0\nend " +
                   std::to_string(STATE_GAME_CLEAR) + " 450 2 600 00000000deadbeef\n");
    // R is the pad's Back (the replays), C its X (send), then the name and Start.
    int pass = 10;
    std::string script = "2 PAD:R\n6 PAD:C\n";
    script += presses({"UP", "RIGHT", "DOWN", "SPACE"}, pass);
    const SimRun run = game.play(script, pass + 2);
    ASSERT_EQ(run.result.exit_code, 0) << run.result.err;
    EXPECT_EQ(kept_name(), "A.") << settings();
    EXPECT_EQ(run.at(pass + 1)["game_state"].as_int(), STATE_REPLAYS);
}

TEST_F(PadEntry, TheDeadZoneIsKeptAndABadOneIgnoredWithANote) {
    const struct {
        const char* line;
        const char* saved;  // after the options screen's save
        const char* note;   // in Log.txt, or none
    } cases[] = {
        {"", "\npad_dead_zone=25\n", nullptr},
        {"pad_dead_zone=40\n", "\npad_dead_zone=40\n", nullptr},
        {"pad_dead_zone = 0\n", "\npad_dead_zone=0\n", nullptr},
        {"pad_dead_zone=90\n", "\npad_dead_zone=90\n", nullptr},
        {"pad_dead_zone=91\n", "\npad_dead_zone=25\n", "settings.ini:1: bad value '91' for pad_dead_zone"},
        {"pad_dead_zone=-5\n", "\npad_dead_zone=25\n", "settings.ini:1: bad value '-5' for pad_dead_zone"},
        {"pad_dead_zone=30%\n", "\npad_dead_zone=25\n", "settings.ini:1: bad value '30%' for pad_dead_zone"},
        {"pad_dead_zone=\n", "\npad_dead_zone=25\n", "settings.ini:1: bad value '' for pad_dead_zone"},
        {"pad_dead_zone=40\npad_dead_zone=big\n", "\npad_dead_zone=40\n",
         "settings.ini:2: bad value 'big' for pad_dead_zone"},
    };
    for (const auto& c : cases) {
        write_file(game.config("settings.ini"), c.line);
        const SimRun run = game.play("0 C\n4 SPACE\n", 8);
        ASSERT_EQ(run.result.exit_code, 0) << c.line << run.result.err;
        EXPECT_NE(settings().find(c.saved), std::string::npos) << c.line << "\n" << settings();
        const std::string log = read_file(game.dir.file("Log.txt"));
        if (c.note) {
            EXPECT_NE(log.find(c.note), std::string::npos) << c.line << "\n" << log;
        } else {
            EXPECT_EQ(log.find("pad_dead_zone"), std::string::npos) << c.line << "\n" << log;
        }
    }
}

}  // namespace
