// The store in one SQLite file: one connection, one request at a time in it (a check takes
// milliseconds of the database against a whole game of the simulator). Rollback journal with full
// sync: a commit is on the disk when it returns, and a read-only file can still be read.
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <mutex>

#include "store.h"

namespace {

// The schema's steps; step n brings version n - 1 to version n. Never edit a step once released.
const char* const MIGRATIONS[] = {
    // 1: entries, ranked by stage, score and arrival.
    "CREATE TABLE entries ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " hash TEXT NOT NULL UNIQUE,"
    " stage INTEGER NOT NULL,"
    " name TEXT NOT NULL,"
    " score INTEGER NOT NULL,"
    " lives INTEGER NOT NULL,"
    " passes INTEGER NOT NULL,"
    " outcome TEXT NOT NULL,"
    " submitted TEXT NOT NULL,"
    " replay BLOB NOT NULL);"
    "CREATE INDEX entries_board ON entries (stage, score DESC, id);",
    // 2: nothing here. PostgreSQL's boards share their rate limit in a table of this step; one
    // SQLite file is one board's, which counts its limit in its own process.
    "",
    // 3: an entry the host took off the board keeps its row (so the same game stays refused),
    // with when, who and why.
    "ALTER TABLE entries ADD COLUMN removed_at TEXT;"
    "ALTER TABLE entries ADD COLUMN removed_by TEXT;"
    "ALTER TABLE entries ADD COLUMN removed_reason TEXT;",
    // 4: the assists a game was played with (the entries before it had none), and the boards
    // ranked per stage and list.
    "ALTER TABLE entries ADD COLUMN game_speed INTEGER NOT NULL DEFAULT 100;"
    "ALTER TABLE entries ADD COLUMN assists INTEGER NOT NULL DEFAULT 0;"
    "ALTER TABLE entries ADD COLUMN assisted INTEGER NOT NULL DEFAULT 0;"
    "CREATE INDEX entries_list ON entries (stage, assisted, score DESC, id);"
    "DROP INDEX entries_board;",
};
static_assert(sizeof MIGRATIONS / sizeof MIGRATIONS[0] == BOARD_SCHEMA_VERSION);

// A failure of SQLite as the board answers it: writes refused (a read-only file or folder, a
// file gone), busy or full for now, or an error of its own.
[[noreturn]] void throw_failure(int code, const std::string& why) {
    switch (code & 0xFF) {
        case SQLITE_READONLY:
        case SQLITE_CANTOPEN:
        case SQLITE_PERM: throw StoreReadOnly(why);
        case SQLITE_BUSY:
        case SQLITE_LOCKED: throw StoreUnavailable(why, 5);
        case SQLITE_FULL:
        case SQLITE_IOERR: throw StoreUnavailable(why, 60);
        default: throw StoreError(why);
    }
}

class Statement {
public:
    Statement(sqlite3* db, const char* sql) : db_(db) {
        if (sqlite3_prepare_v2(db, sql, -1, &s_, nullptr) != SQLITE_OK) fail();
    }
    ~Statement() { sqlite3_finalize(s_); }
    Statement& text(int i, const std::string& v) {
        sqlite3_bind_text(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& blob(int i, const std::string& v) {
        sqlite3_bind_blob(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& number(int i, int64_t v) {
        sqlite3_bind_int64(s_, i, v);
        return *this;
    }
    // True while there is a row.
    bool step() {
        int code = sqlite3_step(s_);
        if (code == SQLITE_ROW) return true;
        if (code == SQLITE_DONE) return false;
        fail();
    }
    int64_t number(int column) { return sqlite3_column_int64(s_, column); }
    std::string text(int column) {
        const void* data = sqlite3_column_blob(s_, column);
        return data ? std::string(static_cast<const char*>(data), sqlite3_column_bytes(s_, column))
                    : std::string();
    }

private:
    [[noreturn]] void fail() { throw_failure(sqlite3_extended_errcode(db_), sqlite3_errmsg(db_)); }
    sqlite3* db_;
    sqlite3_stmt* s_ = nullptr;
};

const char* const ENTRY_COLUMNS =
    "id, stage, name, score, outcome, submitted, removed_at IS NOT NULL, COALESCE(removed_reason, ''),"
    " game_speed, assists";
// Those, then the removal's.
const char* const REMOVAL_COLUMNS =
    "id, stage, name, score, outcome, submitted, removed_at IS NOT NULL, COALESCE(removed_reason, ''),"
    " game_speed, assists, COALESCE(removed_at, ''), COALESCE(removed_by, '')";

Entry entry_from(Statement& s) {
    Entry e;
    e.id = s.number(0);
    e.stage = static_cast<int>(s.number(1));
    e.name = s.text(2);
    e.score = static_cast<int>(s.number(3));
    e.outcome = s.text(4);
    e.date = s.text(5);
    e.removed = s.number(6) != 0;
    e.removed_reason = s.text(7);
    e.game_speed = static_cast<int>(s.number(8));
    e.assists = static_cast<int>(s.number(9));
    return e;
}

Removal removal_from(Statement& s) {
    Removal r;
    r.entry = entry_from(s);
    r.reason = r.entry.removed_reason;
    r.at = s.text(10);
    r.by = s.text(11);
    return r;
}

class SqliteStore : public Store {
public:
    explicit SqliteStore(const std::string& path) {
        int code = sqlite3_open_v2(
            path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
        if (code != SQLITE_OK) {
            // A file we may only read still makes a board that shows what it has.
            sqlite3_close(db_);
            db_ = nullptr;
            code = sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX, nullptr);
        }
        if (code != SQLITE_OK) {
            std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
            sqlite3_close(db_);
            db_ = nullptr;
            throw StoreError("cannot open " + path + ": " + why);
        }
        sqlite3_busy_timeout(db_, 5000);
        try {
            exec("PRAGMA foreign_keys = ON; PRAGMA synchronous = FULL;");
            migrate(path);
        } catch (...) {
            // No destructor runs for a store that was never made: its connection closes here.
            sqlite3_close(db_);
            db_ = nullptr;
            throw;
        }
        // The file SQLite opened, by the name it resolved (none for a database in memory).
        if (const char* file = sqlite3_db_filename(db_, "main"); file && *file)
            stamp_fd_ = open(file, O_RDONLY | O_CLOEXEC);
    }
    ~SqliteStore() override {
        if (stamp_fd_ >= 0) close(stamp_fd_);
        sqlite3_close(db_);
    }

    // The database file's change counter (bytes 24 to 27 of its header), which every commit in
    // rollback-journal mode moves, this board's and another process's alike: one read, no lock,
    // so the board's edge may ask it for every read it answers from what it kept. A read that
    // meets a commit half written sees the counter before or after it, and either is safe: the
    // answer is made again, or kept under the older number. A file in WAL mode (bytes 18 and 19
    // are 2) moves no counter: nothing then.
    std::optional<uint64_t> data_stamp() override {
        if (stamp_fd_ < 0) return std::nullopt;
        unsigned char header[10];
        if (pread(stamp_fd_, header, sizeof header, 18) != static_cast<ssize_t>(sizeof header) ||
            header[0] != 1 || header[1] != 1)
            return std::nullopt;
        return (uint64_t{header[6]} << 24) | (uint64_t{header[7]} << 16) | (uint64_t{header[8]} << 8) |
               header[9];
    }

    std::pair<Entry, bool> add(const NewEntry& game) override {
        std::lock_guard<std::mutex> hold(lock_);
        exec("BEGIN IMMEDIATE");
        try {
            bool added = false;
            if (!find(game.hash)) {
                Statement(db_,
                          "INSERT INTO entries (hash, stage, name, score, lives, passes, outcome, submitted, "
                          "replay, game_speed, assists, assisted)"
                          " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                    .text(1, game.hash)
                    .number(2, game.stage)
                    .text(3, game.name)
                    .number(4, game.score)
                    .number(5, game.lives)
                    .number(6, game.passes)
                    .text(7, game.outcome)
                    .text(8, utc_now())
                    .blob(9, game.replay)
                    .number(10, game.game_speed)
                    .number(11, game.assists)
                    .number(12, game.game_speed < 100 || game.assists != 0)
                    .step();
                added = true;
            }
            exec("COMMIT");
            return {*find(game.hash), added};
        } catch (...) {
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }

    std::optional<Entry> find_hash(const std::string& hash) override {
        std::lock_guard<std::mutex> hold(lock_);
        return find(hash);
    }

    std::vector<Entry> board(int stage, bool assisted, int limit, int offset) override {
        std::lock_guard<std::mutex> hold(lock_);
        Statement s(db_, (std::string("SELECT ") + ENTRY_COLUMNS +
                          " FROM entries WHERE stage = ? AND assisted = ? AND removed_at IS NULL"
                          " ORDER BY score DESC, id LIMIT ? OFFSET ?")
                             .c_str());
        s.number(1, stage).number(2, assisted).number(3, limit).number(4, offset);
        std::vector<Entry> entries;
        while (s.step()) {
            entries.push_back(entry_from(s));
            entries.back().rank = offset + static_cast<int>(entries.size());
        }
        return entries;
    }

    std::optional<std::string> replay(int64_t id) override {
        std::lock_guard<std::mutex> hold(lock_);
        Statement s(db_, "SELECT replay FROM entries WHERE id = ? AND removed_at IS NULL");
        s.number(1, id);
        if (!s.step()) return std::nullopt;
        return s.text(0);
    }

    std::optional<Entry> find_id(int64_t id) override {
        std::lock_guard<std::mutex> hold(lock_);
        return find(id);
    }

    std::optional<std::pair<Removal, bool>> remove(int64_t id, const std::string& by,
                                                   const std::string& reason) override {
        std::lock_guard<std::mutex> hold(lock_);
        return moderate(id, [&] {
            Statement(db_,
                      "UPDATE entries SET removed_at = ?, removed_by = ?, removed_reason = ?"
                      " WHERE id = ? AND removed_at IS NULL")
                .text(1, utc_now())
                .text(2, by)
                .text(3, reason)
                .number(4, id)
                .step();
        });
    }

    std::optional<std::pair<Removal, bool>> restore(int64_t id) override {
        std::lock_guard<std::mutex> hold(lock_);
        return moderate(id, [&] {
            Statement(db_,
                      "UPDATE entries SET removed_at = NULL, removed_by = NULL, removed_reason = NULL"
                      " WHERE id = ? AND removed_at IS NOT NULL")
                .number(1, id)
                .step();
        });
    }

    std::vector<Removal> removed() override {
        std::lock_guard<std::mutex> hold(lock_);
        Statement s(db_, (std::string("SELECT ") + REMOVAL_COLUMNS +
                          " FROM entries WHERE removed_at IS NOT NULL ORDER BY removed_at DESC, id DESC")
                             .c_str());
        std::vector<Removal> list;
        while (s.step()) list.push_back(removal_from(s));
        return list;
    }

    std::string trouble() override {
        std::lock_guard<std::mutex> hold(lock_);
        try {
            Statement(db_, "SELECT count(*) FROM entries WHERE id = 0").step();
            if (const int64_t found = version(); found > BOARD_SCHEMA_VERSION) return newer_schema(found);
            if (sqlite3_db_readonly(db_, "main") == 1) return "the database file is read-only";
            // The write lock taken and given back: a file locked up or gone says so.
            exec("BEGIN IMMEDIATE");
            exec("ROLLBACK");
            return "";
        } catch (const std::exception& e) {
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            return e.what();
        }
    }

    void ready_to_write() override {
        std::lock_guard<std::mutex> hold(lock_);
        // A newer board made the file its own while this one ran: its games are that board's now.
        if (const int64_t found = version(); found > BOARD_SCHEMA_VERSION)
            throw StoreUnavailable(newer_schema(found), 60);
        if (sqlite3_db_readonly(db_, "main") == 1) throw StoreReadOnly("the database file is read-only");
    }

    std::optional<int> shared_limit_wait(const std::string&, int) override { return std::nullopt; }

private:
    std::optional<Entry> find(const std::string& hash) {
        Statement s(db_, (std::string("SELECT ") + ENTRY_COLUMNS + " FROM entries WHERE hash = ?").c_str());
        s.text(1, hash);
        return ranked(s);
    }

    std::optional<Entry> find(int64_t id) {
        Statement s(db_, (std::string("SELECT ") + ENTRY_COLUMNS + " FROM entries WHERE id = ?").c_str());
        s.number(1, id);
        return ranked(s);
    }

    // The entry `s` selects, ranked among those on the board.
    std::optional<Entry> ranked(Statement& s) {
        if (!s.step()) return std::nullopt;
        Entry e = entry_from(s);
        if (e.removed) return e;
        Statement r(db_,
                    "SELECT 1 + COUNT(*) FROM entries WHERE stage = ? AND assisted = ? AND removed_at IS NULL"
                    " AND (score > ? OR (score = ? AND id < ?))");
        r.number(1, e.stage).number(2, e.assisted()).number(3, e.score).number(4, e.score).number(5, e.id);
        r.step();
        e.rank = static_cast<int>(r.number(0));
        return e;
    }

    // `change` in a transaction of its own, then the entry's removal as it stands, and whether
    // the change touched it. Nothing when there is no such entry.
    template <typename Change>
    std::optional<std::pair<Removal, bool>> moderate(int64_t id, Change change) {
        exec("BEGIN IMMEDIATE");
        try {
            change();
            const bool changed = sqlite3_changes(db_) > 0;
            std::optional<std::pair<Removal, bool>> result;
            {
                Statement s(
                    db_, (std::string("SELECT ") + REMOVAL_COLUMNS + " FROM entries WHERE id = ?").c_str());
                s.number(1, id);
                if (s.step()) result = std::make_pair(removal_from(s), changed);
            }
            if (result && !result->first.entry.removed) result->first.entry = *find(id);  // ranked again
            exec("COMMIT");
            return result;
        } catch (...) {
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }

    void exec(const char* sql) {
        char* message = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
            const int code = sqlite3_extended_errcode(db_);
            std::string why = message ? message : "failed";
            sqlite3_free(message);
            throw_failure(code, why);
        }
    }

    int64_t version() {
        Statement s(db_, "PRAGMA user_version");
        s.step();
        return s.number(0);
    }

    void migrate(const std::string& path) {
        int64_t now = version();
        if (now > BOARD_SCHEMA_VERSION)
            throw StoreError(path + " has schema version " + std::to_string(now) +
                             ", newer than this board's " + std::to_string(BOARD_SCHEMA_VERSION));
        if (now == BOARD_SCHEMA_VERSION) return;
        exec("BEGIN IMMEDIATE");
        try {
            now = version();  // another board may have migrated it while we waited
            for (int64_t step = now; step < BOARD_SCHEMA_VERSION; ++step)
                if (*MIGRATIONS[step]) exec(MIGRATIONS[step]);
            exec(("PRAGMA user_version = " + std::to_string(BOARD_SCHEMA_VERSION)).c_str());
            exec("COMMIT");
        } catch (const std::exception& e) {
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            throw StoreError("cannot bring " + path + " to schema version " +
                             std::to_string(BOARD_SCHEMA_VERSION) + ": " + e.what());
        }
    }

    sqlite3* db_ = nullptr;
    std::mutex lock_;
    int stamp_fd_ = -1;  // the database file, for its change counter
};

}  // namespace

std::unique_ptr<Store> open_sqlite_store(const std::string& path) {
    return std::make_unique<SqliteStore>(path);
}
