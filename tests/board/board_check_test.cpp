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
    // The board proves its checker at start; one that only writes words on stderr gives no verdict.
    EXPECT_EQ(
        checker_trouble(fake("fake_sim_verdict.sh"), golden(1), "", MARVOLT_TEST_VERSION, CheckLimits{}), "");
    EXPECT_NE(checker_trouble(fake("fake_sim_words.sh"), golden(1), "", MARVOLT_TEST_VERSION, CheckLimits{})
                  .find("gives no verdict"),
              std::string::npos);
    EXPECT_EQ(check_replay(fake("fake_sim_words.sh"), golden(1), CheckLimits{}).kind, CheckResult::FAILED);
}

TEST(BoardCheck, TheRealSimulatorMatchesAGoldenReplay) {
    CheckLimits limits;
    limits.memory_mb = MARVOLT_CHECK_MEMORY;
    std::string looked;
    const std::optional<std::string> demo = find_demo(MARVOLT_SIM, looked);
    ASSERT_TRUE(demo) << looked;
    EXPECT_EQ(checker_trouble(MARVOLT_SIM, demo, looked, MARVOLT_TEST_VERSION, limits), "");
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
    // A file of the board's in a folder of this test's own, and a stand-in checker elsewhere (the
    // fence lets a checker read its own folder) that tries to read it and tells whether it could.
    char secrets[] = "/tmp/marvolt-fence-secret-XXXXXX", checker[] = "/tmp/marvolt-fence-checker-XXXXXX";
    ASSERT_TRUE(mkdtemp(secrets) && mkdtemp(checker));
    const std::string secret = std::string(secrets) + "/secret", reader = std::string(checker) + "/reads.sh";
    std::ofstream(secret) << "the board's database";
    std::ofstream(reader) << "#!/bin/sh\nif /bin/cat '" << secret
                          << "' >/dev/null 2>&1; then seen=read; else seen=refused; fi\n"
                             "echo \"{\\\"error\\\":\\\"secret=$seen\\\"}\"\n";
    chmod(reader.c_str(), 0755);
    const bool kernel_fences = check_fence().find("Landlock") != std::string::npos;
    struct Case {
        const char* fence;
        const char* expected;
    } cases[] = {{"on", kernel_fences ? "secret=refused" : "secret=read"}, {"off", "secret=read"}};
    for (const Case& c : cases) {
        setenv("MARVOLT_BOARD_FENCE", c.fence, 1);
        CheckResult r = check_replay(reader, golden(1), CheckLimits{});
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
    std::filesystem::remove_all(secrets);
    std::filesystem::remove_all(checker);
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

// A checker that cannot check is the board's fault, never the player's: its health says why
// (503), a game sent meanwhile gets 503 with Retry-After and never a 4xx, and reads go on.
TEST(BoardCheckerProof, EachFaultOfTheCheckerHasItsAnswer) {
    const std::string folder = temp_folder();
    const std::string build = MARVOLT_BUILD_DIR;
    // The board and the simulator alone in a folder, as copied without their media.
    std::filesystem::copy_file(MARVOLT_BOARD, folder + "/marvolt-board");
    std::filesystem::copy_file(MARVOLT_SIM, folder + "/marvolt-sim");
    std::filesystem::create_directory(folder + "/not-executable");
    std::filesystem::copy_file(MARVOLT_SIM, folder + "/not-executable/marvolt-sim");
    std::filesystem::permissions(folder + "/not-executable/marvolt-sim", std::filesystem::perms::owner_read);
    struct Case {
        const char* fault;
        std::string program, sim;
        const char* health;  // words of the reason /healthz gives
    } cases[] = {
        {"no media beside either", folder + "/marvolt-board", folder + "/marvolt-sim",
         "no media for the simulator"},
        {"no media beside the simulator", MARVOLT_BOARD, folder + "/marvolt-sim", "the game could not start"},
        {"a simulator that is missing", MARVOLT_BOARD, folder + "/gone/marvolt-sim", "is missing"},
        {"a simulator that is not executable", MARVOLT_BOARD, folder + "/not-executable/marvolt-sim",
         "is not executable"},
        {"a simulator of another version", MARVOLT_BOARD, fake("fake_sim_other_version.sh"),
         "version 0.9.0; this board takes games of version " MARVOLT_TEST_VERSION},
        {"a program that is not the simulator", MARVOLT_BOARD, fake("fake_sim_words.sh"), "gives no verdict"},
    };
    for (const Case& c : cases) {
        BoardProcess board;
        board.program = c.program;
        ASSERT_TRUE(board.start({"--db", "sqlite:" + folder + "/board.sqlite", "--rate-limit", "0", "--sim",
                                 c.sim, "--check-memory", std::to_string(MARVOLT_CHECK_MEMORY)}))
            << c.fault;
        const Answer health = get_json(board, "/healthz");
        EXPECT_EQ(health.status, 503) << c.fault;
        EXPECT_EQ(health.body["status"], "checker unavailable") << c.fault;
        EXPECT_NE(health.body["error"].get<std::string>().find(c.health), std::string::npos)
            << c.fault << ": " << health.body.dump();
        const Answer game = submit(board, "?name=Ace", golden(2));
        EXPECT_EQ(game.status, 503) << c.fault << ": " << game.body.dump();
        EXPECT_FALSE(game.retry_after.empty()) << c.fault;
        EXPECT_EQ(get_json(board, "/api/v1/boards/2").status, 200) << c.fault;
    }
    std::filesystem::remove_all(folder);
}

namespace {

// A board whose checker is tests/board/fake_sim_acts.sh, copied into a folder of the test's own
// with the media's demo beside it, its acts turned by `act`; proven at its start.
class TurnedChecker {
public:
    explicit TurnedChecker(std::vector<std::string> options = {}) : folder_(temp_folder()) {
        std::filesystem::copy_file(fake("fake_sim_acts.sh"), folder_ + "/marvolt-sim");
        std::filesystem::create_directory(folder_ + "/media");
        std::filesystem::copy_file(std::string(MARVOLT_BUILD_DIR) + "/media/demo1.replay",
                                   folder_ + "/media/demo1.replay");
        act("match match");
        options.insert(options.end(), {"--db", "sqlite:" + folder_ + "/board.sqlite", "--rate-limit", "0",
                                       "--sim", folder_ + "/marvolt-sim", "--cold-checks"});
        started_ = board.start(options);
    }
    ~TurnedChecker() {
        board.stop(SIGTERM);
        std::filesystem::remove_all(folder_);
    }
    bool started() const { return started_; }
    // What the checker does from now on with the demo and with a game, as two words.
    void act(const std::string& demo_and_game) {
        std::ofstream(folder_ + "/acts.new") << demo_and_game << "\n";
        std::filesystem::rename(folder_ + "/acts.new", folder_ + "/acts");
    }
    BoardProcess board;

private:
    std::string folder_;
    bool started_ = false;
};

std::string error_of(const Answer& a) { return a.body.is_object() ? a.body.value("error", "") : ""; }

}  // namespace

// A game is refused with a 4xx only when a proof that began after its check shows the checker
// sound; a check that ran out of time could be the checker's fault as much as the file's.
TEST(BoardCheckerProof, AGameIsBlamedOnlyWhenTheCheckerIsProvenSoundAfterItsCheck) {
    struct Case {
        const char* fault;
        const char* acts;   // once proven at the board's start
        int status;         // a game's answer, and /healthz's after it (200 for a 4xx)
        const char* words;  // of the game's error
    } cases[] = {
        {"a simulator that hangs on every replay", "hang hang", 503, "cannot check games"},
        {"a simulator whose media are gone", "error error", 503, "cannot check games"},
        {"a sound simulator that hangs on the game", "match hang", 422, "took too long"},
        {"a sound simulator that cannot read the game", "match error", 422, "the game could not start"},
        {"a sound simulator the game diverges on", "match diverge", 422, "went another way at pass 60"},
    };
    for (const Case& c : cases) {
        TurnedChecker checker({"--check-seconds", "1"});  // a check hangs 2 s at most
        ASSERT_TRUE(checker.started()) << c.fault;
        checker.act(c.acts);
        const Answer game = submit(checker.board, "?name=Ace", golden(1));
        EXPECT_EQ(game.status, c.status) << c.fault << ": " << game.body.dump();
        EXPECT_NE(error_of(game).find(c.words), std::string::npos) << c.fault << ": " << game.body.dump();
        EXPECT_EQ(game.retry_after.empty(), c.status != 503) << c.fault;
        EXPECT_EQ(get_json(checker.board, "/healthz").status, c.status == 503 ? 503 : 200) << c.fault;
    }
}

// A proof already under way when a game's check fails began before that failure: it may have
// played the demo while the media were still there, so it is never the game's proof.
TEST(BoardCheckerProof, AProofUnderWayWhenAGameFailedIsNotItsProof) {
    TurnedChecker checker({"--checks", "2"});
    ASSERT_TRUE(checker.started());
    // The first game diverges after 2 s, and its proof plays the demo, soundly, for 2 s more.
    checker.act("slow-match slow-diverge");
    Answer first;
    std::thread sent([&] { first = submit(checker.board, "?name=Ace", golden(1)); });
    // 3 s on, with that proof under way, the media go: the second game fails at once.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    checker.act("error error");
    const Answer second = submit(checker.board, "?name=Ace", golden(2));
    sent.join();
    EXPECT_EQ(first.status, 422) << first.body.dump();
    EXPECT_NE(error_of(first).find("went another way"), std::string::npos) << first.body.dump();
    EXPECT_EQ(second.status, 503) << second.body.dump();
    EXPECT_FALSE(second.retry_after.empty());
}
