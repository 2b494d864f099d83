// The boss formation: its build, turning, path, firing, hits and wreck.
#include <unistd.h>

#include <climits>
#include <cmath>
#include <iomanip>
#include <set>
#include <utility>
#include <vector>

#include "stage_fixture.h"

namespace {

class BossTest : public StageTest {
protected:
    // Starts a boss at (500, 200) and places the parts for frame_counter without moving.
    void start_and_place(uint32_t counter = 0) {
        start_boss();
        frame_counter = counter;
        update_boss(0);
    }
    static void expect_path(const BossStep (&expected)[BOSS_PATH_STEPS]) {
        for (int n = 0; n < BOSS_PATH_STEPS; ++n) {
            EXPECT_EQ(boss_path[n].frames, expected[n].frames) << "step " << n;
            EXPECT_EQ(boss_path[n].dx, expected[n].dx) << "step " << n;
            EXPECT_EQ(boss_path[n].dy, expected[n].dy) << "step " << n;
        }
    }
};

TEST_F(BossTest, StartBuildsTheFormationAndClearsThePools) {
    stage_no = 4;
    for (Actor& enemy : enemies) enemy = {1, 2, nullptr, 7, 9, 1, 1, 1, 1, HIT_NONE, 5, 5, 5};
    for (Actor& shot : enemy_shots) shot.life = 1;
    start_boss();

    EXPECT_EQ(boss_x, 500.0f);
    EXPECT_EQ(boss_y, 200.0f);
    const Actor& body = enemies[0];
    EXPECT_EQ(body.life, 40);
    EXPECT_EQ(body.hit_rule, HIT_COUNTED);
    EXPECT_EQ(body.frames, &boss_body_image);
    EXPECT_EQ(body.width * 1000 + body.height, 96096);
    EXPECT_EQ(body.hit_width * 1000 + body.hit_height, 48048);

    // Four arms of six, from the body outward: up, right, down, left; the last of each fires.
    const int arm_direction[4][2] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};
    for (int arm = 0; arm < 4; ++arm) {
        for (int k = 0; k < 6; ++k) {
            const Actor& satellite = enemies[1 + 6 * arm + k];
            SCOPED_TRACE(testing::Message() << "slot " << 1 + 6 * arm + k);
            EXPECT_EQ(satellite.life, 1);
            EXPECT_EQ(satellite.hit_rule, HIT_SOLID);
            EXPECT_EQ(satellite.frames, &satellite_image);
            EXPECT_EQ(satellite.width * 1000 + satellite.height, 24024);
            EXPECT_EQ(satellite.hit_width * 1000 + satellite.hit_height, 18018);
            EXPECT_EQ(satellite.aux_a, k == 5 ? 1 : 0);
            EXPECT_EQ(satellite.aux_b, arm_direction[arm][0] * (48 + 24 * k));
            EXPECT_EQ(satellite.aux_c, arm_direction[arm][1] * (48 + 24 * k));
        }
    }
    for (int slot = 25; slot < ENEMY_SLOTS; ++slot) EXPECT_EQ(enemies[slot].life, 0) << slot;
    for (const Actor& shot : enemy_shots) {
        EXPECT_EQ(shot.life, 0);
        EXPECT_EQ(shot.frames, enemy_shot_frames);
    }
    EXPECT_EQ(boss_path_index, 0);
    EXPECT_EQ(boss_step_timer, 50);
}

TEST_F(BossTest, CrossTurnsWithTheUnsignedFrameCounter) {
    struct Case {
        uint32_t counter;
        int slot;
        float x, y;
    };
    // With the centre at (500, 200) a satellite's corner is (488, 188) plus its turned offset.
    const std::vector<Case> cases = {
        {0, 1, 488, 140},   {0, 7, 536, 188},           {90, 1, 536, 188},
        {450, 1, 536, 188}, {4294967130u, 1, 536, 188},  // 2^32 - 166: 90 modulo 360 on the unsigned counter
        {180, 1, 488, 236}, {270, 1, 440, 188},         {90, 24, 488, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "counter " << c.counter << ", slot " << c.slot);
        start_and_place(c.counter);
        EXPECT_EQ(enemies[c.slot].x, c.x);
        EXPECT_EQ(enemies[c.slot].y, c.y);
    }
    // A satellite with no life is neither placed nor moved.
    enemies[2].life = 0;
    enemies[2].x = -7.0f;
    frame_counter = 90;
    update_boss(0);
    EXPECT_EQ(enemies[2].x, -7.0f);
}

// Each step of the satellite's placement rounded where the source rounds it: volatile keeps the
// compiler from fusing, reordering or widening any of them.
static float placed(float centre, float c_times, float ox, float s_times, float oy, bool plus) {
    volatile double step = static_cast<double>(centre) - 12.0;
    step = step + static_cast<double>(c_times) * ox;
    step = plus ? step + static_cast<double>(s_times) * oy : step - static_cast<double>(s_times) * oy;
    return static_cast<float>(step);
}

TEST_F(BossTest, EveryBuildPlacesTheSatellitesToTheSourcesLastBit) {
    // Stage 2's first boss pass in its golden replay: slot 6 at (0, -168), counter 2420. A build
    // that kept cos and sin in double gave 322.552307 here and went another way from its replay.
    start_and_place(2420);
    EXPECT_EQ(enemies[6].x, 322.552277f) << std::setprecision(9) << enemies[6].x;
    EXPECT_EQ(enemies[6].y, 217.172882f) << std::setprecision(9) << enemies[6].y;

    for (uint32_t counter = 0; counter < 360; ++counter) {
        start_and_place(counter);
        const float c = turn_cos[counter], s = turn_sin[counter];
        for (int slot = 1; slot <= 24; ++slot) {
            const float ox = static_cast<float>(enemies[slot].aux_b);
            const float oy = static_cast<float>(enemies[slot].aux_c);
            SCOPED_TRACE(testing::Message() << "counter " << counter << ", slot " << slot);
            ASSERT_EQ(enemies[slot].x, placed(500.0f, c, ox, s, oy, false));
            ASSERT_EQ(enemies[slot].y, placed(200.0f, s, ox, c, oy, true));
        }
    }
}

TEST(TurnTable, IsThisMachinesLibmRoundedToFloat) {
    // The table was worked out without any libm; glibc's cos and sin round the same way at all
    // 360 angles, so a table entry that differs was written wrong.
    for (int n = 0; n < 360; ++n) {
        const double angle = static_cast<double>(deg_to_rad(static_cast<float>(n)));
        SCOPED_TRACE(testing::Message() << n << " degrees");
        EXPECT_EQ(turn_cos[n], static_cast<float>(std::cos(angle)));
        EXPECT_EQ(turn_sin[n], static_cast<float>(std::sin(angle)));
    }
}

TEST_F(BossTest, PathStepsLastFramesPlusOne) {
    start_boss();
    update_boss(1);
    EXPECT_EQ(enemies[0].x, 452.0f);  // placed before the centre moves
    EXPECT_EQ(enemies[0].y, 152.0f);
    EXPECT_EQ(boss_y, 202.0f);
    for (int n = 1; n < 51; ++n) update_boss(1);
    EXPECT_EQ(boss_x, 500.0f);
    EXPECT_EQ(boss_y, 302.0f);
    EXPECT_EQ(boss_path_index, 1);
    EXPECT_EQ(boss_step_timer, 50);
    for (int n = 51; n < 478; ++n) update_boss(1);
    EXPECT_EQ(boss_path_index, 8);
    EXPECT_EQ(boss_y, 180.0f);
    for (int n = 478; n < 489; ++n) update_boss(1);  // one whole cycle drifts 2 pixels down
    EXPECT_EQ(boss_x, 500.0f);
    EXPECT_EQ(boss_y, 202.0f);
    EXPECT_EQ(boss_path_index, 0);
}

TEST_F(BossTest, StandingStillTheBossStillWalksItsPath) {
    start_boss();
    update_boss(0);
    EXPECT_EQ(boss_step_timer, 49);
    for (int n = 1; n < 51; ++n) update_boss(0);
    EXPECT_EQ(boss_x, 500.0f);
    EXPECT_EQ(boss_y, 200.0f);
    EXPECT_EQ(boss_path_index, 1);
}

TEST_F(BossTest, HalfModePathIsDerivedFromTheInitialOneForEveryBoss) {
    const BossStep initial[BOSS_PATH_STEPS] = {{50, 0, 2},   {50, -2, 2}, {80, -2, 0},
                                               {50, -2, -2}, {60, 0, -2}, {50, 2, -2},
                                               {80, 2, 0},   {50, 2, 2},  {10, 0, 2}};
    const BossStep half[BOSS_PATH_STEPS] = {{100, 0, 1},   {100, -1, 1}, {160, -1, 0},
                                            {100, -1, -1}, {120, 0, -1}, {100, 1, -1},
                                            {160, 1, 0},   {100, 1, 1},  {20, 0, 1}};
    speed_table[10] = 6.0f;  // a slow display
    for (int boss = 0; boss < 2; ++boss) {
        SCOPED_TRACE(boss);
        testing::internal::CaptureStderr();
        start_boss();
        EXPECT_NE(testing::internal::GetCapturedStderr().find("Half Mode"), std::string::npos);
        expect_path(half);
        EXPECT_EQ(boss_step_timer, 100);
        update_boss(1);
        EXPECT_EQ(boss_y, 201.0f);
        for (int n = 1; n < 101; ++n) update_boss(1);
        EXPECT_EQ(boss_y, 301.0f);
        EXPECT_EQ(boss_path_index, 1);
    }
    speed_table[10] = 10.0f;
    testing::internal::CaptureStderr();
    start_boss();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    expect_path(initial);
}

TEST_F(BossTest, OnlyTheArmTipsFire) {
    stage_no = 6;
    start_and_place(0);
    for (int n = 0; n < 300; ++n) update_boss(0);
    // A shot starts 10 pixels in from its firer's corner; the tips stand at these corners.
    const std::set<std::pair<float, float>> tips = {{498, 30}, {666, 198}, {498, 366}, {330, 198}};
    int fired = 0;
    for (const Actor& shot : enemy_shots) {
        if (shot.life == 0) continue;
        ++fired;
        EXPECT_TRUE(tips.count({shot.x, shot.y})) << shot.x << ", " << shot.y;
    }
    EXPECT_GT(fired, 0);
}

TEST_F(BossTest, BodyTakesCountedHitsAndSatellitesBlock) {
    start_and_place(0);  // satellite 1 at (488, 140), body at (452, 152)
    Actor shot = {460, 140, nullptr, 1, 1, 64, 16, 48, 12, HIT_ONCE, 0, 0, 0};
    EXPECT_EQ(hit_test(shot, enemies[1]), 1);
    EXPECT_EQ(shot.life, 0);
    EXPECT_EQ(enemies[1].life, 1);

    shot = {470, 190, nullptr, 1, 1, 64, 16, 48, 12, HIT_ONCE, 0, 0, 0};
    EXPECT_EQ(hit_test(shot, enemies[0]), 1);
    EXPECT_EQ(enemies[0].life, 19);
    EXPECT_EQ(boss_destroyed(), 0);

    Actor ship = {480, 130, nullptr, 3, 1, 48, 32, 32, 20, HIT_ONCE, 0, 0, 0};
    EXPECT_EQ(hit_test(ship, enemies[1]), 1);
    EXPECT_EQ(enemies[1].life, 1);

    enemies[0].life = 1;
    shot.life = 1;
    EXPECT_EQ(hit_test(shot, enemies[0]), 1);
    EXPECT_EQ(boss_destroyed(), 1);
}

TEST_F(BossTest, WreckLosesOnePartEveryEighthFrameLowestSlotFirst) {
    start_and_place(800);
    frame_counter = 800;
    update_boss_wreck();  // the body is still whole: it goes first
    EXPECT_EQ(enemies[0].life, 0);
    EXPECT_EQ(small_blast.x, 452.0f);
    EXPECT_EQ(small_blast.y, 152.0f);
    EXPECT_EQ(enemies[1].life, 1);

    const float first_x = enemies[1].x, first_y = enemies[1].y;
    for (int n = 0; n < 185; ++n) {
        frame_counter = 808 + static_cast<uint32_t>(n);
        update_boss_wreck();
        if (n == 0) {
            EXPECT_EQ(enemies[1].life, 0);
            EXPECT_EQ(small_blast.x, first_x);
            EXPECT_EQ(small_blast.y, first_y);
        }
        if (n == 7) {
            EXPECT_EQ(enemies[2].life, 1);
        }
        if (n == 183) {
            EXPECT_EQ(enemies[24].life, 1);  // the last satellite goes in the 185th frame
        }
    }
    for (const Actor& part : enemies) EXPECT_EQ(part.life, 0);
    EXPECT_EQ(boss_x, 500.0f);
    EXPECT_EQ(boss_y, 200.0f);
}

TEST_F(BossTest, MediaAreCutFromTheBossPicture) {
    // The body is the top-left 96x96 of the picture, a satellite the 24x24 beside it.
    write_file(dir.file("media/teki03.bmp"), grid_bmp(5, 4, 24, [](int n) {
                   return n == 4 ? 0x00FF00u : n % 5 < 4 ? 0xFF0000u : 0;
               }));
    write_file(dir.file("media/tekitama.bmp"),
               grid_bmp(2, 1, 12, [](int n) { return n ? 0x0000FFu : 0xFFFF00u; }));
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(dir.path.c_str()), 0);
    load_boss_media();
    ASSERT_EQ(chdir(previous), 0);

    start_and_place(0);
    EXPECT_EQ(pixel_at(452, 152), to_565(0xFF0000));
    EXPECT_EQ(pixel_at(547, 247), to_565(0xFF0000));
    EXPECT_EQ(pixel_at(548, 160), 0);
    EXPECT_EQ(pixel_at(488, 140), to_565(0x00FF00));  // satellite 1 above the body
    EXPECT_EQ(pixel_at(511, 151), to_565(0x00FF00));
    EXPECT_EQ(pixel_at(512, 140), 0);

    ClearDrawTarget();
    enemies[0].life = 0;  // a destroyed body is no longer drawn
    update_boss(0);
    EXPECT_EQ(pixel_at(470, 240), 0);

    DrawImage(0, 0, enemy_shot_frames[1], 0);
    EXPECT_EQ(pixel_at(11, 11), to_565(0x0000FF));
    EXPECT_EQ(pixel_at(12, 0), 0);
}

}  // namespace
