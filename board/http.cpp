// The HTTP edge on Boost.Beast and Asio, shaped as Beast's http_server_async: an acceptor, a
// session per connection that reads a request with Beast's parser, hands it to a handler and
// writes the answer. The edge owns what Beast leaves to a server: the board's caps on connections,
// its deadlines (a whole request; an answer that makes progress), its refusals and HEAD and Date.
#include "http.h"

#include <time.h>

#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <cctype>
#include <cerrno>
#include <list>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>
#include <unordered_map>

#include "log.h"
#include "rules.h"

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {
constexpr size_t READ_CHUNK = 16 * 1024;
// After an answer that closes the connection, what the client still sends is read and dropped
// for a moment, so that closing does not reset the connection before the client read the answer.
constexpr auto DRAIN_TIME = std::chrono::seconds(2);
constexpr size_t DRAIN_BYTES = 1 << 20;
// At most this many newcomers refused at a cap are drained at once; past that, one is closed
// at once.
constexpr int MOST_DRAINED_REFUSALS = 64;
}  // namespace

// ---- Requests and answers ----

std::string HttpRequest::header(std::string_view name) const {
    for (auto it = headers.rbegin(); it != headers.rend(); ++it)
        if (it->first == name) return it->second;
    return "";
}

std::vector<std::string> HttpRequest::header_values(std::string_view name) const {
    std::vector<std::string> values;
    for (const auto& [key, value] : headers)
        if (key == name) values.push_back(value);
    return values;
}

void HttpResponse::set(std::string name, std::string value) {
    for (auto& [key, old] : headers)
        if (key == name) {
            old = std::move(value);
            return;
        }
    headers.emplace_back(std::move(name), std::move(value));
}

const char* status_text(int status) {
    switch (status) {
        case 100: return "Continue";
        case 200: return "OK";
        case 201: return "Created";
        case 302: return "Found";
        case 304: return "Not Modified";
        case 400: return "Bad Request";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 408: return "Request Timeout";
        case 410: return "Gone";
        case 411: return "Length Required";
        case 413: return "Content Too Large";
        case 414: return "URI Too Long";
        case 417: return "Expectation Failed";
        case 422: return "Unprocessable Content";
        case 429: return "Too Many Requests";
        case 431: return "Request Header Fields Too Large";
        case 500: return "Internal Server Error";
        case 501: return "Not Implemented";
        case 503: return "Service Unavailable";
        case 505: return "HTTP Version Not Supported";
        default: return "Unknown";
    }
}

HttpResponse error_response(int status, const std::string& reason) {
    HttpResponse r;
    r.status = status;
    // The reason may hold bytes a client sent: replaced, never a throw.
    r.body =
        nlohmann::json{{"error", reason}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) +
        "\n";
    r.set("Content-Type", "application/json");
    return r;
}

namespace {

// RFC 9110's date, made once a second per thread.
const std::string& http_date() {
    thread_local time_t made = 0;
    thread_local std::string text;
    const time_t now = time(nullptr);
    if (now != made) {
        tm parts{};
        gmtime_r(&now, &parts);
        char out[40];
        text.assign(out, strftime(out, sizeof out, "%a, %d %b %Y %H:%M:%S GMT", &parts));
        made = now;
    }
    return text;
}

using Answer = http::response<http::span_body<const char>>;

// The Beast message of an answer; its body is a view of the response's, which must outlive it.
void make_answer(Answer& message, const HttpResponse& response, bool head_only, bool keep_alive) {
    message.result(static_cast<unsigned>(response.status));
    message.reason(status_text(response.status));
    message.version(11);
    for (const auto& [name, value] : response.headers) {
        // A value is never able to start a header of its own.
        std::string clean = value;
        for (char& c : clean)
            if (c == '\r' || c == '\n' || c == 0) c = ' ';
        message.insert(name, clean);
    }
    message.set(http::field::date, http_date());
    const bool bodiless = response.status == 304 || response.status < 200;
    if (!bodiless) message.content_length(response.content().size());
    message.set(http::field::connection, keep_alive ? "keep-alive" : "close");
    if (!bodiless && !head_only) message.body() = {response.content().data(), response.content().size()};
}

// ---- One request's bytes ----

bool is_upper_method(std::string_view method) {
    if (method.empty() || method.size() > 16) return false;
    for (char c : method)
        if (c < 'A' || c > 'Z') return false;
    return true;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string_view view(beast::string_view text) { return {text.data(), text.size()}; }

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace

struct RequestReader::Impl {
    HttpLimits limits;
    http::request_parser<http::string_body> parser;
    State state = MORE;
    bool started = false;
    size_t skipped = 0;
    // What has been looked at of the head, so each byte is looked at once.
    size_t scanned = 0;
    size_t line_start = 0;
    bool first_line_done = false;
    std::string version;  // as the request line ends
    bool head_checked = false;
    bool head_only = false;  // the request line begins "HEAD "
    bool expects_continue = false;
    bool continued = false;
    int status = 0;
    std::string reason;
    HttpRequest request;

    explicit Impl(const HttpLimits& l) : limits(l) {
        parser.header_limit(static_cast<std::uint32_t>(limits.max_head));
        parser.body_limit(limits.max_body);
    }

    void refuse(int code, std::string why) {
        state = REFUSED;
        status = code;
        reason = std::move(why);
    }

    std::string length_required() const {
        return "send the body with a Content-Length (at most " + std::to_string(limits.max_body / 1024) +
               " KB), not in chunks";
    }

    // The head's bytes as they arrive (the parser takes none until the head is whole), for what
    // Beast allows or leaves waiting: a bare LF (it would wait for a CR LF CR LF that never
    // comes), a folded line (it joins them), a request line over its own limit.
    bool scan_head(std::string_view head) {
        // A HEAD is known by its first bytes: even refused, its answer has no body, as its client
        // reads it.
        if (scanned < 5 && head.size() >= 5) head_only = head.substr(0, 5) == "HEAD ";
        for (size_t i = scanned; i < head.size(); ++i) {
            const char c = head[i];
            if (i == line_start && i > 0 && (c == ' ' || c == '\t')) {
                refuse(400, "a folded header line");
                return false;
            }
            if (c != '\n') continue;
            if (i == 0 || head[i - 1] != '\r') {
                refuse(400, "a line that does not end with CR LF");
                return false;
            }
            if (!first_line_done) {
                first_line_done = true;
                if (i - 1 > limits.max_line) {
                    refuse(414,
                           "the request line is longer than " + std::to_string(limits.max_line) + " bytes");
                    return false;
                }
                const std::string_view line = head.substr(0, i - 1);
                version = std::string(line.substr(line.rfind(' ') + 1));
            }
            if (i + 1 - line_start == 2) {  // the blank line: the head ends here
                scanned = head.size();
                return true;
            }
            line_start = i + 1;
        }
        scanned = head.size();
        if (!first_line_done && head.size() > limits.max_line) {
            refuse(414, "the request line is longer than " + std::to_string(limits.max_line) + " bytes");
            return false;
        }
        return true;
    }

    void refuse_for(beast::error_code ec) {
        if (ec == http::error::header_limit) {
            if (!first_line_done)
                return refuse(
                    414, "the request line is longer than " + std::to_string(limits.max_line) + " bytes");
            return refuse(431,
                          "the request's head is longer than " + std::to_string(limits.max_head) + " bytes");
        }
        if (ec == http::error::body_limit)
            return refuse(413, "a body is at most " + std::to_string(limits.max_body / 1024) + " KB");
        // A length beside chunks (in either order) is the chunks' refusal.
        if (ec == http::error::bad_transfer_encoding ||
            (ec == http::error::bad_content_length && parser.get().count(http::field::transfer_encoding)))
            return refuse(411, length_required());
        if (ec == http::error::bad_content_length) return refuse(400, "bad Content-Length");
        // Beast reads HTTP/1.x alone; another version of HTTP, written as one (HTTP/2.0), is told
        // which ones this is; anything else (HTTP/1, HTTP/1.10) is a malformed line.
        if (ec == http::error::bad_version) {
            const bool a_version = version.size() == 8 && version.rfind("HTTP/", 0) == 0 &&
                                   std::isdigit(static_cast<unsigned char>(version[5])) &&
                                   version[6] == '.' && std::isdigit(static_cast<unsigned char>(version[7]));
            return a_version ? refuse(505, "this board speaks HTTP/1.1 and 1.0")
                             : refuse(400, "malformed request line");
        }
        if (ec == http::error::bad_method || ec == http::error::bad_target)
            return refuse(400, "malformed request line");
        refuse(400, "malformed header");
    }

    // The board's rules on a head Beast has read.
    bool check_head() {
        const auto& m = parser.get();
        if (m.version() != 11 && m.version() != 10) {
            refuse(505, "this board speaks HTTP/1.1 and 1.0");
            return false;
        }
        if (!is_upper_method(view(m.method_string()))) {
            refuse(400, "malformed request line");
            return false;
        }
        // A method no HTTP parser knows is no request to answer and go on after.
        if (m.method() == http::verb::unknown) {
            refuse(501, "this board does not know that method");
            return false;
        }
        if (static_cast<size_t>(std::distance(m.begin(), m.end())) > limits.max_headers) {
            refuse(431, "more than " + std::to_string(limits.max_headers) + " header lines");
            return false;
        }
        const size_t hosts = m.count(http::field::host);
        if (m.version() == 11 && hosts != 1) {
            refuse(400, "a request needs one Host");
            return false;
        }
        std::string_view target = view(m.target());
        for (unsigned char c : target)
            if (c <= 0x20 || c == 0x7F) {
                refuse(400, "malformed request line");
                return false;
            }
        // The absolute form, as a proxy may send it: its host must be the one the Host header
        // names, and the rest is the target.
        if (target.empty() || target[0] != '/') {
            const std::string scheme = lower(target.substr(0, 8));
            const size_t skip = scheme.rfind("http://", 0) == 0    ? 7
                                : scheme.rfind("https://", 0) == 0 ? 8
                                                                   : 0;
            if (skip == 0) {
                refuse(400, "the target must be a path");
                return false;
            }
            std::string_view rest = target.substr(skip);
            const size_t path_at = std::min(rest.find('/'), rest.find('?'));
            const std::string_view authority = rest.substr(0, path_at);
            if (authority.empty() || (hosts == 1 && lower(authority) != lower(view(m[http::field::host])))) {
                refuse(400, "the target's host is not the Host header's");
                return false;
            }
            rest = path_at == std::string_view::npos ? std::string_view() : rest.substr(path_at);
            request.target = rest.empty() || rest[0] != '/' ? "/" + std::string(rest) : std::string(rest);
        } else {
            request.target = std::string(target);
        }
        if (m.count(http::field::transfer_encoding)) {
            refuse(411, length_required());
            return false;
        }
        // One length, given once: Beast takes a repeated or listed one that agrees, as a proxy
        // before the board might not.
        if (m.count(http::field::content_length) > 1 ||
            view(m[http::field::content_length]).find(',') != std::string_view::npos) {
            refuse(400, "bad Content-Length");
            return false;
        }
        const std::string_view method = view(m.method_string());
        if (!m.count(http::field::content_length) &&
            (method == "POST" || method == "PUT" || method == "PATCH")) {
            refuse(411, "send the body with a Content-Length (at most " +
                            std::to_string(limits.max_body / 1024) + " KB)");
            return false;
        }
        for (auto [at, end] = m.equal_range(http::field::expect); at != end; ++at) {
            if (!beast::iequals(at->value(), "100-continue")) {
                refuse(417, "the only expectation met is 100-continue");
                return false;
            }
            expects_continue = m.version() == 11;
        }
        request.method = std::string(method);
        const std::string_view raw_path =
            std::string_view(request.target).substr(0, request.target.find('?'));
        for (size_t i = 0; i < raw_path.size(); ++i) {
            if (raw_path[i] != '%') {
                request.path += raw_path[i];
                continue;
            }
            const int high = i + 2 < raw_path.size() ? hex_value(raw_path[i + 1]) : -1;
            const int low = i + 2 < raw_path.size() ? hex_value(raw_path[i + 2]) : -1;
            if (high < 0 || low < 0 || (high == 0 && low == 0)) {
                refuse(400, "bad percent escape in the path");
                return false;
            }
            request.path += static_cast<char>(high * 16 + low);
            i += 2;
        }
        for (const auto& field : m)
            request.headers.emplace_back(lower(view(field.name_string())), std::string(view(field.value())));
        return true;
    }

    size_t take(std::string_view data) {
        size_t used = 0;
        if (state != MORE) return 0;
        // Stray line ends between requests are allowed before a request line, and only there.
        if (!started) {
            while (used < data.size() && (data[used] == '\r' || data[used] == '\n')) {
                ++used;
                if (++skipped > limits.max_line) {
                    refuse(400, "line ends and no request");
                    return used;
                }
            }
            if (used == data.size()) return used;
            started = true;
            data.remove_prefix(used);
        }
        while (state == MORE && !data.empty()) {
            if (!parser.is_header_done() && !scan_head(data)) return used;
            beast::error_code ec;
            const size_t n = parser.put(net::buffer(data.data(), data.size()), ec);
            if (ec == http::error::need_more) {
                if (n == 0) return used;
                ec = {};
            }
            if (ec) {
                refuse_for(ec);
                return used;
            }
            used += n;
            data.remove_prefix(n);
            if (parser.is_header_done() && !head_checked) {
                head_checked = true;
                if (!check_head()) return used;
                parser.eager(true);
            }
            if (parser.is_done()) {
                request.body = std::move(parser.get().body());
                state = WHOLE;
            } else if (n == 0) {
                break;
            }
        }
        return used;
    }
};

RequestReader::RequestReader(const HttpLimits& limits) : impl_(std::make_unique<Impl>(limits)) {}
RequestReader::~RequestReader() = default;
size_t RequestReader::take(std::string_view data) { return impl_->take(data); }
RequestReader::State RequestReader::state() const { return impl_->state; }
bool RequestReader::started() const { return impl_->started; }
bool RequestReader::head_only() const { return impl_->head_only; }
bool RequestReader::wants_continue() const {
    return impl_->state == MORE && impl_->head_checked && impl_->expects_continue && !impl_->continued;
}
void RequestReader::continue_sent() { impl_->continued = true; }
bool RequestReader::keep_alive() const { return impl_->head_checked && impl_->parser.keep_alive(); }
int RequestReader::status() const { return impl_->status; }
const std::string& RequestReader::reason() const { return impl_->reason; }
HttpRequest& RequestReader::request() { return impl_->request; }

std::string answer_bytes(const HttpResponse& response, bool head_only, bool keep_alive) {
    Answer message;
    make_answer(message, response, head_only, keep_alive);
    std::ostringstream out;
    out << message;
    return out.str();
}

// ---- The server ----

namespace {

std::string peer_address(const tcp::endpoint& endpoint) {
    net::ip::address address = endpoint.address();
    // A v4 client on a dual-stack socket is known by its v4 address.
    if (address.is_v6() && address.to_v6().is_v4_mapped())
        address = net::ip::make_address_v4(net::ip::v4_mapped, address.to_v6());
    return address.to_string();
}

}  // namespace

class HttpSession;

struct HttpServer::Impl {
    HttpLimits limits;
    Handler handler;
    QuickHandler quick;
    std::vector<std::string> exempt;
    int io_threads = 1;
    std::atomic<bool> stopping{false};
    Clock::time_point last_accept_log{};  // the acceptor's
    // Newcomers refused at a cap whose connections are drained just now.
    std::atomic<int> drained_refusals{0};

    // The caps, shared by the I/O threads: counted and changed as connections come and go,
    // never for a request (a connection says whether it waits for one in a state of its own).
    std::mutex caps;
    size_t open = 0;
    std::unordered_map<std::string, size_t> per_address;
    std::list<std::weak_ptr<HttpSession>> connections;

    // After the counts, so that connections still held by handlers end while the counts exist.
    net::io_context io;
    tcp::acceptor acceptor{net::make_strand(io)};
    net::steady_timer accept_rest{acceptor.get_executor()};
    net::thread_pool reads, submissions;

    Impl(HttpWorkers workers)
        : io_threads(std::max(1, workers.io)),
          io(io_threads),
          reads(static_cast<size_t>(std::max(1, workers.reads))),
          submissions(static_cast<size_t>(std::max(1, workers.submissions))) {}

    HttpResponse run_handler(const HttpRequest& request) {
        try {
            return handler(request);
        } catch (const std::exception& e) {
            board_log(request.peer + " " + request.method + " " + printable(request.path, 100) +
                      ": failed: " + e.what());
        } catch (...) {
            board_log(request.peer + " " + request.method + " " + printable(request.path, 100) + ": failed");
        }
        return error_response(500, "the board failed to answer; try again later");
    }

    // With `caps` held: ends the connection that has waited longest after an answer (of `key`'s
    // address, unless empty), its slot free at once; whether there was one. What it looked at is
    // left in `held`, for the caller to let go of once the lock is released (a connection's end
    // takes the lock).
    bool evict_idle(const std::string& key, std::vector<std::shared_ptr<HttpSession>>& held);
    void end_waiting();
    void accept();
    void admit(tcp::socket socket);
};

class HttpSession : public std::enable_shared_from_this<HttpSession> {
public:
    // Its slot is counted by the caller, under the caps' lock.
    HttpSession(HttpServer::Impl& server, tcp::socket socket, std::string peer, std::string key, bool bounded)
        : server_(server),
          stream_(std::move(socket)),
          buffer_(server.limits.max_head + 2 * READ_CHUNK),
          request_timer_(stream_.get_executor()),
          peer_(std::move(peer)),
          key_(std::move(key)),
          bounded_(bounded) {}
    ~HttpSession() {
        std::lock_guard<std::mutex> hold(server_.caps);
        server_.connections.erase(listed_at_);
        release();
    }

    // With the caps' lock held, once: its place among the connections.
    void list(std::list<std::weak_ptr<HttpSession>>::iterator at) { listed_at_ = at; }

    void start() { next_request(); }

    // Between requests a connection WAITS (SERVED once it has answered one); a request under way
    // is BUSY; ENDED is final. A cap or a stop ends only a waiting connection, and the connection
    // leaves waiting by the same compare-and-swap, so the two never both win.
    enum State { WAITS, SERVED, BUSY, ENDED };

    // With the caps' lock held: ends it if it waits (and, with `served_only`, has been served),
    // its slot free at once and its socket closed on its own strand. Whether it did.
    bool end_if_waiting(bool served_only) {
        int expected = SERVED;
        if (!state_.compare_exchange_strong(expected, ENDED) &&
            (served_only || expected != WAITS || !state_.compare_exchange_strong(expected, ENDED)))
            return false;
        release();
        net::post(stream_.get_executor(), [self = shared_from_this()] {
            beast::error_code ec;
            self->stream_.socket().close(ec);
        });
        return true;
    }
    int64_t waiting_since() const { return waiting_since_; }
    const std::string& key() const { return key_; }

private:
    // With the caps' lock held.
    void release() {
        if (released_) return;
        released_ = true;
        --server_.open;
        if (bounded_ && --server_.per_address[key_] == 0) server_.per_address.erase(key_);
    }

    void next_request() {
        reader_.emplace(server_.limits);
        in_request_ = false;
        // The wait has one deadline, however many line ends come before a request.
        const Clock::time_point now = Clock::now();
        idle_due_ = now + server_.limits.idle_time;
        waiting_since_ = now.time_since_epoch().count();
        state_ = served_ > 0 ? SERVED : WAITS;
        // A stop that looked at the connections before this one waited is seen here.
        if (server_.stopping) {
            std::lock_guard<std::mutex> hold(server_.caps);
            end_if_waiting(false);
            return;
        }
        take();
    }

    // What has arrived, to the reader; then on with what the request needs next.
    void take() {
        const auto data = buffer_.data();
        buffer_.consume(reader_->take({static_cast<const char*>(data.data()), data.size()}));
        if (!in_request_ && reader_->started()) {
            // Its first byte: the whole request must be here within its deadline.
            in_request_ = true;
            int waiting = served_ > 0 ? SERVED : WAITS;
            if (!state_.compare_exchange_strong(waiting, BUSY)) return;  // ended a moment ago to make room
            request_due_ = Clock::now() + server_.limits.request_time;
        }
        switch (reader_->state()) {
            case RequestReader::REFUSED:
                return answer(error_response(reader_->status(), reader_->reason()), true);
            case RequestReader::WHOLE: return handle();
            case RequestReader::MORE: break;
        }
        // Part of a request: its deadline runs (set only now, since most requests come whole in
        // their first read and need no timer at all).
        if (in_request_ && !timing_) {
            timing_ = true;
            ++request_number_;
            request_timer_.expires_at(request_due_);
            request_timer_.async_wait(
                [self = shared_from_this(), number = request_number_](beast::error_code ec) {
                    // A wait that ended as the request did is queued all the same: once the
                    // request is whole or refused its timer has stopped, and it is let be.
                    if (!ec && self->timing_ && number == self->request_number_) {
                        self->late_ = true;
                        self->stream_.socket().cancel();
                    }
                });
        }
        if (reader_->wants_continue()) return send_continue();
        read();
    }

    void read() {
        // Between requests Beast's own deadline ends a quiet connection; within one, the
        // request's timer answers 408 (Beast's deadline closes the socket when it fires, which
        // would leave no way to tell the client why).
        if (in_request_)
            stream_.expires_never();
        else
            stream_.expires_at(idle_due_);
        const size_t room = buffer_.max_size() - buffer_.size();
        if (room == 0) return answer(error_response(431, "the request's head is too long"), true);
        stream_.async_read_some(buffer_.prepare(std::min(room, READ_CHUNK)),
                                [self = shared_from_this()](beast::error_code ec, size_t n) {
                                    if (self->late_) return self->answer_late();
                                    if (ec) return;  // closed, reset, or quiet too long between requests
                                    self->buffer_.commit(n);
                                    self->take();
                                });
    }

    void send_continue() {
        reader_->continue_sent();
        auto interim = std::make_shared<http::response<http::empty_body>>(http::status::continue_, 11);
        stream_.expires_never();
        http::async_write(stream_, *interim,
                          [self = shared_from_this(), interim](beast::error_code ec, size_t) {
                              if (self->late_) return self->answer_late();
                              if (!ec) self->read();
                          });
    }

    void answer_late() {
        late_ = false;
        answer(error_response(408, "the request did not arrive in time"), true);
    }

    // A whole request: answered at once when that needs no wait, else by a worker.
    void handle() {
        stop_timing();
        HttpRequest request = std::move(reader_->request());
        request.peer = peer_;
        if (server_.quick)
            if (std::shared_ptr<const HttpResponse> now = server_.quick(request))
                return answer(std::move(now), false);
        net::thread_pool& pool = request.method == "POST" ? server_.submissions : server_.reads;
        net::post(pool, [self = shared_from_this(), request = std::move(request),
                         work = net::make_work_guard(server_.io)]() mutable {
            auto response = std::make_shared<const HttpResponse>(self->server_.run_handler(request));
            HttpSession& session = *self;
            net::post(session.stream_.get_executor(),
                      [self = std::move(self), response = std::move(response)]() mutable {
                          self->answer(std::move(response), false);
                      });
        });
    }

    void answer(HttpResponse response, bool close) {
        answer(std::make_shared<const HttpResponse>(std::move(response)), close);
    }
    void answer(std::shared_ptr<const HttpResponse> response, bool close) {
        stop_timing();
        keep_alive_ = !close && !response->close && reader_->keep_alive() &&
                      served_ + 1 < server_.limits.max_requests && !server_.stopping;
        out_ = std::make_unique<Outgoing>(std::move(response), reader_->head_only(), keep_alive_);
        write_some();
    }

    // The request is whole, or answered at the edge: its deadline no longer runs.
    void stop_timing() {
        if (timing_) request_timer_.cancel();
        timing_ = false;
    }

    // An answer's deadline follows its progress: a client that takes nothing for the write time
    // is cut, one that reads slowly but steadily gets all of it.
    void write_some() {
        stream_.expires_after(server_.limits.write_time);
        http::async_write_some(stream_, out_->serializer,
                               [self = shared_from_this()](beast::error_code ec, size_t) {
                                   if (ec) return;
                                   if (!self->out_->serializer.is_done()) return self->write_some();
                                   self->out_.reset();
                                   if (!self->keep_alive_) return self->linger();
                                   ++self->served_;
                                   self->next_request();
                               });
    }

    void linger() {
        beast::error_code ec;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
        stream_.expires_after(DRAIN_TIME);
        drain();
    }

    void drain() {
        if (drained_ >= DRAIN_BYTES) return;
        stream_.async_read_some(net::buffer(drain_buffer_),
                                [self = shared_from_this()](beast::error_code ec, size_t n) {
                                    self->drained_ += n;
                                    if (!ec) self->drain();
                                });
    }

    struct Outgoing {
        std::shared_ptr<const HttpResponse> response;  // the body's bytes, which the message views
        Answer message;
        http::serializer<false, http::span_body<const char>> serializer{message};
        Outgoing(std::shared_ptr<const HttpResponse> r, bool head_only, bool keep_alive)
            : response(std::move(r)) {
            make_answer(message, *response, head_only, keep_alive);
        }
    };

    HttpServer::Impl& server_;
    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
    net::steady_timer request_timer_;
    std::string peer_, key_;
    bool bounded_;
    bool released_ = false;  // with the caps' lock
    std::list<std::weak_ptr<HttpSession>>::iterator listed_at_;
    std::atomic<int> state_{WAITS};
    std::atomic<int64_t> waiting_since_{0};  // steady clock ticks
    std::optional<RequestReader> reader_;
    bool in_request_ = false, late_ = false, keep_alive_ = false;
    unsigned request_number_ = 0;
    Clock::time_point idle_due_, request_due_;
    bool timing_ = false;  // the request's timer runs
    int served_ = 0;
    std::unique_ptr<Outgoing> out_;
    size_t drained_ = 0;
    char drain_buffer_[16384];
};

// A newcomer refused at a cap, its answer sent: what it sends is read and dropped until it hangs
// up, DRAIN_BYTES came or DRAIN_TIME passed.
class Refusal : public std::enable_shared_from_this<Refusal> {
public:
    // `count`: the refusals drained, this one counted.
    Refusal(tcp::socket socket, std::atomic<int>& count) : stream_(std::move(socket)), count_(count) {
        stream_.expires_after(DRAIN_TIME);
    }
    ~Refusal() { --count_; }
    void drain() {
        if (drained_ >= DRAIN_BYTES) return;
        stream_.async_read_some(net::buffer(buffer_),
                                [self = shared_from_this()](beast::error_code ec, size_t n) {
                                    self->drained_ += n;
                                    if (!ec) self->drain();
                                });
    }

private:
    beast::tcp_stream stream_;
    std::atomic<int>& count_;
    size_t drained_ = 0;
    char buffer_[4096];
};

bool HttpServer::Impl::evict_idle(const std::string& key, std::vector<std::shared_ptr<HttpSession>>& held) {
    // The longest waiting first; one that starts a request meanwhile is passed over.
    const size_t first = held.size();
    for (const std::weak_ptr<HttpSession>& c : connections)
        if (std::shared_ptr<HttpSession> s = c.lock(); s && (key.empty() || s->key() == key))
            held.push_back(std::move(s));
    std::sort(held.begin() + static_cast<std::ptrdiff_t>(first), held.end(),
              [](const auto& a, const auto& b) { return a->waiting_since() < b->waiting_since(); });
    for (size_t i = first; i < held.size(); ++i)
        if (held[i]->end_if_waiting(true)) return true;
    return false;
}

void HttpServer::Impl::end_waiting() {
    std::vector<std::shared_ptr<HttpSession>> ended;  // let go of once the lock is
    std::lock_guard<std::mutex> hold(caps);
    for (const std::weak_ptr<HttpSession>& c : connections)
        if (std::shared_ptr<HttpSession> s = c.lock()) {
            s->end_if_waiting(false);
            ended.push_back(std::move(s));
        }
}

void HttpServer::Impl::accept() {
    // Each connection on a strand of its own: its steps run in order, on any I/O thread.
    acceptor.async_accept(net::make_strand(io), [this](beast::error_code ec, tcp::socket socket) {
        if (stopping || ec == net::error::operation_aborted) return;
        if (!ec) {
            admit(std::move(socket));
            return accept();
        }
        // Out of descriptors, or anything else the kernel says: a pause, never a spin.
        const bool no_files = ec == net::error::no_descriptors || ec.value() == ENFILE;
        if (Clock::now() - last_accept_log > std::chrono::seconds(10)) {
            board_log("accepting a connection failed: " + ec.message());
            last_accept_log = Clock::now();
        }
        accept_rest.expires_after(std::chrono::milliseconds(no_files ? 100 : 10));
        accept_rest.async_wait([this](beast::error_code wait_ec) {
            if (!wait_ec && !stopping) accept();
        });
    });
}

void HttpServer::Impl::admit(tcp::socket socket) {
    beast::error_code ec;
    const tcp::endpoint endpoint = socket.remote_endpoint(ec);
    if (ec) return;
    const std::string peer = peer_address(endpoint);
    const std::string key = address_key(peer);
    const bool bounded = std::find(exempt.begin(), exempt.end(), peer) == exempt.end();
    // At a cap, a connection that was served and sits waiting makes room; else the newcomer gets
    // a short answer as it connects and the connections already open go on. One that has sent
    // nothing yet is left be: its wait has its own deadline, and it may be a client whose first
    // request is on its way.
    const char* refusal = nullptr;
    std::vector<std::shared_ptr<HttpSession>> held;
    {
        std::lock_guard<std::mutex> hold(caps);
        // Room made at the address's cap is room in all too.
        if (bounded && per_address.count(key) && per_address[key] >= limits.max_per_address &&
            !evict_idle(key, held))
            refusal = "too many connections from your address";
        else if (open >= limits.max_connections && !evict_idle("", held))
            refusal = "the board has too many connections; try again shortly";
        if (!refusal) {
            ++open;
            if (bounded) ++per_address[key];
        }
    }
    if (refusal) {
        HttpResponse busy = error_response(503, refusal);
        busy.set("Retry-After", "5");
        const std::string bytes = answer_bytes(busy, false, false);
        socket.non_blocking(true, ec);
        socket.send(net::buffer(bytes), 0, ec);
        socket.shutdown(tcp::socket::shutdown_send, ec);
        // A client that sent its request at once must read the answer before the hang-up, which
        // would reset the connection with the request unread: drained as the edge's refusals are.
        if (drained_refusals.fetch_add(1) < MOST_DRAINED_REFUSALS)
            std::make_shared<Refusal>(std::move(socket), drained_refusals)->drain();
        else
            --drained_refusals;
        return;
    }
    socket.set_option(tcp::no_delay(true), ec);
    if (limits.send_buffer > 0) socket.set_option(net::socket_base::send_buffer_size(limits.send_buffer), ec);
    auto session = std::make_shared<HttpSession>(*this, std::move(socket), peer, key, bounded);
    {
        std::lock_guard<std::mutex> hold(caps);
        session->list(connections.insert(connections.end(), session));
    }
    session->start();
}

HttpServer::HttpServer(HttpLimits limits, HttpWorkers workers, Handler handler, QuickHandler quick,
                       std::vector<std::string> exempt)
    : impl_(std::make_unique<Impl>(workers)) {
    impl_->limits = limits;
    impl_->handler = std::move(handler);
    impl_->quick = std::move(quick);
    impl_->exempt = std::move(exempt);
}

HttpServer::~HttpServer() {
    impl_->reads.join();
    impl_->submissions.join();
}

int HttpServer::bind(const std::string& host, int port) {
    beast::error_code ec;
    const net::ip::address address = net::ip::make_address(host, ec);
    if (ec) {
        errno = EINVAL;
        return -1;
    }
    const tcp::endpoint endpoint(address, static_cast<unsigned short>(port));
    tcp::acceptor& a = impl_->acceptor;
    a.open(endpoint.protocol(), ec);
    if (!ec) a.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec) a.bind(endpoint, ec);
    if (!ec) a.listen(512, ec);
    if (ec) {
        beast::error_code ignored;
        a.close(ignored);
        errno = ec.value();
        return -1;
    }
    return a.local_endpoint(ec).port();
}

void HttpServer::serve() {
    net::dispatch(impl_->acceptor.get_executor(), [impl = impl_.get()] { impl->accept(); });
    std::vector<std::thread> more;
    for (int i = 1; i < impl_->io_threads; ++i) more.emplace_back([impl = impl_.get()] { impl->io.run(); });
    impl_->io.run();
    for (std::thread& t : more) t.join();
}

void HttpServer::stop() {
    net::post(impl_->acceptor.get_executor(), [impl = impl_.get()] {
        // No one new is taken, connections waiting for a request close, and every request under
        // way is answered before serve() returns.
        impl->stopping = true;
        beast::error_code ec;
        impl->acceptor.close(ec);
        impl->accept_rest.cancel();
        impl->end_waiting();
    });
}
