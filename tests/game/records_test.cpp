// Best scores: a record set, kept across runs and never lowered by a worse game; a damaged file
// set aside; a folder that cannot be written costs the records of the run and nothing else.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "sim_run.h"

namespace {

// Stage 1 of 21 columns with one enemy on the ship's row: fire shoots it down (50 points), and
// the map's end clears the stage at pass 657.
class Records : public ::testing::Test {
protected:
    GameFolder game;
    void SetUp() override {
        std::string row(21, '.');
        row[20] = '1';
        write_file(game.dir.file("media/map01.dat"), stage_map(21, {{6, row}}));
    }
    static constexpr const char* SHOOTING = "0 Z\n1 SPACE\n5-600 Z\n";
    static constexpr const char* IDLE = "0 Z\n1 SPACE\n2-600 UP\n";  // away from the enemy
    static constexpr int PASSES = 700;
    int clear_pass(const SimRun& run) const {
        return run.first([](const Json& s) { return s["game_state"].as_int() == 4; });
    }
    std::string log() const { return fs_exists(game.dir.file("Log.txt")) ? read_file(game.dir.file("Log.txt")) : ""; }
};

TEST_F(Records, ABestIsKeptAcrossRunsAndNeverLowered) {
    SimRun first = game.play(SHOOTING, PASSES);
    ASSERT_EQ(first.result.exit_code, 0) << first.result.err;
    const int clear = clear_pass(first);
    ASSERT_GT(clear, 0);
    EXPECT_EQ(first.at(clear)["score"].as_int(), 50);
    EXPECT_EQ(first.at(clear - 1)["best_scores"][0].as_int(), 0);
    EXPECT_EQ(first.at(clear)["best_scores"][0].as_int(), 50);
    EXPECT_NE(read_file(game.data("records.txt")).find("marvolt-records 1\n1 50 1\n2 0 0\n"), std::string::npos);

    // A worse game of the same stage: the best stands, and the file is not even written again.
    const std::string before = read_file(game.data("records.txt"));
    chmod(game.data("records.txt").c_str(), 0444);  // a write would replace it: the mode would go
    SimRun second = game.play(IDLE, PASSES);
    ASSERT_EQ(second.result.exit_code, 0) << second.result.err;
    EXPECT_EQ(second.at(0)["best_scores"][0].as_int(), 50) << "read back at start-up";
    EXPECT_EQ(second.at(PASSES - 1)["best_scores"][0].as_int(), 50);
    struct stat after {};
    stat(game.data("records.txt").c_str(), &after);
    EXPECT_EQ(after.st_mode & 0777, 0444u);
    EXPECT_EQ(read_file(game.data("records.txt")), before);
}

TEST_F(Records, ADamagedFileIsSetAsideAndPlayGoesOn) {
    for (const char* damaged :
         {"not records at all\n", "marvolt-records 1\n7 100 1\n", "marvolt-records 1\n1 -5 0\n",
          "marvolt-records 1\n1 100 2\n", "marvolt-records 2\n", "marvolt-records 1\nassisted 1 5 3\n",
          "marvolt-records 1\nassisted 0 5 1\n", "marvolt-records 1\nassisted\n"}) {
        write_file(game.data("records.txt"), damaged);
        SimRun run = game.play(SHOOTING, PASSES);
        ASSERT_EQ(run.result.exit_code, 0) << damaged << run.result.err;
        EXPECT_EQ(read_file(game.data("records.txt.bad")), damaged);
        EXPECT_EQ(run.at(0)["best_scores"][0].as_int(), 0) << damaged;
        EXPECT_NE(log().find("records.txt is damaged"), std::string::npos) << damaged << log();
        // The game's new record is kept in a fresh file.
        EXPECT_NE(read_file(game.data("records.txt")).find("\n1 50 1\n"), std::string::npos) << damaged;
    }
}

// A game played with assists counts for the assisted records alone, and an unassisted one for the
// others: each list keeps its own best and clear, both read back. A file that never had an
// assisted record is written as before, so an earlier Marvolt still reads it.
TEST_F(Records, AnAssistedGameIsKeptApart) {
    write_file(game.config("settings.ini"), "game_speed=60\n");
    SimRun assisted = game.play(SHOOTING, PASSES);
    ASSERT_EQ(assisted.result.exit_code, 0) << assisted.result.err;
    const int clear = clear_pass(assisted);
    ASSERT_GT(clear, 0);
    EXPECT_EQ(assisted.at(clear)["score"].as_int(), 50);
    EXPECT_EQ(assisted.at(clear)["best_scores"][0].as_int(), 0) << "no unassisted best";
    std::string records = read_file(game.data("records.txt"));
    EXPECT_NE(records.find("marvolt-records 1\n1 0 0\n"), std::string::npos) << records;
    EXPECT_NE(records.find("\nassisted 1 50 1\n"), std::string::npos) << records;

    // Unassisted now: the stage's own best and clear, the assisted best kept as it was.
    write_file(game.config("settings.ini"), "game_speed=100\n");
    SimRun plain = game.play(SHOOTING, PASSES);
    ASSERT_EQ(plain.result.exit_code, 0) << plain.result.err;
    EXPECT_EQ(plain.at(0)["best_scores"][0].as_int(), 0);
    EXPECT_EQ(plain.states.back()["best_scores"][0].as_int(), 50);
    records = read_file(game.data("records.txt"));
    EXPECT_NE(records.find("marvolt-records 1\n1 50 1\n"), std::string::npos) << records;
    EXPECT_NE(records.find("\nassisted 1 50 1\n"), std::string::npos) << records;

    // The hit box alone is an assist too; 50 is no new assisted record, so nothing is written.
    write_file(game.config("settings.ini"), "hit_box=1\n");
    const std::string before = records;
    ASSERT_EQ(game.play(SHOOTING, PASSES).result.exit_code, 0);
    EXPECT_EQ(read_file(game.data("records.txt")), before);
    EXPECT_EQ(log().find("records.txt is damaged"), std::string::npos) << log();

    // Never an assisted record: the file as an earlier Marvolt wrote it.
    std::remove(game.data("records.txt").c_str());
    write_file(game.config("settings.ini"), "");
    ASSERT_EQ(game.play(SHOOTING, PASSES).result.exit_code, 0);
    EXPECT_EQ(read_file(game.data("records.txt")).find("assisted 1"), std::string::npos);
}

TEST_F(Records, AFolderThatCannotBeWrittenKeepsNoRecordsThisRun) {
    // XDG_DATA_HOME is a plain file: no folder can be made in it, whoever runs the test.
    write_file(game.home.file("data"), "");
    SimRun run = game.play(SHOOTING, PASSES);
    ASSERT_EQ(run.result.exit_code, 0) << run.result.err;
    const int clear = clear_pass(run);
    ASSERT_GT(clear, 0) << "the game goes on";
    EXPECT_EQ(run.at(clear)["best_scores"][0].as_int(), 50) << "this run still shows its best";
    EXPECT_FALSE(fs_exists(game.data("records.txt")));
    EXPECT_NE(log().find("best scores are not kept this run"), std::string::npos) << log();
}

}  // namespace
