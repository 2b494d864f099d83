// Enemy shots: where they start, how they aim (at the ship or along the slot's spread line),
// the free-slot search, and flight in tenths of a pixel until they leave the screen.
#include "actors_fixture.h"

namespace {

class EnemyShotsTest : public ::testing::Test {
   protected:
    void SetUp() override {
        reset_actor_state();
        for (Actor& shot : enemy_shots) {
            shot = enemy_shot_at(0, 0);
            shot.life = 0;
            shot.frames = &enemy_shot_frames[0];
        }
    }
};

struct AimedCase {
    const char* what;
    float ship_x, ship_y;
    int32_t aux_a, aux_b;
};

TEST_F(EnemyShotsTest, AimedShotsFlyAtTheShipsCorner) {
    // Fired from (300, 100): the shot starts at (310, 110).
    const AimedCase cases[] = {
        {"straight down", 310, 210, 0, 40},
        {"45 degrees down-left truncates toward zero", 210, 210, -28, 28},
        {"45 degrees up-right", 410, 10, 28, -28},
        {"from its own aim point it flies left", 310, 110, -40, 0},
    };
    for (const AimedCase& c : cases) {
        SetUp();
        player = ship_at(c.ship_x, c.ship_y);
        fire_aimed_shot(300, 100);
        const Actor& shot = enemy_shots[0];
        EXPECT_EQ(shot.life, 1) << c.what;
        EXPECT_EQ(shot.x, 310.0f) << c.what;
        EXPECT_EQ(shot.y, 110.0f) << c.what;
        EXPECT_EQ(shot.frames, &enemy_shot_frames[0]) << c.what;
        EXPECT_EQ(shot.aux_a, c.aux_a) << c.what;
        EXPECT_EQ(shot.aux_b, c.aux_b) << c.what;
    }
}

TEST_F(EnemyShotsTest, ShotsTakeTheFirstFreeSlotOrNothing) {
    player = ship_at(310, 210);
    enemy_shots[0].life = 1;
    enemy_shots[1].life = 1;
    enemy_shots[3].life = 1;
    fire_aimed_shot(300, 100);
    fire_aimed_shot(300, 100);
    EXPECT_EQ(enemy_shots[2].life, 1);
    EXPECT_EQ(enemy_shots[4].life, 1);
    EXPECT_EQ(enemy_shots[5].life, 0);

    for (Actor& shot : enemy_shots) {
        shot.life = 1;
        shot.x = 5;
    }
    fire_aimed_shot(300, 100);
    fire_spread_shot(300, 100);
    for (const Actor& shot : enemy_shots) EXPECT_EQ(shot.x, 5.0f);
}

TEST_F(EnemyShotsTest, SpreadShotsAimByTheSlotTheyTake) {
    struct {
        int busy;  // slots in use before the shot
        float x, y;
        int32_t aux_a, aux_b;
    } const cases[] = {
        {0, 300, 100, -37, -13},  // toward (0, 0) from (310, 110)
        {10, 390, 190, 28, 28},   // toward (500, 300) from (400, 200)
        {20, 990, 590, -40, 0},   // starts on (1000, 600): no direction, flies left
    };
    for (const auto& c : cases) {
        SetUp();
        player = ship_at(0, 0);  // not the aim point
        for (int n = 0; n < c.busy; ++n) enemy_shots[n].life = 1;
        fire_spread_shot(c.x, c.y);
        const Actor& shot = enemy_shots[c.busy];
        EXPECT_EQ(shot.life, 1) << c.busy;
        EXPECT_EQ(shot.aux_a, c.aux_a) << c.busy;
        EXPECT_EQ(shot.aux_b, c.aux_b) << c.busy;
    }
}

struct FlightCase {
    const char* what;
    int32_t aux_a, aux_b;
    float x, y;
    float x_after, y_after;
    int32_t life_after;
};

TEST_F(EnemyShotsTest, ShotsMoveInTenthsAndLeaveStrictlyPastTheScreen) {
    const FlightCase cases[] = {
        {"whole pixels", -28, 28, 100, 100, 97.2f, 102.8f, 1},
        {"half a pixel", 5, -5, 100, 100, 100.5f, 99.5f, 1},
        {"exactly 640 stays", 40, 0, 636, 100, 640, 100, 1},
        {"640.5 leaves", 40, 0, 636.5f, 100, 640.5f, 100, 0},
        {"exactly 480 stays", 0, 40, 100, 476, 100, 480, 1},
        {"480.5 leaves", 0, 40, 100, 476.5f, 100, 480.5f, 0},
        {"exactly 0 stays", -40, -40, 4, 4, 0, 0, 1},
        {"left past 0 leaves", -40, 0, 3.5f, 100, -0.5f, 100, 0},
        {"up past 0 leaves", 0, -40, 100, 3.5f, 100, -0.5f, 0},
    };
    for (const FlightCase& c : cases) {
        SetUp();
        Actor& shot = enemy_shots[7];
        shot.life = 1;
        shot.aux_a = c.aux_a;
        shot.aux_b = c.aux_b;
        shot.x = c.x;
        shot.y = c.y;
        update_enemy_shots();
        EXPECT_FLOAT_EQ(shot.x, c.x_after) << c.what;
        EXPECT_FLOAT_EQ(shot.y, c.y_after) << c.what;
        EXPECT_EQ(shot.life, c.life_after) << c.what;
    }
}

TEST_F(EnemyShotsTest, SlowShotsAreDrawnAtTheTruncatedPosition) {
    const uint32_t blue = PICTURE_COLOURS[2];
    static const std::string path = write_bands_bmp("enemy_shot.bmp", 12, 12, 1, &blue);
    enemy_shot_frames[0] = LoadImageFile(path.c_str(), 0);
    ASSERT_GT(enemy_shot_frames[0], 0);
    player = ship_at(600, 100);
    fire_aimed_shot(90, 90);  // starts at (100, 100)
    enemy_shots[0].aux_a = 5;
    enemy_shots[0].aux_b = 0;

    // Half a pixel per pass: the drawn left edge moves every second pass.
    const int left_edges[] = {100, 101, 101, 102};
    for (int left : left_edges) {
        ClearDrawTarget();
        update_enemy_shots();
        EXPECT_EQ(picture_at(left - 1, 105), -1) << left;
        EXPECT_EQ(picture_at(left, 105), 2) << left;
        EXPECT_EQ(picture_at(left + 11, 105), 2) << left;
    }

    // Leaving past the left edge it is drawn at trunc(-0.5) = 0 one last time.
    enemy_shots[0].x = 3.5f;
    enemy_shots[0].aux_a = -40;
    ClearDrawTarget();
    update_enemy_shots();
    EXPECT_EQ(enemy_shots[0].life, 0);
    EXPECT_EQ(picture_at(11, 105), 2);
    ClearDrawTarget();
    update_enemy_shots();
    EXPECT_EQ(picture_at(11, 105), -1);
}

}  // namespace
