// The single-copy lock: where it lives, and that a second holder is refused until the first lets go.
#include "instance_lock.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

// A fresh folder to hold the lock, removed at scope end.
struct LockFolder {
    std::string path;
    LockFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "marvolt-lock-XXXXXX").string();
        path = mkdtemp(pattern.data()) ? pattern : "";
    }
    ~LockFolder() { std::filesystem::remove_all(path); }
};

TEST(InstanceLockPath, NamedAfterTheTitle) {
    std::string uid = std::to_string(getuid());
    struct {
        const char* title;
        const char* runtime_dir;
        std::string path;
    } cases[] = {
        {"Marvolt", "/run/user/1000", "/run/user/1000/Marvolt.lock"},
        {"Marvolt", nullptr, "/tmp/Marvolt-" + uid + ".lock"},
        {"Marvolt", "", "/tmp/Marvolt-" + uid + ".lock"},
        {"a/b", "/run/x", "/run/x/a_b.lock"},  // a title never reaches into another folder
    };
    for (const auto& c : cases) {
        EXPECT_EQ(instance_lock_path(c.title, c.runtime_dir), c.path) << c.title;
    }
}

TEST(InstanceLock, SecondCopyIsRefusedUntilTheFirstEnds) {
    LockFolder dir;
    std::string path = instance_lock_path("Marvolt", dir.path.c_str());
    int first = take_instance_lock(path);
    ASSERT_GE(first, 0);
    EXPECT_EQ(take_instance_lock(path), -1);
    release_instance_lock(first);
    int again = take_instance_lock(path);
    EXPECT_GE(again, 0);
    release_instance_lock(again);
}

TEST(InstanceLock, StaleFileOfACrashedCopyDoesNotBlock) {
    LockFolder dir;
    std::string path = instance_lock_path("Marvolt", dir.path.c_str());
    std::ofstream(path).put('\n');
    int fd = take_instance_lock(path);
    EXPECT_GE(fd, 0);
    release_instance_lock(fd);
}

TEST(InstanceLock, MissingFolderRefuses) {
    LockFolder dir;
    EXPECT_EQ(take_instance_lock(dir.path + "/no/such/folder/Marvolt.lock"), -1);
}

}  // namespace
