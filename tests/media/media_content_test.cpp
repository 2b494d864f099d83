// What the game relies on inside the files: sprite frames that are neither empty nor spilling,
// status labels on a dark band, blank spare tiles, sounds in the one format the game plays,
// and enemy patterns that always leave the screen.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <sstream>

#include "headless.h"
#include "kit.h"
#include "kit_backend.h"
#include "media_files.h"

namespace {

// The picture as the game sees it: drawn by the kit on a black screen.
class DrawnPicture : public GameFolderTest {
protected:
    // The base set-up runs first, since the kit must be ready before a draw target can be
    // selected.
    void SetUp() override {
        GameFolderTest::SetUp();
        SelectDrawTarget(-2);
    }
    // Clearing first keeps an earlier picture's pixels out of the counts, so one test can draw
    // several files in turn.
    void draw(const char* path, int transparent) {
        ClearDrawTarget();
        DrawImage(0, 0, LoadImageFile(path, 0), transparent);
    }
    // Pixels are stored row by row with no bounds check, so callers must stay inside the screen.
    static uint16_t at(int x, int y) { return core_framebuffer()[y * SCREEN_WIDTH + x]; }
    // Lit pixels of the rectangle, on the black screen after a transparent draw.
    static int lit(int x, int y, int w, int h) {
        int n = 0;
        // An opaque black pixel counts as unlit, the same as a see-through one.
        for (int j = y; j < y + h; ++j)
            for (int i = x; i < x + w; ++i) n += at(i, j) != 0;
        return n;
    }
    // Brightness 0..1 of an RGB565 pixel.
    static double luma(uint16_t p) {
        // Red and blue have 5 bits and green has 6, hence 31 and 63. The weights add up to 1:
        // 0xFFFF gives 1.0 and pure green 0x07E0 gives 0.59.
        double r = (p >> 11) / 31.0, g = ((p >> 5) & 63) / 63.0, b = (p & 31) / 31.0;
        return 0.3 * r + 0.59 * g + 0.11 * b;
    }
};

struct Sheet {
    const char* path;
    int columns, rows, width, height;
    int blank_from;  // frames from here on must be empty (the spare tiles)
};

TEST_F(DrawnPicture, EverySpriteFrameHasAPictureThatLeavesItsCornersSeeThrough) {
    // The 99 exceeds every frame count here, so it means no spare tiles, and it also marks the
    // sheet as sprites for the corner check below. The map sheet has 32 frames: 0 to 25 need a
    // picture, 26 to 31 must be blank.
    const Sheet sheets[] = {
        {"media\\jiki.bmp", 3, 1, 48, 32, 99},    {"media\\bakuen.bmp", 4, 1, 32, 32, 99},
        {"media\\bakuenj.bmp", 4, 1, 48, 48, 99}, {"media\\tekitama.bmp", 2, 1, 12, 12, 99},
        {"media\\zako01.bmp", 8, 2, 32, 32, 99},  {"media\\teki03.bmp", 1, 1, 96, 96, 99},
        {"media\\map01.bmp", 8, 4, 32, 32, 26},
    };
    for (const Sheet& s : sheets) {
        draw(s.path, 1);
        for (int f = 0; f < s.columns * s.rows; ++f) {
            // Frames are numbered along each row, then down: frame 9 of an 8-column sheet of
            // 32-pixel cells starts at (32, 32).
            int x = (f % s.columns) * s.width, y = (f / s.columns) * s.height;
            int count = lit(x, y, s.width, s.height);
            if (f >= s.blank_from) {
                EXPECT_EQ(count, 0) << s.path << " frame " << f;
                continue;
            }
            // More than a sixteenth of the cell must be lit: over 64 pixels for 32x32, over 9 for
            // 12x12.
            EXPECT_GT(count, s.width * s.height / 16) << s.path << " frame " << f;
            // Tiles may fill their cell; sprites must not, or they are drawn as squares.
            if (s.blank_from == 99) {
                EXPECT_EQ(at(x, y), 0) << s.path << " frame " << f;
            }
        }
    }
}

TEST_F(DrawnPicture, ShipBodyFillsItsHitBox) {
    draw("media\\jiki.bmp", 1);
    for (int f = 0; f < 3; ++f) {
        // The box is 32x20 at offset (8, 6) in each 48x32 frame, so for frame 2 it starts at x
        // 104.
        int inside = lit(f * 48 + 8, 6, 32, 20), all = lit(f * 48, 0, 48, 32);
        EXPECT_GT(inside, 32 * 20 / 2) << "frame " << f;
        // This is inside / all > 0.6 in whole numbers: 400 of 600 passes (4000 > 3600), 400 of 700
        // fails (4000 < 4200).
        EXPECT_GT(inside * 10, all * 6) << "most of the ship lies where it can be hit, frame " << f;
    }
}

TEST_F(DrawnPicture, EnemyBulletIsBrightAtItsCentre) {
    draw("media\\tekitama.bmp", 1);
    EXPECT_GT(luma(at(6, 6)), 0.8);
}

TEST_F(DrawnPicture, StatusNumbersLandOnDarkGroundWithLabelsToTheirLeft) {
    for (const char* back : {"media\\back01.bmp", "media\\back02.jpg"}) {
        // Drawn opaque, so the background's own black pixels are kept as part of the picture.
        draw(back, 0);
        // Where the game prints score (x 100), lives (x 328) and stock (x 545) at y 388.
        for (int x : {100, 328, 545}) {
            double sum = 0;
            for (int j = 388; j < 404; ++j)
                for (int i = x; i < x + 40; ++i) sum += luma(at(i, j));
            EXPECT_LT(sum / (16 * 40), 0.12) << back << " at x " << x;
            int bright = 0;  // label text just left of the number
            // The label box is 56x24 and stops 4 pixels short of the number: columns 40 to 95 for
            // x 100.
            for (int j = 384; j < 408; ++j)
                for (int i = x - 60; i < x - 4; ++i) bright += luma(at(i, j)) > 0.5;
            EXPECT_GT(bright, 40) << back << " label before x " << x;
        }
    }
}

TEST_F(DrawnPicture, PlayFieldIsCalmAndTheLastStageLooksDifferent) {
    double mean[2] = {0, 0}, differ = 0;
    std::vector<uint16_t> first;
    int k = 0;
    for (const char* back : {"media\\back01.bmp", "media\\back02.jpg"}) {
        draw(back, 0);
        // A copy is needed because the next draw overwrites the framebuffer. The 352 rows are 11
        // rows of 32 and end above the status area.
        std::vector<uint16_t> field(core_framebuffer(), core_framebuffer() + SCREEN_WIDTH * 352);
        for (uint16_t p : field) mean[k] += luma(p) / field.size();
        if (k == 0) {
            first = field;
        } else {
            // Any difference in the 16-bit value counts, however slight; over half the field must
            // differ.
            for (size_t n = 0; n < field.size(); ++n) differ += field[n] != first[n];
        }
        ++k;
    }
    EXPECT_LT(mean[0], 0.15);
    EXPECT_LT(mean[1], 0.15);
    EXPECT_GT(differ / first.size(), 0.5);
}

// Check ok before the other fields: a file rejected late can leave the format numbers filled in
// but no samples.
struct Wav {
    bool ok = false;
    int channels = 0, rate = 0, bits = 0;
    std::vector<int16_t> samples;
};

// Accepts only the plain 44-byte header, with "fmt " at 12 and "data" at 36; an extra chunk
// between them makes the file fail.
Wav read_wav(const std::string& bytes) {
    Wav w;
    // Little-endian; the uint8_t casts stop bytes above 127 from sign-extending. Bytes 22 56 00 00
    // (hex) give 22050.
    auto u32 = [&](size_t at) {
        return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 |
               uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24;
    };
    auto u16 = [&](size_t at) { return int(uint8_t(bytes[at])) | int(uint8_t(bytes[at + 1])) << 8; };
    // The size test must come first, as the reads below reach offset 43. compare returns 0 on a
    // match, so non-zero means a wrong tag.
    if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") || bytes.compare(8, 4, "WAVE")) return w;
    // The RIFF size leaves out the first 8 bytes, and format 1 is uncompressed PCM.
    if (u32(4) + 8 != bytes.size() || bytes.compare(12, 4, "fmt ") || u16(20) != 1) return w;
    w.channels = u16(22), w.rate = int(u32(24)), w.bits = u16(34);
    if (bytes.compare(36, 4, "data") || u32(40) + 44 != bytes.size()) return w;
    for (size_t at = 44; at + 1 < bytes.size(); at += 2) w.samples.push_back(int16_t(u16(at)));
    w.ok = true;
    return w;
}

int peak(const Wav& w) {
    int p = 0;
    // Widening to int first lets -32768 become 32768 without overflow. No samples gives 0.
    for (int16_t s : w.samples) p = std::max(p, std::abs(int(s)));
    return p;
}

TEST(MediaSounds, AllAreMono16BitAt22050HzPeakingAtMostMinusOneDecibel) {
    // Minus one decibel is a factor of about 0.891, giving 29203; the quiet limit below is a
    // quarter of it, 7300.
    const int ceiling = int(32767 * std::pow(10.0, -1.0 / 20));
    for (const char* name : {"music16.wav", "music04.wav", "bom35.wav", "don18_c.wav", "shoot22.wav",
                             "power33.wav", "hit_p07.wav", "gun11_r.wav"}) {
        Wav w = read_wav(read_file(media_path(name)));
        ASSERT_TRUE(w.ok) << name;
        EXPECT_EQ(w.channels, 1) << name;
        EXPECT_EQ(w.rate, 22050) << name;
        EXPECT_EQ(w.bits, 16) << name;
        EXPECT_LE(peak(w), ceiling) << name;
        EXPECT_GT(peak(w), ceiling / 4) << name << " is nearly silent";
    }
}

TEST(MediaSounds, ThemesLoopWithoutAClickAndEffectsStandOut) {
    int music_peak = 0;
    for (const char* name : {"music16.wav", "music04.wav"}) {
        Wav w = read_wav(read_file(media_path(name)));
        ASSERT_TRUE(w.ok) << name;
        double seconds = double(w.samples.size()) / w.rate;
        EXPECT_GE(seconds, 20) << name;
        EXPECT_LE(seconds, 45) << name;
        // The jump across the loop seam is no bigger than the music's ordinary steps.
        int seam = std::abs(w.samples.back() - w.samples.front()), largest = 0;
        for (size_t n = 1; n < w.samples.size(); ++n)
            largest = std::max(largest, std::abs(w.samples[n] - w.samples[n - 1]));
        // With a largest step of 3000 the seam may be at most 1500. The + 1 lets a zero seam pass
        // when the largest step is 0 or 1.
        EXPECT_LT(seam, largest / 2 + 1) << name;
        music_peak = std::max(music_peak, peak(w));
    }
    // An unreadable effect has no samples, so its peak is 0 and it fails here without a separate
    // ok check.
    for (const char* name : {"don18_c.wav", "hit_p07.wav", "power33.wav", "bom35.wav"})
        EXPECT_GT(peak(read_wav(read_file(media_path(name)))), music_peak) << name;
}

// Flies each enemy pattern from every spawn row, moving about |code| pixels per pass, and
// checks that it leaves the area within a minute: enemies that loiter would fill the pool.
TEST(MediaPatterns, EveryKindLeavesTheAreaWherevertheShipIs) {
    MapText t = split_crlf(read_file(media_path("zako01.pat")));
    ASSERT_TRUE(t.clean);
    std::istringstream in;
    size_t line = 0;
    // The first line holds the number of kinds; each kind is then a step count followed by that
    // many "repeat,dx,dy" lines. A file that ends early makes at() throw, which fails the test.
    ASSERT_EQ(std::atoi(t.lines.at(line++).c_str()), 8);
    for (int kind = 0; kind < 8; ++kind) {
        int steps = std::atoi(t.lines.at(line++).c_str());
        ASSERT_GE(steps, 1);
        ASSERT_LE(steps, 30);
        std::vector<std::array<int, 3>> pattern;
        for (int s = 0; s < steps; ++s) {
            std::array<int, 3> v{};
            ASSERT_EQ(std::sscanf(t.lines.at(line++).c_str(), "%d,%d,%d", &v[0], &v[1], &v[2]), 3);
            // Small values are a plain x speed; from 100 up they mean homing at dx / 100 pixels
            // per pass. Values 20 to 99 would home at speed 0 and stand still.
            EXPECT_TRUE((v[1] >= -19 && v[1] <= 19) || (v[1] >= 100 && v[1] <= 1999)) << "kind " << kind;
            EXPECT_TRUE(v[2] >= -19 && v[2] <= 19) << "kind " << kind;
            pattern.push_back(v);
        }
        // Homing depends on where the ship is, so every row is flown against three fixed ship
        // positions, 33 flights per kind.
        for (int row = 0; row < 11; ++row)
            for (auto ship : {std::pair{0.0, 0.0}, std::pair{300.0, 160.0}, std::pair{608.0, 320.0}}) {
                double x = 640, y = 32 * row;
                // A step lasts its repeat count plus one pass: a count of 2 moves with left at 2,
                // 1 and 0, then the next step starts.
                int step = 0, left = pattern[0][0], pass = 0;
                for (; pass < 3600 && x >= -32 && x <= 650 && y >= -32 && y <= 330; ++pass) {
                    auto [rep, dx, dy] = pattern[step];
                    if (dx >= 20) {
                        double ddx = ship.first - x, ddy = ship.second - y, d = std::hypot(ddx, ddy);
                        // The offset is scaled to the step's speed: for (-300, -160) the distance
                        // is 340, so dx 340 moves 3 pixels, about (-2.65, -1.41). At distance 0
                        // there is no direction, and the check avoids dividing by zero.
                        if (d > 0) x += ddx / d * (dx / 100), y += ddy / d * (dx / 100);
                    } else {
                        x += dx, y += dy;
                    }
                    if (left > 0)
                        --left;
                    else
                        step = (step + 1) % steps, left = pattern[step][0];
                }
                // Reaching 3600 means the enemy was still inside. A pattern that only homes can
                // hover around the ship, so it needs plain steps to carry it out.
                EXPECT_LT(pass, 3600) << "kind " << kind << " from row " << row;
            }
    }
}

}  // namespace
