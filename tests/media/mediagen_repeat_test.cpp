// The media generator gives the same bytes on every run, and the build's media folder is its
// current output.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "media_files.h"

namespace {

// Keys are bare file names, so folders in different places can be compared. Subfolders are not
// entered.
std::map<std::string, std::string> folder_bytes(const std::string& dir) {
    std::map<std::string, std::string> files;
    for (auto& entry : std::filesystem::directory_iterator(dir))
        files[entry.path().filename().string()] = read_file(entry.path().string());
    return files;
}

TEST(MediaGenerator, TwoRunsWriteIdenticalFiles) {
    ScratchDir first, second;
    for (const ScratchDir* d : {&first, &second}) {
        // The quotes keep a path with spaces in one argument.
        CommandResult r = run_command(std::string("'") + MEDIAGEN_PATH + "' '" + d->file("media") + "' '" +
                                      d->file("icon.cpp") + "'");
        ASSERT_EQ(r.exit_code, 0) << r.err;
    }
    auto a = folder_bytes(first.file("media")), b = folder_bytes(second.file("media"));
    EXPECT_EQ(a.size(), 34u);
    ASSERT_EQ(a.size(), b.size());
    // A name absent from `b` gets an empty entry here, which differs from any file with content.
    // EXPECT_TRUE keeps the raw bytes out of the failure message.
    for (auto& [name, bytes] : a) EXPECT_TRUE(bytes == b[name]) << name << " differs between runs";
    EXPECT_TRUE(read_file(first.file("icon.cpp")) == read_file(second.file("icon.cpp")));
    auto built = folder_bytes(MARVOLT_MEDIA_DIR);
    // `count` is asked first, so a missing file fails without `built[name]` adding it.
    for (auto& [name, bytes] : a)
        EXPECT_TRUE(built.count(name) && built[name] == bytes) << name << " is stale in the build";
}

}  // namespace
