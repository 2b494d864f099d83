// Checking a submitted replay: marvolt-sim plays it in a child process of its own, under limits of
// CPU time, memory and wall-clock time, and its verdict is the only word on the game's outcome.
#pragma once

#include <memory>
#include <optional>
#include <string>

// What marvolt-sim said about one replay (its "--verdict json" line).
struct Verdict {
    bool matches = false;
    int stage = 0;
    std::string outcome;  // "clear", "game over" or "quit"
    int score = 0, lives = 0, passes = 0;
    int diverged_at = -1;  // first pass of the first 60-pass window that differed, or -1
    std::string error;     // why the file was refused, when it was
    std::string version;   // of the game the file says it is
};

// One verdict line as the simulator prints it; nothing when it is not one.
std::optional<Verdict> parse_verdict_json(const std::string& line);
// The first verdict line in the simulator's standard output.
std::optional<Verdict> find_verdict_json(const std::string& output);

struct CheckLimits {
    int cpu_seconds = 10;
    int wall_seconds = 20;
    long memory_mb = 1024;  // address space; 0 for none (the sanitizer builds reserve terabytes)
};

struct CheckResult {
    // TOO_COSTLY: it ran into a limit; CRASHED: the simulator died on it; FAILED: no check could be
    // made (a fault of the board's, not of the replay).
    enum Kind { VERDICT, TOO_COSTLY, CRASHED, FAILED } kind = FAILED;
    Verdict verdict;     // when VERDICT
    std::string detail;  // what went wrong otherwise, for the board's log
};

// Writes `replay` to a private temporary file named `file_name` and has `sim` play it. Never runs
// a shell: the program gets an argument list and an environment of our own, with no way to the
// board's files.
CheckResult check_replay(const std::string& sim, const std::string& replay, const CheckLimits& limits,
                         const std::string& file_name = "game.replay");

class CheckServer;

// The checks of a board: each forked from a simulator that holds its media (marvolt-sim
// --check-server, started in the background and again whenever it ends), or, while there is no
// such server, made by a simulator started for the check. Either way the check is a process of
// its own under the same limits and fence, and gives the same verdict.
class Checker {
public:
    // `forked`: false to start the simulator for every check.
    Checker(std::string sim, CheckLimits limits, bool forked);
    ~Checker();
    CheckResult check(const std::string& replay, const std::string& file_name = "game.replay");
    // Whether checks are forked from a server just now, and how many it has made.
    bool forking();
    long forked_checks();

private:
    const std::string sim_;
    const CheckLimits limits_;
    std::unique_ptr<CheckServer> server_;
};

// The demo replay the media ship (media/demo1.replay), looked for where the simulator looks for
// its media ($MARVOLT_DATA_DIR, beside it, the installed share) and then beside the board. Its
// bytes; nothing, with the places looked in `looked`, when there is none.
std::optional<std::string> find_demo(const std::string& sim, std::string& looked);

// Whether `sim` can check this board's games: it must play the media's demo (`demo`, named
// demo.replay) to a match, as a game of `version`, checked by `checker` when one is given (as the
// board's games are). Empty when it can, else why not, for the host.
std::string checker_trouble(const std::string& sim, const std::optional<std::string>& demo,
                            const std::string& looked, const std::string& version, const CheckLimits& limits,
                            Checker* checker = nullptr);

// What keeps a check from the board's files, as one line for the log at start: Landlock where the
// kernel has it (the simulator, its libraries and media to read, its own folder to write), else
// nothing beyond the process limits.
std::string check_fence();
