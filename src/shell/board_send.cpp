// Sending a replay to the scoreboard the player chose: the request built here, the network left
// to the kit (a thread of its own on the desktop), the board's answer put in the player's words.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kit.h"
#include "shell.h"

namespace {

char url[BOARD_ADDRESS_BYTES + 64];
char answer[1024];

// The value of "key" in the board's one-line JSON answer (strings without escapes, numbers),
// or an empty text.
void field(const char* json, const char* key, char* out, int size) {
    out[0] = 0;
    char quoted[32];
    snprintf(quoted, sizeof quoted, "\"%s\":", key);
    const char* at = strstr(json, quoted);
    if (!at) return;
    at += strlen(quoted);
    const bool text = *at == '"';
    if (text) ++at;
    int n = 0;
    while (*at && n < size - 1 && (text ? *at != '"' : (*at != ',' && *at != '}'))) {
        if (text && *at == '\\') break;
        out[n++] = *at++;
    }
    out[n] = 0;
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
    char error[256], stage[16], outcome[32], score[16], rank[16];
    field(answer, "error", error, sizeof error);
    if (status == 200 || status == 201) {
        field(answer, "stage", stage, sizeof stage);
        field(answer, "outcome", outcome, sizeof outcome);
        field(answer, "score", score, sizeof score);
        field(answer, "rank", rank, sizeof rank);
        snprintf(text, size, "%s: stage %s, %s, score %s, rank %s",
                 status == 201 ? "Accepted" : "Already on the board", stage, outcome, score, rank);
        return BOARD_ACCEPTED;
    }
    if (status == 0) {
        snprintf(text, size, "The board at %s cannot be reached: %s", board_address, answer);
        return BOARD_UNREACHABLE;
    }
    if (status >= 500 || status == 429) {
        snprintf(text, size, "The board is busy (%d): %s", status, error[0] ? error : "try again later");
        return BOARD_UNREACHABLE;
    }
    snprintf(text, size, "Refused: %s", error[0] ? error : "the board did not take it");
    return BOARD_REFUSED;
}
