// Placement of the picture in windows of several sizes: whole multiples when they fit, 4:3 always.
#include "desktop_view.h"

#include <gtest/gtest.h>

namespace {

struct ViewCase {
    int width, height;
    ViewRect expected;
};

const ViewCase VIEW_CASES[] = {
    {640, 480, {0, 0, 640, 480}},          // the opening size
    {1280, 960, {0, 0, 1280, 960}},        // exactly twice
    {1000, 800, {180, 160, 640, 480}},     // 1x fits, 2x does not: bars rather than blur
    {1920, 1080, {320, 60, 1280, 960}},    // full HD: 2x, bars on all sides
    {2560, 1440, {320, 0, 1920, 1440}},    // 3x fills the height
    {3840, 2160, {640, 120, 2560, 1920}},  // 4K: 4x
    {1300, 2000, {10, 520, 1280, 960}},    // tall window: width decides
    {320, 240, {0, 0, 320, 240}},          // smaller than 1x: fractional, exact 4:3
    {600, 480, {0, 15, 600, 450}},         // narrower than 1x: width decides
    {640, 400, {53, 0, 533, 400}},         // lower than 1x: height decides
    {639, 1000, {0, 260, 639, 479}},       // odd width: the height rounds down
    {0, 0, {0, 0, 0, 0}},                  // minimised
};

TEST(FitPicture, PlacesThePictureInTheWindow) {
    for (const ViewCase& c : VIEW_CASES) {
        ViewRect view = fit_picture(c.width, c.height);
        EXPECT_EQ(view.x, c.expected.x) << c.width << "x" << c.height;
        EXPECT_EQ(view.y, c.expected.y) << c.width << "x" << c.height;
        EXPECT_EQ(view.width, c.expected.width) << c.width << "x" << c.height;
        EXPECT_EQ(view.height, c.expected.height) << c.width << "x" << c.height;
    }
}

}  // namespace
