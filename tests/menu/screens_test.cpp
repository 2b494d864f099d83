// The title, instructions and stage-select screens: counters put back, the cursor's key
// timers, and the confirmation that loads a stage.
#include <gtest/gtest.h>
#include <unistd.h>

#include <vector>

#include "actors.h"
#include "kit.h"
#include "game.h"
#include "input.h"
#include "menu.h"
#include "stage.h"
#include "state.h"
#include "test_support.h"

namespace {

// The next loop pass with `pad_bits` held, read as the main loop reads it.
void pass_holding(int pad_bits) {
    // The keys have to be set before the read: the screens take no input as arguments, so a pass
    // sees whatever this read left for them.
    next_pass_holding(pad_bits);
    read_pass_input();
}


// The screens work on global variables, so each test starts from one known state: cursor on column
// 1, row 1, nothing confirmed.
class Screens : public ::testing::Test {
protected:
    void SetUp() override {
        game_state = STATE_STAGE_SELECT;
        select_column = 1;
        select_row = 1;
        // A timer still running from an earlier test would swallow the first press of the next
        // one.
        key_timer_down = key_timer_up = key_timer_left = key_timer_right = 0;
        stage_no = 0;
        stage_confirmed = 0;
    }
    // One stage-select pass with `pad_bits` held.
    void select_pass(int pad_bits) {
        pass_holding(pad_bits);
        stage_select_screen();
    }
};

TEST_F(Screens, TitlePutsEveryCounterBackOnEveryPass) {
    // Apart from the shot kind, each counter starts at a value the title must change, so a reset
    // left out shows up below.
    lives = 0;
    special_stock = 20;
    score = 1234;
    extend_points = 950;
    stage_no = 4;
    stage_confirmed = 1;
    howto_page = 1;
    select_column = 2;
    select_row = 3;
    target_x = 77;
    target_y = 88;
    aimed_cooldown = 40;
    shot_kind = SHOT_DIAGONAL;
    game_state = STATE_TITLE;
    pass_holding(0);
    title_screen();
    EXPECT_EQ(lives, 3);
    EXPECT_EQ(special_stock, 3);
    EXPECT_EQ(score, 0);
    EXPECT_EQ(extend_points, 0);
    EXPECT_EQ(stage_no, 0);
    EXPECT_EQ(stage_confirmed, 0);
    EXPECT_EQ(howto_page, 0);
    EXPECT_EQ(select_column, 1);
    EXPECT_EQ(select_row, 1);
    EXPECT_EQ(target_x, 0);
    EXPECT_EQ(target_y, 0);
    EXPECT_EQ(aimed_cooldown, 0);
    EXPECT_EQ(shot_kind, SHOT_DIAGONAL) << "the shot kind carries over into the next game";
    EXPECT_EQ(game_state, STATE_TITLE);
}

TEST_F(Screens, StartAndInstructionsTogetherPrepareAGameThenShowInstructions) {
    game_state = STATE_TITLE;
    player.x = 300;
    scroll_x = 500;
    // A leftover enemy and the moved player and scroll show that the new game was really prepared,
    // not just the screen changed.
    enemies[7].life = 1;
    // Both buttons act in the same pass: the preparation still runs, and the instructions decide
    // the final game_state.
    pass_holding(PAD_B1 | PAD_B2);
    title_screen();
    EXPECT_EQ(game_state, STATE_HOW_TO_PLAY);
    EXPECT_EQ(player.x, 0.0f);
    EXPECT_EQ(player.y, 200.0f);
    EXPECT_EQ(scroll_x, -640);
    EXPECT_EQ(enemies[7].life, 0);
}

TEST_F(Screens, InstructionPagesTurnAndSpaceReturnsToPageOne) {
    game_state = STATE_HOW_TO_PLAY;
    howto_page = 0;
    pass_holding(PAD_RIGHT);
    how_to_play_screen();
    EXPECT_EQ(howto_page, 1);
    pass_holding(PAD_LEFT);
    how_to_play_screen();
    EXPECT_EQ(howto_page, 0);
    // Back to page 1 first, so that the 0 expected after PAD_B10 is a real change.
    pass_holding(PAD_RIGHT);
    how_to_play_screen();
    pass_holding(PAD_B10);
    how_to_play_screen();
    EXPECT_EQ(howto_page, 0);
    EXPECT_EQ(game_state, STATE_TITLE);
}

TEST_F(Screens, HeldRightTogglesTheColumnEveryFivePasses) {
    std::vector<int> columns;
    for (int pass = 0; pass < 12; pass++) {
        select_pass(PAD_RIGHT);
        columns.push_back(select_column);
    }
    // Pass 0 toggles to column 2 and arms the timer to 5, which that pass already counts down to
    // 4. It reaches 0 at the end of pass 4, so the next toggles come on passes 5 and 10.
    EXPECT_EQ(columns, (std::vector<int>{2, 2, 2, 2, 2, 1, 1, 1, 1, 1, 2, 2}));
}

TEST_F(Screens, HeldDownMovesOneRowAndANewPressWaitsForTheTimer) {
    // Unlike the columns, a held row key keeps its timer armed. The last held pass leaves 9 on it:
    // 8 free passes leave 1 and block the press, 9 leave 0 and let it through.
    for (int pass = 0; pass < 30; pass++) select_pass(PAD_DOWN);
    EXPECT_EQ(select_row, 2);
    // Released for 8 passes: the timer has not run out, so the next press moves nothing...
    for (int pass = 0; pass < 8; pass++) select_pass(0);
    select_pass(PAD_DOWN);
    EXPECT_EQ(select_row, 2);
    // ...and re-arms it: 9 passes up, then the press moves.
    for (int pass = 0; pass < 9; pass++) select_pass(0);
    select_pass(PAD_DOWN);
    EXPECT_EQ(select_row, 3);
}

TEST_F(Screens, RowsAndColumnsWrapAround) {
    select_pass(PAD_UP);
    EXPECT_EQ(select_row, 3);
    // Cleared so that the Down press does not depend on what the earlier pass left on its timer.
    key_timer_down = 0;
    select_pass(PAD_DOWN);
    EXPECT_EQ(select_row, 1);
    // Left and right together toggle twice: the column stays, both timers are armed.
    select_pass(PAD_LEFT | PAD_RIGHT);
    EXPECT_EQ(select_column, 1);
    EXPECT_EQ(key_timer_left, 4);  // armed to 5, then this pass's countdown
    EXPECT_EQ(key_timer_right, 4);
}

TEST_F(Screens, ConfirmingPicksTheStageUnderTheCursorAfterThisPassesMoves) {
    select_column = 2;
    select_row = 2;
    // Down takes the cursor from row 2 to row 3 before the confirmation is read, so stage 6 is
    // picked; reading it first would pick the stage of row 2.
    select_pass(PAD_DOWN | PAD_B10);
    EXPECT_EQ(stage_no, 6);
    EXPECT_EQ(stage_confirmed, 1);
}

TEST_F(Screens, FailedStageLoadKeepsTheStageSelectAndRetries) {
    ScratchDir dir;
    // The map is looked up relative to the working directory, and the empty folder makes the load
    // fail.
    ASSERT_EQ(chdir(dir.path.c_str()), 0);
    stage_no = 3;
    stage_confirmed = 1;
    EXPECT_EQ(load_selected_stage(), 0);
    EXPECT_EQ(game_state, STATE_STAGE_SELECT);

    write_file(dir.file("media/map03.dat"), "2\r\n..\r\n..\r\n..\r\n..\r\n..\r\n..\r\n..\r\n..\r\n..\r\n..\r\n..\r\n");
    // Nothing is confirmed again before this call, so it succeeds only if the failed try left the
    // request standing.
    EXPECT_EQ(load_selected_stage(), 2);
    EXPECT_EQ(game_state, STATE_PLAY);
    // The working directory belongs to the whole process, so it is moved out of the scratch folder
    // before later tests run.
    ASSERT_EQ(chdir("/"), 0);
}

TEST_F(Screens, NothingConfirmedLoadsNothing) {
    EXPECT_EQ(load_selected_stage(), 0);
    EXPECT_EQ(game_state, STATE_STAGE_SELECT);
}

}  // namespace
