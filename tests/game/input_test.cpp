// The ways back between the screens before play, and the rule that a key still held on arriving
// does nothing there until released (no falling through two screens with one press).
#include <gtest/gtest.h>

#include "sim_run.h"

namespace {

struct WayCase {
    const char* name;
    const char* keys;
    int at_pass;
    int state;  // game_state at that pass
};

// Title 1, stage select 5, how to play 7, options 8.
const WayCase WAY_CASES[] = {
    {"X on the stage select leads back to the title", "0 Z\n3 X\n", 3, 1},
    {"...and the X still held does not open the instructions", "0 Z\n3-30 X\n", 30, 1},
    {"...but a new press does", "0 Z\n3-30 X\n32 X\n", 32, 7},
    {"Space confirming wins over X in the same pass", "0 Z\n3 SPACE+X\n", 3, 2},
    {"C on the title opens the options", "2 C\n", 2, 8},
    {"C held into the title from the instructions does not", "0 X\n2-20 C\n5 SPACE\n", 20, 1},
    {"Space leaves the options for the title", "0 C\n4 SPACE\n", 4, 1},
    {"X leaves the options too, and held it stays on the title", "0 C\n4-40 X\n", 40, 1},
    {"Z still starts a game from a title reached by a way back", "0 C\n4 SPACE\n6 Z\n", 6, 5},
};

TEST(WaysBack, LeadBackWithoutFallingThrough) {
    GameFolder game;
    write_file(game.dir.file("media/map01.dat"), stage_map(30));
    for (const WayCase& c : WAY_CASES) {
        const SimRun run = game.play(c.keys, c.at_pass + 2);
        ASSERT_EQ(run.result.exit_code, 0) << c.name << run.result.err;
        EXPECT_EQ(run.at(c.at_pass)["game_state"].as_int(), c.state) << c.name;
    }
}

}  // namespace
