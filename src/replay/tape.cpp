// The tape of a game: recorded from the pass that confirms its stage to the pass that enters a
// result screen, as the keys of each pass (run-length coded) plus what the game started from, a
// check value of the whole game every 60 passes and the outcome; or played back, where the same
// start and the same keys give the same game, and a check value that differs shows where not.
#include <cstdio>
#include <cstring>

#include "actors.h"
#include "game.h"
#include "kit.h"
#include "replay.h"
#include "replay_internal.h"
#include "settings.h"
#include "stage.h"
#include "state.h"

int32_t record_to_user_folder = 0;
int32_t replay_stops_at_end = 0;
int32_t replay_stops_at_divergence = 0;
void (*replay_sink)(const char* text, int length) = nullptr;

namespace {

// What the recorder keeps of a pass's input (every key bit the kit gives) is what the board
// takes as a game's keys.
static_assert((0x7FFF & ~PAD_AROUND_GAME) == REPLAY_KEY_BITS, "a replay keeps the game's keys");
static_assert(ENEMY_SLOTS == REPLAY_ENEMY_SLOTS, "a replay keeps every enemy slot");
static_assert(STATE_PLAY == REPLAY_END_QUIT && STATE_GAME_OVER == REPLAY_END_GAME_OVER &&
                  STATE_GAME_CLEAR == REPLAY_END_CLEAR,
              "a replay keeps its outcome as the game's state");

// One tape, for the game being recorded or the replay being played (never both at once).
ReplayTape tape;
ReplayStart& start = tape.start;
ReplayEnd& end = tape.end;
ReplayStart pending_start;  // taken at the start of every stage-select pass
bool recording = false;
bool playing = false;
bool played_out = false;  // the replay's passes are all played, or the game left them early
int run_at = 0, run_left = 0;
int32_t first_diverged = 0;  // 1-based 60-pass window of the first differing check, 0 none
char file_version[64] = "";  // the Marvolt that made the replay being read, once its file says

char text[REPLAY_MAX_TEXT];

// ---- Recording ----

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

void save_recording() {
    recording = false;
    const int length = write_replay_text(tape, text, sizeof text);
    if (replay_sink) replay_sink(text, length);
    if (!record_to_user_folder) return;
    if (!keep_replay_file(text, length, start.stage, end.score, tape.practice_from >= 0,
                          replay_assisted(tape.game_speed, tape.assists))) {
        // One line, then no more tries this run: a folder that refuses once will refuse again.
        record_to_user_folder = 0;
        WriteLog("replay: cannot be written; games are not recorded this run");
    }
}

void end_tape(int32_t state) { end = ReplayEnd{state, score, lives, tape.passes, last_pass_check}; }

// The assists the player has on now, as the replay names them.
int32_t assist_marks_now() {
    return (show_hit_box ? REPLAY_ASSIST_HIT_BOX : 0) | (shot_edges ? REPLAY_ASSIST_SHOT_EDGES : 0);
}

}  // namespace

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
    take_carry(live_carry);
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

int replay_playing() { return playing ? 1 : 0; }
int replay_stage() { return start.stage; }
int32_t replay_length() { return playing ? tape.passes : 0; }
int replay_played_out() { return playing && played_out ? 1 : 0; }

void keep_replay_place(ReplayPlace* place) {
    *place = ReplayPlace{replay_pass,        run_at,         run_left, first_diverged, text_style_now,
                         played_out ? 1 : 0, last_pass_check};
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
    if (game_state == STATE_STAGE_SELECT) take_carry(pending_start);
}

void replay_after_pass(int32_t state_before) {
    if (state_before == STATE_GAME_OVER || state_before == STATE_GAME_CLEAR) text_style_now = 1;
    const bool ended =
        state_before == STATE_PLAY && (game_state == STATE_GAME_OVER || game_state == STATE_GAME_CLEAR);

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
            if (!same && !first_diverged)
                first_diverged = (replay_pass + REPLAY_CHECK_PASSES - 1) / REPLAY_CHECK_PASSES;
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
        // No screen that changes them is reached during play: the assists of the confirm are
        // the whole game's.
        tape.game_speed = game_speed;
        tape.assists = assist_marks_now();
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
    // The game now has the replay's assists and the player's: the slower speed, every mark.
    if (game_speed < tape.game_speed) tape.game_speed = game_speed;
    tape.assists |= assist_marks_now();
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
             (window - 1) * REPLAY_CHECK_PASSES, window * REPLAY_CHECK_PASSES - 1, name(game_state), score,
             lives, replay_pass, name(end.state), end.score, end.lives, end.passes);
    return 1;
}
