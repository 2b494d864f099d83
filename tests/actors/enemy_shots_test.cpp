// Enemy shots: where they start, how they aim (at the ship or along the slot's spread line),
// the free-slot search, flight in tenths of a pixel until they leave the screen, and the edge that
// makes them stand out, measured on every stage of the golden replays.
#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <vector>

#include "actors_fixture.h"
#include "sim_run.h"

namespace {

class EnemyShotsTest : public ::testing::Test {
   protected:
    void SetUp() override {
        reset_actor_state();
        for (Actor& shot : enemy_shots) {
            shot = enemy_shot_at(0, 0);
            shot.life = 0;
            shot.frames = &enemy_shot_frames[0];
        }
    }
};

struct AimedCase {
    const char* what;
    float ship_x, ship_y;
    int32_t aux_a, aux_b;
};

TEST_F(EnemyShotsTest, AimedShotsFlyAtTheShipsCorner) {
    // Fired from (300, 100): the shot starts at (310, 110).
    const AimedCase cases[] = {
        {"straight down", 310, 210, 0, 40},
        {"45 degrees down-left truncates toward zero", 210, 210, -28, 28},
        {"45 degrees up-right", 410, 10, 28, -28},
        {"from its own aim point it flies left", 310, 110, -40, 0},
    };
    for (const AimedCase& c : cases) {
        SetUp();
        player = ship_at(c.ship_x, c.ship_y);
        fire_aimed_shot(300, 100);
        const Actor& shot = enemy_shots[0];
        EXPECT_EQ(shot.life, 1) << c.what;
        EXPECT_EQ(shot.x, 310.0f) << c.what;
        EXPECT_EQ(shot.y, 110.0f) << c.what;
        EXPECT_EQ(shot.frames, &enemy_shot_frames[0]) << c.what;
        EXPECT_EQ(shot.aux_a, c.aux_a) << c.what;
        EXPECT_EQ(shot.aux_b, c.aux_b) << c.what;
    }
}

TEST_F(EnemyShotsTest, ShotsTakeTheFirstFreeSlotOrNothing) {
    player = ship_at(310, 210);
    enemy_shots[0].life = 1;
    enemy_shots[1].life = 1;
    enemy_shots[3].life = 1;
    fire_aimed_shot(300, 100);
    fire_aimed_shot(300, 100);
    EXPECT_EQ(enemy_shots[2].life, 1);
    EXPECT_EQ(enemy_shots[4].life, 1);
    EXPECT_EQ(enemy_shots[5].life, 0);

    for (Actor& shot : enemy_shots) {
        shot.life = 1;
        shot.x = 5;
    }
    fire_aimed_shot(300, 100);
    fire_spread_shot(300, 100);
    for (const Actor& shot : enemy_shots) EXPECT_EQ(shot.x, 5.0f);
}

TEST_F(EnemyShotsTest, SpreadShotsAimByTheSlotTheyTake) {
    struct {
        int busy;  // slots in use before the shot
        float x, y;
        int32_t aux_a, aux_b;
    } const cases[] = {
        {0, 300, 100, -37, -13},  // toward (0, 0) from (310, 110)
        {10, 390, 190, 28, 28},   // toward (500, 300) from (400, 200)
        {20, 990, 590, -40, 0},   // starts on (1000, 600): no direction, flies left
    };
    for (const auto& c : cases) {
        SetUp();
        player = ship_at(0, 0);  // not the aim point
        for (int n = 0; n < c.busy; ++n) enemy_shots[n].life = 1;
        fire_spread_shot(c.x, c.y);
        const Actor& shot = enemy_shots[c.busy];
        EXPECT_EQ(shot.life, 1) << c.busy;
        EXPECT_EQ(shot.aux_a, c.aux_a) << c.busy;
        EXPECT_EQ(shot.aux_b, c.aux_b) << c.busy;
    }
}

struct FlightCase {
    const char* what;
    int32_t aux_a, aux_b;
    float x, y;
    float x_after, y_after;
    int32_t life_after;
};

TEST_F(EnemyShotsTest, ShotsMoveInTenthsAndLeaveStrictlyPastTheScreen) {
    const FlightCase cases[] = {
        {"whole pixels", -28, 28, 100, 100, 97.2f, 102.8f, 1},
        {"half a pixel", 5, -5, 100, 100, 100.5f, 99.5f, 1},
        {"exactly 640 stays", 40, 0, 636, 100, 640, 100, 1},
        {"640.5 leaves", 40, 0, 636.5f, 100, 640.5f, 100, 0},
        {"exactly 480 stays", 0, 40, 100, 476, 100, 480, 1},
        {"480.5 leaves", 0, 40, 100, 476.5f, 100, 480.5f, 0},
        {"exactly 0 stays", -40, -40, 4, 4, 0, 0, 1},
        {"left past 0 leaves", -40, 0, 3.5f, 100, -0.5f, 100, 0},
        {"up past 0 leaves", 0, -40, 100, 3.5f, 100, -0.5f, 0},
    };
    for (const FlightCase& c : cases) {
        SetUp();
        Actor& shot = enemy_shots[7];
        shot.life = 1;
        shot.aux_a = c.aux_a;
        shot.aux_b = c.aux_b;
        shot.x = c.x;
        shot.y = c.y;
        update_enemy_shots();
        EXPECT_FLOAT_EQ(shot.x, c.x_after) << c.what;
        EXPECT_FLOAT_EQ(shot.y, c.y_after) << c.what;
        EXPECT_EQ(shot.life, c.life_after) << c.what;
    }
}

TEST_F(EnemyShotsTest, SlowShotsAreDrawnAtTheTruncatedPosition) {
    const uint32_t blue = PICTURE_COLOURS[2];
    static const std::string path = write_bands_bmp("enemy_shot.bmp", 12, 12, 1, &blue);
    enemy_shot_frames[0] = LoadImageFile(path.c_str(), 0);
    ASSERT_GT(enemy_shot_frames[0], 0);
    player = ship_at(600, 100);
    fire_aimed_shot(90, 90);  // starts at (100, 100)
    enemy_shots[0].aux_a = 5;
    enemy_shots[0].aux_b = 0;

    // Half a pixel per pass: the drawn left edge moves every second pass.
    const int left_edges[] = {100, 101, 101, 102};
    for (int left : left_edges) {
        ClearDrawTarget();
        update_enemy_shots();
        EXPECT_EQ(picture_at(left - 1, 105), -1) << left;
        EXPECT_EQ(picture_at(left, 105), 2) << left;
        EXPECT_EQ(picture_at(left + 11, 105), 2) << left;
    }

    // Leaving past the left edge it is drawn at trunc(-0.5) = 0 one last time.
    enemy_shots[0].x = 3.5f;
    enemy_shots[0].aux_a = -40;
    ClearDrawTarget();
    update_enemy_shots();
    EXPECT_EQ(enemy_shots[0].life, 0);
    EXPECT_EQ(picture_at(11, 105), 2);
    ClearDrawTarget();
    update_enemy_shots();
    EXPECT_EQ(picture_at(11, 105), -1);
}

// ---- Standing out: WCAG 2.1's contrast of every shot's edge against what lies just beyond it ----

double channel(uint32_t v) {
    const double c = v / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
double luminance(uint32_t rgb) {
    return 0.2126 * channel(rgb >> 16 & 0xFF) + 0.7152 * channel(rgb >> 8 & 0xFF) +
           0.0722 * channel(rgb & 0xFF);
}
double contrast(uint32_t a, uint32_t b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The shot's picture (frame 0 of tekitama.bmp, black its colour key): its outline, each pixel with
// the one beyond it, away from the picture's centre.
struct EdgePixel {
    int x, y, beyond_x, beyond_y;
};
std::vector<EdgePixel> shot_outline() {
    SDL_Surface* loaded = SDL_LoadBMP(MARVOLT_MEDIA_DIR "/tekitama.bmp");
    if (!loaded) return {};
    SDL_Surface* rgb = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGB888, 0);
    SDL_FreeSurface(loaded);
    const auto drawn = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < 12 && y < 12 &&
               (static_cast<const uint32_t*>(rgb->pixels)[y * rgb->pitch / 4 + x] & 0xFFFFFF) != 0;
    };
    std::vector<EdgePixel> outline;
    for (int y = 0; y < 12; y++)
        for (int x = 0; x < 12; x++)
            if (drawn(x, y) && !(drawn(x - 1, y) && drawn(x + 1, y) && drawn(x, y - 1) && drawn(x, y + 1)))
                outline.push_back({x, y, x + (2 * x > 11 ? 1 : -1), y + (2 * y > 11 ? 1 : -1)});
    SDL_FreeSurface(rgb);
    return outline;
}

struct Measured {
    double lowest = 1e9;                      // of every edge pixel against the pixel beyond it
    double darkest = 1e9, brightest = -1;     // the mean luminance of a shot's surroundings
    double at_darkest = 0, at_brightest = 0;  // the shot's lowest there
    int shots = 0;
};

// Every stage's golden replay, shot every 30 passes where enemy shots fly, with the shot edges off
// and on. A shot is measured where nothing is drawn over it or its surroundings after it (an
// explosion, the hit flash, the status numbers, another shot): its figure is the lowest contrast
// of its outline's pixels against the pixel just beyond each, and the stage's the lowest of its
// shots'. The edges must hold 3:1 on every one; the figures are printed for the record.
TEST(ShotEdges, StandOutAtThreeToOneOnEveryStage) {
    const std::vector<EdgePixel> outline = shot_outline();
    ASSERT_EQ(outline.size(), 28u) << "the shot's picture is the game's";
    for (int stage = 1; stage <= 6; stage++) {
        ScratchDir home;
        const std::string golden =
            std::string(MARVOLT_SOURCE_DIR) + "/tests/replays/stage" + std::to_string(stage) + ".replay";
        const std::string env = "XDG_STATE_HOME='" + home.path + "' XDG_DATA_HOME='" + home.path +
                                "' XDG_CONFIG_HOME='" + home.file("config") + "' ";
        const std::string sim =
            env + "'" MARVOLT_SIM "' --dir '" MARVOLT_BUILD_DIR "' --replay '" + golden + "'";
        // Where shots fly, and what else is drawn over them afterwards.
        const CommandResult scan = run_command(sim + " --state-every 30");
        std::vector<Json> states;
        for (Json& s : parse_json_lines(scan.out))
            if (s["enemy_shots"].size() > 0) states.push_back(s);
        ASSERT_GT(states.size(), 10u) << "stage " << stage << scan.err;
        std::string shots_asked;
        for (const Json& s : states)
            shots_asked += " --shot " + std::to_string(s["pass"].as_int()) + ":'" +
                           home.file("%s-" + std::to_string(s["pass"].as_int()) + ".png") + "'";
        Measured figures[2];
        for (const int edged : {0, 1}) {
            write_file(home.file("config/marvolt/settings.ini"),
                       "shot_edges=" + std::to_string(edged) + "\n");
            std::string asked = shots_asked;
            for (size_t at; (at = asked.find("%s")) != std::string::npos;)
                asked.replace(at, 2, edged ? "on" : "off");
            const CommandResult shot = run_command(sim + asked);
            ASSERT_NE(shot.err.find("replay matches"), std::string::npos) << shot.err;
        }
        for (const Json& s : states) {
            const std::string pass = std::to_string(s["pass"].as_int());
            const std::vector<uint32_t> frames[2] = {read_frame_shot(home.file("off-" + pass + ".png")),
                                                     read_frame_shot(home.file("on-" + pass + ".png"))};
            ASSERT_EQ(frames[0].size(), 640u * 480u);
            ASSERT_EQ(frames[1].size(), 640u * 480u);
            // What is drawn after the shots: their boxes, a pixel wider than the shot and its beyond.
            struct Box {
                int left, top, right, bottom;
            };
            std::vector<Box> later = {{0, 384, 640, 410}};  // the status numbers
            const std::pair<const char*, int> effects[] = {
                {"small_blast", 32}, {"big_blast", 48}, {"hit_flash", 0}};
            for (const auto& [name, side] : effects) {
                const Json& e = s[name];
                if (e["life"].as_int() <= 0) continue;
                const int w = side ? side : e["width"].as_int(), h = side ? side : e["height"].as_int();
                later.push_back({static_cast<int>(e["x"].number), static_cast<int>(e["y"].number),
                                 static_cast<int>(e["x"].number) + w, static_cast<int>(e["y"].number) + h});
            }
            std::vector<Box> shots;
            for (const Json& shot : s["enemy_shots"].items) {
                const int x = static_cast<int>(static_cast<float>(shot["x"].number));
                const int y = static_cast<int>(static_cast<float>(shot["y"].number));
                shots.push_back({x, y, x + 12, y + 12});
            }
            for (size_t n = 0; n < shots.size(); n++) {
                const Box me{shots[n].left - 1, shots[n].top - 1, shots[n].right + 1, shots[n].bottom + 1};
                if (me.left < 0 || me.top < 0 || me.right > 640 || me.bottom > 480) continue;
                const auto meets = [&](const Box& b) {
                    return me.left < b.right && b.left < me.right && me.top < b.bottom && b.top < me.bottom;
                };
                bool covered = std::any_of(later.begin(), later.end(), meets);
                for (size_t k = 0; k < shots.size(); k++) covered = covered || (k != n && meets(shots[k]));
                if (covered) continue;
                double around = 0;
                for (const EdgePixel& p : outline)
                    around += luminance(frames[0][static_cast<size_t>((me.top + 1 + p.beyond_y) * 640 +
                                                                      me.left + 1 + p.beyond_x)]);
                around /= static_cast<double>(outline.size());
                for (const int edged : {0, 1}) {
                    double lowest = 1e9;
                    for (const EdgePixel& p : outline) {
                        const uint32_t edge =
                            frames[edged][static_cast<size_t>((me.top + 1 + p.y) * 640 + me.left + 1 + p.x)];
                        const uint32_t beyond = frames[edged][static_cast<size_t>(
                            (me.top + 1 + p.beyond_y) * 640 + me.left + 1 + p.beyond_x)];
                        lowest = std::min(lowest, contrast(edge, beyond));
                    }
                    Measured& m = figures[edged];
                    m.shots++;
                    m.lowest = std::min(m.lowest, lowest);
                    if (around < m.darkest) m.darkest = around, m.at_darkest = lowest;
                    if (around > m.brightest) m.brightest = around, m.at_brightest = lowest;
                }
            }
        }
        ASSERT_GT(figures[1].shots, 20) << "stage " << stage;
        for (const int edged : {0, 1}) {
            const Measured& m = figures[edged];
            printf(
                "stage %d, shot edges %-3s: %4d shots, lowest %5.2f:1; darkest ground (L %.3f) %5.2f:1, "
                "brightest (L %.3f) %5.2f:1\n",
                stage, edged ? "on" : "off", m.shots, m.lowest, m.darkest, m.at_darkest, m.brightest,
                m.at_brightest);
        }
        EXPECT_GE(figures[1].lowest, 3.0) << "stage " << stage;
    }
}

}  // namespace
