// What both stores share: choosing one by its URL, the replay's hash, the time of day.
#include "store.h"

#include <openssl/evp.h>

#include <ctime>

std::unique_ptr<Store> open_store(const std::string& url) {
    if (url.rfind("sqlite:", 0) == 0) return open_sqlite_store(url.substr(7));
    if (url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0)
        return open_postgres_store(url);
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

std::string utc_now() {
    time_t now = time(nullptr);
    tm parts{};
    gmtime_r(&now, &parts);
    char text[32];
    strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}
