// The desktop's scoreboard sending: one HTTP POST at a time, made by libcurl on a thread of its
// own so that no pass ever waits for the network. The answer is picked up by polling.
//
// A board is any address the player typed, so its answer is taken as it comes: at most
// HTTP_ANSWER_BYTES of it are read (past that the transfer is dropped, not read to the end), no
// redirect is followed, and the whole exchange has a time limit, a silent server included.
#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "kit.h"

namespace {

constexpr long CONNECT_SECONDS = 10;
constexpr long WHOLE_SECONDS = 60;

std::mutex lock;
std::atomic<bool> in_flight{false};
bool answered = false;
int answer_status = 0;
std::string answer_body;
std::string answer_type;
bool answer_cut = false;

struct Reading {
    std::string body;
    bool cut = false;
};

// Returning less than was handed makes libcurl end the transfer at once.
size_t take_body(char* data, size_t size, size_t count, void* out) {
    Reading& reading = *static_cast<Reading*>(out);
    const size_t bytes = size * count;
    const size_t room = HTTP_ANSWER_BYTES - reading.body.size();
    if (bytes > room) {
        reading.body.append(data, room);
        reading.cut = true;
        return 0;
    }
    reading.body.append(data, bytes);
    return bytes;
}

// The whole exchange's limit: a minute, or less for the tests (a board that never answers).
long whole_seconds() {
    const char* knob = getenv("MARVOLT_BOARD_TIMEOUT");
    const long seconds = knob ? strtol(knob, nullptr, 10) : 0;
    return seconds >= 1 && seconds <= WHOLE_SECONDS ? seconds : WHOLE_SECONDS;
}

// Why no answer came, in the player's words where libcurl's would puzzle.
std::string no_answer(CURLcode code, long seconds) {
    switch (code) {
        case CURLE_OPERATION_TIMEDOUT:
            return "no answer within " + std::to_string(seconds) + " seconds";
        case CURLE_GOT_NOTHING:
            return "it closed the connection without answering";
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_UNSUPPORTED_PROTOCOL:  // what libcurl says of bytes that are not HTTP at all
            return "what came back is not HTTP";
        case CURLE_OUT_OF_MEMORY:  // what libcurl says of a header past its own limit
            return "its answer's header was too large to read";
        case CURLE_COULDNT_CONNECT:
            return "nothing answers at that address";
        default:
            return curl_easy_strerror(code);
    }
}

void post(std::string url, std::string data) {
    Reading reading;
    std::string type;
    long status = 0;
    const long seconds = whole_seconds();
    CURL* curl = curl_easy_init();
    CURLcode code = CURLE_FAILED_INIT;
    if (curl) {
        curl_slist* headers = curl_slist_append(nullptr, "Content-Type: text/plain");
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, data.data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(data.size()));
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, take_body);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reading);
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(HTTP_ANSWER_BYTES));
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, std::min(CONNECT_SECONDS, seconds));
        curl_easy_setopt(curl, CURLOPT_TIMEOUT, seconds);
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
        code = curl_easy_perform(curl);
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        const char* named = nullptr;
        if (curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &named) == CURLE_OK && named) type = named;
        curl_slist_free_all(headers);
        curl_easy_cleanup(curl);
    }
    // An answer too long to be a board's still has a status worth telling; a Content-Length over
    // the limit stops it before its body, a longer body than it said at the limit.
    const bool too_long = status > 0 && (code == CURLE_FILESIZE_EXCEEDED || (code == CURLE_WRITE_ERROR && reading.cut));
    if (too_long) reading.cut = true;
    if (code != CURLE_OK && !too_long) {
        status = 0;
        reading.body = no_answer(code, seconds);
        type.clear();
    }
    std::lock_guard<std::mutex> hold(lock);
    answer_status = static_cast<int>(status);
    answer_body = reading.body;
    answer_type = type;
    answer_cut = reading.cut;
    answered = true;
    in_flight = false;
}

}  // namespace

int StartHttpPost(const char* url, const char* data, int size) {
    if (!url || !data || size < 0 || in_flight) return -1;
    static std::once_flag curl_ready;
    std::call_once(curl_ready, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    std::lock_guard<std::mutex> hold(lock);
    answered = false;
    in_flight = true;
    // Left to run on its own: a game that ends while it is in flight simply does not hear back.
    std::thread(post, std::string(url), std::string(data, static_cast<size_t>(size))).detach();
    return 0;
}

int PollHttpPost(char* body, int size) {
    std::lock_guard<std::mutex> hold(lock);
    if (!answered) return -1;
    // The body may hold any byte, a zero too: what is handed on stops at the first.
    if (body && size > 0) snprintf(body, static_cast<size_t>(size), "%s", answer_body.c_str());
    return answer_status;
}

int HttpPostAnswerType(char* type, int size) {
    std::lock_guard<std::mutex> hold(lock);
    if (type && size > 0) snprintf(type, static_cast<size_t>(size), "%s", answered ? answer_type.c_str() : "");
    return answered && answer_cut ? 1 : 0;
}

