// Placement of the picture on screens and in windows of several sizes, in both ways of scaling:
// the sharp fit as large as 4:3 allows, whole multiples where they fit; 4:3 always.
#include "picture_view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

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

// The processor's sharp fit gives what the two texture passes would: the picture enlarged by the
// next whole multiple with nearest neighbour, then sampled linearly at each screen pixel's centre
// (worked out here in doubles), within two steps of a channel: each axis rounds its blend, and
// its share to 256ths.
TEST(SharpFit, TheProcessorGivesWhatTheTexturePassesWould) {
    std::vector<uint16_t> picture(640 * 480);
    uint32_t seed = 12345;
    for (uint16_t& pixel : picture) {
        seed = seed * 1103515245u + 12345u;
        pixel = static_cast<uint16_t>(seed >> 16);
    }
    auto channel = [](uint16_t c, int which) {
        int r = c >> 11, g = (c >> 5) & 63, b = c & 31;
        return which == 0 ? r * 255 / 31 : which == 1 ? g * 255 / 63 : b * 255 / 31;
    };
    // Where screen pixel x of `length` samples `pixels` enlarged `multiple` times: the two picture
    // pixels and the second's share.
    auto sample = [](int x, int pixels, int multiple, int length, int& first, int& second) {
        int enlarged = pixels * multiple;
        double at = std::max(0.0, (x + 0.5) * enlarged / length - 0.5);
        int texel = static_cast<int>(at);
        first = texel / multiple;
        second = std::min(texel + 1, enlarged - 1) / multiple;
        return at - texel;
    };
    const struct { int width, height; } views[] = {{1024, 768}, {1066, 800}, {960, 720}, {1440, 1080}, {700, 525},
                                                   {2880, 2160}, {641, 481}};
    for (auto [width, height] : views) {
        const int multiple = enlargement_for({0, 0, width, height});
        ASSERT_GT(multiple, 0) << width << "x" << height;
        std::vector<SharpStep> columns(width), rows(height);
        sharp_steps(640, multiple, width, columns.data());
        sharp_steps(480, multiple, height, rows.data());
        std::vector<uint32_t> out(static_cast<size_t>(width + 3) * height), spare(width);
        sharp_fit_pixels(picture.data(), columns.data(), width, rows.data(), height, out.data(), width + 3,
                         spare.data());
        int wrong = 0;
        for (int y = 0; y < height && wrong < 5; ++y)
            for (int x = 0; x < width && wrong < 5; ++x) {
                int left, right, top, bottom;
                double across = sample(x, 640, multiple, width, left, right);
                double down = sample(y, 480, multiple, height, top, bottom);
                uint32_t got = out[static_cast<size_t>(y) * (width + 3) + x];
                for (int which = 0; which < 3; ++which) {
                    auto at = [&](int px, int py) { return channel(picture[py * 640 + px], which); };
                    double want = (at(left, top) * (1 - across) + at(right, top) * across) * (1 - down) +
                                  (at(left, bottom) * (1 - across) + at(right, bottom) * across) * down;
                    int have = static_cast<int>(got >> (16 - 8 * which) & 0xFF);
                    if (std::fabs(have - want) > 2.0) {
                        ADD_FAILURE() << width << "x" << height << " at " << x << "," << y << " channel " << which
                                      << ": " << have << ", not " << want;
                        ++wrong;
                    }
                }
            }
    }
}

// Inside a picture pixel a screen pixel shows it alone; only the one screen pixel on each edge
// between two picture pixels blends them.
TEST(SharpFit, OnlyTheScreenPixelOnAnEdgeBlends) {
    for (int length : {641, 768, 800, 1000, 1080, 1439, 2160}) {
        std::vector<SharpStep> steps(length);
        const int multiple = (length + 479) / 480;
        sharp_steps(480, multiple, length, steps.data());
        int blended = 0;
        for (int y = 0; y < length; ++y) {
            const SharpStep& step = steps[y];
            EXPECT_TRUE(step.share == 0 ? step.second == step.first : step.second == step.first + 1)
                << length << " at " << y;
            if (step.share) ++blended;
            if (y > 0) {
                EXPECT_LE(step.first - steps[y - 1].first, 1) << length << " at " << y;
            }
        }
        EXPECT_EQ(steps[0].first, 0) << length;
        EXPECT_EQ(steps[length - 1].first, 479) << length;
        EXPECT_LE(blended, 479) << length;  // one edge between each two of the 480 rows at most
    }
}

// Whole multiples drawn on the processor are the software renderer's own nearest-neighbour copy,
// pixel for pixel: the mode that promises every pixel the same size keeps it either way.
TEST(SharpFit, WholeMultiplesOnTheProcessorAreTheRenderersCopy) {
    std::vector<uint16_t> picture(640 * 480);
    for (size_t n = 0; n < picture.size(); ++n) picture[n] = static_cast<uint16_t>(n * 2654435761u >> 7);
    for (auto [width, height] : {std::pair{1280, 960}, std::pair{1920, 1080}, std::pair{2560, 1440}}) {
        SDL_Surface* screens[2] = {};
        for (int on_processor = 0; on_processor < 2; ++on_processor) {
            SDL_Surface* screen = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
            ASSERT_NE(screen, nullptr) << SDL_GetError();
            SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(screen);
            SDL_Texture* texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB565, SDL_TEXTUREACCESS_STREAMING,
                                                     640, 480);
            ASSERT_NE(texture, nullptr) << SDL_GetError();
            PictureDrawing drawing;
            drawing.on_processor = on_processor;
            EXPECT_TRUE(
                draw_picture(renderer, texture, picture.data(), fit_picture(width, height, SCALE_WHOLE), SCALE_WHOLE, drawing));
            SDL_RenderFlush(renderer);
            EXPECT_EQ(drawing.fitted != nullptr, on_processor == 1) << width << "x" << height;
            release_picture_drawing(drawing);
            SDL_DestroyTexture(texture);
            SDL_DestroyRenderer(renderer);
            screens[on_processor] = screen;
        }
        const uint32_t* copied = static_cast<const uint32_t*>(screens[0]->pixels);
        const uint32_t* worked_out = static_cast<const uint32_t*>(screens[1]->pixels);
        int differing = 0;
        for (int n = 0; n < width * height; ++n) differing += (copied[n] | 0xFF000000u) != (worked_out[n] | 0xFF000000u);
        EXPECT_EQ(differing, 0) << width << "x" << height;
        for (SDL_Surface* screen : screens) SDL_FreeSurface(screen);
    }
}

}  // namespace
