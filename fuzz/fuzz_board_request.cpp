// Fuzz target: any bytes as requests to the board, through its edge's reader (Beast's parser and
// the board's rules), its routes over a throwaway store and its answer writer. Whatever arrives,
// the reader takes no byte past its request, and every answer frames as sent: one line a header,
// the body its Content-Length says (none for HEAD), a JSON answer that parses; nothing throws.
#include <unistd.h>

#include <boost/beast/http.hpp>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "http.h"
#include "server.h"

namespace {

namespace http = boost::beast::http;

struct Fixture {
    std::unique_ptr<Store> store = open_sqlite_store(":memory:");
    std::unique_ptr<Board> board;
    Fixture() {
        BoardConfig config;
        config.sim = "/nonexistent/marvolt-sim";  // a check that cannot run: the board's own fault
        config.forked_checks = false;  // no simulator started beside the fuzzer
        config.rate_limit = 0;
        config.checks = 1;
        config.queue = 1;
        config.site = "/nonexistent/site";
        config.trusted_proxies = {"127.0.0.2"};
        board = std::make_unique<Board>(config, *store);
    }
};

// The answer as the edge writes it, read back by Beast's own response parser.
void check_answer(const HttpResponse& r, bool head_only) {
    if (r.status < 100 || r.status > 599) std::abort();
    const std::string bytes = answer_bytes(r, head_only, true);
    http::response_parser<http::string_body> parser;
    parser.skip(head_only);
    parser.eager(true);
    boost::beast::error_code ec;
    const size_t used = parser.put(boost::asio::buffer(bytes), ec);
    if (ec || !parser.is_done() || used != bytes.size()) std::abort();
    const auto& answer = parser.get();
    if (answer.result_int() != static_cast<unsigned>(r.status)) std::abort();
    // Every header line is one the board set (a client's byte never starts a header), plus Date,
    // Content-Length (but for a bodiless answer) and Connection.
    const size_t fields = static_cast<size_t>(std::distance(answer.begin(), answer.end()));
    if (fields != r.headers.size() + 3 - (r.status == 304 || r.status < 200 ? 1 : 0)) std::abort();
    if (!head_only && answer.body() != (r.status == 304 ? std::string() : r.content())) std::abort();
    for (const auto& [name, value] : r.headers)
        if (name == "Content-Type" && value == "application/json" && !nlohmann::json::accept(r.content()))
            std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Fixture fixture;
    if (size > 200000) return 0;
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    HttpLimits limits;
    // The bytes come in two reads, split where the first byte says: the reader's result must not
    // depend on where a read ended.
    const size_t split = size > 0 ? data[0] * size / 256 : 0;
    RequestReader reader(limits);
    size_t used = reader.take(bytes.substr(0, split));
    if (reader.state() == RequestReader::MORE) used += reader.take(bytes.substr(used));
    if (used > size) std::abort();
    if (reader.state() == RequestReader::REFUSED) {
        if (reader.status() < 400 || reader.status() > 505 || reader.reason().empty()) std::abort();
        check_answer(error_response(reader.status(), reader.reason()), reader.head_only());
        return 0;
    }
    if (reader.state() == RequestReader::MORE) return 0;
    HttpRequest& request = reader.request();
    if (request.body.size() > limits.max_body || request.target.empty() || request.target[0] != '/')
        std::abort();
    request.peer = size > 0 && data[0] % 2 ? "127.0.0.2" : "::1";
    if (reader.head_only() != (request.method == "HEAD")) std::abort();
    check_answer(fixture.board->handle(request), reader.head_only());
    // What follows the request is the next one's, read by a reader of its own.
    RequestReader next(limits);
    if (next.take(bytes.substr(used)) > size - used) std::abort();
    return 0;
}
