// Sending a replay to the scoreboard the player chose: the request built here, the network left
// to the kit (a thread of its own on the desktop), the board's answer put in the player's words.
#include "board_client.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kit.h"
#include "settings.h"

namespace {

char url[BOARD_ADDRESS_BYTES + 64];
char answer[HTTP_ANSWER_BYTES + 1];
char line[1024];

// At most this many characters of the board's own words ("error") go into a line.
constexpr int BOARD_WORDS = 60;

// ---- The board's answer: one flat JSON object, read without trusting a byte of it ----

const char* skip_space(const char* at) {
    while (*at == ' ' || *at == '\t' || *at == '\n' || *at == '\r') ++at;
    return at;
}

// Puts code point `c` into `out` as UTF-8 when it fits.
void put_utf8(unsigned c, char* out, int size, int& n) {
    char bytes[4];
    int count = 0;
    if (c < 0x80) {
        bytes[count++] = static_cast<char>(c);
    } else if (c < 0x800) {
        bytes[count++] = static_cast<char>(0xC0 | (c >> 6));
        bytes[count++] = static_cast<char>(0x80 | (c & 0x3F));
    } else {
        bytes[count++] = static_cast<char>(0xE0 | (c >> 12));
        bytes[count++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        bytes[count++] = static_cast<char>(0x80 | (c & 0x3F));
    }
    if (n + count > size - 1) return;
    for (int i = 0; i < count; ++i) out[n++] = bytes[i];
}

// A JSON string at `at` (its opening quote), unescaped into `out` (cut to fit; a \u outside the
// first plane, or a lone half, becomes U+FFFD); past its closing quote, or null when malformed.
const char* read_string(const char* at, char* out, int size) {
    int n = 0;
    ++at;
    while (*at != '"') {
        if (!*at) return nullptr;
        if (*at != '\\') {
            if (n < size - 1) out[n++] = *at;
            ++at;
            continue;
        }
        const char escaped = at[1];
        const char* plain = strchr("\"\\/bfnrt", escaped);
        if (escaped && plain) {
            if (n < size - 1) out[n++] = "\"\\/\b\f\n\r\t"[plain - "\"\\/bfnrt"];
            at += 2;
        } else if (escaped == 'u') {
            unsigned c = 0;
            for (int i = 2; i < 6; ++i) {
                const char h = at[i];
                const int digit = h >= '0' && h <= '9' ? h - '0' : h >= 'a' && h <= 'f' ? h - 'a' + 10
                                : h >= 'A' && h <= 'F' ? h - 'A' + 10 : -1;
                if (digit < 0) return nullptr;
                c = c * 16 + static_cast<unsigned>(digit);
            }
            put_utf8(c >= 0xD800 && c <= 0xDFFF ? 0xFFFD : c, out, size, n);
            at += 6;
        } else {
            return nullptr;
        }
    }
    out[n] = 0;
    return at + 1;
}

// A number, true, false or null at `at` into `out`; past it, or null when there is none.
const char* read_plain(const char* at, char* out, int size) {
    int n = 0;
    const char* start = at;
    while ((*at >= '0' && *at <= '9') || (*at >= 'a' && *at <= 'z') || *at == '-' || *at == '+' || *at == '.' ||
           *at == 'E') {
        if (n < size - 1) out[n++] = *at;
        ++at;
    }
    out[n] = 0;
    return at == start ? nullptr : at;
}

// Whether `json` is one flat object (no object or list inside); when it holds `key`, its value
// (a string unescaped, or a number or word as written) goes into `out`, else `out` is empty.
bool json_field(const char* json, const char* key, char* out, int size) {
    out[0] = 0;
    char name[64], value[256];
    const char* at = skip_space(json);
    if (*at++ != '{') return false;
    at = skip_space(at);
    if (*at == '}') return *skip_space(at + 1) == 0;
    for (;;) {
        if (*at != '"' || !(at = read_string(at, name, sizeof name))) return false;
        at = skip_space(at);
        if (*at++ != ':') return false;
        at = skip_space(at);
        at = *at == '"' ? read_string(at, value, sizeof value) : read_plain(at, value, sizeof value);
        if (!at) return false;
        if (strcmp(name, key) == 0) snprintf(out, size, "%s", value);
        at = skip_space(at);
        if (*at == '}') return *skip_space(at + 1) == 0;
        if (*at++ != ',') return false;
        at = skip_space(at);
    }
}

bool all_digits(const char* text) {
    if (!*text) return false;
    for (; *text; ++text)
        if (*text < '0' || *text > '9') return false;
    return true;
}

// An outcome as the board names them ("clear", "lost"): a few small letters.
bool a_word(const char* text) {
    if (!*text || strlen(text) > 12) return false;
    for (; *text; ++text)
        if (*text < 'a' || *text > 'z') return false;
    return true;
}

// ---- The line shown and logged: one line of printable text, whatever bytes came ----

// The length of the UTF-8 sequence at `at` (1 for a byte that starts none), and whether it is
// one printable character: not a control character (C0, DEL, C1), a line or paragraph
// separator, a mark that turns text around, an overlong form, a surrogate or no UTF-8 at all.
int character_length(const unsigned char* at, bool& printable) {
    const unsigned c0 = at[0];
    printable = false;
    if (c0 < 0x80) {
        printable = c0 >= 0x20 && c0 != 0x7F;
        return 1;
    }
    const int count = c0 >= 0xC2 && c0 <= 0xDF ? 2 : c0 >= 0xE0 && c0 <= 0xEF ? 3 : c0 >= 0xF0 && c0 <= 0xF4 ? 4 : 0;
    if (!count) return 1;
    unsigned c = c0 & (0x7F >> count);
    for (int i = 1; i < count; ++i) {
        if ((at[i] & 0xC0) != 0x80) return 1;
        c = (c << 6) | (at[i] & 0x3F);
    }
    const unsigned least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < least[count] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 1;
    printable = !(c <= 0x9F || c == 0x2028 || c == 0x2029 || (c >= 0x202A && c <= 0x202E) ||
                  (c >= 0x2066 && c <= 0x2069) || c == 0x200E || c == 0x200F || c == 0x061C || c == 0xFEFF);
    return count;
}

}  // namespace

// `text` as one line into `out`: line breaks and tabs as spaces, every byte or character that is
// not printable as '?', at most `most` characters (then "..."), cut to `size` - 1 bytes between
// characters.
void printable_line(const char* text, int most, char* out, int size) {
    if (size <= 0) return;
    const auto* at = reinterpret_cast<const unsigned char*>(text);
    int n = 0, characters = 0;
    while (*at) {
        bool printable = false;
        const int count = character_length(at, printable);
        const char* bytes = reinterpret_cast<const char*>(at);
        const int put = printable ? count : 1;
        if (!printable) bytes = *at == '\n' || *at == '\r' || *at == '\t' ? " " : "?";
        if (characters == most || n + put > size - 4) {
            snprintf(out + n, size - n, "...");
            return;
        }
        memcpy(out + n, bytes, put);
        n += put;
        at += count;
        ++characters;
    }
    out[n] = 0;
}

namespace {

// Why an answer is not the board's, said plainly: its status, its type, its size when too large.
void not_understood(int status, char* text, int size) {
    char type[64], shown[64];
    const bool cut = HttpPostAnswerType(type, sizeof type) == 1;
    // The type without its parameters ("text/html; charset=utf-8" is text/html).
    type[strcspn(type, ";")] = 0;
    printable_line(type, 30, shown, sizeof shown);
    snprintf(text, size, "The board's answer was not understood (HTTP %d, %s%s)", status, shown[0] ? shown : "no type",
             cut ? ", over 16 KB" : "");
}

// The board's answer to a sending as the line the player reads, and which of BOARD_* it is.
int board_answer(int status, char* text, int size) {
    if (status == 0) {
        char why[160];
        printable_line(answer, 120, why, sizeof why);
        snprintf(text, size, "The board cannot be reached: %s", why);
        return BOARD_UNREACHABLE;
    }
    char error[512], words[BOARD_WORDS * 4 + 4];
    const bool board_json = HttpPostAnswerType(nullptr, 0) == 0 && json_field(answer, "error", error, sizeof error);
    printable_line(error, BOARD_WORDS, words, sizeof words);
    if (status == 200 || status == 201) {
        char stage[16], outcome[16], score[16], rank[16];
        if (board_json && json_field(answer, "stage", stage, sizeof stage) && all_digits(stage) &&
            json_field(answer, "outcome", outcome, sizeof outcome) && a_word(outcome) &&
            json_field(answer, "score", score, sizeof score) && all_digits(score) &&
            json_field(answer, "rank", rank, sizeof rank) && all_digits(rank)) {
            snprintf(text, size, "%s: stage %s, %s, score %s, rank %s",
                     status == 201 ? "Accepted" : "Already on the board", stage, outcome, score, rank);
            return BOARD_ACCEPTED;
        }
        not_understood(status, text, size);
        return BOARD_UNREACHABLE;
    }
    if (status >= 500 || status == 429) {
        snprintf(text, size, "The board is busy (%d): %s", status, words[0] ? words : "try again later");
        return BOARD_UNREACHABLE;
    }
    if (status >= 300 && status < 400) {
        snprintf(text, size, "The board's answer was a redirect (HTTP %d), not followed", status);
        return BOARD_UNREACHABLE;
    }
    if (status >= 400 && board_json && words[0]) {
        snprintf(text, size, "Refused: %s", words);
        return BOARD_REFUSED;
    }
    not_understood(status, text, size);
    return BOARD_UNREACHABLE;
}

}  // namespace

int start_board_send(const char* replay, int size, char* why, int why_size) {
    if (!board_address[0]) {
        snprintf(why, why_size, "no board set (marvolt --board URL); nothing is sent anywhere until one is");
        return -1;
    }
    if (!player_name[0]) {
        snprintf(why, why_size, "no name set for the board (marvolt --name NAME)");
        return -1;
    }
    // The name is letters, digits and " -_." only: a space is the one character to escape.
    int n = snprintf(url, sizeof url, "%s/api/v1/scores?name=", board_address);
    for (const char* at = player_name; *at && n < static_cast<int>(sizeof url) - 4; ++at)
        n += *at == ' ' ? snprintf(url + n, sizeof url - n, "%%20")
                        : snprintf(url + n, sizeof url - n, "%c", *at);
    if (StartHttpPost(url, replay, size) != 0) {
        snprintf(why, why_size, "this Marvolt sends nothing (or a replay is already on its way)");
        return -1;
    }
    return 0;
}

int poll_board_send(char* text, int size) {
    const int status = PollHttpPost(answer, sizeof answer);
    if (status < 0) return -1;
    const int result = board_answer(status, line, sizeof line);
    printable_line(line, size, text, size);
    return result;
}
