// The board's routes, cheapest first: reads straight from the store, the pages, the site's files,
// and the submission, which goes through its own steps (submission.cpp).
#include "server.h"

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <thread>

#include "log.h"
#include "replay_file.h"
#include "rules.h"

using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

// JSON text that cannot throw, whatever bytes went into it.
HttpResponse json_answer(int status, const json& body) {
    HttpResponse r;
    r.status = status;
    r.body = body.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
    r.set("Content-Type", "application/json");
    return r;
}

// The list an entry is ranked on, as the API names it.
const char* list_name(bool assisted) { return assisted ? "assisted" : "unassisted"; }

// What the game was played with; null for none.
json assists_json(const Entry& e) {
    if (!e.assisted()) return nullptr;
    return json{{"game_speed", e.game_speed},
                {"hit_box", (e.assists & REPLAY_ASSIST_HIT_BOX) != 0},
                {"shot_edges", (e.assists & REPLAY_ASSIST_SHOT_EDGES) != 0}};
}

json entry_json(const Entry& e) {
    return json{{"rank", e.rank},
                {"name", e.name},
                {"score", e.score},
                {"outcome", e.outcome},
                {"date", e.date},
                {"id", e.id},
                {"list", list_name(e.assisted())},
                {"assists", assists_json(e)}};
}

json accepted_json(const Entry& e) {
    return json{{"id", e.id},       {"stage", e.stage}, {"outcome", e.outcome},
                {"score", e.score}, {"rank", e.rank},   {"list", list_name(e.assisted())}};
}

// "/stage/3" against "/stage/": the rest ("3"), when it is one path segment.
bool segment_after(const std::string& path, const std::string& prefix, std::string& rest) {
    if (path.compare(0, prefix.size(), prefix) != 0) return false;
    rest = path.substr(prefix.size());
    return !rest.empty() && rest.find('/') == std::string::npos;
}

}  // namespace

Board::Board(const BoardConfig& config, Store& store)
    : config_(config),
      store_(store),
      submissions_(
          SubmissionConfig{config.rate_limit, config.sim, config.checks, config.queue, config.limits,
                           config.forked_checks},
          store) {
    if (!config.site.empty()) site_ = std::make_unique<Site>(config.site);
}

namespace {

// The route a path belongs to, as the metrics count it: a fixed word, never the path itself.
const char* route_name(const std::string& path) {
    static const std::pair<const char*, const char*> PREFIXES[] = {{"/api/v1/scores", "scores"},
                                                                   {"/api/v1/boards/", "boards"},
                                                                   {"/replays/", "replays"},
                                                                   {"/stage/", "pages"},
                                                                   {"/play", "play"},
                                                                   {"/healthz", "healthz"},
                                                                   {"/metrics", "metrics"}};
    if (path == "/") return "pages";
    for (const auto& [prefix, name] : PREFIXES)
        if (path.rfind(prefix, 0) == 0) return name;
    return "other";
}

}  // namespace

namespace {

// Reads whose answer depends on the store alone, and so may be kept until it changes.
bool keepable(const HttpRequest& request) {
    if (request.method != "GET" && request.method != "HEAD") return false;
    const std::string& path = request.path;
    return path == "/" || path.rfind("/stage/", 0) == 0 || path.rfind("/api/v1/boards/", 0) == 0;
}

// At most this many answers are kept: past it they are dropped together (any query string makes
// a target of its own).
constexpr size_t MAX_KEPT = 64;

}  // namespace

std::shared_ptr<const HttpResponse> Board::kept(const HttpRequest& request) {
    if (!keepable(request)) return nullptr;
    std::shared_ptr<const HttpResponse> answer;
    uint64_t stamp = 0;
    {
        std::lock_guard<std::mutex> hold(kept_lock_);
        auto it = kept_.find(request.target);
        if (it == kept_.end()) return nullptr;
        answer = it->second.response;
        stamp = it->second.stamp;
    }
    const std::optional<uint64_t> now = store_.data_stamp();
    if (!now || *now != stamp) return nullptr;
    metrics_.count_request(route_name(request.path), answer->status);
    return answer;
}

HttpResponse Board::handle(const HttpRequest& request) {
    const auto started = Clock::now();
    // The stamp before the read: a change made meanwhile leaves the answer kept under an older
    // stamp, so it is made again.
    const std::optional<uint64_t> stamp = keepable(request) ? store_.data_stamp() : std::nullopt;
    HttpResponse r;
    try {
        r = route(request);
    } catch (const StoreUnavailable& e) {
        // Busy, full or out of reach for now: the client is told when to come again.
        metrics_.count_store_error();
        board_log(std::string("store unavailable: ") + printable(e.what(), 200));
        r = error_response(503, "the board's database is unavailable just now; try again shortly");
        r.set("Retry-After", std::to_string(e.retry_after));
    } catch (const StoreError&) {
        metrics_.count_store_error();
        metrics_.count_request(route_name(request.path), 500);
        throw;  // the edge answers 500 and logs it
    }
    metrics_.count_request(route_name(request.path), r.status);
    // Every answer is what its type says: no browser guesses a replay or an error into a page.
    r.set("X-Content-Type-Options", "nosniff");
    // The API is open to the game's browser build wherever it is hosted: an answer carries no
    // credential and none is taken, so any page may read what anyone may fetch. The board's own
    // pages and files stay its own.
    if (request.path.rfind("/api/", 0) == 0) {
        r.set("Access-Control-Allow-Origin", "*");
        r.set("Access-Control-Expose-Headers", "Retry-After");
    }
    if (stamp && r.status == 200) {
        if (!r.shared_body) r.shared_body = std::make_shared<const std::string>(std::move(r.body));
        r.body.clear();
        std::lock_guard<std::mutex> hold(kept_lock_);
        if (kept_.size() >= MAX_KEPT) kept_.clear();
        kept_[request.target] = Kept{*stamp, std::make_shared<const HttpResponse>(r)};
    }
    if (request.method == "POST") {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
        std::string reason;
        if (r.status >= 400) {
            const json body = json::parse(r.body, nullptr, false);
            if (body.is_object() && body.contains("error") && body["error"].is_string())
                reason = body["error"];
        }
        board_log(
            client_address(request.peer, request.header_values("x-forwarded-for"), config_.trusted_proxies) +
            " POST " + printable(request.path, 100) + " " + std::to_string(r.status) + " " +
            std::to_string(ms) + "ms " + reason);
    }
    return r;
}

HttpResponse Board::route(const HttpRequest& request) {
    const std::string& path = request.path;
    const bool get = request.method == "GET" || request.method == "HEAD";
    std::string rest;
    if (path == "/api/v1/scores") {
        if (request.method == "POST") return submit(request);
        HttpResponse r = error_response(405, "scores are sent with POST");
        r.set("Allow", "POST");
        return r;
    }
    if (!get) {
        HttpResponse r = error_response(405, "this board answers GET here");
        r.set("Allow", "GET, HEAD");
        return r;
    }
    if (segment_after(path, "/api/v1/boards/", rest)) return board_api(request, rest);
    if (segment_after(path, "/replays/", rest) && rest.size() > 7 &&
        rest.compare(rest.size() - 7, 7, ".replay") == 0)
        return replay_file(rest.substr(0, rest.size() - 7));
    if (path == "/healthz") return health();
    if (path == "/metrics") return metrics();
    if (path == "/") return front_page(store_, site_ != nullptr);
    if (segment_after(path, "/stage/", rest)) return stage_page(store_, rest, site_ != nullptr);
    if (site_) {
        // Mounted with its slash: "/play" alone is sent there, so the page's relative links resolve.
        if (path == "/play") {
            HttpResponse r;
            r.status = 302;
            r.set("Location", "/play/");
            return r;
        }
        if (path.rfind("/play/", 0) == 0) return site_->file(path.substr(6), request.header("if-none-match"));
    }
    // The path is the client's own: not echoed.
    return error_response(404, "nothing here");
}

// For a load balancer or a watchdog: 200 while the store can be read and written, else 503 with
// the reason (the database's own words: no player's data in them).
HttpResponse Board::health() {
    const std::string trouble = store_.trouble();
    if (!trouble.empty()) {
        HttpResponse r =
            json_answer(503, json{{"status", "store unavailable"}, {"error", printable(trouble)}});
        r.set("Retry-After", "5");
        return r;
    }
    // And whether games can be checked: the checker proved within the last half minute.
    const std::string checker = submissions_.checker_trouble(std::chrono::seconds(30));
    if (checker.empty()) return json_answer(200, json{{"status", "ok"}});
    HttpResponse r = json_answer(503, json{{"status", "checker unavailable"}, {"error", printable(checker)}});
    r.set("Retry-After", "30");
    return r;
}

std::string Board::checker_trouble() { return submissions_.checker_trouble(std::chrono::seconds(0)); }

// For the host's monitoring; the counters hold no name and no address.
HttpResponse Board::metrics() {
    HttpResponse r;
    r.body = metrics_.text(submissions_.checks_running(), submissions_.checks_waiting(),
                          submissions_.checks_forking(), submissions_.checks_forked());
    r.set("Content-Type", "text/plain; version=0.0.4; charset=utf-8");
    return r;
}

HttpResponse Board::submit(const HttpRequest& request) {
    const std::string client =
        client_address(request.peer, request.header_values("x-forwarded-for"), config_.trusted_proxies);
    const Submitted s = submissions_.take(client, request.target, request.body);
    metrics_.count_submission(s.outcome);
    if (s.store_failed) metrics_.count_store_error();
    if (s.check_seconds >= 0) metrics_.observe_check(s.check_seconds);
    HttpResponse r =
        s.entry ? json_answer(s.status, accepted_json(*s.entry)) : error_response(s.status, s.reason);
    if (s.retry_after > 0) r.set("Retry-After", std::to_string(s.retry_after));
    return r;
}

HttpResponse Board::board_api(const HttpRequest& request, const std::string& stage_text) {
    const auto stage = whole_number(stage_text, 1, 6);
    if (!stage) return error_response(404, "no such stage: the stages are 1 to 6");
    std::string why;
    const auto query = parse_query(request.target, why);
    if (!query) return error_response(400, why);
    int limit = 10, offset = 0;
    if (auto it = query->find("limit"); it != query->end()) {
        auto n = whole_number(it->second, 1, 100);
        if (!n) return error_response(400, "limit must be a whole number from 1 to 100");
        limit = static_cast<int>(*n);
    }
    if (auto it = query->find("offset"); it != query->end()) {
        auto n = whole_number(it->second, 0, 100000000);
        if (!n) return error_response(400, "offset must be a whole number from 0");
        offset = static_cast<int>(*n);
    }
    // The games played without assists unless the assisted list is asked for.
    bool assisted = false;
    if (auto it = query->find("list"); it != query->end()) {
        if (it->second != "unassisted" && it->second != "assisted")
            return error_response(400, "list must be unassisted or assisted");
        assisted = it->second == "assisted";
    }
    json entries = json::array();
    for (const Entry& e : store_.board(static_cast<int>(*stage), assisted, limit, offset))
        entries.push_back(entry_json(e));
    return json_answer(200, json{{"stage", *stage}, {"list", list_name(assisted)}, {"entries", entries}});
}

HttpResponse Board::replay_file(const std::string& id_text) {
    const auto id = whole_number(id_text, 1, 999999999);
    std::optional<std::string> bytes = id ? store_.replay(*id) : std::nullopt;
    HttpResponse r;
    r.set("Content-Type", "text/plain; charset=utf-8");
    if (!bytes) {
        // A replay the host removed is gone for good as far as a link knows, not merely missing.
        const std::optional<Entry> entry = id ? store_.find_id(*id) : std::nullopt;
        r.status = entry && entry->removed ? 410 : 404;
        r.body = r.status == 410 ? "this replay was removed from the board\n" : "no such replay\n";
        return r;
    }
    r.set("Content-Disposition", "attachment; filename=\"marvolt-board-" + std::to_string(*id) + ".replay\"");
    r.body = *bytes;
    return r;
}

int run_board(const BoardConfig& given) {
    BoardConfig config = given;
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    if (config.checks <= 0) config.checks = cores;
    if (config.queue <= 0) config.queue = 8 * config.checks;
    std::unique_ptr<Store> store;
    try {
        store = open_store(config.db, config.db_pool);
    } catch (const std::exception& e) {
        fprintf(stderr, "marvolt-board: %s\n", printable(e.what(), 400).c_str());
        return 1;
    }
    if (!config.site.empty() && !Site(config.site).usable()) {
        fprintf(stderr, "marvolt-board: --site %s is not a folder\n", config.site.c_str());
        return 1;
    }
    // Every connection is a descriptor: as many as the host allows.
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }

    Board board(config, *store);
    HttpLimits limits;
    limits.request_time = limits.write_time = std::chrono::seconds(config.client_timeout);
    limits.idle_time = std::chrono::seconds(std::min(5, config.client_timeout));
    limits.max_connections = config.max_connections;
    limits.max_per_address = config.max_per_address;
    // A send buffer as small as a slow network path keeps it (loopback's takes megabytes at once,
    // which hides how answers to slow readers behave): for the board's tests.
    if (const char* bytes = getenv("MARVOLT_BOARD_SEND_BUFFER"))
        limits.send_buffer = static_cast<int>(whole_number(bytes, 0, 1 << 30).value_or(0));
    // A worker for every check and every place in its queue, and some for the submissions
    // refused before a check; reads have workers of their own.
    HttpWorkers workers;
    workers.io = cores;
    workers.submissions = config.checks + config.queue + 8;
    workers.reads = std::max(4, config.db_pool);
    HttpServer server(
        limits, workers, [&](const HttpRequest& q) { return board.handle(q); },
        [&](const HttpRequest& q) { return board.kept(q); }, config.trusted_proxies);
    const int port = server.bind(config.host, config.port);
    if (port < 0) {
        fprintf(stderr, "marvolt-board: cannot listen on %s:%d\n", config.host.c_str(), config.port);
        return 1;
    }
    board_log(check_fence());
    // A board whose checker cannot run still shows its boards; its health and its answers to
    // games say why (the log has it now).
    board.checker_trouble();
    const bool v6 = config.host.find(':') != std::string::npos;
    printf("marvolt-board: listening on http://%s%s%s:%d/\n", v6 ? "[" : "", config.host.c_str(),
           v6 ? "]" : "", port);
    fflush(stdout);
    // SIGTERM or SIGINT: a graceful stop. Every thread has them blocked (see main); this one
    // waits for them.
    std::thread stopper([&server] {
        sigset_t stop_signals;
        sigemptyset(&stop_signals);
        sigaddset(&stop_signals, SIGTERM);
        sigaddset(&stop_signals, SIGINT);
        int signal = 0;
        if (sigwait(&stop_signals, &signal) == 0) {
            board_log(std::string("stopping on ") + (signal == SIGTERM ? "SIGTERM" : "SIGINT") +
                      ": the games under way are answered first");
            server.stop();
        }
    });
    stopper.detach();
    server.serve();
    board_log("stopped");
    return 0;
}
