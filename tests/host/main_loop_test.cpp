// The main loop run in-process (in a child, so its start-up and shut-down touch nothing else).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "headless.h"
#include "game.h"
#include "host.h"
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

}  // namespace
