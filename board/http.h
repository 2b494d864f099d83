// The board's HTTP edge: connections, framing, sizes, deadlines and bounds, before any request
// reaches the board. One thread reads and writes every connection without blocking, so a slow
// client holds a connection slot, never a thread; whole requests go to a pool of workers.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct HttpRequest {
    std::string method;
    std::string target;  // as sent: "/path?query"
    std::string path;    // the target's path, percent-decoded (any bytes; never echo it raw)
    std::vector<std::pair<std::string, std::string>> headers;  // names in lower case, in order
    std::string body;
    std::string peer;  // the connection's address, "127.0.0.1" or "::1"

    // The value of the last header of that (lower-case) name; "" when none.
    std::string header(std::string_view name) const;
    // Every value of that header, in the order sent.
    std::vector<std::string> header_values(std::string_view name) const;
};

struct HttpResponse {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // A large body shared between answers (a file of the site), sent instead of `body`.
    std::shared_ptr<const std::string> shared_body;
    bool close = false;  // hang up after this answer

    void set(std::string name, std::string value);
    const std::string& content() const { return shared_body ? *shared_body : body; }
};

struct HttpLimits {
    size_t max_line = 8 * 1024;                     // request line
    size_t max_head = 16 * 1024;                    // request line and headers together
    size_t max_headers = 64;                        // header lines
    size_t max_body = 64 * 1024;                    // Content-Length
    std::chrono::milliseconds request_time{10000};  // the whole request, first byte to last
    std::chrono::milliseconds write_time{10000};    // the whole answer
    std::chrono::milliseconds idle_time{5000};      // between requests on one connection
    int max_requests = 100;                         // on one connection
    size_t max_connections = 512;                   // open at once
    size_t max_per_address = 16;                    // open at once from one address (or IPv6 /64)
};

// How a request's head parsed: whole (with how much of the buffer it took), not all here yet, or
// refused with the status to answer.
struct HeadParse {
    enum Kind { WHOLE, MORE, REFUSED } kind = MORE;
    size_t used = 0;          // bytes of the head, blank line included
    size_t body_length = 0;   // from Content-Length
    bool keep_alive = false;  // the client allows the connection to stay open
    bool expects_continue = false;
    int status = 0;      // when REFUSED
    std::string reason;  // when REFUSED
};

// Parses the head at the start of `data` into `request` (method, target, path, headers).
HeadParse parse_request_head(std::string_view data, const HttpLimits& limits, HttpRequest& request);

// The answer's head as sent: status line, headers, Content-Length (of the body a GET would get,
// also for HEAD), Connection, blank line.
std::string response_head(const HttpResponse& response, bool keep_alive);

// An answer with a one-line JSON error, as the edge sends its refusals.
HttpResponse error_response(int status, const std::string& reason);

const char* status_text(int status);

class HttpServer {
public:
    using Handler = std::function<HttpResponse(const HttpRequest&)>;
    // `exempt`: addresses whose connections are not bounded per address (trusted proxies).
    HttpServer(HttpLimits limits, int workers, Handler handler, std::vector<std::string> exempt = {});
    ~HttpServer();
    // Listens on host:port (port 0: any free one). The port taken, or -1 with errno's reason.
    int bind(const std::string& host, int port);
    // Serves until stop() is called (from any thread), then stops taking connections, answers
    // every request under way (each within its deadlines) and returns.
    void serve();
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
