// The main loop run in-process (in a child, so its start-up and shut-down touch nothing else).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "game.h"
#include "headless.h"
#include "host.h"
#include "replay.h"
#include "state.h"
#include "test_support.h"

namespace {

TEST(MainLoop, FrameCounterWrapsAndPlayGoesOn) {
    ScratchDir dir;
    write_file(dir.file("media/zako01.pat"), "1\r\n1\r\n0,-2,0\r\n");
    EXPECT_EXIT(
        {
            if (chdir(dir.path.c_str()) != 0) std::_Exit(3);
            headless_close_at(3);  // KitInit starts the pass count afresh
            frame_counter = 4294967294u;
            int code = run_game();
            // Three passes: 4294967294 -> 4294967295 -> 0 -> 1.
            std::_Exit(code == 0 && frame_counter == 1 && game_state == STATE_TITLE ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Each pass's pace and screen, written by a child that plays `holds` (first, last, pad bits) and
// closes at `passes`, with settings.ini saying `settings`, on a display of `period` ms.
struct Paced {
    int pace, state, watching;
};
std::vector<Paced> paces_of(const ScratchDir& dir, const std::string& settings, double period,
                            std::vector<std::vector<int>> holds, int passes) {
    write_file(dir.file("config/marvolt/settings.ini"), settings);
    const std::string out = dir.file("paces.txt");
    EXPECT_EXIT(
        {
            if (chdir(dir.path.c_str()) != 0) std::_Exit(3);
            setenv("XDG_CONFIG_HOME", dir.file("config").c_str(), 1);
            setenv("XDG_STATE_HOME", dir.file("state").c_str(), 1);
            headless_set_period(period);
            for (const auto& h : holds) headless_hold(h[0], h[1], h[2], false);
            headless_close_at(passes);
            static FILE* file = fopen(out.c_str(), "w");
            pass_end_hook = [] { fprintf(file, "%d %d %d\n", headless_pace(), game_state, watching()); };
            const int code = run_game();
            fclose(file);
            std::_Exit(code);
        },
        ::testing::ExitedWithCode(0), "");
    std::vector<Paced> paces;
    std::istringstream in(read_file(out));
    for (Paced p{}; in >> p.pace >> p.state >> p.watching;) paces.push_back(p);
    return paces;
}

// The game speed paces the player's own play and nothing else: not the title, the stage select
// or the result screen, not a replay watched; a replay taken over is the player's play from the
// pass it was taken. On a display slower than 60 Hz the pace is that share of the display's rate.
TEST(MainLoop, TheGameSpeedPacesThePlayersOwnPlayAlone) {
    ScratchDir dir;
    write_file(dir.file("media/zako01.pat"), "1\r\n1\r\n0,-2,0\r\n");
    write_file(
        dir.file("media/map01.dat"), "21\r\n" + [] {
            std::string rows;
            for (int r = 0; r < 11; r++) rows += std::string(21, '.') + "\r\n";
            return rows;
        }());
    struct Case {
        const char* what;
        const char* settings;
        double period;
        int slowed;  // the pace of a pass of the player's own play
    } cases[] = {
        {"70 % on a 60 Hz display", "game_speed=70\n", 16.6667, 70},
        {"50 % on a 30 Hz display: half its rate", "game_speed=50\n", 33.3333, 25},
        {"100 %: never slowed", "game_speed=100\nhit_box=1\n", 16.6667, 100},
    };
    for (const Case& c : cases) {
        // Z and Space into stage 1, played to its clear at the map's end, the result screen, the
        // title again.
        const int passes = c.period > 20 ? 1800 : 1100;  // half steps below 40 Hz: twice the passes
        const std::vector<Paced> paces =
            paces_of(dir, c.settings, c.period, {{0, 0, 0x10}, {1, 1, 0x2000}}, passes);
        ASSERT_EQ(paces.size(), static_cast<size_t>(passes)) << c.what;
        int played = 0, result = 0;
        for (size_t n = 0; n < paces.size(); n++) {
            const bool play = paces[n].state == STATE_PLAY;
            played += play;
            result += paces[n].state == STATE_GAME_CLEAR;
            ASSERT_EQ(paces[n].pace, play ? c.slowed : 100) << c.what << ", pass " << n;
        }
        EXPECT_GT(played, 600) << c.what;
        EXPECT_GT(result, 30) << c.what;
        EXPECT_EQ(paces.back().state, STATE_TITLE) << c.what;
    }

    // Watched from the replays screen at 50 %: full pace, until T takes it over at pass 300.
    {
        const std::string recorded = dir.file("state/marvolt/replays/20261217-120000-stage1-0.replay");
        write_file(dir.file("keys"), "0 Z\n1 SPACE\n");
        write_file(recorded, "");
        const CommandResult made = run_command(
            "XDG_STATE_HOME=/dev/null/x XDG_DATA_HOME=/dev/null/x "
            "XDG_CONFIG_HOME=/dev/null/x '" MARVOLT_SIM "' --dir '" +
            dir.path + "' --input '" + dir.file("keys") + "' --passes 800 --record '" + recorded + "'");
        ASSERT_EQ(made.exit_code, 0) << made.err;
        const std::vector<Paced> paces = paces_of(dir, "game_speed=50\n", 16.6667,
                                                  {{2, 2, 0x100}, {6, 6, 0x10}, {300, 300, 0x200000}}, 500);
        ASSERT_EQ(paces.size(), 500u);
        int watched = 0, taken = 0;
        for (size_t n = 0; n < paces.size(); n++) {
            const bool own_play = paces[n].state == STATE_PLAY && !paces[n].watching;
            watched += paces[n].state == STATE_PLAY && paces[n].watching;
            taken += own_play;
            ASSERT_EQ(paces[n].pace, own_play ? 50 : 100) << "pass " << n;
        }
        EXPECT_GT(watched, 250);
        EXPECT_GT(taken, 150);
    }
}

}  // namespace
