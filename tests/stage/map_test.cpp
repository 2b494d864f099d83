// The stage map: loader formats and failures, scrolling, drawn columns, terrain corners.
#include <string>
#include <vector>

#include "stage_fixture.h"

namespace {

// Frame n of the tile picture is a colour whose red part tells n apart.
uint32_t tile_colour(int n) { return static_cast<uint32_t>(8 * n) << 16 | 0xFC00; }

std::string rows_of(int count, const std::string& row) {
    std::string text;
    for (int n = 0; n < count; ++n) text += row + "\r\n";
    return text;
}

class MapTest : public StageTest {
protected:
    void SetUp() override {
        StageTest::SetUp();
        write_file(tiles(), grid_bmp(8, 4, 32, tile_colour));
    }
    std::string tiles() const { return dir.file("map01.bmp"); }
    int load(const std::string& map_text) {
        write_file(dir.file("map.dat"), map_text);
        return load_again();
    }
    int load_again() { return load_stage_map(dir.file("map.dat").c_str(), tiles().c_str()); }
};

TEST_F(MapTest, LoadsWidthAndElevenRowsIgnoringTheRest) {
    std::memset(map_cells[11], 'Z', MAP_COLUMNS);
    std::string text = " 5 cols\r\n";  // only 9 bytes of the width line count
    for (int row = 0; row < 11; ++row) text += std::string("ABCD") + static_cast<char>('a' + row) + "\r\n";
    text += "EXTRA\r\nMORE\r\n";

    EXPECT_EQ(load(text), 5);
    EXPECT_EQ(map_width, 5);
    EXPECT_STREQ(reinterpret_cast<const char*>(map_cells[0]), "ABCDa");
    EXPECT_STREQ(reinterpret_cast<const char*>(map_cells[10]), "ABCDk");
    EXPECT_EQ(map_cells[11][0], 'Z');  // a file never reaches rows 11-14
}

TEST_F(MapTest, MissingFileIsReportedAndChangesNothingButTheTiles) {
    map_width = 7;
    map_cells[0][0] = 'Q';
    tile_frames[0] = -1;
    testing::internal::CaptureStderr();
    EXPECT_EQ(load_stage_map(dir.file("none.dat").c_str(), tiles().c_str()), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("map.dat読み込みエラー"), std::string::npos);
    EXPECT_EQ(map_width, 7);
    EXPECT_EQ(map_cells[0][0], 'Q');
    EXPECT_EQ(DrawImage(0, 0, tile_frames[0], 0), 0);  // the tile grid loaded all the same
}

TEST_F(MapTest, WidthIsCappedAt1020AndRowsReadAtMost1022Bytes) {
    // Row 0 is three bytes too long for the cap: they spill into row 1.
    const std::string long_row = std::string(1022, 'A') + "XYZ";
    EXPECT_EQ(load("2000\r\n" + long_row + "\r\n" + rows_of(10, std::string(1020, 'B'))), 1020);
    EXPECT_EQ(map_width, 1020);
    EXPECT_EQ(map_cells[0][1021], 'A');
    EXPECT_EQ(map_cells[0][1022], 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(map_cells[1]), "XYZ");
    EXPECT_EQ(map_cells[2][1019], 'B');
    EXPECT_EQ(map_cells[2][1020], 0);
}

TEST_F(MapTest, LongRowSpillsIntoTheNextRow) {
    EXPECT_EQ(load("4\r\nABCDEFG\r\n" + rows_of(10, "HIJK")), 4);
    EXPECT_STREQ(reinterpret_cast<const char*>(map_cells[0]), "ABCDEF");
    EXPECT_STREQ(reinterpret_cast<const char*>(map_cells[1]), "G");
    EXPECT_STREQ(reinterpret_cast<const char*>(map_cells[2]), "HIJK");
}

TEST_F(MapTest, ShortRowKeepsTheOldCellsAfterIt) {
    // The cells after a short row's end must not pick up terrain from the line that follows.
    std::memset(map_cells[3], 'Q', MAP_COLUMNS);
    const std::string zero_inside("A\0CDEF\r\n", 8);  // a zero byte is just an empty cell
    EXPECT_EQ(load("6\r\n" + rows_of(3, "ABCDEF") + "AB\r\n" + zero_inside + rows_of(6, "ABCDEF")), 6);
    EXPECT_EQ(map_cells[3][1], 'B');
    EXPECT_EQ(map_cells[3][2], 0);
    for (int c = 3; c < 10; ++c) EXPECT_EQ(map_cells[3][c], 'Q') << "column " << c;
    EXPECT_EQ(map_cells[4][1], 0);
    EXPECT_EQ(map_cells[4][5], 'F');
}

TEST_F(MapTest, FailedLoadsKeepWhatWasReadAndShowNoMessage) {
    struct Case {
        const char* name;
        std::string text;
        int width_after;
        int8_t row_0, row_10;  // first cell of rows 0 and 10 afterwards ('Q' = untouched)
    };
    const std::vector<Case> cases = {
        {"empty file", "", 9, 'Q', 'Q'},
        {"width 0", crlf_lines({"0"}) + rows_of(11, ""), 0, 0, 0},
        {"no digits", crlf_lines({"wide"}) + rows_of(11, ""), 0, 0, 0},
        {"ten rows", crlf_lines({"4"}) + rows_of(10, "AAAA"), 4, 'A', 'Q'},
        {"negative width", crlf_lines({"-1"}) + rows_of(11, "AAAA"), -1, 'Q', 'Q'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        map_width = 9;
        std::memset(map_cells, 'Q', sizeof map_cells);
        testing::internal::CaptureStderr();
        EXPECT_EQ(load(c.text), 0);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(map_width, c.width_after);
        EXPECT_EQ(map_cells[0][0], c.row_0);
        EXPECT_EQ(map_cells[10][0], c.row_10);
    }
}

TEST_F(MapTest, EveryPathClosesTheFile) {
    // More loads than the kit has file slots: a leaked handle would make the last one fail.
    for (const std::string& text : {std::string(""), crlf_lines({"-3"}), crlf_lines({"4", "AAAA"}),
                                    crlf_lines({"0"}) + rows_of(11, "")}) {
        load(text);
        for (int n = 0; n < 520; ++n) load_again();
    }
    EXPECT_EQ(load("1\r\n" + rows_of(11, "A")), 1);
}

TEST_F(MapTest, RepeatedLoadsReuseTheTileHandles) {
    // Without reuse 600 loads of 32 tiles each would exhaust the kit's image handles.
    load("1\r\n" + rows_of(11, "A"));
    for (int n = 0; n < 600; ++n) load_again();
    EXPECT_EQ(DrawImage(0, 0, tile_frames[25], 0), 0);
    EXPECT_GT(LoadImageFile(tiles().c_str(), 0), 0);

    // A restarted kit has released the old handles: the next load must not keep them.
    KitEnd();
    ASSERT_EQ(KitInit(), 0);
    load_again();
    EXPECT_EQ(DrawImage(0, 0, tile_frames[25], 0), 0);
}

TEST_F(MapTest, ResetScrollStartsOffScreenAndHalvesTheStepOnlyInHalfMode) {
    scroll_x = 500;
    scroll_step = 1;  // nothing sets it back once halved
    testing::internal::CaptureStderr();
    reset_scroll();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(scroll_x, -640);
    EXPECT_EQ(scroll_step, 1);

    scroll_step = 2;
    speed_table[10] = 6.0f;  // 10 / 6 >= 1.5: a slow display
    testing::internal::CaptureStderr();
    reset_scroll();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Half Mode"), std::string::npos);
    EXPECT_EQ(scroll_step, 1);
}

TEST_F(MapTest, DrawFieldPlacesColumnsOnEitherSideOfTheMapStart) {
    ASSERT_EQ(load("40\r\n" + rows_of(11, "")), 40);
    // Row 0 holds a letter in every column (beyond the width too), so a pixel names its column.
    for (int c = 0; c < MAP_COLUMNS; ++c) map_cells[0][c] = static_cast<int8_t>('A' + c % 26);
    const uint16_t black = 0;
    auto column = [](int c) { return to_565(tile_colour(c % 26)); };

    struct Case {
        int scroll;
        int x;
        uint16_t expected;
    };
    const std::vector<Case> cases = {
        {-640, 639, black},  // column 0 starts at 640, just off screen
        {-639, 638, black},  {-639, 639, column(0)}, {-33, 32, black},       {-33, 33, column(0)},
        {0, 0, column(0)},   {0, 639, column(19)},   {33, 0, column(1)},     {33, 30, column(1)},
        {33, 31, column(2)}, {33, 639, column(21)},  {960, 319, column(39)}, {960, 320, black},  // width 40
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "scroll " << c.scroll << ", x " << c.x);
        ClearDrawTarget();
        scroll_x = c.scroll;
        scroll_step = 2;
        draw_field();
        EXPECT_EQ(pixel_at(c.x, 0), c.expected);
        EXPECT_EQ(scroll_x, c.scroll + 2);
    }
}

TEST_F(MapTest, DrawFieldDrawsCapitalLettersOnlyInAllFifteenRows) {
    ASSERT_EQ(load("8\r\n" + rows_of(11, "")), 8);
    const int8_t cells[8] = {'a', '@', '[', '1', '.', -56, 'Z', 'A'};
    std::memcpy(map_cells[14], cells, sizeof cells);
    scroll_x = 0;
    draw_field();
    for (int c = 0; c < 6; ++c) EXPECT_EQ(pixel_at(32 * c + 5, 14 * 32 + 5), 0) << "column " << c;
    EXPECT_EQ(pixel_at(6 * 32, 14 * 32), to_565(tile_colour(25)));
    EXPECT_EQ(pixel_at(7 * 32, 14 * 32), to_565(tile_colour(0)));
}

TEST_F(MapTest, ScrollLandsExactlyOnTheMapEnd) {
    map_width = 100;
    scroll_x = -640;
    scroll_step = 2;
    for (int n = 0; n < 1919; ++n) draw_field();
    EXPECT_EQ(scroll_x, 3198);
    draw_field();
    EXPECT_EQ(scroll_x, 3200);
}

TEST_F(MapTest, ShipTestsOnlyTheHitBoxCornersAgainstTerrain) {
    // A 48x32 ship with its 32x20 hit box: corners at (x + 8, y + 6) and (x + 40, y + 26).
    player.width = 48;
    player.height = 32;
    player.hit_width = 32;
    player.hit_height = 20;
    map_width = 20;
    struct Case {
        const char* name;
        int scroll;
        float x, y;
        int row, column;  // the one terrain cell
        int expected;
    };
    const std::vector<Case> cases = {
        {"top-left corner", 0, 100.0f, 80.0f, 2, 3, 1},
        {"bottom-right corner", 0, 100.0f, 80.0f, 3, 4, 1},
        {"top-right corner only", 0, 100.0f, 80.0f, 2, 4, 0},
        {"bottom-left corner only", 0, 100.0f, 80.0f, 3, 3, 0},
        {"scrolled map", 64, 100.0f, 80.0f, 2, 5, 1},
        {"fraction short of a column", 0, 23.9f, 80.0f, 2, 1, 0},
        {"exactly on a column", 0, 24.0f, 80.0f, 2, 1, 1},
        {"map x -20 is column 0", -40, 12.0f, 80.0f, 2, 0, 1},
        {"beyond the map width", 600, 100.0f, 80.0f, 2, 22, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::memset(map_cells, 0, sizeof map_cells);
        map_cells[c.row][c.column] = 'K';
        scroll_x = c.scroll;
        player.x = c.x;
        player.y = c.y;
        EXPECT_EQ(ship_hits_terrain(), c.expected);
    }
}

}  // namespace
