// Kit core: the player's own files in the XDG folders: where they go, whole replacement, reads
// that tell missing from damaged, names that would leave the folder, set-aside, remove and list.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>

#include "kit_fixture.h"

namespace {

namespace fs = std::filesystem;

// Runs the calls for a player's files against a scratch folder and judges them by return code, by
// the bytes on disk and by what Log.txt gains. SetUp points HOME and the three XDG variables into
// that folder, and a test that needs another place changes a variable through `env` afterwards.
// read_back() goes through the kit's reader, while data_file() with read_file() looks at the disk
// directly, so writing and reading can be checked apart. Log.txt grows through a whole test, so a
// check on single calls has to compare line counts before and after.
class UserFiles : public KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        env.set("HOME", dir.file("home").c_str());
        env.set("XDG_STATE_HOME", dir.file("state").c_str());
        env.set("XDG_DATA_HOME", dir.file("data").c_str());
        env.set("XDG_CONFIG_HOME", dir.file("config").c_str());
    }
    std::string log() { return read_file(dir.file("Log.txt")); }
    size_t log_lines() {
        std::string text = log();
        return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
    }
    // Holds only while XDG_DATA_HOME keeps the value from SetUp.
    std::string data_file(const std::string& name) { return dir.file("data/marvolt/" + name); }
    // What ReadUserFile gives back, as text; the result code in `code`.
    std::string read_back(int folder, const char* name, int& code, int size = 256) {
        std::string buffer(static_cast<size_t>(size), '\0');
        code = ReadUserFile(folder, name, buffer.data(), size);
        // The text is cut by the returned length, not by a terminator. Failures also give "", so a
        // caller must look at `code` to tell an empty file (0) from a missing (-1) or unusable one
        // (-2).
        return code >= 0 ? buffer.substr(0, static_cast<size_t>(code)) : "";
    }
    // Every entry of a folder, hidden ones included: a write must leave no temporary behind.
    static std::vector<std::string> entries(const std::string& folder) {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    EnvironmentGuard env;
};

// A variable counts only when it holds an absolute path; unset, empty and relative values all fall
// back to the default under HOME.
TEST_F(UserFiles, FoldersFollowXdgWithTheirDefaultsUnderHome) {
    struct Case {
        int folder;
        const char* variable;
        const char* value;  // nullptr: unset; a leading '/' is taken under the scratch folder
        const char* expected;
    };
    const Case cases[] = {
        {USER_STATE, "XDG_STATE_HOME", "/own-state", "own-state/marvolt"},
        {USER_STATE, "XDG_STATE_HOME", nullptr, "home/.local/state/marvolt"},
        {USER_STATE, "XDG_STATE_HOME", "", "home/.local/state/marvolt"},
        {USER_STATE, "XDG_STATE_HOME", "relative/state", "home/.local/state/marvolt"},
        {USER_DATA, "XDG_DATA_HOME", "/own-data", "own-data/marvolt"},
        {USER_DATA, "XDG_DATA_HOME", nullptr, "home/.local/share/marvolt"},
        {USER_DATA, "XDG_DATA_HOME", "relative/data", "home/.local/share/marvolt"},
        {USER_CONFIG, "XDG_CONFIG_HOME", "/own-config", "own-config/marvolt"},
        {USER_CONFIG, "XDG_CONFIG_HOME", nullptr, "home/.config/marvolt"},
        {USER_CONFIG, "XDG_CONFIG_HOME", "", "home/.config/marvolt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.variable) + "=" + (c.value ? c.value : "(unset)"));
        // "/own-state" becomes a path under the scratch folder, and "relative/state" is passed as
        // it stands. For nullptr this string is only a filler, since the next line then unsets the
        // variable.
        std::string value = c.value && c.value[0] == '/' ? dir.path + c.value : (c.value ? c.value : "");
        // The kit is already running here, so the folder has to be worked out from the environment
        // at each call and not remembered from the start.
        env.set(c.variable, c.value ? value.c_str() : nullptr);
        ASSERT_EQ(WriteUserFile(c.folder, "probe.txt", "x", 1), 0) << log();
        std::string expected = dir.file(std::string(c.expected) + "/probe.txt");
        EXPECT_EQ(read_file(expected), "x");
        // Folders the game makes are the player's alone.
        struct stat info {};
        ASSERT_EQ(stat(dir.file(c.expected).c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        // Several cases end in the same default folder; a probe left over from one would let the
        // next pass without writing.
        fs::remove(expected);
    }
}

TEST_F(UserFiles, WriteReplacesTheWholeFileAndLeavesNothingBeside) {
    const std::string longer = "best=12000\nsecond=9000\n";
    ASSERT_EQ(WriteUserFile(USER_DATA, "records.txt", longer.data(), int(longer.size())), 0);
    // 8 bytes over 23: writing onto the old file without replacing it would leave the tail of the
    // longer text behind.
    ASSERT_EQ(WriteUserFile(USER_DATA, "records.txt", "best=50\n", 8), 0);
    int code = 0;
    EXPECT_EQ(read_back(USER_DATA, "records.txt", code), "best=50\n");
    EXPECT_EQ(code, 8);
    EXPECT_EQ(entries(dir.file("data/marvolt")), std::vector<std::string>{"records.txt"});

    // One subfolder is made on demand; an empty file is a file.
    ASSERT_EQ(WriteUserFile(USER_STATE, "replays/one.txt", "", 0), 0);
    EXPECT_EQ(read_back(USER_STATE, "replays/one.txt", code), "");
    EXPECT_EQ(code, 0);
    EXPECT_EQ(log(), "") << "nothing failed";
}

// Each case sets up a good file, makes writing fail, tries a larger write and then undoes the
// obstacle. The old text must still be there in full, which means new bytes may not touch the real
// name until they are complete.
TEST_F(UserFiles, FailedWriteKeepsTheOldFile) {
    struct Case {
        const char* what;
        std::function<bool()> break_it;  // false: this case cannot be made here
        std::function<void()> mend_it;
    };
    rlimit old_limit{};
    getrlimit(RLIMIT_FSIZE, &old_limit);
    const std::string folder = dir.file("data/marvolt");
    const Case cases[] = {
        {"the disk fills up in the middle",
         [&] {
             // Past the limit write() fails instead of the process being stopped.
             signal(SIGXFSZ, SIG_IGN);
             // Only the soft limit is lowered; the hard limit stays, so the process may raise the
             // soft one again afterwards.
             rlimit small = old_limit;
             small.rlim_cur = 1024;  // room for the log line, not for the new file
             return setrlimit(RLIMIT_FSIZE, &small) == 0;
         },
         [&] { setrlimit(RLIMIT_FSIZE, &old_limit); }},
        {"the folder is read-only",
         [&] { return geteuid() != 0 && chmod(folder.c_str(), 0500) == 0; },  // root writes anyway
         [&] { chmod(folder.c_str(), 0700); }},
    };
    const std::string old_text = "best=12000\n";
    // Eight times the 1024-byte limit, so the write breaks off partway and not at its first byte.
    const std::string new_text(8192, 'n');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // This also creates the folder, which the read-only case needs before it can change the
        // mode.
        ASSERT_EQ(WriteUserFile(USER_DATA, "records.txt", old_text.data(), int(old_text.size())), 0);
        // A case that cannot be made is undone and skipped, as with the read-only folder when
        // running as root, who could write there anyway.
        if (!c.break_it()) {
            c.mend_it();
            continue;
        }
        int result = WriteUserFile(USER_DATA, "records.txt", new_text.data(), int(new_text.size()));
        // Undone before any check, so the checks and the next case run with the normal limit and
        // mode.
        c.mend_it();
        EXPECT_EQ(result, -1);
        EXPECT_EQ(read_file(data_file("records.txt")), old_text);
        EXPECT_EQ(entries(folder), std::vector<std::string>{"records.txt"}) << "a temporary was left";
        EXPECT_NE(log().find("the old file is kept"), std::string::npos) << log();
    }
}

// A plain file stands where the parent folder should be, so no folder can be created below it.
// Writing fails, but reading reports a missing file and listing reports no files, as for a player
// who has saved nothing yet.
TEST_F(UserFiles, FolderThatCannotBeMadeFailsWithALogLine) {
    write_file(dir.file("blocked"), "a plain file where the folders should go");
    env.set("XDG_CONFIG_HOME", dir.file("blocked").c_str());
    EXPECT_EQ(WriteUserFile(USER_CONFIG, "settings.ini", "x=1\n", 4), -1);
    int code = 0;
    read_back(USER_CONFIG, "settings.ini", code);
    EXPECT_EQ(code, -1) << "nothing there is a missing file, not a damaged one";
    EXPECT_EQ(ListUserFiles(USER_CONFIG, "", nullptr, nullptr), 0);
    EXPECT_NE(log().find("settings.ini"), std::string::npos) << log();
}

// The code separates -1, nothing there, from -2, something there that cannot be read, so a caller
// can start afresh on the first without taking damage for a new game. A file of 8 bytes fits a
// buffer of 8, as no terminator is added; with 7 it is refused, not cut.
TEST_F(UserFiles, ReadTellsMissingFromUnusable) {
    write_file(data_file("exact.txt"), "12345678");
    write_file(data_file("empty.txt"), "");
    fs::create_directories(data_file("folder.txt"));
    struct Case {
        const char* name;
        int size;
        int expected;
        bool logged;
    };
    const Case cases[] = {
        {"missing.txt", 16, -1, false},  // not saved yet: normal, not worth a line
        {"exact.txt", 8, 8, false},     {"exact.txt", 7, -2, true},  // larger than the buffer
        {"empty.txt", 4, 0, false},     {"folder.txt", 16, -2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " into " + std::to_string(c.size));
        // Counted per case, because a missing file must add no line and an unusable one exactly
        // one.
        size_t lines_before = log_lines();
        int code = 0;
        std::string text = read_back(USER_DATA, c.name, code, c.size);
        EXPECT_EQ(code, c.expected);
        if (c.expected > 0) {
            EXPECT_EQ(text, "12345678");
        }
        EXPECT_EQ(log_lines(), lines_before + (c.logged ? 1 : 0)) << log();
    }
}

// A name may be a file or one subfolder and a file, with no empty part and no part starting with a
// dot. "a/b/outside.txt" would stay inside but is one level too deep. Reading gives -2 here, so a
// bad name is not taken for a file not yet saved.
TEST_F(UserFiles, NamesThatWouldLeaveTheFolderAreRefused) {
    const char* const names[] = {"",
                                 "/tmp/outside.txt",
                                 "..",
                                 "../outside.txt",
                                 "replays/../../outside.txt",
                                 "a/b/outside.txt",
                                 "./outside.txt",
                                 "replays//x.txt",
                                 "replays/",
                                 "replays/..",
                                 ".hidden"};
    // Makes the subfolder exist, so that "replays/../../outside.txt" would really resolve to
    // state/outside.txt if it were let through; that path is checked below.
    ASSERT_EQ(WriteUserFile(USER_STATE, "replays/kept.txt", "k", 1), 0);
    for (const char* name : names) {
        SCOPED_TRACE(std::string("\"") + name + "\"");
        EXPECT_EQ(WriteUserFile(USER_STATE, name, "x", 1), -1);
        char buffer[16];
        EXPECT_EQ(ReadUserFile(USER_STATE, name, buffer, sizeof buffer), -2);
        EXPECT_EQ(SetAsideUserFile(USER_STATE, name), -1);
        EXPECT_EQ(RemoveUserFile(USER_STATE, name), -1);
    }
    EXPECT_EQ(WriteUserFile(USER_STATE, nullptr, "x", 1), -1);
    EXPECT_EQ(ListUserFiles(USER_STATE, "..", nullptr, nullptr), -1);
    EXPECT_EQ(ListUserFiles(USER_STATE, "replays/x", nullptr, nullptr), -1);
    EXPECT_EQ(WriteUserFile(7, "x.txt", "x", 1), -1) << "no such folder kind";
    EXPECT_FALSE(fs_exists(dir.file("state/outside.txt")));
    EXPECT_FALSE(fs_exists(dir.file("outside.txt")));
    EXPECT_FALSE(fs_exists("/tmp/outside.txt"));
    EXPECT_EQ(read_file(dir.file("state/marvolt/replays/kept.txt")), "k");
    EXPECT_NE(log().find("refused"), std::string::npos) << log();
}

// The second round finds a .bad file already there and must replace it, so the latest damage is
// the one kept.
TEST_F(UserFiles, DamagedFileIsSetAsideOverAnOlderOne) {
    for (const char* damaged : {"first damage", "second damage"}) {
        ASSERT_EQ(WriteUserFile(USER_DATA, "records.txt", damaged, int(strlen(damaged))), 0);
        ASSERT_EQ(SetAsideUserFile(USER_DATA, "records.txt"), 0);
        EXPECT_FALSE(fs_exists(data_file("records.txt")));
        EXPECT_EQ(read_file(data_file("records.txt.bad")), damaged);
    }
    EXPECT_EQ(SetAsideUserFile(USER_DATA, "records.txt"), -1) << "nothing left to set aside";
}

// `context` must point to a vector of strings; each name is copied into it, so nothing depends on
// how long the pointer stays valid.
void collect(const char* name, void* context) {
    static_cast<std::vector<std::string>*>(context)->push_back(name);
}

// The files are written as b, c, a, so the expected order cannot come from the order of creation.
// Names arrive without the "replays/" part, and the return value is the number of files reported.
TEST_F(UserFiles, ListGivesPlainFilesInNameOrderAndRemoveIsDoneOnceGone) {
    for (const char* name : {"replays/b.txt", "replays/c.txt", "replays/a.txt"}) {
        ASSERT_EQ(WriteUserFile(USER_STATE, name, "r", 1), 0);
    }
    // A write cut short by a crash leaves a hidden temporary; a folder is no replay either.
    write_file(dir.file("state/marvolt/replays/.a.txt.Xy12Zq"), "half");
    fs::create_directories(dir.file("state/marvolt/replays/folder"));

    std::vector<std::string> seen;
    EXPECT_EQ(ListUserFiles(USER_STATE, "replays", collect, &seen), 3);
    EXPECT_EQ(seen, (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));

    EXPECT_EQ(RemoveUserFile(USER_STATE, "replays/b.txt"), 0);
    EXPECT_EQ(RemoveUserFile(USER_STATE, "replays/b.txt"), 0) << "already gone is what was asked";
    seen.clear();
    EXPECT_EQ(ListUserFiles(USER_STATE, "replays", collect, &seen), 2);
    EXPECT_EQ(seen, (std::vector<std::string>{"a.txt", "c.txt"}));

    seen.clear();
    EXPECT_EQ(ListUserFiles(USER_STATE, "", collect, &seen), 0) << "the folder holds only a subfolder";
    // A folder that was never made lists as empty, while a refused folder name gives -1.
    EXPECT_EQ(ListUserFiles(USER_DATA, "never-made", collect, &seen), 0);
    EXPECT_TRUE(seen.empty());
}

// The stamp is compared exactly, so it has to follow the presented frames and not the real clock:
// three frames give 50.
TEST_F(UserFiles, WriteLogAddsOneTimedLine) {
    for (int n = 0; n < 3; ++n) PresentFrame();
    WriteLog("records: %s", "kept");
    EXPECT_EQ(log(), "50:records: kept\n");
}

}  // namespace
