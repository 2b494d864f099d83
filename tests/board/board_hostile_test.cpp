// The board against what an attacker sends: requests framed to hurt, slow clients, copies of the
// games it keeps, files built to cost, and forwarded addresses. After each, the board must still
// answer a plain read within a second.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <filesystem>
#include <future>
#include <iterator>
#include <map>
#include <thread>

#include "board_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;

// A TCP connection to the board from `from` (any address of 127.0.0.0/8).
int connect_from(int port, const std::string& from = "127.0.0.1") {
    // Close-on-exec keeps the descriptor out of programs the test process starts later, which
    // could otherwise hold the connection open after the test closed it.
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays 0, so the kernel picks a free one. The address matters: it is the peer the
    // board sees, and so how a test plays several clients from one machine.
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, from.c_str(), &local.sin_addr);
    // Failures here and at the connect are recorded without ending the test, and the descriptor is
    // returned all the same. The caller has to close it.
    if (bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) ADD_FAILURE() << "bind " << from;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    if (connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) ADD_FAILURE() << "connect";
    return s;
}

// What arrives on `s` until it closes or `wait` passes.
std::string read_until_closed(int s, std::chrono::milliseconds wait) {
    std::string answer;
    // The deadline is checked between polls of at most 50 ms, so a peer that keeps sending cannot
    // hold the loop past it. The caller cannot tell a close from a timeout: both return what had
    // arrived, which may be "". The socket is left open.
    const auto deadline = Clock::now() + wait;
    char buffer[4096];
    while (Clock::now() < deadline) {
        pollfd p{s, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        const ssize_t n = recv(s, buffer, sizeof buffer, 0);
        // 0 is an orderly close and a negative value an error such as a reset. Either way the
        // bytes received earlier are still returned.
        if (n <= 0) break;
        answer.append(buffer, static_cast<size_t>(n));
    }
    return answer;
}

// Sends `request` whole (as far as the board takes it) and reads the answer.
std::string exchange(int port, const std::string& request, const std::string& from = "127.0.0.1") {
    const int s = connect_from(port, from);
    size_t sent = 0;
    while (sent < request.size()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error; the SIGPIPE it replaces
        // would end the whole test process. The error is no failure here, since the board may
        // refuse a request before taking all of it, and its answer is still to be read.
        const ssize_t n = send(s, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
    }
    // Closes the sending half alone: the board sees the end of the request, while its answer can
    // still come back.
    shutdown(s, SHUT_WR);
    std::string answer = read_until_closed(s, std::chrono::seconds(5));
    close(s);
    return answer;
}

// The status of the first response in `answer`. "HTTP/1.1 " is 9 characters, so for "HTTP/1.1 404
// Not Found" the number is read from offset 9 and ends at the blank: 404. An empty answer, or one
// that opens in another way, gives 0, which no case expects.
int status_of(const std::string& answer) {
    return answer.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(answer.c_str() + 9) : 0;
}

// What follows the first blank line, the 4 bytes of "\r\n\r\n" skipped; "" when the head never
// ended. With several responses in `answer`, the later ones would be part of this body.
std::string body_of(const std::string& answer) {
    const size_t at = answer.find("\r\n\r\n");
    return at == std::string::npos ? "" : answer.substr(at + 4);
}

// Running, not only waiting to be reaped.
bool alive(pid_t pid) {
    // The third field of the line is the state: Z is a zombie, X a dead process. A process already
    // reaped has no such file, so the reads fail and the result is false. A kill with signal 0
    // would not do here, as it succeeds on a zombie.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string id, name, state;
    return static_cast<bool>(stat >> id >> name >> state) && state != "Z" && state != "X";
}

// Resident memory in KB, from a line such as "VmRSS:     5120 kB": stol skips the blanks after the
// 6 characters of the label and stops at the unit, giving 5120. It is -1 when the process or the
// line is not there.
long resident_kb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

}  // namespace

// Each test gets a fresh fixture, and so a folder, a database and a board of its own. SetUp does
// not start the board, because the tests need different options: a test calls start() first, and
// expect_serving() after the harm it tried.
class BoardHostile : public ::testing::Test {
protected:
    void SetUp() override { folder_ = temp_folder(); }
    void TearDown() override {
        // The board goes first, as its database is in the folder removed next. After a test that
        // stopped the board itself this returns at once, because stop() has cleared the pid.
        board_.stop(SIGTERM);
        std::string command = "rm -rf " + folder_;
        if (system(command.c_str()) != 0) ADD_FAILURE() << "cannot remove " << folder_;
    }
    void start(std::vector<std::string> options = {}) {
        // The database is SQLite even when the other tests run over PostgreSQL. A test's own
        // options come after these, so one that repeats an option, as the proxy test does with
        // --rate-limit, relies on the later value winning.
        std::vector<std::string> all = {"--db",           "sqlite:" + folder_ + "/board.sqlite",
                                        "--rate-limit",   "0",
                                        "--check-memory", std::to_string(MARVOLT_CHECK_MEMORY)};
        all.insert(all.end(), options.begin(), options.end());
        ASSERT_TRUE(board_.start(all)) << "the board did not start";
    }
    // The board is up and answers a plain read within a second.
    void expect_serving(const std::string& after) {
        // running() asks waitpid without blocking, so a crash is reported as such and not as a
        // failed read. The ASSERT leaves this helper, not the test that called it.
        ASSERT_TRUE(board_.running()) << "the board is gone after " << after;
        // The clock covers connecting and reading together. The two timeouts below are a second
        // each, so without this a read that used most of both would still pass.
        const auto started = Clock::now();
        httplib::Client c("127.0.0.1", board_.port());
        c.set_connection_timeout(1);
        c.set_read_timeout(1);
        auto r = c.Get("/api/v1/boards/1");
        EXPECT_TRUE(r && r->status == 200) << "no plain read after " << after;
        EXPECT_LT(Clock::now() - started, std::chrono::seconds(1)) << after;
    }
    std::string folder_;
    BoardProcess board_;
};

TEST_F(BoardHostile, FramingAndBytesThatOnceHurtGetAClearRefusal) {
    start();
    const std::string replay = golden(1);
    const std::string post = "POST /api/v1/scores?name=Ace HTTP/1.1\r\nHost: x\r\n";
    std::string version_not_utf8 = replay;
    // "\ngame " is 6 characters, so the replacement starts right after it: five bytes become FF
    // FE, neither of which can occur in UTF-8. The case below takes its Content-Length from the
    // changed text, so the framing is right and the content alone is at fault.
    version_not_utf8.replace(version_not_utf8.find("\ngame ") + 6, 5, "\xff\xfe");
    struct Case {
        const char* what;
        std::string request;
        int status;
    } cases[] = {
        {"a path that is not UTF-8", "GET /%FF HTTP/1.1\r\nHost: x\r\n\r\n", 404},
        {"a path with a control byte", "GET /%1B%5B2J HTTP/1.1\r\nHost: x\r\n\r\n", 404},
        {"another method on a path that is not UTF-8", "DELETE /%FF%FE HTTP/1.1\r\nHost: x\r\n\r\n", 405},
        {"a NUL in the path", "GET /a%00b HTTP/1.1\r\nHost: x\r\n\r\n", 400},
        {"chunked", post + "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n", 411},
        {"chunked and a length", post + "Transfer-Encoding: chunked\r\nContent-Length: 5\r\n\r\nhello", 411},
        {"no length, HTTP/1.0", "POST /api/v1/scores?name=Ace HTTP/1.0\r\n\r\n" + replay, 411},
        {"no length, HTTP/1.1", post + "\r\n" + replay, 411},
        {"a length over the limit", post + "Content-Length: 10485760\r\n\r\n", 413},
        {"two lengths that differ", post + "Content-Length: 5\r\nContent-Length: 6\r\n\r\nhello!", 400},
        {"a length that is not a number", post + "Content-Length: 5x\r\n\r\nhello", 400},
        {"a request line of 20 KB", "GET /" + std::string(20000, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n", 414},
        {"a header of 20 KB", "GET / HTTP/1.1\r\nHost: x\r\nX-A: " + std::string(20000, 'a') + "\r\n\r\n",
         431},
        {"200 headers",
         "GET / HTTP/1.1\r\nHost: x\r\n" +
             [] {
                 std::string h;
                 // These lines run from "X-0: 1" to "X-199: 1" and come to 1,890 bytes in all, far
                 // less than the single header of 20 KB above. It is their number that has to be
                 // refused, with the same 431.
                 for (int i = 0; i < 200; ++i) h += "X-" + std::to_string(i) + ": 1\r\n";
                 return h;
             }() +
             "\r\n",
         431},
        {"a folded header", "GET / HTTP/1.1\r\nHost: x\r\nX-A: 1\r\n  2\r\n\r\n", 400},
        {"a bare CR in a header", "GET / HTTP/1.1\r\nHost: x\r\nX-A: 1\r2\r\n\r\n", 400},
        {"no Host", "GET / HTTP/1.1\r\n\r\n", 400},
        {"HTTP/2.0", "GET / HTTP/2.0\r\nHost: x\r\n\r\n", 505},
        {"bytes of another protocol", "\x16\x03\x01\x02\x01\xfc\x03\x03\r\n\r\n", 400},
        {"an absolute target", "GET http://evil.example/ HTTP/1.1\r\nHost: x\r\n\r\n", 400},
        {"an expectation not met", post + "Expect: 200-ok\r\nContent-Length: 5\r\n\r\nhello", 417},
        {"a replay whose version is not UTF-8",
         post + "Content-Length: " + std::to_string(version_not_utf8.size()) + "\r\n\r\n" + version_not_utf8,
         422},
        {"a name that is not UTF-8",
         "POST /api/v1/scores?name=%FF%FE HTTP/1.1\r\nHost: x\r\nContent-Length: " +
             std::to_string(replay.size()) + "\r\n\r\n" + replay,
         422},
    };
    for (const Case& c : cases) {
        // A new connection for each case, since a refusal may close the one it came on.
        const std::string answer = exchange(board_.port(), c.request);
        EXPECT_EQ(status_of(answer), c.status) << c.what << ": " << answer.substr(0, 300);
        const std::string body = body_of(answer);
        // A 404 may carry something other than JSON and is then not looked into. The other
        // refusals, and a 404 that opens with "{", must be an object with a text under "error".
        if (c.status != 404 || body.rfind("{", 0) == 0) {
            // With exceptions off, a body that is no JSON gives a discarded value. is_object() is
            // then false and the expectation fails with the body shown, where a throw would end
            // the test before the remaining cases.
            const json j = json::parse(body, nullptr, false);
            EXPECT_TRUE(j.is_object() && j["error"].is_string()) << c.what << ": " << body;
        }
        // Nothing of the path is echoed back.
        EXPECT_EQ(answer.find('\xff'), std::string::npos) << c.what;
        // "/%1B%5B2J" decodes to the escape byte and "[2J", which clears a terminal's screen. It
        // must not come back in an answer that someone may print.
        EXPECT_EQ(answer.find("\x1b["), std::string::npos) << c.what;
        expect_serving(c.what);
    }
}

TEST_F(BoardHostile, BodiesOfAnyFramingStayWithinTheLimit) {
    start();
    // Taken before any body is sent, so that the comparison at the end shows growth and not the
    // board's usual size.
    const long before = resident_kb(board_.pid());
    // 200 MB in chunks, as fast as the board takes them: refused at the head, the rest dropped.
    const int s = connect_from(board_.port());
    const std::string head =
        "POST /api/v1/scores?name=Ace HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n";
    send(s, head.data(), head.size(), MSG_NOSIGNAL);
    // The chunk's length is written in hex: "10000" is 0x10000, or 65,536 bytes, the size of the
    // data after it.
    const std::string chunk = "10000\r\n" + std::string(0x10000, 'x') + "\r\n";
    size_t sent = 0;
    const auto until = Clock::now() + std::chrono::seconds(20);
    // Three ways out: 200 MB sent, 20 s gone, or a failed send once the board has closed the
    // connection. The last is the one wanted, and the check on `sent` below tells it from the
    // first.
    while (sent < (200u << 20) && Clock::now() < until) {
        const ssize_t n = send(s, chunk.data(), chunk.size(), MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
    }
    close(s);
    // The bound is well above zero because socket buffers, and what the board reads and drops
    // before it closes, count as sent too.
    EXPECT_LT(sent, 32u << 20) << "the board read on past its refusal";
    // A length-less HTTP/1.0 body of 20 MB: the same.
    const std::string old = "POST /api/v1/scores?name=Ace HTTP/1.0\r\n\r\n" + std::string(20 << 20, 'x');
    EXPECT_EQ(status_of(exchange(board_.port(), old)), 411);
    const long after = resident_kb(board_.pid());
    // The figures are in KB, so 16 * 1024 is 16 MB. That is less than the 20 MB body just sent, so
    // a board that still held that body whole would go over it.
    EXPECT_LT(after - before, 16 * 1024) << before << " KB before, " << after << " KB after";
    expect_serving("200 MB of chunks");
}

TEST_F(BoardHostile, SlowClientsDoNotTakeTheBoardFromOthers) {
    start({"--client-timeout", "3"});
    // Sixty clients trickle a header a byte at a time from one address; reads go on from another.
    // Those over the bound of one address are told so as they connect.
    std::vector<int> slow;
    int turned_away = 0;
    for (int i = 0; i < 60; ++i) {
        const int s = connect_from(board_.port(), "127.0.0.2");
        // A connection turned away returns as soon as it is closed. One that is kept says nothing
        // and uses up the 100 ms, so the sixteen kept ones take about 1.6 s.
        const std::string answer = read_until_closed(s, std::chrono::milliseconds(100));
        if (status_of(answer) == 503) {
            ++turned_away;
            close(s);
        } else {
            slow.push_back(s);
        }
    }
    // One address may hold 16 connections under the options given here, so 44 of the 60 are
    // refused. A change of that bound has to be made here and in the count of timeouts below.
    EXPECT_EQ(turned_away, 60 - 16);
    const std::string trickle = "GET / HTTP/1.1\r\nHost: x\r\nX-Slow: ";
    const auto started = Clock::now();
    for (size_t at = 0; at < 6; ++at) {
        // The result is ignored on purpose: the board may already have cut some of these off.
        for (int s : slow) send(s, &trickle[at], 1, MSG_NOSIGNAL);
        expect_serving("sixty clients trickling");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    // The rest are cut off at the deadline of a whole request, however they spread their bytes.
    int timed_out = 0;
    for (int s : slow) {
        // The deadlines run side by side while the sockets are read one after another, so the
        // first wait covers most of the time for all. That is why 12 s is enough for sixteen
        // clients with a timeout of 3 s.
        if (status_of(read_until_closed(s, std::chrono::seconds(6))) == 408) ++timed_out;
        close(s);
    }
    EXPECT_EQ(timed_out, 16);
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(12));
    expect_serving("the slow clients' end");
}

TEST_F(BoardHostile, AtTheConnectionBoundNewcomersAreToldToComeBack) {
    start({"--max-connections", "8", "--client-timeout", "2"});
    std::vector<int> held;
    for (int i = 0; i < 8; ++i)
        held.push_back(connect_from(board_.port(), "127.0.0." + std::to_string(10 + i)));
    // connect() returns once the kernel has the connection, which can be before the board accepts
    // it. The pause lets the board count all eight, and stays well under the 2 s after which it
    // may drop silent ones.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // The newcomer is answered as it connects, before it has sent a byte.
    const int newcomer = connect_from(board_.port());
    const std::string answer = read_until_closed(newcomer, std::chrono::seconds(2));
    close(newcomer);
    EXPECT_EQ(status_of(answer), 503) << answer;
    EXPECT_NE(answer.find("Retry-After: "), std::string::npos);
    for (int s : held) close(s);
    // The board has to notice the closed connections first; a read sent too early could still meet
    // the 503.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    expect_serving("the bound reached and left");
}

TEST_F(BoardHostile, KeepAlivePipeliningAndContinueWork) {
    start();
    // Two requests in one write, answered in order on the same connection.
    const std::string two =
        "GET /api/v1/boards/1 HTTP/1.1\r\nHost: x\r\n\r\nGET /api/v1/boards/2 HTTP/1.1\r\nHost: "
        "x\r\nConnection: close\r\n\r\n";
    const std::string answers = exchange(board_.port(), two);
    // The search starts at 1 to pass over the first response's own status line at 0. Looking for
    // stage 2 from this offset on is what proves the order of the answers.
    const size_t second = answers.find("HTTP/1.1 200", 1);
    ASSERT_NE(second, std::string::npos) << answers;
    EXPECT_NE(answers.find("\"stage\":1"), std::string::npos);
    EXPECT_NE(answers.find("\"stage\":2", second), std::string::npos);
    // A client that waits for 100 Continue before its body gets it.
    const std::string replay = golden(1);
    const int s = connect_from(board_.port());
    const std::string head =
        "POST /api/v1/scores?name=Ace HTTP/1.1\r\nHost: x\r\nConnection: close\r\nExpect: "
        "100-continue\r\nContent-Length: " +
        std::to_string(replay.size()) + "\r\n\r\n";
    // The head goes out alone. The body is held back until the interim answer has come, as a
    // client that sends Expect does.
    send(s, head.data(), head.size(), MSG_NOSIGNAL);
    char buffer[64] = {};
    pollfd p{s, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 2000), 1);
    // One byte less than the buffer, which was zeroed, so the text stays terminated for the
    // comparison below. The interim answer is 25 bytes and fits.
    ASSERT_GT(recv(s, buffer, sizeof buffer - 1, 0), 0);
    EXPECT_EQ(std::string(buffer).rfind("HTTP/1.1 100 Continue\r\n\r\n", 0), 0u) << buffer;
    send(s, replay.data(), replay.size(), MSG_NOSIGNAL);
    // The 100 was already taken off the socket above, so status_of finds the final status first.
    const std::string answer = read_until_closed(s, std::chrono::seconds(10));
    close(s);
    EXPECT_EQ(status_of(answer), 201) << answer;
}

TEST_F(BoardHostile, EveryCopyOfAGameOnTheBoardIsThatEntry) {
    start();
    const std::string replay = golden(1);
    Answer first = submit(board_, "?name=Ace", replay);
    ASSERT_EQ(first.status, 201) << first.body.dump();
    // The first key run split in two, every key written with leading zeros or in capitals, line
    // ends of another system: the same passes, the same game.
    const std::string split = first_run_split(replay);
    // The start of the line after "keys", where the first run stands. Inserting "000" there turns
    // a run like "10*258" into "00010*258", the same number in hex.
    const size_t runs = replay.find('\n', replay.find("\nkeys ") + 1) + 1;
    std::string zeros = replay;
    zeros.insert(runs, "000");
    std::string crlf;
    for (char c : replay) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    const size_t checks = replay.find('\n', replay.find("\nchecks ") + 1) + 1;
    std::string capitals = replay;
    // This copy changes the lines between the "checks" heading and the "end" line. Capitals keep
    // the length, so the offset of "\nend " stays the same while the loop looks it up again.
    for (size_t i = checks; i < capitals.find("\nend "); ++i)
        capitals[i] = static_cast<char>(toupper(capitals[i]));
    for (const auto& [what, copy] :
         {std::pair{"a run split", split}, {"zeros", zeros}, {"CRLF", crlf}, {"capitals", capitals}}) {
        // A copy equal to the original would be recognised whatever its spelling, and the case
        // would show nothing.
        ASSERT_NE(copy, replay) << what;
        Answer a = submit(board_, "?name=Thief", copy);
        // 201 is the answer to a new entry, 200 to one already there. The id must be the first
        // sender's, although another name came with the copy.
        EXPECT_EQ(a.status, 200) << what << ": " << a.body.dump();
        EXPECT_EQ(a.body["id"], first.body["id"]) << what;
    }
    // A key the game never records is no copy but no game either.
    std::string unrecorded = replay;
    // The mask before the star is replaced and the count kept: "10*258" becomes "100*258".
    unrecorded.replace(runs, replay.find('*', runs) - runs, "100");
    EXPECT_EQ(submit(board_, "?name=Thief", unrecorded).status, 422);
    EXPECT_EQ(get_json(board_, "/api/v1/boards/1").body["entries"].size(), 1u);
}

TEST_F(BoardHostile, AFileCannotCostMoreThanItsPasses) {
    start();
    std::string replay = golden(1);
    // "\nrandom " is 8 characters, so `at` is the first number on that line. Everything from there
    // to the line's end is replaced below.
    const size_t at = replay.find("\nrandom ") + 8;
    const size_t end = replay.find('\n', at);
    const std::string seed = replay.substr(at, replay.find(' ', at) - at);
    struct Case {
        // Kept as text because the values need not fit an int: 4294967296 is 2^32, one more than
        // 32 unsigned bits hold, and 4000000000 fits unsigned but not signed.
        const char* draws;
        int status;
    } cases[] = {{"4000000000", 422}, {"4294967296", 422}, {"16777217", 422}};
    for (const Case& c : cases) {
        std::string costly = replay;
        costly.replace(at, end - at, "777 " + std::string(c.draws));
        const auto started = Clock::now();
        Answer a = submit(board_, "?name=Ace", costly);
        EXPECT_EQ(a.status, c.status) << c.draws << ": " << a.body.dump();
        // The status alone would not do: a board that first made billions of draws could refuse as
        // well, but late.
        EXPECT_LT(Clock::now() - started, std::chrono::seconds(1)) << c.draws;
    }
    expect_serving("costly files");
}

TEST_F(BoardHostile, OnlyTrustedProxiesSpeakForTheirClients) {
    start({"--rate-limit", "1", "--trusted-proxy", "127.0.0.2"});
    int game = 0;
    auto from = [&](const std::string& peer, const std::string& forwarded) {
        // Each request sends another of the recorded games, 1 to 9. A game sent twice would be
        // answered as a copy, with 200, and hide what the rate limit did.
        std::string replay = lost_game(++game);
        std::string request = "POST /api/v1/scores?name=Ace HTTP/1.1\r\nHost: x\r\nContent-Length: " +
                              std::to_string(replay.size()) + "\r\n";
        // With no address the header is left out altogether, so the last case counts against the
        // proxy's own address.
        if (!forwarded.empty()) request += "X-Forwarded-For: " + forwarded + "\r\n";
        return status_of(exchange(board_.port(), request + "\r\n" + replay, peer));
    };
    struct Case {
        const char* peer;
        const char* forwarded;
        int status;
        const char* why;
    } cases[] = {
        {"127.0.0.2", "192.0.2.1", 201, "the proxy's client"},
        {"127.0.0.2", "192.0.2.99, 192.0.2.1", 429, "the right-most address is the one the proxy saw"},
        {"127.0.0.2", "192.0.2.7, 127.0.0.2", 201, "a trusted proxy in the chain names the one before"},
        {"127.0.0.3", "192.0.2.50", 201, "an untrusted peer is itself the client"},
        {"127.0.0.3", "192.0.2.51", 429, "and its header changes nothing"},
        {"127.0.0.2", "2001:db8::1", 201, "an IPv6 client"},
        {"127.0.0.2", "2001:db8::2", 429, "limited with its /64"},
        {"127.0.0.2", "2001:db8:0:1::1", 201, "another /64"},
        {"127.0.0.2", "", 201, "the proxy's own request"},
    };
    for (const Case& c : cases) EXPECT_EQ(from(c.peer, c.forwarded), c.status) << c.why;
    expect_serving("forwarded addresses");
}

TEST_F(BoardHostile, ChecksEndWithABoardKilledOutright) {
    start({"--sim", std::string(MARVOLT_SOURCE_DIR) + "/tests/board/fake_sim_stalls.sh"});
    // submit() blocks until the board answers or the connection breaks, so it runs on a thread of
    // its own while this one watches the processes.
    auto sent = std::async(std::launch::async, [&] { return submit(board_, "?name=Ace", lost_game(1)); });
    // The check is under way: the stand-in's sleep is a child of the board. (The stand-in cannot
    // serve checks, so the board also starts it with --check-server now and then, in vain: those
    // children are not the check, nor is a child still the board between its fork and its exec.)
    std::error_code no_error;
    const auto board_program = std::filesystem::read_symlink("/proc/" + std::to_string(board_.pid()) + "/exe");
    auto checkers = [&] {
        std::map<pid_t, std::string> found;  // with their command lines, should there be more than one
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            std::ifstream stat(entry.path() / "stat");
            std::string pid, name, state, parent;
            // The fourth field is the parent's pid. Entries of /proc that are no process have no
            // such file and drop out here, as does a process that ended during the scan.
            if (!(stat >> pid >> name >> state >> parent) || parent != std::to_string(board_.pid())) continue;
            // A child that has forked but not yet run its program still has the board's own
            // executable. The overload with an error code does not throw when the child is gone by
            // now.
            if (std::filesystem::read_symlink(entry.path() / "exe", no_error) == board_program) continue;
            std::ifstream cmdline_file(entry.path() / "cmdline");
            std::string cmdline((std::istreambuf_iterator<char>(cmdline_file)), std::istreambuf_iterator<char>());
            // The arguments are separated by zero bytes in /proc; blanks make them readable in the
            // failure message.
            std::replace(cmdline.begin(), cmdline.end(), '\0', ' ');
            if (cmdline.find("--check-server") == std::string::npos) found[std::stoi(pid)] = cmdline;
        }
        return found;
    };
    const auto until = Clock::now() + std::chrono::seconds(5);
    while (checkers().empty() && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Its checker's group, found before the board is gone.
    const std::map<pid_t, std::string> found = checkers();
    std::string seen;
    for (const auto& [pid, cmdline] : found) seen += std::to_string(pid) + ": " + cmdline + "\n";
    ASSERT_EQ(found.size(), 1u) << seen;
    // The pid is kept because the search goes by parent, and an orphan is given a new one as soon
    // as the board dies.
    const pid_t child = found.begin()->first;
    // SIGKILL cannot be caught, so the board has no chance to end its check itself. stop() returns
    // after the board is reaped, and the child then has 2 s (40 times 50 ms) to go.
    board_.stop(SIGKILL);
    bool gone = false;
    for (int i = 0; i < 40 && !gone; ++i) {
        gone = !alive(child);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(gone) << "the check outlived the board";
    // The answer is not looked at, since the board died before giving one. This waits for the
    // thread, which still uses the fixture's board.
    sent.get();
}

TEST_F(BoardHostile, AStopAnswersTheGamesUnderWayFirst) {
    start({"--sim", std::string(MARVOLT_SOURCE_DIR) + "/tests/board/fake_sim_slow.sh"});
    const int port = board_.port();
    auto sent = std::async(std::launch::async, [&] { return submit(board_, "?name=Ace", lost_game(1)); });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // its two-second check is under way
    const auto stopped = Clock::now();
    // 0 means the board exited by itself. stop() gives -1 for a death by signal, or when it had to
    // use SIGKILL after 5 s.
    EXPECT_EQ(board_.stop(SIGTERM), 0);
    // About 1.5 s of the check is left at this point, so 4 s leaves room for the answer and the
    // exit.
    EXPECT_LT(Clock::now() - stopped, std::chrono::seconds(4));
    // Read after the process has gone, so a 201 here shows that the answer was sent before the
    // exit.
    const Answer a = sent.get();
    EXPECT_EQ(a.status, 201) << a.body.dump();
    // And nothing new is taken once it has stopped.
    httplib::Client late("127.0.0.1", port);
    late.set_connection_timeout(1);
    EXPECT_FALSE(late.Get("/api/v1/boards/1"));
}
