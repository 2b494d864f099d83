// Fuzz target: any bytes as a request to the board, through its own head parser and routes over a
// throwaway store. Whatever arrives, the board answers with a status and headers that are each
// one line, and a JSON answer that parses; nothing throws.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "http.h"
#include "server.h"

namespace {

struct Fixture {
    std::unique_ptr<Store> store = open_sqlite_store(":memory:");
    std::unique_ptr<Board> board;
    Fixture() {
        BoardConfig config;
        config.sim = "/nonexistent/marvolt-sim";  // a check that cannot run: the board's own fault, 500
        config.rate_limit = 0;
        config.checks = 1;
        config.queue = 1;
        config.site = "/nonexistent/site";
        config.trusted_proxies = {"127.0.0.2"};
        board = std::make_unique<Board>(config, *store);
    }
};

void check_answer(const HttpResponse& r) {
    if (r.status < 100 || r.status > 599) std::abort();
    const std::string head = response_head(r, true);
    // Every header line ends where it should: no client byte starts a header or a body.
    size_t lines = 0;
    for (size_t at = head.find("\r\n"); at != std::string::npos; at = head.find("\r\n", at + 2)) ++lines;
    // The status line, the headers, Content-Length (but for a bodiless answer), Connection, blank.
    if (lines != r.headers.size() + 4 - (r.status == 304 || r.status < 200 ? 1 : 0)) std::abort();
    for (const auto& [name, value] : r.headers)
        if (value.find_first_of("\r\n") != std::string::npos && head.find(value) != std::string::npos)
            std::abort();
    for (const auto& [name, value] : r.headers)
        if (name == "Content-Type" && value == "application/json" && !nlohmann::json::accept(r.content()))
            std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Fixture fixture;
    if (size > 200000) return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    HttpLimits limits;
    HttpRequest request;
    request.peer = size > 0 && data[0] % 2 ? "127.0.0.2" : "::1";
    const HeadParse head = parse_request_head(bytes, limits, request);
    if (head.kind == HeadParse::REFUSED) {
        if (head.status < 400 || head.status > 505 || head.reason.empty()) std::abort();
        check_answer(error_response(head.status, head.reason));
        return 0;
    }
    if (head.kind == HeadParse::MORE) return 0;
    if (head.used > bytes.size() || head.body_length > limits.max_body) std::abort();
    request.body = std::string(bytes.substr(head.used, head.body_length));
    check_answer(fixture.board->handle(request));
    return 0;
}
