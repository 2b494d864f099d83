// Replays watched inside a run, through marvolt-sim: from the replays screen (the same game as
// the replay check plays, at 1x and at 8x, back to the list at its end or on X), deleting from
// the list, and the demo of an idle title (after 30 seconds, ended by any key without that key
// acting, writing nothing). The player's own next game starts as if nothing had been watched.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "game.h"
#include "play.h"
#include "settings.h"
#include "sim_run.h"

namespace {

// The states of a watched game: from the pass that confirms its stage to the one that ends it.
std::vector<std::string> watched_game(const SimRun& run) {
    std::vector<std::string> game;
    bool in_game = false;
    for (size_t n = 1; n < run.states.size(); n++) {
        const int before = run.states[n - 1]["game_state"].as_int(),
                  now = run.states[n]["game_state"].as_int();
        // The pass that confirms the stage ends in play already.
        if (now == 2 && (before == 9 || before == 1)) in_game = true;
        if (in_game && run.states[n]["paused"].as_int() == 0) game.push_back(game_of(run.states[n]));
        if (in_game && before == 2 && now != 2) break;
    }
    return game;
}

std::vector<std::string> files_in(const std::string& folder) {
    std::vector<std::string> names;
    if (!std::filesystem::exists(folder)) return names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

const char WATCHED_KEYS[] = "0 Z\n1 SPACE\n5-1000 C\n100-140 DOWN\n200 A\n";
const char WATCHED_NAME[] = "20261217-120000-stage1-250.replay";

// Stage 1 of 40 columns with enemies on the ship's row, and one recorded clear of it.
class Watching : public ::testing::Test {
protected:
    GameFolder game;
    std::string recorded;
    void SetUp() override {
        std::string row(40, '.');
        for (int c = 20; c < 40; c += 5) row[static_cast<size_t>(c)] = '1';
        write_file(game.dir.file("media/map01.dat"), stage_map(40, {{6, row}}));
        const std::string file = game.dir.file("watched.replay");
        ASSERT_EQ(game.play(WATCHED_KEYS, 1100, "--record '" + file + "'").result.exit_code, 0);
        recorded = read_file(file);
        ASSERT_NE(recorded.find("\nend 4 "), std::string::npos) << "the fixture game is a clear";
    }
    void keep_replay(const std::string& name, const std::string& text) const {
        write_file(game.state("replays/" + name), text);
    }
    // The replay check's own states of the recorded game.
    std::vector<std::string> checked_game() const {
        write_file(game.dir.file("checked.replay"), recorded);
        SimRun run;
        run.result = run_command(game.env() + " '" + MARVOLT_SIM + "' --dir '" + game.dir.path +
                                 "' --replay '" + game.dir.file("checked.replay") + "' --state-every 1");
        EXPECT_EQ(run.result.exit_code, 0) << run.result.err;
        std::vector<std::string> states;
        for (Json& line : parse_json_lines(run.result.out)) states.push_back(game_of(line));
        return states;
    }
};

TEST_F(Watching, FromTheListAt1xAnd8xIsTheReplayedGameThenTheListAgain) {
    keep_replay(WATCHED_NAME, recorded);
    const std::vector<std::string> checked = checked_game();
    ASSERT_GT(checked.size(), 500u);
    struct Speed {
        const char* name;
        const char* keys;
        int passes;
        int speed;  // at the end
    };
    const Speed speeds[] = {
        {"1x", "5 R\n10 Z\n", 1300, 1},
        {"8x", "5 R\n10 Z\n20 UP\n30 UP\n40 UP\n50 UP\n", 2700, 8},  // a fourth step stays at 8x
        {"8x, then back to 2x", "5 R\n10 Z\n20 UP\n30 UP\n40 UP\n300 DOWN\n310 DOWN\n", 2700, 2},
    };
    int result_passes_1x = 0;
    for (const Speed& s : speeds) {
        const SimRun run = game.play(s.keys, s.passes);
        ASSERT_EQ(run.result.exit_code, 0) << s.name << run.result.err;
        const std::vector<std::string> watched = watched_game(run);
        ASSERT_EQ(watched.size(), checked.size()) << s.name;
        for (size_t n = 0; n < checked.size(); n++) {
            ASSERT_EQ(watched[n], checked[n]) << s.name << ": the game went another way at replay pass " << n;
        }
        // After the result screen, the list again; faster passes show fewer frames, so the
        // result screen's three seconds take more of them.
        const int cleared = run.first([](const Json& j) { return j["game_state"].as_int() == 4; });
        const int back = run.first(
            [&](const Json& j) { return j["pass"].as_int() > cleared && j["game_state"].as_int() != 4; });
        ASSERT_GT(cleared, 0) << s.name;
        ASSERT_GT(back, 0) << s.name;
        EXPECT_EQ(run.at(back + 1)["game_state"].as_int(), STATE_REPLAYS) << s.name;
        EXPECT_EQ(run.states.back()["game_state"].as_int(), STATE_REPLAYS) << s.name;
        if (s.speed == 1) result_passes_1x = back - cleared;
        EXPECT_GE(back - cleared, (s.speed * 9 / 10) * result_passes_1x)
            << s.name << ": one pass in " << s.speed << " shown";
        EXPECT_LE(back - cleared, (s.speed * 11 / 10 + 1) * result_passes_1x) << s.name;
        // Watching keeps no record and no replay.
        EXPECT_EQ(run.states.back()["best_scores"][0].as_int(), run.at(0)["best_scores"][0].as_int())
            << s.name;
        EXPECT_EQ(files_in(game.state("replays")).size(), 1u) << s.name;
    }
}

TEST_F(Watching, XLeavesForTheListAndHeldDoesNotLeaveTheListToo) {
    keep_replay(WATCHED_NAME, recorded);
    const SimRun run = game.play("5 R\n10 Z\n100 P\n140 P\n200-260 X\n300 X\n", 320);
    ASSERT_EQ(run.result.exit_code, 0) << run.result.err;
    EXPECT_EQ(run.at(99)["game_state"].as_int(), STATE_PLAY);
    EXPECT_EQ(run.at(120)["paused"].as_int(), 1) << "P pauses a replay watched";
    EXPECT_EQ(run.at(150)["paused"].as_int(), 0);
    for (int pass : {200, 230, 260, 299})
        EXPECT_EQ(run.at(pass)["game_state"].as_int(), STATE_REPLAYS) << pass;
    EXPECT_EQ(run.at(300)["game_state"].as_int(), STATE_TITLE) << "a new press of X goes back to the title";
}

TEST_F(Watching, ThePlayersNextGameStartsAsIfNothingWasWatched) {
    keep_replay(WATCHED_NAME, recorded);
    const std::string after_watching = game.dir.file("after.replay"),
                      without = game.dir.file("without.replay");
    // The watched game drew random numbers and changed the shot kind; the player's does not see it.
    game.play("5 R\n10 Z\n700 X\n710 X\n720 Z\n725 SPACE\n730-800 Z\n", 800,
              "--record '" + after_watching + "'");
    game.play("5 R\n710 X\n720 Z\n725 SPACE\n730-800 Z\n", 800, "--record '" + without + "'");
    auto start_of = [](const std::string& text) {
        std::string kept;
        for (const char* line : {"\nspeeds", "\nrandom", "\ncarry", "\nflash", "\nenemies"})  // not the frame
            kept +=
                text.substr(text.find(line), text.find('\n', text.find(line) + 1) - text.find(line)) + "|";
        return kept;
    };
    const std::string a = read_file(after_watching), b = read_file(without);
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    EXPECT_EQ(start_of(a), start_of(b));
}

struct DeleteCase {
    const char* what;
    const char* keys;
    int gone;  // index of the file deleted (newest first), -1 none
};

const DeleteCase DELETE_CASES[] = {
    {"Delete then Z deletes the chosen one", "5 R\n10 DOWN\n15 DEL\n20 Z\n", 1},
    {"Delete alone only asks", "5 R\n10 DEL\n", -1},
    {"X after Delete keeps it, and stays on the list", "5 R\n10 DEL\n15 X\n", -1},
    {"another key after Delete keeps it", "5 R\n10 DEL\n15 UP\n", -1},
    {"the pad's Y asks too", "5 R\n10 A\n15 Z\n", 0},
    {"a damaged one can be deleted", "5 R\n10 DOWN\n14 DOWN\n18 DEL\n22 Z\n", 2},
    {"Page Down reaches the last of a short list", "5 R\n10 PGDN\n15 DEL\n20 Z\n", 2},
    {"Page Up goes back to the first", "5 R\n10 PGDN\n14 PGUP\n18 DEL\n22 Z\n", 0},
    {"Up on the first stays there", "5 R\n10 UP\n15 DEL\n20 Z\n", 0},
    {"Down held while arriving does not move", "0-30 DOWN\n5 R\n20 DEL\n25 Z\n", 0},
};

TEST_F(Watching, DeleteAsksOnceThenDeletesOnlyThatFile) {
    const std::string names[] = {"20261217-120000-stage1-250.replay", "20261216-120000-stage1-250.replay",
                                 "20261215-120000-stage1-0.replay"};
    for (const DeleteCase& c : DELETE_CASES) {
        std::filesystem::remove_all(game.state("replays"));
        keep_replay(names[0], recorded);
        keep_replay(names[1], recorded);
        keep_replay(names[2], "damaged");
        const SimRun run = game.play(c.keys, 40);
        ASSERT_EQ(run.result.exit_code, 0) << c.what << run.result.err;
        EXPECT_EQ(run.states.back()["game_state"].as_int(), STATE_REPLAYS) << c.what;
        for (int n = 0; n < 3; n++)
            EXPECT_EQ(fs_exists(game.state("replays/" + names[n])), n != c.gone)
                << c.what << ": " << names[n];
    }
}

// A game taken over from a replay is played with the replay's assists and the player's: its
// practice replay names the slower speed and every drawing, and it checks as the same game.
TEST_F(Watching, ATakenOverGameCountsTheReplaysAssistsAndThePlayers) {
    std::string assisted = recorded;
    assisted.insert(assisted.find("speeds "), "assists 80 shotedges\n");
    keep_replay(WATCHED_NAME, assisted);
    write_file(game.config("settings.ini"), "game_speed=60\nhit_box=1\n");
    // R opens the list, Z watches, T at pass 300 takes the game over; the player fires on.
    const std::string practice = game.dir.file("practice.replay");
    const SimRun run = game.play("1 R\n5 Z\n300 T\n301-700 Z\n", 720, "--record '" + practice + "'");
    ASSERT_EQ(run.result.exit_code, 0) << run.result.err;
    const std::string text = read_file(practice);
    EXPECT_NE(text.find("\nstage 1\npractice 294\nassists 60 hitbox shotedges\nspeeds "), std::string::npos)
        << text.substr(0, 120);
    write_file(game.dir.file("checked.replay"), text);
    const CommandResult check = run_command(game.env() + " '" + MARVOLT_SIM + "' --dir '" + game.dir.path +
                                            "' --replay '" + game.dir.file("checked.replay") + "'");
    EXPECT_EQ(check.exit_code, 0) << check.err;
}

// The demo: the fixture's clear shipped as the media folder's demo of stage 1.
class Demo : public Watching {
protected:
    void SetUp() override {
        Watching::SetUp();
        write_file(game.dir.file("media/demo1.replay"), recorded);
        write_file(game.config("settings.ini"), "music_volume=3\n");
    }
};

// 30 seconds on the title: two presents a pass there, 16.6667 ms each, so pass 900.
constexpr int IDLE_PASSES = 900;

TEST_F(Demo, StartsAfterThirtyIdleSecondsWithTheMusicAtThePlayersVolume) {
    const SimRun idle = game.play("", 1000);
    const int started = idle.first([](const Json& j) { return j["game_state"].as_int() == STATE_PLAY; });
    EXPECT_GE(started, IDLE_PASSES - 2);
    EXPECT_LE(started, IDLE_PASSES + 2);
    bool music = false;
    for (const Json& s : idle.sounds)
        if (s["op"].text == "start" && s["sound"].text == "media\\music04.wav") {
            music = true;
            EXPECT_EQ(s["volume"].as_int(), (3 * 128 + 5) / 10);
        }
    EXPECT_TRUE(music) << "the demo plays the stage's music";
    // A key on the title starts the wait again.
    const SimRun touched = game.play("500 DOWN\n", 1300);
    EXPECT_EQ(touched.first([](const Json& j) { return j["game_state"].as_int() == STATE_PLAY; }), -1);
}

TEST_F(Demo, AnyKeyEndsItWithoutActingOnTheTitle) {
    for (const char* key : {"Z", "X", "C", "R", "SPACE", "P", "UP", "START"}) {
        const SimRun run = game.play("1000-1010 " + std::string(key) + "\n", 1030);
        ASSERT_EQ(run.at(999)["game_state"].as_int(), STATE_PLAY) << key << ": the demo plays";
        for (int pass = 1000; pass < 1030; pass++)
            ASSERT_EQ(run.at(pass)["game_state"].as_int(), STATE_TITLE) << key << " at pass " << pass;
    }
}

TEST_F(Demo, PlaysToItsEndAndWritesNothing) {
    // The player's own best stands; the demo's clear must not touch it.
    write_file(game.data("records.txt"), "marvolt-records 1\n1 5 0\n");
    const SimRun run = game.play("", 2300);
    const std::vector<std::string> watched = watched_game(run);
    EXPECT_EQ(watched, checked_game()) << "the demo is the replay's own game";
    EXPECT_EQ(run.states.back()["game_state"].as_int(), STATE_TITLE);
    EXPECT_EQ(run.states.back()["best_scores"][0].as_int(), 5);
    std::vector<std::string> written = files_in(game.home.path);
    EXPECT_EQ(written, std::vector<std::string>({"records.txt", "settings.ini"}))
        << "nothing new in the player's folders";
    EXPECT_EQ(read_file(game.data("records.txt")), "marvolt-records 1\n1 5 0\n");
}

}  // namespace
