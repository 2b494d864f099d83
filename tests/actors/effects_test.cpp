// Effects: the small blast's pictures and sound, the hit flash's multiply over the target,
// and the blend mode left behind.
#include "actors_fixture.h"

namespace {

// Starts effects directly, then checks what draw_effects paints and what it leaves in the effect
// records and the blend mode. SetUp resets the shared state before loading the sounds, because the
// reset sets their handles to -1. Each of the four blast pictures has one colour, so a single
// pixel tells which was drawn. A draw_effects call uses up one life of a running effect. TearDown
// removes the sound listener that SetUp installed.
class EffectsTest : public ::testing::Test {
   protected:
    void SetUp() override {
        reset_actor_state();
        count_effect_sounds();
        static const std::string path = write_bands_bmp("blast.bmp", 128, 32, 4, PICTURE_COLOURS);
        ASSERT_EQ(LoadImageGrid(path.c_str(), 4, 4, 1, 32, 32, small_blast_frames, 0), 0);
        init_player();
    }
    void TearDown() override { headless_set_sound_listener(nullptr); }
};

TEST_F(EffectsTest, ASecondBlastInTheSamePassMovesTheFirst) {
    start_small_blast(10, 20);
    start_small_blast(300.5f, 40.25f);
    EXPECT_EQ(SoundCount::blasts, 2);
    EXPECT_EQ(small_blast.x, 300.5f);
    EXPECT_EQ(small_blast.y, 40.25f);
    EXPECT_EQ(small_blast.life, 16);

    draw_effects();
    EXPECT_EQ(picture_at(10, 20), -1);
    // The corner (300.5, 40.25) is truncated, so the 32 x 32 picture covers 300..331 x 40..71.
    EXPECT_EQ(picture_at(300, 40), 0);
    EXPECT_EQ(picture_at(331, 71), 0);
    EXPECT_EQ(picture_at(299, 40), -1);
    EXPECT_EQ(small_blast.life, 15);
}

TEST_F(EffectsTest, BlastPicturesFollowTheFrameCounter) {
    frame_counter = 6;
    start_small_blast(100, 100);
    // Pictures change every 4 counts: from 6, picture 1 shows for 2 passes.
    const int pictures[16] = {1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 0, 0, 0, 0, 1, 1};
    // The picture is frame_counter / 4 % 4: counts 6 and 7 give 1, 8..11 give 2, 12..15 give 3,
    // and 16..19 wrap to 0. The blast's own age plays no part.
    for (int n = 0; n < 16; ++n) {
        ClearDrawTarget();
        draw_effects();
        EXPECT_EQ(picture_at(110, 110), pictures[n]) << "pass " << n;
        ++frame_counter;
    }
    EXPECT_EQ(small_blast.life, 0);
    ClearDrawTarget();
    draw_effects();
    EXPECT_EQ(picture_at(110, 110), -1);
    EXPECT_EQ(small_blast.life, 0);

    // Near the wrap the index stays in 0..3.
    frame_counter = 0xFFFFFFF4u;
    start_small_blast(100, 100);
    ClearDrawTarget();
    draw_effects();
    // Unsigned, 0xFFFFFFF4 / 4 = 0x3FFFFFFD, and % 4 gives 1. As a signed count it would be -12,
    // with index -3.
    EXPECT_EQ(picture_at(110, 110), 1);
}

TEST_F(EffectsTest, HitFlashTakesTheGreenOutOfTheTargetForFourPasses) {
    const uint16_t white = to_565(0xFFFFFF);
    const uint16_t magenta = to_565(0xFF00FF);
    start_hit_flash(452, 152, 96, 96);
    EXPECT_EQ(SoundCount::hits, 1);
    EXPECT_EQ(SoundCount::blasts, 0);

    for (int n = 0; n < 5; ++n) {
        // The flash multiplies what is already there, so the white ground is laid anew each pass.
        // Passes 0 to 3 use up its four lives; pass 4 draws nothing.
        std::fill_n(core_framebuffer(), SCREEN_WIDTH * SCREEN_HEIGHT, white);
        draw_effects();
        const uint16_t inside = n < 4 ? magenta : white;
        EXPECT_EQ(pixel_at(452, 152), inside) << n;
        EXPECT_EQ(pixel_at(547, 247), inside) << n;
        EXPECT_EQ(pixel_at(500, 200), inside) << n;
        EXPECT_EQ(pixel_at(451, 200), white) << n;
        EXPECT_EQ(pixel_at(548, 200), white) << n;
        EXPECT_EQ(pixel_at(500, 151), white) << n;
        EXPECT_EQ(pixel_at(500, 248), white) << n;
    }
    EXPECT_EQ(hit_flash.life, 0);

    // Red and blue are kept as they were.
    const uint16_t mixed = to_565(0x80C040);
    std::fill_n(core_framebuffer(), SCREEN_WIDTH * SCREEN_HEIGHT, mixed);
    start_hit_flash(0, 0, 10, 10);
    draw_effects();
    // 0xF81F keeps the five red and five blue bits of a 565 pixel and clears the six green ones:
    // 0x8608 becomes 0x8008.
    EXPECT_EQ(pixel_at(5, 5), mixed & 0xF81F);
}

TEST_F(EffectsTest, FlashCornersTruncateTheSums) {
    const uint16_t white = to_565(0xFFFFFF);
    const uint16_t magenta = to_565(0xFF00FF);
    std::fill_n(core_framebuffer(), SCREEN_WIDTH * SCREEN_HEIGHT, white);
    // Right edge trunc(-5.5 + 20) = 14, not trunc(-5.5) + 20 = 15; rows trunc(10.75) = 10 to 30.
    start_hit_flash(-5.5f, 10.75f, 20, 20);
    draw_effects();
    const struct {
        int x, y;
        uint16_t colour;
    } probes[] = {
        {0, 10, magenta}, {13, 29, magenta}, {14, 20, white}, {5, 9, white}, {5, 30, white}};
    for (const auto& p : probes) EXPECT_EQ(pixel_at(p.x, p.y), p.colour) << p.x << "," << p.y;
}

TEST_F(EffectsTest, BlendModeIsNormalAfterAFlash) {
    // Starting from a mode other than the 0 that SetUp leaves shows that draw_effects sets normal
    // mode itself and does not restore what it found.
    SetBlendMode(4, 0);
    start_hit_flash(0, 0, 10, 10);
    draw_effects();
    // A red pixel painted green: replaced in normal mode, black if multiplied.
    core_framebuffer()[300 * SCREEN_WIDTH + 300] = to_565(0xFF0000);
    DrawRectangle(300, 300, 301, 301, MakeColor(0, 255, 0), 1);
    EXPECT_EQ(pixel_at(300, 300), to_565(0x00FF00));
}

}  // namespace
