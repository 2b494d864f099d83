// A submission from the request to the store, cheapest step first: a file that can be refused
// without the simulator never reaches it, and the same game twice is found before it is played.
#include "submission.h"

#include <memory>

#include "log.h"
#include "replay_file.h"
#include "rules.h"

using Clock = std::chrono::steady_clock;

// ---- Limits ----

int RateLimit::wait_seconds(const std::string& address) {
    if (per_minute_ <= 0) return 0;
    std::lock_guard<std::mutex> hold(lock_);
    const auto now = Clock::now();
    if (++calls_ % 1024 == 0) forget_idle(now);
    std::deque<Clock::time_point>& times = seen_[address];
    while (!times.empty() && now - times.front() >= std::chrono::minutes(1)) times.pop_front();
    if (static_cast<int>(times.size()) >= per_minute_) {
        auto left =
            std::chrono::duration_cast<std::chrono::seconds>(times.front() + std::chrono::minutes(1) - now);
        return static_cast<int>(left.count()) + 1;
    }
    times.push_back(now);
    return 0;
}

// Addresses quiet for a minute are dropped, so the table stays as large as the last minute.
void RateLimit::forget_idle(Clock::time_point now) {
    for (auto it = seen_.begin(); it != seen_.end();) {
        if (it->second.empty() || now - it->second.back() >= std::chrono::minutes(1))
            it = seen_.erase(it);
        else
            ++it;
    }
}

CheckGate::Slot CheckGate::enter(std::chrono::seconds longest_wait) {
    std::unique_lock<std::mutex> hold(lock_);
    if (running_ < slots_) {
        ++running_;
        return Slot(this);
    }
    if (waiting_ >= queue_) return Slot(nullptr);
    ++waiting_;
    const bool got = free_.wait_for(hold, longest_wait, [&] { return running_ < slots_; });
    --waiting_;
    if (!got) return Slot(nullptr);
    ++running_;
    return Slot(this);
}

void CheckGate::leave() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        --running_;
    }
    free_.notify_one();
}

int CheckGate::running() {
    std::lock_guard<std::mutex> hold(lock_);
    return running_;
}

int CheckGate::waiting() {
    std::lock_guard<std::mutex> hold(lock_);
    return waiting_;
}

// ---- Identity ----

std::string replay_identity(ReplayTape& tape, std::string& why) {
    for (int i = 0; i < tape.run_count; ++i) {
        if (tape.runs[i].bits & ~REPLAY_KEY_BITS) {
            why = "it holds keys the game never records";
            return "";
        }
    }
    merge_key_runs(tape);
    // How the game was played is no part of which game it is: with its assists line or without,
    // it is one entry, on the list of the copy that came first.
    tape.game_speed = REPLAY_FULL_SPEED;
    tape.assists = 0;
    std::string text(REPLAY_MAX_TEXT, '\0');
    text.resize(static_cast<size_t>(write_replay_text(tape, text.data(), REPLAY_MAX_TEXT)));
    return sha256_hex(text);
}

// ---- The checker's proof ----

std::string Submissions::checker_trouble(std::chrono::seconds max_age) {
    std::unique_lock<std::mutex> running(proving_, std::try_to_lock);
    {
        std::lock_guard<std::mutex> hold(proof_lock_);
        if (!running.owns_lock() || (proven_ && Clock::now() - proven_at_ < max_age)) return proof_trouble_;
    }
    return prove();
}

uint64_t Submissions::proofs_begun() {
    std::lock_guard<std::mutex> hold(proof_lock_);
    return proofs_begun_;
}

std::string Submissions::trouble_since(uint64_t begun) {
    // A proof under way began before the check failed: it may have played the demo while the
    // media were still there, so it is waited for and never taken at its word.
    std::lock_guard<std::mutex> running(proving_);
    {
        std::lock_guard<std::mutex> hold(proof_lock_);
        if (proofs_begun_ > begun) return proof_trouble_;  // one began since, and has ended
    }
    return prove();
}

std::string Submissions::prove() {
    {
        std::lock_guard<std::mutex> hold(proof_lock_);
        ++proofs_begun_;
    }
    std::string looked;
    const std::optional<std::string> demo = find_demo(config_.sim, looked);
    std::string trouble =
        ::checker_trouble(config_.sim, demo, looked, replay_game_version(), config_.limits, &checker_);
    std::lock_guard<std::mutex> hold(proof_lock_);
    if (trouble != proof_trouble_ || !proven_)
        board_log(trouble.empty() ? "checker proven: the simulator plays the media's demo of version " +
                                        std::string(replay_game_version())
                                  : "checker cannot check games (they get 503 until it can): " + trouble);
    proof_trouble_ = trouble;
    proof_failed_ = !trouble.empty();
    proven_at_ = Clock::now();
    proven_ = true;
    return trouble;
}

// ---- The steps ----

namespace {

// A checker that failed its last proof is tried again at most this often by games.
constexpr auto PROOF_RETRY = std::chrono::seconds(5);

// Every outcome but a game played to a match could come of a broken checker (no media, another
// version, a program that is not the simulator, one that hangs): the file is blamed only once the
// checker is proved sound after it.
bool checker_may_be_at_fault(const CheckResult& check) {
    return check.kind != CheckResult::VERDICT || !check.verdict.error.empty() || !check.verdict.matches;
}

Submitted refuse(const char* outcome, int status, std::string reason, int retry_after = 0) {
    Submitted s;
    s.outcome = outcome;
    s.status = status;
    s.reason = std::move(reason);
    s.retry_after = retry_after;
    return s;
}

// A game the host took off the board stays off, whoever sends it again and however it is copied.
Submitted removed_answer(const Entry& entry) {
    return refuse(
        "removed", 403,
        "removed from the board by its host" +
            (entry.removed_reason.empty() ? std::string() : ": " + printable(entry.removed_reason)));
}

Submitted entry_answer(int status, const Entry& entry, std::string reason) {
    Submitted s;
    s.outcome = status == 201 ? "accepted" : "duplicate";
    s.status = status;
    s.entry = entry;
    s.reason = std::move(reason);
    return s;
}

}  // namespace

Submissions::Submissions(const SubmissionConfig& config, Store& store)
    : config_(config),
      store_(store),
      rate_(config.rate_limit),
      gate_(config.checks, config.queue),
      checker_(config.sim, config.limits, config.forked_checks) {}

Submitted Submissions::take(const std::string& client, const std::string& target, const std::string& body) {
    double check_seconds = -1;
    Submitted s;
    try {
        return steps(client, target, body, check_seconds);
    } catch (const StoreReadOnly& e) {
        board_log(std::string("store refuses writes: ") + e.what());
        s = refuse("read_only", 503, "the board takes no new games just now; try again later", e.retry_after);
    } catch (const StoreUnavailable& e) {
        board_log(std::string("store unavailable: ") + e.what());
        s = refuse("store_unavailable", 503, "the board cannot keep games just now; try again shortly",
                   e.retry_after);
    }
    s.store_failed = true;
    s.check_seconds = check_seconds;  // a check the store failed after still took its time
    return s;
}

Submitted Submissions::steps(const std::string& client, const std::string& target, const std::string& body,
                             double& check_seconds) {
    // 1. The rate limit, before any work: refused submissions count too. The store keeps it when
    // it is shared with other boards.
    const std::string key = address_key(client);
    const std::optional<int> shared =
        config_.rate_limit > 0 ? store_.shared_limit_wait(key, config_.rate_limit) : std::optional<int>(0);
    if (const int wait = shared ? *shared : rate_.wait_seconds(key); wait > 0)
        return refuse("limited", 429,
                      "too many submissions from your address; try again in " + std::to_string(wait) + " s",
                      wait);

    // 2. The name.
    std::string why;
    const auto query = parse_query(target, why);
    if (!query) return refuse("malformed", 400, why);
    const auto raw_name = query->find("name");
    if (raw_name == query->end()) return refuse("malformed", 400, "no name: POST /api/v1/scores?name=NAME");
    const std::optional<std::string> name = board_name(raw_name->second);
    if (!name) return refuse("bad_name", 422, "a name is 1 to 16 letters, digits, spaces and - _ .");

    // 3. The game's own reader: a file it refuses costs no simulator.
    if (body.empty()) return refuse("damaged", 422, "empty: not a Marvolt replay");
    auto tape = std::make_unique<ReplayTape>();
    char refused[256];
    if (read_replay_text(body.data(), static_cast<int>(body.size()), *tape, refused, sizeof refused) != 0)
        return refuse("damaged", 422, "damaged or not a replay: " + printable(refused));
    if (tape->end.state == REPLAY_END_QUIT)
        return refuse("unfinished", 422, "not a finished game: it was quit");
    // A practice game took a replay's game over part way: whatever it scores, it is nobody's own.
    if (tape->practice_from >= 0) {
        char practice[128];
        replay_practice_note(*tape, practice, sizeof practice);
        return refuse("practice", 422, std::string(practice) + ", never a score");
    }

    // 4. Who the game is: any copy of a game on the board is that entry. The list it goes on is
    // the one its assists line names (none: the unassisted one).
    const int game_speed = tape->game_speed, assists = tape->assists;
    const std::string identity = replay_identity(*tape, why);
    if (identity.empty()) return refuse("damaged", 422, "damaged or not a replay: " + why);
    if (std::optional<Entry> known = store_.find_hash(identity)) {
        if (known->removed) return removed_answer(*known);
        return entry_answer(200, *known, "already on the board as " + std::to_string(known->id));
    }

    // 5. What checking it may cost: its passes, and the numbers drawn before it.
    if (tape->start.draws > MAX_DRAWS_BEFORE_GAME)
        return refuse("too_costly", 422,
                      "the game started after " + std::to_string(tape->start.draws) +
                          " random numbers; the board checks games that start within " +
                          std::to_string(MAX_DRAWS_BEFORE_GAME) + " (start Marvolt again to send more)");
    tape.reset();
    // A store that could not keep the game refuses it before a check is spent on it.
    store_.ready_to_write();

    // 6. The check, by a checker known to work (a game is never refused for the board's fault):
    // a slot among the running checks, then the simulator's verdict.
    auto checker_down = [&](const std::string& trouble) {
        board_log("game not checked: " + trouble);
        return refuse("checker_down", 503, "the board cannot check games just now; try again later", 30);
    };
    bool failed_before = false;
    {
        std::lock_guard<std::mutex> hold(proof_lock_);
        failed_before = proof_failed_;
    }
    if (failed_before)
        if (const std::string trouble = checker_trouble(PROOF_RETRY); !trouble.empty())
            return checker_down(trouble);
    CheckResult check;
    {
        CheckGate::Slot slot = gate_.enter(std::chrono::seconds(config_.limits.wall_seconds));
        if (!slot) return refuse("busy", 503, "the board is busy checking other games; try again shortly", 5);
        const auto started = Clock::now();
        check = checker_.check(body);
        check_seconds = std::chrono::duration<double>(Clock::now() - started).count();
    }
    if (checker_may_be_at_fault(check))
        if (const std::string trouble = trouble_since(proofs_begun()); !trouble.empty())
            return checker_down(trouble);
    Submitted checked = after_check(check, identity, *name, body, game_speed, assists);
    checked.check_seconds = check_seconds;
    return checked;
}

Submitted Submissions::after_check(const CheckResult& check, const std::string& identity,
                                   const std::string& name, const std::string& body, int game_speed,
                                   int assists) {
    switch (check.kind) {
        case CheckResult::TOO_COSTLY:
            return refuse("too_costly", 422, "the game took too long to check (" + check.detail + ")");
        case CheckResult::CRASHED:
            board_log("check failed: " + check.detail);
            return refuse("crashed", 422, "the game could not play this replay");
        case CheckResult::FAILED:
            board_log("check failed: " + check.detail);
            return refuse("check_failed", 500, "the board could not check the game; try again later");
        case CheckResult::VERDICT: break;
    }
    const Verdict& v = check.verdict;
    if (!v.error.empty()) return refuse("damaged", 422, "damaged or not a replay: " + printable(v.error));
    if (!v.matches)
        return refuse("diverged", 422,
                      "the game went another way" +
                          (v.diverged_at >= 0 ? " at pass " + std::to_string(v.diverged_at) : std::string()));
    if (v.outcome != "clear" && v.outcome != "game over")
        return refuse("unfinished", 422, "not a finished game: it was quit");

    // 7. The store: the game is kept, or was kept a moment ago by another request.
    NewEntry game{identity, v.stage, name, v.score, v.lives, v.passes, v.outcome, body, game_speed, assists};
    auto [entry, added] = store_.add(game);
    if (entry.removed) return removed_answer(entry);  // removed while it was being checked
    return entry_answer(added ? 201 : 200, entry,
                        (added ? "accepted " : "already there ") + std::to_string(entry.id) + " rank " +
                            std::to_string(entry.rank));
}
