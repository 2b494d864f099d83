// Kit core: the media folder the game plays from wherever it starts, the place of Log.txt that
// follows from it, and the message of a game that cannot start.
#include <filesystem>

#include "kit_fixture.h"

namespace {

namespace fs = std::filesystem;

class Folders : public KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        KitEnd();  // each test starts the kit where it wants it
        root = fs::canonical(dir.path).string();
        environment.set("HOME", (root + "/home").c_str());
        environment.set("XDG_STATE_HOME", (root + "/state").c_str());
        environment.set("MARVOLT_DATA_DIR", nullptr);
        fs::create_directories(root + "/home");
        fs::create_directories(root + "/elsewhere");
    }
    std::string host_path(const char* path) {
        char out[4096];
        core_host_path(path, out, sizeof out);
        return out;
    }
    std::string root;
    EnvironmentGuard environment;
};

TEST_F(Folders, MediaIsLookedForInOrderAndLogTxtFollows) {
    struct Case {
        const char* what;
        const char* start_in;  // under the scratch folder
        const char* media_in;  // folders given a "media" (or nullptr)
        const char* also_media_in;
        const char* plays_from;  // folder whose media is used; "" when none is found
        const char* log_in;      // folder of Log.txt
    };
    // MARVOLT_DATA_DIR names <scratch>/data in every case.
    const Case cases[] = {
        {"a game folder started in place", "game", "game", "data", "game", "game"},
        {"any folder, with the variable", "elsewhere", "data", nullptr, "data", "state/marvolt"},
        {"the home folder's own media is not the game's", "home", "home", "data", "data", "state/marvolt"},
        {"the variable naming a folder without media", "elsewhere", nullptr, nullptr, "", "elsewhere"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* folder : {c.media_in, c.also_media_in}) {
            if (folder) fs::create_directories(root + "/" + folder + "/media");
        }
        setenv("MARVOLT_DATA_DIR", (root + "/data").c_str(), 1);
        ASSERT_EQ(chdir((root + "/" + c.start_in).c_str()), 0);

        char found[4096] = "unchanged";
        testing::internal::CaptureStderr();
        int result = FindMediaFolder(found, sizeof found);
        std::string said = testing::internal::GetCapturedStderr();
        if (c.plays_from[0]) {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(std::string(found), root + "/" + c.plays_from);
            EXPECT_EQ(said, "");
        } else {
            EXPECT_EQ(result, -1);
            // Every place looked in is named.
            EXPECT_NE(said.find(root + "/" + c.start_in + "/media"), std::string::npos) << said;
            EXPECT_NE(said.find(root + "/data/media"), std::string::npos) << said;
            EXPECT_NE(said.find("share/marvolt/media"), std::string::npos) << said;
        }

        ASSERT_EQ(KitInit(), 0);
        // The game's own names; relative where it plays from its working folder, as ever.
        std::string expected = std::string(c.plays_from) == c.start_in || !c.plays_from[0]
                                   ? "media/zako01.pat"
                                   : root + "/" + c.plays_from + "/media/zako01.pat";
        EXPECT_EQ(host_path("media\\zako01.pat"), expected);
        EXPECT_EQ(host_path("elsewhere\\x.bmp"), "elsewhere/x.bmp");
        WriteLog("mark");
        KitEnd();
        EXPECT_NE(read_file(root + "/" + c.log_in + "/Log.txt").find(":mark"), std::string::npos);

        fs::remove_all(root + "/game");
        fs::remove_all(root + "/data");
        fs::remove_all(root + "/state");
        fs::remove_all(root + "/home/media");
        fs::remove(root + "/elsewhere/Log.txt");
        unsetenv("MARVOLT_DATA_DIR");
    }
}

TEST_F(Folders, StartupErrorReachesStderrAndLogTxtBeforeAndAfterKitInit) {
    ASSERT_EQ(chdir((root + "/elsewhere").c_str()), 0);
    testing::internal::CaptureStderr();
    ShowStartupError("Marvolt cannot start: first line.\nSecond line.");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Marvolt cannot start: first line.\nSecond line.\n");
    // Not started from a game folder: the log is the player's, in the state folder.
    EXPECT_EQ(read_file(root + "/state/marvolt/Log.txt"),
              "0:Marvolt cannot start: first line.\n0:Second line.\n");
    EXPECT_FALSE(fs_exists(root + "/elsewhere/Log.txt"));

    // Started in a game folder the log sits beside media; once running, the line is added.
    fs::create_directories(root + "/game/media");
    ASSERT_EQ(chdir((root + "/game").c_str()), 0);
    ASSERT_EQ(KitInit(), 0);
    WriteLog("before");
    testing::internal::CaptureStderr();
    ShowStartupError("no window");
    testing::internal::GetCapturedStderr();
    KitEnd();
    EXPECT_EQ(read_file(root + "/game/Log.txt"), "0:before\n0:no window\n");
}

}  // namespace
