// Kit core: Log.txt, the on-screen console and the draw target.
#include <sys/stat.h>

#include <algorithm>
#include <sstream>

#include "kit_fixture.h"

namespace {

// Checks what the kit leaves behind: lines in Log.txt, pixels in the frame buffer, text on stderr
// and typed text waiting between passes. Tests that need a fresh start end the running kit,
// prepare the folder or clock, and call KitInit again, since the log is opened and the console
// emptied there. The console tests compare pixels: its lines are kept by the kit and drawn over
// the picture, so clearing the draw target does not remove them.
class Core : public KitTest {
protected:
    std::string log() { return read_file(dir.file("Log.txt")); }
};

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST_F(Core, LogIsRecreatedAndNamesEveryFailedLoad) {
    KitEnd();
    write_file(dir.file("Log.txt"), "stale line from an earlier run\n");
    // Set before KitInit, which takes the start time. The value is far from 0 and above the signed
    // 32-bit range, so a raw clock in the log could not pass for time since start-up.
    headless_set_clock_start(4000000000u);
    ASSERT_EQ(KitInit(), 0);
    // Thirty presents move the headless clock on by 500 ms, the stamp expected below.
    for (int n = 0; n < 30; ++n) PresentFrame();
    EXPECT_EQ(LoadImageFile("media\\gametitle.bmp", 0), -1);
    int handles[3];
    EXPECT_EQ(LoadImageGrid("media\\jiki.bmp", 3, 3, 1, 48, 32, handles, 0), -1);
    EXPECT_EQ(LoadSoundFile("media\\music16.wav", 3, -1), -1);

    std::vector<std::string> lines = lines_of(log());
    // One line for each failed load and no more, so the stale line is gone as well.
    ASSERT_EQ(lines.size(), 3u) << log();
    for (const std::string& line : lines) {
        // Milliseconds since start-up, not the raw clock, then a colon and the text.
        EXPECT_EQ(line.rfind("500:", 0), 0u) << line;
        EXPECT_GT(line.size(), 4u) << line;
    }
    EXPECT_NE(lines[0].find("media\\gametitle.bmp"), std::string::npos);
    EXPECT_NE(lines[1].find("media\\jiki.bmp"), std::string::npos);
    EXPECT_NE(lines[2].find("media\\music16.wav"), std::string::npos);
}

TEST_F(Core, UnwritableLogSwitchesLoggingOffOnly) {
    KitEnd();
    // A read-only folder stops new files but not writing to an existing one, so the old log has to
    // go first.
    ASSERT_EQ(unlink(dir.file("Log.txt").c_str()), 0);
    bool as_root = geteuid() == 0;
    if (as_root) {
        // Root writes into read-only folders, so block the name with a folder that cannot go.
        write_file(dir.file("Log.txt/keep"), "x");
    } else {
        ASSERT_EQ(chmod(dir.path.c_str(), 0555), 0);
    }
    ASSERT_EQ(KitInit(), 0);
    EXPECT_EQ(LoadImageFile("missing.bmp", 0), -1);
    PrintOverlay("still running");
    EXPECT_EQ(PresentFrame(), 0);
    KitEnd();
    struct stat info {};
    if (as_root) {
        ASSERT_EQ(stat(dir.file("Log.txt").c_str(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
    } else {
        EXPECT_NE(stat(dir.file("Log.txt").c_str(), &info), 0);
    }
    // Writable again before the restart, so that the kit can create its log and the folder can be
    // emptied.
    chmod(dir.path.c_str(), 0755);
    ASSERT_EQ(KitInit(), 0);
}

TEST_F(Core, HostPathsUseSlashes) {
    char out[32];
    core_host_path("media\\how to play1.bmp", out, sizeof out);
    EXPECT_STREQ(out, "media/how to play1.bmp");
    // Room for five characters and the terminator, so the path is cut just before its slash.
    char small[6];
    core_host_path("media\\map01.dat", small, sizeof small);
    EXPECT_STREQ(small, "media");
}

TEST_F(Core, ClearFillsBlackAndOnlyTheBackBufferIsATarget) {
    // White everywhere first, so that a clear that does nothing leaves lit pixels.
    DrawRectangle(0, 0, 640, 480, 0xFFFFFF, 1);
    EXPECT_EQ(ClearDrawTarget(), 0);
    EXPECT_EQ(lit_pixels(), 0);
    EXPECT_EQ(SelectDrawTarget(-2), 0);
    EXPECT_EQ(SelectDrawTarget(0), -1);
}

// Returns a copy, because the next drawing overwrites the frame buffer.
std::vector<uint16_t> frame() {
    return {core_framebuffer(), core_framebuffer() + SCREEN_WIDTH * SCREEN_HEIGHT};
}

TEST_F(Core, ConsoleAppearsOnlyOnceUsedAndIsNeverCleared) {
    PresentFrame();
    EXPECT_EQ(lit_pixels(), 0);
    PrintOverlay("zako.pat%s", "読み込みエラー");
    for (int n = 0; n < 2; ++n) {
        // The picture is wiped before each present, so lit pixels can only come from the console
        // being drawn again.
        ClearDrawTarget();
        PresentFrame();
        EXPECT_GT(lit_pixels(), 50) << "present " << n;
    }
}

TEST_F(Core, ConsoleKeepsTheNewestThirtyLines) {
    // The console must look exactly like its newest lines written 16 px apart in white,
    // 16 px high with a black edge.
    for (int printed : {1, 29, 30, 31, 45}) {
        SCOPED_TRACE(printed);
        // Restarting the kit is what empties the console between rounds.
        KitEnd();
        ASSERT_EQ(KitInit(), 0);
        for (int n = 0; n < printed; ++n) PrintOverlay("line %d", n);
        ClearDrawTarget();
        core_draw_console();
        std::vector<uint16_t> console = frame();

        ClearDrawTarget();
        SetTextStyle(1);
        int first = std::max(0, printed - 30);
        for (int n = first; n < printed; ++n) {
            std::string line = "line " + std::to_string(n);
            DrawText(0, (n - first) * 16, line.c_str(), 0xFFFFFF, 0x000000);
        }
        SetTextStyle(0);
        EXPECT_EQ(console, frame());
    }
}

TEST_F(Core, ConsoleLineIsWhiteWithBlackEdgeOverAnyPicture) {
    // Grey is neither of the two colours counted, so each counted pixel belongs to the console.
    DrawRectangle(0, 0, 640, 480, 0x808080, 1);
    PrintOverlay("#");
    core_draw_console();
    int white = 0, black = 0;
    for (int y = 0; y < 18; ++y)
        for (int x = 0; x < 10; ++x) {
            white += pixel(x, y) == 0xFFFF;
            black += pixel(x, y) == 0;
        }
    EXPECT_GT(white, 0);
    EXPECT_GT(black, 0);
}

TEST_F(Core, OverlayGoesToStderrAndLongLinesAreCut) {
    testing::internal::CaptureStderr();
    PrintOverlay("score %d", 1200);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "score 1200\n");
    std::string long_line(5000, 'x');
    testing::internal::CaptureStderr();
    PrintOverlay("%s", long_line.c_str());
    err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.size(), 1024u);
}

// Typing waits between passes, read once; what does not fit waits nowhere, and no character is
// ever cut in two.
TEST_F(Core, TypedTextIsTakenOnceAndNeverCut) {
    char out[8];
    headless_type(0, "Ace");
    headless_type(0, "\b\n");
    headless_type(1, "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9");  // eight bytes: more than out holds
    EXPECT_EQ(TakeTypedText(out, sizeof out), 0) << "nothing typed before the first pass";
    ProcessMessage();
    // Two pieces typed for the same pass arrive joined, control characters included: three bytes
    // and two.
    EXPECT_EQ(TakeTypedText(out, sizeof out), 5);
    EXPECT_STREQ(out, "Ace\b\n");
    EXPECT_EQ(TakeTypedText(out, sizeof out), 0) << "taken once";
    EXPECT_STREQ(out, "");
    ProcessMessage();
    // Eight bytes and a terminator need nine, one more than there is.
    EXPECT_EQ(TakeTypedText(out, sizeof out), 0) << "too much for out: dropped, not cut";
    EXPECT_STREQ(out, "");
    std::string flood(200, 'x');
    headless_type(3, flood.c_str());
    headless_type(3, "ok");
    ProcessMessage();
    // The earlier calls were passes 0 and 1, so these two are passes 2 and 3, and the second
    // delivers the text.
    ProcessMessage();
    char wide[256];
    // The buffer would hold all 200 characters, so the limit met here is the kit's own, and it
    // drops just that piece.
    EXPECT_EQ(TakeTypedText(wide, sizeof wide), 2) << "a piece beyond what the kit keeps is dropped whole";
    EXPECT_STREQ(wide, "ok");
}

}  // namespace
