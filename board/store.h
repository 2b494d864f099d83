// The board's storage: accepted games, each with its replay as it was sent and the assists it was
// played with, ranked per stage on two lists (with assists and without). SQLite (one file) or
// PostgreSQL (several board processes on one database). The schema carries its version and is
// brought up to date when a board starts.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

struct Entry {
    int64_t id = 0;
    int stage = 0;
    std::string name;
    int score = 0;
    std::string outcome;  // "clear" or "game over"
    std::string date;     // UTC, "2026-12-17T20:30:15Z"
    int rank = 0;         // place on its list of its stage: higher score first, the earlier one on a tie
    // The assists it was played with (as its replay names them: REPLAY_FULL_SPEED and 0 for
    // none). A game played with any is ranked on its stage's assisted list, apart.
    int game_speed = 100;
    int assists = 0;
    bool assisted() const { return game_speed < 100 || assists != 0; }
    // Taken off the board by its host: it ranks nowhere, its replay is gone from the site and the
    // same game sent again is refused with this reason (which may be empty).
    bool removed = false;
    std::string removed_reason;
};

// An entry the host took off the board, and who did it, when (UTC, as Entry::date) and why.
struct Removal {
    Entry entry;
    std::string at, by, reason;
};

// A game to keep: `hash` (SHA-256 of the replay's text as the game writes it, in hex) makes the
// same game one entry.
struct NewEntry {
    std::string hash;
    int stage = 0;
    std::string name;
    int score = 0, lives = 0, passes = 0;
    std::string outcome;
    std::string replay;
    int game_speed = 100, assists = 0;  // as Entry's
};

// Anything the database refused or could not do: the board answers 500.
struct StoreError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// The store cannot serve now but will (busy, full, restarting, out of reach): the board answers
// 503 and tells the client when to ask again.
struct StoreUnavailable : StoreError {
    StoreUnavailable(const std::string& why, int retry_seconds)
        : StoreError(why), retry_after(retry_seconds) {}
    int retry_after;
};
// The store cannot take writes now (a read-only file, a database in recovery): reads still work.
struct StoreReadOnly : StoreUnavailable {
    explicit StoreReadOnly(const std::string& why) : StoreUnavailable(why, 60) {}
};

// What a board does about a PostgreSQL error, by its SQLSTATE.
enum class StoreFault {
    RETRY,        // a conflict with another transaction: the same statement again may pass
    UNAVAILABLE,  // busy, full or out of reach: 503 with Retry-After
    READ_ONLY,    // writes refused, reads served: 503
    ERROR,        // the board's own fault or the data's: 500
};
struct SqlStateAnswer {
    StoreFault fault;
    int retry_after;       // seconds, for UNAVAILABLE and READ_ONLY
    bool connection_lost;  // the connection is no use after it: made again for the next request
};
// `state`: the five characters of the SQLSTATE; empty when the server sent none (the connection
// broke before an answer came).
SqlStateAnswer sqlstate_answer(const std::string& state);

class Store {
public:
    virtual ~Store() = default;
    // Keeps the game unless its hash is there already, committed before it returns. The entry,
    // ranked, and whether it is new.
    virtual std::pair<Entry, bool> add(const NewEntry& game) = 0;
    virtual std::optional<Entry> find_hash(const std::string& hash) = 0;
    // The entry with that id, on the board (ranked) or removed (rank 0).
    virtual std::optional<Entry> find_id(int64_t id) = 0;
    // Entries of one stage's list (the games played with assists, or those without) in board
    // order, ranked from offset + 1; removed ones are not there.
    virtual std::vector<Entry> board(int stage, bool assisted, int limit, int offset) = 0;
    // The replay's bytes as they were sent; none for a removed entry.
    virtual std::optional<std::string> replay(int64_t id) = 0;
    // Moderation, by the host. remove() takes an entry off the board, keeping who, when and why;
    // restore() puts it back where its score places it. Both answer the removal as it stands
    // afterwards (restore: an empty `at`), with whether they changed anything (false: it was so
    // already), or nothing for an unknown id. Committed before they return.
    virtual std::optional<std::pair<Removal, bool>> remove(int64_t id, const std::string& by,
                                                           const std::string& reason) = 0;
    virtual std::optional<std::pair<Removal, bool>> restore(int64_t id) = 0;
    // Every removed entry, the latest removal first.
    virtual std::vector<Removal> removed() = 0;
    // Whether the store can be read and written now (nothing is written): empty when it can,
    // else why not. For a load balancer's health check.
    virtual std::string trouble() = 0;
    // Before a check is spent on a game: throws StoreUnavailable (or StoreReadOnly) when the
    // store could not keep it now. Cheap: no lock on the data is taken.
    virtual void ready_to_write() = 0;
    // The rate limit kept in the store, shared by every board on it: counts one submission from
    // `key` and returns the seconds until `per_minute` more are allowed (0: this one may go on).
    // Nothing when the store keeps no such count (one SQLite file is one board's: the board
    // counts in its own process).
    virtual std::optional<int> shared_limit_wait(const std::string& key, int per_minute) = 0;
    // A number that changes whenever what the store holds changes, by this board or any other
    // process; nothing when it cannot be told at once (another request holds the store, a lock is
    // taken) or at all (PostgreSQL: boards and the moderation command share it unseen). Never
    // waits: the board's edge asks it before answering a read from what it kept.
    virtual std::optional<uint64_t> data_stamp() { return std::nullopt; }
};

// 2: the site's rate limit; 3: entries the host removed, with who, when and why; 4: the assists a
// game was played with, and a list of its own for the assisted ones.
constexpr int BOARD_SCHEMA_VERSION = 4;
// Why a board does not use a database whose schema is `found`, newer than its own.
std::string newer_schema(int64_t found);

// Opens "sqlite:PATH" or "postgresql://..." (also "postgres://"), migrating its schema. Throws
// StoreError with the reason.
// `pool`: PostgreSQL connections a board may hold at once (SQLite has its one).
std::unique_ptr<Store> open_store(const std::string& url, int pool = 4);
std::unique_ptr<Store> open_sqlite_store(const std::string& path);
std::unique_ptr<Store> open_postgres_store(const std::string& url, int pool);

// SHA-256 of bytes, lower-case hex.
std::string sha256_hex(const std::string& bytes);
// Now, as entries keep it.
std::string utc_now();
