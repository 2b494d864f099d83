// The board: its routes over the HTTP edge, and the process that serves them.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "check.h"
#include "http.h"
#include "metrics.h"
#include "pages.h"
#include "store.h"
#include "submission.h"

struct BoardConfig {
    std::string host = "127.0.0.1";
    int port = 8080;     // 0: any free port (the one taken is printed)
    std::string db;      // "sqlite:PATH" or "postgresql://..."
    int db_pool = 4;     // PostgreSQL connections held at once
    std::string site;    // the browser build, served under /play/; empty for none
    int rate_limit = 5;  // submissions a minute from one address; 0 for no limit
    std::string sim;     // marvolt-sim
    int checks = 0;      // replays checked at once; 0: one per core
    int queue = 0;       // submissions waiting for a check beyond those; 0: eight per check
    CheckLimits limits;
    bool forked_checks = true;  // false (--cold-checks): a simulator started for every check
    int client_timeout = 10;  // seconds a client may take to send a request or read an answer
    std::vector<std::string> trusted_proxies;  // whose X-Forwarded-For counts
    size_t max_connections = 512;
    size_t max_per_address = 16;
};

// Every request's answer, from the routes: what the HTTP edge hands over and sends back. Takes
// no socket, so the fuzzer and the tests can call it directly.
class Board {
public:
    Board(const BoardConfig& config, Store& store);
    HttpResponse handle(const HttpRequest& request);
    // A read of the boards or the pages answered as handle() answered it a moment ago, when the
    // store says nothing has changed since; nothing when the request must go to handle(). Never
    // waits, so the edge may call it on the thread that serves every connection.
    std::shared_ptr<const HttpResponse> kept(const HttpRequest& request);
    // Proves the checker now: "" when games can be checked, else why not (also logged).
    std::string checker_trouble();

private:
    HttpResponse route(const HttpRequest& request);
    HttpResponse submit(const HttpRequest& request);
    HttpResponse board_api(const HttpRequest& request, const std::string& stage_text);
    HttpResponse replay_file(const std::string& id_text);
    HttpResponse health();
    HttpResponse metrics();

    BoardConfig config_;
    Store& store_;
    Submissions submissions_;
    Metrics metrics_;
    std::unique_ptr<Site> site_;
    // Answers of reads, each with the store's stamp from before it was made.
    struct Kept {
        uint64_t stamp;
        std::shared_ptr<const HttpResponse> response;
    };
    std::mutex kept_lock_;
    std::unordered_map<std::string, Kept> kept_;
};

// Serves until the process is stopped. Returns the exit code when it cannot start (the reason
// printed on standard error).
int run_board(const BoardConfig& config);
