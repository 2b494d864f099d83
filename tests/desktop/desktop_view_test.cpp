// Placement of the picture on screens and in windows of several sizes, in both ways of scaling:
// the sharp fit as large as 4:3 allows, whole multiples where they fit; 4:3 always.
#include "desktop_view.h"

#include <gtest/gtest.h>

namespace {

struct ViewCase {
    int width, height;
    ViewRect sharp_fit, whole;
    int enlargement;  // of the sharp fit: the multiple it is drawn at before its reduction
};

const ViewCase VIEW_CASES[] = {
    // Screens players have.
    {1366, 768, {171, 0, 1024, 768}, {363, 144, 640, 480}, 2},   // the common laptop: 100 % of the height, not 62 %
    {1280, 800, {107, 0, 1066, 800}, {320, 160, 640, 480}, 2},   // a handheld PC
    {1280, 720, {160, 0, 960, 720}, {320, 120, 640, 480}, 2},    // a 720p TV
    {1920, 1080, {240, 0, 1440, 1080}, {320, 60, 1280, 960}, 3}, // full HD
    {2560, 1440, {320, 0, 1920, 1440}, {320, 0, 1920, 1440}, 0}, // 3x fills the height: both give it
    {3840, 2160, {480, 0, 2880, 2160}, {640, 120, 2560, 1920}, 5},  // 4K
    {1280, 1024, {0, 32, 1280, 960}, {0, 32, 1280, 960}, 0},     // 5:4: 2x fills the width
    {1024, 768, {0, 0, 1024, 768}, {192, 144, 640, 480}, 2},
    // Windows.
    {640, 480, {0, 0, 640, 480}, {0, 0, 640, 480}, 0},           // the opening size
    {1280, 960, {0, 0, 1280, 960}, {0, 0, 1280, 960}, 0},        // exactly twice
    {1000, 800, {0, 25, 1000, 750}, {180, 160, 640, 480}, 2},    // between 1x and 2x
    {1300, 2000, {0, 512, 1300, 975}, {10, 520, 1280, 960}, 3},  // tall: the width decides
    {641, 481, {0, 0, 641, 480}, {0, 0, 640, 480}, 1},           // a pixel over 1x: reduced from 1x
    {320, 240, {0, 0, 320, 240}, {0, 0, 320, 240}, 1},           // below 1x: exact 4:3 in both
    {600, 480, {0, 15, 600, 450}, {0, 15, 600, 450}, 1},         // narrower than 1x
    {640, 400, {53, 0, 533, 400}, {53, 0, 533, 400}, 1},         // lower than 1x
    {639, 1000, {0, 260, 639, 479}, {0, 260, 639, 479}, 1},      // odd width: the height rounds down
    {0, 0, {0, 0, 0, 0}, {0, 0, 0, 0}, 0},                       // minimised
};

void expect_view(ViewRect view, ViewRect expected, const char* mode, const ViewCase& c) {
    EXPECT_EQ(view.x, expected.x) << mode << " " << c.width << "x" << c.height;
    EXPECT_EQ(view.y, expected.y) << mode << " " << c.width << "x" << c.height;
    EXPECT_EQ(view.width, expected.width) << mode << " " << c.width << "x" << c.height;
    EXPECT_EQ(view.height, expected.height) << mode << " " << c.width << "x" << c.height;
}

TEST(FitPicture, PlacesThePictureOnTheScreenInBothModes) {
    for (const ViewCase& c : VIEW_CASES) {
        expect_view(fit_picture(c.width, c.height, SCALE_SHARP_FIT), c.sharp_fit, "sharp fit", c);
        expect_view(fit_picture(c.width, c.height, SCALE_WHOLE), c.whole, "whole", c);
        EXPECT_EQ(enlargement_for(c.sharp_fit), c.enlargement) << c.width << "x" << c.height;
    }
}

// The reduction after the enlargement keeps more than half of each enlarged pixel, so the blur
// at a pixel's edge never spans two screen pixels.
TEST(FitPicture, TheEnlargementIsTheNextWholeMultiple) {
    for (int height = 1; height <= 2400; ++height) {
        ViewRect view{0, 0, height * 4 / 3, height};
        int multiple = enlargement_for(view);
        if (multiple == 0) {
            EXPECT_EQ(height % 480, 0) << height;
            continue;
        }
        EXPECT_GE(480 * multiple, height) << height;
        EXPECT_LT(480 * (multiple - 1), height) << height;
    }
}

}  // namespace
