// The stage frame's order: a hit costs a life every pass, the game-over test outranks a clear,
// and the end of the map hands over to the boss (or, on stage 1, to the clear screen).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "actors.h"
#include "headless.h"
#include "kit.h"
#include "game.h"
#include "play.h"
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

}  // namespace
