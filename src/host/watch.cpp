// Watching replays inside a run: one chosen on the replays screen (at 1x to 8x, P pauses, X goes
// back), the demo an idle title plays (the clears that ship in the media folder, each stage in
// turn, until any key), and one the web page hands over. Each plays exactly as `marvolt
// --replay` does; the player's own game is set aside meanwhile and put back unchanged, and a
// replay watched never touches records, replays or any other file.
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "game.h"
#include "host.h"
#include "input.h"
#include "kit.h"
#include "menu.h"
#include "play.h"
#include "replay.h"
#include "state.h"

int32_t watch_kind = WATCH_NONE;
int32_t watch_speed = 1;

namespace {

constexpr uint32_t DEMO_IDLE_MS = 30000;
constexpr int32_t FASTEST = 8;
// A replay of nearly ten hours of the most restless play is about 1.4 MB.
char replay_text[2 << 20];
int page_length = 0;  // a replay from the page waiting in replay_text, while the player plays
uint32_t idle_since_ms = 0;
bool idle_timing = false;  // the title's wait for the demo has begun
int32_t next_demo_stage = 1;
uint32_t passes_watched = 0;
// The timeline: a jump is 5 seconds; held, it repeats after 0.4 s every 0.15 s.
constexpr int32_t JUMP_PASSES = 300;
constexpr int32_t JUMP_REPEAT_AFTER = 24;
constexpr int32_t JUMP_REPEAT_EVERY = 9;
int32_t jump_held = 0;  // passes Left or Right has been held
// The part a video is made of (I and O): its first pass and the pass after its last, -1 unmarked.
int32_t mark_in = -1, mark_out = -1;
// A line over the picture (where a video went) until this moment.
constexpr uint32_t SAYING_MS = 6000;
char saying[300] = "";
uint32_t saying_until_ms = 0;

// The player's own game: from the confirm of a stage to the end of its result screen.
bool in_players_game() {
    return watch_kind == WATCH_NONE &&
           (game_state == STATE_PLAY || game_state == STATE_GAME_OVER || game_state == STATE_GAME_CLEAR);
}

// A replay watched from the list or the page has the timeline; the demo plays straight.
bool on_timeline() { return watch_kind == WATCH_LIST || watch_kind == WATCH_PAGE; }

bool begin(int32_t kind, const char* text, int length, char* why, int why_size) {
    if (open_replay(text, length, why, why_size) != 0) return false;
    forget_held_keys();
    new_record = 0;  // the result screen shows the replay's game, not the player's last
    begin_watching();
    watch_kind = kind;
    watch_speed = 1;
    passes_watched = 0;
    jump_held = 0;
    mark_in = mark_out = -1;
    saying[0] = 0;
    if (on_timeline()) scan_replay();
    return true;
}

// T: the game watched goes on as the player's own practice game, from this very pass. The game
// set aside stays aside for good: this one carries into the next, as if it had been theirs.
void take_over() {
    if (take_over_replay() != 0) return;
    watch_kind = WATCH_NONE;
    watch_speed = 1;
    passes_watched = 0;
    jump_held = 0;
    pass_input = live_keys();  // this pass already plays the player's keys
    idle_timing = false;
}

// I and O mark the part a video is made of, V makes it: true when it began. The picture shown
// is the last pass's, so I starts the part on it and O ends it with it.
bool video_keys() {
    if (!CanMakeVideo()) return false;  // a web page makes none
    const int32_t shown = replay_pass > 0 ? replay_pass - 1 : 0;
    if (pass_pressed & PAD_MARK_IN) {
        mark_in = shown;
        if (mark_out >= 0 && mark_out <= mark_in) mark_out = -1;
    }
    if (pass_pressed & PAD_MARK_OUT) {
        mark_out = shown + 1;
        if (mark_in >= mark_out) mark_in = -1;
    }
    if (!(pass_pressed & PAD_VIDEO)) return false;
    video_of_watched_part(mark_in < 0 ? 0 : mark_in, mark_out < 0 ? replay_length() : mark_out);
    return true;
}

// The timeline's keys: Left/Right jump 5 seconds (held, they repeat), Home and End, B to the
// boss, comma and period a pass back or on while paused, Up/Down the speed.
void timeline_keys() {
    if ((pass_pressed & PAD_UP) && watch_speed < FASTEST) watch_speed *= 2;
    if ((pass_pressed & PAD_DOWN) && watch_speed > 1) watch_speed /= 2;
    const int32_t length = replay_length();
    const int32_t now = replay_pass;
    int32_t target = -1;
    const int32_t jump = live_keys() & (PAD_LEFT | PAD_RIGHT);
    if (key_repeats(jump_held, jump == PAD_LEFT || jump == PAD_RIGHT, JUMP_REPEAT_AFTER, JUMP_REPEAT_EVERY))
        target = now + (jump == PAD_RIGHT ? JUMP_PASSES : -JUMP_PASSES);
    if (pass_pressed & PAD_HOME) target = 0;
    if (pass_pressed & PAD_END) target = length - 1;
    if ((pass_pressed & PAD_BOSS) && boss_pass() >= 0) target = boss_pass();
    // A pass back stops at the first pass of play: the confirm pass before it cannot be paused on.
    if (paused && (pass_pressed & PAD_STEP_BACK) && now > 1) target = now - 1;
    if (paused && (pass_pressed & PAD_STEP_ON)) target = now + 1;
    if (target < 0) return;
    // Forward no further than the last pass before the result screen.
    if (target > length - 1) target = length - 1;
    if (target < 0) target = 0;
    if (target != now || replay_played_out()) land_replay_at(target);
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
        StartSound(title_music, SOUND_LOOP, FROM_START);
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
    const char* text = nullptr;
    const int length = read_chosen_replay(&text);
    char why[160];
    if (length >= 0 && !begin(WATCH_LIST, text, length, why, sizeof why)) mark_chosen_unplayable(why);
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

int watching() { return watch_kind != WATCH_NONE ? 1 : 0; }

int read_chosen_replay(const char** text) {
    char path[128];
    snprintf(path, sizeof path, "replays/%s", chosen_replay_name());
    const int length = ReadUserFile(USER_STATE, path, replay_text, sizeof replay_text);
    if (length < 0) {
        mark_chosen_unplayable(length == -1 ? "gone from the folder" : "cannot be read");
        return -1;
    }
    *text = replay_text;
    return length;
}

void say_in_theatre(const char* text) {
    snprintf(saying, sizeof saying, "%s", text);
    saying_until_ms = NowMilliseconds(MILLISECOND_CLOCK) + SAYING_MS;
}

void watch_before_pass() {
    const int got = TakePageFile(replay_text, sizeof replay_text);
    if (got > 0) page_length = got;
    if (got == -2) ShowPageMessage("That file is too large to be a Marvolt replay.");
    const int32_t back = watch_kind == WATCH_LIST ? STATE_REPLAYS : STATE_TITLE;

    if (watch_kind == WATCH_DEMO && live_keys() != 0) return stop(STATE_TITLE);
    if (on_timeline()) {
        if (pass_pressed & PAD_B2) return stop(back);
        if (pass_pressed & PAD_TAKE_OVER) return take_over();
        if (video_keys()) return;
        timeline_keys();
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
    if (watch_requested || video_requested) {
        const bool video = video_requested;
        watch_requested = video_requested = 0;
        if (game_state == STATE_REPLAYS && video) video_of_chosen_replay();
        if (game_state == STATE_REPLAYS && !video) start_chosen();
        return;
    }
    if (watch_kind != WATCH_NONE) return;
    if (game_state != STATE_TITLE || live_keys() != 0 || !idle_timing) {
        idle_since_ms = NowMilliseconds(MILLISECOND_CLOCK);
        idle_timing = game_state == STATE_TITLE;
        return;
    }
    // Unsigned difference: right across a wrap of the millisecond clock.
    if (static_cast<uint32_t>(NowMilliseconds(MILLISECOND_CLOCK) - idle_since_ms) > DEMO_IDLE_MS) {
        start_demo();
        idle_since_ms = NowMilliseconds(MILLISECOND_CLOCK);  // none to play: the title waits as long again
    }
}

namespace {

void put_time(char* out, int size, int32_t passes) {
    const int32_t seconds = passes / 60;  // 60 passes a second
    snprintf(out, size, "%d:%02d.%d", seconds / 60, seconds % 60, passes % 60 / 6);
}

// Under the play field, over the keys' reminder of the status panel: the bar with the place
// watched, a yellow mark where the boss appears and a red one where each life was lost, the time
// and the keys.
void draw_timeline() {
    const int32_t length = replay_length();
    if (length <= 0) return;
    constexpr int LEFT = 16, RIGHT = 624, TOP = 430, BAR_TOP = 438, BAR_BOTTOM = 446;
    const auto x_of = [&](int32_t pass) {
        pass = pass < 0 ? 0 : pass > length ? length : pass;
        return LEFT + static_cast<int>(static_cast<int64_t>(pass) * (RIGHT - LEFT) / length);
    };
    DrawRectangle(0, TOP, 640, 480, MakeColor(8, 10, 28), 1);
    DrawRectangle(LEFT, BAR_TOP, RIGHT, BAR_BOTTOM, MakeColor(40, 48, 90), 1);
    const int32_t at = replay_pass < 0 ? 0 : replay_pass;
    DrawRectangle(LEFT, BAR_TOP, x_of(at), BAR_BOTTOM, MakeColor(80, 170, 255), 1);
    for (int n = 0; n < lost_life_count(); ++n) {
        const int x = x_of(lost_life_pass(n));
        DrawRectangle(x - 1, BAR_TOP - 4, x + 1, BAR_BOTTOM + 4, MakeColor(255, 60, 60), 1);
    }
    // The part marked for a video: a band under the bar, from I to O (or the end).
    if (mark_in >= 0 || mark_out >= 0) {
        const int from = x_of(mark_in < 0 ? 0 : mark_in), to = x_of(mark_out < 0 ? length : mark_out);
        DrawRectangle(from, BAR_BOTTOM + 2, to, BAR_BOTTOM + 4, MakeColor(0, 230, 200), 1);
        for (int32_t mark : {mark_in, mark_out})
            if (mark >= 0) DrawRectangle(x_of(mark), BAR_TOP - 3, x_of(mark) + 1, BAR_BOTTOM + 4, MakeColor(0, 230, 200), 1);
    }
    if (boss_pass() >= 0) {
        const int x = x_of(boss_pass());
        DrawRectangle(x - 2, BAR_TOP - 6, x + 2, BAR_BOTTOM + 6, MakeColor(255, 220, 0), 1);
    }
    const int x = x_of(at);
    DrawRectangle(x - 1, BAR_TOP - 5, x + 2, BAR_BOTTOM + 5, MakeColor(255, 255, 255), 1);
    char now[24], total[24], line[64];
    put_time(now, sizeof now, at);
    put_time(total, sizeof total, length);
    snprintf(line, sizeof line, "%s / %s", now, total);
    DrawTextStyled(LEFT, 456, line, MakeColor(255, 255, 255), 0, 14, 6, 0);
    DrawTextStyled(200, 458,
                   CanMakeVideo() ? "←→ 5 s  Home End  B boss  , . a pass (paused)  I O part  V video"
                                  : "←→ 5 s  Home End  B boss  , . a pass (paused)",
                   MakeColor(190, 200, 230), 0, 12, 6, 0);
}

}  // namespace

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
    SetBlendMode(BLEND_MULTIPLY, 0);
    DrawRectangle(0, 0, 640, 18, MakeColor(96, 96, 96), 1);
    SetBlendMode(BLEND_NORMAL, 0);
    char line[128];
    snprintf(line, sizeof line, "REPLAY  STAGE %d  SCORE %d  %dx%s", replay_stage(), replay_recorded_score(),
             watch_speed, paused ? "  PAUSED" : "");
    DrawTextStyled(6, 3, line, MakeColor(255, 255, 255), 0, 12, 6, 0);
    DrawTextStyled(330, 3, "P pause  ↑↓ speed  T take over  X back", MakeColor(190, 200, 230), 0, 12, 6, 0);
    draw_timeline();
    // Unsigned difference: right across a wrap of the millisecond clock.
    if (saying[0] && static_cast<int32_t>(saying_until_ms - NowMilliseconds(MILLISECOND_CLOCK)) > 0) {
        DrawRectangle(0, 406, 640, 428, MakeColor(0, 0, 40), 1);
        DrawTextStyled(8, 410, saying, MakeColor(0, 255, 200), 0, 12, 6, 0);
    }
}

void draw_replay_note() {
    char note[64];
    if (!replay_playing() || !replay_divergence_note(note, sizeof note)) return;
    // Along the top on a dark strip, clear of the status panel and under the watching line or
    // the demo's banner when there is one; glyphs are 8 pixels wide.
    const int y = watch_kind == WATCH_NONE ? 0 : watch_kind == WATCH_DEMO ? 70 : 18;
    DrawRectangle(0, y, 12 + 8 * static_cast<int>(strlen(note)), y + 20, MakeColor(0, 0, 0), 1);
    DrawTextStyled(6, y + 2, note, MakeColor(255, 255, 0), MakeColor(0, 0, 0), 16, 6, 1);
}
