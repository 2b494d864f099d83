// The board's HTTP edge on Boost.Beast: connections, framing, sizes, deadlines and bounds, before
// any request reaches the board. I/O threads (one per core) do every read and write; handlers that
// may wait (on the store, a file, a check) run on workers, so a slow client or a long check holds a
// connection slot, never a thread that serves the others.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct HttpRequest {
    std::string method;
    std::string target;  // "/path?query" (an absolute-form target as its path and query)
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
    // A large body shared between answers (a file of the site, a page kept a moment), sent
    // instead of `body`.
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
    std::chrono::milliseconds write_time{10000};    // an answer the client takes nothing of this long
    std::chrono::milliseconds idle_time{5000};      // between requests on one connection
    int max_requests = 100;                         // on one connection
    size_t max_connections = 512;                   // open at once
    size_t max_per_address = 16;                    // open at once from one address (or IPv6 /64)
    int send_buffer = 0;  // the kernel's send buffer of a connection, in bytes; 0 for its own choice
};

// One request's bytes made a request by Beast's parser, under the board's limits and rules: line
// ends before a request line are skipped (never after its head), a head must use CR LF and no
// folded lines, a body needs a Content-Length (chunked ones are refused), and an absolute-form
// target is taken as its path when its host is the Host header.
class RequestReader {
public:
    enum State { MORE, WHOLE, REFUSED };
    explicit RequestReader(const HttpLimits& limits);
    ~RequestReader();
    RequestReader(const RequestReader&) = delete;

    // Takes what it can from the front of `data` (what has arrived and is not taken yet): the
    // bytes of this request and no more. How many it took.
    size_t take(std::string_view data);
    State state() const;
    // A byte of the request has come (line ends before it do not count).
    bool started() const;
    // The request line begins "HEAD ": its answer, a refusal too, has no body.
    bool head_only() const;
    // The head is whole and good, its body is still to come and the client waits to be told
    // to send it ("Expect: 100-continue").
    bool wants_continue() const;
    void continue_sent();
    bool keep_alive() const;            // the client lets the connection stay open
    int status() const;                 // when REFUSED
    const std::string& reason() const;  // when REFUSED
    HttpRequest& request();             // when WHOLE (its peer is the caller's to set)

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The answer as the edge sends it: status line, headers, Date, Content-Length (of the body a GET
// would get, also for HEAD), Connection, and the body unless `head_only`.
std::string answer_bytes(const HttpResponse& response, bool head_only, bool keep_alive);

// An answer with a one-line JSON error, as the edge sends its refusals.
HttpResponse error_response(int status, const std::string& reason);

const char* status_text(int status);

// Threads for the handlers: reads (the store, the site's files) and submissions (each may wait a
// whole check) apart, so reads never queue behind games.
struct HttpWorkers {
    int io = 1;  // threads that read and write the connections (never waiting on a handler)
    int reads = 4;
    int submissions = 1;
};

class HttpServer {
public:
    using Handler = std::function<HttpResponse(const HttpRequest&)>;
    // Answers on the I/O thread what needs no wait (an answer kept from a moment ago, shared);
    // none sends the request to a worker. Must never block.
    using QuickHandler = std::function<std::shared_ptr<const HttpResponse>(const HttpRequest&)>;
    // `exempt`: addresses whose connections are not bounded per address (trusted proxies).
    HttpServer(HttpLimits limits, HttpWorkers workers, Handler handler, QuickHandler quick = nullptr,
               std::vector<std::string> exempt = {});
    ~HttpServer();
    // Listens on host:port (port 0: any free one). The port taken, or -1 with errno's reason.
    int bind(const std::string& host, int port);
    // Serves until stop() is called (from any thread), then stops taking connections, answers
    // every request under way (each within its deadlines) and returns.
    void serve();
    void stop();

private:
    friend class HttpSession;  // one connection, in http.cpp
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
