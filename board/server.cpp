// The board's requests, in order of what each costs: reads straight from the store; a submission
// checked by the rate limit, the name, the reader (the game's own), the store (same replay twice),
// and only then a place among the running checks and the simulator.
#include "server.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>
#include <unordered_map>

#include "replay_file.h"
#include "rules.h"
#include "store.h"

using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

constexpr size_t MAX_BODY = 64 * 1024;
const char* const STAGE_NAMES[] = {"", "Stage 1", "Stage 2", "Stage 3", "Stage 4", "Stage 5", "Stage 6"};

// ---- Limits ----

// N submissions a minute from one address, counted over the last sixty seconds.
class RateLimit {
public:
    explicit RateLimit(int per_minute) : per_minute_(per_minute) {}
    // 0 when this submission may go on, else the seconds until one may.
    int wait_seconds(const std::string& address) {
        if (per_minute_ <= 0) return 0;
        std::lock_guard<std::mutex> hold(lock_);
        const auto now = Clock::now();
        if (++calls_ % 1024 == 0) forget_idle(now);
        std::deque<Clock::time_point>& times = seen_[address];
        while (!times.empty() && now - times.front() >= std::chrono::minutes(1)) times.pop_front();
        if (static_cast<int>(times.size()) >= per_minute_) {
            auto left = std::chrono::duration_cast<std::chrono::seconds>(times.front() +
                                                                         std::chrono::minutes(1) - now);
            return static_cast<int>(left.count()) + 1;
        }
        times.push_back(now);
        return 0;
    }

private:
    // Addresses quiet for a minute are dropped, so the table stays as large as the last minute.
    void forget_idle(Clock::time_point now) {
        for (auto it = seen_.begin(); it != seen_.end();) {
            if (it->second.empty() || now - it->second.back() >= std::chrono::minutes(1))
                it = seen_.erase(it);
            else
                ++it;
        }
    }
    int per_minute_;
    std::mutex lock_;
    std::unordered_map<std::string, std::deque<Clock::time_point>> seen_;
    unsigned calls_ = 0;
};

// As many checks at once as there are cores; a short queue behind them; the rest turned away.
class CheckGate {
public:
    CheckGate(int slots, int queue) : slots_(slots), queue_(queue) {}
    bool enter(std::chrono::seconds longest_wait) {
        std::unique_lock<std::mutex> hold(lock_);
        if (running_ < slots_) {
            ++running_;
            return true;
        }
        if (waiting_ >= queue_) return false;
        ++waiting_;
        const bool got = free_.wait_for(hold, longest_wait, [&] { return running_ < slots_; });
        --waiting_;
        if (got) ++running_;
        return got;
    }
    void leave() {
        {
            std::lock_guard<std::mutex> hold(lock_);
            --running_;
        }
        free_.notify_one();
    }

private:
    int slots_, queue_;
    int running_ = 0, waiting_ = 0;
    std::mutex lock_;
    std::condition_variable free_;
};

// ---- Answers ----

void send_json(httplib::Response& res, int status, const json& body) {
    res.status = status;
    res.set_content(body.dump() + "\n", "application/json");
}

void send_error(httplib::Response& res, int status, const std::string& reason) {
    send_json(res, status, json{{"error", reason}});
}

json entry_json(const Entry& e) {
    return json{{"rank", e.rank},       {"name", e.name}, {"score", e.score},
                {"outcome", e.outcome}, {"date", e.date}, {"id", e.id}};
}

json accepted_json(const Entry& e) {
    return json{
        {"id", e.id}, {"stage", e.stage}, {"outcome", e.outcome}, {"score", e.score}, {"rank", e.rank}};
}

void log_line(const char* format, auto... values) {
    char when[32];
    const std::string now = utc_now();
    snprintf(when, sizeof when, "%s", now.c_str());
    fprintf(stderr, "%s ", when);
    fprintf(stderr, format, values...);
    fputc('\n', stderr);
}

// ---- Pages ----

const char* const PAGE_HEAD =
    "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
    "<title>%TITLE%</title><style>"
    "body{font-family:sans-serif;background:#10121c;color:#e8e8f0;max-width:56em;margin:auto;padding:1em}"
    "a{color:#8cf}h1{color:#fc6}table{border-collapse:collapse;width:100%;margin-bottom:1.5em}"
    "th,td{padding:.25em .6em;text-align:left;border-bottom:1px solid #334}"
    "td.n{text-align:right;font-variant-numeric:tabular-nums}.quiet{color:#99a}"
    "</style></head><body>\n";

std::string page(const std::string& title, const std::string& body) {
    std::string head = PAGE_HEAD;
    head.replace(head.find("%TITLE%"), 7, html_escape(title));
    return head + body +
           "<p class=\"quiet\">Every score here was played again by the board from its replay.</p>\n"
           "</body></html>\n";
}

std::string entries_table(const std::vector<Entry>& entries, bool can_watch) {
    if (entries.empty()) return "<p class=\"quiet\">No games yet.</p>\n";
    std::string t =
        "<table><tr><th>#</th><th>Name</th><th>Score</th><th>Outcome</th><th>Date</th><th></th></tr>\n";
    for (const Entry& e : entries) {
        const std::string file = "/replays/" + std::to_string(e.id) + ".replay";
        t += "<tr><td class=\"n\">" + std::to_string(e.rank) + "</td><td>" + html_escape(e.name) +
             "</td><td class=\"n\">" + std::to_string(e.score) + "</td><td>" + html_escape(e.outcome) +
             "</td><td>" + html_escape(e.date) + "</td><td><a href=\"" + file + "\" download>replay</a>";
        if (can_watch) t += " <a href=\"/play/?replay=" + url_encode(file) + "\">watch</a>";
        t += "</td></tr>\n";
    }
    return t + "</table>\n";
}

void send_page(httplib::Response& res, const std::string& html) {
    res.set_header("Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'");
    res.set_content(html, "text/html; charset=utf-8");
}

// ---- The board ----

class Board {
public:
    Board(const BoardConfig& config, std::unique_ptr<Store> store)
        : config_(config),
          store_(std::move(store)),
          rate_(config.rate_limit),
          gate_(config.checks, config.queue) {}

    void submit(const httplib::Request& req, httplib::Response& res) {
        const auto started = Clock::now();
        const std::string address = client_address(req);
        std::string reason;
        const int status = take(req, address, res, reason);
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
        log_line("%s POST %d %lldms %s", address.c_str(), status, static_cast<long long>(ms), reason.c_str());
    }

    void board_api(const httplib::Request& req, httplib::Response& res) {
        const auto stage = whole_number(req.matches[1], 1, 6);
        if (!stage) return send_error(res, 404, "no such stage: the stages are 1 to 6");
        std::string why;
        const auto query = parse_query(req.target, why);
        if (!query) return send_error(res, 400, why);
        int limit = 10, offset = 0;
        if (auto it = query->find("limit"); it != query->end()) {
            auto n = whole_number(it->second, 1, 100);
            if (!n) return send_error(res, 400, "limit must be a whole number from 1 to 100");
            limit = static_cast<int>(*n);
        }
        if (auto it = query->find("offset"); it != query->end()) {
            auto n = whole_number(it->second, 0, 100000000);
            if (!n) return send_error(res, 400, "offset must be a whole number from 0");
            offset = static_cast<int>(*n);
        }
        json entries = json::array();
        for (const Entry& e : store_->board(static_cast<int>(*stage), limit, offset))
            entries.push_back(entry_json(e));
        send_json(res, 200, json{{"stage", *stage}, {"entries", entries}});
    }

    void replay_file(const httplib::Request& req, httplib::Response& res) {
        const auto id = whole_number(req.matches[1], 1, 999999999);
        std::optional<std::string> bytes = id ? store_->replay(*id) : std::nullopt;
        if (!bytes) {
            res.status = 404;
            res.set_content("no such replay\n", "text/plain; charset=utf-8");
            return;
        }
        res.set_header("Content-Disposition",
                       "attachment; filename=\"marvolt-board-" + std::to_string(*id) + ".replay\"");
        res.set_content(*bytes, "text/plain; charset=utf-8");
    }

    void front_page(const httplib::Request&, httplib::Response& res) {
        std::string body = "<h1>Marvolt Board</h1>\n";
        for (int stage = 1; stage <= 6; ++stage) {
            body +=
                "<h2><a href=\"/stage/" + std::to_string(stage) + "\">" + STAGE_NAMES[stage] + "</a></h2>\n";
            body += entries_table(store_->board(stage, 10, 0), !config_.site.empty());
        }
        send_page(res, page("Marvolt Board", body));
    }

    void stage_page(const httplib::Request& req, httplib::Response& res) {
        const auto stage = whole_number(req.matches[1], 1, 6);
        if (!stage) {
            res.status = 404;
            send_page(res,
                      page("Marvolt Board", "<h1>No such stage</h1><p><a href=\"/\">The stages</a></p>\n"));
            return;
        }
        std::string body = "<h1>Marvolt Board: " + std::string(STAGE_NAMES[*stage]) +
                           "</h1>\n<p><a href=\"/\">All stages</a></p>\n";
        body += entries_table(store_->board(static_cast<int>(*stage), 100, 0), !config_.site.empty());
        send_page(res, page(std::string("Marvolt Board: ") + STAGE_NAMES[*stage], body));
    }

private:
    // The whole of a submission; returns the status sent and says why in `reason` for the log.
    // Behind a reverse proxy every request comes from the proxy: the address it saw is the last
    // one it added to X-Forwarded-For (earlier ones are the client's own word).
    std::string client_address(const httplib::Request& req) const {
        if (!config_.behind_proxy) return req.remote_addr;
        const size_t count = req.get_header_value_count("X-Forwarded-For");
        if (count == 0) return req.remote_addr;
        std::string list = req.get_header_value("X-Forwarded-For", count - 1);
        std::string last = list.substr(list.rfind(',') == std::string::npos ? 0 : list.rfind(',') + 1);
        const size_t first = last.find_first_not_of(' ');
        last = first == std::string::npos ? "" : last.substr(first, last.find_last_not_of(' ') - first + 1);
        return last.empty() || last.size() > 64 ? req.remote_addr : last;
    }

    int take(const httplib::Request& req, const std::string& address, httplib::Response& res,
             std::string& reason) {
        auto refuse = [&](int status, const std::string& why) {
            reason = why;
            send_error(res, status, why);
            return status;
        };
        if (int wait = rate_.wait_seconds(address); wait > 0) {
            res.set_header("Retry-After", std::to_string(wait));
            return refuse(
                429, "too many submissions from your address; try again in " + std::to_string(wait) + " s");
        }
        std::string why;
        const auto query = parse_query(req.target, why);
        if (!query) return refuse(400, why);
        const auto raw_name = query->find("name");
        if (raw_name == query->end()) return refuse(400, "no name: POST /api/v1/scores?name=NAME");
        const std::optional<std::string> name = board_name(raw_name->second);
        if (!name) return refuse(422, "a name is 1 to 16 letters, digits, spaces and - _ .");

        // The game's own reader first: a file it refuses costs no simulator.
        const std::string& bytes = req.body;
        if (bytes.empty()) return refuse(422, "empty: not a Marvolt replay");
        auto tape = std::make_unique<ReplayTape>();
        char refused[256];
        if (read_replay_text(bytes.data(), static_cast<int>(bytes.size()), *tape, refused, sizeof refused) !=
            0)
            return refuse(422, std::string("damaged or not a replay: ") + refused);
        if (tape->end.state == REPLAY_END_QUIT) return refuse(422, "not a finished game: it was quit");
        // The same game is the same entry, whatever line ends or blank lines it came with: the
        // hash is of the text the game itself would write for it.
        std::string canonical(REPLAY_MAX_TEXT, '\0');
        canonical.resize(static_cast<size_t>(write_replay_text(*tape, canonical.data(), REPLAY_MAX_TEXT)));
        tape.reset();
        const std::string hash = sha256_hex(canonical);
        if (std::optional<Entry> known = store_->find_hash(hash)) {
            reason = "already on the board as " + std::to_string(known->id);
            send_json(res, 200, accepted_json(*known));
            return 200;
        }

        if (!gate_.enter(std::chrono::seconds(config_.limits.wall_seconds))) {
            res.set_header("Retry-After", "5");
            return refuse(503, "the board is busy checking other games; try again shortly");
        }
        CheckResult check = check_replay(config_.sim, bytes, config_.limits);
        gate_.leave();

        switch (check.kind) {
            case CheckResult::TOO_COSTLY:
                return refuse(422, "the game took too long to check (" + check.detail + ")");
            case CheckResult::CRASHED:
                log_line("check failed: %s", check.detail.c_str());
                return refuse(422, "the game could not play this replay");
            case CheckResult::FAILED:
                log_line("check failed: %s", check.detail.c_str());
                return refuse(500, "the board could not check the game; try again later");
            case CheckResult::VERDICT: break;
        }
        const Verdict& v = check.verdict;
        if (!v.error.empty()) return refuse(422, "damaged or not a replay: " + v.error);
        if (!v.matches)
            return refuse(
                422, "the game went another way" +
                         (v.diverged_at >= 0 ? " at pass " + std::to_string(v.diverged_at) : std::string()));
        if (v.outcome != "clear" && v.outcome != "game over")
            return refuse(422, "not a finished game: it was quit");

        NewEntry game{hash, v.stage, *name, v.score, v.lives, v.passes, v.outcome, bytes};
        try {
            auto [entry, added] = store_->add(game);
            reason = (added ? "accepted " : "already there ") + std::to_string(entry.id) + " rank " +
                     std::to_string(entry.rank);
            send_json(res, added ? 201 : 200, accepted_json(entry));
            return added ? 201 : 200;
        } catch (const StoreReadOnly& e) {
            res.set_header("Retry-After", "60");
            log_line("store refuses writes: %s", e.what());
            return refuse(503, "the board takes no new games just now; try again later");
        }
    }

    BoardConfig config_;
    std::unique_ptr<Store> store_;
    RateLimit rate_;
    CheckGate gate_;
};

// Debian's cpp-httplib is compiled to listen with a backlog of 5: thirty players arriving at once
// would see connections dropped. Listening again on the same socket widens it.
void widen_backlog(int port) {
    for (int fd = 3; fd < 1024; ++fd) {
        int accepting = 0;
        socklen_t length = sizeof accepting;
        if (getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &accepting, &length) != 0 || !accepting) continue;
        sockaddr_storage address{};
        socklen_t size = sizeof address;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) continue;
        const int bound = address.ss_family == AF_INET6
                              ? ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port)
                              : ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
        if (bound == port) listen(fd, 512);
    }
}

}  // namespace

int run_board(const BoardConfig& given) {
    BoardConfig config = given;
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    if (config.checks <= 0) config.checks = cores;
    if (config.queue <= 0) config.queue = 8 * config.checks;
    if (access(config.sim.c_str(), X_OK) != 0) {
        fprintf(stderr, "marvolt-board: cannot run the simulator %s (--sim PATH names it)\n",
                config.sim.c_str());
        return 1;
    }
    std::unique_ptr<Store> store;
    try {
        store = open_store(config.db);
    } catch (const std::exception& e) {
        fprintf(stderr, "marvolt-board: %s\n", e.what());
        return 1;
    }
    // A board whose simulator cannot check a replay could only refuse every game: say so now.
    if (!sim_speaks_json(config.sim, config.limits)) {
        fprintf(stderr, "marvolt-board: %s gives no verdict on a replay (is it marvolt-sim?)\n",
                config.sim.c_str());
        return 1;
    }

    Board board(config, std::move(store));
    httplib::Server server;
    const int threads = std::max(16, config.checks + config.queue + 8);
    server.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<size_t>(threads)); };
    server.set_payload_max_length(MAX_BODY);
    server.set_read_timeout(config.client_timeout, 0);
    server.set_write_timeout(config.client_timeout, 0);
    server.set_keep_alive_timeout(std::min(5, config.client_timeout));
    server.set_keep_alive_max_count(100);

    server.Post("/api/v1/scores",
                [&](const httplib::Request& q, httplib::Response& r) { board.submit(q, r); });
    server.Get(R"(/api/v1/boards/([^/]+))",
               [&](const httplib::Request& q, httplib::Response& r) { board.board_api(q, r); });
    server.Get(R"(/replays/([^/]+)\.replay)",
               [&](const httplib::Request& q, httplib::Response& r) { board.replay_file(q, r); });
    server.Get("/", [&](const httplib::Request& q, httplib::Response& r) { board.front_page(q, r); });
    server.Get(R"(/stage/([^/]+))",
               [&](const httplib::Request& q, httplib::Response& r) { board.stage_page(q, r); });
    if (!config.site.empty()) {
        // Mounted with its slash: "/play" alone is redirected, so the page's relative links resolve.
        if (!server.set_mount_point("/play/", config.site)) {
            fprintf(stderr, "marvolt-board: --site %s is not a folder\n", config.site.c_str());
            return 1;
        }
        server.Get("/play", [](const httplib::Request&, httplib::Response& r) { r.set_redirect("/play/"); });
    }
    server.set_exception_handler([](const httplib::Request& req, httplib::Response& res,
                                    std::exception_ptr ep) {
        std::string what = "unknown";
        try {
            std::rethrow_exception(ep);
        } catch (const StoreReadOnly& e) {
            what = e.what();
        } catch (const std::exception& e) {
            what = e.what();
        } catch (...) {
        }
        log_line("%s %s %s: %s", req.remote_addr.c_str(), req.method.c_str(), req.path.c_str(), what.c_str());
        send_error(res, 500, "the board failed to answer; try again later");
    });
    // Requests the router or the reader refused get their one line too.
    // Every answer is what its type says: no browser guesses a replay or an error into a page.
    // The API is open to the game's browser build wherever it is hosted: an answer carries no
    // credential and none is taken, so any page may read what anyone may fetch. The board's own
    // pages and files stay its own.
    server.set_post_routing_handler([](const httplib::Request& req, httplib::Response& res) {
        res.set_header("X-Content-Type-Options", "nosniff");
        if (req.path.rfind("/api/", 0) == 0) {
            res.set_header("Access-Control-Allow-Origin", "*");
            res.set_header("Access-Control-Expose-Headers", "Retry-After");
        }
    });
    server.set_error_handler([](const httplib::Request& req, httplib::Response& res) {
        if (!res.body.empty()) return;
        if (res.status == 413) return send_error(res, 413, "a replay is at most 64 KB");
        if (res.status == 404)
            return send_error(res, 404, "nothing here: " + req.path.substr(0, 100));
        if (res.status == 400) return send_error(res, 400, "malformed request");
        send_error(res, res.status, "request refused");
    });

    int port = config.port;
    if (port == 0) {
        port = server.bind_to_any_port(config.host);
        if (port <= 0) port = -1;
    } else if (!server.bind_to_port(config.host, port)) {
        port = -1;
    }
    if (port < 0) {
        fprintf(stderr, "marvolt-board: cannot listen on %s:%d\n", config.host.c_str(), config.port);
        return 1;
    }
    widen_backlog(port);
    const bool v6 = config.host.find(':') != std::string::npos;
    printf("marvolt-board: listening on http://%s%s%s:%d/\n", v6 ? "[" : "", config.host.c_str(),
           v6 ? "]" : "", port);
    fflush(stdout);
    return server.listen_after_bind() ? 0 : 1;
}
