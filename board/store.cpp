// What both stores share: choosing one by its URL, the replay's hash, the time of day.
#include "store.h"

#include <openssl/evp.h>

#include <ctime>

std::unique_ptr<Store> open_store(const std::string& url, int pool) {
    if (url.rfind("sqlite:", 0) == 0) return open_sqlite_store(url.substr(7));
    if (url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0)
        return open_postgres_store(url, pool);
    // Not echoed: it may hold a password.
    throw StoreError("--db takes sqlite:PATH or postgresql://...");
}

std::string sha256_hex(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        hex += digits[digest[i] >> 4];
        hex += digits[digest[i] & 15];
    }
    return hex;
}

std::string newer_schema(int64_t found) {
    return "the database has schema version " + std::to_string(found) + ", newer than this board's " +
           std::to_string(BOARD_SCHEMA_VERSION) + ": run a newer marvolt-board";
}

std::string utc_now() {
    time_t now = time(nullptr);
    tm parts{};
    gmtime_r(&now, &parts);
    char text[32];
    strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

SqlStateAnswer sqlstate_answer(const std::string& state) {
    // No SQLSTATE: libpq lost the server before it answered.
    if (state.size() != 5) return {StoreFault::UNAVAILABLE, 5, true};
    // Serialization failure and deadlock: the other transaction won; ours may run again.
    if (state == "40001" || state == "40P01") return {StoreFault::RETRY, 1, false};
    // A standby, or a database set to default_transaction_read_only.
    if (state == "25006") return {StoreFault::READ_ONLY, 60, false};
    // A full disk waits for its host; the rest of class 53 (too many connections, out of memory)
    // passes as the load does.
    if (state == "53100") return {StoreFault::UNAVAILABLE, 60, false};
    const std::string cls = state.substr(0, 2);
    if (cls == "53") return {StoreFault::UNAVAILABLE, 5, false};
    // Connection exceptions; a server shutting down (57P01 admin, 57P02 crash) or an idle session
    // timed out (57P05) ends the session.
    if (cls == "08" || state == "57P01" || state == "57P02" || state == "57P05")
        return {StoreFault::UNAVAILABLE, 5, true};
    // Starting up or in recovery; a statement stopped by statement_timeout or a lock's wait.
    if (state == "57P03" || state == "57014" || state == "55P03") return {StoreFault::UNAVAILABLE, 5, false};
    // The server's disk failing under it.
    if (state == "58030") return {StoreFault::UNAVAILABLE, 60, false};
    return {StoreFault::ERROR, 0, false};
}
