// The store in PostgreSQL, for several board processes on one database: each board keeps a small
// pool of connections; the hash's unique index makes the same replay one entry whichever board
// took it; an advisory lock lets one board at a time migrate the schema; the rate limit's counts
// live in the database, so every board on it counts an address as one.
#include <libpq-fe.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <initializer_list>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "store.h"

namespace {

using Clock = std::chrono::steady_clock;

// The schema's steps; step n brings version n - 1 to version n. Never edit a step once released.
const char* const MIGRATIONS[] = {
    // 1: entries, ranked by stage, score and arrival.
    "CREATE TABLE entries ("
    " id BIGSERIAL PRIMARY KEY,"
    " hash TEXT NOT NULL UNIQUE,"
    " stage INTEGER NOT NULL,"
    " name TEXT NOT NULL,"
    " score INTEGER NOT NULL,"
    " lives INTEGER NOT NULL,"
    " passes INTEGER NOT NULL,"
    " outcome TEXT NOT NULL,"
    " submitted TEXT NOT NULL,"
    " replay BYTEA NOT NULL);"
    "CREATE INDEX entries_board ON entries (stage, score DESC, id);",
    // 2: the rate limit every board on the database shares: per address (its SHA-256, never the
    // address itself), the submissions counted since its window began.
    "CREATE TABLE rate_counts ("
    " key TEXT PRIMARY KEY,"
    " started TIMESTAMPTZ NOT NULL,"
    " n INTEGER NOT NULL);"
    "CREATE INDEX rate_counts_started ON rate_counts (started);",
    // 3: an entry the host took off the board keeps its row (so the same game stays refused),
    // with when, who and why.
    "ALTER TABLE entries ADD COLUMN removed_at TEXT, ADD COLUMN removed_by TEXT,"
    " ADD COLUMN removed_reason TEXT;",
    // 4: the assists a game was played with (the entries before it had none), and the boards
    // ranked per stage and list.
    "ALTER TABLE entries ADD COLUMN game_speed INTEGER NOT NULL DEFAULT 100,"
    " ADD COLUMN assists INTEGER NOT NULL DEFAULT 0, ADD COLUMN assisted INTEGER NOT NULL DEFAULT 0;"
    "CREATE INDEX entries_list ON entries (stage, assisted, score DESC, id);"
    "DROP INDEX entries_board;",
};
static_assert(sizeof MIGRATIONS / sizeof MIGRATIONS[0] == BOARD_SCHEMA_VERSION);

constexpr int64_t MIGRATION_LOCK = 0x6d6172766f6c74;  // "marvolt"

// How long a request waits for one of the pool's connections before it is told to come again.
constexpr auto POOL_WAIT = std::chrono::seconds(5);
// After a failed connect, requests are refused at once for this long instead of each waiting for
// its own connect_timeout against a server that is not there.
constexpr auto CONNECT_PAUSE = std::chrono::seconds(2);
// Times a statement is run again after another transaction won a conflict with it.
constexpr int CONFLICT_RETRIES = 4;

// What libpq answered when a statement failed, with what the board does about it.
struct PgFailure {
    SqlStateAnswer answer;
    std::string why;
};

// One result, freed with it.
struct Result {
    PGresult* r;
    explicit Result(PGresult* result) : r(result) {}
    ~Result() { PQclear(r); }
    Result(const Result&) = delete;
    int rows() const { return PQntuples(r); }
    std::string text(int row, int column) const {
        return std::string(PQgetvalue(r, row, column), PQgetlength(r, row, column));
    }
    int64_t number(int row, int column) const { return std::stoll(text(row, column)); }
};

std::string trimmed(std::string why) {
    while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
    return why;
}

// Throws PgFailure unless the statement did what it was asked.
void check(PGconn* db, PGresult* r) {
    const ExecStatusType status = PQresultStatus(r);
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return;
    const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    SqlStateAnswer answer = sqlstate_answer(state ? state : "");
    if (PQstatus(db) != CONNECTION_OK) answer.connection_lost = true;
    throw PgFailure{answer, trimmed(r ? PQresultErrorMessage(r) : PQerrorMessage(db))};
}

Result query(PGconn* db, const std::string& sql, std::initializer_list<const char*> params) {
    std::vector<const char*> values(params);
    Result r(PQexecParams(db, sql.c_str(), static_cast<int>(values.size()), nullptr, values.data(), nullptr,
                          nullptr, 0));
    check(db, r.r);
    return Result(std::exchange(r.r, nullptr));
}

void exec(PGconn* db, const std::string& sql) {
    Result r(PQexec(db, sql.c_str()));
    check(db, r.r);
}

const char* const ENTRY_COLUMNS =
    "id, stage, name, score, outcome, submitted, CASE WHEN removed_at IS NULL THEN 0 ELSE 1 END,"
    " COALESCE(removed_reason, ''), game_speed, assists";
// Those, then the removal's.
const char* const REMOVAL_COLUMNS =
    "id, stage, name, score, outcome, submitted, CASE WHEN removed_at IS NULL THEN 0 ELSE 1 END,"
    " COALESCE(removed_reason, ''), game_speed, assists, COALESCE(removed_at, ''), COALESCE(removed_by, '')";

Entry entry_from(const Result& r, int row) {
    Entry e;
    e.id = r.number(row, 0);
    e.stage = static_cast<int>(r.number(row, 1));
    e.name = r.text(row, 2);
    e.score = static_cast<int>(r.number(row, 3));
    e.outcome = r.text(row, 4);
    e.date = r.text(row, 5);
    e.removed = r.number(row, 6) != 0;
    e.removed_reason = r.text(row, 7);
    e.game_speed = static_cast<int>(r.number(row, 8));
    e.assists = static_cast<int>(r.number(row, 9));
    return e;
}

Removal removal_from(const Result& r, int row) {
    Removal m;
    m.entry = entry_from(r, row);
    m.reason = m.entry.removed_reason;
    m.at = r.text(row, 10);
    m.by = r.text(row, 11);
    return m;
}

// The entry in `r`, ranked among those on the board.
std::optional<Entry> ranked(PGconn* db, const Result& r) {
    if (r.rows() == 0) return std::nullopt;
    Entry e = entry_from(r, 0);
    if (e.removed) return e;
    const std::string stage = std::to_string(e.stage), score = std::to_string(e.score),
                      id = std::to_string(e.id), assisted = e.assisted() ? "1" : "0";
    Result rank =
        query(db,
              "SELECT 1 + COUNT(*) FROM entries WHERE stage = $1 AND assisted = $4 AND removed_at IS NULL"
              " AND (score > $2 OR (score = $2 AND id < $3))",
              {stage.c_str(), score.c_str(), id.c_str(), assisted.c_str()});
    e.rank = static_cast<int>(rank.number(0, 0));
    return e;
}

std::optional<Entry> find(PGconn* db, const std::string& hash) {
    return ranked(db,
                  query(db, std::string("SELECT ") + ENTRY_COLUMNS + " FROM entries WHERE hash = $1", {hash.c_str()}));
}

// The entry's removal as it stands after a change, ranked when it is on the board.
std::optional<std::pair<Removal, bool>> moderated(PGconn* db, int64_t id, bool changed) {
    const std::string key = std::to_string(id);
    Result r = query(db, std::string("SELECT ") + REMOVAL_COLUMNS + " FROM entries WHERE id = $1", {key.c_str()});
    if (r.rows() == 0) return std::nullopt;
    Removal m = removal_from(r, 0);
    if (!m.entry.removed) m.entry = *ranked(db, r);
    return std::make_pair(m, changed);
}

// The schema's version, read without writing (a standby's board starts and serves reads).
int64_t schema_version(PGconn* db) {
    Result table = query(db, "SELECT to_regclass('board_schema') IS NOT NULL", {});
    if (table.text(0, 0) != "t") return 0;
    Result r = query(db, "SELECT version FROM board_schema", {});
    return r.rows() ? r.number(0, 0) : 0;
}

// One board at a time, with the lock taken before the transaction begins: under repeatable read
// a transaction's snapshot starts at its first statement, so a board that waited for the lock
// inside it would not see the schema the first one made while it waited.
void migrate(PGconn* db) {
    const int64_t found = schema_version(db);
    if (found > BOARD_SCHEMA_VERSION) throw StoreError(newer_schema(found));
    if (found == BOARD_SCHEMA_VERSION) return;
    const std::string lock = std::to_string(MIGRATION_LOCK);
    exec(db, "SELECT pg_advisory_lock(" + lock + ")");
    try {
        exec(db, "BEGIN");
        exec(db, "CREATE TABLE IF NOT EXISTS board_schema (version INTEGER NOT NULL)");
        Result r = query(db, "SELECT version FROM board_schema", {});
        const int64_t now = r.rows() ? r.number(0, 0) : 0;
        if (now > BOARD_SCHEMA_VERSION) throw StoreError(newer_schema(now));
        for (int64_t step = now; step < BOARD_SCHEMA_VERSION; ++step) exec(db, MIGRATIONS[step]);
        exec(db, "DELETE FROM board_schema");
        exec(db, "INSERT INTO board_schema VALUES (" + std::to_string(BOARD_SCHEMA_VERSION) + ")");
        exec(db, "COMMIT");
    } catch (...) {
        Result(PQexec(db, "ROLLBACK"));
        Result(PQexec(db, ("SELECT pg_advisory_unlock(" + lock + ")").c_str()));
        throw;
    }
    exec(db, "SELECT pg_advisory_unlock(" + lock + ")");
}

class PostgresStore : public Store {
public:
    PostgresStore(const std::string& url, int pool) : url_(url), pool_(std::max(1, pool)) {
        PGconn* db = connect();
        try {
            migrate(db);
        } catch (const PgFailure& f) {
            PQfinish(db);
            throw StoreError("cannot bring the database to the board's schema: " + f.why);
        } catch (const std::exception& e) {
            PQfinish(db);
            throw StoreError(std::string("cannot bring the database to the board's schema: ") + e.what());
        }
        idle_.push_back(db);
    }
    ~PostgresStore() override {
        for (PGconn* db : idle_) PQfinish(db);
    }

    std::pair<Entry, bool> add(const NewEntry& game) override {
        return run([&](PGconn* db) {
            const std::string stage = std::to_string(game.stage), score = std::to_string(game.score),
                              lives = std::to_string(game.lives), passes = std::to_string(game.passes),
                              now = utc_now(), speed = std::to_string(game.game_speed),
                              assists = std::to_string(game.assists),
                              assisted = game.game_speed < 100 || game.assists != 0 ? "1" : "0";
            const char* values[] = {game.hash.c_str(),    stage.c_str(),   game.name.c_str(),
                                    score.c_str(),        lives.c_str(),   passes.c_str(),
                                    game.outcome.c_str(), now.c_str(),     game.replay.data(),
                                    speed.c_str(),        assists.c_str(), assisted.c_str()};
            const int lengths[] = {0, 0, 0, 0, 0, 0, 0, 0, static_cast<int>(game.replay.size()), 0, 0, 0};
            const int formats[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0};
            // One statement, so it commits on its own before we answer.
            Result r(PQexecParams(
                db,
                "INSERT INTO entries (hash, stage, name, score, lives, passes, outcome, submitted, replay,"
                " game_speed, assists, assisted)"
                " VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12) ON CONFLICT (hash) DO NOTHING",
                12, nullptr, values, lengths, formats, 0));
            check(db, r.r);
            const bool added = std::string(PQcmdTuples(r.r)) == "1";
            std::optional<Entry> e = find(db, game.hash);
            if (!e) throw StoreError("entry vanished after it was added");
            return std::make_pair(*e, added);
        });
    }

    std::optional<Entry> find_hash(const std::string& hash) override {
        return run([&](PGconn* db) { return find(db, hash); });
    }

    std::vector<Entry> board(int stage, bool assisted, int limit, int offset) override {
        const std::string a = std::to_string(stage), b = std::to_string(limit), c = std::to_string(offset),
                          d = assisted ? "1" : "0";
        return run([&](PGconn* db) {
            Result r = query(db,
                             std::string("SELECT ") + ENTRY_COLUMNS +
                                 " FROM entries WHERE stage = $1 AND assisted = $4 AND removed_at IS NULL"
                                 " ORDER BY score DESC, id LIMIT $2 OFFSET $3",
                             {a.c_str(), b.c_str(), c.c_str(), d.c_str()});
            std::vector<Entry> entries;
            for (int i = 0; i < r.rows(); ++i) {
                entries.push_back(entry_from(r, i));
                entries.back().rank = offset + i + 1;
            }
            return entries;
        });
    }

    std::optional<std::string> replay(int64_t id) override {
        const std::string key = std::to_string(id);
        return run([&](PGconn* db) -> std::optional<std::string> {
            const char* values[] = {key.c_str()};
            // Asked for in binary: the bytes as they came.
            Result r(PQexecParams(db, "SELECT replay FROM entries WHERE id = $1 AND removed_at IS NULL", 1,
                                  nullptr, values, nullptr, nullptr, 1));
            check(db, r.r);
            if (r.rows() == 0) return std::nullopt;
            return r.text(0, 0);
        });
    }

    std::optional<Entry> find_id(int64_t id) override {
        const std::string key = std::to_string(id);
        return run([&](PGconn* db) {
            return ranked(db, query(db, std::string("SELECT ") + ENTRY_COLUMNS + " FROM entries WHERE id = $1",
                                    {key.c_str()}));
        });
    }

    // Each change is one statement, so it commits on its own, whichever board or command runs
    // beside it; a second one finds it done.
    std::optional<std::pair<Removal, bool>> remove(int64_t id, const std::string& by,
                                                   const std::string& reason) override {
        const std::string key = std::to_string(id), now = utc_now();
        return run([&](PGconn* db) {
            Result r = query(db,
                             "UPDATE entries SET removed_at = $2, removed_by = $3, removed_reason = $4"
                             " WHERE id = $1 AND removed_at IS NULL",
                             {key.c_str(), now.c_str(), by.c_str(), reason.c_str()});
            return moderated(db, id, std::string(PQcmdTuples(r.r)) == "1");
        });
    }

    std::optional<std::pair<Removal, bool>> restore(int64_t id) override {
        const std::string key = std::to_string(id);
        return run([&](PGconn* db) {
            Result r = query(db,
                             "UPDATE entries SET removed_at = NULL, removed_by = NULL, removed_reason = NULL"
                             " WHERE id = $1 AND removed_at IS NOT NULL",
                             {key.c_str()});
            return moderated(db, id, std::string(PQcmdTuples(r.r)) == "1");
        });
    }

    std::vector<Removal> removed() override {
        return run([&](PGconn* db) {
            Result r = query(db,
                             std::string("SELECT ") + REMOVAL_COLUMNS +
                                 " FROM entries WHERE removed_at IS NOT NULL ORDER BY removed_at DESC, id DESC",
                             {});
            std::vector<Removal> list;
            for (int i = 0; i < r.rows(); ++i) list.push_back(removal_from(r, i));
            return list;
        });
    }

    std::string trouble() override {
        try {
            ready_to_write();
            return "";
        } catch (const std::exception& e) {
            return e.what();
        }
    }

    void ready_to_write() override {
        const auto [read_only, version] = run([](PGconn* db) {
            // A standby or a database set read-only takes no games.
            Result r = query(db, "SELECT current_setting('transaction_read_only'), (SELECT max(version) FROM board_schema)",
                             {});
            return std::make_pair(r.text(0, 0) == "on", r.number(0, 1));
        });
        // A newer board moved the schema on while this one ran (a rolling upgrade): this one's
        // statements may no longer fit it, so it steps aside for the newer ones until upgraded.
        if (version > BOARD_SCHEMA_VERSION) throw StoreUnavailable(newer_schema(version), 60);
        if (read_only) throw StoreReadOnly("the database takes no writes (read-only)");
    }

    std::optional<int> shared_limit_wait(const std::string& key, int per_minute) override {
        const std::string hashed = sha256_hex(key);
        forget_old_counts();
        // One statement: the row's lock makes boards counting the same address at once take
        // their turns, and the database's clock is the one every board reads.
        const int64_t seconds_left = run([&](PGconn* db) {
            Result r =
                query(db,
                      "INSERT INTO rate_counts AS c (key, started, n) VALUES ($1, statement_timestamp(), 1)"
                      " ON CONFLICT (key) DO UPDATE SET"
                      "  started = CASE WHEN c.started <= statement_timestamp() - interval '1 minute'"
                      "   THEN statement_timestamp() ELSE c.started END,"
                      "  n = CASE WHEN c.started <= statement_timestamp() - interval '1 minute'"
                      "   THEN 1 ELSE c.n + 1 END"
                      " RETURNING c.n, ceil(extract(epoch FROM c.started + interval '1 minute'"
                      "  - statement_timestamp()))::integer",
                      {hashed.c_str()});
            return r.number(0, 0) > per_minute ? std::max<int64_t>(1, r.number(0, 1)) : int64_t{0};
        });
        return static_cast<int>(std::min<int64_t>(seconds_left, 61));
    }

private:
    // A connection of the pool, given back on every way out. `broken`: closed instead.
    struct Lease {
        PostgresStore* store;
        PGconn* db;
        bool reused;  // it served before (the server may have closed it since)
        bool broken = false;
        ~Lease() { store->give_back(db, broken); }
    };

    // Runs `work` on a connection of the pool: again after a conflict another transaction won
    // (bounded, with a short pause), and once on a new connection when a reused one turns out
    // dead. libpq's failures become the store's: StoreUnavailable (503) or StoreError (500).
    template <class Work>
    auto run(Work work) -> decltype(work(static_cast<PGconn*>(nullptr))) {
        bool fresh_tried = false;
        for (int attempt = 0;; ++attempt) {
            Lease lease = take();
            try {
                return work(lease.db);
            } catch (const PgFailure& f) {
                if (f.answer.connection_lost) {
                    // A server that dropped one connection (a restart, a failover) dropped the
                    // idle ones too: the try again gets a new one.
                    lease.broken = true;
                    drop_idle();
                }
                if (f.answer.fault == StoreFault::RETRY && attempt < CONFLICT_RETRIES) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(5 << attempt));
                    continue;
                }
                if (f.answer.connection_lost && lease.reused && !fresh_tried) {
                    fresh_tried = true;
                    continue;
                }
                switch (f.answer.fault) {
                    case StoreFault::READ_ONLY: throw StoreReadOnly(f.why);
                    case StoreFault::RETRY:
                    case StoreFault::UNAVAILABLE: throw StoreUnavailable(f.why, f.answer.retry_after);
                    case StoreFault::ERROR: throw StoreError(f.why);
                }
                throw StoreError(f.why);
            }
        }
    }

    // Waits (bounded) for a connection; a slot with none gets a new one, made outside the pool's
    // lock so no other request waits on a server that does not answer.
    Lease take() {
        std::unique_lock<std::mutex> hold(lock_);
        if (!free_.wait_for(hold, POOL_WAIT, [&] { return !idle_.empty() || in_use_ < pool_; }))
            throw StoreUnavailable("every connection to the database is busy", 1);
        if (!idle_.empty()) {
            PGconn* db = idle_.back();
            idle_.pop_back();
            ++in_use_;
            return Lease{this, db, true};
        }
        if (Clock::now() < paused_until_) throw StoreUnavailable(last_failure_, 5);
        ++in_use_;
        hold.unlock();
        try {
            return Lease{this, connect(), false};
        } catch (const StoreError& e) {
            hold.lock();
            --in_use_;
            paused_until_ = Clock::now() + CONNECT_PAUSE;
            last_failure_ = e.what();
            hold.unlock();
            free_.notify_one();
            throw StoreUnavailable(e.what(), 5);
        }
    }

    void give_back(PGconn* db, bool broken) {
        const bool keep = !broken && PQstatus(db) == CONNECTION_OK && PQtransactionStatus(db) == PQTRANS_IDLE;
        if (!keep) PQfinish(db);
        {
            std::lock_guard<std::mutex> hold(lock_);
            --in_use_;
            if (keep) idle_.push_back(db);
        }
        free_.notify_one();
    }

    void drop_idle() {
        std::vector<PGconn*> idle;
        {
            std::lock_guard<std::mutex> hold(lock_);
            idle.swap(idle_);
        }
        for (PGconn* db : idle) PQfinish(db);
        free_.notify_all();
    }

    // The host's address with the board's bounds in front of it, so the address may change any
    // of them: a server that does not answer in 5 s is not there; a statement stops after 10 s;
    // a transaction left idle by a stalled board is ended after 30 s; a dead peer is found by
    // TCP keepalives and unacknowledged writes within about 30 s.
    PGconn* connect() {
        const char* keys[] = {"connect_timeout",  "keepalives",
                              "keepalives_idle",  "keepalives_interval",
                              "keepalives_count", "tcp_user_timeout",
                              "application_name", "options",
                              "dbname",           nullptr};
        const char* values[] = {"5",
                                "1",
                                "10",
                                "5",
                                "3",
                                "30000",
                                "marvolt-board",
                                "-c statement_timeout=10000 -c idle_in_transaction_session_timeout=30000",
                                url_.c_str(),
                                nullptr};
        PGconn* db = PQconnectdbParams(keys, values, 1);
        if (PQstatus(db) != CONNECTION_OK) {
            const std::string why = trimmed(PQerrorMessage(db));
            PQfinish(db);
            throw StoreError("cannot connect to the database: " + why);
        }
        return db;
    }

    // Windows over for a minute are deleted, once a minute by each board, so the table stays
    // as large as the last minutes' addresses.
    void forget_old_counts() {
        const int64_t now =
            std::chrono::duration_cast<std::chrono::seconds>(Clock::now().time_since_epoch()).count();
        int64_t last = last_forget_.load();
        if (now - last < 60 || !last_forget_.compare_exchange_strong(last, now)) return;
        try {
            run([](PGconn* db) {
                exec(db,
                     "DELETE FROM rate_counts WHERE started < statement_timestamp() - interval '2 minutes'");
                return 0;
            });
        } catch (const StoreError&) {
            // The next minute tries again; the count itself goes on.
        }
    }

    std::string url_;
    int pool_;
    std::mutex lock_;
    std::condition_variable free_;
    std::vector<PGconn*> idle_;
    int in_use_ = 0;
    Clock::time_point paused_until_{};
    std::string last_failure_;
    std::atomic<int64_t> last_forget_{0};
};

}  // namespace

std::unique_ptr<Store> open_postgres_store(const std::string& url, int pool) {
    return std::make_unique<PostgresStore>(url, pool);
}
