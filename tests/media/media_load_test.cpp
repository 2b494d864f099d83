// The game's own loaders accept every generated file, in a folder laid out as the game expects.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "headless.h"
#include "kit.h"
#include "media_files.h"
#include "stage.h"
#include "state.h"

namespace {

using MediaLoadTest = GameFolderTest;

// One row holds the arguments of one LoadImageGrid call. In each row `count` is `columns` times
// `rows`: zako01.bmp is cut as 8 by 2 into 16 frames.
struct Grid {
    const char* path;
    int count, columns, rows, width, height;
};

TEST_F(MediaLoadTest, EveryGridCutsIntoValidFrames) {
    const Grid grids[] = {
        {"media\\jiki.bmp", 3, 3, 1, 48, 32},    {"media\\bakuen.bmp", 4, 4, 1, 32, 32},
        {"media\\bakuenj.bmp", 4, 4, 1, 48, 48}, {"media\\tekitama.bmp", 2, 2, 1, 12, 12},
        {"media\\zako01.bmp", 16, 8, 2, 32, 32}, {"media\\map01.bmp", 32, 8, 4, 32, 32},
    };
    for (const Grid& g : grids) {
        // Zeroed for each picture, so a frame the loader leaves unset fails the check below. The
        // table's largest count is 32 (map01.bmp); a bigger grid needs a bigger array.
        int handles[32] = {};
        EXPECT_EQ(LoadImageGrid(g.path, g.count, g.columns, g.rows, g.width, g.height, handles, 0), 0)
            << g.path;
        for (int n = 0; n < g.count; ++n) EXPECT_GT(handles[n], 0) << g.path << " frame " << n;
    }
}

TEST_F(MediaLoadTest, EverySinglePictureAndSoundLoads) {
    const char* pictures[] = {"media\\gametitle.bmp",    "media\\gameoption.bmp",   "media\\score.bmp",
                              "media\\how to play1.bmp", "media\\how to play2.bmp", "media\\stageselect.bmp",
                              "media\\100p100black.bmp", "media\\back01.bmp",       "media\\back02.jpg",
                              "media\\tama.bmp",         "media\\teki03.bmp"};
    for (const char* p : pictures) EXPECT_GT(LoadImageFile(p, 0), 0) << p;
    const char* sounds[] = {"media\\music16.wav", "media\\music04.wav", "media\\bom35.wav",
                            "media\\don18_c.wav", "media\\shoot22.wav", "media\\power33.wav",
                            "media\\hit_p07.wav", "media\\gun11_r.wav"};
    for (const char* s : sounds) EXPECT_GT(LoadSoundFile(s, 3, -1), 0) << s;
    // The boss picture must hold both cut-outs the game takes from it.
    int boss = LoadImageFile("media\\teki03.bmp", 0);
    // The two cut-outs lie side by side: the second starts at x 96, where the first ends, so
    // together they span 120 by 96 pixels.
    EXPECT_GT(CutSubImage(0, 0, 96, 96, boss), 0);
    EXPECT_GT(CutSubImage(96, 0, 24, 24, boss), 0);
    // Read last, so that it covers the loads above.
    std::string log = read_file(dir.file("Log.txt"));
    EXPECT_EQ(log.find("not loaded"), std::string::npos) << log;
}

TEST_F(MediaLoadTest, EveryStageMapLoadsWithItsWidth) {
    for (int stage = 1; stage <= 6; ++stage) {
        std::string name = map_name(stage);
        // atoi stops at the first character that is no digit, so the whole file can be passed to
        // read the width on its first line.
        int width = std::atoi(read_file(media_path(name)).c_str());
        std::string path = "media\\" + name;
        // Without this check, a file with no number would give 0 and could agree with a loader
        // that returns 0.
        EXPECT_GT(width, 0) << name;
        EXPECT_EQ(load_stage_map(path.c_str(), "media\\map01.bmp"), width) << name;
    }
}

TEST_F(MediaLoadTest, PatternFileGivesEightPatterns) {
    EXPECT_EQ(load_enemy_patterns("media\\zako01.pat", "media\\zako01.bmp"), 8);
    for (int k = 0; k < PATTERN_COUNT; ++k) {
        // The load above must come first: these counts are checked as it leaves them.
        EXPECT_GE(pattern_step_count[k], 1) << "pattern " << k;
        EXPECT_LE(pattern_step_count[k], PATTERN_STEPS) << "pattern " << k;
    }
}

}  // namespace
