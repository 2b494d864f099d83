// Ordinary enemies: the pattern file, release from the map, movement, targeting and leaving.
#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "stage_fixture.h"

namespace {

// Frame n of the enemy picture is a colour whose blue part tells n apart.
uint32_t enemy_colour(int n) { return 0x800000u | static_cast<uint32_t>(16 * n + 8); }

// Fixture for two kinds of test: load() drives the pattern file reader, while place() and
// set_pattern() write the global tables directly, so movement can be checked without a file.
class EnemiesTest : public StageTest {
protected:
    // This is just a path. Tests that look at the pictures write a bitmap there before they load.
    std::string pictures() const { return dir.file("zako01.bmp"); }
    // Replaces the pattern file and passes on the loader's result: the pattern count from the
    // first line of the file, or 0 when the file ends too early.
    int load(const std::string& text) {
        write_file(dir.file("zako01.pat"), text);
        return load_again();
    }
    // Reads the file as the last load() left it, which lets a test repeat a load many times
    // without rewriting it.
    int load_again() { return load_enemy_patterns(dir.file("zako01.pat").c_str(), pictures().c_str()); }

    // An active enemy of `kind` at the start of its pattern, as the map releases one.
    static Actor& place(int slot, int kind, float x, float y) {
        Actor& enemy = enemies[slot];
        enemy.life = 1;
        enemy.frames = &enemy_frames[2 * kind];
        enemy.x = x;
        enemy.y = y;
        enemy.aux_a = kind;
        enemy.aux_b = 0;
        // The countdown is copied from step 0 here, so the pattern must be set or loaded before
        // place() is called; a later change of rep would not reach this enemy until it next enters
        // the step.
        enemy.aux_c = enemy_patterns[kind][0].rep;
        return enemy;
    }
    // Overwrites as many steps as it is given and leaves later ones as they were; the step count
    // is what ends the pattern. There is no bounds check, and the loader test below shows 30 steps
    // stored per kind.
    static void set_pattern(int kind, std::vector<PatternStep> steps) {
        for (size_t n = 0; n < steps.size(); ++n) enemy_patterns[kind][n] = steps[n];
        pattern_step_count[kind] = static_cast<int32_t>(steps.size());
    }
};

TEST_F(EnemiesTest, LoadsPatternsInFileOrder) {
    // The first line is the number of patterns; each pattern is then a step count followed by that
    // many rep,dx,dy lines. Blanks before a number are accepted, and the line after the last
    // pattern is not read.
    EXPECT_EQ(load(crlf_lines({"2", "2", "60,-2,0", "30,-2,-1", "1", " 5, 150,-3", "ignored"})), 2);
    EXPECT_EQ(pattern_step_count[0], 2);
    EXPECT_EQ(pattern_step_count[1], 1);
    const PatternStep expected[3] = {{60, -2, 0}, {30, -2, -1}, {5, 150, -3}};
    const PatternStep* got[3] = {&enemy_patterns[0][0], &enemy_patterns[0][1], &enemy_patterns[1][0]};
    for (int n = 0; n < 3; ++n) {
        EXPECT_EQ(got[n]->rep, expected[n].rep) << n;
        EXPECT_EQ(got[n]->dx, expected[n].dx) << n;
        EXPECT_EQ(got[n]->dy, expected[n].dy) << n;
    }
}

TEST_F(EnemiesTest, MissingFieldsRepeatThePreviousLineWithinOneLoad) {
    // These nines must not show up in the result: a missing field comes from the previous line
    // read, not from what the table held before the load.
    enemy_patterns[0][0] = {9, 9, 9};
    // Traced: "7" gives 7,0,0; "5,-4" keeps dy 1 from "3,2,1"; "x" yields no number, so 5,-4,1 is
    // repeated whole; "6 ,9,9" stops after the 6 and keeps -4,1.
    ASSERT_EQ(load(crlf_lines({"2", "4", "7", "3,2,1", "5,-4", "x", "1", "6 ,9,9"})), 2);
    // The values carry over from pattern to pattern too; a blank before a comma ends the scan.
    const PatternStep expected[5] = {{7, 0, 0}, {3, 2, 1}, {5, -4, 1}, {5, -4, 1}, {6, -4, 1}};
    const PatternStep* got[5] = {&enemy_patterns[0][0], &enemy_patterns[0][1], &enemy_patterns[0][2],
                                 &enemy_patterns[0][3], &enemy_patterns[1][0]};
    for (int n = 0; n < 5; ++n) {
        EXPECT_EQ(got[n]->rep, expected[n].rep) << n;
        EXPECT_EQ(got[n]->dx, expected[n].dx) << n;
        EXPECT_EQ(got[n]->dy, expected[n].dy) << n;
    }
    // A new load starts from zeros, not from the last load's values.
    ASSERT_EQ(load(crlf_lines({"1", "1", "8"})), 1);
    EXPECT_EQ(enemy_patterns[0][0].dx, 0);
    EXPECT_EQ(enemy_patterns[0][0].dy, 0);
}

TEST_F(EnemiesTest, ExcessPatternsAndStepsAreReadButNotStored) {
    // One pattern and two steps more than are stored. Every rep is distinct (0 to 31, then 101 to
    // 108), so a reader that skipped the excess lines wrongly would put a visibly wrong number
    // into a later pattern.
    std::vector<std::string> lines = {"9", "32"};
    for (int j = 0; j < 32; ++j) lines.push_back(std::to_string(j) + ",1,1");
    for (int i = 1; i < 9; ++i) lines.insert(lines.end(), {"1", std::to_string(100 + i) + ",2,2"});
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";

    EXPECT_EQ(load(text), 9);
    // The stored count is cut to 30 as well, so that stepping through the pattern stays within the
    // stored steps, while the return value above remains the 9 of the file.
    EXPECT_EQ(pattern_step_count[0], 30);
    EXPECT_EQ(enemy_patterns[0][29].rep, 29);
    EXPECT_EQ(enemy_patterns[1][0].rep, 101);  // steps 30 and 31 neither stored nor misread
    EXPECT_EQ(enemy_patterns[7][0].rep, 107);
    EXPECT_EQ(pattern_step_count[7], 1);
}

TEST_F(EnemiesTest, NegativeCounts) {
    pattern_step_count[0] = 5;
    EXPECT_EQ(load(crlf_lines({"-2", "1", "4,4,4"})), -2);  // no pattern is read
    EXPECT_EQ(pattern_step_count[0], 5);
    EXPECT_EQ(enemy_patterns[0][0].rep, 0);

    // A negative step count reads no step line: the next line is the next pattern's count.
    EXPECT_EQ(load(crlf_lines({"2", "-1", "1", "4,1,1"})), 2);
    // The negative count is stored unchanged, so the movement code has to cope with it;
    // StepsCountDownAndPatternsRepeat covers that.
    EXPECT_EQ(pattern_step_count[0], -1);
    EXPECT_EQ(pattern_step_count[1], 1);
    EXPECT_EQ(enemy_patterns[1][0].rep, 4);
}

TEST_F(EnemiesTest, MissingFileIsReportedAndThePicturesLoadAllTheSame) {
    write_file(pictures(), grid_bmp(8, 2, 32, enemy_colour));
    // Frame 15 is the second picture of the eighth kind, the last one cut from the 8 by 2 grid.
    // Overwriting it first means the draw below uses what this load stored, not an older handle.
    enemy_frames[15] = -1;
    testing::internal::CaptureStderr();
    EXPECT_EQ(load_enemy_patterns(dir.file("none.pat").c_str(), pictures().c_str()), 0);
    // The name in the message is fixed text: it says zako.pat although the path passed in was
    // none.pat.
    EXPECT_NE(testing::internal::GetCapturedStderr().find("zako.pat読み込みエラー"), std::string::npos);
    EXPECT_EQ(DrawImage(0, 0, enemy_frames[15], 0), 0);
}

TEST_F(EnemiesTest, FileEndingEarlyFailsSilentlyKeepingWhatWasStored) {
    // The file stops before the pattern count, before the first step count, before the second
    // step, and before the second pattern's count.
    const std::vector<std::string> early = {"", crlf_lines({"2"}), crlf_lines({"2", "2", "60,-2,0"}),
                                            crlf_lines({"2", "1", "1,1,1"})};
    for (const std::string& text : early) {
        SCOPED_TRACE(text);
        testing::internal::CaptureStderr();
        EXPECT_EQ(load(text), 0);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        // More failed loads than the kit has file slots: each must close its file.
        for (int n = 0; n < 520; ++n) load_again();
    }
    // Left by the last text, whose first pattern was complete before the file ran out. A result of
    // 0 therefore does not mean that the tables are unchanged.
    EXPECT_EQ(pattern_step_count[0], 1);
    EXPECT_EQ(enemy_patterns[0][0].rep, 1);
    // A pattern with no steps is accepted. This load also comes after 4 * 521 = 2084 failed ones,
    // so it could not open its file if those had kept theirs open.
    EXPECT_EQ(load(crlf_lines({"1", "0"})), 1);
}

TEST_F(EnemiesTest, StepsCountDownAndPatternsRepeat) {
    // A step lasts rep + 1 passes, so this pattern takes 2 + 1 = 3 passes and moves the enemy by
    // (+1, +2) per round: (100, 100) becomes (101, 102) and then (102, 104).
    set_pattern(0, {{1, 1, 0}, {0, -1, 2}});  // two passes right, one pass left and down
    set_pattern(1, {{0, -2, 0}});             // one step that restarts every pass
    set_pattern(2, {{0, -2, 0}, {0, 9, 9}});
    pattern_step_count[2] = -1;  // a negative count repeats step 0 forever
    Actor& a = place(0, 0, 100.0f, 100.0f);
    Actor& b = place(1, 1, 200.0f, 100.0f);
    Actor& c = place(2, 2, 300.0f, 100.0f);
    const float a_x[6] = {101, 102, 101, 102, 103, 102};
    const float a_y[6] = {100, 100, 102, 102, 102, 104};
    for (int pass = 0; pass < 6; ++pass) {
        update_enemies();
        EXPECT_EQ(a.x, a_x[pass]) << "pass " << pass;
        EXPECT_EQ(a.y, a_y[pass]) << "pass " << pass;
        EXPECT_EQ(b.x, 200.0f - 2 * (pass + 1)) << "pass " << pass;
        EXPECT_EQ(c.x, 300.0f - 2 * (pass + 1)) << "pass " << pass;
    }
    // The wrap to step 0 happens at the end of the pass that finishes the last step, not at the
    // start of the next one.
    EXPECT_EQ(a.aux_b, 0);  // back on step 0 with its countdown of 1
    EXPECT_EQ(a.aux_c, 1);
}

TEST_F(EnemiesTest, LongStepLastsRepPlusOnePasses) {
    set_pattern(0, {{60, 1, 0}, {0, 0, 1}});
    Actor& enemy = place(0, 0, 100.0f, 100.0f);
    // The countdown goes from 60 to 0 and the enemy moves at every value, 0 included: 100 + 61 =
    // 161. Step 1 first acts in pass 62.
    for (int pass = 0; pass < 61; ++pass) update_enemies();
    EXPECT_EQ(enemy.x, 161.0f);
    EXPECT_EQ(enemy.y, 100.0f);
    update_enemies();
    EXPECT_EQ(enemy.x, 161.0f);
    EXPECT_EQ(enemy.y, 101.0f);
}

TEST_F(EnemiesTest, SpeedCodesAndHoming) {
    player.x = 100.0f;
    player.y = 100.0f;
    struct Case {
        const char* name;
        int32_t dx, dy;
        float x, y;                    // start
        float expected_x, expected_y;  // after one pass
    };
    // A plain code's sign gives the direction and its size the speed table entry, limited to 19:
    // -25 moves 19 left. INT_MIN is listed because negating it overflows an int. A dx of 20 or
    // more homes instead, with entry dx / 100, again limited to 19: 150 uses entry 1 and 99 uses
    // entry 0. In the diagonal case the ship is (-30, -40) away, a distance of 50, so speed 5
    // gives (-3, -4). At distance 0 the enemy must stay put, since there is no direction to divide
    // out.
    const std::vector<Case> cases = {
        {"codes", 3, -4, 300, 200, 303, 196},
        {"code 0", 0, 0, 300, 200, 300, 200},
        {"fastest codes", -19, 19, 300, 200, 281, 219},
        {"codes beyond the table", -25, 40, 300, 200, 281, 219},
        {"most negative code", INT_MIN, 1000000, 300, 200, 281, 219},
        {"homing at entry 1, dy unused", 150, 7, 400, 100, 399, 100},
        {"homing at entry 0 stands still", 20, 7, 400, 100, 400, 100},
        {"homing at 99 stands still", 99, 7, 400, 100, 400, 100},
        {"homing diagonal", 500, 7, 130, 140, 127, 136},
        {"homing at entry 19", 1999, 7, 400, 100, 381, 100},
        {"homing beyond the table", 2500, 7, 400, 100, 381, 100},
        {"homing on the ship's corner", 500, 7, 100, 100, 100, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set_pattern(0, {{5, c.dx, c.dy}});
        Actor& enemy = place(0, 0, c.x, c.y);
        update_enemies();
        EXPECT_EQ(enemy.x, c.expected_x);
        EXPECT_EQ(enemy.y, c.expected_y);
    }
}

TEST_F(EnemiesTest, HomingFollowsTheShipEveryPass) {
    // With rep 0 the single step restarts every pass, and the direction is worked out afresh each
    // time. The first pass moves 3 left to 197, which is why the ship is then put at x 197: the
    // second move is purely downward.
    set_pattern(0, {{0, 300, 0}});
    Actor& enemy = place(0, 0, 200.0f, 100.0f);
    player.x = 100.0f;
    player.y = 100.0f;
    update_enemies();
    player.y = 300.0f;  // now straight below
    player.x = 197.0f;
    update_enemies();
    EXPECT_EQ(enemy.x, 197.0f);
    EXPECT_EQ(enemy.y, 103.0f);
}

TEST_F(EnemiesTest, TargetIsTheLeftmostEnemyInWholePixels) {
    set_pattern(0, {{0, 0, 0}});
    target_x = 7;
    target_y = 8;
    update_enemies();  // no enemy: the target keeps its last value
    EXPECT_EQ(target_x, 7);
    EXPECT_EQ(target_y, 8);

    // Both this and the next x truncate to 300, and the comparison is strict, so the lower slot
    // keeps the target even though 300.2 is further left.
    place(0, 0, 300.7f, 50.0f);
    place(1, 0, 300.2f, 80.0f);  // not less than the leftmost 300 already seen
    place(2, 0, 450.0f, 10.0f);
    update_enemies();
    EXPECT_EQ(target_x, 300);
    EXPECT_EQ(target_y, 50);

    // An enemy leaving in this pass can still be the target; truncation is toward zero.
    Actor& leaving = place(3, 0, -32.5f, 120.9f);
    update_enemies();
    EXPECT_EQ(target_x, -32);
    EXPECT_EQ(target_y, 120);
    EXPECT_EQ(leaving.life, 0);
}

TEST_F(EnemiesTest, EnemiesLeaveOnlyBeyondTheirArea) {
    set_pattern(0, {{0, 0, 0}});
    struct Case {
        float x, y;
        int life_after;
    };
    // The limits are -32 to 650 across and -32 to 330 down, and a position exactly on a limit
    // stays. The right limit lies beyond 640, where the map releases enemies, so a new one is not
    // removed at once.
    const std::vector<Case> cases = {
        {-32.0f, 100, 1}, {-32.5f, 100, 0}, {650.0f, 100, 1}, {650.5f, 100, 0},
        {100, -32.0f, 1}, {100, -32.5f, 0}, {100, 330.0f, 1}, {100, 330.5f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        Actor& enemy = place(0, 0, c.x, c.y);
        update_enemies();
        EXPECT_EQ(enemy.life, c.life_after);
    }
}

TEST_F(EnemiesTest, EnemiesAreDrawnBeforeTheirMoveWithTheSharedAnimationFrame) {
    write_file(pictures(), grid_bmp(8, 2, 32, enemy_colour));
    ASSERT_EQ(load(crlf_lines({"2", "1", "0,0,0", "1", "0,5,0"})), 2);
    block_enemy_shots();
    struct Case {
        uint32_t frame_counter;
        int frame;
    };
    // The frame is 2 * kind + (counter / 10) % 2, here 2 or 3. The largest counter gives
    // 429496729, which is odd, hence 3; read as a signed -1 it would give 2.
    for (const Case& c : {Case{9, 2}, Case{10, 3}, Case{20, 2}, Case{4294967295u, 3}}) {
        SCOPED_TRACE(c.frame_counter);
        ClearDrawTarget();
        frame_counter = c.frame_counter;
        place(0, 1, 100.9f, 50.0f);
        update_enemies();
        // Kind 1 moves 5 right per pass, so drawing after the move would leave column 100 empty.
        // The x of 100.9 is truncated, and the 32 pixel picture covers 100 to 131.
        EXPECT_EQ(pixel_at(99, 50), 0);
        EXPECT_EQ(pixel_at(100, 50), to_565(enemy_colour(c.frame)));
        EXPECT_EQ(pixel_at(131, 81), to_565(enemy_colour(c.frame)));
        EXPECT_EQ(pixel_at(132, 50), 0);
    }
}

// Adds a small map, indexed by row and then column, whose markers '1' to '8' stand for kinds 0 to
// 7. The distinct reps show which pattern a released enemy was started on.
class SpawnTest : public EnemiesTest {
protected:
    void SetUp() override {
        EnemiesTest::SetUp();
        map_width = 30;
        map_cells[0][0] = '1';
        map_cells[5][0] = '9';  // a ninth kind without pattern or picture: nothing
        map_cells[6][0] = '0';
        map_cells[14][0] = '8';
        map_cells[3][1] = '2';
        map_cells[2][30] = '3';  // beyond the map width
        enemy_patterns[0][0].rep = 11;
        enemy_patterns[7][0].rep = 17;
        enemy_patterns[1][0].rep = 12;
    }
    // Counts positive lives, so a slot holding -1 is not counted, although it is not free for a
    // release either.
    static int active() {
        int count = 0;
        for (const Actor& enemy : enemies) count += enemy.life > 0;
        return count;
    }
};

TEST_F(SpawnTest, ReleasesTheColumnEnteringAtTheRightEdge) {
    struct Case {
        int scroll;
        int released;
    };
    // The column entering is (scroll_x + 640) / 32, and it is released just when that division is
    // exact: -608 gives column 1 with one marker, 320 gives column 30, past the width, and -1280
    // gives a negative column. -639 and -641 would both truncate to column 0, so the remainder has
    // to be checked. -640 comes last because its enemies are examined after the loop.
    for (const Case& c :
         {Case{-639, 0}, Case{-641, 0}, Case{-1280, 0}, Case{320, 0}, Case{-608, 1}, Case{-640, 2}}) {
        SCOPED_TRACE(c.scroll);
        std::memset(enemies, 0, sizeof enemies);
        scroll_x = c.scroll;
        spawn_from_map();
        EXPECT_EQ(active(), c.released);
        EXPECT_EQ(scroll_x, c.scroll);
    }
    // Column 0, top to bottom, into the lowest slots.
    const struct { int kind, row, rep; } expected[2] = {{0, 0, 11}, {7, 14, 17}};
    for (int slot = 0; slot < 2; ++slot) {
        const Actor& enemy = enemies[slot];
        EXPECT_EQ(enemy.life, 1);
        EXPECT_EQ(enemy.frames, &enemy_frames[2 * expected[slot].kind]);
        EXPECT_EQ(enemy.x, 640.0f);
        EXPECT_EQ(enemy.y, 32.0f * expected[slot].row);
        EXPECT_EQ(enemy.aux_a, expected[slot].kind);
        EXPECT_EQ(enemy.aux_b, 0);
        EXPECT_EQ(enemy.aux_c, expected[slot].rep);
    }
}

TEST_F(SpawnTest, DrawFieldReleasesBeforeTheScrollMoves) {
    reset_scroll();
    draw_field();
    // Column 0 is the one column with two usable markers, so a count of 2 means the release saw
    // the scroll still at its reset position; after a move it would no longer be on a column
    // boundary.
    EXPECT_EQ(active(), 2);
}

TEST_F(SpawnTest, TakesOnlySlotsWhoseLifeIsExactlyZero) {
    for (Actor& enemy : enemies) enemy.life = 1;
    scroll_x = -640;
    spawn_from_map();  // every slot in use: both markers are skipped
    EXPECT_EQ(active(), 50);

    // A negative life is neither active nor free. Slot 3 comes before slot 7, so a search for any
    // life below 1 would wrongly take it first.
    enemies[3].life = -1;
    enemies[7].life = 0;
    spawn_from_map();
    EXPECT_EQ(enemies[7].aux_a, 0);  // the first marker takes slot 7, the second finds none
    EXPECT_EQ(enemies[7].life, 1);
    EXPECT_EQ(enemies[3].life, -1);
}

}  // namespace
