// The HTTP edge. Limits apply while reading, before any route sees a byte: the head is bounded in
// length and lines, a body needs a Content-Length within the limit (no chunked or length-less
// bodies), every request must arrive whole within its deadline and every answer leave within
// its own, and connections are bounded in all and per address. One poll loop does the reading
// and writing; workers run the handler.
#include "http.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>
#include <unordered_map>

#include "log.h"
#include "rules.h"

using Clock = std::chrono::steady_clock;

namespace {
constexpr auto DRAIN_TIME = std::chrono::seconds(2);
constexpr size_t DRAIN_BYTES = 1 << 20;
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

std::string response_head(const HttpResponse& response, bool keep_alive) {
    std::string out =
        "HTTP/1.1 " + std::to_string(response.status) + " " + status_text(response.status) + "\r\n";
    for (const auto& [name, value] : response.headers) {
        // A value is never able to start a header of its own.
        std::string clean = value;
        for (char& c : clean)
            if (c == '\r' || c == '\n' || c == 0) c = ' ';
        out += name + ": " + clean + "\r\n";
    }
    const bool bodiless = response.status == 304 || response.status < 200;
    if (!bodiless) out += "Content-Length: " + std::to_string(response.content().size()) + "\r\n";
    out += keep_alive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    return out;
}

// ---- Parsing a head ----

namespace {

bool is_token_char(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool has_token(std::string_view list, std::string_view token) {
    const std::string all = lower(list);
    size_t at = 0;
    while (at <= all.size()) {
        size_t comma = all.find(',', at);
        if (comma == std::string::npos) comma = all.size();
        std::string_view part(all.data() + at, comma - at);
        while (!part.empty() && (part.front() == ' ' || part.front() == '\t')) part.remove_prefix(1);
        while (!part.empty() && (part.back() == ' ' || part.back() == '\t')) part.remove_suffix(1);
        if (part == token) return true;
        at = comma + 1;
    }
    return false;
}

HeadParse refused(int status, std::string reason) {
    HeadParse p;
    p.kind = HeadParse::REFUSED;
    p.status = status;
    p.reason = std::move(reason);
    return p;
}

// Where the blank line that ends the head ends, or npos.
size_t head_end(std::string_view data) {
    size_t at = 0;
    while (true) {
        const size_t newline = data.find('\n', at);
        if (newline == std::string_view::npos) return std::string_view::npos;
        const size_t line_length = newline - at;
        if (at > 0 && (line_length == 0 || (line_length == 1 && data[at] == '\r'))) return newline + 1;
        at = newline + 1;
    }
}

}  // namespace

HeadParse parse_request_head(std::string_view data, const HttpLimits& limits, HttpRequest& request) {
    const size_t first_newline = data.find('\n');
    if (first_newline == std::string_view::npos ? data.size() > limits.max_line
                                                : first_newline > limits.max_line)
        return refused(414, "the request line is longer than " + std::to_string(limits.max_line) + " bytes");
    const size_t end = head_end(data.substr(0, std::min(data.size(), limits.max_head + 2)));
    if (end == std::string_view::npos) {
        if (data.size() > limits.max_head)
            return refused(431,
                           "the request's head is longer than " + std::to_string(limits.max_head) + " bytes");
        return HeadParse{};
    }
    if (end > limits.max_head)
        return refused(431,
                       "the request's head is longer than " + std::to_string(limits.max_head) + " bytes");

    // The lines, without their ends.
    std::vector<std::string_view> lines;
    size_t at = 0;
    while (at < end) {
        size_t newline = data.find('\n', at);
        std::string_view line = data.substr(at, newline - at);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        at = newline + 1;
    }
    lines.pop_back();  // the blank one
    if (lines.size() - 1 > limits.max_headers)
        return refused(431, "more than " + std::to_string(limits.max_headers) + " header lines");

    // The request line: METHOD SP /target SP HTTP/1.x
    const std::string_view line = lines[0];
    const size_t space1 = line.find(' ');
    const size_t space2 = space1 == std::string_view::npos ? space1 : line.find(' ', space1 + 1);
    if (space2 == std::string_view::npos || line.find(' ', space2 + 1) != std::string_view::npos)
        return refused(400, "malformed request line");
    const std::string_view method = line.substr(0, space1);
    const std::string_view target = line.substr(space1 + 1, space2 - space1 - 1);
    const std::string_view version = line.substr(space2 + 1);
    if (method.empty() || method.size() > 16) return refused(400, "malformed request line");
    for (unsigned char c : method)
        if (c < 'A' || c > 'Z') return refused(400, "malformed request line");
    if (version != "HTTP/1.1" && version != "HTTP/1.0") {
        if (version.substr(0, 5) == "HTTP/") return refused(505, "this board speaks HTTP/1.1 and 1.0");
        return refused(400, "malformed request line");
    }
    if (target.empty() || target[0] != '/') return refused(400, "the target must be a path");
    for (unsigned char c : target)
        if (c <= 0x20 || c == 0x7F) return refused(400, "malformed request line");

    request.method = std::string(method);
    request.target = std::string(target);
    request.path.clear();
    const std::string_view raw_path = target.substr(0, target.find('?'));
    for (size_t i = 0; i < raw_path.size(); ++i) {
        if (raw_path[i] != '%') {
            request.path += raw_path[i];
            continue;
        }
        const int high = i + 2 < raw_path.size() ? hex_value(raw_path[i + 1]) : -1;
        const int low = i + 2 < raw_path.size() ? hex_value(raw_path[i + 2]) : -1;
        if (high < 0 || low < 0 || (high == 0 && low == 0))
            return refused(400, "bad percent escape in the path");
        request.path += static_cast<char>(high * 16 + low);
        i += 2;
    }

    request.headers.clear();
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::string_view header = lines[i];
        const size_t colon = header.find(':');
        if (colon == 0 || colon == std::string_view::npos) return refused(400, "malformed header");
        for (unsigned char c : header.substr(0, colon))
            if (!is_token_char(c)) return refused(400, "malformed header");
        std::string_view value = header.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
        for (unsigned char c : value)
            if ((c < 0x20 && c != '\t') || c == 0x7F) return refused(400, "malformed header");
        request.headers.emplace_back(lower(header.substr(0, colon)), std::string(value));
    }

    HeadParse p;
    p.kind = HeadParse::WHOLE;
    p.used = end;
    const bool http11 = version == "HTTP/1.1";
    if (http11 && request.header_values("host").size() != 1) return refused(400, "a request needs one Host");
    if (!request.header_values("transfer-encoding").empty())
        return refused(411, "send the body with a Content-Length (at most " +
                                std::to_string(limits.max_body / 1024) + " KB), not in chunks");
    const std::vector<std::string> lengths = request.header_values("content-length");
    if (!lengths.empty()) {
        for (const std::string& length : lengths) {
            if (length != lengths[0] || length.empty() || length.size() > 12 ||
                length.find_first_not_of("0123456789") != std::string::npos)
                return refused(400, "bad Content-Length");
        }
        const unsigned long long length = std::stoull(lengths[0]);
        if (length > limits.max_body)
            return refused(413, "a body is at most " + std::to_string(limits.max_body / 1024) + " KB");
        p.body_length = static_cast<size_t>(length);
    } else if (request.method == "POST" || request.method == "PUT" || request.method == "PATCH") {
        return refused(411, "send the body with a Content-Length (at most " +
                                std::to_string(limits.max_body / 1024) + " KB)");
    }
    const std::string expect = request.header("expect");
    if (!expect.empty()) {
        if (lower(expect) != "100-continue") return refused(417, "the only expectation met is 100-continue");
        p.expects_continue = http11;
    }
    p.keep_alive = http11 && !has_token(request.header("connection"), "close");
    return p;
}

// ---- The server ----

namespace {

struct Connection {
    // DRAINING: the last answer is out and the board's side shut; what the client still sends
    // is read and dropped for a moment, so that closing does not reset the connection before
    // the client has read the answer.
    enum Phase { READING, WORKING, WRITING, DRAINING };
    int fd = -1;
    uint64_t id = 0;
    std::string peer, key;
    bool bounded = true;  // counted against its address's bound
    Phase phase = READING;
    std::string in;
    size_t scanned = 0;  // bytes of `in` already looked at for a line end
    bool saw_newline = false;
    bool have_head = false;
    HeadParse head;
    HttpRequest request;
    bool continued = false;
    Clock::time_point request_deadline, idle_deadline, write_deadline, drain_deadline;
    size_t drained = 0;
    std::string out;
    std::shared_ptr<const std::string> out_body;
    size_t out_at = 0, body_at = 0;
    bool close_after = false;
    int served = 0;
};

void send_now(int fd, const std::string& bytes) {
    // Best effort on a socket that is about to be closed or that has room for a few bytes.
    const ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    (void)n;
}

std::string peer_address(const sockaddr_storage& address) {
    char text[INET6_ADDRSTRLEN] = "";
    if (address.ss_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(address).sin_addr, text, sizeof text);
    else if (address.ss_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(address).sin6_addr, text, sizeof text);
    std::string peer = text;
    // A v4 client on a dual-stack socket is known by its v4 address.
    if (peer.rfind("::ffff:", 0) == 0 && peer.find('.') != std::string::npos) peer = peer.substr(7);
    return peer;
}

}  // namespace

struct HttpServer::Impl {
    HttpLimits limits;
    Handler handler;
    std::vector<std::string> exempt;
    int listener = -1;
    int wake = -1;
    std::atomic<bool> stopping{false};

    // Workers: whole requests in, answers out.
    std::mutex lock;
    std::condition_variable work_ready;
    std::deque<std::pair<uint64_t, HttpRequest>> work;
    std::deque<std::pair<uint64_t, HttpResponse>> done;
    std::vector<std::thread> workers;
    bool workers_end = false;

    std::unordered_map<uint64_t, Connection> connections;
    std::unordered_map<std::string, size_t> per_address;
    uint64_t next_id = 1;
    Clock::time_point listener_rest{};

    void work_loop() {
        while (true) {
            std::pair<uint64_t, HttpRequest> job;
            {
                std::unique_lock<std::mutex> hold(lock);
                work_ready.wait(hold, [&] { return workers_end || !work.empty(); });
                if (work.empty()) return;
                job = std::move(work.front());
                work.pop_front();
            }
            HttpResponse response;
            try {
                response = handler(job.second);
            } catch (const std::exception& e) {
                board_log(job.second.peer + " " + job.second.method + " " + job.second.path +
                          ": failed: " + e.what());
                response = error_response(500, "the board failed to answer; try again later");
            } catch (...) {
                board_log(job.second.peer + " " + job.second.method + " " + job.second.path + ": failed");
                response = error_response(500, "the board failed to answer; try again later");
            }
            {
                std::lock_guard<std::mutex> hold(lock);
                done.emplace_back(job.first, std::move(response));
            }
            const uint64_t one = 1;
            const ssize_t n = write(wake, &one, sizeof one);
            (void)n;
        }
    }

    void close_connection(uint64_t id) {
        auto it = connections.find(id);
        if (it == connections.end()) return;
        Connection& c = it->second;
        close(c.fd);
        if (c.bounded && --per_address[c.key] == 0) per_address.erase(c.key);
        connections.erase(it);
    }

    // An answer the edge makes itself (a refusal, a timeout): sent, then the connection closed.
    void answer_and_close(Connection& c, HttpResponse response) {
        response.close = true;
        start_answer(c, std::move(response));
    }

    void start_answer(Connection& c, HttpResponse response) {
        const bool keep =
            !response.close && c.head.keep_alive && c.served + 1 < limits.max_requests && !stopping.load();
        const bool head_only = c.request.method == "HEAD";
        c.out = response_head(response, keep);
        c.out_body = nullptr;
        if (!head_only && response.status != 304) {
            if (response.shared_body)
                c.out_body = response.shared_body;
            else
                c.out += response.body;
        }
        c.out_at = c.body_at = 0;
        c.close_after = !keep;
        c.phase = Connection::WRITING;
        c.write_deadline = Clock::now() + limits.write_time;
    }

    void begin_request(Connection& c, Clock::time_point now) {
        c.phase = Connection::READING;
        c.have_head = false;
        c.continued = false;
        c.scanned = 0;
        c.saw_newline = false;
        c.head = HeadParse{};
        c.request = HttpRequest{};
        c.request_deadline = now + limits.request_time;
        c.idle_deadline = now + limits.idle_time;
    }

    // Takes a whole request out of what has arrived, if there is one; else refuses or waits.
    void take_request(Connection& c) {
        // Stray line ends between requests are allowed before a request line.
        size_t blank = 0;
        while (blank < c.in.size() && (c.in[blank] == '\r' || c.in[blank] == '\n')) ++blank;
        if (blank > 0) c.in.erase(0, blank);
        if (!c.have_head) {
            if (c.in.empty()) return;
            // The head is parsed again only when a new line has ended or it has grown past a
            // limit, so a client sending a byte at a time costs no more than one sending at once.
            const size_t newline = c.in.find('\n', c.scanned);
            if (newline != std::string::npos) c.saw_newline = true;
            const bool too_long =
                c.in.size() > limits.max_head || (!c.saw_newline && c.in.size() > limits.max_line);
            c.scanned = c.in.size();
            if (newline == std::string::npos && !too_long) return;
            c.request.peer = c.peer;
            c.head = parse_request_head(c.in, limits, c.request);
            if (c.head.kind == HeadParse::MORE) return;
            if (c.head.kind == HeadParse::REFUSED) {
                c.head.keep_alive = false;
                return answer_and_close(c, error_response(c.head.status, c.head.reason));
            }
            c.have_head = true;
            c.in.erase(0, c.head.used);
        }
        if (c.in.size() < c.head.body_length) {
            if (c.head.expects_continue && !c.continued) {
                send_now(c.fd, "HTTP/1.1 100 Continue\r\n\r\n");
                c.continued = true;
            }
            return;
        }
        c.request.body = c.in.substr(0, c.head.body_length);
        c.in.erase(0, c.head.body_length);
        c.phase = Connection::WORKING;
        {
            std::lock_guard<std::mutex> hold(lock);
            work.emplace_back(c.id, std::move(c.request));
        }
        work_ready.notify_one();
    }

    // Reads what has arrived, at most what the request can still need.
    bool read_some(Connection& c) {
        char buffer[16384];
        const size_t room = limits.max_head + limits.max_body + 4096;
        while (c.in.size() < room) {
            const ssize_t n = recv(c.fd, buffer, std::min(sizeof buffer, room - c.in.size()), 0);
            if (n > 0) {
                c.in.append(buffer, static_cast<size_t>(n));
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
            return false;  // closed or failed
        }
        return true;
    }

    // Reads and drops what the client still sends; false when it is time to close.
    bool drain(Connection& c) {
        char buffer[16384];
        while (c.drained < DRAIN_BYTES) {
            const ssize_t n = recv(c.fd, buffer, sizeof buffer, 0);
            if (n > 0) {
                c.drained += static_cast<size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
        }
        return false;
    }

    // Writes what the socket takes of `data` from `at`; true when all of it is out.
    static bool send_rest(int fd, const std::string& data, size_t& at, bool& failed) {
        while (at < data.size()) {
            const ssize_t n = send(fd, data.data() + at, data.size() - at, MSG_NOSIGNAL);
            if (n > 0) {
                at += static_cast<size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            failed = !(n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
            return false;
        }
        return true;
    }

    // Writes what the socket takes of the answer; true when the whole answer is out.
    bool write_some(Connection& c, bool& failed) {
        return send_rest(c.fd, c.out, c.out_at, failed) &&
               (!c.out_body || send_rest(c.fd, *c.out_body, c.body_at, failed));
    }

    void accept_all() {
        while (true) {
            sockaddr_storage address{};
            socklen_t size = sizeof address;
            const int fd =
                accept4(listener, reinterpret_cast<sockaddr*>(&address), &size, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EINTR || errno == ECONNABORTED) continue;
                // Out of descriptors: the rest wait in the backlog a while rather than spin.
                if (errno == EMFILE || errno == ENFILE)
                    listener_rest = Clock::now() + std::chrono::milliseconds(100);
                return;
            }
            const std::string peer = peer_address(address);
            const std::string key = address_key(peer);
            const bool bounded = std::find(exempt.begin(), exempt.end(), peer) == exempt.end();
            // At a bound, the newcomer gets a short answer and the connections already open go on.
            if (connections.size() >= limits.max_connections) {
                HttpResponse full =
                    error_response(503, "the board has too many connections; try again shortly");
                full.set("Retry-After", "5");
                send_now(fd, response_head(full, false) + full.body);
                close(fd);
                continue;
            }
            if (bounded && per_address[key] >= limits.max_per_address) {
                HttpResponse busy = error_response(503, "too many connections from your address");
                busy.set("Retry-After", "5");
                send_now(fd, response_head(busy, false) + busy.body);
                close(fd);
                continue;
            }
            if (bounded) ++per_address[key];
            Connection& c = connections[next_id];
            c.fd = fd;
            c.id = next_id++;
            c.peer = peer;
            c.key = key;
            c.bounded = bounded;
            begin_request(c, Clock::now());
        }
    }

    void collect_answers() {
        uint64_t count;
        const ssize_t n = read(wake, &count, sizeof count);
        (void)n;
        std::deque<std::pair<uint64_t, HttpResponse>> answers;
        {
            std::lock_guard<std::mutex> hold(lock);
            answers.swap(done);
        }
        for (auto& [id, response] : answers) {
            auto it = connections.find(id);
            if (it == connections.end()) continue;  // the client left before its answer
            start_answer(it->second, std::move(response));
            if (!serve_connection(it->second, 0, Clock::now())) close_connection(id);
        }
    }

    // Progress on one connection after poll said it may have some; false when it is to close.
    bool serve_connection(Connection& c, short events, Clock::time_point now) {
        if (c.phase == Connection::DRAINING) return drain(c);
        if (c.phase == Connection::READING && (events & (POLLIN | POLLHUP | POLLERR))) {
            const bool open = read_some(c);
            take_request(c);
            if (!open && c.phase == Connection::READING) return false;
        }
        if (c.phase == Connection::WRITING) {
            bool failed = false;
            if (write_some(c, failed)) {
                if (c.close_after) {
                    shutdown(c.fd, SHUT_WR);
                    c.phase = Connection::DRAINING;
                    c.drain_deadline = now + DRAIN_TIME;
                    return true;
                }
                ++c.served;
                begin_request(c, now);
                take_request(c);  // a request sent right behind the last one
                if (c.phase == Connection::WRITING) return serve_connection(c, 0, now);
            } else if (failed) {
                return false;
            }
        }
        return true;
    }

    // Connections past their deadline: a request not whole in time gets 408, an answer not taken
    // in time is dropped, an idle connection closed.
    void enforce_deadlines(Clock::time_point now) {
        std::vector<uint64_t> ended;
        for (auto& [id, c] : connections) {
            if (c.phase == Connection::READING) {
                const bool idle = c.in.empty() && !c.have_head;
                if (idle && (now >= c.idle_deadline || now >= c.request_deadline)) {
                    ended.push_back(id);
                } else if (!idle && now >= c.request_deadline) {
                    c.head.keep_alive = false;
                    answer_and_close(c, error_response(408, "the request did not arrive in time"));
                    bool failed = false;
                    write_some(c, failed);
                    ended.push_back(id);
                }
            } else if ((c.phase == Connection::WRITING && now >= c.write_deadline) ||
                       (c.phase == Connection::DRAINING && now >= c.drain_deadline)) {
                ended.push_back(id);
            }
        }
        for (uint64_t id : ended) close_connection(id);
    }

    Clock::time_point next_deadline(Clock::time_point now) const {
        Clock::time_point next = now + std::chrono::seconds(1);
        for (const auto& [id, c] : connections) {
            if (c.phase == Connection::READING)
                next = std::min(next, c.in.empty() && !c.have_head
                                          ? std::min(c.idle_deadline, c.request_deadline)
                                          : c.request_deadline);
            else if (c.phase == Connection::WRITING)
                next = std::min(next, c.write_deadline);
            else if (c.phase == Connection::DRAINING)
                next = std::min(next, c.drain_deadline);
        }
        return next;
    }

    void serve() {
        std::vector<pollfd> fds;
        std::vector<uint64_t> ids;
        while (true) {
            // Stopping: no one new is taken, idle connections close, and every request under way
            // is answered before the loop ends.
            if (stopping.load()) {
                if (listener >= 0) {
                    close(listener);
                    listener = -1;
                }
                std::vector<uint64_t> idle;
                for (const auto& [id, c] : connections)
                    if (c.phase == Connection::READING && c.in.empty() && !c.have_head) idle.push_back(id);
                for (uint64_t id : idle) close_connection(id);
                if (connections.empty()) return;
            }
            fds.clear();
            ids.clear();
            fds.push_back({wake, POLLIN, 0});
            fds.push_back({Clock::now() >= listener_rest ? listener : -1, POLLIN, 0});
            for (const auto& [id, c] : connections) {
                short events = 0;
                if (c.phase == Connection::READING || c.phase == Connection::DRAINING) events = POLLIN;
                if (c.phase == Connection::WRITING) events = POLLOUT;
                if (events == 0) continue;
                fds.push_back({c.fd, events, 0});
                ids.push_back(id);
            }
            const auto now = Clock::now();
            const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next_deadline(now) - now);
            const int ready =
                poll(fds.data(), fds.size(), static_cast<int>(std::max<int64_t>(1, wait.count() + 1)));
            if (ready < 0 && errno != EINTR) {
                board_log(std::string("poll failed: ") + std::strerror(errno));
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            const auto after = Clock::now();
            if (fds[0].revents & POLLIN) collect_answers();
            if (fds[1].revents & POLLIN) accept_all();
            for (size_t i = 2; i < fds.size(); ++i) {
                if (!fds[i].revents) continue;
                auto it = connections.find(ids[i - 2]);
                if (it == connections.end()) continue;
                // Whatever goes wrong with one connection (out of memory, say) ends that one.
                bool keep = false;
                try {
                    keep = serve_connection(it->second, fds[i].revents, after);
                } catch (const std::exception& e) {
                    board_log(it->second.peer + ": connection dropped: " + e.what());
                }
                if (!keep) close_connection(ids[i - 2]);
            }
            enforce_deadlines(after);
        }
    }
};

HttpServer::HttpServer(HttpLimits limits, int workers, Handler handler, std::vector<std::string> exempt)
    : impl_(std::make_unique<Impl>()) {
    impl_->limits = limits;
    impl_->handler = std::move(handler);
    impl_->exempt = std::move(exempt);
    impl_->wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    for (int i = 0; i < std::max(1, workers); ++i)
        impl_->workers.emplace_back([this] { impl_->work_loop(); });
}

HttpServer::~HttpServer() {
    {
        std::lock_guard<std::mutex> hold(impl_->lock);
        impl_->workers_end = true;
    }
    impl_->work_ready.notify_all();
    for (std::thread& t : impl_->workers) t.join();
    for (auto& [id, c] : impl_->connections) close(c.fd);
    if (impl_->listener >= 0) close(impl_->listener);
    if (impl_->wake >= 0) close(impl_->wake);
}

int HttpServer::bind(const std::string& host, int port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICHOST | AI_PASSIVE;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || !found) {
        errno = EINVAL;
        return -1;
    }
    const int fd = socket(found->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    int yes = 1;
    const bool bound = fd >= 0 && setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes) == 0 &&
                       ::bind(fd, found->ai_addr, found->ai_addrlen) == 0 && listen(fd, 512) == 0;
    freeaddrinfo(found);
    if (!bound) {
        const int error = errno;
        if (fd >= 0) close(fd);
        errno = error;
        return -1;
    }
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    impl_->listener = fd;
    return address.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6&>(address).sin6_port)
                                         : ntohs(reinterpret_cast<sockaddr_in&>(address).sin_port);
}

void HttpServer::serve() { impl_->serve(); }

void HttpServer::stop() {
    impl_->stopping = true;
    const uint64_t one = 1;
    const ssize_t n = write(impl_->wake, &one, sizeof one);
    (void)n;
}
