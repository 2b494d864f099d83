// The headless backend: virtual clock, scripted input per loop pass, closing, saved frames, and
// the kit without drawing.

#include "kit_fixture.h"
#include "test_support.h"

namespace {

// These tests set controls first, so they start the kit themselves.
class Headless : public KitTest {
protected:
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
    EXPECT_EQ(NowMilliseconds(0), 44u);
    EXPECT_EQ(NowMilliseconds(0) - 0xFFFFFF00u, 300u);
}

// A slowed game's presents take 100 / pace of a 60 Hz frame, or the display's period when that
// is longer; back at full pace the clock goes on from where it stood, whole at every step.
TEST_F(Headless, TheGameSpeedSpacesThePresents) {
    struct {
        double period;
        int pace;
        uint32_t after_30;  // ms for 30 presents at that pace, after 30 at full pace
    } cases[] = {
        {16.6667, 50, 1000}, {16.6667, 70, 714}, {16.6667, 100, 500}, {100.0, 50, 3000}, {20.0, 90, 600},
    };
    for (const auto& c : cases) {
        headless_set_period(c.period);
        ASSERT_EQ(KitInit(), 0);
        for (int n = 0; n < 30; ++n) PresentFrame();
        const uint32_t before = NowMilliseconds(0);
        ASSERT_EQ(SetPassPace(c.pace), 0);
        EXPECT_EQ(headless_pace(), c.pace);
        for (int n = 0; n < 30; ++n) PresentFrame();
        EXPECT_EQ(NowMilliseconds(0) - before, c.after_30) << c.period << " ms at " << c.pace << " %";
        ASSERT_EQ(SetPassPace(100), 0);
        for (int n = 0; n < 30; ++n) PresentFrame();
        EXPECT_NEAR(NowMilliseconds(0) - before, c.after_30 + 30 * c.period, 1.0) << c.period << " ms";
        for (int refused : {0, 9, 101}) EXPECT_EQ(SetPassPace(refused), -1) << refused;
        EXPECT_EQ(headless_pace(), 100);
        KitEnd();
    }
}

TEST_F(Headless, HoldsFollowThePasses) {
    headless_hold(0, 1, 0x0010, false);
    headless_hold(1, 2, 0x0004, false);
    headless_hold(3, 3, 0, true);
    ASSERT_EQ(KitInit(), 0);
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
    headless_close_at(2);
    ASSERT_EQ(KitInit(), 0);
    EXPECT_EQ(ProcessMessage(), 0);
    EXPECT_EQ(ProcessMessage(), 0);
    EXPECT_EQ(ProcessMessage(), -1);
    EXPECT_EQ(ProcessMessage(), -1);
}

TEST_F(Headless, ControlsReturnToDefaultsAfterKitEnd) {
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

TEST_F(Headless, SavedFrameIsTheLastPresentedOne) {
    ASSERT_EQ(KitInit(), 0);
    DrawRectangle(0, 0, 10, 10, 0xFF0000, 1);
    ASSERT_TRUE(headless_save_frame(dir.file("before.png").c_str()));
    auto before = read_frame_shot(dir.file("before.png"));
    ASSERT_FALSE(before.empty());
    EXPECT_EQ(before[5 * SCREEN_WIDTH + 5], 0xFF0000u) << "nothing shown yet: the framebuffer";

    DrawRectangle(0, 0, 10, 10, 0x00FF00, 1);
    PresentFrame();
    DrawRectangle(0, 0, 10, 10, 0x0000FF, 1);  // drawn after the present: not shown yet
    ASSERT_TRUE(headless_save_frame(dir.file("shown.png").c_str()));
    auto shown = read_frame_shot(dir.file("shown.png"));
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown[5 * SCREEN_WIDTH + 5], 0x00FF00u);
    EXPECT_FALSE(headless_save_frame(dir.file("no/such/folder/x.png").c_str()));
}

TEST_F(Headless, PresentDrawsTheConsoleIntoTheShownFrame) {
    ASSERT_EQ(KitInit(), 0);
    PrintOverlay("WWWW");
    PresentFrame();
    ASSERT_TRUE(headless_save_frame(dir.file("console.png").c_str()));
    auto frame = read_frame_shot(dir.file("console.png"));
    ASSERT_FALSE(frame.empty());
    int white = 0;
    for (int x = 0; x < 32; ++x)
        for (int y = 0; y < 16; ++y) white += frame[y * SCREEN_WIDTH + x] == 0xFFFFFF;
    EXPECT_GT(white, 10);
}

// Without drawing the kit draws nothing, yet every value the game reads back is the one the
// drawing kit gives: loads that work or fail (decoding included), handles, sizes behind grids
// and cut-outs, draw results, text widths and the clock.
TEST_F(Headless, WithoutDrawingTheGameReadsBackTheSame) {
    const std::string good = solid_bmp(100, 40, 0x30C060);
    write_file(dir.file("media/good.bmp"), good);
    write_file(dir.file("media/cut.bmp"), good.substr(0, good.size() / 2));  // header fine, pixels cut
    write_file(dir.file("media/broken.jpg"),
               std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF", 10) + std::string(40, 'x'));
    write_file(dir.file("media/text.bmp"), "not a picture at all");
    // Uncompressed 24-bit BMPs are sized from their header alone without drawing: its edges.
    auto with_field = [&](size_t at, uint32_t value) {
        return good.substr(0, at) + le32(value) + good.substr(at + 4);
    };
    const std::pair<const char*, std::string> edges[] = {
        {"short.bmp", good.substr(0, good.size() - 1)},
        {"padded.bmp", solid_bmp(33, 8, 0x123456)},
        {"deep.bmp", make_bmp(4, 2, {1, 2, 3, 4, 5, 6, 7, 8}, 32)},
        {"topdown.bmp", with_field(22, static_cast<uint32_t>(-40))},
        {"rle.bmp", with_field(30, 1)},
        {"later.bmp", with_field(10, 60).substr(0, 54) + std::string(6, '\0') + good.substr(54)},
        {"past.bmp", with_field(10, 58)},
        {"core.bmp", with_field(14, 12)},
    };
    for (const auto& [name, bytes] : edges) write_file(dir.file(std::string("media/") + name), bytes);
    int lit = 0;
    auto reads = [&]() {
        std::vector<long long> got;
        EXPECT_EQ(KitInit(), 0);
        for (const char* path : {"media\\good.bmp", "media\\cut.bmp", "media\\broken.jpg", "media\\text.bmp",
                                 "media\\missing.bmp"})
            got.push_back(LoadImageFile(path, 0));
        for (const auto& [name, bytes] : edges) {
            const int edge = LoadImageFile((std::string("media\\") + name).c_str(), 0);
            got.push_back(edge > 0 ? 1 : edge);
            got.push_back(CutSubImage(32, 4, 4, 4, edge));  // -1 unless the picture is over 32 wide
            got.push_back(CutSubImage(0, 20, 4, 4, edge));  // -1 unless it is over 20 high
        }
        int frames[4] = {};
        got.push_back(
            LoadImageGrid("media\\good.bmp", 3, 3, 1, 40, 40, frames, 0));  // the last one cut short
        got.insert(got.end(), frames, frames + 3);
        got.push_back(
            LoadImageGrid("media\\good.bmp", 4, 4, 1, 40, 40, frames, 0));  // frame 3 starts outside
        got.insert(got.end(), frames, frames + 4);
        const int picture = static_cast<int>(got[0]);
        for (int x : {0, 60, 99, 100}) got.push_back(CutSubImage(x, 10, 50, 50, picture));
        got.push_back(CutSubImage(0, 40, 10, 10, picture));
        ClearDrawTarget();
        for (int handle : {picture, -1, 0, picture + 1, static_cast<int>(got.back())})
            got.push_back(DrawImage(-100000, -100000, handle, 0));
        got.push_back(DrawImage(5, 5, picture, 1));
        got.push_back(DrawRectangle(0, 0, 20, 20, 0xFFFFFF, 0));
        SetTextSize(25);
        got.push_back(MeasureText("GAMEOVER", 8, 0));
        got.push_back(DrawTextStyled(300, 300, "PAUSED", 0xFFFF00, 0, 48, 9, 1));
        got.push_back(HoldFrame());
        got.push_back(DrawHeldFrame());
        PrintOverlay("Half Mode");
        for (int n = 0; n < 30; ++n) PresentFrame();
        got.push_back(NowMilliseconds(0));
        lit = lit_pixels();
        KitEnd();
        // Handles count on from the previous start of the kit: compare them from the first one.
        const long long first = got[0];
        for (long long& value : got)
            if (value > 0xFFFF) value -= first;
        return got;
    };
    const std::vector<long long> drawn = reads();
    EXPECT_GT(lit, 100);
    ClearDrawTarget();
    headless_set_drawing(false);
    const std::vector<long long> bare = reads();
    EXPECT_EQ(lit, 0) << "nothing drawn";
    EXPECT_EQ(bare, drawn);
    EXPECT_EQ(drawn[1], -1);
    EXPECT_EQ(drawn[2], -1);
    EXPECT_GT(drawn[drawn.size() - 5], 0) << "the text was measured";
    EXPECT_EQ(KitInit(), 0);
    EXPECT_TRUE(core_drawing()) << "KitEnd puts drawing back";
}

}  // namespace
