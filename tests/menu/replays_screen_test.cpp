// The replays list as the screen reads it on arrival: newest first, only replay files, each
// stage's best marked, files that cannot be played kept with the reason, the newest thousand
// and more kept when the folder holds too many.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "game.h"
#include "menu.h"
#include "replay.h"
#include "test_support.h"

namespace {

// A replay's first lines and its outcome: all the list reads of it.
std::string replay_text(int stage, int outcome, int score, int passes,
                        const std::string& version = MARVOLT_TEST_VERSION, int format = 1) {
    // The pass count goes in twice, in the key run and in the end line: stage 1, outcome 4, score
    // 450 and 1600 passes give "0*1600" and "end 4 450 2 1600 00000000deadbeef". Another `version`
    // or `format` makes a file the list must refuse.
    return "marvolt-replay " + std::to_string(format) + "\ngame " + version + "\nstage " +
           std::to_string(stage) + "\nspeeds 0\nkeys 1\n0*" + std::to_string(passes) + "\nchecks 0\nend " +
           std::to_string(outcome) + " " + std::to_string(score) + " 2 " + std::to_string(passes) +
           " 00000000deadbeef\n";
}

// The date leads and the day is padded to two digits, so the order of names is the order of days:
// name_at(3, 2, 1200) is "20261203-120000-stage2-1200.replay". Stage and score here need not match
// the text inside; the damaged files use that to show that the list goes by the text.
std::string name_at(int day, int stage, int score) {
    char name[96];
    snprintf(name, sizeof name, "202612%02d-120000-stage%d-%d.replay", day, stage, score);
    return name;
}

// What one entry of the list must hold. When `problem` is not empty, only the name, the stage,
// `best` and the reason are compared, and the other numbers are fillers. The defaults at the end
// describe a plain game: no practice mark, full speed, no assists.
struct Listed {
    std::string name;
    int stage, outcome, score, passes, best;
    std::string problem;  // a part of the reason
    int practice_from = -1;
    int game_speed = 100, assists = 0;
};

// The files are written in the order given, which may differ from the order expected. A refused
// file keeps its stage if the list had accepted that line before the fault: another game version
// still shows stage 2, while format 2 or stage 9 shows 0.
struct ListCase {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;  // name, text
    std::vector<Listed> expected;                            // newest first
};

// Sixty characters reach past the stage line but stop before the end line, so the entry has stage
// 3 and no outcome.
const std::string CUT = replay_text(3, 4, 100, 60).substr(0, 60);

// A practice game taken over at `from`: its file says so after the stage.
std::string practice_text(int stage, int score, int from) {
    // Outcome 3 and 3000 passes are fixed. The new line goes in just before "speeds", so
    // practice_text(5, 9000, 2460) reads "stage 5", "practice 2460", "speeds 0".
    std::string text = replay_text(stage, 3, score, 3000);
    const size_t speeds = text.find("speeds");
    return text.insert(speeds, "practice " + std::to_string(from) + "\n");
}

// A game played with assists: its file names them after the stage (and a practice mark).
std::string assisted_text(int stage, int score, const std::string& assists) {
    // `assists` goes in as it stands and may hold several lines, such as a practice mark followed
    // by the assists, or a malformed line the list must refuse.
    std::string text = replay_text(stage, 4, score, 600);
    return text.insert(text.find("speeds"), assists + "\n");
}

// In `assists` the hit box counts 1 and the shot edges 2, so both give 3 and a changed speed alone
// gives 0. A stage can have two bests: of the stage 4 games, 500 is best unassisted and 800 best
// assisted, while 900 is passed over as practice. "assists 100" with nothing after it is refused,
// and so are the two words in the wrong order. "my best.replay" comes first because its letter
// sorts after the digits of the dated names.
const ListCase LIST_CASES[] = {
    {"no replays at all", {}, {}},
    {"newest first, with their outcomes and lengths",
     {{name_at(1, 1, 450), replay_text(1, 4, 450, 1600)},
      {name_at(3, 2, 1200), replay_text(2, 3, 1200, 7260)},
      {name_at(2, 6, 90), replay_text(6, 2, 90, 61)}},
     {{name_at(3, 2, 1200), 2, 3, 1200, 7260, 1, ""},
      {name_at(2, 6, 90), 6, 2, 90, 61, 1, ""},
      {name_at(1, 1, 450), 1, 4, 450, 1600, 1, ""}}},
    {"each stage's best: the highest score, the newest of equals, never one that cannot play",
     {{name_at(1, 2, 300), replay_text(2, 3, 300, 600)},
      {name_at(2, 2, 300), replay_text(2, 4, 300, 600)},
      {name_at(3, 2, 100), replay_text(2, 4, 100, 600)},
      {name_at(4, 2, 9000), replay_text(2, 4, 9000, 600, "0.9.0")},
      {name_at(5, 4, 10), replay_text(4, 3, 10, 600)}},
     {{name_at(5, 4, 10), 4, 3, 10, 600, 1, ""},
      {name_at(4, 2, 9000), 2, 0, 0, 0, 0, "made by Marvolt 0.9.0"},
      {name_at(3, 2, 100), 2, 4, 100, 600, 0, ""},
      {name_at(2, 2, 300), 2, 4, 300, 600, 1, ""},
      {name_at(1, 2, 300), 2, 3, 300, 600, 0, ""}}},
    {"a practice game: listed with the pass it was taken over at, never a stage's best",
     {{"20261203-120000-stage5-9000-practice.replay", practice_text(5, 9000, 2460)},
      {name_at(2, 5, 100), replay_text(5, 3, 100, 600)}},
     {{"20261203-120000-stage5-9000-practice.replay", 5, 3, 9000, 3000, 0, "", 2460},
      {name_at(2, 5, 100), 5, 3, 100, 600, 1, ""}}},
    {"assisted games: their assists read, the best of them apart from the stage's unassisted best",
     {{name_at(1, 4, 500), replay_text(4, 4, 500, 600)},
      {name_at(2, 4, 800), assisted_text(4, 800, "assists 50")},
      {name_at(3, 4, 700), assisted_text(4, 700, "assists 100 hitbox shotedges")},
      {name_at(4, 4, 900), assisted_text(4, 900, "practice 30\nassists 80 shotedges")},
      {name_at(5, 4, 100), assisted_text(4, 100, "assists 100")},
      {name_at(6, 4, 100), assisted_text(4, 100, "assists 70 shotedges hitbox")}},
     {{name_at(6, 4, 100), 4, 0, 0, 0, 0, "bad assists"},
      {name_at(5, 4, 100), 4, 0, 0, 0, 0, "bad assists"},
      {name_at(4, 4, 900), 4, 4, 900, 600, 0, "", 30, 80, 2},
      {name_at(3, 4, 700), 4, 4, 700, 600, 0, "", -1, 100, 3},
      {name_at(2, 4, 800), 4, 4, 800, 600, 1, "", -1, 50, 0},
      {name_at(1, 4, 500), 4, 4, 500, 600, 1, ""}}},
    {"practice and assists lines the game would refuse to play, refused in the list too",
     {{name_at(1, 4, 100), assisted_text(4, 100, "practice -5")},
      {name_at(2, 4, 100), assisted_text(4, 100, "practice 30 " + std::string(60, '0'))},
      {name_at(3, 4, 100), assisted_text(4, 100, "assists 70 hitbox " + std::string(60, 'x'))},
      {name_at(4, 4, 100), assisted_text(4, 100, "practice 30\nassists 70" + std::string(60, ' '))},
      {name_at(5, 4, 100), assisted_text(4, 100, "assists 70 hitbox" + std::string(300, ' '))}},
     {{name_at(5, 4, 100), 4, 0, 0, 0, 0, "bad assists"},
      {name_at(4, 4, 100), 4, 0, 0, 0, 0, "bad assists"},
      {name_at(3, 4, 100), 4, 0, 0, 0, 0, "bad assists"},
      {name_at(2, 4, 100), 4, 0, 0, 0, 0, "bad practice mark"},
      {name_at(1, 4, 100), 4, 0, 0, 0, 0, "bad practice mark"}}},
    {"damaged and other files: listed with the reason, or left out when not replays",
     {{name_at(1, 3, 5), "not a replay at all"},
      {name_at(2, 3, 5), CUT},
      {name_at(3, 3, 5), replay_text(3, 4, 5, 60, MARVOLT_TEST_VERSION, 2)},
      {name_at(4, 3, 5), replay_text(9, 4, 5, 60)},
      {name_at(5, 3, 5), replay_text(3, 7, 5, 60)},
      {name_at(6, 3, 5), ""},
      {"notes.txt", "mine"},
      {name_at(7, 3, 5) + ".bad", replay_text(3, 4, 5, 60)},
      {"my best.replay", replay_text(3, 4, 77, 120)}},
     {{"my best.replay", 3, 4, 77, 120, 1, ""},
      {name_at(6, 3, 5), 0, 0, 0, 0, 0, "not a Marvolt replay"},
      {name_at(5, 3, 5), 3, 0, 0, 0, 0, "bad outcome"},
      {name_at(4, 3, 5), 0, 0, 0, 0, 0, "no such stage"},
      {name_at(3, 3, 5), 0, 0, 0, 0, 0, "format 2"},
      {name_at(2, 3, 5), 3, 0, 0, 0, 0, "cut short"},
      {name_at(1, 3, 5), 0, 0, 0, 0, 0, "not a Marvolt replay"}}},
};

class ReplaysList : public ::testing::Test {
protected:
    ScratchDir home;
    std::string folder = home.file("marvolt/replays/");
    EnvironmentGuard environment;
    // The screen looks for marvolt/replays under this folder, so the variable must be set before
    // the screen is opened.
    void SetUp() override { environment.set("XDG_STATE_HOME", home.path.c_str()); }
};

TEST_F(ReplaysList, ShowsEachFileAsItIs) {
    for (const ListCase& c : LIST_CASES) {
        // A fresh folder for each case keeps one case's files out of the next one's list.
        ScratchDir own;
        environment.set("XDG_STATE_HOME", own.path.c_str());
        for (const auto& [name, text] : c.files) write_file(own.file("marvolt/replays/" + name), text);
        // Fills the globals checked below: the state, the count, the entries and the cursor. It
        // runs once per case in the same process, so nothing may be left over from the case
        // before.
        open_replays_screen();
        EXPECT_EQ(game_state, STATE_REPLAYS) << c.what;
        // Stops the test on a wrong count, since the loop below would otherwise read entries this
        // case did not fill.
        ASSERT_EQ(replays_count, static_cast<int>(c.expected.size())) << c.what;
        for (size_t n = 0; n < c.expected.size(); ++n) {
            const ReplayEntry& got = replay_list[n];
            const Listed& want = c.expected[n];
            const std::string where = std::string(c.what) + ", entry " + std::to_string(n);
            EXPECT_EQ(got.name, want.name) << where;
            EXPECT_EQ(got.stage, want.stage) << where;
            EXPECT_EQ(got.best, want.best) << where;
            // An empty reason marks a replay that can be played; only then do its numbers count.
            if (want.problem.empty()) {
                EXPECT_EQ(got.practice_from, want.practice_from) << where;
                EXPECT_EQ(got.game_speed, want.game_speed) << where;
                EXPECT_EQ(got.assists, want.assists) << where;
                EXPECT_STREQ(got.problem, "") << where;
                EXPECT_EQ(got.outcome, want.outcome) << where;
                EXPECT_EQ(got.score, want.score) << where;
                EXPECT_EQ(got.passes, want.passes) << where;
            } else {
                EXPECT_NE(std::string(got.problem).find(want.problem), std::string::npos)
                    << where << ": " << got.problem;
            }
        }
        EXPECT_EQ(replays_cursor, 0) << c.what;
    }
}

TEST_F(ReplaysList, KeepsTheNewestWhenTheFolderHoldsMoreThanItsTable) {
    // A thousand fit; beyond the table's size the oldest are left out, never the newest.
    for (const int files : {1000, REPLAYS_LISTED + 76}) {
        ScratchDir own;
        environment.set("XDG_STATE_HOME", own.path.c_str());
        for (int n = 0; n < files; ++n) {
            char name[96];
            // Six padded digits make the names sort by `n`. The stages go round from 1 to 6 and
            // the score rises with `n`, so a later file of a stage always beats its earlier ones.
            snprintf(name, sizeof name, "20261217-%06d-stage%d-%d.replay", n, n % 6 + 1, n);
            write_file(own.file(std::string("marvolt/replays/") + name), replay_text(n % 6 + 1, 4, n, 600));
        }
        open_replays_screen();
        // The first round must list all 1000 files; the second has 76 more than the table holds
        // and must fill it exactly.
        ASSERT_EQ(replays_count, std::min(files, REPLAYS_LISTED));
        char newest[96];
        // The last file written: with 1000 files it is number 999, and 999 % 6 + 1 makes it stage
        // 4.
        snprintf(newest, sizeof newest, "20261217-%06d-stage%d-%d.replay", files - 1, (files - 1) % 6 + 1,
                 files - 1);
        EXPECT_STREQ(replay_list[0].name, newest);
        // Strictly falling names prove the order and also that no file is listed twice.
        for (int n = 1; n < replays_count; ++n)
            ASSERT_GT(std::string(replay_list[n - 1].name), std::string(replay_list[n].name));
        int bests = 0;
        for (int n = 0; n < replays_count; ++n) bests += replay_list[n].best;
        // One best for each of the six stages. Six files in a row cover each stage once, so
        // together with the loop below this shows that no older entry is marked.
        EXPECT_EQ(bests, 6);
        for (int n = 0; n < 6; ++n)
            EXPECT_EQ(replay_list[n].best, 1) << "the newest six are each stage's best";
    }
}

}  // namespace
