// Best scores: for each stage the best score and whether it was ever cleared, kept in
// records.txt of the data folder. Written only when a record changes, atomically; a damaged
// file is set aside and an unwritable folder means no records this run, never a stop.
#include <cstdio>
#include <cstring>

#include "game.h"
#include "kit.h"
#include "play.h"
#include "state.h"

int32_t best_scores[6] = {};
int32_t stages_cleared[6] = {};
int32_t new_record = 0;

namespace {

const char RECORDS_FILE[] = "records.txt";
const char RECORDS_HEADER[] = "marvolt-records 1";
constexpr int RECORDS_BYTES = 4096;  // the file is a few dozen bytes; more is not ours

bool records_kept = true;  // false after a write failed: the rest of the run keeps none
char text[RECORDS_BYTES];

void forget_records() {
    for (int n = 0; n < 6; ++n) best_scores[n] = stages_cleared[n] = 0;
}

// The next line of `at` into `line` (without its end); false at the end of the text.
bool next_line(const char*& at, char* line, int size) {
    if (!*at) return false;
    int n = 0;
    while (*at && *at != '\n') {
        if (n < size - 1) line[n++] = *at;
        ++at;
    }
    if (*at == '\n') ++at;
    if (n > 0 && line[n - 1] == '\r') --n;
    line[n] = 0;
    return true;
}

// Reads the records; false when the text is not a records file of ours.
bool parse_records(const char* at) {
    char line[128];
    bool header = false;
    while (next_line(at, line, sizeof line)) {
        if (line[0] == 0 || line[0] == '#') continue;
        if (!header) {
            if (strcmp(line, RECORDS_HEADER) != 0) return false;
            header = true;
            continue;
        }
        int stage = 0, cleared = 0, end = 0;
        long long best = 0;
        if (sscanf(line, "%d %lld %d%n", &stage, &best, &cleared, &end) != 3 || line[end] != 0) return false;
        if (stage < 1 || stage > 6 || best < 0 || best > 2147483647LL || (cleared != 0 && cleared != 1))
            return false;
        best_scores[stage - 1] = static_cast<int32_t>(best);
        stages_cleared[stage - 1] = cleared;
    }
    return header;
}

void write_records() {
    if (!records_kept) return;
    int length = snprintf(text, sizeof text, "# Marvolt's best scores: stage, best score, cleared (1) or not (0)\n%s\n",
                          RECORDS_HEADER);
    for (int n = 0; n < 6; ++n)
        length += snprintf(text + length, sizeof text - length, "%d %d %d\n", n + 1, best_scores[n], stages_cleared[n]);
    if (WriteUserFile(USER_DATA, RECORDS_FILE, text, length) != 0) {
        records_kept = false;
        WriteLog("records: cannot be written; best scores are not kept this run");
    }
}

}  // namespace

void load_records() {
    forget_records();
    int length = ReadUserFile(USER_DATA, RECORDS_FILE, text, sizeof text - 1);
    if (length == -1) return;  // none yet
    if (length >= 0) text[length] = 0;
    if (length < 0 || !parse_records(text)) {
        forget_records();
        WriteLog("records: %s is damaged or unreadable; set aside as %s.bad, starting with no records", RECORDS_FILE,
                 RECORDS_FILE);
        SetAsideUserFile(USER_DATA, RECORDS_FILE);
    }
}

void note_result() {
    new_record = 0;
    if (stage_no < 1 || stage_no > 6) return;
    int32_t& best = best_scores[stage_no - 1];
    int32_t& cleared = stages_cleared[stage_no - 1];
    bool changed = false;
    if (score > best) {
        best = score;
        new_record = 1;
        changed = true;
    }
    if (game_state == STATE_GAME_CLEAR && !cleared) {
        cleared = 1;
        changed = true;
    }
    if (changed) write_records();
}

void draw_stage_records() {
    char line[32];
    for (int stage = 1; stage <= 6; ++stage) {
        // Into the stage's panel of the picture (124 + 220 x column, 52 + 80 x row, 186 wide):
        // the best at the right of the name line, a star after "STAGE n" once cleared.
        const int x = 124 + (stage - 1) % 2 * 220, y = 52 + (stage - 1) / 2 * 80;
        const int length = snprintf(line, sizeof line, "BEST %d", best_scores[stage - 1]);
        DrawTextStyled(x + 186 - 8 - 6 * length, y + 24, line, MakeColor(255, 255, 160), 0, 12, 6, 0);
        if (stages_cleared[stage - 1]) DrawTextStyled(x + 104, y + 5, "★", MakeColor(255, 220, 0), 0, 18, 6, 1);
    }
}

void draw_result_record() {
    char line[32];
    uint32_t yellow = MakeColor(255, 255, 0);
    snprintf(line, sizeof line, "%d", stage_no >= 1 && stage_no <= 6 ? best_scores[stage_no - 1] : 0);
    DrawTextStyled(200, 436, "BEST", yellow, 0, 25, 9, 1);
    DrawTextStyled(450, 436, line, yellow, 0, 25, 9, 1);
    // Blinks at two beats a second, on the time base of every animation.
    if (new_record && frame_counter / 15 % 2 == 0)
        DrawTextStyled(220, 300, "NEW RECORD", MakeColor(255, 128, 0), 0, 40, 9, 1);
}
