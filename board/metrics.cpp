// Counters kept under one lock (a request touches it twice) and written out on demand.
#include "metrics.h"

#include <cstdio>

// A pair not seen before starts from zero, as the map makes its entry on first use. The route is
// copied into the key, so the pointer need only last for the call.
void Metrics::count_request(const char* route, int status) {
    std::lock_guard<std::mutex> hold(lock_);
    ++requests_[{route, status}];
}

void Metrics::count_submission(const char* outcome) {
    std::lock_guard<std::mutex> hold(lock_);
    ++submissions_[outcome];
}

// Buckets are cumulative, as a Prometheus histogram wants them: a check of 0.3 s raises those for
// 0.5 and up and leaves 0.05, 0.1 and 0.25 alone. One of 30 s raises no bucket and shows only in
// the count and the sum.
void Metrics::observe_check(double seconds) {
    std::lock_guard<std::mutex> hold(lock_);
    for (size_t i = 0; i < sizeof BUCKETS / sizeof BUCKETS[0]; ++i)
        if (seconds <= BUCKETS[i]) ++check_buckets_[i];
    ++check_count_;
    check_sum_ += seconds;
}

void Metrics::count_store_error() {
    std::lock_guard<std::mutex> hold(lock_);
    ++store_errors_;
}

// The lock is held for the whole text, so buckets, sum and count agree with each other and no map
// changes while it is walked. The four arguments are the caller's readings, taken outside this
// lock.
std::string Metrics::text(int checks_running, int checks_waiting, bool checks_forking, long checks_forked) {
    std::lock_guard<std::mutex> hold(lock_);
    std::string out;
    char line[1024];
    out +=
        "# HELP marvolt_board_requests_total Requests answered, by route and status.\n"
        "# TYPE marvolt_board_requests_total counter\n";
    for (const auto& [key, n] : requests_) {
        // Labels go in unescaped: a route or outcome must stay a fixed word without quotes,
        // backslashes or line ends.
        snprintf(line, sizeof line, "marvolt_board_requests_total{route=\"%s\",status=\"%d\"} %llu\n",
                 key.first.c_str(), key.second, n);
        out += line;
    }
    out +=
        "# HELP marvolt_board_submissions_total Submissions, by outcome.\n"
        "# TYPE marvolt_board_submissions_total counter\n";
    for (const auto& [outcome, n] : submissions_) {
        snprintf(line, sizeof line, "marvolt_board_submissions_total{outcome=\"%s\"} %llu\n", outcome.c_str(),
                 n);
        out += line;
    }
    out +=
        "# HELP marvolt_board_check_seconds How long the simulator took to check a replay.\n"
        "# TYPE marvolt_board_check_seconds histogram\n";
    for (size_t i = 0; i < sizeof BUCKETS / sizeof BUCKETS[0]; ++i) {
        // %g writes the bounds without trailing zeros: le="0.05", le="1".
        snprintf(line, sizeof line, "marvolt_board_check_seconds_bucket{le=\"%g\"} %llu\n", BUCKETS[i],
                 check_buckets_[i]);
        out += line;
    }
    // The +Inf bucket is the count itself, which takes in checks slower than the last bound.
    snprintf(line, sizeof line,
             "marvolt_board_check_seconds_bucket{le=\"+Inf\"} %llu\nmarvolt_board_check_seconds_sum %.6f\n"
             "marvolt_board_check_seconds_count %llu\n",
             check_count_, check_sum_, check_count_);
    out += line;
    // This fixed text alone fills about 800 of the 1024 bytes of `line`. snprintf cuts silently,
    // so another metric here needs a larger buffer or a call of its own.
    snprintf(line, sizeof line,
             "# HELP marvolt_board_checks_running Replays being checked now.\n"
             "# TYPE marvolt_board_checks_running gauge\nmarvolt_board_checks_running %d\n"
             "# HELP marvolt_board_checks_waiting Submissions waiting for a check now.\n"
             "# TYPE marvolt_board_checks_waiting gauge\nmarvolt_board_checks_waiting %d\n"
             "# HELP marvolt_board_check_server_up 1 while checks are forked from the simulator that holds "
             "the media, 0 while each starts a simulator.\n"
             "# TYPE marvolt_board_check_server_up gauge\nmarvolt_board_check_server_up %d\n"
             "# HELP marvolt_board_checks_forked_total Checks forked from that simulator.\n"
             "# TYPE marvolt_board_checks_forked_total counter\nmarvolt_board_checks_forked_total %ld\n"
             "# HELP marvolt_board_store_errors_total Requests the store failed.\n"
             "# TYPE marvolt_board_store_errors_total counter\nmarvolt_board_store_errors_total %llu\n",
             checks_running, checks_waiting, checks_forking ? 1 : 0, checks_forked, store_errors_);
    out += line;
    return out;
}
