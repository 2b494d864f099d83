// Watching replays inside a run: one chosen on the replays screen (at 1x to 8x, P pauses, X goes
// back), the demo an idle title plays (the clears that ship in the media folder, each stage in
// turn, until any key), and one the web page hands over. Each plays exactly as `marvolt
// --replay` does; the player's own game is set aside meanwhile and put back unchanged, and a
// replay watched never touches records, replays or any other file.
#include <cstdio>
#include <cstring>

#include "kit.h"
#include "shell.h"
#include "state.h"

int32_t watch_kind = WATCH_NONE;
int32_t watch_speed = 1;

namespace {

constexpr uint32_t DEMO_IDLE_MS = 30000;
constexpr int32_t FASTEST = 8;
// A replay of nearly ten hours of the most restless play is about 1.4 MB.
char replay_text[2 << 20];
int page_length = 0;  // a replay from the page waiting in replay_text, while the player plays
bool list_request = false;
uint32_t idle_since_ms = 0;
bool idle_timing = false;  // the title's wait for the demo has begun
int32_t next_demo_stage = 1;
uint32_t passes_watched = 0;

// The player's own game: from the confirm of a stage to the end of its result screen.
bool in_players_game() {
    return watch_kind == WATCH_NONE &&
           (game_state == STATE_PLAY || game_state == STATE_GAME_OVER || game_state == STATE_GAME_CLEAR);
}

bool begin(int32_t kind, const char* text, int length, char* why, int why_size) {
    if (open_replay(text, length, why, why_size) != 0) return false;
    forget_held_keys();
    new_record = 0;  // the result screen shows the replay's game, not the player's last
    begin_watching();
    watch_kind = kind;
    watch_speed = 1;
    passes_watched = 0;
    return true;
}

// Back to `state` with the player's game as it was; the keys held now do not act there.
void stop(int32_t state) {
    // A result screen that ran out went back to the title and its music by itself.
    const bool music_back = game_state == STATE_TITLE;
    end_watching();
    watch_kind = WATCH_NONE;
    watch_speed = 1;
    if (!music_back) {
        StopSound(stage_music);
        StartSound(title_music, 3, 1);
    }
    enter_holding_live_keys(state);
    idle_timing = false;
}

// The next stage's clear that ships with the game; none when the media folder has none.
void start_demo() {
    char path[32], why[160];
    for (int tries = 0; tries < 6; ++tries) {
        snprintf(path, sizeof path, "media\\demo%d.replay", next_demo_stage);
        next_demo_stage = next_demo_stage % 6 + 1;
        const int length = ReadMediaFile(path, replay_text, sizeof replay_text);
        if (length > 0 && begin(WATCH_DEMO, replay_text, length, why, sizeof why)) return;
    }
}

void start_chosen() {
    char path[128], why[160];
    snprintf(path, sizeof path, "replays/%s", chosen_replay_name());
    const int length = ReadUserFile(USER_STATE, path, replay_text, sizeof replay_text);
    if (length < 0) {
        mark_chosen_unplayable(length == -1 ? "gone from the folder" : "cannot be read");
        return;
    }
    if (!begin(WATCH_LIST, replay_text, length, why, sizeof why)) mark_chosen_unplayable(why);
}

void start_from_page() {
    char why[160], text[256];
    const int length = page_length;
    page_length = 0;
    if (begin(WATCH_PAGE, replay_text, length, why, sizeof why)) return;
    snprintf(text, sizeof text, "This file is not a replay Marvolt can play: %s.", why);
    ShowPageMessage(text);
}

// How a replay that has played out went. A replay that went another way says so where the
// player goes next (the replay check's own account of the divergence belongs here).
void note_outcome() {
    char why[512], text[600];
    if (replay_verdict(why, sizeof why) == 0) {
        snprintf(text, sizeof text, "The replay played to its end: stage %d, score %d.", replay_stage(),
                 replay_recorded_score());
        if (watch_kind == WATCH_PAGE) ShowPageMessage(text);
        return;
    }
    if (watch_kind == WATCH_DEMO) return;
    snprintf(text, sizeof text, "This replay went another way: %s", why);
    if (watch_kind == WATCH_LIST) say_on_replays_screen(text);
    if (watch_kind == WATCH_PAGE) ShowPageMessage(text);
}

}  // namespace

void watch_chosen_replay() { list_request = true; }

int watching() { return watch_kind != WATCH_NONE ? 1 : 0; }

void watch_before_pass() {
    const int got = TakePageReplay(replay_text, sizeof replay_text);
    if (got > 0) page_length = got;
    if (got == -2) ShowPageMessage("That file is too large to be a Marvolt replay.");
    const int32_t back = watch_kind == WATCH_LIST ? STATE_REPLAYS : STATE_TITLE;

    if (watch_kind == WATCH_DEMO && live_keys() != 0) return stop(STATE_TITLE);
    if (watch_kind == WATCH_LIST || watch_kind == WATCH_PAGE) {
        if (pass_pressed & PAD_B2) return stop(back);
        if ((pass_pressed & PAD_RIGHT) && watch_speed < FASTEST) watch_speed *= 2;
        if ((pass_pressed & PAD_LEFT) && watch_speed > 1) watch_speed /= 2;
    }
    if (watch_kind != WATCH_NONE && replay_over()) {
        note_outcome();
        stop(back);
        return;
    }

    // A replay from the page waits for the end of the player's game; it replaces one watched.
    if (page_length > 0 && !in_players_game()) {
        if (watch_kind != WATCH_NONE) stop(STATE_TITLE);
        return start_from_page();
    }
    if (list_request) {
        list_request = false;
        if (game_state == STATE_REPLAYS) start_chosen();
        return;
    }
    if (watch_kind != WATCH_NONE) return;
    if (game_state != STATE_TITLE || live_keys() != 0 || !idle_timing) {
        idle_since_ms = NowMilliseconds(0);
        idle_timing = game_state == STATE_TITLE;
        return;
    }
    // Unsigned difference: right across a wrap of the millisecond clock.
    if (static_cast<uint32_t>(NowMilliseconds(0) - idle_since_ms) > DEMO_IDLE_MS) {
        start_demo();
        idle_since_ms = NowMilliseconds(0);  // none to play: the title waits as long again
    }
}

int watch_shows_pass() {
    if (watch_speed <= 1 || paused) return 1;
    return passes_watched++ % static_cast<uint32_t>(watch_speed) == 0 ? 1 : 0;
}

void draw_watch_line() {
    if (watch_kind == WATCH_NONE) return;
    if (watch_kind == WATCH_DEMO) {
        // Blinks on the time base of every animation, as "NEW RECORD" does.
        if (frame_counter / 30 % 2 == 0) DrawTextStyled(262, 6, "DEMO", MakeColor(255, 255, 0), 0, 40, 9, 1);
        DrawTextStyled(244, 50, "press any key", MakeColor(255, 255, 255), 0, 16, 6, 1);
        return;
    }
    // A thin strip over the top of the field: the frame stays readable behind it.
    SetBlendMode(4, 0);
    DrawRectangle(0, 0, 640, 18, MakeColor(96, 96, 96), 1);
    SetBlendMode(0, 0);
    char line[128];
    snprintf(line, sizeof line, "REPLAY  STAGE %d  SCORE %d  %dx%s", replay_stage(), replay_recorded_score(),
             watch_speed, paused ? "  PAUSED" : "");
    DrawTextStyled(6, 3, line, MakeColor(255, 255, 255), 0, 12, 6, 0);
    DrawTextStyled(380, 3, "P pause  ←→ speed  X back", MakeColor(190, 200, 230), 0, 12, 6, 0);
}
