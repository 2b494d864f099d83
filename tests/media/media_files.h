// The generated media folder as the checks see it: file reading and the stage maps' text.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kit.h"
#include "test_support.h"

// The kit started in a scratch folder whose "media" is the generated one: the game opens
// "media\\..." from its working folder, and Log.txt lands beside it.
class GameFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        char here[4096];
        ASSERT_NE(getcwd(here, sizeof here), nullptr);
        old_dir = here;
        std::filesystem::create_directory_symlink(MARVOLT_MEDIA_DIR, dir.file("media"));
        ASSERT_EQ(chdir(dir.path.c_str()), 0);
        ASSERT_EQ(KitInit(), 0);
    }
    void TearDown() override {
        KitEnd();
        EXPECT_EQ(chdir(old_dir.c_str()), 0);
    }
    ScratchDir dir;
    std::string old_dir;
};

inline std::string media_path(const std::string& name) { return std::string(MARVOLT_MEDIA_DIR) + "/" + name; }

// A map file split at CR LF: its lines without line ends; `clean` is false when a line ends
// otherwise or the file does not end with CR LF.
struct MapText {
    std::vector<std::string> lines;
    bool clean = true;
};

inline MapText split_crlf(const std::string& bytes) {
    MapText t;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find("\r\n", start);
        if (end == std::string::npos) {
            t.clean = false;
            t.lines.push_back(bytes.substr(start));
            break;
        }
        std::string line = bytes.substr(start, end - start);
        if (line.find('\n') != std::string::npos || line.find('\r') != std::string::npos) t.clean = false;
        t.lines.push_back(line);
        start = end + 2;
    }
    return t;
}

inline std::string map_name(int stage) { return "map0" + std::to_string(stage) + ".dat"; }
