// Pictures: every BMP depth and JPEG, the colour key, grids and cut-outs, clipped drawing,
// rectangles, the multiply blend and handles that are not valid.
#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <algorithm>
#include <cstdlib>

#include "kit_fixture.h"

namespace {

// A picture whose every pixel names its own position: 0xXXYY80 (never black).
std::vector<uint32_t> coordinate_pixels(int width, int height) {
    // Each coordinate has one byte, so a picture may be at most 256 pixels a side. At y = 256 the
    // value would run into the red byte and look like x = 1.
    std::vector<uint32_t> rgb(size_t(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) rgb[y * width + x] = uint32_t(x) << 16 | uint32_t(y) << 8 | 0x80;
    return rgb;
}

// The screen keeps only 5 or 6 bits of each component, so neighbouring positions can share a
// value. The tests therefore pair this colour with lit_box(), which gives the edges to the pixel.
uint16_t coordinate_565(int x, int y) { return rgb565(uint32_t(x) << 16 | uint32_t(y) << 8 | 0x80); }

struct Box {
    int left, top, right, bottom;  // right and bottom exclusive; empty when left == right
    int area() const { return (right - left) * (bottom - top); }
};

// The smallest box around every non-black pixel.
Box lit_box() {
    // Starts inside out, with left and top at their largest and right and bottom at 0, so the
    // first lit pixel sets all four sides.
    Box box{SCREEN_WIDTH, SCREEN_HEIGHT, 0, 0};
    for (int y = 0; y < SCREEN_HEIGHT; ++y)
        for (int x = 0; x < SCREEN_WIDTH; ++x)
            if (core_framebuffer()[y * SCREEN_WIDTH + x]) {
                box.left = std::min(box.left, x);
                box.top = std::min(box.top, y);
                box.right = std::max(box.right, x + 1);
                box.bottom = std::max(box.bottom, y + 1);
            }
    // Any lit pixel makes right at least 1, so 0 means a black screen; the box is then made
    // plainly empty instead of staying inside out.
    if (box.right == 0) box = Box{0, 0, 0, 0};
    return box;
}

class Pictures : public KitTest {
protected:
    int load(const std::string& name, const std::string& bytes) {
        write_file(dir.file(name), bytes);
        return LoadImageFile(name.c_str(), 0);
    }
    // Fills the screen with grey so transparent pixels show as grey and black ones as black.
    static void grey_screen() {
        DrawRectangle(0, 0, SCREEN_WIDTH, SCREEN_HEIGHT, MakeColor(128, 128, 128), 1);
    }
    // 128 in each component becomes 16, 32 and 16 in 565: 0x8000 + 0x0400 + 0x0010.
    static constexpr uint16_t GREY = 0x8410;
};

// No colour key is set here, so black is the key from the start and the black pixels must show the
// grey below. One bit per pixel allows two colours only, hence its different row.
TEST_F(Pictures, EveryBmpDepthLoadsWithItsColoursAndKey) {
    struct Case {
        int bits;
        std::vector<uint32_t> colours;  // 4 pixels of a 4x1 picture
    };
    const Case cases[] = {
        {1, {0x000000, 0xFFFFFF, 0xFFFFFF, 0x000000}},  {4, {0x000000, 0xFF0000, 0x00FF00, 0x0000FF}},
        {8, {0x000000, 0xFF0000, 0x00FF00, 0x0000FF}},  {16, {0x000000, 0xFF0000, 0x00FF00, 0x0000FF}},
        {24, {0x000000, 0xFF0000, 0x00FF00, 0x0000FF}}, {32, {0x000000, 0xFF0000, 0x00FF00, 0x0000FF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        std::string name = "depth" + std::to_string(c.bits) + ".bmp";
        int handle = load(name, make_bmp(4, 1, c.colours, c.bits));
        ASSERT_GT(handle, 0);
        grey_screen();
        ASSERT_EQ(DrawImage(10, 20, handle, 1), 0);
        for (int x = 0; x < 4; ++x) {
            uint16_t expected = c.colours[x] == 0 ? GREY : rgb565(c.colours[x]);
            EXPECT_EQ(pixel(10 + x, 20), expected) << "pixel " << x;
        }
    }
}

TEST_F(Pictures, OnlyTheExactKeyColourIsTransparent) {
    // 0x010101 turns into 565 black, yet it is not the key: it must cover the grey.
    int handle = load("key.bmp", make_bmp(3, 1, {0x000000, 0x010101, 0x000100}));
    ASSERT_GT(handle, 0);
    grey_screen();
    DrawImage(0, 0, handle, 1);
    EXPECT_EQ(pixel(0, 0), GREY);
    EXPECT_EQ(pixel(1, 0), 0);
    EXPECT_EQ(pixel(2, 0), 0);
    // Without the transparent flag the key colour is drawn too.
    grey_screen();
    DrawImage(0, 0, handle, 0);
    EXPECT_EQ(pixel(0, 0), 0);
}

// The key belongs to a picture from the moment it is loaded. `before` still drops its black pixel
// after the change, while `after` drops the magenta one and draws black, so the key must be set
// before loading.
TEST_F(Pictures, ColourKeyAppliesToPicturesLoadedAfterIt) {
    std::string bytes = make_bmp(2, 1, {0x000000, 0xFF00FF});
    int before = load("before.bmp", bytes);
    ASSERT_EQ(SetColorKey(255, 0, 255), 0);
    int after = load("after.bmp", bytes);
    grey_screen();
    DrawImage(0, 0, before, 1);
    DrawImage(0, 1, after, 1);
    EXPECT_EQ(pixel(0, 0), GREY);
    EXPECT_EQ(pixel(1, 0), rgb565(0xFF00FF));
    EXPECT_EQ(pixel(0, 1), 0);
    EXPECT_EQ(pixel(1, 1), GREY);
}

// JPEG does not keep colours exactly, so the middle pixel is compared within a margin: red 200 >>
// 3 = 25, green 40 >> 2 = 10, blue 90 >> 3 = 11. Green has one bit more and finer steps, so it is
// allowed 2 instead of 1.
TEST_F(Pictures, JpegLoadsNearItsColour) {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 64, 48, 32, SDL_PIXELFORMAT_RGB888);
    ASSERT_NE(surface, nullptr);
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 200, 40, 90));
    ASSERT_EQ(IMG_SaveJPG(surface, dir.file("back.jpg").c_str(), 95), 0);
    SDL_FreeSurface(surface);
    int handle = LoadImageFile("back.jpg", 0);
    ASSERT_GT(handle, 0);
    DrawImage(0, 0, handle, 0);
    uint16_t p = pixel(32, 24);
    EXPECT_NEAR(p >> 11, 200 >> 3, 1);
    EXPECT_NEAR((p >> 5) & 0x3F, 40 >> 2, 2);
    EXPECT_NEAR(p & 0x1F, 90 >> 3, 1);
    EXPECT_EQ(lit_box().right, 64);
    EXPECT_EQ(lit_box().bottom, 48);
}

TEST_F(Pictures, BadFilesGiveMinusOne) {
    // The length 10 is given because the header contains a NUL, at which a plain literal would end
    // after four bytes.
    write_file(dir.file("media/broken.jpg"),
               std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF", 10) + std::string(40, 'x'));
    std::string huge = make_bmp(2, 2, {1, 2, 3, 4});
    // Bytes 18 to 25 of a BMP hold width and height, four bytes each, low byte first. Only they
    // change; the file still carries four pixels, so the loader must fail and not believe the
    // header.
    huge.replace(18, 8, le32(100000) + le32(100000));  // a header claiming 10^10 pixels
    write_file(dir.file("media/huge.bmp"), huge);
    write_file(dir.file("media/empty.bmp"), "");
    write_file(dir.file("media/text.bmp"), "not a picture at all");
    for (const char* path : {"media\\missing.bmp", "media\\broken.jpg", "media\\huge.bmp", "media\\empty.bmp",
                             "media\\text.bmp"}) {
        EXPECT_EQ(LoadImageFile(path, 0), -1) << path;
    }
}

// A frame may run over the right or bottom edge and is cut there, but it has to start inside the
// picture. At width 80 the third frame starts at 64 and keeps 16 columns; at width 64 it would
// start on the edge, and the whole load fails.
TEST_F(Pictures, GridCutsFramesRowByRow) {
    struct Case {
        const char* what;
        int width, height, count, columns, frame_width, frame_height;
        bool loads;
    };
    const Case cases[] = {
        {"exact fit", 96, 32, 3, 3, 32, 32, true},
        {"last frame cut short", 80, 32, 3, 3, 32, 32, true},
        {"second row cut short", 64, 48, 4, 2, 32, 32, true},
        {"frame starts at right edge", 64, 32, 3, 3, 32, 32, false},
        {"frame starts beyond right edge", 40, 32, 3, 3, 32, 32, false},
        {"row starts at bottom edge", 64, 32, 4, 2, 32, 32, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(dir.file("grid.bmp"), make_bmp(c.width, c.height, coordinate_pixels(c.width, c.height)));
        int handles[8];
        // 77 marks untouched entries. The largest count is 4 of 8, so handles[count] always exists
        // as a guard behind the table.
        std::fill(std::begin(handles), std::end(handles), 77);
        int result =
            LoadImageGrid("grid.bmp", c.count, c.columns, 1, c.frame_width, c.frame_height, handles, 0);
        if (!c.loads) {
            EXPECT_EQ(result, -1);
            // One bad frame voids them all: even those that lie inside the picture come back as
            // -1, so no half-filled table can be used.
            for (int n = 0; n < c.count; ++n) EXPECT_EQ(handles[n], -1) << "frame " << n;
            EXPECT_EQ(handles[c.count], 77) << "wrote past the table";
            continue;
        }
        ASSERT_EQ(result, 0);
        for (int n = 0; n < c.count; ++n) {
            // Frames are counted along the row first. With two columns, frame 3 is column 1, row
            // 1, so it starts at 32, 32.
            int fx = n % c.columns * c.frame_width, fy = n / c.columns * c.frame_height;
            // The screen is emptied for each frame, or lit_box() would also measure the frames
            // drawn before.
            ClearDrawTarget();
            ASSERT_EQ(DrawImage(0, 0, handles[n], 0), 0) << "frame " << n;
            EXPECT_EQ(pixel(0, 0), coordinate_565(fx, fy)) << "frame " << n;
            Box box = lit_box();
            EXPECT_EQ(box.right, std::min(c.frame_width, c.width - fx)) << "frame " << n;
            EXPECT_EQ(box.bottom, std::min(c.frame_height, c.height - fy)) << "frame " << n;
        }
        EXPECT_EQ(handles[c.count], 77);
    }
}

// Unlike a grid that does not fit, a file that cannot be loaded leaves the entries as they were,
// so a caller has to go by the result and not by the table.
TEST_F(Pictures, GridOfMissingFileLeavesTheTable) {
    int handles[3] = {5, 6, 7};
    EXPECT_EQ(LoadImageGrid("media\\jiki.bmp", 3, 3, 1, 48, 32, handles, 0), -1);
    EXPECT_EQ(handles[0], 5);
    EXPECT_EQ(handles[2], 7);
}

TEST_F(Pictures, CutSubImageShowsItsRectangle) {
    int whole = load("teki.bmp", make_bmp(120, 96, coordinate_pixels(120, 96)));
    ASSERT_GT(whole, 0);
    int body = CutSubImage(0, 0, 96, 96, whole);
    int satellite = CutSubImage(96, 0, 24, 24, whole);
    // Its position counts from the corner of `satellite`, not of the whole picture: 96 + 4 = 100
    // and 0 + 5 = 5 in the source.
    int inner = CutSubImage(4, 5, 10, 10, satellite);  // a cut of a cut
    // 120 - 100 leaves 20 columns and 96 - 90 leaves 6 rows of the 50 asked for. A cut starting on
    // the edge itself, or without width, gives -1 instead.
    int past = CutSubImage(100, 90, 50, 50, whole);    // cut short at the edges
    for (int handle : {body, satellite, inner, past}) EXPECT_GT(handle, 0);
    EXPECT_EQ(CutSubImage(120, 0, 4, 4, whole), -1);
    EXPECT_EQ(CutSubImage(0, 96, 4, 4, whole), -1);
    EXPECT_EQ(CutSubImage(0, 0, 0, 4, whole), -1);

    struct Case {
        int handle, source_x, source_y, width, height;
    };
    for (const Case& c : {Case{body, 0, 0, 96, 96}, Case{satellite, 96, 0, 24, 24},
                          Case{inner, 100, 5, 10, 10}, Case{past, 100, 90, 20, 6}}) {
        ClearDrawTarget();
        DrawImage(0, 0, c.handle, 0);
        EXPECT_EQ(pixel(0, 0), coordinate_565(c.source_x, c.source_y));
        Box box = lit_box();
        EXPECT_EQ(box.right, c.width);
        EXPECT_EQ(box.bottom, c.height);
    }
}

// Being partly or wholly off the screen is no error: the call returns 0 and draws what remains. At
// -10, -7 that is 22 by 25 pixels, beginning with source pixel 10, 7.
TEST_F(Pictures, DrawingIsClippedAtEveryEdge) {
    int handle = load("sprite.bmp", make_bmp(32, 32, coordinate_pixels(32, 32)));
    struct Case {
        int x, y;
    };
    const Case cases[] = {{100, 100}, {-10, -7}, {630, 470}, {-31, 200}, {639, 479},         {200, -31},
                          {-32, 0},   {640, 0},  {0, 480},   {0, -32},   {-100000, -100000}, {2147483600, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        ClearDrawTarget();
        ASSERT_EQ(DrawImage(c.x, c.y, handle, 0), 0);
        long long left = std::max(c.x, 0), top = std::max(c.y, 0);
        // The sums are made in 64 bits so that a position near the top of the int range cannot
        // overflow in the test's own arithmetic.
        long long right = std::min(c.x + 32LL, 640LL), bottom = std::min(c.y + 32LL, 480LL);
        if (left >= right || top >= bottom) {
            EXPECT_EQ(lit_pixels(), 0);
            continue;
        }
        Box box = lit_box();
        EXPECT_EQ(box.left, left);
        EXPECT_EQ(box.top, top);
        EXPECT_EQ(box.right, right);
        EXPECT_EQ(box.bottom, bottom);
        // Checking the first and last visible pixel against the source shows that clipping skips
        // the hidden part and does not shift the picture to the edge.
        EXPECT_EQ(pixel(box.left, box.top), coordinate_565(box.left - c.x, box.top - c.y));
        EXPECT_EQ(pixel(box.right - 1, box.bottom - 1),
                  coordinate_565(box.right - 1 - c.x, box.bottom - 1 - c.y));
    }
}

// Corners in the wrong order or without width draw nothing and still return 0; they are not
// swapped.
TEST_F(Pictures, RectangleCoversHalfOpenAreaClipped) {
    struct Case {
        int x1, y1, x2, y2;
        Box expected;
    };
    const Case cases[] = {
        {10, 20, 30, 25, {10, 20, 30, 25}},
        {-5, -5, 3, 2, {0, 0, 3, 2}},
        {630, 470, 700, 500, {630, 470, 640, 480}},
        {0, 0, 640, 480, {0, 0, 640, 480}},
        {10, 10, 10, 20, {0, 0, 0, 0}},
        {30, 30, 20, 40, {0, 0, 0, 0}},
        {640, 0, 650, 10, {0, 0, 0, 0}},
        {-20, -20, 0, 0, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2);
        ClearDrawTarget();
        EXPECT_EQ(DrawRectangle(c.x1, c.y1, c.x2, c.y2, MakeColor(255, 255, 255), 1), 0);
        Box box = lit_box();
        // The count together with the box proves a solid fill: 10, 20 to 30, 25 must light 20 * 5
        // = 100 pixels, so a gap inside would show.
        EXPECT_EQ(lit_pixels(), c.expected.area());
        if (c.expected.area()) {
            EXPECT_EQ(box.left, c.expected.left);
            EXPECT_EQ(box.top, c.expected.top);
            EXPECT_EQ(box.right, c.expected.right);
            EXPECT_EQ(box.bottom, c.expected.bottom);
        }
    }
}

TEST_F(Pictures, MakeColorPacksAndClamps) {
    EXPECT_EQ(MakeColor(0x12, 0x34, 0x56), 0x123456u);
    // 300 becomes 255 and -4 becomes 0. Unclamped, either would spill into bits that do not belong
    // to its component.
    EXPECT_EQ(MakeColor(300, -4, 255), 0xFF00FFu);
}

TEST_F(Pictures, MultiplyScalesEachComponent) {
    struct Case {
        uint32_t screen, drawn;
        uint16_t expected;
    };
    const Case cases[] = {
        {0xFFFFFF, 0xFFFFFF, 0xFFFF},  // full keeps
        {0xFFFFFF, 0x000000, 0x0000},  // zero removes
        {0xFFFFFF, 0x808080, 0x7BEF},  // 31*128/255 = 15, 63*128/255 = 31
        {0xF8FC00, 0x00FF00, 0x07E0},  // only green survives green
        {0x808080, 0x808080, 0x4208},  // 565 grey 16,32,16 halves to 8,16,8
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.screen << " x " << c.drawn);
        // Back to plain drawing first, or the ground would be multiplied with what the previous
        // case left on the screen.
        SetBlendMode(0, 0);
        DrawRectangle(0, 0, 8, 8, c.screen, 1);
        ASSERT_EQ(SetBlendMode(4, 0), 0);
        // Covers only the left four of eight columns, so column 4 remains as proof that the blend
        // stays within the rectangle.
        DrawRectangle(0, 0, 4, 8, c.drawn, 1);
        EXPECT_EQ(pixel(0, 0), c.expected);
        EXPECT_EQ(pixel(4, 0), rgb565(c.screen)) << "outside the rectangle";
    }
    SetBlendMode(0, 0);
}

TEST_F(Pictures, MultiplyAppliesToPicturesAndKeepsTheirKey) {
    int handle = load("shade.bmp", make_bmp(2, 1, {0x000000, 0x00FF00}));
    // On white the product is the drawn colour itself, so green is expected as plain 0x07E0.
    DrawRectangle(0, 0, 8, 8, 0xFFFFFF, 1);
    ASSERT_EQ(SetBlendMode(4, 0), 0);
    DrawImage(0, 0, handle, 1);
    DrawImage(0, 1, handle, 0);
    ASSERT_EQ(SetBlendMode(0, 0), 0);
    EXPECT_EQ(pixel(0, 0), 0xFFFF) << "keyed pixel untouched";
    EXPECT_EQ(pixel(1, 0), 0x07E0);
    EXPECT_EQ(pixel(0, 1), 0x0000) << "black multiplies to black when drawn";
    EXPECT_EQ(SetBlendMode(2, 0), -1);
    DrawImage(0, 2, handle, 0);
    EXPECT_EQ(pixel(1, 2), 0x07E0) << "normal mode kept after a refused mode";
}

// A handle from before a restart must not reach anything afterwards, even though its number was
// good once. The other values cover zero, negative numbers, numbers never handed out and both ends
// of the int range.
TEST_F(Pictures, InvalidHandlesDoNothing) {
    int real = load("real.bmp", solid_bmp(8, 8, 0xFFFFFF));
    ASSERT_GT(real, 0);
    int after_end = real;
    KitEnd();
    ASSERT_EQ(KitInit(), 0);
    ClearDrawTarget();
    // The smallest int is written as a subtraction because 2147483648 does not fit an int before
    // the minus sign is applied.
    for (int handle : {0, -1, 1, 65537, after_end, real + 1, 0x7FFFFFFF, -2147483647 - 1}) {
        SCOPED_TRACE(handle);
        EXPECT_EQ(DrawImage(0, 0, handle, 0), -1);
        EXPECT_EQ(DrawImage(0, 0, handle, 1), -1);
        EXPECT_EQ(CutSubImage(0, 0, 4, 4, handle), -1);
    }
    EXPECT_EQ(lit_pixels(), 0);
}

// An edged picture: its outline (drawn pixels beside a transparent one) black over what is light
// just beyond it, white over what is dark, away from its centre (straight out on its middle
// column); its inside as drawn, its transparent pixels left alone. At the screen's side, where
// nothing lies beyond, the pixel under it decides.
TEST_F(Pictures, AnEdgedPictureStandsOutFromWhatLiesBeyondEachEdgePixel) {
    // A 5x5 square of one colour in a 7x7 picture, black (the key) around it.
    std::vector<uint32_t> rgb(49, 0x000000);
    for (int y = 1; y < 6; ++y)
        for (int x = 1; x < 6; ++x) rgb[size_t(y) * 7 + size_t(x)] = 0xFF3C8C;
    const int handle = load("square.bmp", make_bmp(7, 7, rgb));
    ASSERT_GT(handle, 0);
    const uint16_t dark = rgb565(0x141440), white = 0xFFFF, black = 0x0000;
    struct Case {
        const char* what;
        int x, y;
        // A plain function pointer is enough because the grounds capture nothing. The same
        // function paints the screen and later gives the expected values, so the two cannot drift
        // apart.
        uint16_t (*ground)(int x, int y);  // the screen before the picture
    };
    const Case cases[] = {
        {"dark left of x 100, light from it", 97, 50,
         [](int x, int) { return x < 100 ? rgb565(0x141440) : rgb565(0xC8C8C8); }},
        {"light above y 53, dark below", 40, 50,
         [](int, int y) { return y < 53 ? rgb565(0xC8C8C8) : rgb565(0x141440); }},
        {"half off the left side, over light", -3, 10, [](int, int) { return rgb565(0xC8C8C8); }},
    };
    for (const Case& c : cases) {
        // Written straight into the framebuffer, which gives a ground of any pattern and wipes the
        // previous case without relying on the drawing calls.
        for (int y = 0; y < SCREEN_HEIGHT; ++y)
            for (int x = 0; x < SCREEN_WIDTH; ++x) core_framebuffer()[y * SCREEN_WIDTH + x] = c.ground(x, y);
        ASSERT_EQ(DrawImageEdged(c.x, c.y, handle), 0);
        for (int py = 0; py < 7; ++py) {
            for (int px = 0; px < 7; ++px) {
                const int sx = c.x + px, sy = c.y + py;
                // At x = -3 the picture's columns 0 to 2 lie off the screen and there is no pixel
                // to compare.
                if (sx < 0) continue;
                const bool inside = px >= 1 && px <= 5 && py >= 1 && py <= 5;
                const bool outline = inside && (px == 1 || px == 5 || py == 1 || py == 5);
                // One step away from the centre at 3, 3 in each direction, diagonal at the corners
                // and none along a middle line. In the first case px 5, py 3 is screen x 102 and
                // looks at 103, which is light, so black is wanted; px 1 looks at 97, which is
                // dark, so white.
                int bx = sx + (px > 3) - (px < 3), by = sy + (py > 3) - (py < 3);
                // Both coordinates fall back together, so the pixel looked at is the one
                // underneath and not its neighbour above or below.
                if (bx < 0) bx = sx, by = sy;
                const uint16_t beyond = c.ground(bx, by);
                // The grounds use two colours only, so whatever is not `dark` counts as light.
                const uint16_t want = !inside          ? c.ground(sx, sy)
                                      : !outline       ? rgb565(0xFF3C8C)
                                      : beyond == dark ? white
                                                       : black;
                // Stops at the first wrong pixel, as one mistake in the rule would otherwise be
                // reported many times over.
                ASSERT_EQ(pixel(sx, sy), want) << c.what << ", at " << px << "," << py;
            }
        }
    }
    // Nothing to draw or no such picture: nothing drawn.
    grey_screen();
    EXPECT_EQ(DrawImageEdged(0, 0, -1), -1);
    // With drawing off a good handle still returns 0, but the screen stays as it was. Pixel 1, 1
    // is a corner of the outline and would be black or white had anything been drawn.
    core_set_drawing(false);
    EXPECT_EQ(DrawImageEdged(0, 0, handle), 0);
    core_set_drawing(true);
    EXPECT_EQ(pixel(1, 1), GREY);
}

}  // namespace
