// Text: Japanese glyphs from the system face, pixel heights, weight, edge style, widths,
// and settings that persist.
#include <algorithm>

#include "kit_fixture.h"

namespace {

// Draws text into the framebuffer and judges it by its pixels: how many have a given colour, and
// which rows are lit. Size, thickness and style are settings that stay in force for later draws
// and measurements, so a test sets them first and compares pictures taken before and after. render
// clears the target each time, which keeps one text's pixels out of the next count.
class Text : public KitTest {
protected:
    // The lit pixels of `text` drawn alone at (8, 8) in white on black.
    std::vector<uint16_t> render(const char* text, uint32_t edge = 0) {
        ClearDrawTarget();
        EXPECT_EQ(DrawText(8, 8, text, 0xFFFFFF, edge), 0);
        // Returned as a copy, because the next render overwrites the framebuffer and tests compare
        // several pictures.
        return std::vector<uint16_t>(core_framebuffer(), core_framebuffer() + SCREEN_WIDTH * SCREEN_HEIGHT);
    }
    static int count(const std::vector<uint16_t>& frame, uint16_t value) {
        return int(std::count(frame.begin(), frame.end(), value));
    }
    // Height of the rows holding lit pixels.
    static int lit_height() {
        // Starting with top below the screen and bottom above it makes a blank frame come out as
        // 0; rows 10 to 25 give 16.
        int top = SCREEN_HEIGHT, bottom = -1;
        for (int y = 0; y < SCREEN_HEIGHT; ++y)
            for (int x = 0; x < SCREEN_WIDTH; ++x)
                if (core_framebuffer()[y * SCREEN_WIDTH + x]) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        return bottom < top ? 0 : bottom - top + 1;
    }
};

TEST_F(Text, JapaneseTextRendersAsGlyphsNotBoxes) {
    auto dot = render("●");
    auto error_text = render("map.dat読み込みエラー");
    auto yomi = render("読");
    auto komi = render("込");
    auto missing = render("\U0001F47E");  // a character no Japanese face carries
    EXPECT_GT(count(dot, 0xFFFF), 20);
    // The seven Japanese characters must add more than 100 white pixels to what map.dat lights by
    // itself.
    EXPECT_GT(count(error_text, 0xFFFF), count(render("map.dat"), 0xFFFF) + 100);
    // Two missing characters would both be the same empty box.
    EXPECT_NE(yomi, komi);
    EXPECT_NE(yomi, missing);
    EXPECT_NE(dot, missing);
}

TEST_F(Text, SizeIsThePixelHeightOfTheLine) {
    for (int size : {16, 25, 32, 100}) {
        SCOPED_TRACE(size);
        ASSERT_EQ(SetTextSize(size), 0);
        // The bar, the accented capital and the descender make the text reach towards both the top
        // and the bottom of its line.
        render("|Ég");
        int height = lit_height();
        EXPECT_LE(height, size);
        // Integer division rounds the lower bound down: size 25 accepts heights from 18 to 25.
        EXPECT_GE(height, size * 3 / 4);
    }
}

TEST_F(Text, HeavyThicknessDrawsBold) {
    SetTextSize(32);
    int regular = count(render("MARVOLT"), 0xFFFF);
    ASSERT_EQ(SetTextThickness(9), 0);
    int bold = count(render("MARVOLT"), 0xFFFF);
    EXPECT_GT(bold, regular + regular / 10);
    // 7 and 9 must light equally many pixels, so both select the same bold weight.
    ASSERT_EQ(SetTextThickness(7), 0);
    EXPECT_EQ(count(render("MARVOLT"), 0xFFFF), bold);
}

TEST_F(Text, EdgedStyleOutlinesInTheEdgeColour) {
    const uint16_t red = rgb565(0xFF0000);
    auto plain = render("SCORE", 0xFF0000);
    // The plain style ignores the edge colour even when one is passed.
    EXPECT_EQ(count(plain, red), 0);
    ASSERT_EQ(SetTextStyle(1), 0);
    auto edged = render("SCORE", 0xFF0000);
    EXPECT_GT(count(edged, red), count(edged, 0xFFFF));
    // The glyph itself is unchanged; the edge only surrounds it.
    EXPECT_EQ(count(edged, 0xFFFF), count(plain, 0xFFFF));
}

TEST_F(Text, MeasureFollowsFixedPitchAndLength) {
    int one = MeasureText("A", 1, 0);
    ASSERT_GT(one, 0);
    EXPECT_EQ(MeasureText("SCORE 1234", 10, 0), 10 * one);
    EXPECT_EQ(MeasureText("SCORE 1234", 5, 0), 5 * one) << "only the first bytes";
    EXPECT_EQ(MeasureText("AB", 50, 0), 2 * one) << "length past the end";
    // The length counts bytes, and this character takes three in UTF-8; it is as wide as two Latin
    // letters.
    EXPECT_EQ(MeasureText("読", 3, 0), 2 * one) << "full width";
    EXPECT_EQ(MeasureText("読", 2, 0), 0) << "half a character is not measured";
    EXPECT_EQ(MeasureText("A", 0, 0), 0);
    SetTextSize(32);
    EXPECT_GT(MeasureText("A", 1, 0), one);
}

TEST_F(Text, SettingsPersistAndBadValuesAreRefused) {
    SetTextSize(32);
    int wide = MeasureText("A", 1, 0);
    EXPECT_EQ(SetTextSize(0), -1);
    EXPECT_EQ(SetTextSize(100000), -1);
    EXPECT_EQ(SetTextThickness(10), -1);
    EXPECT_EQ(SetTextStyle(2), -1);
    // A draw comes between the refused calls and the measurement, so a bad value that only took
    // hold when drawing would show up too.
    render("x");
    EXPECT_EQ(MeasureText("A", 1, 0), wide);
}

TEST_F(Text, ConsoleKeepsItsOwnSettings) {
    SetTextSize(100);
    SetTextThickness(9);
    PrintOverlay("ABC");
    ClearDrawTarget();
    core_draw_console();
    // Had the console taken over size 100, the letters would be far taller than these 18 rows,
    // which are 16 plus one edge row above and below.
    EXPECT_LE(lit_height(), 18) << "16 px and its edge";
}

TEST_F(Text, EmptyAndOffScreenTextAreHarmless) {
    EXPECT_EQ(DrawText(0, 0, "", 0xFFFFFF, 0), 0);
    EXPECT_EQ(DrawText(0, 0, nullptr, 0xFFFFFF, 0), 0);
    SetTextStyle(1);
    // The extreme x values would overflow an int if a width or edge offset were added or
    // subtracted carelessly; -20 and 630 make the text straddle the sides.
    for (int x : {-2147483647 - 1, -20, 630, 2147483647}) DrawText(x, 470, "OFF SCREEN", 0xFFFFFF, 0xFF0000);
    EXPECT_EQ(MeasureText(nullptr, 4, 0), 0);
}

}  // namespace
