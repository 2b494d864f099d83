// The host's moderation commands against a real board serving the same database, over SQLite, or
// over PostgreSQL when MARVOLT_BOARD_TEST_DB=postgresql (the PostgreSQL run takes every BoardApi*
// suite), and what a board does with a schema older or newer than its own.
#include <libpq-fe.h>
#include <pwd.h>
#include <sqlite3.h>

#include <cstdlib>

#include "board_fixture.h"
#include "store.h"

namespace {

struct Ran {
    int exit_code = -1;  // -1: it did not exit by itself within its time
    std::string out, err;
};

// marvolt-board with `args`, given `seconds` to finish (killed after), its output kept.
Ran run_board(const std::vector<std::string>& args, int seconds = 20) {
    Ran run;
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) return run;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        dup2(err[1], 2);
        for (int fd : {out[0], out[1], err[0], err[1]}) close(fd);
        std::vector<std::string> all = {MARVOLT_BOARD};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open = 2;
    while (open > 0 && std::chrono::steady_clock::now() < deadline) {
        if (poll(fds, 2, 200) <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            char buffer[4096];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                (i == 0 ? run.out : run.err).append(buffer, static_cast<size_t>(n));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (const pollfd& p : fds)
        if (p.fd >= 0) close(p.fd);
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) != pid) {
        // Still going after its output closed or its time ran out: a second at most, then killed.
        for (int i = 0; i < 10 && waitpid(pid, &status, WNOHANG) != pid; ++i) usleep(100000);
        if (kill(pid, 0) == 0 && waitpid(pid, &status, WNOHANG) != pid) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return run;
        }
    }
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::string this_user() {
    const passwd* p = getpwuid(getuid());
    return p ? p->pw_name : "uid " + std::to_string(getuid());
}

}  // namespace

class BoardApiModeration : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = temp_folder();
        db_ = empty_board_db(folder_);
        ASSERT_FALSE(db_.empty());
    }

    void TearDown() override {
        board_.stop(SIGTERM);
        std::string command = "rm -rf " + folder_;
        if (system(command.c_str()) != 0) ADD_FAILURE() << "cannot remove " << folder_;
    }

    void start() {
        ASSERT_TRUE(board_.start(
            {"--db", db_, "--rate-limit", "0", "--check-memory", std::to_string(MARVOLT_CHECK_MEMORY)}))
            << "the board did not start";
    }

    // A moderation command on the test's database.
    Ran command(std::vector<std::string> args) {
        args.insert(args.begin(), {"--db", db_});
        return run_board(args);
    }

    // Runs `sql` on the test's database, directly.
    void sql(const std::string& text) {
        if (on_postgres()) {
            PGconn* c = PQconnectdb("");
            PGresult* r = PQexec(c, text.c_str());
            EXPECT_EQ(PQresultStatus(r), PGRES_COMMAND_OK) << text << ": " << PQerrorMessage(c);
            PQclear(r);
            PQfinish(c);
            return;
        }
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(db_.substr(7).c_str(), &db), SQLITE_OK);
        char* why = nullptr;
        EXPECT_EQ(sqlite3_exec(db, text.c_str(), nullptr, nullptr, &why), SQLITE_OK)
            << text << ": " << (why ? why : "");
        sqlite3_free(why);
        sqlite3_close(db);
    }

    json entries(int stage) {
        return get_json(board_, "/api/v1/boards/" + std::to_string(stage)).body["entries"];
    }

    int replay_status(int64_t id) {
        httplib::Client client = board_.client();
        auto r = client.Get(("/replays/" + std::to_string(id) + ".replay").c_str());
        return r ? r->status : 0;
    }

    std::string folder_, db_;
    BoardProcess board_;
};

TEST_F(BoardApiModeration, ARemovedEntryLeavesTheRunningBoardAndStaysOffUntilRestored) {
    start();
    // The clear of stage 1 first on its board, three lost games behind it.
    const std::string clear = golden(1);
    Answer removed = submit(board_, "?name=Rude", clear);
    ASSERT_EQ(removed.status, 201) << removed.body.dump();
    const int64_t id = removed.body["id"];
    for (int n = 1; n <= 3; ++n)
        ASSERT_EQ(submit(board_, "?name=G" + std::to_string(n), lost_game(n)).status, 201);
    const json before = entries(1);
    ASSERT_EQ(before.size(), 4u);
    ASSERT_EQ(before[0]["id"], id);

    Ran r = command({"--remove", std::to_string(id), "--reason", "a name nobody should read"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("Removed " + std::to_string(id) + ": stage 1"), std::string::npos) << r.out;

    // The ranks close up behind it, on the API and on the pages.
    const json after = entries(1);
    ASSERT_EQ(after.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(after[i]["id"], before[i + 1]["id"]);
        EXPECT_EQ(after[i]["rank"], static_cast<int>(i) + 1);
    }
    httplib::Client client = board_.client();
    for (const char* page : {"/", "/stage/1"}) {
        auto p = client.Get(page);
        ASSERT_TRUE(p) << page;
        EXPECT_EQ(p->body.find("Rude"), std::string::npos) << page;
        EXPECT_EQ(p->body.find("/replays/" + std::to_string(id) + ".replay"), std::string::npos) << page;
    }
    // Its replay is gone, and known to be: 410, where an id never given is 404.
    EXPECT_EQ(replay_status(id), 410);
    EXPECT_EQ(replay_status(id + 100), 404);
    // The game sent again, as it was or written another way, under any name: refused, with why.
    std::string crlf;
    for (char c : clear) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    for (const auto& [what, copy] :
         {std::pair{"as sent", clear}, {"a run split", first_run_split(clear)}, {"CRLF", crlf}}) {
        Answer a = submit(board_, "?name=Other", copy);
        EXPECT_EQ(a.status, 403) << what << ": " << a.body.dump();
        EXPECT_EQ(a.body["error"], "removed from the board by its host: a name nobody should read") << what;
    }
    // A new game ranks among those left: behind each that scored as much or more.
    Answer next = submit(board_, "?name=G4", lost_game(4));
    ASSERT_EQ(next.status, 201) << next.body.dump();
    int rank = 1;
    for (int n = 1; n <= 3; ++n) rank += replay_end(lost_game(n), 1) >= replay_end(lost_game(4), 1);
    EXPECT_EQ(next.body["rank"], rank);
    auto metrics = client.Get("/metrics");
    ASSERT_TRUE(metrics);
    EXPECT_NE(metrics->body.find("marvolt_board_submissions_total{outcome=\"removed\"} 3\n"),
              std::string::npos)
        << metrics->body;

    // Kept: who, when, why.
    r = command({"--list-removed"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    for (const std::string& part :
         {std::to_string(id), std::string("\"Rude\""), this_user(), std::string("a name nobody should read")})
        EXPECT_NE(r.out.find(part), std::string::npos) << part << " not in:\n" << r.out;

    // Restored: first again, its replay back, the same game the entry already there.
    r = command({"--restore", std::to_string(id)});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("Restored " + std::to_string(id)), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("rank 1"), std::string::npos) << r.out;
    const json restored = entries(1);
    ASSERT_EQ(restored.size(), 5u);
    EXPECT_EQ(restored[0]["id"], id);
    EXPECT_EQ(restored[0]["name"], "Rude");
    EXPECT_EQ(replay_status(id), 200);
    Answer again = submit(board_, "?name=Other", first_run_split(clear));
    EXPECT_EQ(again.status, 200) << again.body.dump();
    EXPECT_EQ(again.body["id"], id);
    r = command({"--list-removed"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "No entry is removed from this board.\n");
}

TEST_F(BoardApiModeration, CommandsSayWhatTheyDidAndExitByIt) {
    start();
    Answer a = submit(board_, "?name=Ace", lost_game(1));
    ASSERT_EQ(a.status, 201) << a.body.dump();
    const std::string id = std::to_string(a.body["id"].get<int64_t>());
    board_.stop(SIGTERM);  // the commands need no board running

    // In order: each one sees what the one before it did.
    struct Case {
        std::vector<std::string> args;
        int exit_code;
        const char* out;  // part of standard output
        const char* err;  // part of standard error
    } cases[] = {
        {{"--remove", id, "--reason", "cheating"}, 0, "Removed", ""},
        // A second removal keeps the first one's record.
        {{"--remove", id, "--reason", "other"}, 0, "Already removed", ""},
        {{"--list-removed"}, 0, "cheating", ""},
        {{"--restore", id}, 0, "Restored", ""},
        {{"--restore", id}, 0, "On the board already", ""},
        {{"--remove", id}, 0, "no reason given", ""},
        {{"--remove", "999999"}, 1, "", "no entry 999999"},
        {{"--restore", "999999"}, 1, "", "no entry 999999"},
        {{"--remove"}, 2, "", "missing value"},
        {{"--remove", "abc"}, 2, "", "--remove takes an entry's id"},
        {{"--remove", "0"}, 2, "", "--remove takes an entry's id"},
        {{"--restore", "-3"}, 2, "", "--restore takes an entry's id"},
        {{"--remove", id, "--restore", id}, 2, "", "one of --remove"},
        {{"--list-removed", "--remove", id}, 2, "", "one of --remove"},
        {{"--restore", id, "--reason", "x"}, 2, "", "--reason goes with --remove"},
        {{"--reason", "x"}, 2, "", "--reason goes with --remove"},
        {{"--remove", id, "--reason", "two\nlines"}, 2, "", "--reason takes one line"},
        {{"--remove", id, "--reason", std::string(201, 'x')}, 2, "", "at most 200 bytes"},
        {{"--remove", id, "--reason", "\xff\xfe"}, 2, "", "--reason takes one line"},
    };
    for (const Case& c : cases) {
        Ran r = command(c.args);
        const std::string what = c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : "");
        EXPECT_EQ(r.exit_code, c.exit_code) << what << "\n" << r.out << r.err;
        EXPECT_NE(r.out.find(c.out), std::string::npos) << what << ": " << r.out;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << what << ": " << r.err;
        if (c.exit_code != 0) {
            EXPECT_FALSE(r.err.empty()) << what;
        }
    }
    // The entry stays removed after the refused commands, with no reason.
    Ran list = command({"--list-removed"});
    EXPECT_NE(list.out.find("no reason given"), std::string::npos) << list.out;
    EXPECT_EQ(list.out.find("cheating"), std::string::npos) << list.out;
}

TEST_F(BoardApiModeration, ACommandOnADatabaseItCannotHaveSaysSo) {
    struct Case {
        std::string db;
        const char* err;
    } cases[] = {
        // Not made: a mistyped path is no new board.
        {"sqlite:" + folder_ + "/none.sqlite", "no board's database at"},
        // Port 1 of this machine: nothing answers there.
        {"postgresql://127.0.0.1:1/board", "cannot connect to the database"},
    };
    for (const Case& c : cases) {
        Ran r = run_board({"--db", c.db, "--remove", "1"});
        EXPECT_EQ(r.exit_code, 3) << c.db << ": " << r.out << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << c.db << ": " << r.err;
        EXPECT_TRUE(r.out.empty()) << c.db << ": " << r.out;
    }
    EXPECT_NE(access((folder_ + "/none.sqlite").c_str(), F_OK), 0) << "the command made a database";
}

// A board already running when a newer one moves the schema on (a rolling upgrade) steps aside:
// its health says why, and it takes no game it might keep in the old way; the schema back as it
// knows it, it serves again.
TEST_F(BoardApiModeration, ARunningBoardStepsAsideForANewerSchema) {
    start();
    auto set_version = [&](int version) {
        const std::string v = std::to_string(version);
        sql(on_postgres() ? "UPDATE board_schema SET version = " + v : "PRAGMA user_version = " + v);
    };
    set_version(BOARD_SCHEMA_VERSION + 1);
    const Answer health = get_json(board_, "/healthz");
    EXPECT_EQ(health.status, 503);
    EXPECT_NE(health.body.dump().find("newer than this board's"), std::string::npos) << health.body.dump();
    const Answer refused = submit(board_, "?name=Ace", lost_game(2));
    EXPECT_EQ(refused.status, 503) << refused.body.dump();
    EXPECT_FALSE(refused.retry_after.empty());
    set_version(BOARD_SCHEMA_VERSION);
    EXPECT_EQ(get_json(board_, "/healthz").status, 200);
    EXPECT_EQ(submit(board_, "?name=Ace", lost_game(2)).status, 201);
}

// A database of schema 4 taken back to schema 3: the assists gone, one list per stage.
constexpr const char* TO_SCHEMA_3 =
    "DROP INDEX entries_list; CREATE INDEX entries_board ON entries (stage, score DESC, id);"
    " ALTER TABLE entries DROP COLUMN game_speed; ALTER TABLE entries DROP COLUMN assists;"
    " ALTER TABLE entries DROP COLUMN assisted;";

// A board of schema 3's games, before assists: brought up to date, every game it kept is on its
// stage's unassisted list, as it was, and a game played with assists goes on the new list.
TEST_F(BoardApiModeration, EntriesFromBeforeAssistsStayOnTheUnassistedList) {
    start();
    for (int n : {2, 3}) ASSERT_EQ(submit(board_, "?name=Ace", lost_game(n)).status, 201);
    ASSERT_EQ(board_.stop(SIGTERM), 0);
    sql(std::string(TO_SCHEMA_3) +
        (on_postgres() ? " UPDATE board_schema SET version = 3" : " PRAGMA user_version = 3"));
    start();
    const json before = entries(1);
    ASSERT_EQ(before.size(), 2u);
    for (const json& e : before) {
        EXPECT_EQ(e["list"], "unassisted");
        EXPECT_TRUE(e["assists"].is_null());
    }
    std::string assisted = lost_game(4);
    assisted.insert(assisted.find("speeds "), "assists 80 shotedges\n");
    const Answer a = submit(board_, "?name=Ace", assisted);
    ASSERT_EQ(a.status, 201) << a.body.dump();
    EXPECT_EQ(a.body["list"], "assisted");
    EXPECT_EQ(a.body["rank"], 1);
    EXPECT_EQ(entries(1), before) << "the old list as it was";
    // The host's commands read the new schema too, and say which list an entry was on.
    Ran r = command({"--remove", std::to_string(a.body["id"].get<int64_t>())});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("stage 1 with assists"), std::string::npos) << r.out;
}

TEST_F(BoardApiModeration, AnOlderSchemaIsBroughtUpToDateAndANewerOneRefused) {
    start();
    Answer a = submit(board_, "?name=Ace", lost_game(2));
    ASSERT_EQ(a.status, 201) << a.body.dump();
    ASSERT_EQ(board_.stop(SIGTERM), 0);
    // The database as the schema before removals left it.
    const std::string drop =
        std::string(TO_SCHEMA_3) +
        " ALTER TABLE entries DROP COLUMN removed_at; ALTER TABLE entries DROP COLUMN removed_by;"
        " ALTER TABLE entries DROP COLUMN removed_reason;";
    sql(on_postgres() ? drop + " UPDATE board_schema SET version = 2" : drop + " PRAGMA user_version = 2");
    start();
    EXPECT_EQ(entries(1).size(), 1u);
    Ran r = command({"--remove", std::to_string(a.body["id"].get<int64_t>())});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(entries(1).empty());
    ASSERT_EQ(board_.stop(SIGTERM), 0);

    // A schema from a later board: neither a board nor a command touches it, and both say why.
    const std::string newer = std::to_string(BOARD_SCHEMA_VERSION + 1);
    sql(on_postgres() ? "UPDATE board_schema SET version = " + newer : "PRAGMA user_version = " + newer);
    const std::pair<std::vector<std::string>, int> runs[] = {
        {{"--listen", "127.0.0.1:0", "--db", db_, "--check-memory", std::to_string(MARVOLT_CHECK_MEMORY)}, 1},
        {{"--db", db_, "--list-removed"}, 3}};
    for (const auto& [args, exit_code] : runs) {
        Ran refused = run_board(args);
        EXPECT_EQ(refused.exit_code, exit_code) << args[0];
        EXPECT_EQ(refused.out.find("listening"), std::string::npos) << refused.out;
        EXPECT_NE(refused.err.find("schema version " + newer + ", newer than this board's " +
                                   std::to_string(BOARD_SCHEMA_VERSION)),
                  std::string::npos)
            << args[0] << ": " << refused.err;
    }
}
