// A submission, as its steps: the rate limit, the request's name, the replay read by the game's
// own reader, who the game is (its identity), what checking it may cost, the check, the store.
// Each step that refuses says so with the status the client gets.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "check.h"
#include "store.h"

struct ReplayTape;

// Random numbers a game may have drawn before its confirm: the check steps through every one of
// them before the first pass, so this bounds what a file can cost beyond its passes.
constexpr uint64_t MAX_DRAWS_BEFORE_GAME = uint64_t{1} << 24;

struct SubmissionConfig {
    int rate_limit = 5;  // a minute from one address; 0 for none
    std::string sim;
    int checks = 1, queue = 8;
    CheckLimits limits;
    bool forked_checks = true;  // false: a simulator started for every check
};

struct Submitted {
    const char* outcome = "";  // one word for the metrics: "accepted", "duplicate", "diverged"...
    int status = 0;
    std::string reason;          // for the client (the error) and the log
    std::optional<Entry> entry;  // with 200 and 201
    int retry_after = 0;         // seconds, with 429 and 503
    double check_seconds = -1;   // how long the simulator took, when it was asked
    bool store_failed = false;   // the store could not serve it (503)
};

// N submissions a minute from one address, counted over the last sixty seconds.
class RateLimit {
public:
    explicit RateLimit(int per_minute) : per_minute_(per_minute) {}
    // 0 when this submission may go on, else the seconds until one may.
    int wait_seconds(const std::string& address);

private:
    void forget_idle(std::chrono::steady_clock::time_point now);
    int per_minute_;
    std::mutex lock_;
    std::unordered_map<std::string, std::deque<std::chrono::steady_clock::time_point>> seen_;
    unsigned calls_ = 0;
};

// As many checks at once as there are slots; a short queue behind them; the rest turned away.
class CheckGate {
public:
    CheckGate(int slots, int queue) : slots_(slots), queue_(queue) {}
    // A slot held for as long as the Slot lives: released on every path out of a check.
    class Slot {
    public:
        explicit Slot(CheckGate* gate) : gate_(gate) {}
        Slot(Slot&& other) noexcept : gate_(other.gate_) { other.gate_ = nullptr; }
        Slot(const Slot&) = delete;
        ~Slot() {
            if (gate_) gate_->leave();
        }
        explicit operator bool() const { return gate_ != nullptr; }

    private:
        CheckGate* gate_;
    };
    // A slot, waiting at most `longest_wait` in the queue; an empty one when none came.
    Slot enter(std::chrono::seconds longest_wait);
    int running();
    int waiting();

private:
    void leave();
    int slots_, queue_;
    int running_ = 0, waiting_ = 0;
    std::mutex lock_;
    std::condition_variable free_;
};

// The identity of a game: SHA-256 of its replay in the one form the game itself writes (key runs
// merged, numbers and line ends as written, no assists line), so every copy that plays the same
// game is one entry. Empty, with `why`, when the replay holds keys the game never records.
std::string replay_identity(ReplayTape& tape, std::string& why);

class Submissions {
public:
    Submissions(const SubmissionConfig& config, Store& store);
    // `client`: the address the rate limit counts (already through any trusted proxy).
    Submitted take(const std::string& client, const std::string& target, const std::string& body);
    int checks_running() { return gate_.running(); }
    int checks_waiting() { return gate_.waiting(); }
    bool checks_forking() { return checker_.forking(); }
    long checks_forked() { return checker_.forked_checks(); }
    // Why no game can be checked now ("" when they can): the checker is proved again (it plays
    // the media's demo) when its last proof is older than `max_age`. While a proof runs, the
    // last one's word is given: nothing waits for another's proof.
    std::string checker_trouble(std::chrono::seconds max_age);

private:
    // The steps above; `check_seconds` is set once the simulator has answered.
    Submitted steps(const std::string& client, const std::string& target, const std::string& body,
                    double& check_seconds);
    // How many proofs have begun, and why no game can be checked by a proof begun after the
    // first `begun` (the count as a check whose outcome a broken checker would also give ended):
    // one under way since before is waited for, never taken at its word; one begun since is.
    uint64_t proofs_begun();
    std::string trouble_since(uint64_t begun);
    // With `proving_` held: the checker proved now, its word kept for the others.
    std::string prove();
    // Steps 6 and 7 past the simulator: its verdict turned into the answer, the game stored with
    // the assists its replay names.
    Submitted after_check(const CheckResult& check, const std::string& identity, const std::string& name,
                          const std::string& body, int game_speed, int assists);
    SubmissionConfig config_;
    Store& store_;
    RateLimit rate_;
    CheckGate gate_;
    Checker checker_;
    std::mutex proving_;  // one proof at a time
    std::mutex proof_lock_;
    std::string proof_trouble_ = "the checker is not proven yet";
    bool proof_failed_ = false;
    std::chrono::steady_clock::time_point proven_at_{};
    bool proven_ = false;
    uint64_t proofs_begun_ = 0;
};
