// clearbot's two halves: the program that runs lines of play and writes the script
// (clearbot.cpp), and the line of play that searches the keys (search.cpp).
#pragma once

#include <atomic>
#include <vector>

// Keys held from pass `first` to pass `last`, as in a marvolt-sim input script.
struct Hold {
    int first, last, bits;
};

// A saved copy of the line: where it stands and which of its tries is running.
struct SavePoint {
    int pass, attempt, script_size, hits_taken;
};

// Everything a fresh line needs to take the search up again from a save point.
struct Plan {
    int resume_pass = -1;  // -1: the first play pass
    int attempt = 0;       // first try to make there
    int hits_taken = 0;
    std::vector<Hold> script;            // keys from program start up to the resume point
    std::vector<SavePoint> save_points;  // those before the resume point, with their tries
};

// What a line tells the program when it ends.
enum LineReport : int { REPORT_CLEARED = 1, REPORT_RESUME = 2, REPORT_GIVE_UP = 3 };

// Counters every copy adds to, in memory shared across fork.
struct Shared {
    std::atomic<long> tries;
    std::atomic<int> furthest;  // the furthest save point reached
    std::atomic<int> failures;  // tries failed since
};

extern Shared* shared;
extern int stage;  // 1..6
extern int jobs;   // tries run side by side
extern bool quiet;

// Plays the game from program start with `plan`'s keys, then searches on from its resume point.
// Reports to `report_fd` (a Plan to go on from, or the clear) and never returns.
[[noreturn]] void run_line(const Plan& plan, int report_fd);
// Forks; the copy dies with its parent, so stopping the tool stops every copy.
int fork_copy();
void say(const char* format, ...) __attribute__((format(printf, 1, 2)));

// ---- Reports through a pipe ----
void send_plan(int fd, const Plan& plan);
void send_cleared(int fd, int clear_pass, int score, int lives, int hits_taken,
                  const std::vector<Hold>& script);
void send_give_up(int fd);
