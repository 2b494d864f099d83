// The simulator as the board runs it: a child process fenced in from the board (its files, its
// environment, its descriptors), in a process group of its own that dies with the board.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

struct ChildFence {
    std::string folder;     // where it runs and the one folder it may write; "" for none (it runs in /)
    int cpu_seconds = 0;    // 0 for no CPU limit (a server of checks runs on)
    long memory_mb = 0;     // address space; 0 for none (the sanitizer builds reserve terabytes)
    bool may_fork = false;  // a server of checks forks them; a check itself starts nothing
    int in = -1;            // its standard input; -1 for /dev/null
};

// Starts `args` (the program first) so fenced, with standard output and error into `out` and `err`
// (the caller's descriptors stay open). Everything is made before the fork: a threaded server's
// child may only make async-signal-safe calls until it execs. The child's number, or -1.
pid_t start_fenced(const std::vector<std::string>& args, const ChildFence& fence, int out, int err);

// Reads `out` and `err` into the strings (64 KB of each at most; the rest is dropped) until both
// close or `deadline`; closes them. false when the deadline came first.
bool read_output(int out, int err, std::chrono::steady_clock::time_point deadline, std::string& out_text,
                 std::string& err_text);

struct ChildEnd {
    int exit_code = -1;  // -1 when it did not exit by itself
    int signal = 0;
    bool timed_out = false;
};
// Waits for the child to end until `deadline`, kills its group then (and in any case once it has
// ended: whatever it started ends with it), and reaps it.
ChildEnd end_child(pid_t pid, std::chrono::steady_clock::time_point deadline);

// The Landlock ABI the kernel offers for the fence; 0 for none, or with MARVOLT_BOARD_FENCE=off.
long fence_abi();

// Writes all of `data` to `fd`; false when it cannot.
bool write_whole(int fd, const std::string& data);
