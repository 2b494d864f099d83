// Player shots: the kind chosen by the buttons, the aimed stock, volleys and their pacing, aiming,
// and flight until the shots leave the screen.
#include "actors_fixture.h"

namespace {

// The fixture puts the ship at (100, 200) in a freshly reset state, so a volley starts 24 to the
// right of it and 16 above and below. Tests driven by a table call SetUp() again for each row, or
// a cooldown or a shot left by one row would spoil the next.
class PlayerShotsTest : public ::testing::Test {
   protected:
    void SetUp() override {
        reset_actor_state();
        init_player();
        // Set after init_player(), which puts the ship at x 0 itself.
        player.x = 100;
        player.y = 200;
    }
    // One pass of the stage with `pad` held.
    static void pass(int pad) {
        // The buttons must be handed over first, since update_player_shots() chooses the kind and
        // fires from them in the same call.
        next_pass(pad);
        update_player_shots();
    }
    static int shots_in_flight() {
        int n = 0;
        for (const Actor& shot : player_shots) n += shot.life > 0;
        return n;
    }
};

TEST_F(PlayerShotsTest, AVolleyPlacesTwoShotsBesideTheShip) {
    pass(PAD_B1);
    // Placed at (124, 184) and (124, 216), then moved once before being drawn.
    EXPECT_EQ(player_shots[0].life, 1);
    EXPECT_EQ(player_shots[0].x, 134.0f);
    EXPECT_EQ(player_shots[0].y, 184.0f);
    EXPECT_EQ(player_shots[0].aux_c, SHOT_STRAIGHT);
    EXPECT_EQ(player_shots[1].life, 1);
    EXPECT_EQ(player_shots[1].x, 134.0f);
    EXPECT_EQ(player_shots[1].y, 216.0f);
    EXPECT_EQ(shots_in_flight(), 2);
    // Nine passes are left to wait after the one that fired, which makes a volley every tenth
    // pass.
    EXPECT_EQ(fire_cooldown, 9);
}

TEST_F(PlayerShotsTest, AFullPoolLimitsTheVolleyButStillSetsTheCooldown) {
    struct {
        int busy;
        int fired;
    } const cases[] = {{19, 1}, {20, 0}};
    for (const auto& c : cases) {
        SetUp();
        for (int n = 0; n < c.busy; ++n) {
            player_shots[n].life = 1;
            player_shots[n].x = 300;
            player_shots[n].y = 100;
            player_shots[n].aux_c = 99;  // a kind that does not move
        }
        pass(PAD_B1);
        EXPECT_EQ(shots_in_flight(), c.busy + c.fired) << c.busy;
        if (c.fired) {
            // Slot 19 is the one free slot. It gets the upper shot, so the pair is placed from the
            // top and the lower one is dropped.
            EXPECT_EQ(player_shots[19].y, 184.0f);  // the upper shot
        }
        EXPECT_EQ(player_shots[0].x, 300.0f) << c.busy;
        EXPECT_EQ(fire_cooldown, 9) << c.busy;
    }
}

TEST_F(PlayerShotsTest, HoldingFireGivesOneVolleyEveryTenPasses) {
    // Volleys fall on passes 1, 11 and 21. The first has moved 21 times by then and is at 124 +
    // 210 = 334, well inside the screen, so no shot has dropped out of the count.
    const int expected[] = {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 6};
    for (int n = 0; n < 21; ++n) {
        pass(PAD_B1);
        EXPECT_EQ(shots_in_flight(), expected[n]) << "pass " << n + 1;
    }
    // The cooldown runs down without a button too.
    for (int n = 0; n < 9; ++n) pass(0);
    // Pass 21 left the cooldown at 9, and nine idle passes take it to 0, so the next press fires
    // at once.
    EXPECT_EQ(fire_cooldown, 0);
    pass(PAD_B1);
    EXPECT_EQ(shots_in_flight(), 8);
}

// One row: the buttons held, the stock, aimed cooldown and kind before the pass, the same three
// after it, and how many shots it placed.
struct KindCase {
    const char* what;
    int pad;
    int32_t stock, cooldown, kind;
    int32_t kind_after, stock_after, cooldown_after;
    int fired;
};

// The buttons are looked at in the order B1, B2, B3, B4, and a later one can undo the choice of an
// earlier one but not what it cost. B2 with stock 2 and cooldown 0 takes a unit (1 left) and sets
// 80; with cooldown 10 it just counts down to 9; with no stock it leaves the cooldown alone and
// chooses the straight kind. B4 sets the stock to 20 too late to help B2 in the same pass.
TEST_F(PlayerShotsTest, ButtonsChooseTheKindInOrder) {
    const KindCase cases[] = {
        {"B1 straight", PAD_B1, 3, 0, SHOT_DIAGONAL, SHOT_STRAIGHT, 3, 0, 2},
        {"B2 spends a unit", PAD_B2, 2, 0, SHOT_STRAIGHT, SHOT_AIMED, 1, 80, 2},
        {"B2 counts the unit down", PAD_B2, 1, 5, SHOT_STRAIGHT, SHOT_AIMED, 1, 4, 2},
        {"B2 without stock falls back", PAD_B2, 0, 5, SHOT_AIMED, SHOT_STRAIGHT, 0, 5, 2},
        {"B3 overrides B2 but the unit is spent", PAD_B2 | PAD_B3, 2, 0, SHOT_STRAIGHT,
         SHOT_DIAGONAL, 1, 80, 2},
        {"B2 overrides B1", PAD_B1 | PAD_B2, 2, 10, SHOT_STRAIGHT, SHOT_AIMED, 2, 9, 2},
        {"B4 refills after B2 found none", PAD_B2 | PAD_B4, 0, 0, SHOT_AIMED, SHOT_STRAIGHT, 20, 0,
         2},
        {"B4 alone fires nothing", PAD_B4, 3, 0, SHOT_AIMED, SHOT_AIMED, 20, 0, 0},
        {"no button keeps the kind", 0, 3, 7, SHOT_DIAGONAL, SHOT_DIAGONAL, 3, 7, 0},
    };
    for (const KindCase& c : cases) {
        SetUp();
        target_x = 600;
        target_y = 300;
        special_stock = c.stock;
        aimed_cooldown = c.cooldown;
        shot_kind = c.kind;
        pass(c.pad);
        EXPECT_EQ(shot_kind, c.kind_after) << c.what;
        EXPECT_EQ(special_stock, c.stock_after) << c.what;
        EXPECT_EQ(aimed_cooldown, c.cooldown_after) << c.what;
        EXPECT_EQ(shots_in_flight(), c.fired) << c.what;
        if (c.fired) {
            EXPECT_EQ(player_shots[0].aux_c, c.kind_after) << c.what;
        }
    }
}

// Two units last 82 passes: pass 1 takes the first and sets 80, passes 2 to 81 count it down to 0,
// and pass 82 takes the last. Aimed fire needs stock left at the start of the pass, so pass 83
// goes back to straight and the cooldown stops at 80.
TEST_F(PlayerShotsTest, TheLastStockUnitGivesASinglePassOfAimedFire) {
    special_stock = 2;
    target_x = 600;
    target_y = 200;
    pass(PAD_B2);
    EXPECT_EQ(special_stock, 1);
    EXPECT_EQ(aimed_cooldown, 80);
    EXPECT_EQ(shot_kind, SHOT_AIMED);
    for (int n = 0; n < 80; ++n) pass(PAD_B2);
    EXPECT_EQ(special_stock, 1);
    EXPECT_EQ(aimed_cooldown, 0);
    EXPECT_EQ(shot_kind, SHOT_AIMED);
    pass(PAD_B2);  // the 82nd
    EXPECT_EQ(special_stock, 0);
    EXPECT_EQ(aimed_cooldown, 80);
    EXPECT_EQ(shot_kind, SHOT_AIMED);
    pass(PAD_B2);  // the 83rd
    EXPECT_EQ(special_stock, 0);
    EXPECT_EQ(aimed_cooldown, 80);
    EXPECT_EQ(shot_kind, SHOT_STRAIGHT);
}

struct AimCase {
    const char* what;
    int32_t target_x, target_y;
    int32_t upper_a, upper_b;  // the upper shot starts at (124, 184)
    int32_t lower_a, lower_b;  // the lower at (124, 216)
};

// The velocity is the direction from the shot's start scaled to length 50, then cut toward zero on
// each axis. For the first row the lower shot has dx 376 and dy -32, a distance of about 377.4,
// giving 49.8 and -4.2, stored as 49 and -4. With no distance at all there is no direction, and
// (50, 0) is used.
TEST_F(PlayerShotsTest, AimedShotsAimFromTheirOwnStart) {
    const AimCase cases[] = {
        {"straight right", 500, 184, 50, 0, 49, -4},
        {"45 degrees down-right", 224, 284, 35, 35, 41, 28},
        {"up-left truncates toward zero", 24, 84, -35, -35, -30, -39},
        {"on the upper start it flies straight right", 124, 184, 50, 0, 0, -50},
    };
    for (const AimCase& c : cases) {
        SetUp();
        special_stock = 1;
        target_x = c.target_x;
        target_y = c.target_y;
        pass(PAD_B2);
        EXPECT_EQ(player_shots[0].aux_a, c.upper_a) << c.what;
        EXPECT_EQ(player_shots[0].aux_b, c.upper_b) << c.what;
        EXPECT_EQ(player_shots[1].aux_a, c.lower_a) << c.what;
        EXPECT_EQ(player_shots[1].aux_b, c.lower_b) << c.what;
        // Moved once already, by its own velocity.
        EXPECT_EQ(player_shots[0].x, 124.0f + static_cast<float>(c.upper_a)) << c.what;
        EXPECT_EQ(player_shots[0].y, 184.0f + static_cast<float>(c.upper_b)) << c.what;
    }
    // The velocity is fixed at firing: the target moving later changes nothing.
    target_x = 0;
    target_y = 0;
    pass(0);
    EXPECT_EQ(player_shots[0].x, 124.0f + 100.0f);
    EXPECT_EQ(player_shots[0].y, 184.0f);
}

struct FlightCase {
    const char* what;
    int32_t kind, aux_a, aux_b;
    float x, y;
    float x_after, y_after;
    int32_t life_after;
};

TEST_F(PlayerShotsTest, ShotsFlyByKindAndLeaveStrictlyPastTheScreen) {
    const FlightCase cases[] = {
        {"straight", SHOT_STRAIGHT, 0, 0, 100, 100, 110, 100, 1},
        {"diagonal", SHOT_DIAGONAL, 0, 0, 100, 100, 110, 110, 1},
        {"aimed", SHOT_AIMED, -35, 35, 100, 100, 65, 135, 1},
        {"unknown kind stands still", 9, 5, 5, 100, 100, 100, 100, 1},
        {"exactly 640 stays", SHOT_STRAIGHT, 0, 0, 630, 100, 640, 100, 1},
        {"640.5 leaves", SHOT_STRAIGHT, 0, 0, 630.5f, 100, 640.5f, 100, 0},
        {"exactly 480 stays", SHOT_DIAGONAL, 0, 0, 100, 470, 110, 480, 1},
        {"480.5 leaves", SHOT_DIAGONAL, 0, 0, 100, 470.5f, 110, 480.5f, 0},
        {"exactly 0 stays", SHOT_AIMED, -10, -10, 10, 10, 0, 0, 1},
        {"left past 0 leaves", SHOT_AIMED, -10, 0, 9.5f, 100, -0.5f, 100, 0},
        {"up past 0 leaves", SHOT_AIMED, 0, -10, 100, 9.5f, 100, -0.5f, 0},
    };
    for (const FlightCase& c : cases) {
        SetUp();
        Actor& shot = player_shots[3];
        shot.life = 1;
        shot.aux_c = c.kind;
        shot.aux_a = c.aux_a;
        shot.aux_b = c.aux_b;
        shot.x = c.x;
        shot.y = c.y;
        pass(0);
        EXPECT_EQ(shot.x, c.x_after) << c.what;
        EXPECT_EQ(shot.y, c.y_after) << c.what;
        EXPECT_EQ(shot.life, c.life_after) << c.what;
        EXPECT_EQ(shots_in_flight(), c.life_after) << c.what;
    }
}

// An update moves, then checks the edges, then draws, and the drawing still includes a shot whose
// life has just become 0. The shot goes from 9.5 to -0.5, past the left edge, yet its picture
// appears in that pass.
TEST_F(PlayerShotsTest, AShotLeavingIsDrawnOneLastTime) {
    const uint32_t red = PICTURE_COLOURS[0];
    static const std::string path = write_bands_bmp("shot.bmp", 64, 16, 1, &red);
    shot_image = LoadImageFile(path.c_str(), 0);
    ASSERT_GT(shot_image, 0);
    Actor& shot = player_shots[0];
    shot.life = 1;
    shot.aux_c = SHOT_AIMED;
    shot.aux_a = -10;
    shot.aux_b = 0;
    shot.x = 9.5f;
    shot.y = 100.5f;
    pass(0);
    EXPECT_EQ(shot.life, 0);
    // trunc(-0.5) is 0: the picture is still on the screen, whole.
    EXPECT_EQ(picture_at(0, 100), 0);
    EXPECT_EQ(picture_at(63, 115), 0);
    EXPECT_EQ(picture_at(64, 100), -1);
    EXPECT_EQ(picture_at(0, 99), -1);

    // The old picture has to be wiped, or the second pass could not show that nothing is drawn.
    ClearDrawTarget();
    pass(0);
    EXPECT_EQ(picture_at(0, 100), -1);
}

}  // namespace
