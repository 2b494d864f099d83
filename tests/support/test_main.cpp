// The main of every test program: every test starts away from the files of whoever runs it.
// Records, settings, replays and the log go to folders that cannot be made (under a plain file),
// so every run starts from the defaults and leaves nothing behind; tests of those files set
// folders of their own, and the programs a test starts inherit these.
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
    for (const char* variable : {"XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CONFIG_HOME"})
        setenv(variable, "/dev/null/marvolt-tests", 1);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
