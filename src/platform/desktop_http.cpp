// The desktop's scoreboard sending: one HTTP POST at a time, made by libcurl on a thread of its
// own so that no pass ever waits for the network. The answer is picked up by polling.
#include <curl/curl.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include "kit.h"

namespace {

constexpr long CONNECT_SECONDS = 10;
constexpr long WHOLE_SECONDS = 60;
constexpr size_t MAX_ANSWER = 16 * 1024;  // a board's answer is one small JSON object

std::mutex lock;
std::atomic<bool> in_flight{false};
bool answered = false;
int answer_status = 0;
std::string answer_body;

size_t take_body(char* data, size_t size, size_t count, void* out) {
    std::string& body = *static_cast<std::string*>(out);
    const size_t bytes = size * count;
    if (body.size() < MAX_ANSWER) body.append(data, std::min(bytes, MAX_ANSWER - body.size()));
    return bytes;
}

void post(std::string url, std::string data) {
    std::string body;
    long status = 0;
    CURL* curl = curl_easy_init();
    CURLcode code = CURLE_FAILED_INIT;
    if (curl) {
        curl_slist* headers = curl_slist_append(nullptr, "Content-Type: text/plain");
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, data.data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(data.size()));
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, take_body);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, CONNECT_SECONDS);
        curl_easy_setopt(curl, CURLOPT_TIMEOUT, WHOLE_SECONDS);
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
        code = curl_easy_perform(curl);
        if (code == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        curl_slist_free_all(headers);
        curl_easy_cleanup(curl);
    }
    if (code != CURLE_OK) body = curl_easy_strerror(code);
    std::lock_guard<std::mutex> hold(lock);
    answer_status = static_cast<int>(status);
    answer_body = body;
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
    if (body && size > 0) snprintf(body, static_cast<size_t>(size), "%s", answer_body.c_str());
    return answer_status;
}

// A desktop game sends only where the player's settings say: no page names a board for it.
int PageBoardAddress(char*, int) { return 0; }
