// Best scores: for each stage the best score and whether it was ever cleared, and the same of the
// games played with assists, kept apart, in records.txt of the data folder. Written only when a
// record changes, atomically; a damaged file is set aside and an unwritable folder means no records
// this run, never a stop.
#include <cstdio>
#include <cstring>

#include "game.h"
#include "kit.h"
#include "play.h"
#include "settings.h"
#include "state.h"

int32_t best_scores[6] = {};
int32_t stages_cleared[6] = {};
int32_t assisted_best_scores[6] = {};
int32_t assisted_stages_cleared[6] = {};
int32_t new_record = 0;

namespace {

const char RECORDS_FILE[] = "records.txt";
const char RECORDS_HEADER[] = "marvolt-records 1";
constexpr int RECORDS_BYTES = 4096;  // the file is a few dozen bytes; more is not ours

bool records_kept = true;  // false after a write failed: the rest of the run keeps none
char text[RECORDS_BYTES];

void forget_records() {
    for (int n = 0; n < 6; ++n)
        best_scores[n] = stages_cleared[n] = assisted_best_scores[n] = assisted_stages_cleared[n] = 0;
}

// The records a game played with the settings now counts for: the assisted ones when any assist
// is on.
int32_t* bests_now() { return assisted() ? assisted_best_scores : best_scores; }
int32_t* cleared_now() { return assisted() ? assisted_stages_cleared : stages_cleared; }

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
        // "assisted 3 4250 1": the record of the games played with assists.
        const bool assisted_line = strncmp(line, "assisted ", 9) == 0;
        int stage = 0, cleared = 0, end = 0;
        long long best = 0;
        if (sscanf(line + (assisted_line ? 9 : 0), "%d %lld %d%n", &stage, &best, &cleared, &end) != 3 ||
            line[(assisted_line ? 9 : 0) + end] != 0)
            return false;
        if (stage < 1 || stage > 6 || best < 0 || best > 2147483647LL || (cleared != 0 && cleared != 1))
            return false;
        (assisted_line ? assisted_best_scores : best_scores)[stage - 1] = static_cast<int32_t>(best);
        (assisted_line ? assisted_stages_cleared : stages_cleared)[stage - 1] = cleared;
    }
    return header;
}

void write_records() {
    if (!records_kept) return;
    int length =
        snprintf(text, sizeof text,
                 "# Marvolt's best scores: stage, best score, cleared (1) or not (0); \"assisted\" lines\n"
                 "# are those of the games played with assists\n%s\n",
                 RECORDS_HEADER);
    for (int n = 0; n < 6; ++n)
        length += snprintf(text + length, sizeof text - length, "%d %d %d\n", n + 1, best_scores[n], stages_cleared[n]);
    // Only once there is one: a file without them is the one an earlier Marvolt wrote and reads.
    for (int n = 0; n < 6; ++n)
        if (assisted_best_scores[n] || assisted_stages_cleared[n])
            length += snprintf(text + length, sizeof text - length, "assisted %d %d %d\n", n + 1,
                               assisted_best_scores[n], assisted_stages_cleared[n]);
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
    // No screen that changes the assists is reached during play: the settings now are the game's.
    int32_t& best = bests_now()[stage_no - 1];
    int32_t& cleared = cleared_now()[stage_no - 1];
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
    // With assists on, the records a game would count for: the assisted ones, in the assists' blue.
    const bool assisted_view = assisted();
    const uint32_t colour = assisted_view ? MakeColor(150, 210, 255) : MakeColor(255, 255, 160);
    for (int stage = 1; stage <= 6; ++stage) {
        // Into the stage's panel of the picture (124 + 220 x column, 52 + 80 x row, 186 wide):
        // the best at the right of the name line, a star after "STAGE n" once cleared.
        const int x = 124 + (stage - 1) % 2 * 220, y = 52 + (stage - 1) / 2 * 80;
        const int length = snprintf(line, sizeof line, "BEST %d", bests_now()[stage - 1]);
        DrawTextStyled(x + 186 - 8 - 6 * length, y + 24, line, colour, 0, 12, 6, 0);
        if (cleared_now()[stage - 1])
            DrawTextStyled(x + 104, y + 5, "★", assisted_view ? colour : MakeColor(255, 220, 0), 0, 18, 6, 1);
    }
    // Between the panels and the keys' box: whose records these are.
    if (assisted_view)
        DrawTextStyled(168, 300, "ASSISTS ON: THE BESTS AND STARS OF YOUR GAMES WITH ASSISTS", colour, 0, 12, 6, 0);
}

void draw_result_record() {
    char line[32];
    uint32_t yellow = MakeColor(255, 255, 0);
    snprintf(line, sizeof line, "%d", stage_no >= 1 && stage_no <= 6 ? bests_now()[stage_no - 1] : 0);
    DrawTextStyled(200, 436, assisted() ? "ASSISTED BEST" : "BEST", yellow, 0, 25, 9, 1);
    DrawTextStyled(450, 436, line, yellow, 0, 25, 9, 1);
    // Blinks at two beats a second, on the time base of every animation.
    if (new_record && frame_counter / 15 % 2 == 0)
        DrawTextStyled(220, 300, "NEW RECORD", MakeColor(255, 128, 0), 0, 40, 9, 1);
}
