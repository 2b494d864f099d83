// The store in PostgreSQL, for several board processes on one database: each keeps one
// connection; the hash's unique index makes the same replay one entry whichever process took it,
// and an advisory lock lets one process at a time migrate the schema.
#include <libpq-fe.h>

#include <initializer_list>
#include <mutex>
#include <utility>
#include <vector>

#include "store.h"

namespace {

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
    // 2: an entry the host took off the board keeps its row (so the same game stays refused),
    // with when, who and why.
    "ALTER TABLE entries ADD COLUMN removed_at TEXT, ADD COLUMN removed_by TEXT,"
    " ADD COLUMN removed_reason TEXT;",
};
static_assert(sizeof MIGRATIONS / sizeof MIGRATIONS[0] == BOARD_SCHEMA_VERSION);

constexpr int64_t MIGRATION_LOCK = 0x6d6172766f6c74;  // "marvolt"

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

const char* const ENTRY_COLUMNS =
    "id, stage, name, score, outcome, submitted, CASE WHEN removed_at IS NULL THEN 0 ELSE 1 END,"
    " COALESCE(removed_reason, '')";
// Those, then the removal's.
const char* const REMOVAL_COLUMNS =
    "id, stage, name, score, outcome, submitted, CASE WHEN removed_at IS NULL THEN 0 ELSE 1 END,"
    " COALESCE(removed_reason, ''), COALESCE(removed_at, ''), COALESCE(removed_by, '')";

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
    return e;
}

Removal removal_from(const Result& r, int row) {
    Removal m;
    m.entry = entry_from(r, row);
    m.reason = m.entry.removed_reason;
    m.at = r.text(row, 8);
    m.by = r.text(row, 9);
    return m;
}

class PostgresStore : public Store {
public:
    explicit PostgresStore(const std::string& url) : url_(url) {
        connect();
        try {
            migrate();
        } catch (...) {
            // No destructor runs for a store that was never made: its connection closes here.
            PQfinish(db_);
            db_ = nullptr;
            throw;
        }
    }
    ~PostgresStore() override { PQfinish(db_); }

    std::pair<Entry, bool> add(const NewEntry& game) override {
        std::lock_guard<std::mutex> hold(lock_);
        ensure_connected();
        const std::string stage = std::to_string(game.stage), score = std::to_string(game.score),
                          lives = std::to_string(game.lives), passes = std::to_string(game.passes),
                          now = utc_now();
        const char* values[] = {game.hash.c_str(),    stage.c_str(), game.name.c_str(),
                                score.c_str(),        lives.c_str(), passes.c_str(),
                                game.outcome.c_str(), now.c_str(),   game.replay.data()};
        const int lengths[] = {0, 0, 0, 0, 0, 0, 0, 0, static_cast<int>(game.replay.size())};
        const int formats[] = {0, 0, 0, 0, 0, 0, 0, 0, 1};
        // One statement, so it commits on its own before we answer.
        Result r(PQexecParams(
            db_,
            "INSERT INTO entries (hash, stage, name, score, lives, passes, outcome, submitted, replay)"
            " VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9) ON CONFLICT (hash) DO NOTHING",
            9, nullptr, values, lengths, formats, 0));
        check(r.r);
        const bool added = std::string(PQcmdTuples(r.r)) == "1";
        std::optional<Entry> e = find(game.hash);
        if (!e) throw StoreError("entry vanished after it was added");
        return {*e, added};
    }

    std::optional<Entry> find_hash(const std::string& hash) override {
        std::lock_guard<std::mutex> hold(lock_);
        ensure_connected();
        return find(hash);
    }

    std::vector<Entry> board(int stage, int limit, int offset) override {
        std::lock_guard<std::mutex> hold(lock_);
        ensure_connected();
        const std::string a = std::to_string(stage), b = std::to_string(limit), c = std::to_string(offset);
        Result r = query(std::string("SELECT ") + ENTRY_COLUMNS +
                             " FROM entries WHERE stage = $1 AND removed_at IS NULL"
                             " ORDER BY score DESC, id LIMIT $2 OFFSET $3",
                         {a.c_str(), b.c_str(), c.c_str()});
        std::vector<Entry> entries;
        for (int i = 0; i < r.rows(); ++i) {
            entries.push_back(entry_from(r, i));
            entries.back().rank = offset + i + 1;
        }
        return entries;
    }

    std::optional<std::string> replay(int64_t id) override {
        std::lock_guard<std::mutex> hold(lock_);
        ensure_connected();
        const std::string key = std::to_string(id);
        const char* values[] = {key.c_str()};
        // Asked for in binary: the bytes as they came.
        Result r(PQexecParams(db_, "SELECT replay FROM entries WHERE id = $1 AND removed_at IS NULL", 1,
                              nullptr, values, nullptr, nullptr, 1));
        check(r.r);
        if (r.rows() == 0) return std::nullopt;
        return r.text(0, 0);
    }

    std::optional<Entry> find_id(int64_t id) override {
        std::lock_guard<std::mutex> hold(lock_);
        ensure_connected();
        const std::string key = std::to_string(id);
        return ranked(
            query(std::string("SELECT ") + ENTRY_COLUMNS + " FROM entries WHERE id = $1", {key.c_str()}));
    }

    // Each change is one statement, so it commits on its own, whichever board or command runs
    // beside it; a second one finds it done.
    std::optional<std::pair<Removal, bool>> remove(int64_t id, const std::string& by,
                                                   const std::string& reason) override {
        std::lock_guard<std::mutex> hold(lock_);
        ensure_connected();
        const std::string key = std::to_string(id), now = utc_now();
        Result r = query(
            "UPDATE entries SET removed_at = $2, removed_by = $3, removed_reason = $4"
            " WHERE id = $1 AND removed_at IS NULL",
            {key.c_str(), now.c_str(), by.c_str(), reason.c_str()});
        return moderated(id, std::string(PQcmdTuples(r.r)) == "1");
    }

    std::optional<std::pair<Removal, bool>> restore(int64_t id) override {
        std::lock_guard<std::mutex> hold(lock_);
        ensure_connected();
        const std::string key = std::to_string(id);
        Result r = query(
            "UPDATE entries SET removed_at = NULL, removed_by = NULL, removed_reason = NULL"
            " WHERE id = $1 AND removed_at IS NOT NULL",
            {key.c_str()});
        return moderated(id, std::string(PQcmdTuples(r.r)) == "1");
    }

    std::vector<Removal> removed() override {
        std::lock_guard<std::mutex> hold(lock_);
        ensure_connected();
        Result r = query(std::string("SELECT ") + REMOVAL_COLUMNS +
                             " FROM entries WHERE removed_at IS NOT NULL ORDER BY removed_at DESC, id DESC",
                         {});
        std::vector<Removal> list;
        for (int i = 0; i < r.rows(); ++i) list.push_back(removal_from(r, i));
        return list;
    }

    std::string trouble() override {
        std::lock_guard<std::mutex> hold(lock_);
        try {
            ensure_connected();
            // A standby or a database set read-only takes no games.
            Result r = query("SELECT current_setting('transaction_read_only')", {});
            if (r.rows() == 1 && r.text(0, 0) == "on") return "the database takes no writes (read-only)";
            return "";
        } catch (const std::exception& e) {
            return e.what();
        }
    }

private:
    void connect() {
        db_ = PQconnectdb(url_.c_str());
        if (PQstatus(db_) != CONNECTION_OK) {
            std::string why = PQerrorMessage(db_);
            PQfinish(db_);
            db_ = nullptr;
            while (!why.empty() && why.back() == '\n') why.pop_back();
            throw StoreError("cannot connect to the database: " + why);
        }
    }

    void ensure_connected() {
        if (PQstatus(db_) == CONNECTION_OK) return;
        PQreset(db_);
        if (PQstatus(db_) != CONNECTION_OK) throw StoreError("the database connection is lost");
    }

    void check(PGresult* r) {
        const ExecStatusType status = PQresultStatus(r);
        if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return;
        const char* state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
        std::string why = PQresultErrorMessage(r);
        while (!why.empty() && why.back() == '\n') why.pop_back();
        // 25006: read-only transaction (a standby, or default_transaction_read_only).
        if (state && std::string(state) == "25006") throw StoreReadOnly(why);
        throw StoreError(why);
    }

    Result query(const std::string& sql, std::initializer_list<const char*> params) {
        std::vector<const char*> values(params);
        Result r(PQexecParams(db_, sql.c_str(), static_cast<int>(values.size()), nullptr, values.data(),
                              nullptr, nullptr, 0));
        check(r.r);
        return Result(std::exchange(r.r, nullptr));
    }

    std::optional<Entry> find(const std::string& hash) {
        return ranked(
            query(std::string("SELECT ") + ENTRY_COLUMNS + " FROM entries WHERE hash = $1", {hash.c_str()}));
    }

    // The entry in `r`, ranked among those on the board.
    std::optional<Entry> ranked(const Result& r) {
        if (r.rows() == 0) return std::nullopt;
        Entry e = entry_from(r, 0);
        if (e.removed) return e;
        const std::string stage = std::to_string(e.stage), score = std::to_string(e.score),
                          id = std::to_string(e.id);
        Result rank = query(
            "SELECT 1 + COUNT(*) FROM entries WHERE stage = $1 AND removed_at IS NULL"
            " AND (score > $2 OR (score = $2 AND id < $3))",
            {stage.c_str(), score.c_str(), id.c_str()});
        e.rank = static_cast<int>(rank.number(0, 0));
        return e;
    }

    // The entry's removal as it stands after a change, ranked when it is on the board.
    std::optional<std::pair<Removal, bool>> moderated(int64_t id, bool changed) {
        const std::string key = std::to_string(id);
        Result r =
            query(std::string("SELECT ") + REMOVAL_COLUMNS + " FROM entries WHERE id = $1", {key.c_str()});
        if (r.rows() == 0) return std::nullopt;
        Removal m = removal_from(r, 0);
        if (!m.entry.removed) m.entry = *ranked(r);
        return std::make_pair(m, changed);
    }

    void exec(const std::string& sql) {
        Result r(PQexec(db_, sql.c_str()));
        check(r.r);
    }

    // One board at a time, with the lock taken before the transaction begins: under repeatable
    // read a transaction's snapshot starts at its first statement, so a board that waited for the
    // lock inside it would not see the schema the first one made while it waited.
    void migrate() {
        try {
            exec("SELECT pg_advisory_lock(" + std::to_string(MIGRATION_LOCK) + ")");
        } catch (const std::exception& e) {
            throw StoreError(std::string("cannot bring the database to the board's schema: ") + e.what());
        }
        try {
            exec("BEGIN");
            exec("CREATE TABLE IF NOT EXISTS board_schema (version INTEGER NOT NULL)");
            Result r = query("SELECT version FROM board_schema", {});
            int64_t now = r.rows() ? r.number(0, 0) : 0;
            if (now > BOARD_SCHEMA_VERSION)
                throw StoreError("the database has schema version " + std::to_string(now) +
                                 ", newer than this board's " + std::to_string(BOARD_SCHEMA_VERSION));
            if (now < BOARD_SCHEMA_VERSION) {
                for (int64_t step = now; step < BOARD_SCHEMA_VERSION; ++step) exec(MIGRATIONS[step]);
                exec("DELETE FROM board_schema");
                exec("INSERT INTO board_schema VALUES (" + std::to_string(BOARD_SCHEMA_VERSION) + ")");
            }
            exec("COMMIT");
        } catch (const std::exception& e) {
            Result(PQexec(db_, "ROLLBACK"));
            Result(
                PQexec(db_, ("SELECT pg_advisory_unlock(" + std::to_string(MIGRATION_LOCK) + ")").c_str()));
            throw StoreError(std::string("cannot bring the database to the board's schema: ") + e.what());
        }
        exec("SELECT pg_advisory_unlock(" + std::to_string(MIGRATION_LOCK) + ")");
    }

    std::string url_;
    PGconn* db_ = nullptr;
    std::mutex lock_;
};

}  // namespace

std::unique_ptr<Store> open_postgres_store(const std::string& url) {
    return std::make_unique<PostgresStore>(url);
}
