// The stage frame's order: a hit costs a life every pass, the game-over test outranks a clear,
// and the end of the map hands over to the boss (or, on stage 1, to the clear screen).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "actors.h"
#include "game.h"
#include "headless.h"
#include "kit.h"
#include "play.h"
#include "sim_run.h"
#include "stage.h"
#include "state.h"
#include "test_support.h"

namespace {

class StageFrame : public ::testing::Test {
protected:
    void SetUp() override {
        for (int j = 0; j < 20; j++) speed_table[j] = static_cast<float>(j);
        std::memset(map_cells, 0, sizeof map_cells);
        init_player();
        init_enemy_pools();
        game_state = STATE_PLAY;
        stage_no = 2;
        boss_phase = 0;
        lives = 3;
        special_stock = 3;
        score = 0;
        scroll_step = 2;
        next_pass_holding(0);
    }

    // A one-column map with terrain where the ship's top-left hit point will be after the scroll.
    void put_ship_on_terrain() {
        map_width = 1;
        map_cells[6][0] = 'A';
        player.x = 100.0f;
        player.y = 200.0f;
        scroll_x = -108;  // advances to -106: the hit point (x + 8) lands on map x 2, column 0
    }
};

TEST_F(StageFrame, EveryPassOnTerrainCostsALifeUntilTheGameIsOver) {
    put_ship_on_terrain();
    std::vector<int> lives_seen;
    for (int pass = 0; pass < 4 && game_state == STATE_PLAY; pass++) {
        scroll_x = -108;
        play_frame();
        lives_seen.push_back(lives);
    }
    EXPECT_EQ(lives_seen, (std::vector<int>{2, 1, 0, 0}));
    EXPECT_EQ(game_state, STATE_GAME_OVER);
    EXPECT_EQ(result_start_ms, NowMilliseconds(0));
}

TEST_F(StageFrame, EndOfTheMapTurnsStockIntoLivesAndStartsTheBossAtOnce) {
    map_width = 1;
    scroll_x = 30;  // draw_field moves it onto the end of the map, 32
    special_stock = 2;
    lives = 1;
    play_frame();
    EXPECT_EQ(scroll_x, 10000);
    EXPECT_EQ(lives, 7);
    EXPECT_EQ(special_stock, 0);
    EXPECT_EQ(enemies[0].life, 20);  // the stage 2 boss body
    EXPECT_EQ(boss_y, 202.0f) << "the boss moves in the very pass its phase begins";
    EXPECT_EQ(game_state, STATE_PLAY);
}

TEST_F(StageFrame, StageOneEndsWithTheMap) {
    stage_no = 1;
    map_width = 1;
    scroll_x = 30;
    play_frame();
    EXPECT_EQ(game_state, STATE_GAME_CLEAR);
    EXPECT_NE(scroll_x, 10000);
}

TEST_F(StageFrame, AHitWithNoLifeLeftOutranksTheBossesDestruction) {
    map_width = 1;
    scroll_x = 30;
    play_frame();  // the boss phase begins
    enemies[0].life = 0;  // the body falls in the next pass...
    lives = 0;
    Actor& bullet = enemy_shots[0];  // ...while a resting bullet sits on the ship
    bullet.life = 1;
    bullet.x = player.x + 20;
    bullet.y = player.y + 10;
    bullet.aux_a = bullet.aux_b = 0;
    play_frame();
    EXPECT_EQ(game_state, STATE_GAME_OVER);
    EXPECT_EQ(lives, 0);
}

TEST_F(StageFrame, WideMapScrollsThroughTheBossMarkWithoutStartingTheBoss) {
    map_width = 400;  // 12800 pixels: the scroll itself passes 10000
    scroll_x = 9998;
    enemies[0].life = 0;
    play_frame();
    play_frame();
    EXPECT_EQ(scroll_x, 10002);
    EXPECT_EQ(boss_phase, 0);
    EXPECT_EQ(enemies[0].life, 0) << "no boss was built";
    EXPECT_EQ(game_state, STATE_PLAY);
}

// The hit box the player may ask to see, in the simulator's frame shots of real play, at a table
// of the ship's places (the corners it is held in, and between whole pixels): its yellow edge is
// exactly the edge of the rectangle the hit test takes, found here by the hit test itself, with a
// black ring inside it, and not one pixel outside that rectangle differs from the same frame
// without it. At the right edge the rectangle reaches past the screen, and so does its drawing.
TEST(HitBoxShown, IsDrawnExactlyOverTheRectangleTheHitTestTakes) {
    GameFolder game;
    write_file(game.dir.file("media/map01.dat"), stage_map(80));
    // Into the top-left corner, then right, down, to the right edge, the bottom, and back left.
    const std::string keys =
        "0 Z\n1 SPACE\n2-60 UP+LEFT\n61-65 RIGHT\n66-70 DOWN\n71-230 RIGHT\n231-330 DOWN\n"
        "331-335 LEFT\n336-338 UP\n339-500 LEFT\n";
    const int shots[] = {60, 65, 70, 230, 330, 335, 338, 500};
    std::string shot_options = " --state-at ";
    for (int pass : shots) shot_options += std::to_string(pass) + (pass == shots[7] ? "" : ",");
    std::vector<std::vector<uint32_t>> with, without;
    std::vector<Json> states;
    for (const bool shown : {true, false}) {
        write_file(game.config("settings.ini"), shown ? "hit_box=1\n" : "hit_box=0\n");
        std::string options = shot_options;
        for (int pass : shots)
            options += " --shot " + std::to_string(pass) + ":" + game.dir.file(std::to_string(pass) + ".png");
        write_file(game.dir.file("keys"), keys);
        const CommandResult run =
            run_command(game.env() + " '" MARVOLT_SIM "' --dir '" + game.dir.path + "' --input '" +
                        game.dir.file("keys") + "' --passes 501" + options);
        ASSERT_EQ(run.exit_code, 0) << run.err;
        if (shown) states = parse_json_lines(run.out);
        for (int pass : shots) {
            (shown ? with : without).push_back(read_frame_shot(game.dir.file(std::to_string(pass) + ".png")));
            ASSERT_EQ((shown ? with : without).back().size(), 640u * 480u) << "pass " << pass;
        }
    }
    ASSERT_EQ(states.size(), std::size(shots));
    bool at_left = false, at_right = false, at_top = false, at_bottom = false, between = false;
    for (size_t n = 0; n < std::size(shots); n++) {
        const float x = static_cast<float>(states[n]["player"]["x"].number);
        const float y = static_cast<float>(states[n]["player"]["y"].number);
        at_left |= x == 0.0f, at_right |= x == 608.0f, at_top |= y == 0.0f, at_bottom |= y == 320.0f;
        between |=
            x != static_cast<float>(static_cast<int>(x)) && y != static_cast<float>(static_cast<int>(y));
        // The pixels the ship's hit test takes: a one-pixel actor at each, tested against it.
        Actor ship{};
        ship.x = x, ship.y = y, ship.width = 48, ship.height = 32, ship.hit_width = 32, ship.hit_height = 20;
        ship.hit_rule = HIT_NONE, ship.life = 1;
        const auto hit = [&](int px, int py) {
            Actor probe{};
            probe.x = static_cast<float>(px), probe.y = static_cast<float>(py);
            probe.width = probe.height = probe.hit_width = probe.hit_height = 1;
            probe.hit_rule = HIT_NONE, probe.life = 1;
            return hit_test(ship, probe) == 1;
        };
        // Beyond the screen's sides too: a ship at the right edge is hit by what is off the screen.
        int left = 1 << 20, right = -(1 << 20), top = 1 << 20, bottom = -(1 << 20);
        for (int py = -64; py < 480 + 64; py++)
            for (int px = -64; px < 640 + 64; px++)
                if (hit(px, py))
                    left = std::min(left, px), right = std::max(right, px), top = std::min(top, py),
                    bottom = std::max(bottom, py);
        const std::string where =
            "pass " + std::to_string(shots[n]) + ", ship at " + std::to_string(x) + "," + std::to_string(y);
        ASSERT_GT(right - left, 4) << where;
        ASSERT_GT(bottom - top, 4) << where;
        for (int py = 0; py < 480; py++) {
            for (int px = 0; px < 640; px++) {
                const size_t at = static_cast<size_t>(py) * 640 + static_cast<size_t>(px);
                const bool inside = px >= left && px <= right && py >= top && py <= bottom;
                ASSERT_EQ(inside, hit(px, py)) << where << ": the hit test's pixels are a rectangle";
                const bool edge = inside && (px == left || px == right || py == top || py == bottom);
                const bool ring = inside && !edge &&
                                  (px == left + 1 || px == right - 1 || py == top + 1 || py == bottom - 1);
                if (edge)
                    ASSERT_EQ(with[n][at], 0xFFFF00u) << where << ": its edge at " << px << "," << py;
                else if (ring)
                    ASSERT_EQ(with[n][at], 0x000000u) << where << ": the ring inside at " << px << "," << py;
                else
                    ASSERT_EQ(with[n][at], without[n][at]) << where << ": drawn at " << px << "," << py;
            }
        }
    }
    EXPECT_TRUE(at_left && at_right && at_top && at_bottom && between) << "the table reaches every edge";
}

}  // namespace
