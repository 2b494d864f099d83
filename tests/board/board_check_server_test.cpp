// Checks forked from one simulator that holds its media: the same verdicts as a simulator started
// for the check, the same limits, a server that dies replaced without losing a check, and nothing
// of the board's in its reach.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/socket.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "board_fixture.h"
#include "check.h"
#include "check_server.h"

namespace {

using Clock = std::chrono::steady_clock;

// The memory limit is the one the build was given; the other fields keep the defaults of
// CheckLimits. A test about one limit then changes that field alone and leaves the rest as they
// are.
CheckLimits real_limits() {
    CheckLimits limits;
    limits.memory_mb = MARVOLT_CHECK_MEMORY;
    return limits;
}

// Waits `seconds` at most for `ready`; false when it did not come.
template <typename Ready>
bool within_seconds(int seconds, Ready ready) {
    // A steady clock, so a change of the system's time can neither cut the wait short nor stretch
    // it.
    const auto deadline = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < deadline) {
        if (ready()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // One last look, since `ready` may have come true during the final sleep. It also means that
    // `ready` is asked at least once, even for 0 seconds.
    return ready();
}

// The children of every thread of `pid`.
std::vector<pid_t> children_of(pid_t pid) {
    std::vector<pid_t> children;
    std::error_code gone;
    // Linux lists a child under the thread that forked it, so reading the main thread alone would
    // miss a server started from another one. The error code turns a process that is already gone
    // into an empty list instead of an exception.
    for (const auto& task :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", gone)) {
        std::ifstream list(task.path() / "children");
        for (pid_t child; list >> child;) children.push_back(child);
    }
    return children;
}

// The child of `pid` that serves checks (-1 for none).
pid_t check_server_of(pid_t pid) {
    for (pid_t child : children_of(pid)) {
        std::ifstream cmdline("/proc/" + std::to_string(child) + "/cmdline");
        // The arguments in cmdline are separated by NUL bytes. Reading by iterators keeps them in
        // the string, and find() searches past them.
        const std::string args((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
        if (args.find("--check-server") != std::string::npos) return child;
    }
    return -1;
}

// The soft limit in a /proc/PID/limits text for the line named `name`.
std::string soft_limit(const std::string& limits, const std::string& name) {
    std::istringstream lines(limits);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(name, 0) == 0) {
            // The name itself has spaces in it, so it is cut off before the rest is split into
            // words. "Max processes  0  0  processes" leaves "0  0  processes", whose first word
            // is the soft limit.
            std::istringstream values(line.substr(name.size()));
            std::string soft;
            values >> soft;
            return soft;
        }
    // Empty when the line is missing or the file could not be read, which compares unequal to any
    // number a test expects.
    return "";
}

// Running, as opposed to gone or a zombie waiting for its reaper.
bool alive(pid_t pid) {
    // The third word is the state, provided the process's name has no space in it. For a pid that
    // is gone the file does not open, so the read fails and the answer is false.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string id, name, state;
    if (!(stat >> id >> name >> state)) return false;
    return state != "Z";
}

// Replaces what follows "random " on its line, so draws of "16777216" give "random 4242 16777216".
// The 8 is the length of "\nrandom ", newline included. The replay must hold such a line, and not
// as its first, because the search begins with the newline before it.
std::string with_draws(const std::string& replay, const std::string& draws) {
    const size_t at = replay.find("\nrandom ") + 8;
    std::string text = replay;
    text.replace(at, text.find('\n', at) - at, "4242 " + draws);
    return text;
}

// One string for the kind and the verdict's fields, so a single comparison covers them and a
// failure prints both sides in full. `detail` is left out and so is not compared.
std::string verdict_text(const CheckResult& r) {
    const Verdict& v = r.verdict;
    return std::to_string(r.kind) + " matches=" + std::to_string(v.matches) +
           " stage=" + std::to_string(v.stage) + " outcome=" + v.outcome +
           " score=" + std::to_string(v.score) + " lives=" + std::to_string(v.lives) +
           " passes=" + std::to_string(v.passes) + " diverged_at=" + std::to_string(v.diverged_at) +
           " error=" + v.error + " version=" + v.version;
}

}  // namespace

TEST(BoardCheckServer, ItsVerdictsAreThoseOfASimulatorStartedForTheCheck) {
    const CheckLimits limits = real_limits();
    Checker checker(MARVOLT_SIM, limits, true);
    // The count below expects the very first check to be forked, so the server has to be ready
    // before it.
    ASSERT_TRUE(within_seconds(20, [&] { return checker.forking(); })) << "the check server never got ready";
    const std::string stage2 = golden(2);
    // The last case is given its length, 10, because it holds NUL bytes that would otherwise end
    // it early. Its literal is split after \x7f because the hex escape would take in the E that
    // follows.
    struct Case {
        const char* what;
        std::string replay;
    } cases[] = {
        {"stage 1 cleared", golden(1)},
        {"stage 2 cleared", stage2},
        {"stage 3 cleared", golden(3)},
        {"stage 4 cleared", golden(4)},
        {"stage 5 cleared", golden(5)},
        {"stage 6 cleared", golden(6)},
        {"stage 3 lost", lost_stage3()},
        {"stage 1 lost", lost_game(1)},
        {"stage 1 lost another way", lost_game(24)},
        {"one key changed", one_key_changed(stage2, 5)},
        {"score edited", replace_once(stage2, "\nend 4 900 ", "\nend 4 5900 ")},
        {"quit", replace_once(stage2, "\nend 4 ", "\nend 2 ")},
        {"the most draws a board takes", with_draws(golden(6), "16777216")},
        {"truncated", stage2.substr(0, stage2.size() / 2)},
        {"another version", replace_once(stage2, "\ngame " MARVOLT_TEST_VERSION "\n", "\ngame 0.9.0\n")},
        {"empty", ""},
        {"not text", std::string("\x7f"
                                 "ELF\x02\x01\x01\0\0\0",
                                 10)},
    };
    long forked = 0;
    for (const Case& c : cases) {
        // The reference result comes from a simulator started for this replay. It must be a
        // verdict even for the empty and truncated replays: a bad replay is expected to be judged,
        // not to fail the check.
        const CheckResult cold = check_replay(MARVOLT_SIM, c.replay, limits);
        const CheckResult served = checker.check(c.replay);
        ASSERT_EQ(cold.kind, CheckResult::VERDICT) << c.what << ": " << cold.detail;
        EXPECT_EQ(verdict_text(served), verdict_text(cold)) << c.what;
        // Equal verdicts do not show how the check was made. The count must rise by exactly one
        // per case, so a check made without the server fails here.
        EXPECT_EQ(checker.forked_checks(), ++forked) << c.what << ": not forked";
    }
}

TEST(BoardCheckServer, ItsChecksAreEndedByTheirLimits) {
    CheckLimits limits = real_limits();
    // One second of CPU against twenty of wall time, so the CPU limit is reached well before the
    // deadline and the reason given can be told apart.
    limits.cpu_seconds = 1;
    limits.wall_seconds = 20;
    Checker checker(MARVOLT_SIM, limits, true);
    ASSERT_TRUE(within_seconds(20, [&] { return checker.forking(); }));
    // 4,294,967,296 random numbers before the first pass: seconds of work, over a second's limit.
    const CheckResult spun = checker.check(with_draws(golden(6), "4294967296"));
    EXPECT_EQ(spun.kind, CheckResult::TOO_COSTLY) << spun.detail;
    EXPECT_NE(spun.detail.find("CPU"), std::string::npos) << spun.detail;
    EXPECT_EQ(checker.forked_checks(), 1);
}

TEST(BoardCheckServer, ItsChecksAreEndedByTheirDeadline) {
    CheckLimits limits = real_limits();
    limits.wall_seconds = 1;
    // The server is used directly, without a Checker, so the test can see how the process ended
    // and which pid serves.
    CheckServer server(MARVOLT_SIM, limits.memory_mb);
    ASSERT_TRUE(within_seconds(20, [&] { return server.serving_pid() > 0; }));
    const pid_t pid = server.serving_pid();
    // The check is stopped as soon as it is forked: only the deadline can end it.
    std::atomic<bool> looking{true};
    // The check's process does not exist until run() is under way, so the thread keeps looking for
    // it and stops whatever it finds. A stopped process uses no CPU time, which keeps the CPU
    // limit out of play.
    std::thread stopper([&] {
        while (looking)
            for (pid_t check : children_of(pid)) kill(check, SIGSTOP);
    });
    const auto started = Clock::now();
    const auto served = server.run(golden(6), "game.replay", limits);
    // The thread is joined before the first assertion that can leave the test: destroying a thread
    // that is still joinable ends the whole program.
    looking = false;
    stopper.join();
    ASSERT_TRUE(served);
    EXPECT_TRUE(served->end.timed_out);
    // SIGKILL ends even a stopped process; a signal such as SIGTERM would stay pending until the
    // process was continued.
    EXPECT_EQ(served->end.signal, SIGKILL);
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(5));
    // A child that has ended but was not waited for is still listed, so an empty list means the
    // check was reaped as well as killed.
    EXPECT_TRUE(children_of(pid).empty()) << "the stopped check is still there";
}

TEST(BoardCheckServer, AServerKilledMidCheckIsStartedAgainAndTheCheckStillMade) {
    const CheckLimits limits = real_limits();
    Checker checker(MARVOLT_SIM, limits, true);
    ASSERT_TRUE(within_seconds(20, [&] { return checker.forking(); }));
    const pid_t first = check_server_of(getpid());
    ASSERT_GT(first, 0);
    // A check stopped mid-game, then its server killed: the check dies with it, and is made again
    // by a simulator started for it.
    std::atomic<pid_t> stopped{-1};
    std::thread killer([&] {
        // Bounds the thread, so join() returns even if no check is ever caught. `stopped` then
        // stays -1 and the assertion after the join reports it.
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        while (Clock::now() < deadline) {
            const std::vector<pid_t> checks = children_of(first);
            // Stopped once fenced (its limits set, so it dies with its server), not before.
            std::ifstream limits_file("/proc/" + std::to_string(checks.empty() ? 0 : checks[0]) + "/limits");
            // With no child yet the path is /proc/0/limits, which does not exist, so the text is
            // empty and the loop looks again.
            const std::string limits((std::istreambuf_iterator<char>(limits_file)),
                                     std::istreambuf_iterator<char>());
            if (!checks.empty() && soft_limit(limits, "Max processes") == "0") {
                // Stopped first, so the check cannot finish and answer before its server is
                // killed.
                kill(checks[0], SIGSTOP);
                stopped = checks[0];
                kill(first, SIGKILL);
                return;
            }
        }
    });
    const CheckResult r = checker.check(golden(6));
    killer.join();
    ASSERT_GT(stopped.load(), 0) << "no check to stop was seen";
    ASSERT_EQ(r.kind, CheckResult::VERDICT) << r.detail;
    EXPECT_TRUE(r.verdict.matches);
    EXPECT_EQ(r.verdict.score, replay_end(golden(6), 1));
    // The check lost with its server is not counted as forked, nor is the one that replaced it.
    EXPECT_EQ(checker.forked_checks(), 0);
    // A stopped process cannot exit by itself, so its end shows that it was killed along with its
    // server.
    EXPECT_TRUE(within_seconds(5, [&] { return !alive(stopped); }))
        << "the stopped check outlived its server";
    // Another server serves the next check.
    ASSERT_TRUE(within_seconds(20, [&] { return checker.forking(); }));
    const CheckResult next = checker.check(golden(1));
    EXPECT_TRUE(next.verdict.matches) << next.detail;
    EXPECT_EQ(checker.forked_checks(), 1);
}

TEST(BoardCheckServer, TheServerHoldsNothingOfTheBoards) {
    // The variable and the descriptor are put in place before the server starts, since a child
    // inherits both at its start.
    setenv("BOARD_TEST_SECRET", "hunter2", 1);
    const int leaked = dup2(open("/dev/null", O_RDONLY), 77);  // no close-on-exec
    ASSERT_EQ(leaked, 77);
    CheckServer server(MARVOLT_SIM, MARVOLT_CHECK_MEMORY);
    const bool ready = within_seconds(20, [&] { return server.serving_pid() > 0; });
    // Both are undone before readiness is asserted, so a failure there does not leave them behind
    // for later tests.
    close(77);
    unsetenv("BOARD_TEST_SECRET");
    ASSERT_TRUE(ready);
    const std::string proc = "/proc/" + std::to_string(server.serving_pid());
    // This is the environment the process was given when its program started, so it shows what was
    // handed over.
    std::ifstream environ_file(proc + "/environ");
    const std::string environment((std::istreambuf_iterator<char>(environ_file)),
                                  std::istreambuf_iterator<char>());
    EXPECT_EQ(environment.find("hunter2"), std::string::npos);
    EXPECT_NE(environment.find("XDG_DATA_HOME=/dev/null/"), std::string::npos) << environment;
    // Its socket to the board, standard output and error (/dev/null), and what it waits on.
    std::vector<int> open_fds;
    for (const auto& entry : std::filesystem::directory_iterator(proc + "/fd"))
        open_fds.push_back(std::stoi(entry.path().filename()));
    EXPECT_EQ(std::count(open_fds.begin(), open_fds.end(), 77), 0);
    EXPECT_LE(open_fds.size(), 4u);
    std::ifstream limits_file(proc + "/limits");
    const std::string limits((std::istreambuf_iterator<char>(limits_file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(soft_limit(limits, "Max core file size"), "0") << limits;
    EXPECT_EQ(soft_limit(limits, "Max open files"), "64") << limits;
    // An unprivileged process must give up gaining privileges before it can use Landlock, so the
    // flag is looked for where the fence reports Landlock and skipped elsewhere.
    if (check_fence().find("Landlock") != std::string::npos) {
        std::ifstream status_file(proc + "/status");
        const std::string status((std::istreambuf_iterator<char>(status_file)),
                                 std::istreambuf_iterator<char>());
        EXPECT_NE(status.find("NoNewPrivs:\t1"), std::string::npos);
    }
}

// The board's own channel to its server: a message that is no check is refused, and the server
// serves on.
TEST(BoardCheckServer, TheServerRefusesWhatIsNoCheck) {
    int ends[2];
    // SOCK_SEQPACKET keeps message boundaries, so one recv() returns one whole message.
    // Close-on-exec makes the server lose its copy of the board's end; if it kept one, closing
    // ends[0] at the end of the test would not reach it.
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        // The copy made by dup2 does not carry close-on-exec, so descriptor 0 stays open in the
        // simulator.
        dup2(ends[1], 0);
        const int null_out = open("/dev/null", O_WRONLY);
        dup2(null_out, 1);
        execl(MARVOLT_SIM, MARVOLT_SIM, "--check-server", nullptr);
        _exit(127);
    }
    close(ends[1]);
    timeval patience{20, 0};
    setsockopt(ends[0], SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    // One message from the server, or an empty string when it closed its end or stayed silent for
    // 20 seconds.
    auto said = [&] {
        char text[256];
        const ssize_t n = recv(ends[0], text, sizeof text, 0);
        return n > 0 ? std::string(text, static_cast<size_t>(n)) : std::string();
    };
    // Sends `text` with the first `fd_count` of three descriptors, the replay and twice the pipe's
    // writing end, and returns all that was written to the pipe.
    auto ask = [&](const std::string& text, int fd_count) {
        const std::string replay = golden(1);
        int fds[3];
        int pipes[2];
        fds[0] = memfd_create("replay", MFD_CLOEXEC);
        EXPECT_EQ(write(fds[0], replay.data(), replay.size()), static_cast<ssize_t>(replay.size()));
        EXPECT_EQ(pipe2(pipes, O_CLOEXEC), 0);
        fds[1] = fds[2] = pipes[1];
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof fds)] = {};
        iovec part{const_cast<char*>(text.data()), text.size()};
        msghdr message{};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        if (fd_count > 0) {
            message.msg_control = control;
            // CMSG_SPACE counts the padding after the data and CMSG_LEN does not: on a 64-bit
            // system three descriptors give 32 and 28 bytes.
            message.msg_controllen = CMSG_SPACE(fd_count * sizeof(int));
            cmsghdr* c = CMSG_FIRSTHDR(&message);
            c->cmsg_level = SOL_SOCKET;
            c->cmsg_type = SCM_RIGHTS;
            c->cmsg_len = CMSG_LEN(fd_count * sizeof(int));
            memcpy(CMSG_DATA(c), fds, fd_count * sizeof(int));
        }
        EXPECT_EQ(sendmsg(ends[0], &message, 0), static_cast<ssize_t>(text.size()));
        close(fds[0]);
        // Must come before the read loop, which ends when no writing end is left open. The loop
        // therefore also waits until the server and its check have let go of theirs.
        close(pipes[1]);
        std::string out;
        char buffer[4096];
        for (ssize_t n; (n = read(pipes[0], buffer, sizeof buffer)) > 0;) out.append(buffer, n);
        close(pipes[0]);
        return out;
    };
    ASSERT_EQ(said(), "ready");
    struct Case {
        const char* message;
        int fds;
    } refused[] = {
        {"check 1 10 20 0 game.replay", 0},        // no descriptors
        {"check 2 10 20 0 game.replay", 2},        // too few
        {"check 3 10 20 0 ../game.replay", 3},     // a name with a path in it
        {"check 4 0 20 0 game.replay", 3},         // no CPU time
        {"check 5 10 20 0 game.replay extra", 3},  // more than a check
        {"play 6 10 20 0 game.replay", 3},         // no check at all
    };
    for (const Case& c : refused) {
        EXPECT_EQ(ask(c.message, c.fds), "") << c.message;
        EXPECT_EQ(said().rfind("refused ", 0), 0u) << c.message;
    }
    // Asked of the same process after six refusals, so it also shows that none of them ended the
    // server or left a message unread.
    const std::string verdict = ask("check 7 10 20 0 game.replay", 3);
    EXPECT_NE(verdict.find("\"matches\":true"), std::string::npos) << verdict;
    // The 7 is the number sent with the check, which ties the answer to its request.
    EXPECT_EQ(said(), "done 7 0 0 0");
    close(ends[0]);  // the board's end closed: the server ends
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// A board killed outright takes its server of checks with it.
TEST(BoardCheckServer, EndsWithTheBoard) {
    const std::string folder = temp_folder();
    BoardProcess board;
    ASSERT_TRUE(board.start({"--db", "sqlite:" + folder + "/board.sqlite", "--rate-limit", "0",
                             "--check-memory", std::to_string(MARVOLT_CHECK_MEMORY)}));
    pid_t server = -1;
    // The pid is kept while the board still lives: once the board is dead its child gets another
    // parent and could not be found through it.
    ASSERT_TRUE(within_seconds(20, [&] { return (server = check_server_of(board.pid())) > 0; }));
    EXPECT_EQ(submit(board, "?name=Forked", golden(1)).status, 201);
    // SIGKILL cannot be caught, so the board has no chance to end its server itself.
    board.stop(SIGKILL);
    // A zombie counts as ended here, because the orphan is reaped by its new parent and not by
    // this test.
    EXPECT_TRUE(within_seconds(5, [&] { return !alive(server); })) << "the server outlived its board";
}
