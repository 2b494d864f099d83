// Replays: every game from the pass that confirms its stage to the pass that enters a result
// screen, as the keys of each pass (run-length coded) plus what the game started from, a check
// value of the whole game state every 60 passes and the outcome. Played back, the same start
// and the same keys give the same game; a check value that differs shows where it did not.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "actors.h"
#include "kit.h"
#include "replay_file.h"
#include "shell.h"
#include "stage.h"
#include "state.h"

int32_t replay_pass = -1;
int32_t record_to_user_folder = 0;
int32_t replay_stops_at_end = 0;
int32_t replay_stops_at_divergence = 0;
void (*replay_sink)(const char* text, int length) = nullptr;

namespace {

constexpr int KEEP_NEWEST = 50;
constexpr int MAX_LISTED = 1024;
constexpr int NAME_BYTES = 96;

// What the recorder keeps of a pass's input (every key bit the kit gives) is what the board
// takes as a game's keys.
static_assert((0x7FFF & ~PAD_AROUND_GAME) == REPLAY_KEY_BITS, "a replay keeps the game's keys");
static_assert(ENEMY_SLOTS == REPLAY_ENEMY_SLOTS, "a replay keeps every enemy slot");
static_assert(STATE_PLAY == REPLAY_END_QUIT && STATE_GAME_OVER == REPLAY_END_GAME_OVER &&
              STATE_GAME_CLEAR == REPLAY_END_CLEAR, "a replay keeps its outcome as the game's state");

// One tape, for the game being recorded or the replay being played (never both at once).
ReplayTape tape;
ReplayStart& start = tape.start;
ReplayEnd& end = tape.end;
ReplayStart pending_start;  // taken at the start of every stage-select pass
bool recording = false;
bool playing = false;
bool played_out = false;    // the replay's passes are all played, or the game left them early
int run_at = 0, run_left = 0;
int32_t first_diverged = 0;  // 1-based 60-pass window of the first differing check, 0 none
int32_t text_style_now = 0;  // the style a result screen leaves for later text
char file_version[64] = "";  // the Marvolt that made the replay being read, once its file says

char text[REPLAY_MAX_TEXT];

// ---- The check value: FNV-1a over the game's state ----

struct Hash {
    uint64_t value = 0xcbf29ce484222325ULL;
    void add(uint64_t word) {
        for (int n = 0; n < 8; ++n) {
            value ^= (word >> (8 * n)) & 0xFF;
            value *= 0x100000001b3ULL;
        }
    }
    void add_float(float f) {
        uint32_t bits;
        memcpy(&bits, &f, sizeof bits);
        add(bits);
    }
    void add_actor(const Actor& a) {
        add_float(a.x);
        add_float(a.y);
        add(static_cast<uint32_t>(a.life));
        add(static_cast<uint32_t>(a.aux_a));
        add(static_cast<uint32_t>(a.aux_b));
        add(static_cast<uint32_t>(a.aux_c));
        add(static_cast<uint32_t>(a.hit_rule));
        add(static_cast<uint32_t>(a.width) << 16 | static_cast<uint32_t>(a.height));
    }
};

// ---- Recording ----

void take_start(ReplayStart& s) {
    s.stage = 0;
    memcpy(s.speeds, speed_table, sizeof s.speeds);
    s.seed = RandomSeed();
    s.draws = RandomDraws();
    s.frame = frame_counter;
    s.shot_kind = shot_kind;
    s.fire_cooldown = fire_cooldown;
    s.select_column = select_column;
    s.select_row = select_row;
    s.timers[0] = key_timer_down;
    s.timers[1] = key_timer_up;
    s.timers[2] = key_timer_left;
    s.timers[3] = key_timer_right;
    s.text_style = text_style_now;
    s.flash_x = hit_flash.x;
    s.flash_y = hit_flash.y;
    s.flash_width = hit_flash.width;
    s.flash_height = hit_flash.height;
    s.flash_life = hit_flash.life;
    for (int i = 0; i < ENEMY_SLOTS; ++i) {
        s.enemy_x[i] = enemies[i].x;
        s.enemy_y[i] = enemies[i].y;
        s.enemy_aux[i][0] = enemies[i].aux_a;
        s.enemy_aux[i][1] = enemies[i].aux_b;
        s.enemy_aux[i][2] = enemies[i].aux_c;
    }
}

// The state as the last recorded pass left it, for a game that ends with the program.
uint64_t last_pass_check = 0;

void append_keys(int32_t bits) {
    if (tape.run_count > 0 && tape.runs[tape.run_count - 1].bits == bits) {
        tape.runs[tape.run_count - 1].passes++;
    } else if (tape.run_count < REPLAY_MAX_RUNS) {
        tape.runs[tape.run_count++] = ReplayKeyRun{bits, 1};
    } else {
        // A game this restless cannot be kept; it plays on unrecorded.
        recording = false;
        WriteLog("replay: over %d key changes, this game is not recorded", REPLAY_MAX_RUNS);
        return;
    }
    tape.passes++;
    last_pass_check = game_state_check();
    if (tape.passes % REPLAY_CHECK_PASSES == 0 && tape.check_count < REPLAY_MAX_CHECKS)
        tape.checks[tape.check_count++] = last_pass_check;
    if (tape.passes >= REPLAY_MAX_PASSES) {
        recording = false;
        WriteLog("replay: over %d passes, this game is not recorded", REPLAY_MAX_PASSES);
    }
}

// ---- Keeping the replays folder: the 50 newest and the best of each stage ----

char listed[MAX_LISTED][NAME_BYTES];
int listed_count = 0;

void list_one(const char* name, void*) {
    if (listed_count < MAX_LISTED && strlen(name) < NAME_BYTES) snprintf(listed[listed_count++], NAME_BYTES, "%s", name);
}

bool name_listed(const char* name) {
    for (int i = 0; i < listed_count; ++i)
        if (strcmp(listed[i], name) == 0) return true;
    return false;
}

// A replay's name: "<date>-<time>-stage<N>-<score>.replay", or "...-<score>-<n>.replay" for a
// second game ended in the same second with the same score, and "...-practice.replay" for a
// practice game. False for any other file.
bool read_name(const char* name, int& stage, long long& score, bool& practice) {
    unsigned date = 0, time = 0;
    int used = 0, extra = 0, more = 0;
    if (sscanf(name, "%8u-%6u-stage%d-%lld%n", &date, &time, &stage, &score, &used) != 4) return false;
    if (sscanf(name + used, "-%d%n", &extra, &more) == 1) used += more;
    practice = strncmp(name + used, "-practice", 9) == 0;
    if (practice) used += 9;
    return strcmp(name + used, ".replay") == 0 && stage >= 1 && stage <= 6;
}

}  // namespace

void prune_replays() {
    listed_count = 0;
    if (ListUserFiles(USER_STATE, "replays", list_one, nullptr) < 0) return;
    // Newest first: the names start with the date and time.
    qsort(listed, listed_count, NAME_BYTES,
          [](const void* a, const void* b) { return -strcmp(static_cast<const char*>(a), static_cast<const char*>(b)); });
    int best_of[6] = {-1, -1, -1, -1, -1, -1};
    long long best_score[6] = {};
    int stage_of[MAX_LISTED];
    for (int i = 0; i < listed_count; ++i) {
        int stage = 0;
        long long score = 0;
        bool practice = false;
        stage_of[i] = read_name(listed[i], stage, score, practice) ? stage : 0;
        // A practice game is kept among the newest, never as a stage's best.
        if (stage_of[i] && !practice && (best_of[stage - 1] < 0 || score > best_score[stage - 1])) {
            best_of[stage - 1] = i;
            best_score[stage - 1] = score;
        }
    }
    int newest = 0;
    char path[NAME_BYTES + 16];
    for (int i = 0; i < listed_count; ++i) {
        if (!stage_of[i]) continue;  // not one of ours: left alone
        if (newest++ < KEEP_NEWEST || best_of[stage_of[i] - 1] == i) continue;
        snprintf(path, sizeof path, "replays/%s", listed[i]);
        RemoveUserFile(USER_STATE, path);
    }
}

namespace {

void save_recording() {
    recording = false;
    const int length = write_replay_text(tape, text, sizeof text);
    if (replay_sink) replay_sink(text, length);
    if (!record_to_user_folder) return;
    char when[32], name[NAME_BYTES + 16];
    if (WallClockText(when, sizeof when) != 0) snprintf(when, sizeof when, "00000000-000000");
    const char* kind = tape.practice_from >= 0 ? "-practice" : "";
    snprintf(name, sizeof name, "replays/%s-stage%d-%d%s.replay", when, start.stage, end.score, kind);
    // Never over another game's replay: a name taken gets a number.
    listed_count = 0;
    ListUserFiles(USER_STATE, "replays", list_one, nullptr);
    for (int n = 2; n < 100 && name_listed(name + strlen("replays/")); ++n)
        snprintf(name, sizeof name, "replays/%s-stage%d-%d-%d%s.replay", when, start.stage, end.score, n, kind);
    if (WriteUserFile(USER_STATE, name, text, length) != 0) {
        // One line, then no more tries this run: a folder that refuses once will refuse again.
        record_to_user_folder = 0;
        WriteLog("replay: cannot be written; games are not recorded this run");
        return;
    }
    prune_replays();
}

void end_tape(int32_t state) {
    end = ReplayEnd{state, score, lives, tape.passes, last_pass_check};
}

}  // namespace

uint64_t game_state_check() {
    Hash h;
    h.add(frame_counter);
    h.add(static_cast<uint32_t>(game_state));
    h.add(static_cast<uint32_t>(lives));
    h.add(static_cast<uint32_t>(special_stock));
    h.add(static_cast<uint32_t>(score));
    h.add(static_cast<uint32_t>(extend_points));
    h.add(static_cast<uint32_t>(stage_no));
    h.add(static_cast<uint32_t>(scroll_x));
    h.add(static_cast<uint32_t>(scroll_step));
    h.add(static_cast<uint32_t>(boss_phase));
    h.add(static_cast<uint32_t>(shot_kind));
    h.add(static_cast<uint32_t>(fire_cooldown));
    h.add(static_cast<uint32_t>(aimed_cooldown));
    h.add(static_cast<uint32_t>(target_x));
    h.add(static_cast<uint32_t>(target_y));
    h.add(RandomDraws());
    h.add_actor(player);
    // Free slots hold whatever they held last; only slots in use are the game.
    for (const Actor& a : player_shots)
        if (a.life > 0) h.add_actor(a);
    for (const Actor& a : enemies)
        if (a.life > 0) h.add_actor(a);
    for (const Actor& a : enemy_shots)
        if (a.life > 0) h.add_actor(a);
    for (const Actor* effect : {&small_blast, &big_blast, &hit_flash})
        if (effect->life > 0) h.add_actor(*effect);
    h.add_float(boss_x);
    h.add_float(boss_y);
    h.add(static_cast<uint32_t>(boss_path_index));
    h.add(static_cast<uint32_t>(boss_step_timer));
    return h.value;
}

int open_replay(const char* data, int length, char* why, int why_size) {
    playing = false;
    file_version[0] = 0;
    tape.version[0] = 0;
    if (!data || length < 0) {
        snprintf(why, why_size, "no replay");
        return -1;
    }
    const int read = read_replay_text(data, length, tape, why, why_size);
    snprintf(file_version, sizeof file_version, "%s", tape.version);
    if (read != 0) {
        tape.run_count = tape.check_count = tape.passes = 0;
        return -1;
    }
    playing = true;
    return 0;
}

namespace {

// What the game carried before a replay began, put back where it was found.
void apply_carry(const ReplayStart& s) {
    memcpy(speed_table, s.speeds, sizeof s.speeds);
    SetTextStyle(s.text_style);
    shot_kind = s.shot_kind;
    fire_cooldown = s.fire_cooldown;
    select_column = s.select_column;
    select_row = s.select_row;
    key_timer_down = s.timers[0];
    key_timer_up = s.timers[1];
    key_timer_left = s.timers[2];
    key_timer_right = s.timers[3];
    hit_flash.x = s.flash_x;
    hit_flash.y = s.flash_y;
    hit_flash.width = s.flash_width;
    hit_flash.height = s.flash_height;
    hit_flash.life = s.flash_life;
    for (int i = 0; i < ENEMY_SLOTS; ++i) {
        enemies[i].x = s.enemy_x[i];
        enemies[i].y = s.enemy_y[i];
        enemies[i].aux_a = s.enemy_aux[i][0];
        enemies[i].aux_b = s.enemy_aux[i][1];
        enemies[i].aux_c = s.enemy_aux[i][2];
    }
    frame_counter = s.frame;
    RestartRandom(s.seed, s.draws);
}

// The player's own game while a replay is watched in the middle of a run.
ReplayStart live_carry;
int32_t live_text_style = 0;

}  // namespace

void start_replay() {
    if (!playing) return;
    memcpy(speed_table, start.speeds, sizeof start.speeds);
    // What the title and its start key do before every game...
    reset_game_counters();
    SetTextSize(32);
    SetTextThickness(9);
    init_player();
    reset_scroll();
    init_enemy_pools();
    // ...and what this game carried from before it.
    apply_carry(start);
    game_state = STATE_STAGE_SELECT;
    replay_pass = 0;
    run_at = 0;
    run_left = tape.runs[0].passes;
    played_out = false;
    first_diverged = 0;
}

void begin_watching() {
    if (!playing) return;
    take_start(live_carry);
    live_text_style = text_style_now;
    start_replay();
}

void end_watching() {
    if (!playing) return;
    playing = false;
    played_out = false;
    replay_pass = -1;
    tape.run_count = tape.check_count = tape.passes = 0;
    apply_carry(live_carry);
    text_style_now = live_text_style;
}

int replay_stage() { return start.stage; }
int32_t replay_length() { return playing ? tape.passes : 0; }
int replay_played_out() { return playing && played_out ? 1 : 0; }

void keep_replay_place(ReplayPlace* place) {
    *place = ReplayPlace{replay_pass, run_at, run_left, first_diverged, text_style_now, played_out ? 1 : 0,
                         last_pass_check};
}

void put_replay_place(const ReplayPlace& place) {
    replay_pass = place.pass;
    run_at = place.run_at;
    run_left = place.run_left;
    first_diverged = place.first_diverged;
    text_style_now = place.text_style;
    played_out = place.played_out != 0;
    last_pass_check = place.last_check;
}
int replay_recorded_score() { return end.score; }

void replay_before_pass() {
    if (playing) {
        if (played_out || run_at >= tape.run_count) {
            pass_input = 0;
            return;
        }
        pass_input = tape.runs[run_at].bits;
        return;
    }
    if (game_state == STATE_STAGE_SELECT) take_start(pending_start);
}

void replay_after_pass(int32_t state_before) {
    if (state_before == STATE_GAME_OVER || state_before == STATE_GAME_CLEAR) text_style_now = 1;
    const bool ended = state_before == STATE_PLAY && (game_state == STATE_GAME_OVER || game_state == STATE_GAME_CLEAR);

    if (playing) {
        if (played_out) return;
        replay_pass++;
        if (--run_left == 0 && ++run_at < tape.run_count) run_left = tape.runs[run_at].passes;
        const int32_t diverged_before = first_diverged;
        if (replay_pass % REPLAY_CHECK_PASSES == 0 && replay_pass <= tape.passes && !first_diverged &&
            tape.checks[replay_pass / REPLAY_CHECK_PASSES - 1] != game_state_check())
            first_diverged = replay_pass / REPLAY_CHECK_PASSES;
        // The game ends where the replay does, or it went another way.
        if (replay_pass >= tape.passes || ended || (state_before == STATE_PLAY && game_state != STATE_PLAY)) {
            played_out = true;
            const bool same = replay_pass == tape.passes && game_state == end.state && score == end.score &&
                              lives == end.lives && game_state_check() == end.check;
            if (!same && !first_diverged) first_diverged = (replay_pass + REPLAY_CHECK_PASSES - 1) / REPLAY_CHECK_PASSES;
        }
        if (first_diverged && replay_stops_at_divergence) played_out = true;
        if (first_diverged && !diverged_before) {
            char note[64];
            replay_divergence_note(note, sizeof note);
            WriteLog("%s (passes %d-%d of stage %d's replay)", note, replay_diverged_at(),
                     first_diverged * REPLAY_CHECK_PASSES - 1, start.stage);
        }
        return;
    }

    if (!recording && state_before == STATE_STAGE_SELECT && game_state == STATE_PLAY) {
        start = pending_start;
        start.stage = stage_no;
        tape.run_count = tape.check_count = tape.passes = 0;
        tape.practice_from = -1;
        recording = record_to_user_folder || replay_sink;
    }
    if (!recording) return;
    append_keys(pass_input & ~PAD_AROUND_GAME);
    if (recording && ended) {
        end_tape(game_state);
        save_recording();
    }
}

int take_over_replay() {
    if (!playing || played_out || replay_pass < 1 || game_state != STATE_PLAY) return -1;
    // The replay's keys up to here are the start of the player's game; its later ones and the
    // check values past here are no longer this game's.
    int32_t left = replay_pass;
    for (int n = 0; n < tape.run_count; ++n) {
        if (left <= tape.runs[n].passes) {
            tape.runs[n].passes = left;
            tape.run_count = n + 1;
            break;
        }
        left -= tape.runs[n].passes;
    }
    tape.passes = replay_pass;
    tape.check_count = replay_pass / REPLAY_CHECK_PASSES;
    tape.practice_from = replay_pass;
    // The state the pass just played left, as append_keys takes it (before the pass is counted).
    frame_counter -= 1;
    last_pass_check = game_state_check();
    frame_counter += 1;
    playing = false;
    played_out = false;
    first_diverged = 0;
    replay_pass = -1;
    recording = record_to_user_folder || replay_sink;
    return 0;
}

int practice_game() { return !playing && tape.practice_from >= 0 ? 1 : 0; }

void finish_recording() {
    if (!recording || playing) return;
    end_tape(game_state);
    save_recording();
}

int replay_over() {
    if (!playing || !played_out) return 0;
    // The desktop shows the result screen to its end; a checker stops at the replay's last pass.
    return replay_stops_at_end || (game_state != STATE_GAME_OVER && game_state != STATE_GAME_CLEAR) ? 1 : 0;
}

int32_t replay_diverged_at() { return first_diverged ? (first_diverged - 1) * REPLAY_CHECK_PASSES : -1; }

int replay_divergence_note(char* out, int size) {
    const int32_t at = replay_diverged_at();
    if (at < 0) return 0;
    const int32_t seconds = at / 60;  // 60 passes a second
    snprintf(out, size, "This replay went another way from %d:%02d", seconds / 60, seconds % 60);
    return 1;
}

void draw_replay_note() {
    char note[64];
    if (!playing || !replay_divergence_note(note, sizeof note)) return;
    // Along the top on a dark strip, clear of the status panel and under the watching line or
    // the demo's banner when there is one; glyphs are 8 pixels wide.
    const int y = watch_kind == WATCH_NONE ? 0 : watch_kind == WATCH_DEMO ? 70 : 18;
    DrawRectangle(0, y, 12 + 8 * static_cast<int>(strlen(note)), y + 20, MakeColor(0, 0, 0), 1);
    DrawTextStyled(6, y + 2, note, MakeColor(255, 255, 0), MakeColor(0, 0, 0), 16, 6, 1);
}

// The 1-based 60-pass window where the game first went another way; 0 when it did not.
static int32_t diverged_window() {
    if (!first_diverged && played_out) return 0;
    return first_diverged ? first_diverged : replay_pass / REPLAY_CHECK_PASSES + 1;
}

void replay_facts(ReplayFacts* facts) {
    snprintf(facts->version, sizeof facts->version, "%s", file_version);
    facts->stage = start.stage;
    facts->outcome = end.state;
    facts->score = end.score;
    facts->lives = end.lives;
    facts->passes = end.passes;
    const int32_t window = diverged_window();
    facts->diverged_at = window ? (window - 1) * REPLAY_CHECK_PASSES : -1;
    replay_practice_note(tape, facts->practice, sizeof facts->practice);
}

int replay_verdict(char* why, int why_size) {
    const char* names[] = {"", "title", "play (quit)", "game over", "clear"};
    auto name = [&](int32_t state) { return state >= 1 && state <= 4 ? names[state] : "another screen"; };
    if (!diverged_window()) {
        snprintf(why, why_size, "replay matches: stage %d, %s, score %d, lives %d, %d passes", start.stage,
                 name(end.state), end.score, end.lives, end.passes);
        return 0;
    }
    const int window = diverged_window();
    snprintf(why, why_size,
             "replay diverged in passes %d-%d; the game got %s, score %d, lives %d after %d passes "
             "(recorded: %s, score %d, lives %d after %d passes)",
             (window - 1) * REPLAY_CHECK_PASSES, window * REPLAY_CHECK_PASSES - 1, name(game_state), score, lives,
             replay_pass, name(end.state), end.score, end.lives, end.passes);
    return 1;
}
