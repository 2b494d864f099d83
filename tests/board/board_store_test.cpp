// What the board answers when its store fails: each SQLSTATE to its answer, and a submission
// refused with 503 and Retry-After before a check is spent whenever the store could not keep it.
// A store of the test's own fails where the case says; the PostgreSQL case runs beside
// pg_virtualenv's throwaway cluster.
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <functional>
#include <future>
#include <thread>

#include "board_fixture.h"
#include "server.h"
#include "submission.h"

TEST(BoardStoreFaults, EverySqlStateHasItsAnswer) {
    struct Case {
        const char* state;
        StoreFault fault;
        int retry_after;
        bool connection_lost;
    };
    const Case cases[] = {
        {"40001", StoreFault::RETRY, 1, false},         // serialization failure (repeatable read)
        {"40P01", StoreFault::RETRY, 1, false},         // deadlock
        {"25006", StoreFault::READ_ONLY, 60, false},    // read-only transaction, a standby
        {"53100", StoreFault::UNAVAILABLE, 60, false},  // disk full: a host's work
        {"53300", StoreFault::UNAVAILABLE, 5, false},   // too many connections
        {"53200", StoreFault::UNAVAILABLE, 5, false},   // out of memory
        {"53000", StoreFault::UNAVAILABLE, 5, false},   // insufficient resources
        {"57P03", StoreFault::UNAVAILABLE, 5, false},   // cannot connect now (starting up)
        {"57014", StoreFault::UNAVAILABLE, 5, false},   // statement_timeout
        {"55P03", StoreFault::UNAVAILABLE, 5, false},   // lock not available
        {"57P01", StoreFault::UNAVAILABLE, 5, true},    // admin shutdown
        {"57P02", StoreFault::UNAVAILABLE, 5, true},    // crash shutdown
        {"57P05", StoreFault::UNAVAILABLE, 5, true},    // idle session timeout
        {"08006", StoreFault::UNAVAILABLE, 5, true},    // connection failure
        {"08000", StoreFault::UNAVAILABLE, 5, true},    // connection exception
        {"08P01", StoreFault::UNAVAILABLE, 5, true},    // protocol violation
        {"", StoreFault::UNAVAILABLE, 5, true},         // no answer came at all
        {"58030", StoreFault::UNAVAILABLE, 60, false},  // I/O error on the server
        {"23505", StoreFault::ERROR, 0, false},         // unique violation: the board's own bug
        {"42P01", StoreFault::ERROR, 0, false},         // undefined table: a schema it does not know
        {"22021", StoreFault::ERROR, 0, false},         // bad encoding in the data
        {"XX000", StoreFault::ERROR, 0, false},         // internal error
        {"25P02", StoreFault::ERROR, 0, false},         // in a failed transaction: never left so
        {"5310", StoreFault::UNAVAILABLE, 5, true},     // not five characters: no SQLSTATE
    };
    for (const Case& c : cases) {
        const SqlStateAnswer a = sqlstate_answer(c.state);
        EXPECT_EQ(a.fault, c.fault) << c.state;
        EXPECT_EQ(a.retry_after, c.retry_after) << c.state;
        EXPECT_EQ(a.connection_lost, c.connection_lost) << c.state;
    }
}

namespace {

// A store that fails at the step a case names, and keeps what it is given otherwise.
struct FailingStore : Store {
    std::function<void()> at_limit = [] {}, at_find = [] {}, at_probe = [] {}, at_add = [] {};
    std::optional<int> limit_wait;  // nothing: the board counts in its own process
    int added = 0;

    std::pair<Entry, bool> add(const NewEntry& game) override {
        at_add();
        ++added;
        Entry e;
        e.id = added;
        e.stage = game.stage;
        e.score = game.score;
        return {e, true};
    }
    std::optional<Entry> find_hash(const std::string&) override {
        at_find();
        return std::nullopt;
    }
    std::vector<Entry> board(int, bool, int, int) override {
        at_find();
        return {};
    }
    std::optional<Entry> find_id(int64_t) override {
        at_find();
        return std::nullopt;
    }
    std::optional<std::string> replay(int64_t) override { return std::nullopt; }
    std::optional<std::pair<Removal, bool>> remove(int64_t, const std::string&, const std::string&) override {
        return std::nullopt;
    }
    std::optional<std::pair<Removal, bool>> restore(int64_t) override { return std::nullopt; }
    std::vector<Removal> removed() override { return {}; }
    std::string trouble() override { return ""; }
    void ready_to_write() override { at_probe(); }
    std::optional<int> shared_limit_wait(const std::string&, int) override {
        at_limit();
        return limit_wait;
    }
};

SubmissionConfig config_with(const std::string& sim, int rate_limit = 5) {
    SubmissionConfig c;
    c.rate_limit = rate_limit;
    c.sim = sim;
    c.limits.memory_mb = MARVOLT_CHECK_MEMORY;
    return c;
}

const std::string VERDICT_SIM = std::string(MARVOLT_SOURCE_DIR) + "/tests/board/fake_sim_verdict.sh";

}  // namespace

TEST(BoardStoreFaults, AStoreThatCannotKeepTheGameRefusesItBeforeItsCheck) {
    const auto read_only = [] { throw StoreReadOnly("cannot execute INSERT in a read-only transaction"); };
    const auto full = [] { throw StoreUnavailable("could not extend file: No space left on device", 60); };
    const auto crowded = [] { throw StoreUnavailable("sorry, too many clients already", 5); };
    struct Case {
        const char* what;
        std::function<void(FailingStore&)> fail;
        const char* outcome;
        int retry_after;
        bool checked;  // the simulator ran before the store failed
    };
    const Case cases[] = {
        {"read-only at the probe", [&](FailingStore& s) { s.at_probe = read_only; }, "read_only", 60, false},
        {"full at the probe", [&](FailingStore& s) { s.at_probe = full; }, "store_unavailable", 60, false},
        {"crowded at the known-game look-up", [&](FailingStore& s) { s.at_find = crowded; },
         "store_unavailable", 5, false},
        // Over PostgreSQL the limit is the first write: a read-only database refuses there.
        {"read-only at the shared limit", [&](FailingStore& s) { s.at_limit = read_only; }, "read_only", 60,
         false},
        // What no probe can foresee: the disk filled while the game was checked.
        {"full when the game is kept", [&](FailingStore& s) { s.at_add = full; }, "store_unavailable", 60,
         true},
    };
    for (const Case& c : cases) {
        FailingStore store;
        store.limit_wait = 0;
        c.fail(store);
        Submissions submissions(config_with(VERDICT_SIM), store);
        const Submitted s = submissions.take("192.0.2.1", "/api/v1/scores?name=Ace", golden(1));
        EXPECT_EQ(s.status, 503) << c.what;
        EXPECT_STREQ(s.outcome, c.outcome) << c.what;
        EXPECT_EQ(s.retry_after, c.retry_after) << c.what;
        EXPECT_TRUE(s.store_failed) << c.what;
        EXPECT_EQ(s.check_seconds >= 0, c.checked) << c.what;
        EXPECT_EQ(store.added, 0) << c.what;
    }
    // And a store that works keeps it, through the same steps.
    FailingStore store;
    store.limit_wait = 0;
    Submissions submissions(config_with(VERDICT_SIM), store);
    const Submitted s = submissions.take("192.0.2.1", "/api/v1/scores?name=Ace", golden(1));
    EXPECT_EQ(s.status, 201) << s.reason;
    EXPECT_FALSE(s.store_failed);
    EXPECT_EQ(store.added, 1);
}

TEST(BoardStoreFaults, TheLimitIsTheStoresWhenItKeepsOneElseTheProcesss) {
    // Kept by the store: its word is the answer, whatever this process has counted.
    FailingStore shared;
    shared.limit_wait = 17;
    Submissions by_store(config_with(VERDICT_SIM, 100), shared);
    Submitted s = by_store.take("192.0.2.1", "/api/v1/scores?name=Ace", golden(1));
    EXPECT_EQ(s.status, 429);
    EXPECT_EQ(s.retry_after, 17);
    EXPECT_EQ(shared.added, 0);

    // Not kept there: one a minute from one address, counted here.
    FailingStore own;
    Submissions by_process(config_with(VERDICT_SIM, 1), own);
    EXPECT_EQ(by_process.take("192.0.2.1", "/api/v1/scores?name=Ace", golden(1)).status, 201);
    s = by_process.take("192.0.2.1", "/api/v1/scores?name=Ace", golden(2));
    EXPECT_EQ(s.status, 429);
    EXPECT_GE(s.retry_after, 1);
    EXPECT_EQ(by_process.take("192.0.2.2", "/api/v1/scores?name=Ace", golden(2)).status, 201);

    // No limit asked for: the store is not asked either.
    FailingStore unlimited;
    unlimited.at_limit = [] { throw StoreError("the limit was asked for"); };
    Submissions free_for_all(config_with(VERDICT_SIM, 0), unlimited);
    EXPECT_EQ(free_for_all.take("192.0.2.1", "/api/v1/scores?name=Ace", golden(1)).status, 201);
}

TEST(BoardStoreFaults, ReadsFromAnUnavailableStoreAre503AndCounted) {
    FailingStore store;
    store.at_find = [] { throw StoreUnavailable("sorry, too many clients already", 5); };
    BoardConfig config;
    config.sim = VERDICT_SIM;
    config.checks = 1;
    config.queue = 1;
    Board board(config, store);
    HttpRequest get;
    get.method = "GET";
    get.target = get.path = "/api/v1/boards/1";
    get.peer = "127.0.0.1";
    const HttpResponse r = board.handle(get);
    EXPECT_EQ(r.status, 503);
    EXPECT_EQ(r.body.find("too many clients"), std::string::npos) << "the database's words are the log's";
    const auto retry = std::find_if(r.headers.begin(), r.headers.end(),
                                    [](const auto& h) { return h.first == "Retry-After"; });
    ASSERT_NE(retry, r.headers.end());
    EXPECT_EQ(retry->second, "5");
    HttpRequest post = get;
    post.method = "POST";
    post.target = post.path = "/api/v1/scores";
    post.target += "?name=Ace";
    post.body = golden(1);
    EXPECT_EQ(board.handle(post).status, 503);
    get.target = get.path = "/metrics";
    const std::string metrics = board.handle(get).body;
    EXPECT_NE(metrics.find("marvolt_board_store_errors_total 2\n"), std::string::npos) << metrics;
    EXPECT_NE(metrics.find("marvolt_board_submissions_total{outcome=\"store_unavailable\"} 1\n"),
              std::string::npos)
        << metrics;
}

namespace {

// One statement on the test's own connection; its result's first value.
std::string sql(PGconn* c, const std::string& statement) {
    PGresult* r = PQexec(c, statement.c_str());
    const ExecStatusType status = PQresultStatus(r);
    EXPECT_TRUE(status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
        << statement << ": " << PQerrorMessage(c);
    std::string value = PQntuples(r) > 0 ? PQgetvalue(r, 0, 0) : "";
    PQclear(r);
    return value;
}

}  // namespace

TEST(BoardStoreFaults, AGameKeptByAnotherBoardMeanwhileUnderRepeatableReadIsThatEntry) {
    if (!on_postgres()) GTEST_SKIP() << "a PostgreSQL case (pg_virtualenv)";
    PGconn* other = PQconnectdb("");
    ASSERT_EQ(PQstatus(other), CONNECTION_OK) << PQerrorMessage(other);
    const std::string database = PQdb(other);
    sql(other, "DROP TABLE IF EXISTS entries, board_schema, rate_counts");
    sql(other, "ALTER DATABASE \"" + database + "\" SET default_transaction_isolation = 'repeatable read'");
    {
        std::unique_ptr<Store> store = open_store("postgresql://");
        // Another board inserts the game and has not committed yet: the store's insert waits for
        // it, then meets a row its snapshot does not show. The database calls that a
        // serialization failure; the store tries again and finds the other board's entry.
        sql(other, "BEGIN");
        sql(other,
            "INSERT INTO entries (hash, stage, name, score, lives, passes, outcome, submitted, replay)"
            " VALUES ('same', 1, 'Other', 100, 0, 900, 'game over', 'now', 'bytes')");
        auto kept = std::async(std::launch::async, [&] {
            return store->add(NewEntry{"same", 1, "Ace", 100, 0, 900, "game over", "bytes"});
        });
        bool waiting = false;
        for (int i = 0; i < 100 && !waiting; ++i) {
            waiting = sql(other,
                          "SELECT count(*) FROM pg_stat_activity WHERE application_name = 'marvolt-board'"
                          " AND wait_event_type = 'Lock'") == "1";
            if (!waiting) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        EXPECT_TRUE(waiting) << "the store's insert never waited for the other board's";
        sql(other, "COMMIT");
        const auto [entry, added] = kept.get();
        EXPECT_FALSE(added);
        EXPECT_EQ(entry.name, "Other");
        EXPECT_EQ(store->board(1, false, 10, 0).size(), 1u);
    }
    sql(other, "ALTER DATABASE \"" + database + "\" RESET default_transaction_isolation");
    PQfinish(other);
}
