// The ship: its media, its set-up for a game, its movement area and its animation.
#include <unistd.h>

#include "actors_fixture.h"

namespace {

// Resets the shared actor state and no more: the tests call init_player() themselves where they
// need it, since some must set things up before it runs.
class ShipTest : public ::testing::Test {
   protected:
    void SetUp() override { reset_actor_state(); }
};

// load_ship_media() takes no path and finds the pictures under media/ in the current folder, so
// the test builds that folder in a scratch directory and moves there for the call.
TEST_F(ShipTest, LoadsEveryPictureFromTheMediaFolder) {
    ScratchDir dir;
    const uint32_t colours[4] = {PICTURE_COLOURS[0], PICTURE_COLOURS[1], PICTURE_COLOURS[2],
                                 PICTURE_COLOURS[3]};
    auto put = [&](const char* name, int width, int height, int count) {
        std::string made = write_bands_bmp(name, width, height, count, colours);
        write_file(dir.file(std::string("media/") + name), read_file(made));
    };
    // Widths are frame count times frame width: 3 x 48 = 144, 4 x 32 = 128, 4 x 48 = 192. Each
    // band gets its own colour, which tells the frames apart.
    put("jiki.bmp", 144, 32, 3);
    put("tama.bmp", 64, 16, 1);
    put("bakuen.bmp", 128, 32, 4);
    put("bakuenj.bmp", 192, 48, 4);
    char old_dir[4096];
    // The current folder belongs to the whole process, so it is kept and put back right after the
    // load for the tests that follow.
    ASSERT_NE(getcwd(old_dir, sizeof old_dir), nullptr);
    ASSERT_EQ(chdir(dir.path.c_str()), 0);
    load_ship_media();
    ASSERT_EQ(chdir(old_dir), 0);

    // Each grid frame shows its own band of the picture, so the frame sizes must be right.
    struct {
        int* handles;
        int count;
        int size;
    } const grids[] = {
        {ship_frames, 3, 48}, {small_blast_frames, 4, 32}, {big_blast_frames, 4, 48}};
    for (const auto& grid : grids) {
        for (int n = 0; n < grid.count; ++n) {
            // Needed for the blank check past the edge: column 32 beside a small blast would still
            // show the 48-wide ship frame drawn before.
            ClearDrawTarget();
            ASSERT_EQ(DrawImage(0, 0, grid.handles[n], 1), 0);
            EXPECT_EQ(picture_at(0, 0), n);
            EXPECT_EQ(picture_at(grid.size - 1, 0), n);
            EXPECT_EQ(picture_at(grid.size, 0), -1);
        }
    }
    ClearDrawTarget();
    ASSERT_EQ(DrawImage(0, 0, shot_image, 1), 0);
    EXPECT_EQ(picture_at(63, 15), 0);
    EXPECT_EQ(picture_at(64, 15), -1);
}

// Fields are given odd values first, so that what init_player() resets can be told from what it
// leaves.
TEST_F(ShipTest, InitPlayerSetsUpTheShipItsShotsAndTheBlasts) {
    player.x = 300;
    player.life = 1;
    for (Actor& shot : player_shots) {
        shot.life = 1;
        shot.x = 77;
        shot.aux_c = SHOT_AIMED;
    }
    small_blast.life = 5;
    big_blast.life = 7;
    hit_flash.life = 3;
    shot_kind = SHOT_DIAGONAL;
    fire_cooldown = 4;
    aimed_cooldown = 40;

    init_player();

    EXPECT_EQ(player.x, 0.0f);
    EXPECT_EQ(player.y, 200.0f);
    EXPECT_EQ(player.frames, ship_frames);
    EXPECT_EQ(player.frame_count, 3);
    EXPECT_EQ(player.width, 48);
    EXPECT_EQ(player.height, 32);
    EXPECT_EQ(player.hit_width, 32);
    EXPECT_EQ(player.hit_height, 20);
    EXPECT_EQ(player.hit_rule, HIT_ONCE);
    for (const Actor& shot : player_shots) {
        EXPECT_EQ(shot.life, 0);
        // The shots point at shot_image itself, not at a copy of its handle, so a picture loaded
        // later is the one drawn.
        EXPECT_EQ(shot.frames, &shot_image);
        EXPECT_EQ(shot.frame_count, 1);
        EXPECT_EQ(shot.width, 64);
        EXPECT_EQ(shot.height, 16);
        EXPECT_EQ(shot.hit_width, 48);
        EXPECT_EQ(shot.hit_height, 12);
        EXPECT_EQ(shot.hit_rule, HIT_ONCE);
        EXPECT_EQ(shot.x, 77.0f);  // set again when fired
        EXPECT_EQ(shot.aux_c, SHOT_AIMED);
    }
    EXPECT_EQ(small_blast.frames, small_blast_frames);
    EXPECT_EQ(small_blast.frame_count, 4);
    EXPECT_EQ(small_blast.width, 32);
    EXPECT_EQ(small_blast.life, 0);
    EXPECT_EQ(big_blast.frames, big_blast_frames);
    EXPECT_EQ(big_blast.frame_count, 4);
    EXPECT_EQ(big_blast.height, 48);
    EXPECT_EQ(big_blast.life, 0);
    // What carries over from game to game.
    EXPECT_EQ(hit_flash.life, 3);
    EXPECT_EQ(shot_kind, SHOT_DIAGONAL);
    EXPECT_EQ(fire_cooldown, 4);
    EXPECT_EQ(aimed_cooldown, 40);
}

// One row: position, step and input before the call, position after it.
struct MoveCase {
    const char* what;
    float x, y, speed;
    int pad, move;
    float x_after, y_after;
};

// x is held to 0..608 and y to 0..320 after the step: 607.5 + 1 = 608.5 becomes 608. Of the move
// values tried, 1 alone steps the ship, while the clamp applies at 0 as well, which brings (700,
// -5) to (608, 0).
TEST_F(ShipTest, MovesInsideItsArea) {
    const MoveCase cases[] = {
        {"up", 100, 100, 4, PAD_UP, 1, 100, 96},
        {"down", 100, 100, 4, PAD_DOWN, 1, 100, 104},
        {"left", 100, 100, 4, PAD_LEFT, 1, 96, 100},
        {"right", 100, 100, 4, PAD_RIGHT, 1, 104, 100},
        {"diagonal moves the full step on both axes", 100, 100, 4, PAD_UP | PAD_RIGHT, 1, 104, 96},
        {"up and down cancel", 100, 100, 4, PAD_UP | PAD_DOWN, 1, 100, 100},
        {"left and right cancel", 100, 100, 4, PAD_LEFT | PAD_RIGHT, 1, 100, 100},
        {"fractional speed", 100, 100, 1.25f, PAD_DOWN, 1, 100, 101.25f},
        {"left edge holds at 0", 0, 100, 4, PAD_LEFT, 1, 0, 100},
        {"below 0 clamps", 2.5f, 100, 4, PAD_LEFT, 1, 0, 100},
        {"right edge clamps at 608", 607.5f, 100, 1, PAD_RIGHT, 1, 608, 100},
        {"top clamps at 0", 100, 3, 4, PAD_UP, 1, 100, 0},
        {"bottom clamps at 320", 100, 319, 4, PAD_DOWN, 1, 100, 320},
        {"move 0 only draws", 100, 100, 4, PAD_UP | PAD_LEFT, 0, 100, 100},
        {"move 2 only draws", 100, 100, 4, PAD_DOWN, 2, 100, 100},
        {"move 0 still clamps", 700, -5, 4, 0, 0, 608, 0},
    };
    init_player();
    for (const MoveCase& c : cases) {
        player.x = c.x;
        player.y = c.y;
        // update_player() takes its step from this entry, so each row sets its own speed here.
        speed_table[4] = c.speed;
        next_pass(c.pad);
        update_player(c.move);
        EXPECT_EQ(player.x, c.x_after) << c.what;
        EXPECT_EQ(player.y, c.y_after) << c.what;
    }
}

// The frame is counter / 6 % 3: 11 / 6 = 1 gives frame 1, 18 / 6 = 3 gives 0. 0xFFFFFFF0 / 6 =
// 715827880, and % 3 leaves 1; taken as signed it would be -16 and give -2, an index outside the
// array.
TEST_F(ShipTest, AnimationFollowsTheFrameCounter) {
    const uint32_t colours[3] = {PICTURE_COLOURS[0], PICTURE_COLOURS[1], PICTURE_COLOURS[2]};
    static const std::string path = write_bands_bmp("ship_frames.bmp", 144, 32, 3, colours);
    ASSERT_EQ(LoadImageGrid(path.c_str(), 3, 3, 1, 48, 32, ship_frames, 0), 0);
    init_player();
    struct {
        uint32_t counter;
        int frame;
    } const cases[] = {{0, 0},
                       {5, 0},
                       {6, 1},
                       {11, 1},
                       {12, 2},
                       {17, 2},
                       {18, 0},
                       // Unsigned: a wrapped counter near 2^32 still picks a frame 0..2.
                       {0xFFFFFFF0u, 1}};
    for (const auto& c : cases) {
        ClearDrawTarget();
        frame_counter = c.counter;
        next_pass(0);
        update_player(1);
        // Opposite corners of the 48 x 32 frame at (0, 200), where init_player() placed the ship.
        EXPECT_EQ(picture_at(0, 200), c.frame) << c.counter;
        EXPECT_EQ(picture_at(47, 231), c.frame) << c.counter;
    }

    // Drawn at the truncated position.
    ClearDrawTarget();
    player.x = 10.9f;
    player.y = 20.7f;
    frame_counter = 0;
    next_pass(0);
    update_player(0);
    // Column 9 and row 19 are blank while (10, 20) is drawn; rounding instead would start the
    // picture at (11, 21).
    EXPECT_EQ(picture_at(9, 20), -1);
    EXPECT_EQ(picture_at(10, 20), 0);
    EXPECT_EQ(picture_at(10, 19), -1);
}

}  // namespace
