// Whole games through marvolt-sim on small fixture stages: from the title into play, terrain
// that drains lives, the end of stage 1, a stage whose map is missing, an enemy shot down, a
// stage 2 boss destroyed, and a game over, each back to the title.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "sim_run.h"
#include "test_support.h"

namespace {

class PlayThrough : public ::testing::Test {
protected:
    ScratchDir dir;
    void SetUp() override { write_file(dir.file("media/zako01.pat"), STRAIGHT_LEFT); }
    // The title music needs a loaded sound to be heard starting and stopping.
    void with_sounds() {
        for (const char* name : {"music16.wav", "music04.wav", "power33.wav", "bom35.wav", "don18_c.wav"})
            write_file(dir.file(std::string("media/") + name), tiny_wav());
    }
};

TEST_F(PlayThrough, TitleToStageSelectToPlay) {
    with_sounds();
    write_file(dir.file("media/map01.dat"), stage_map(30));
    SimRun run = play(dir, "0 Z\n1 SPACE\n", 4);
    ASSERT_EQ(run.result.exit_code, 0) << run.result.err;
    ASSERT_EQ(run.states.size(), 4u);
    EXPECT_EQ(run.at(0)["game_state"].as_int(), 5);
    EXPECT_EQ(run.at(1)["game_state"].as_int(), 2) << "the stage loads in the pass that confirms it";
    EXPECT_EQ(run.at(1)["stage_no"].as_int(), 1);
    EXPECT_EQ(run.at(1)["map_width"].as_int(), 30);
    EXPECT_EQ(run.at(1)["scroll_x"].as_int(), -640);
    EXPECT_EQ(run.at(2)["scroll_x"].as_int(), -638);
    EXPECT_EQ(run.at(3)["scroll_x"].as_int(), -636);
    EXPECT_TRUE(heard(run, 1, "stop", "music16.wav"));
    EXPECT_TRUE(heard(run, 1, "start", "power33.wav"));
    EXPECT_TRUE(heard(run, 1, "start", "music04.wav"));
}

TEST_F(PlayThrough, TerrainCostsALifeEveryPassUntilTheGameIsOver) {
    with_sounds();
    // Rows 6 and 7 solid: the ship, resting at (0, 200), meets them as column 0 arrives.
    write_file(dir.file("media/map01.dat"), stage_map(20, {{6, std::string(20, 'A')}, {7, std::string(20, 'A')}}));
    SimRun run = play(dir, "0 Z\n1 SPACE\n", 500);
    ASSERT_EQ(run.result.exit_code, 0) << run.result.err;
    int hit = run.first([](const Json& s) { return s["lives"].as_int() < 3; });
    // The lower hit point x + 40 (row 7) is tested in map column (scroll_x + 40) / 32, truncated
    // toward zero, so column 0 is met at map x -30 already: scroll_x -70, pass 286.
    EXPECT_EQ(hit, 286);
    ASSERT_GT(hit, 0);
    EXPECT_EQ(run.at(hit)["scroll_x"].as_int(), -70);
    EXPECT_EQ(run.at(hit + 1)["lives"].as_int(), 1);
    EXPECT_EQ(run.at(hit + 2)["lives"].as_int(), 0);
    EXPECT_EQ(run.at(hit + 2)["game_state"].as_int(), 2);
    EXPECT_EQ(run.at(hit + 3)["game_state"].as_int(), 3);
    EXPECT_TRUE(heard(run, hit + 3, "stop", "music04.wav"));
    EXPECT_TRUE(heard(run, hit + 3, "start", "bom35.wav"));
    // The game-over screen sets off a new explosion near the ship every 16 passes...
    int over = hit + 3;
    for (int pass = over + 1; pass < over + 49; pass++) {
        const Json& blast = run.at(pass)["big_blast"];
        EXPECT_EQ(blast["life"].as_int(), 15 - (pass - over - 1) % 16) << pass;
        EXPECT_LE(std::abs(blast["x"].number - run.at(pass)["player"]["x"].number), 32.0);
    }
    // ...until, 3000 ms on, the title returns.
    int title = run.first([&](const Json& s) { return s["pass"].as_int() > over && s["game_state"].as_int() == 1; });
    EXPECT_EQ(title - over, 181);
}

TEST_F(PlayThrough, StageOneEndsWithItsMapAndReturnsToTheTitle) {
    with_sounds();
    write_file(dir.file("media/map01.dat"), stage_map(2));
    SimRun run = play(dir, "0 Z\n1 SPACE\n", 600);
    ASSERT_EQ(run.result.exit_code, 0) << run.result.err;
    // From -640 to 2 x 32 at 2 pixels a pass: 352 play passes, the first being pass 2.
    int clear = run.first([](const Json& s) { return s["game_state"].as_int() == 4; });
    EXPECT_EQ(clear, 353);
    EXPECT_TRUE(heard(run, clear, "stop", "music04.wav"));
    for (int pass = clear; pass < clear + 40; pass++)
        EXPECT_EQ(run.at(pass)["small_blast"]["life"].as_int(), 0) << "stage 1 has no boss to break apart";
    int title = run.first([&](const Json& s) { return s["pass"].as_int() > clear && s["game_state"].as_int() == 1; });
    // More than 3000 ms at 16.6667 ms a pass: the 181st pass after the clear.
    EXPECT_EQ(title - clear, 181);
    EXPECT_TRUE(heard(run, title, "start", "music16.wav"));
    EXPECT_EQ(run.at(title)["lives"].as_int(), 3);
}

TEST_F(PlayThrough, MissingMapKeepsTheStageSelectAndRetries) {
    SimRun run = play(dir, "0 Z\n1 SPACE\n", 6);
    ASSERT_EQ(run.result.exit_code, 0) << run.result.err;
    for (int pass = 1; pass < 6; pass++) {
        EXPECT_EQ(run.at(pass)["game_state"].as_int(), 5);
        EXPECT_EQ(run.at(pass)["stage_confirmed"].as_int(), 1);
    }
    size_t lines = 0;
    for (size_t at = run.result.err.find("map.dat読み込みエラー"); at != std::string::npos;
         at = run.result.err.find("map.dat読み込みエラー", at + 1))
        lines++;
    EXPECT_EQ(lines, 5u) << "one try per pass since the confirmation";
}

TEST_F(PlayThrough, EnemyEntersAtItsColumnMovesByItsPatternAndIsShotDown) {
    with_sounds();
    std::string row(30, '.');
    row[25] = '1';  // kind 0, straight left at speed code 2
    write_file(dir.file("media/map01.dat"), stage_map(30, {{6, row}}));
    SimRun run = play(dir, "0 Z\n1 SPACE\n420-700 Z\n", 700);
    ASSERT_EQ(run.result.exit_code, 0) << run.result.err;
    int enters = run.first([](const Json& s) { return s["enemies"].size() > 0; });
    ASSERT_GT(enters, 0);
    // Released as column 25's left edge reaches x 640 (scroll_x 160), then moved once.
    EXPECT_EQ(run.at(enters)["scroll_x"].as_int(), 162);
    const Json& enemy = run.at(enters)["enemies"][0];
    double step = run.at(enters)["speed_table"][2].number;
    EXPECT_FLOAT_EQ(static_cast<float>(enemy["x"].number), static_cast<float>(640.0 - step));
    EXPECT_EQ(enemy["y"].as_int(), 192);
    EXPECT_EQ(enemy["aux_a"].as_int(), 0);
    const Json& later = run.at(enters + 1)["enemies"][0];
    EXPECT_FLOAT_EQ(static_cast<float>(later["x"].number), static_cast<float>(static_cast<float>(640.0 - step) - step));

    int scored = run.first([](const Json& s) { return s["score"].as_int() > 0; });
    ASSERT_GT(scored, enters);
    EXPECT_EQ(run.at(scored)["score"].as_int(), 50);
    EXPECT_EQ(run.at(scored)["enemies"].size(), 0u);
    EXPECT_EQ(run.at(scored)["small_blast"]["life"].as_int(), 15) << "started and drawn once";
    EXPECT_TRUE(heard(run, scored, "start", "don18_c.wav"));
}

// Holds for a ship that sits at the left edge and keeps its volleys level with the boss, whose
// path (frames, dx, dy per step) it knows, from the pass the boss appears.
std::string chase_boss_keys(int boss_pass, int passes) {
    const int path[9][3] = {{50, 0, 2},  {50, -2, 2}, {80, -2, 0}, {50, -2, -2}, {60, 0, -2},
                            {50, 2, -2}, {80, 2, 0},  {50, 2, 2},  {10, 0, 2}};
    std::string keys;
    double boss_y = 200, ship_y = 200;
    int step = 0, timer = path[0][0];
    for (int pass = boss_pass; pass < boss_pass + passes; pass++) {
        double want = boss_y - 16;  // both shots of a volley then cross the body's hit box
        std::string held = "Z";
        if (ship_y < want - 2) {
            held += "+DOWN";
            ship_y = std::min(320.0, ship_y + 4);
        } else if (ship_y > want + 2) {
            held += "+UP";
            ship_y = std::max(0.0, ship_y - 4);
        }
        keys += std::to_string(pass) + " " + held + "\n";
        boss_y += path[step][2];
        if (timer > 0) {
            timer--;
        } else {
            step = (step + 1) % 9;
            timer = path[step][0];
        }
    }
    return keys;
}

TEST_F(PlayThrough, StageTwoBossEntersTurnsFiresAndFallsIntoTheClearScreen) {
    with_sounds();
    write_file(dir.file("media/map02.dat"), stage_map(1));
    // Stage 2 is right of stage 1. A tops the stock up to 20: 60 spare lives at the boss.
    const int boss_pass = 338;  // scroll_x from -640 reaches the map's end, 32, in pass 338
    SimRun run = play(dir, "0 Z\n1 RIGHT\n2 SPACE\n3 A\n" + chase_boss_keys(boss_pass, 1200), 1300, "--seed 7");
    ASSERT_EQ(run.result.exit_code, 0) << run.result.err;

    const Json& enters = run.at(boss_pass);
    ASSERT_EQ(enters["game_state"].as_int(), 2);
    EXPECT_EQ(enters["scroll_x"].as_int(), 10000);
    EXPECT_EQ(enters["lives"].as_int(), 63);
    EXPECT_EQ(enters["special_stock"].as_int(), 0);
    EXPECT_EQ(enters["boss_x"].number, 500.0);
    EXPECT_EQ(enters["boss_y"].number, 202.0) << "moved in its first pass";
    ASSERT_EQ(enters["enemies"].size(), 25u);
    EXPECT_EQ(enters["enemies"][0]["life"].as_int(), 20);

    // The cross turns a degree a pass: the innermost upper satellite swings right.
    double satellite_x = run.at(boss_pass)["enemies"][1]["x"].number;
    EXPECT_GT(run.at(boss_pass + 30)["enemies"][1]["x"].number, satellite_x + 10);

    int fired = run.first([&](const Json& s) { return s["pass"].as_int() >= boss_pass && s["enemy_shots"].size() > 0; });
    EXPECT_GT(fired, 0) << "the arm tips fire";

    int clear = run.first([](const Json& s) { return s["game_state"].as_int() == 4; });
    ASSERT_GT(clear, boss_pass) << "the boss was not destroyed";
    EXPECT_EQ(run.at(clear)["score"].as_int() % 50, 0);
    EXPECT_TRUE(heard(run, clear, "stop", "music04.wav"));
    // The wreck: one part a time on every 8th pass, until none is left.
    size_t parts = run.at(clear)["enemies"].size();
    int title = run.first([&](const Json& s) { return s["pass"].as_int() > clear && s["game_state"].as_int() == 1; });
    ASSERT_GT(title, clear);
    EXPECT_EQ(title - clear, 181);
    size_t removed = 0;
    for (int pass = clear + 1; pass <= title; pass++) removed += pass % 8 == 0;  // frame_counter = pass
    EXPECT_EQ(run.at(title)["enemies"].size(), parts - removed);
}

}  // namespace
