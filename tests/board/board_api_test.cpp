// The board's API and pages, end to end: a real marvolt-board checking with the real marvolt-sim,
// over SQLite, or over PostgreSQL when MARVOLT_BOARD_TEST_DB=postgresql (run inside pg_virtualenv,
// which names the throwaway cluster in the PG* variables).
#include <arpa/inet.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdlib>
#include <future>
#include <map>
#include <random>

#include "board_fixture.h"

namespace {

// Five of the recorded games: scores that differ and scores that tie.
std::vector<std::string>& recorded_games() {
    // Built on first use and kept for the whole run, so the tests share one list: index 0 holds
    // lost_game(1). A game that was not recorded is an empty string, which SetUp() turns into a
    // failure.
    static std::vector<std::string> games = [] {
        std::vector<std::string> g;
        for (int n = 1; n <= 5; ++n) g.push_back(lost_game(n));
        return g;
    }();
    return games;
}

// A setting of the test's database for the boards started while it lives (ALTER DATABASE ...
// SET), reset when it goes; also the test's own connection to it.
class DatabaseSetting {
public:
    // Both arguments go into the SQL as they are, so a text value brings its own quotes, as in
    // "'repeatable read'". The empty connection string makes libpq take host, user and database
    // from the PG* variables. The setting reaches sessions opened after it, so boards must be
    // started after this object is made.
    DatabaseSetting(const std::string& name, const std::string& value) : name_(name) {
        c_ = PQconnectdb("");
        EXPECT_EQ(PQstatus(c_), CONNECTION_OK) << PQerrorMessage(c_);
        database_ = PQdb(c_);
        run("ALTER DATABASE \"" + database_ + "\" SET " + name + " = " + value);
    }
    // This session was opened before the setting was made, so it keeps the old default: even with
    // default_transaction_read_only on, it can still write and undo it. An object local to a test
    // is destroyed before TearDown() runs.
    ~DatabaseSetting() {
        run("ALTER DATABASE \"" + database_ + "\" RESET " + name_);
        PQfinish(c_);
    }
    // For statements that return no rows; a SELECT would end in PGRES_TUPLES_OK and count as a
    // failure. The check does not return early, so the result is freed on failure too.
    void run(const std::string& sql) {
        PGresult* r = PQexec(c_, sql.c_str());
        EXPECT_EQ(PQresultStatus(r), PGRES_COMMAND_OK) << sql << ": " << PQerrorMessage(c_);
        PQclear(r);
    }

private:
    PGconn* c_;
    std::string name_, database_;
};

}  // namespace

// Each test gets a folder and an empty database of its own, then calls start() when its files and
// options are ready. board_ is the main board; tests that need a second one declare another
// BoardProcess on the same db_.
class BoardApi : public ::testing::Test {
protected:
    void SetUp() override {
        for (const std::string& g : recorded_games())
            ASSERT_FALSE(g.empty()) << "the build recorded no game (record_games.sh)";
        folder_ = temp_folder();
        db_ = empty_board_db(folder_);
        ASSERT_FALSE(db_.empty());
    }

    void TearDown() override {
        // The board goes first, since its database and site may lie in the folder removed next.
        // Some tests have stopped it already or did not start it, so stop() must bear being called
        // then.
        board_.stop(SIGTERM);
        std::string command = "rm -rf " + folder_;
        if (system(command.c_str()) != 0) ADD_FAILURE() << "cannot remove " << folder_;
    }

    // The board with no rate limit (as on a trusted network) and the options given.
    void start(std::vector<std::string> options = {}) {
        // The test's options follow the defaults, and the tests count on the later one winning:
        // start({"--rate-limit", "2"}) passes the option twice, with 0 and then 2.
        std::vector<std::string> all = {
            "--db", db_, "--rate-limit", "0", "--check-memory", std::to_string(MARVOLT_CHECK_MEMORY)};
        all.insert(all.end(), options.begin(), options.end());
        // A fatal check in a helper leaves the helper and not the test, which goes on to its first
        // request.
        ASSERT_TRUE(board_.start(all)) << "the board did not start";
    }

    // `query` brings its own question mark. The status check does not stop the test, so an error
    // answer without "entries" gives the caller null.
    json board_entries(int stage, const std::string& query = "") {
        Answer a = get_json(board_, "/api/v1/boards/" + std::to_string(stage) + query);
        EXPECT_EQ(a.status, 200);
        return a.body["entries"];
    }

    std::string folder_, db_;
    BoardProcess board_;
};

// Two of the games are of stage 1: the clear goes in first and the lost game after it gets rank 2,
// while the stage 3 game is first on its own board. This rests on the lost game scoring no more
// than the clear.
TEST_F(BoardApi, RealGamesAreRankedAndTheirReplaysKept) {
    start();
    struct Case {
        std::string replay;
        int stage;
        const char* outcome;
    } cases[] = {
        {golden(1), 1, "clear"},
        {lost_stage3(), 3, "game over"},
        {recorded_games()[0], 1, "game over"},
    };
    for (const Case& c : cases) {
        Answer a = submit(board_, "?name=Ace", c.replay);
        ASSERT_EQ(a.status, 201) << a.body.dump();
        EXPECT_EQ(a.body["stage"], c.stage);
        EXPECT_EQ(a.body["outcome"], c.outcome);
        EXPECT_EQ(a.body["score"], replay_end(c.replay, 1));
        EXPECT_EQ(a.body["rank"],
                  c.stage == 1 && c.outcome == std::string("game over") ? 2 : 1);  // behind the clear
        httplib::Client client = board_.client();
        auto file = client.Get(("/replays/" + std::to_string(a.body["id"].get<int>()) + ".replay").c_str());
        ASSERT_TRUE(file);
        EXPECT_EQ(file->status, 200);
        EXPECT_EQ(file->body, c.replay);
        EXPECT_EQ(file->get_header_value("X-Content-Type-Options"), "nosniff");
    }
    json stage1 = board_entries(1);
    ASSERT_EQ(stage1.size(), 2u);
    EXPECT_EQ(stage1[0]["name"], "Ace");
    EXPECT_EQ(stage1[0]["outcome"], "clear");
    EXPECT_EQ(stage1[1]["outcome"], "game over");
    EXPECT_EQ(stage1[1]["rank"], 2);
    EXPECT_EQ(stage1[0]["date"].get<std::string>().size(), 20u);
    EXPECT_TRUE(board_entries(2).empty());
    // The rank counts from the top of the board, not of the page asked for.
    EXPECT_EQ(board_entries(1, "?limit=1&offset=1")[0]["rank"], 2);
    Answer health = get_json(board_, "/healthz");
    EXPECT_EQ(health.status, 200);
    EXPECT_EQ(health.body["status"], "ok");
}

// 201 means a new entry, 200 one that was there. Trailing blank lines and CRLF line ends do not
// make another game, and a second sender's name is not taken.
TEST_F(BoardApi, TheSameGameTwiceIsTheEntryAlreadyThere) {
    start();
    const std::string replay = golden(1);
    Answer first = submit(board_, "?name=Ace", replay);
    ASSERT_EQ(first.status, 201) << first.body.dump();
    std::string crlf;
    for (char c : replay) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    for (const std::string& again : {replay, replay + "\n\n", crlf}) {
        Answer a = submit(board_, "?name=Other", again);
        EXPECT_EQ(a.status, 200) << a.body.dump();
        EXPECT_EQ(a.body["id"], first.body["id"]);
        EXPECT_EQ(a.body["rank"], 1);
    }
    json entries = board_entries(1);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0]["name"], "Ace");
}

// A game played with assists, recorded here by the game at a game speed of 70 % with the hit box
// shown: stage 1, fire held, the ship moved until it is lost.
std::string assisted_game(const std::string& folder) {
    const std::string mkdir = "mkdir -p '" + folder + "/assisted/marvolt'";
    EXPECT_EQ(system(mkdir.c_str()), 0);
    // The stream is a temporary that closes at the end of its statement, so both files are
    // complete before the game reads them.
    std::ofstream(folder + "/assisted/marvolt/settings.ini") << "game_speed=70\nhit_box=1\n";
    // Each line gives a pass, or a range of them, and a key. The long Z range runs past the 1000
    // passes played, so the key is held to the end.
    std::ofstream(folder + "/assisted/keys") << "0 Z\n3 SPACE\n4-5999 Z\n40-60 UP\n300-340 DOWN\n";
    const std::string replay = folder + "/assisted/game.replay";
    // Nothing can exist below /dev/null, so the state and data folders named there can be neither
    // read nor made, and the run stays out of the user's own.
    const std::string command =
        "XDG_CONFIG_HOME='" + folder +
        "/assisted' XDG_STATE_HOME=/dev/null/x "
        "XDG_DATA_HOME=/dev/null/x '" MARVOLT_SIM "' --dir '" MARVOLT_BUILD_DIR "' --input '" +
        folder + "/assisted/keys' --passes 1000 --record '" + replay + "' 2>/dev/null";
    EXPECT_EQ(system(command.c_str()), 0) << command;
    return read_file(replay);
}

// Without assists and with them, one list each per stage: the API says which list an entry is
// on and what it was played with, and gives either list; the same game with its assists line or
// without is one entry, on the list of the copy that came first; the pages show both lists.
TEST_F(BoardApi, AGamePlayedWithAssistsIsRankedOnAListOfItsOwn) {
    const std::string assisted = assisted_game(folder_);
    ASSERT_NE(assisted.find("\nstage 1\nassists 70 hitbox\nspeeds "), std::string::npos) << assisted;
    std::string stripped = assisted;
    // 18 is the length of "assists 70 hitbox" with its newline. The check above has made sure the
    // line is there; erasing at npos would throw.
    stripped.erase(stripped.find("assists 70 hitbox\n"), 18);
    start();

    Answer plain = submit(board_, "?name=Plain", recorded_games()[0]);
    ASSERT_EQ(plain.status, 201) << plain.body.dump();
    EXPECT_EQ(plain.body["list"], "unassisted");
    Answer helped = submit(board_, "?name=Helped", assisted);
    ASSERT_EQ(helped.status, 201) << helped.body.dump();
    EXPECT_EQ(helped.body["list"], "assisted");
    EXPECT_EQ(helped.body["rank"], 1) << "first on its own list, whatever the other holds";

    for (const std::string query : {"", "?list=unassisted"}) {
        Answer a = get_json(board_, "/api/v1/boards/1" + query);
        ASSERT_EQ(a.status, 200);
        EXPECT_EQ(a.body["list"], "unassisted");
        ASSERT_EQ(a.body["entries"].size(), 1u) << query;
        EXPECT_EQ(a.body["entries"][0]["name"], "Plain");
        EXPECT_EQ(a.body["entries"][0]["list"], "unassisted");
        EXPECT_TRUE(a.body["entries"][0]["assists"].is_null());
    }
    Answer listed = get_json(board_, "/api/v1/boards/1?list=assisted");
    ASSERT_EQ(listed.status, 200);
    EXPECT_EQ(listed.body["list"], "assisted");
    ASSERT_EQ(listed.body["entries"].size(), 1u);
    const json& entry = listed.body["entries"][0];
    EXPECT_EQ(entry["name"], "Helped");
    EXPECT_EQ(entry["rank"], 1);
    EXPECT_EQ(entry["list"], "assisted");
    EXPECT_EQ(entry["assists"], (json{{"game_speed", 70}, {"hit_box", true}, {"shot_edges", false}}));
    // The list's name must match exactly, case included; an empty one is refused, not taken as the
    // default.
    for (const char* bad : {"?list=all", "?list=", "?list=ASSISTED"})
        EXPECT_EQ(get_json(board_, std::string("/api/v1/boards/1") + bad).status, 400) << bad;

    // One game, one entry: its line taken out, or another put in, finds the entry already there.
    const std::pair<std::string, json> copies[] = {
        {stripped, helped.body["id"]},
        {replace_once(recorded_games()[0], "\nstage 1\n", "\nstage 1\nassists 50 shotedges\n"),
         plain.body["id"]},
    };
    // The copy sent second does not move the entry: the list sizes checked after the loop stay at
    // one each.
    for (const auto& [copy, id] : copies) {
        Answer again = submit(board_, "?name=Other", copy);
        EXPECT_EQ(again.status, 200) << again.body.dump();
        EXPECT_EQ(again.body["id"], id);
    }
    EXPECT_EQ(get_json(board_, "/api/v1/boards/1").body["entries"].size(), 1u);
    EXPECT_EQ(get_json(board_, "/api/v1/boards/1?list=assisted").body["entries"].size(), 1u);
    // A line the game never writes is a damaged replay.
    Answer damaged = submit(board_, "?name=Other",
                            replace_once(recorded_games()[1], "\nstage 1\n", "\nstage 1\nassists 100\n"));
    // This uses a game not yet on the board, so the answer cannot be the 200 of an entry already
    // there.
    EXPECT_EQ(damaged.status, 422) << damaged.body.dump();

    // The pages: each stage's two lists, the assisted one saying what each game was played with.
    httplib::Client client = board_.client();
    for (const char* path : {"/", "/stage/1"}) {
        auto page = client.Get(path);
        ASSERT_TRUE(page);
        const std::string& html = page->body;
        // "With " with its space does not match inside "Without", and stopping at "</h" leaves the
        // heading level open.
        const size_t with = html.find("With assists</h");
        ASSERT_NE(with, std::string::npos) << path;
        // find() gives npos, the largest value, for missing text, so the two "less than" checks
        // also fail when the first heading or Plain is not on the page.
        EXPECT_LT(html.find("Without assists</h"), html.find("Plain")) << path;
        EXPECT_LT(html.find("Plain"), with) << path;
        EXPECT_GT(html.find("Helped"), with) << path;
        EXPECT_GT(html.find("game speed 70 %, hit box"), with) << path;
    }
}

// Four requests are made to be counted: an accepted game, the same game again, a refused name
// ("<b>" once decoded) and a read of the board.
TEST_F(BoardApi, MetricsCountWhatHappenedAndNameNoOne) {
    start();
    const std::string replay = golden(1);
    ASSERT_EQ(submit(board_, "?name=Ace", replay).status, 201);
    ASSERT_EQ(submit(board_, "?name=Ace", replay).status, 200);
    ASSERT_EQ(submit(board_, "?name=%3Cb%3E", replay).status, 422);
    ASSERT_EQ(get_json(board_, "/api/v1/boards/1").status, 200);
    httplib::Client client = board_.client();
    auto metrics = client.Get("/metrics");
    ASSERT_TRUE(metrics);
    EXPECT_EQ(metrics->status, 200);
    EXPECT_EQ(metrics->get_header_value("Content-Type").rfind("text/plain; version=0.0.4", 0), 0u);
    // The counter of checks stands at 1 after three submissions: the duplicate and the bad name
    // were answered without running the simulator. Each expected line ends in a newline, or a
    // value of 10 would pass for 1.
    for (const char* line : {"marvolt_board_submissions_total{outcome=\"accepted\"} 1\n",
                             "marvolt_board_submissions_total{outcome=\"duplicate\"} 1\n",
                             "marvolt_board_submissions_total{outcome=\"bad_name\"} 1\n",
                             "marvolt_board_requests_total{route=\"scores\",status=\"201\"} 1\n",
                             "marvolt_board_requests_total{route=\"boards\",status=\"200\"} 1\n",
                             "marvolt_board_check_seconds_count 1\n", "marvolt_board_checks_running 0\n",
                             "marvolt_board_store_errors_total 0\n"})
        EXPECT_NE(metrics->body.find(line), std::string::npos) << line << metrics->body;
    EXPECT_EQ(metrics->body.find("Ace"), std::string::npos);
    EXPECT_EQ(metrics->body.find("127.0.0.1"), std::string::npos);
}

TEST_F(BoardApi, ForgedDamagedAndForeignReplaysAreRefused) {
    start();
    const std::string real = golden(1);
    const int score = replay_end(real, 1);
    std::mt19937 random(7);
    std::string binary(3000, '\0');
    for (char& c : binary) c = static_cast<char>(random());
    // Most rows change one thing in a real replay, so the reason can be tied to that change. The
    // practice row's 600 passes are read as 0:10, sixty to the second. The last row pads with
    // newlines to 66560 bytes, over the limit of 65536; since trailing newlines alone do not spoil
    // a replay, it is the size that is refused.
    struct Case {
        const char* what;
        std::string replay;
        int status;
        const char* reason;  // part of the one-line reason
    } cases[] = {
        {"outcome edited", replace_once(real, "\nend 4 ", "\nend 3 "), 422, "went another way"},
        {"score edited",
         replace_once(real, "\nend 4 " + std::to_string(score), "\nend 4 " + std::to_string(score + 5000)),
         422, "went another way"},
        {"one key changed", one_key_changed(real, 5), 422, "went another way at pass"},
        {"truncated", real.substr(0, real.size() / 2), 422, "damaged"},
        {"another version", replace_once(real, "\ngame " MARVOLT_TEST_VERSION "\n", "\ngame 0.9.0\n"), 422,
         "made by Marvolt 0.9.0"},
        {"quit", replace_once(real, "\nend 4 ", "\nend 2 "), 422, "not a finished game"},
        // A practice game checks clean (here the keys after the take-over happen to be the same).
        {"practice", replace_once(real, "\nstage 1\n", "\nstage 1\npractice 600\n"), 422,
         "a practice game, taken over from a replay at 0:10, never a score"},
        {"empty", "", 422, "not a Marvolt replay"},
        {"binary", binary, 422, "not a replay"},
        {"65 KB", real + std::string(65 * 1024 - real.size(), '\n'), 413, "64 KB"},
    };
    for (const Case& c : cases) {
        Answer a = submit(board_, "?name=Forger", c.replay);
        EXPECT_EQ(a.status, c.status) << c.what << ": " << a.body.dump();
        ASSERT_TRUE(a.body.is_object() && a.body["error"].is_string()) << c.what;
        const std::string reason = a.body["error"];
        EXPECT_NE(reason.find(c.reason), std::string::npos) << c.what << ": " << reason;
        EXPECT_EQ(reason.find('\n'), std::string::npos) << c.what;
    }
    EXPECT_TRUE(board_entries(1).empty());
}

TEST_F(BoardApi, NamesFollowTheRuleAndMalformedRequestsGet400) {
    start();
    const std::string replay = recorded_games()[1];
    // Two kinds of refusal: 422 for a name that arrives whole but breaks the rule, such as one of
    // 17 characters or of spaces alone, and 400 for a request from which no single name can be
    // read: missing, misspelled, given twice, wrongly escaped or holding a NUL.
    struct Case {
        const char* query;
        int status;
    } cases[] = {
        {"?name=%3Cscript%3Ealert(1)%3C%2Fscript%3E", 422},
        {"?name=A%22B", 422},
        {"?name=A%27B", 422},
        {"?name=A%01B", 422},
        {"?name=A%0AB", 422},
        {"?name=ABCDEFGHIJKLMNOPQ", 422},
        {"?name=", 422},
        {"?name=%20%20", 422},
        {"", 400},
        {"?nom=Ace", 400},
        {"?name=A&name=B", 400},
        {"?name=%zz", 400},
        {"?name=A%00B", 400},
    };
    for (const Case& c : cases) {
        Answer a = submit(board_, c.query, replay);
        EXPECT_EQ(a.status, c.status) << c.query << ": " << a.body.dump();
        EXPECT_TRUE(a.body.is_object() && a.body["error"].is_string()) << c.query;
    }
    EXPECT_TRUE(board_entries(1).empty());
    // Sixteen characters, spaces trimmed, is a name.
    Answer a = submit(board_, "?name=%20%20ABCDEFGH-_.%20IJKL%20", replay);
    // The 19 characters sent are 16 after trimming, the longest name allowed. A 201 also shows
    // that the refusals above kept nothing of this same replay, which would have answered 200.
    ASSERT_EQ(a.status, 201) << a.body.dump();
    EXPECT_EQ(board_entries(1)[0]["name"], "ABCDEFGH-_. IJKL");
    // Bad paths and numbers on the reading side.
    for (auto [path, status] : {std::pair{"/api/v1/boards/7", 404},
                                {"/api/v1/boards/0", 404},
                                {"/api/v1/boards/x", 404},
                                {"/api/v1/boards/1?limit=0", 400},
                                {"/api/v1/boards/1?limit=101", 400},
                                {"/api/v1/boards/1?offset=-1", 400},
                                {"/api/v1/boards/1?limit=%", 400},
                                {"/replays/999.replay", 404},
                                {"/replays/x.replay", 404},
                                {"/nothing", 404}})
        EXPECT_EQ(get_json(board_, path).status, status) << path;
}

TEST_F(BoardApi, HigherScoresFirstAndTheEarlierOfATie) {
    start();
    // The recorded games, one after another: their ranks as they arrive and the board at the end.
    std::vector<std::pair<int, int>> sent;  // score, id
    for (size_t i = 0; i < recorded_games().size(); ++i) {
        Answer a = submit(board_, "?name=P" + std::to_string(i), recorded_games()[i]);
        ASSERT_EQ(a.status, 201) << a.body.dump();
        const int score = a.body["score"], id = a.body["id"];
        // A new game goes behind those with the same score, so equals count as above it. Scores of
        // 300, 500 and 300 would get ranks 1, 1 and 3 on arrival.
        const int above = static_cast<int>(
            std::count_if(sent.begin(), sent.end(), [&](auto& s) { return s.first >= score; }));
        EXPECT_EQ(a.body["rank"], above + 1) << "game " << i;
        sent.push_back({score, id});
    }
    // Now the final order: the first game in that example ends at rank 2. Ids grow in the order of
    // arrival, so the lower id is the earlier of a tie.
    std::sort(sent.begin(), sent.end(),
              [](auto& a, auto& b) { return a.first != b.first ? a.first > b.first : a.second < b.second; });
    json entries = board_entries(1);
    ASSERT_EQ(entries.size(), sent.size());
    for (size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(entries[i]["rank"], static_cast<int>(i) + 1);
        EXPECT_EQ(entries[i]["score"], sent[i].first);
        EXPECT_EQ(entries[i]["id"], sent[i].second);
    }
    // Ties were there to be broken.
    EXPECT_TRUE(std::adjacent_find(sent.begin(), sent.end(),
                                   [](auto& a, auto& b) { return a.first == b.first; }) != sent.end());
}

// The site folder is filled before start() so that the board finds index.html there. The game is
// of stage 3, so its row is looked for on the front page and on that stage's page.
TEST_F(BoardApi, PagesShowEveryStageAndLinkEachReplay) {
    const std::string site = folder_ + "/site";
    mkdir(site.c_str(), 0755);
    std::ofstream(site + "/index.html") << "<p>the game</p>";
    start({"--site", site});
    Answer a = submit(board_, "?name=Ace.Pilot", lost_stage3());
    ASSERT_EQ(a.status, 201);
    const std::string id = std::to_string(a.body["id"].get<int>());
    httplib::Client client = board_.client();
    auto front = client.Get("/");
    ASSERT_TRUE(front);
    EXPECT_EQ(front->status, 200);
    for (int stage = 1; stage <= 6; ++stage)
        EXPECT_NE(front->body.find("href=\"/stage/" + std::to_string(stage) + "\""), std::string::npos);
    EXPECT_NE(front->body.find("<td>Ace.Pilot</td>"), std::string::npos);
    EXPECT_NE(front->body.find("href=\"/replays/" + id + ".replay\""), std::string::npos);
    EXPECT_NE(front->body.find("href=\"/play/?replay=/replays/" + id + ".replay\""), std::string::npos);
    EXPECT_NE(front->get_header_value("Content-Security-Policy").find("default-src 'none'"),
              std::string::npos);
    auto stage = client.Get("/stage/3");
    ASSERT_TRUE(stage);
    EXPECT_NE(stage->body.find("<td>Ace.Pilot</td>"), std::string::npos);
    EXPECT_EQ(client.Get("/stage/7")->status, 404);
    auto play = client.Get("/play/");
    ASSERT_TRUE(play);
    EXPECT_EQ(play->body, "<p>the game</p>");
    auto bare = client.Get("/play");  // the page's relative links need the slash
    ASSERT_TRUE(bare);
    // The redirect itself is seen, as httplib's client does not follow one unless told to.
    EXPECT_EQ(bare->status, 302);
    EXPECT_EQ(bare->get_header_value("Location"), "/play/");
}

// The site holds files under plain names, one with a hash in its name and a hidden one, and a text
// file lies just outside it. They differ in how they may be cached and in whether they are served
// at all.
TEST_F(BoardApi, PagesStayInTheirOwnWindowAndTheGameIsDownloadedOnce) {
    const std::string site = folder_ + "/site";
    mkdir(site.c_str(), 0755);
    std::ofstream(site + "/index.html") << "<p>the game</p>";
    std::ofstream(site + "/marvolt.wasm") << "wasm";
    std::ofstream(site + "/marvolt.0123456789abcdef.wasm") << "wasm named after its content";
    std::ofstream(site + "/.hidden") << "not served";
    std::ofstream(folder_ + "/outside.txt") << "not served";
    start({"--site", site});
    httplib::Client client = board_.client();
    for (const char* path : {"/", "/stage/2", "/play/"}) {
        auto page = client.Get(path);
        ASSERT_TRUE(page) << path;
        EXPECT_NE(page->get_header_value("Content-Security-Policy").find("frame-ancestors 'none'"),
                  std::string::npos)
            << path;
        EXPECT_EQ(page->get_header_value("X-Frame-Options"), "DENY") << path;
        EXPECT_FALSE(page->get_header_value("Referrer-Policy").empty()) << path;
        EXPECT_EQ(page->get_header_value("Cache-Control"), "no-cache") << path;
    }
    // A returning visitor asks whether the game changed: it did not, so nothing comes again.
    auto wasm = client.Get("/play/marvolt.wasm");
    ASSERT_TRUE(wasm);
    EXPECT_EQ(wasm->get_header_value("Content-Type"), "application/wasm");
    const std::string etag = wasm->get_header_value("ETag");
    ASSERT_FALSE(etag.empty());
    // If-None-Match repeats the tag; while the file is unchanged, the board answers 304 with no
    // body.
    auto again = client.Get("/play/marvolt.wasm", {{"If-None-Match", etag}});
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 304);
    EXPECT_TRUE(again->body.empty());
    // Written while the board runs: the tag has to follow the file as it is now. A tag kept from
    // the start would give 304 here and leave the visitor on the old build.
    std::ofstream(site + "/marvolt.wasm") << "wasm of a new build";
    auto changed = client.Get("/play/marvolt.wasm", {{"If-None-Match", etag}});
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed->status, 200);
    // A file named after its content is kept for good.
    auto hashed = client.Get("/play/marvolt.0123456789abcdef.wasm");
    ASSERT_TRUE(hashed);
    // 31536000 seconds are 365 days; a new build gets a new name, so a stored copy cannot go
    // stale.
    EXPECT_EQ(hashed->get_header_value("Cache-Control"), "public, max-age=31536000, immutable");
    // Nothing but the site's own files.
    for (const char* path :
         {"/play/.hidden", "/play/../outside.txt", "/play/%2e%2e/outside.txt", "/play/missing.js"})
        EXPECT_EQ(client.Get(path)->status, 404) << path;
}

TEST_F(BoardApi, TheApiAnswersTheGameOnAnySiteAndThePagesOnlyTheirOwn) {
    // A browser build hosted elsewhere reads the board's answers, refusals included; the pages
    // and replay files are not offered to other sites.
    start();
    httplib::Client client = board_.client();
    const httplib::Headers from_elsewhere = {{"Origin", "https://games.example.org"}};
    auto accepted = client.Post("/api/v1/scores?name=Ace", from_elsewhere, golden(1), "text/plain");
    auto refused = client.Post("/api/v1/scores?name=<b>", from_elsewhere, golden(1), "text/plain");
    auto listed = client.Get("/api/v1/boards/1", from_elsewhere);
    auto missing = client.Get("/api/v1/boards/9", from_elsewhere);
    // The list holds pointers because an httplib result can be moved but not copied.
    for (const auto* answer : {&accepted, &refused, &listed, &missing}) {
        ASSERT_TRUE(*answer);
        EXPECT_EQ((*answer)->get_header_value("Access-Control-Allow-Origin"), "*") << (*answer)->status;
        EXPECT_FALSE((*answer)->has_header("Access-Control-Allow-Credentials"));
    }
    EXPECT_EQ(accepted->status, 201);
    EXPECT_EQ(refused->status, 422);
    auto page = client.Get("/", from_elsewhere);
    // Number 1 is the game accepted above, the first entry of an empty database.
    auto file = client.Get("/replays/1.replay", from_elsewhere);
    for (const auto* answer : {&page, &file}) {
        ASSERT_TRUE(*answer);
        EXPECT_EQ((*answer)->status, 200);
        EXPECT_FALSE((*answer)->has_header("Access-Control-Allow-Origin"));
    }
}

// The third submission repeats a game already on the board, yet gets 429 and not 200: the limit is
// looked at before the replay.
TEST_F(BoardApi, SubmissionsFromOneAddressAreLimited) {
    start({"--rate-limit", "2"});
    const std::string replay = golden(1);
    EXPECT_EQ(submit(board_, "?name=Ace", replay).status, 201);
    EXPECT_EQ(submit(board_, "?name=%3C", replay).status, 422);  // refused ones count too
    Answer third = submit(board_, "?name=Ace", replay);
    EXPECT_EQ(third.status, 429);
    // std::stoi throws on an empty string; "0" instead makes the check below fail in the ordinary
    // way.
    const int wait = std::stoi(third.retry_after.empty() ? "0" : third.retry_after);
    EXPECT_GE(wait, 1);
    EXPECT_LE(wait, 61);
    EXPECT_EQ(board_entries(1).size(), 1u);  // reading is not limited
}

TEST_F(BoardApi, BehindAProxyTheLimitIsByTheAddressTheProxySaw) {
    start({"--rate-limit", "1", "--behind-proxy"});
    // Plays the proxy's part by setting X-Forwarded-For, and gives the status, or 0 if there was
    // no answer.
    auto from = [&](const std::string& forwarded, int game) {
        httplib::Client client = board_.client();
        auto r = client.Post("/api/v1/scores?name=Ace", httplib::Headers{{"X-Forwarded-For", forwarded}},
                             lost_game(game), "text/plain");
        return r ? r->status : 0;
    };
    // With a limit of 1, each address gets one game through. Of several addresses in the header
    // the last counts, the one the nearest proxy added, so the third call falls to the first
    // address again. Game 3 was refused there and can be sent again unchanged.
    EXPECT_EQ(from("192.0.2.1", 1), 201);
    EXPECT_EQ(from("192.0.2.2", 2), 201);
    // A client's own claim before the proxy's is no way round the limit.
    EXPECT_EQ(from("192.0.2.99, 192.0.2.1", 3), 429);
    EXPECT_EQ(from("192.0.2.1", 3), 429);
}

TEST_F(BoardApi, ChecksBeyondTheQueueAreTurnedAway) {
    // One check at a time and one place to wait make room for two; the slow simulator has to keep
    // the first busy until the third has come.
    start({"--sim", std::string(MARVOLT_SOURCE_DIR) + "/tests/board/fake_sim_slow.sh", "--checks", "1",
           "--queue", "1"});
    std::vector<std::future<Answer>> answers;
    for (int stage = 1; stage <= 3; ++stage) {
        // Declared inside the loop and copied into the lambda, for the thread outlives the round.
        // The three stages give three different games, so none is answered as a duplicate.
        const std::string replay = golden(stage);
        answers.push_back(
            std::async(std::launch::async, [&, replay] { return submit(board_, "?name=Ace", replay); }));
        usleep(200000);
    }
    // One checks, one waits, one is turned away (which is which is the scheduler's business).
    std::map<int, int> statuses;
    for (auto& f : answers) {
        Answer a = f.get();
        statuses[a.status]++;
        if (a.status == 503) {
            EXPECT_FALSE(a.retry_after.empty());
        }
    }
    EXPECT_EQ(statuses, (std::map<int, int>{{201, 2}, {503, 1}}));
}

TEST_F(BoardApi, SlowAndBrokenClientsAreCutOff) {
    start({"--client-timeout", "1"});
    // Sends bytes over a bare socket, since an HTTP client would not send a broken request, and
    // returns what came back, be it nothing or a whole answer. It ends when the board closes, when
    // one answer is complete or after about 5 seconds, so a board that keeps silent cannot hang
    // the test.
    auto raw = [&](const std::string& request) {
        int s = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(board_.port()));
        inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
        EXPECT_EQ(connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
        EXPECT_EQ(send(s, request.data(), request.size(), 0), static_cast<ssize_t>(request.size()));
        std::string answer;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        char buffer[4096];
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p{s, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            ssize_t n = recv(s, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            answer.append(buffer, static_cast<size_t>(n));
            // One whole answer is enough: the connection may stay open for the next request.
            const size_t head = answer.find("\r\n\r\n"), length = answer.find("Content-Length: ");
            // The body begins 4 bytes after the start of the blank line, and "Content-Length: " is
            // 16 characters long; std::stoul stops at the carriage return after the number.
            if (head != std::string::npos && length != std::string::npos &&
                answer.size() - head - 4 >= std::stoul(answer.substr(length + 16)))
                break;
        }
        close(s);
        return answer;
    };
    // Half a body, then nothing: the board gives up on it within its timeout and hangs up.
    const auto started = std::chrono::steady_clock::now();
    std::string answer =
        raw("POST /api/v1/scores?name=Ace HTTP/1.1\r\nHost: x\r\nContent-Length: 500\r\n\r\nmarvolt");
    // Four seconds is above the timeout of 1 and below the 5 after which raw() gives up, so it was
    // the board that ended the exchange. Only 7 of the 500 promised bytes were sent.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4));
    EXPECT_EQ(answer.find("201"), std::string::npos);
    EXPECT_NE(raw("GARBAGE\r\n\r\n").find("HTTP/1.1 400"), std::string::npos);
    // And the board still serves.
    EXPECT_EQ(get_json(board_, "/api/v1/boards/1").status, 200);
}

TEST_F(BoardApi, TwoBoardsStartedAtOnceOnAnEmptyDatabaseBothStartAndKeepOneGameOnce) {
    if (!on_postgres()) GTEST_SKIP() << "one SQLite file is one board's";
    // Under repeatable read, as some hosts set their databases: the schema made by one board
    // while the other waits, and the same game's two inserts, are conflicts the boards must see.
    DatabaseSetting isolation("default_transaction_isolation", "'repeatable read'");
    // Which board comes first is chance, so the race is run three times.
    for (int round = 0; round < 3; ++round) {
        // Dropping the tables, the schema's own among them, gives both boards an empty database to
        // set up again in each round.
        isolation.run("DROP TABLE IF EXISTS entries, board_schema, rate_counts");
        BoardProcess first, second;
        const std::vector<std::string> options = {
            "--db", db_, "--rate-limit", "0", "--check-memory", std::to_string(MARVOLT_CHECK_MEMORY)};
        auto one = std::async(std::launch::async, [&] { return first.start(options); });
        auto two = std::async(std::launch::async, [&] { return second.start(options); });
        const bool started_one = one.get(), started_two = two.get();
        ASSERT_TRUE(started_one && started_two) << "round " << round;
        // The same game to both at once: one entry, whichever board took it.
        const std::string replay = lost_game(round + 1);
        auto to_first = std::async(std::launch::async, [&] { return submit(first, "?name=One", replay); });
        auto to_second = std::async(std::launch::async, [&] { return submit(second, "?name=Two", replay); });
        Answer a = to_first.get(), b = to_second.get();
        // Exactly one may make the entry; the other must see the conflict and answer as for a
        // repeated game, not with an error.
        EXPECT_TRUE((a.status == 201 && b.status == 200) || (a.status == 200 && b.status == 201))
            << "round " << round << ": " << a.status << " " << a.body.dump() << " / " << b.status << " "
            << b.body.dump();
        EXPECT_EQ(a.body["id"], b.body["id"]) << "round " << round;
        EXPECT_EQ(get_json(first, "/api/v1/boards/1").body["entries"].size(), 1u) << "round " << round;
    }
}

TEST_F(BoardApi, OneAddressSendingToTwoBoardsIsLimitedAsOneOverPostgresql) {
    // Over PostgreSQL the limit is the site's; boards on one SQLite file each count their own.
    start({"--rate-limit", "2"});
    BoardProcess second;
    ASSERT_TRUE(second.start(
        {"--db", db_, "--rate-limit", "2", "--check-memory", std::to_string(MARVOLT_CHECK_MEMORY)}));
    // Each board sees two of the four games. With a shared count the limit of 2 is used up after
    // the first pair, so the third and fourth are refused; with a count per board each stays
    // within it.
    EXPECT_EQ(submit(board_, "?name=Ace", lost_game(1)).status, 201);
    EXPECT_EQ(submit(second, "?name=Ace", lost_game(2)).status, 201);
    Answer third = submit(board_, "?name=Ace", lost_game(3));
    Answer fourth = submit(second, "?name=Ace", lost_game(4));
    if (on_postgres()) {
        for (const Answer* a : {&third, &fourth}) {
            EXPECT_EQ(a->status, 429) << a->body.dump();
            const int wait = std::atoi(a->retry_after.c_str());
            EXPECT_GE(wait, 1);
            EXPECT_LE(wait, 61);
        }
        // What the database keeps of the address is its hash, never the address.
        PGconn* c = PQconnectdb("");
        PGresult* r = PQexec(c, "SELECT key, n FROM rate_counts");
        ASSERT_EQ(PQntuples(r), 1);
        EXPECT_EQ(std::string(PQgetvalue(r, 0, 0)).find("127.0.0.1"), std::string::npos);
        // libpq returns values as text. Refused games are counted too: two accepted and two
        // refused make 4.
        EXPECT_EQ(std::string(PQgetvalue(r, 0, 1)), "4");
        PQclear(r);
        PQfinish(c);
    } else {
        EXPECT_EQ(third.status, 201) << third.body.dump();
        EXPECT_EQ(fourth.status, 201) << fourth.body.dump();
    }
}

// The board is started once while it can still write, to make the schema and an entry, then
// stopped, since the setting touches new sessions alone.
TEST_F(BoardApi, AReadOnlyDatabaseRefusesGamesBeforeTheirCheck) {
    if (!on_postgres()) GTEST_SKIP() << "SQLite's read-only file is BoardLoad's case";
    start();
    ASSERT_EQ(submit(board_, "?name=Ace", golden(1)).status, 201);
    board_.stop(SIGTERM);
    DatabaseSetting read_only("default_transaction_read_only", "on");
    // With the limit (its count is the first write refused) and without it (the probe before the
    // check refuses): either way the simulator is never asked.
    for (const char* limit : {"5", "0"}) {
        start({"--rate-limit", limit});
        EXPECT_EQ(get_json(board_, "/healthz").status, 503) << limit;
        Answer refused = submit(board_, "?name=Late", lost_game(2));
        EXPECT_EQ(refused.status, 503) << limit << " " << refused.body.dump();
        EXPECT_EQ(refused.retry_after, "60") << limit;
        EXPECT_EQ(board_entries(1).size(), 1u) << limit;
        httplib::Client client = board_.client();
        auto metrics = client.Get("/metrics");
        ASSERT_TRUE(metrics);
        // A board counts from zero when started, so 0 checks means the simulator was not run for
        // the refused game.
        EXPECT_NE(metrics->body.find("marvolt_board_check_seconds_count 0\n"), std::string::npos) << limit;
        EXPECT_NE(metrics->body.find("marvolt_board_submissions_total{outcome=\"read_only\"} 1\n"),
                  std::string::npos)
            << limit;
        EXPECT_EQ(metrics->body.find("marvolt_board_store_errors_total 0\n"), std::string::npos) << limit;
        // Stopped here so the next round can start board_ again with the other limit.
        board_.stop(SIGTERM);
    }
}

TEST_F(BoardApi, ABoardWhoseConnectionsAreCutConnectsAgain) {
    if (!on_postgres()) GTEST_SKIP() << "SQLite has no connection to lose";
    start({"--db-pool", "2"});
    ASSERT_EQ(submit(board_, "?name=Ace", golden(1)).status, 201);
    // Both of the pool's connections made, as a board under load has them (bursts of reads at
    // once, a few at most), so the dead ones are found in the pool as well as in use.
    PGconn* c = PQconnectdb("");
    // The board's sessions are known by their application name; the test's own connection does not
    // carry it, so it is not counted here and survives the cut below.
    const char* const sessions =
        "SELECT count(*) FROM pg_stat_activity WHERE application_name = 'marvolt-board'";
    // -1, for a query that failed, keeps the loop below trying, like any number under 2.
    auto open_sessions = [&] {
        PGresult* r = PQexec(c, sessions);
        const int n = PQntuples(r) == 1 ? std::atoi(PQgetvalue(r, 0, 0)) : -1;
        PQclear(r);
        return n;
    };
    // One read at a time could be served by a single connection, so eight go at once. Ten bursts
    // are the most; if the pool has not grown by then, the test goes on with fewer.
    for (int burst = 0; burst < 10 && open_sessions() < 2; ++burst) {
        std::vector<std::future<Answer>> reads;
        for (int i = 0; i < 8; ++i)
            reads.push_back(
                std::async(std::launch::async, [&] { return get_json(board_, "/api/v1/boards/1"); }));
        for (auto& r : reads) r.get();
    }
    // The server ends every session of the board's, as a restart or a failover does.
    PGresult* r = PQexec(c,
                         "SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity"
                         " WHERE application_name = 'marvolt-board'");
    ASSERT_EQ(PQresultStatus(r), PGRES_TUPLES_OK) << PQerrorMessage(c);
    EXPECT_GE(std::atoi(PQgetvalue(r, 0, 0)), 1);
    PQclear(r);
    PQfinish(c);
    // Every request still answered: a dead connection is noticed and made again.
    for (int i = 0; i < 4; ++i) {
        // Four requests are more than the pool's two connections, so both dead ones can come up;
        // neither may show as an error.
        Answer a = get_json(board_, "/api/v1/boards/1");
        EXPECT_EQ(a.status, 200) << i << " " << a.body.dump();
        EXPECT_EQ(a.body["entries"].size(), 1u) << i;
    }
    EXPECT_EQ(submit(board_, "?name=Ace", lost_game(1)).status, 201);
}

TEST_F(BoardApi, TwoBoardsShareOneDatabase) {
    start();
    BoardProcess second;
    // Started once the first board is up, so the schema is there already and the race below is
    // about the game alone.
    ASSERT_TRUE(second.start(
        {"--db", db_, "--rate-limit", "0", "--check-memory", std::to_string(MARVOLT_CHECK_MEMORY)}));
    // The same game to both at once: one entry, whichever took it.
    const std::string replay = golden(1);
    auto to_first = std::async(std::launch::async, [&] { return submit(board_, "?name=One", replay); });
    auto to_second = std::async(std::launch::async, [&] { return submit(second, "?name=Two", replay); });
    Answer a = to_first.get(), b = to_second.get();
    EXPECT_TRUE((a.status == 201 && b.status == 200) || (a.status == 200 && b.status == 201))
        << a.status << " " << b.status;
    EXPECT_EQ(a.body["id"], b.body["id"]);
    // Games sent to either are ranked together and read from both.
    for (int n = 1; n <= 4; ++n) {
        // Odd games go to the second board and even ones to the first; with the one sent twice
        // above they make five entries.
        Answer c = submit(n % 2 ? second : board_, "?name=G" + std::to_string(n), recorded_games()[n - 1]);
        EXPECT_EQ(c.status, 201) << c.body.dump();
    }
    json from_first = board_entries(1);
    EXPECT_EQ(from_first.size(), 5u);
    EXPECT_EQ(get_json(second, "/api/v1/boards/1").body["entries"], from_first);
}
