// One simulator that has loaded its media and forks each check from there (`marvolt-sim
// --check-server`): a check then costs the game's passes, not a program's start. The server runs
// fenced as any check does; each check it forks is fenced again, with the check's own limits.
// A keeper thread starts it, reads its answers and starts it again when it ends.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "check.h"
#include "child.h"

class CheckServer {
public:
    // Starts the keeper, which starts the server in the background: until it is ready, run()
    // says so at once and the caller checks games another way.
    CheckServer(std::string sim, long memory_mb);
    // Ends the server and every check it runs.
    ~CheckServer();
    CheckServer(const CheckServer&) = delete;
    CheckServer& operator=(const CheckServer&) = delete;

    struct Served {
        std::string out, err;
        ChildEnd end;
    };
    // `replay` played as `name` by a check forked from the server. Nothing when the server is
    // not serving, or ended before the check did (the check is then for the caller to make).
    std::optional<Served> run(const std::string& replay, const std::string& name, const CheckLimits& limits);

    // The server's process while it serves, else -1; the checks it has made.
    pid_t serving_pid();
    long served() { return served_.load(); }

private:
    struct Pending {
        bool answered = false, lost = false;
        ChildEnd end;
    };
    void keep();
    // Starts the server and waits for its "ready": the board's end of its socket, or -1.
    int start(pid_t& pid, std::string& why);
    // Reads its answers until it ends; why it did.
    std::string listen(int control);
    bool wait_unless_stopping(std::chrono::milliseconds time);

    const std::string sim_;
    const long memory_mb_;
    std::mutex lock_;
    std::condition_variable changed_;
    bool stopping_ = false;
    int control_ = -1;        // while serving
    pid_t pid_ = -1;          // while serving
    int wake_[2] = {-1, -1};  // the keeper's poll wakes when the destructor writes here
    long next_id_ = 0;
    std::map<long, Pending> pending_;
    std::atomic<long> served_{0};
    std::thread keeper_;
};
