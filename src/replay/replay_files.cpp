// The replays folder: each finished game under a name of its own
// ("<date>-<time>-stage<N>-<score>.replay"), and the folder kept to the 50 newest and the best of
// each stage, assisted games' apart. Files the game did not name are left alone.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kit.h"
#include "replay.h"
#include "replay_internal.h"

namespace {

constexpr int KEEP_NEWEST = 50;
constexpr int MAX_LISTED = 1024;
constexpr int NAME_BYTES = 96;

char listed[MAX_LISTED][NAME_BYTES];
int listed_count = 0;

void list_one(const char* name, void*) {
    if (listed_count < MAX_LISTED && strlen(name) < NAME_BYTES)
        snprintf(listed[listed_count++], NAME_BYTES, "%s", name);
}

bool name_listed(const char* name) {
    for (int i = 0; i < listed_count; ++i)
        if (strcmp(listed[i], name) == 0) return true;
    return false;
}

// A replay's name: "<date>-<time>-stage<N>-<score>.replay", or "...-<score>-<n>.replay" for a
// second game ended in the same second with the same score, "...-practice.replay" for a practice
// game and "...-assisted.replay" for a game played with assists. False for any other file.
bool read_name(const char* name, int& stage, long long& score, bool& practice, bool& assisted) {
    unsigned date = 0, time = 0;
    int used = 0, extra = 0, more = 0;
    if (sscanf(name, "%8u-%6u-stage%d-%lld%n", &date, &time, &stage, &score, &used) != 4) return false;
    if (sscanf(name + used, "-%d%n", &extra, &more) == 1) used += more;
    practice = strncmp(name + used, "-practice", 9) == 0;
    if (practice) used += 9;
    assisted = !practice && strncmp(name + used, "-assisted", 9) == 0;
    if (assisted) used += 9;
    return strcmp(name + used, ".replay") == 0 && stage >= 1 && stage <= 6;
}

}  // namespace

void prune_replays() {
    listed_count = 0;
    if (ListUserFiles(USER_STATE, "replays", list_one, nullptr) < 0) return;
    // Newest first: the names start with the date and time.
    qsort(listed, listed_count, NAME_BYTES, [](const void* a, const void* b) {
        return -strcmp(static_cast<const char*>(a), static_cast<const char*>(b));
    });
    // Each stage's best unassisted game [0] and best assisted one [1].
    int best_of[6][2] = {{-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}};
    long long best_score[6][2] = {};
    int stage_of[MAX_LISTED];
    bool assisted_at[MAX_LISTED];
    for (int i = 0; i < listed_count; ++i) {
        int stage = 0;
        long long score = 0;
        bool practice = false, assisted = false;
        stage_of[i] = read_name(listed[i], stage, score, practice, assisted) ? stage : 0;
        assisted_at[i] = assisted;
        // A practice game is kept among the newest, never as a stage's best.
        if (!stage_of[i] || practice) continue;
        int& best = best_of[stage - 1][assisted];
        if (best < 0 || score > best_score[stage - 1][assisted]) {
            best = i;
            best_score[stage - 1][assisted] = score;
        }
    }
    int newest = 0;
    char path[NAME_BYTES + 16];
    for (int i = 0; i < listed_count; ++i) {
        if (!stage_of[i]) continue;  // not one of ours: left alone
        if (newest++ < KEEP_NEWEST || best_of[stage_of[i] - 1][assisted_at[i]] == i) continue;
        snprintf(path, sizeof path, "replays/%s", listed[i]);
        RemoveUserFile(USER_STATE, path);
    }
}

bool keep_replay_file(const char* text, int length, int32_t stage, int32_t score, bool practice,
                      bool assisted) {
    char when[32], name[NAME_BYTES + 16];
    if (WallClockText(when, sizeof when) != 0) snprintf(when, sizeof when, "00000000-000000");
    const char* kind = practice ? "-practice" : assisted ? "-assisted" : "";
    snprintf(name, sizeof name, "replays/%s-stage%d-%d%s.replay", when, stage, score, kind);
    // Never over another game's replay: a name taken gets a number.
    listed_count = 0;
    ListUserFiles(USER_STATE, "replays", list_one, nullptr);
    for (int n = 2; n < 100 && name_listed(name + strlen("replays/")); ++n)
        snprintf(name, sizeof name, "replays/%s-stage%d-%d-%d%s.replay", when, stage, score, n, kind);
    if (WriteUserFile(USER_STATE, name, text, length) != 0) return false;
    prune_replays();
    return true;
}
