// The result screens: the game-over explosion chain and the three-second return to the title.
#include <gtest/gtest.h>

#include <cstring>

#include "actors.h"
#include "kit.h"
#include "game.h"
#include "play.h"
#include "stage.h"
#include "state.h"
#include "test_support.h"

namespace {

// These tests call the two result-screen functions directly on globals that the fixture resets,
// with no window or main loop. Each test sets game_state and result_start_ms itself before the
// call, since the start time decides when the screen gives way to the title. What a pass did is
// then read back from the same globals: the state, the blast, the scroll and the enemy slots.
class ResultScreens : public ::testing::Test {
protected:
    void SetUp() override {
        std::memset(map_cells, 0, sizeof map_cells);
        init_player();
        init_enemy_pools();
        stage_no = 2;
        boss_phase = 0;
        map_width = 10;
        scroll_x = 0;
        next_pass_holding(0);
    }
};

struct HoldCase {
    uint32_t elapsed_ms;
    // Zero means the screen under test must stay; the test replaces it with whichever of the two
    // screens it is running.
    int32_t state_after;
};

class ResultHold : public ResultScreens, public ::testing::WithParamInterface<HoldCase> {};

TEST_P(ResultHold, ReturnsToTheTitleOnlyAfterMoreThanThreeSeconds) {
    for (int32_t screen : {STATE_GAME_OVER, STATE_GAME_CLEAR}) {
        game_state = screen;
        // The clock here starts near 0, so most starts lie before a wrap of the clock.
        result_start_ms = NowMilliseconds(0) - GetParam().elapsed_ms;
        if (screen == STATE_GAME_OVER)
            game_over_screen();
        else
            game_clear_screen();
        int32_t expected = GetParam().state_after == STATE_TITLE ? STATE_TITLE : screen;
        EXPECT_EQ(game_state, expected) << "screen " << screen << ", " << GetParam().elapsed_ms << " ms";
    }
}

// The limit is exclusive: 3000 ms still holds the screen, 3001 ms leaves it.
INSTANTIATE_TEST_SUITE_P(Elapsed, ResultHold,
                         ::testing::Values(HoldCase{0, 0}, HoldCase{3000, 0}, HoldCase{3001, STATE_TITLE},
                                           HoldCase{100000, STATE_TITLE}));

TEST_F(ResultScreens, GameOverStartsANewExplosionEverySixteenPasses) {
    game_state = STATE_GAME_OVER;
    result_start_ms = NowMilliseconds(0);
    // With the ship at the origin, the blast's coordinates are the shift itself, so the bounds
    // below need no offset.
    player.x = 0.0f;
    player.y = 0.0f;
    int started = 0;
    for (int pass = 0; pass < 48; pass++) {
        // Read before the call, because the pass that starts an explosion already leaves its life
        // at 15.
        bool fresh = big_blast.life == 0;
        game_over_screen();
        if (fresh) {
            started++;
            EXPECT_EQ(pass % 16, 0) << "an explosion started at pass " << pass;
            EXPECT_GE(big_blast.x, -32.0f);
            EXPECT_LE(big_blast.x, 32.0f);
            EXPECT_GE(big_blast.y, -32.0f);
            EXPECT_LE(big_blast.y, 32.0f);
            EXPECT_EQ(big_blast.x, static_cast<float>(static_cast<int>(big_blast.x))) << "whole-pixel shifts";
        }
        // Pass 0 leaves 15 and pass 15 leaves 0, so pass 16 finds the blast free again.
        EXPECT_EQ(big_blast.life, 15 - pass % 16);
    }
    // Passes 0, 16 and 32; without this count the checks inside the if could be skipped unnoticed.
    EXPECT_EQ(started, 3);
}

TEST_F(ResultScreens, GameOverKeepsTheTerrainScrollingBehind) {
    game_state = STATE_GAME_OVER;
    result_start_ms = NowMilliseconds(0);
    scroll_x = 100;
    game_over_screen();
    EXPECT_EQ(scroll_x, 102);
}

TEST_F(ResultScreens, ClearAfterStageOneShowsNoWreck) {
    stage_no = 1;
    game_state = STATE_GAME_CLEAR;
    result_start_ms = NowMilliseconds(0);
    small_blast.life = 0;
    // A live enemy and an idle blast are set up so that a change to either would show.
    enemies[3].life = 1;
    frame_counter = 8;
    game_clear_screen();
    EXPECT_EQ(enemies[3].life, 1);
    EXPECT_EQ(small_blast.life, 0);
}

}  // namespace
