// The child that checks a replay: the verdict line read from it, its limits, and what it is given
// of the board (nothing but the replay).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "board_fixture.h"
#include "check.h"

namespace {

std::string fake(const char* name) { return std::string(MARVOLT_SOURCE_DIR) + "/tests/board/" + name; }

}  // namespace

TEST(BoardVerdict, ReadsTheSimulatorsJsonLine) {
    auto v = find_verdict_json(
        "noise\n{\"file\":\"a\",\"version\":\"1.1.0\",\"stage\":4,\"outcome\":\"game over\",\"score\":830,"
        "\"lives\":0,\"passes\":2041,\"matches\":true}\n");
    ASSERT_TRUE(v);
    EXPECT_TRUE(v->matches);
    EXPECT_EQ(v->stage, 4);
    EXPECT_EQ(v->outcome, "game over");
    EXPECT_EQ(v->score, 830);
    EXPECT_EQ(v->passes, 2041);

    v = parse_verdict_json(
        "{\"file\":\"a\",\"stage\":2,\"outcome\":\"clear\",\"score\":9,\"lives\":1,\"passes\":600,"
        "\"matches\":false,\"diverged_at\":540}");
    ASSERT_TRUE(v);
    EXPECT_FALSE(v->matches);
    EXPECT_EQ(v->diverged_at, 540);

    v = parse_verdict_json("{\"file\":\"a\",\"error\":\"line 3: bad stage\"}");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->error, "line 3: bad stage");

    // Not a verdict: no "matches", a match without a stage, not an object, not JSON.
    for (const char* bad : {"{\"file\":\"a\",\"stage\":2}", "{\"matches\":true,\"outcome\":\"clear\"}",
                            "[1,2]", "{\"matches\":tru", ""})
        EXPECT_FALSE(parse_verdict_json(bad)) << bad;
    EXPECT_FALSE(find_verdict_json("marvolt-sim: replay matches\n"));
}

TEST(BoardCheck, TheVerdictComesFromTheChildNotFromTheFile) {
    CheckResult r = check_replay(fake("fake_sim_verdict.sh"), golden(1), CheckLimits{});
    ASSERT_EQ(r.kind, CheckResult::VERDICT) << r.detail;
    EXPECT_TRUE(r.verdict.matches);
    EXPECT_EQ(r.verdict.stage, 3);
    EXPECT_EQ(r.verdict.score, 1234);
    // The board asks its simulator at start; one that only writes words on stderr gives no verdict.
    EXPECT_TRUE(sim_speaks_json(fake("fake_sim_verdict.sh"), CheckLimits{}));
    EXPECT_FALSE(sim_speaks_json(fake("fake_sim_words.sh"), CheckLimits{}));
    EXPECT_EQ(check_replay(fake("fake_sim_words.sh"), golden(1), CheckLimits{}).kind, CheckResult::FAILED);
}

TEST(BoardCheck, TheRealSimulatorMatchesAGoldenReplay) {
    CheckLimits limits;
    limits.memory_mb = MARVOLT_CHECK_MEMORY;
    EXPECT_TRUE(sim_speaks_json(MARVOLT_SIM, limits));
    CheckResult r = check_replay(MARVOLT_SIM, golden(1), limits);
    ASSERT_EQ(r.kind, CheckResult::VERDICT) << r.detail;
    EXPECT_TRUE(r.verdict.matches);
    EXPECT_EQ(r.verdict.stage, 1);
    EXPECT_EQ(r.verdict.outcome, "clear");
    EXPECT_EQ(r.verdict.score, replay_end(golden(1), 1));
}

TEST(BoardCheck, AChildThatRunsOnIsEndedByItsLimits) {
    struct Case {
        const char* sim;
        int cpu, wall;
        const char* limit;  // the one that must end it
    } cases[] = {{"fake_sim_spin.sh", 1, 20, "CPU"}, {"fake_sim_sleep.sh", 5, 1, "wall-clock"}};
    for (const Case& c : cases) {
        CheckLimits limits;
        limits.cpu_seconds = c.cpu;
        limits.wall_seconds = c.wall;
        const auto started = std::chrono::steady_clock::now();
        CheckResult r = check_replay(fake(c.sim), golden(1), limits);
        const auto took = std::chrono::steady_clock::now() - started;
        EXPECT_EQ(r.kind, CheckResult::TOO_COSTLY) << c.sim << ": " << r.detail;
        EXPECT_NE(r.detail.find(c.limit), std::string::npos) << c.sim << ": " << r.detail;
        EXPECT_LT(took, std::chrono::seconds(15)) << c.sim;
    }
}

TEST(BoardCheck, TheChildGetsTheReplayAndNothingOfTheBoards) {
    setenv("BOARD_TEST_SECRET", "hunter2", 1);
    const int leaked =
        dup2(open("/dev/null", O_RDONLY), 77);  // no close-on-exec: only the fork's care keeps it
    ASSERT_EQ(leaked, 77);
    CheckResult r = check_replay(fake("fake_sim_tells_all.sh"), golden(1), CheckLimits{});
    close(77);
    unsetenv("BOARD_TEST_SECRET");
    ASSERT_EQ(r.kind, CheckResult::VERDICT) << r.detail;
    const std::string& seen = r.verdict.error;
    EXPECT_NE(seen.find("mode=600"), std::string::npos) << seen;
    EXPECT_NE(seen.find("fd77=closed"), std::string::npos) << seen;
    EXPECT_NE(seen.find("secret=none"), std::string::npos) << seen;
    EXPECT_NE(seen.find("data=/dev/null/"), std::string::npos) << seen;
    EXPECT_NE(seen.find("args=--replay game.replay --verdict json"), std::string::npos) << seen;
    // Its private folder is gone with the check.
    const size_t at = seen.find("dir=") + 4;
    const std::string dir = seen.substr(at, seen.find(' ', at) - at);
    struct stat st;
    EXPECT_NE(stat(dir.c_str(), &st), 0) << dir << " is still there";
}

TEST(BoardCheck, TheChildCannotReadTheBoardsFilesWhereTheKernelFencesIt) {
    mkdir("/tmp/marvolt-board-fence-test", 0700);
    std::ofstream("/tmp/marvolt-board-fence-test/secret") << "the board's database";
    const bool kernel_fences = check_fence().find("Landlock") != std::string::npos;
    struct Case {
        const char* fence;
        const char* expected;
    } cases[] = {{"on", kernel_fences ? "secret=refused" : "secret=read"}, {"off", "secret=read"}};
    for (const Case& c : cases) {
        setenv("MARVOLT_BOARD_FENCE", c.fence, 1);
        CheckResult r = check_replay(fake("fake_sim_reads.sh"), golden(1), CheckLimits{});
        ASSERT_EQ(r.kind, CheckResult::VERDICT) << c.fence << ": " << r.detail;
        EXPECT_EQ(r.verdict.error, c.expected) << c.fence;
    }
    unsetenv("MARVOLT_BOARD_FENCE");
    // The real simulator plays under the fence.
    CheckLimits limits;
    limits.memory_mb = MARVOLT_CHECK_MEMORY;
    CheckResult real = check_replay(MARVOLT_SIM, golden(1), limits);
    ASSERT_EQ(real.kind, CheckResult::VERDICT) << real.detail;
    EXPECT_TRUE(real.verdict.matches);
    std::filesystem::remove_all("/tmp/marvolt-board-fence-test");
}

TEST(BoardCheck, TheDeadlineHoldsAfterTheChildClosesItsPipesAndEndsWhatItStarted) {
    CheckLimits limits;
    limits.wall_seconds = 1;
    const auto started = std::chrono::steady_clock::now();
    CheckResult r = check_replay(fake("fake_sim_lingers.sh"), golden(1), limits);
    EXPECT_EQ(r.kind, CheckResult::TOO_COSTLY) << r.detail;
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    // Nothing it started still runs (a zombie waiting for its reaper is not running).
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream cmdline(entry.path() / "cmdline");
        std::string args((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
        std::ifstream stat(entry.path() / "stat");
        std::string pid, name, state;
        stat >> pid >> name >> state;
        if (args == std::string("/bin/sleep\0"
                                "61.5\0",
                                16)) {
            EXPECT_EQ(state, "Z") << "left running: " << pid;
        }
    }
}
