// The headless backend: virtual clock, scripted input per loop pass, closing, saved frames.
#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include "kit_fixture.h"

namespace {

// These tests set controls first, so they start the kit themselves.
class Headless : public KitTest {
protected:
    // The base fixture's SetUp has to run first. KitEnd then stops the kit, so a control set at
    // the top of a test is in place before the KitInit that picks it up.
    void SetUp() override {
        KitTest::SetUp();
        KitEnd();
    }
};

TEST_F(Headless, ThirtyPresentsTakeExactlyHalfASecond) {
    ASSERT_EQ(KitInit(), 0);
    uint32_t start = NowMilliseconds(0);
    EXPECT_EQ(start, 0u);
    for (int n = 0; n < 30; ++n) PresentFrame();
    // Thirty periods of 1000/60 ms make 500. The clock must keep the fraction between presents:
    // cutting each one to 16 ms would give 480.
    EXPECT_EQ(NowMilliseconds(0) - start, 500u);
    PresentFrame();
    EXPECT_EQ(NowMilliseconds(0) - start, 516u) << "516.67 reported whole";
}

TEST_F(Headless, ClockStartAndPeriodAreControlsAndTheClockWraps) {
    headless_set_clock_start(0xFFFFFF00u);
    headless_set_period(100.0);
    ASSERT_EQ(KitInit(), 0);
    EXPECT_EQ(NowMilliseconds(0), 0xFFFFFF00u);
    for (int n = 0; n < 3; ++n) PresentFrame();
    // The start is 256 ms short of 2^32, so three presents of 100 ms carry the clock past zero to
    // 300 - 256 = 44.
    EXPECT_EQ(NowMilliseconds(0), 44u);
    // Unsigned subtraction is modulo 2^32, so the time passed comes out right across the wrap: 44
    // + 256 = 300.
    EXPECT_EQ(NowMilliseconds(0) - 0xFFFFFF00u, 300u);
}

TEST_F(Headless, HoldsFollowThePasses) {
    // A hold covers its first and last pass, both included. The first two overlap on pass 1, where
    // their bits combine: 0x0010 | 0x0004 = 0x0014.
    headless_hold(0, 1, 0x0010, false);
    headless_hold(1, 2, 0x0004, false);
    headless_hold(3, 3, 0, true);
    ASSERT_EQ(KitInit(), 0);
    // No pass has begun before the first ProcessMessage; each call in the loop below moves the
    // count on by one, starting at 0.
    EXPECT_EQ(headless_pass(), -1);
    EXPECT_EQ(ReadPadInput(0x1001), 0x0010) << "pass 0 keys are down from the start";
    struct Expect {
        int pad, escape;
    };
    const Expect passes[] = {{0x0010, 0}, {0x0014, 0}, {0x0004, 0}, {0, 1}, {0, 0}};
    for (int pass = 0; pass < 5; ++pass) {
        ASSERT_EQ(ProcessMessage(), 0);
        EXPECT_EQ(headless_pass(), pass);
        EXPECT_EQ(ReadPadInput(0x1001), passes[pass].pad) << "pass " << pass;
        EXPECT_EQ(IsKeyDown(1), passes[pass].escape) << "pass " << pass;
        EXPECT_EQ(IsKeyDown(2), 0);
    }
}

TEST_F(Headless, WindowClosesAtItsPassAndStaysClosed) {
    // Passes count from 0, so closing at 2 lets two ProcessMessage calls succeed and fails the
    // third. The fourth call checks that the closing lasts.
    headless_close_at(2);
    ASSERT_EQ(KitInit(), 0);
    EXPECT_EQ(ProcessMessage(), 0);
    EXPECT_EQ(ProcessMessage(), 0);
    EXPECT_EQ(ProcessMessage(), -1);
    EXPECT_EQ(ProcessMessage(), -1);
}

TEST_F(Headless, ControlsReturnToDefaultsAfterKitEnd) {
    // Each control gets a value that would show below if it outlived KitEnd: the hold spans the
    // pass that is read, the closing would fail the first ProcessMessage, and a 5 ms period would
    // make 30 presents last 150 ms, not 500.
    headless_hold(0, 100, 0x0020, true);
    headless_close_at(0);
    headless_set_period(5);
    ASSERT_EQ(KitInit(), 0);
    KitEnd();
    ASSERT_EQ(KitInit(), 0);
    EXPECT_EQ(ProcessMessage(), 0);
    EXPECT_EQ(ReadPadInput(0x1001), 0);
    EXPECT_EQ(IsKeyDown(1), 0);
    for (int n = 0; n < 30; ++n) PresentFrame();
    EXPECT_EQ(NowMilliseconds(0), 500u);
}

TEST_F(Headless, WindowCallsBeforeStartSucceed) {
    EXPECT_EQ(SetWindowIcon(102), 0);
    EXPECT_EQ(SetWindowTitle("Marvolt"), 0);
    EXPECT_EQ(ChangeWindowMode(1), 0);
    ASSERT_EQ(KitInit(), 0);
}

// The saved PNG as 0xRRGGBB pixels, row-major; empty when it cannot be read.
std::vector<uint32_t> saved_frame(const std::string& path) {
    SDL_Surface* loaded = IMG_Load(path.c_str());
    if (!loaded) return {};
    // RGB888 surfaces take four bytes a pixel, so the rows can be read as uint32_t whatever format
    // the PNG was loaded in. The top byte carries no colour and is masked off.
    SDL_Surface* rgb = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGB888, 0);
    SDL_FreeSurface(loaded);
    std::vector<uint32_t> pixels;
    // A picture of another size also comes back empty, so the callers' ASSERT_FALSE on empty()
    // guards their fixed pixel indexes as well.
    if (rgb->w == SCREEN_WIDTH && rgb->h == SCREEN_HEIGHT) {
        // The pitch is a row's length in bytes and may include padding, so rows are stepped by
        // pitch / 4 pixels, not by the width.
        for (int y = 0; y < rgb->h; ++y)
            for (int x = 0; x < rgb->w; ++x)
                pixels.push_back(static_cast<const uint32_t*>(rgb->pixels)[y * rgb->pitch / 4 + x] &
                                 0xFFFFFF);
    }
    SDL_FreeSurface(rgb);
    return pixels;
}

TEST_F(Headless, SavedFrameIsTheLastPresentedOne) {
    ASSERT_EQ(KitInit(), 0);
    DrawRectangle(0, 0, 10, 10, 0xFF0000, 1);
    ASSERT_TRUE(headless_save_frame(dir.file("before.png").c_str()));
    auto before = saved_frame(dir.file("before.png"));
    ASSERT_FALSE(before.empty());
    // Row 5, column 5: a point inside the 10x10 square.
    EXPECT_EQ(before[5 * SCREEN_WIDTH + 5], 0xFF0000u) << "nothing shown yet: the framebuffer";

    DrawRectangle(0, 0, 10, 10, 0x00FF00, 1);
    PresentFrame();
    DrawRectangle(0, 0, 10, 10, 0x0000FF, 1);  // drawn after the present: not shown yet
    ASSERT_TRUE(headless_save_frame(dir.file("shown.png").c_str()));
    auto shown = saved_frame(dir.file("shown.png"));
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown[5 * SCREEN_WIDTH + 5], 0x00FF00u);
    EXPECT_FALSE(headless_save_frame(dir.file("no/such/folder/x.png").c_str()));
}

TEST_F(Headless, PresentDrawsTheConsoleIntoTheShownFrame) {
    ASSERT_EQ(KitInit(), 0);
    PrintOverlay("WWWW");
    PresentFrame();
    ASSERT_TRUE(headless_save_frame(dir.file("console.png").c_str()));
    auto frame = saved_frame(dir.file("console.png"));
    ASSERT_FALSE(frame.empty());
    // The test draws nothing itself besides the overlay text, so white in this corner comes from
    // the text. Asking for more than 10 of the 512 pixels avoids depending on exact glyph shapes.
    int white = 0;
    for (int x = 0; x < 32; ++x)
        for (int y = 0; y < 16; ++y) white += frame[y * SCREEN_WIDTH + x] == 0xFFFFFF;
    EXPECT_GT(white, 10);
}

}  // namespace
