// The board's HTTP edge: the reader of one request (Beast's parser under the board's rules), and
// against a real board, an answer's deadline that follows its progress, the caps that make room
// by closing the oldest idle connection, and the deadline of a wait for a request.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <future>
#include <thread>

#include "board_fixture.h"
#include "http.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Read {
    RequestReader::State state;
    int status;
    std::string target, path, body;
    size_t used;
    bool wants_continue;
    bool head_only;
};

Read read_request(const std::string& bytes, bool a_byte_at_a_time) {
    HttpLimits limits;
    RequestReader reader(limits);
    size_t used = 0;
    if (a_byte_at_a_time) {
        // What arrives is what was not taken yet and one byte more.
        for (size_t end = 1; end <= bytes.size() && reader.state() == RequestReader::MORE; ++end)
            used += reader.take(std::string_view(bytes).substr(used, end - used));
    } else {
        used = reader.take(bytes);
    }
    Read r{reader.state(), reader.status(), "", "", "", used, reader.wants_continue(), reader.head_only()};
    if (r.state == RequestReader::WHOLE) {
        r.target = reader.request().target;
        r.path = reader.request().path;
        r.body = reader.request().body;
    }
    return r;
}

// A TCP connection to the board from `from` (any address of 127.0.0.0/8), with a receive buffer
// of `receive_buffer` bytes when not 0.
int connect_from(int port, const std::string& from, int receive_buffer = 0) {
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (receive_buffer > 0) setsockopt(s, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, from.c_str(), &local.sin_addr);
    EXPECT_EQ(bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local), 0) << from;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    EXPECT_EQ(connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    return s;
}

void send_all(int s, const std::string& bytes) {
    EXPECT_EQ(send(s, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
}

// Reads until `wanted` bytes came, the connection closed or `wait` passed; what came.
std::string receive(int s, size_t wanted, std::chrono::milliseconds wait) {
    std::string got;
    const auto deadline = Clock::now() + wait;
    char buffer[16384];
    while (got.size() < wanted && Clock::now() < deadline) {
        pollfd p{s, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        const ssize_t n = recv(s, buffer, std::min(sizeof buffer, wanted - got.size()), 0);
        if (n <= 0) break;
        got.append(buffer, static_cast<size_t>(n));
    }
    return got;
}

// One whole answer on a connection kept open: its status, or 0 (none, or its body cut short).
int answer_status(int s) {
    std::string got;
    while (got.find("\r\n\r\n") == std::string::npos) {
        const std::string more = receive(s, 1, std::chrono::seconds(3));
        if (more.empty()) return 0;
        got += more;
    }
    const size_t length = got.find("Content-Length: ");
    const size_t body = got.find("\r\n\r\n") + 4;
    const size_t wanted = std::stoul(got.substr(length + 16));
    const size_t came = got.size() - body;
    if (came < wanted && receive(s, wanted - came, std::chrono::seconds(3)).size() < wanted - came) return 0;
    return std::atoi(got.c_str() + 9);
}

// True when the board has closed `s` (it reads the end, or a reset), within a second.
// A connection counts as idle once the board's I/O thread has run the end of its answer's write,
// which may come a moment after the client has read the whole answer (on a busy machine, after
// the client's next connection arrived). Nothing outside the board shows that moment: the tests
// of idle connections give it this long.
void let_the_answer_settle() { std::this_thread::sleep_for(std::chrono::milliseconds(200)); }

bool closed_by_board(int s) {
    char c;
    pollfd p{s, POLLIN, 0};
    return poll(&p, 1, 1000) == 1 && recv(s, &c, 1, MSG_DONTWAIT) <= 0;
}

}  // namespace

TEST(BoardEdgeReader, OneRequestsBytesWhateverTheReadsThatBroughtThem) {
    const std::string host = "Host: x\r\n";
    struct Case {
        const char* what;
        std::string bytes;
        RequestReader::State state;
        int status;
        const char* target = "";
        const char* path = "";
        const char* body = "";
        size_t left = 0;         // bytes after the request, not taken
        bool head_only = false;  // its answer, even a refusal, has no body
    } cases[] = {
        {"a plain GET", "GET /stage/1?x=%41 HTTP/1.1\r\n" + host + "\r\n", RequestReader::WHOLE, 0,
         "/stage/1?x=%41", "/stage/1", "", 0},
        {"an absolute-form target", "GET http://X/api/v1/boards/1?limit=2 HTTP/1.1\r\n" + host + "\r\n",
         RequestReader::WHOLE, 0, "/api/v1/boards/1?limit=2", "/api/v1/boards/1", "", 0},
        {"an absolute-form target with no path", "GET HTTPS://x?a=1 HTTP/1.1\r\n" + host + "\r\n",
         RequestReader::WHOLE, 0, "/?a=1", "/", "", 0},
        {"line ends before it, the next request after it",
         "\r\n\r\nGET / HTTP/1.1\r\n" + host + "\r\nGET / HTTP/1.1\r\n", RequestReader::WHOLE, 0, "/", "/",
         "", 16},
        {"a body of line ends, bytes after it",
         "POST /api/v1/scores HTTP/1.1\r\n" + host + "Content-Length: 4\r\n\r\n\r\n\r\nXXXXGET",
         RequestReader::WHOLE, 0, "/api/v1/scores", "/api/v1/scores", "\r\n\r\n", 7},
        {"a folded line", "GET / HTTP/1.1\r\n" + host + "X-A: 1\r\n 2\r\n\r\n", RequestReader::REFUSED, 400},
        {"LF-only lines, refused before the head could end", "GET / HTTP/1.1\nHost: x\n",
         RequestReader::REFUSED, 400},
        {"a request line over 8 KB, refused before it ends", "GET /" + std::string(9000, 'a'),
         RequestReader::REFUSED, 414},
        {"a head over 16 KB", "GET / HTTP/1.1\r\n" + host + "X-A: " + std::string(17000, 'a'),
         RequestReader::REFUSED, 431},
        {"chunked", "POST / HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
         RequestReader::REFUSED, 411},
        {"a length over the limit", "POST / HTTP/1.1\r\n" + host + "Content-Length: 65537\r\n\r\n",
         RequestReader::REFUSED, 413},
        {"an absolute-form target of another host", "GET http://y/ HTTP/1.1\r\n" + host + "\r\n",
         RequestReader::REFUSED, 400},
        {"a method no one knows", "BREW / HTTP/1.1\r\n" + host + "\r\n", RequestReader::REFUSED, 501},
        {"HTTP/3.0", "GET / HTTP/3.0\r\n" + host + "\r\n", RequestReader::REFUSED, 505},
        {"a version without its minor", "GET / HTTP/1\r\n" + host + "\r\n", RequestReader::REFUSED, 400},
        {"a version of two digits", "GET / HTTP/1.10\r\n" + host + "\r\n", RequestReader::REFUSED, 400},
        // A HEAD's refusal has no body, whichever rule refused it and wherever.
        {"a HEAD", "HEAD / HTTP/1.1\r\n" + host + "\r\n", RequestReader::WHOLE, 0, "/", "/", "", 0, true},
        {"a HEAD without Host", "HEAD / HTTP/1.1\r\n\r\n", RequestReader::REFUSED, 400, "", "", "", 0, true},
        {"a HEAD with a folded line", "HEAD / HTTP/1.1\r\n" + host + "X-A: 1\r\n 2\r\n\r\n",
         RequestReader::REFUSED, 400, "", "", "", 0, true},
        {"a HEAD with its request line over 8 KB", "HEAD /" + std::string(9000, 'a'), RequestReader::REFUSED,
         414, "", "", "", 0, true},
        {"a HEAD chunked", "HEAD / HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n\r\n",
         RequestReader::REFUSED, 411, "", "", "", 0, true},
        {"a HEAD of HTTP/2.0", "HEAD / HTTP/2.0\r\n" + host + "\r\n", RequestReader::REFUSED, 505, "", "", "",
         0, true},
        {"a HEADER method", "HEADER / HTTP/1.1\r\n" + host + "\r\n", RequestReader::REFUSED, 501},
        {"half a head", "GET / HTTP/1.1\r\nHo", RequestReader::MORE, 0},
    };
    for (const Case& c : cases) {
        for (const bool bytewise : {false, true}) {
            const Read r = read_request(c.bytes, bytewise);
            const std::string what = std::string(c.what) + (bytewise ? ", a byte at a time" : ", at once");
            EXPECT_EQ(r.state, c.state) << what;
            EXPECT_EQ(r.status, c.status) << what;
            EXPECT_EQ(r.head_only, c.head_only) << what;
            if (c.state != RequestReader::WHOLE) continue;
            EXPECT_EQ(r.target, c.target) << what;
            EXPECT_EQ(r.path, c.path) << what;
            EXPECT_EQ(r.body, c.body) << what;
            EXPECT_EQ(c.bytes.size() - r.used, c.left) << what;
        }
    }
    // The client waiting to be told to send its body is told only once the head is accepted.
    const std::string head = "POST /api/v1/scores HTTP/1.1\r\n" + host + "Expect: 100-continue\r\n";
    EXPECT_TRUE(read_request(head + "Content-Length: 4\r\n\r\n", false).wants_continue);
    EXPECT_FALSE(read_request(head + "Content-Length: 4\r\n\r\nABCD", false).wants_continue);
    EXPECT_FALSE(read_request(head + "Content-Length: 0\r\n\r\n", false).wants_continue);
    EXPECT_FALSE(read_request(head + "Content-Length: 99999\r\n\r\n", false).wants_continue);
}

// The request's deadline passes while the one I/O thread is held by another answer, and the
// request's last bytes came in that time: both are seen as the thread goes on, the request first.
// Its deadline is then no more, and its answer, too large to be sent at once, goes out whole.
TEST(BoardEdgeServer, ADeadlineSeenAfterItsRequestCameWholeLetsItsAnswerBe) {
    HttpLimits limits;
    limits.request_time = std::chrono::milliseconds(300);
    limits.send_buffer = 4096;
    std::promise<void> holding, release;
    std::shared_future<void> released = release.get_future().share();
    const auto big = std::make_shared<const std::string>(1 << 20, 'm');
    // Answered on the I/O thread: /hold holds it until released, /big is 1 MB, the rest empty.
    HttpServer server(
        limits, HttpWorkers{}, [](const HttpRequest&) { return error_response(404, "none"); },
        [&](const HttpRequest& q) {
            auto r = std::make_shared<HttpResponse>();
            if (q.path == "/hold") {
                holding.set_value();
                released.wait_for(std::chrono::seconds(5));
            }
            if (q.path == "/big") r->shared_body = big;
            return std::shared_ptr<const HttpResponse>(std::move(r));
        });
    const int port = server.bind("127.0.0.1", 0);
    ASSERT_GT(port, 0);
    std::thread serving([&] { server.serve(); });

    const int slow = connect_from(port, "127.0.0.1", 4096);
    send_all(slow, "GET /big HTTP/1.1\r\nHost: x\r\n");  // its deadline runs from here
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const int holder = connect_from(port, "127.0.0.1");
    send_all(holder, "GET /hold HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(holding.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
    send_all(slow, "\r\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(400));  // past its deadline
    release.set_value();

    EXPECT_EQ(answer_status(slow), 200) << "the answer was cut";
    send_all(slow, "GET /small HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(answer_status(slow), 200) << "the next request was taken for late";
    close(slow);
    close(holder);
    server.stop();
    serving.join();
}

class BoardEdge : public ::testing::Test {
protected:
    void SetUp() override { folder_ = temp_folder(); }
    void TearDown() override {
        board_.stop(SIGTERM);
        std::filesystem::remove_all(folder_);
    }
    void start(std::vector<std::string> options) {
        options.insert(options.end(), {"--db", "sqlite:" + folder_ + "/board.sqlite", "--rate-limit", "0",
                                       "--check-memory", std::to_string(MARVOLT_CHECK_MEMORY)});
        ASSERT_TRUE(board_.start(options)) << "the board did not start";
    }
    std::string folder_;
    BoardProcess board_;
};

TEST_F(BoardEdge, ASlowButSteadyReaderGetsAWholeFileAndOneThatStopsIsCut) {
    // 4 MB under /play/, a board whose send buffer is as small as a slow path keeps it, and a
    // client timeout of 1 s: the file takes about 4 s to read at 1 MB/s.
    std::filesystem::create_directory(folder_ + "/site");
    const std::string file(4 << 20, 'm');
    std::ofstream(folder_ + "/site/big.data", std::ios::binary) << file;
    setenv("MARVOLT_BOARD_SEND_BUFFER", "16384", 1);
    start({"--site", folder_ + "/site", "--client-timeout", "1"});
    unsetenv("MARVOLT_BOARD_SEND_BUFFER");
    const std::string request = "GET /play/big.data HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";

    const int steady = connect_from(board_.port(), "127.0.0.1", 16384);
    send_all(steady, request);
    const auto started = Clock::now();
    std::string got;
    while (Clock::now() - started < std::chrono::seconds(15)) {
        const std::string more = receive(steady, 16384, std::chrono::milliseconds(500));
        if (more.empty()) break;
        got += more;
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
    close(steady);
    EXPECT_GT(Clock::now() - started, std::chrono::seconds(2)) << "the reader was not slow";
    ASSERT_NE(got.find("\r\n\r\n"), std::string::npos);
    EXPECT_EQ(got.substr(got.find("\r\n\r\n") + 4), file) << got.size() << " bytes came";

    // One that takes the head and then nothing is cut once a second passes without progress.
    const int stalled = connect_from(board_.port(), "127.0.0.1", 16384);
    send_all(stalled, request);
    std::string head = receive(stalled, 16384, std::chrono::seconds(2));
    std::this_thread::sleep_for(std::chrono::seconds(3));
    head += receive(stalled, file.size(), std::chrono::seconds(5));
    close(stalled);
    EXPECT_LT(head.size(), file.size()) << "a reader that took nothing for 3 s got the whole file";
}

TEST_F(BoardEdge, AtACapTheOldestIdleConnectionMakesRoom) {
    start({"--max-per-address", "2", "--max-connections", "3"});
    const std::string get = "GET /api/v1/boards/1 HTTP/1.1\r\nHost: x\r\n\r\n";
    // Two connections from one address, each served and idle since.
    const int first = connect_from(board_.port(), "127.0.0.5");
    send_all(first, get);
    ASSERT_EQ(answer_status(first), 200);
    let_the_answer_settle();
    const int second = connect_from(board_.port(), "127.0.0.5");
    send_all(second, get);
    ASSERT_EQ(answer_status(second), 200);
    let_the_answer_settle();
    // A third from that address: the oldest idle one goes, the newcomer is served.
    const int third = connect_from(board_.port(), "127.0.0.5");
    send_all(third, get);
    EXPECT_EQ(answer_status(third), 200);
    let_the_answer_settle();
    EXPECT_TRUE(closed_by_board(first));
    // At the cap of all connections, the oldest idle one of any address makes room.
    const int other = connect_from(board_.port(), "127.0.0.6");
    send_all(other, get);
    EXPECT_EQ(answer_status(other), 200);
    let_the_answer_settle();
    const int another = connect_from(board_.port(), "127.0.0.7");
    send_all(another, get);
    EXPECT_EQ(answer_status(another), 200);
    let_the_answer_settle();
    EXPECT_TRUE(closed_by_board(second));
    send_all(third, get);
    EXPECT_EQ(answer_status(third), 200);
    let_the_answer_settle();
    // A connection that has sent nothing yet is no idle one: its wait has a deadline of its own
    // (line ends or not), and it may be a client whose first request is on its way. So once the
    // idle ones made room for three such, a newcomer is told to come back. It sent its request at
    // once: that is read and dropped, so the answer is no reset, and the connection still takes
    // bytes after it.
    std::vector<int> fresh;
    for (int i = 0; i < 3; ++i)
        fresh.push_back(connect_from(board_.port(), "127.0.0." + std::to_string(20 + i)));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const int late = connect_from(board_.port(), "127.0.0.30");
    send_all(late, get);
    const std::string refused = receive(late, 4096, std::chrono::seconds(2));
    EXPECT_EQ(refused.rfind("HTTP/1.1 503", 0), 0u) << refused;
    EXPECT_NE(refused.find("Retry-After: 5"), std::string::npos) << refused;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(send(late, get.data(), get.size(), MSG_NOSIGNAL), static_cast<ssize_t>(get.size()))
        << "the refused connection was reset: " << strerror(errno);
    for (int s : fresh) close(s);
    for (int s : {first, second, third, other, another, late}) close(s);
}

TEST_F(BoardEdge, LineEndsBeforeARequestDoNotKeepAConnectionOpen) {
    // Idle connections close after 2 s here. A client that sends a line end every half second and
    // never a request is closed as a quiet one is, on its first wait and after an answer.
    start({"--client-timeout", "2"});
    const std::string get = "GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n";
    for (const bool served : {false, true}) {
        const int s = connect_from(board_.port(), "127.0.0.1");
        if (served) {
            send_all(s, get);
            ASSERT_EQ(answer_status(s), 200);
        }
        const auto waiting = Clock::now();
        bool closed = false;
        for (int i = 0; i < 12 && !closed; ++i) {
            send(s, "\r\n", 2, MSG_NOSIGNAL);
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            char c;
            const ssize_t n = recv(s, &c, 1, MSG_DONTWAIT);
            closed = n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
        }
        EXPECT_TRUE(closed) << (served ? "after an answer" : "before a first request");
        EXPECT_LT(Clock::now() - waiting, std::chrono::seconds(4));
        close(s);
    }
}
