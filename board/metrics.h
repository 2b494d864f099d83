// The board's counters for a host's monitoring, in Prometheus's text format (GET /metrics):
// requests by route and status, submissions by outcome, how long checks take, store errors. No
// name and no address goes in: only fixed words and numbers.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <utility>

class Metrics {
public:
    // `route`: one of the board's fixed route names.
    void count_request(const char* route, int status);
    // `outcome`: one of the submission's fixed outcome words.
    void count_submission(const char* outcome);
    void observe_check(double seconds);
    void count_store_error();
    // The exposition, with the checks running and waiting now, whether they are forked from the
    // server of checks now, and how many it has made.
    std::string text(int checks_running, int checks_waiting, bool checks_forking, long checks_forked);

private:
    static constexpr double BUCKETS[] = {0.05, 0.1, 0.25, 0.5, 1, 2, 5, 10, 20};
    std::mutex lock_;
    std::map<std::pair<std::string, int>, unsigned long long> requests_;
    std::map<std::string, unsigned long long> submissions_;
    unsigned long long check_buckets_[sizeof BUCKETS / sizeof BUCKETS[0]] = {};
    unsigned long long check_count_ = 0;
    double check_sum_ = 0;
    unsigned long long store_errors_ = 0;
};
