// The replay file's text (format 1): a header line, the game version, the stage, a practice game's
// mark and the assists (when there are any), the speed table as float bits, the random start, what
// the game carried from before, the key runs, the check values and the outcome. Every field is checked on
// reading: a replay may come from anywhere.
#include "replay_file.h"

#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>

// Every build must name the same version, or its replays would not play in the others.
#ifndef MARVOLT_VERSION
#error "MARVOLT_VERSION must be defined by the build"
#endif

namespace {

// Copies the bits unchanged, so a float goes through the text without the rounding a decimal form
// could bring: 1.0f is written as 3f800000.
uint32_t float_bits(float f) {
    uint32_t bits;
    memcpy(&bits, &f, sizeof bits);
    return bits;
}

// The way back from float_bits. memcpy is used in both because reading a float through a uint32_t
// pointer would break the aliasing rules.
float bits_float(uint32_t bits) {
    float f;
    memcpy(&f, &bits, sizeof f);
    return f;
}

// snprintf by another name: a text cut at the end of `out` is what the caller asked for, and the
// compiler's truncation warning cannot see that the buffer is sized for the largest tape.
int append_text(char* out, int room, const char* format, ...) __attribute__((format(printf, 3, 4)));
// Returns what vsnprintf returns: the length the whole text would have had, even when less was
// stored. The caller must clamp its own position, as put in write_replay_text does.
int append_text(char* out, int room, const char* format, ...) {
    va_list values;
    va_start(values, format);
    const int wrote = vsnprintf(out, static_cast<size_t>(room), format, values);
    va_end(values);
    return wrote;
}

// Walks the bytes from `at` up to `stop`, which need no terminator. Each call of next overwrites
// `line`, so a pointer into it holds only until the following call. `line_no` counts the lines
// returned whole, so in an error it names the last one read.
struct Reader {
    const char* at;
    const char* stop;
    char line[512];
    int line_no = 0;

    // The next line, whole; false at the end or on a line longer than ours ever are.
    bool next() {
        // A text that ends in '\n' stops here and does not yield one more empty line.
        if (at >= stop) return false;
        int n = 0;
        while (at < stop && *at != '\n') {
            // Checked before storing, so at most 511 characters go in and the terminator still
            // fits. On this return `at` stays inside the line, short of `stop`; the last check in
            // parse relies on that to tell damage from the plain end of the text.
            if (n >= static_cast<int>(sizeof line) - 1 || *at == 0) return false;
            line[n++] = *at++;
        }
        if (at < stop) ++at;
        // Accepts files with "\r\n" line ends. The test of n keeps an empty line from reading
        // line[-1].
        if (n > 0 && line[n - 1] == '\r') --n;
        line[n] = 0;
        ++line_no;
        return true;
    }
};

// Returns false so that a caller can give the reason and leave in one statement. A line_no of 0
// leaves the line out of the message.
bool fail(char* why, int size, const char* reason, int line_no) {
    if (line_no > 0)
        snprintf(why, size, "line %d: %s", line_no, reason);
    else
        snprintf(why, size, "%s", reason);
    return false;
}

// sscanf is content when more text follows its last conversion. Each caller therefore takes the
// position from %n and asks here whether the line really stops there, so "stage 3x" is refused.
bool is_end_of(const char* rest) { return *rest == 0; }

// The words of the assists line after its game speed, in this order, each once at most.
struct AssistWord {
    const char* word;
    int32_t mark;
};
// The order matters: parse_assists goes through the table once while moving along the line, so "
// hitbox shotedges" is read and " shotedges hitbox" leaves text over and is refused.
// write_replay_text writes the words in this same order.
constexpr AssistWord ASSIST_WORDS[] = {{"hitbox", REPLAY_ASSIST_HIT_BOX},
                                       {"shotedges", REPLAY_ASSIST_SHOT_EDGES}};

// "assists SPEED [hitbox] [shotedges]" up to the line's end (`line` holds no '\n'): a speed from
// 50 to 100 in steps of 10 and the marks, naming one assist at least. false for anything else.
bool parse_assists(const char* line, int32_t& game_speed, int32_t& assists) {
    int speed = 0, used = 0;
    // The first digit is tested by hand because %d alone would also take extra spaces, a sign or
    // leading zeros, as in "assists +70" or "assists 070". line[8] may be read because the eight
    // characters before it have just matched.
    if (strncmp(line, "assists ", 8) != 0 || line[8] < '1' || line[8] > '9' ||
        sscanf(line, "assists %d%n", &speed, &used) != 1 || speed < 50 || speed > REPLAY_FULL_SPEED ||
        speed % 10 != 0)
        return false;
    const char* at = line + used;
    int32_t marks = 0;
    for (const AssistWord& w : ASSIST_WORDS) {
        const size_t length = strlen(w.word);
        // The character after the word must end it, so "hitboxes" does not count as "hitbox". It
        // is looked at only once the whole word has matched, which keeps the read inside the
        // string.
        if (at[0] == ' ' && strncmp(at + 1, w.word, length) == 0 &&
            (at[1 + length] == 0 || at[1 + length] == ' ')) {
            marks |= w.mark;
            at += 1 + length;
        }
    }
    // Text no word has consumed is still at `at` and refuses the line. So does a line that names
    // no assist: "assists 100" fails, "assists 100 hitbox" passes.
    if (*at != 0 || !replay_assisted(speed, marks)) return false;
    game_speed = speed;
    assists = marks;
    return true;
}

// Reads the lines in the order write_replay_text writes them, so a change to one needs the same
// change in the other. It stops at the first bad line, with the tape holding what was read up to
// there. %n is not counted in sscanf's result, so the numbers compared with are those of the real
// values.
bool parse(const char* data, int length, ReplayTape& tape, char* why, int size) {
    ReplayStart& start = tape.start;
    ReplayEnd& end = tape.end;
    Reader r;
    r.at = data;
    r.stop = data + length;
    int format = 0, used = 0;
    if (!r.next() || sscanf(r.line, "marvolt-replay %d%n", &format, &used) != 1 || !is_end_of(r.line + used))
        return fail(why, size, "not a Marvolt replay", 0);
    // Compared before anything else is read, since the lines below are only known to have this
    // layout in this format.
    if (format != REPLAY_FORMAT) {
        snprintf(why, size, "made in replay format %d; this Marvolt %s plays format %d", format,
                 MARVOLT_VERSION, REPLAY_FORMAT);
        return false;
    }
    char version[64];
    if (!r.next() || sscanf(r.line, "game %63s%n", version, &used) != 1 || !is_end_of(r.line + used))
        return fail(why, size, "no game version", r.line_no);
    // Stored before the comparison, so a caller can still see which version made a replay that is
    // refused for it.
    snprintf(tape.version, sizeof tape.version, "%s", version);
    if (strcmp(version, MARVOLT_VERSION) != 0) {
        snprintf(why, size, "made by Marvolt %s; this is Marvolt %s, whose game may differ", version,
                 MARVOLT_VERSION);
        return false;
    }
    if (!r.next() || sscanf(r.line, "stage %d%n", &start.stage, &used) != 1 || !is_end_of(r.line + used) ||
        start.stage < 1 || start.stage > 6)
        return fail(why, size, "bad stage", r.line_no);

    // A practice game says so before anything else of the game.
    tape.practice_from = -1;
    if (!r.next()) return fail(why, size, "no speeds", r.line_no);
    if (strncmp(r.line, "practice", 8) == 0) {
        // Only the lower bound can be checked here. The upper one waits until the key runs have
        // been summed.
        if (sscanf(r.line, "practice %d%n", &tape.practice_from, &used) != 1 || !is_end_of(r.line + used) ||
            tape.practice_from < 1 || !r.next())
            return fail(why, size, "bad practice mark", r.line_no);
    }
    // Then the assists it was played with, when any.
    tape.game_speed = REPLAY_FULL_SPEED;
    tape.assists = 0;
    if (strncmp(r.line, "assists", 7) == 0) {
        if (!parse_assists(r.line, tape.game_speed, tape.assists) || !r.next())
            return fail(why, size, "bad assists", r.line_no);
    }
    if (strncmp(r.line, "speeds", 6) != 0) return fail(why, size, "no speeds", r.line_no);
    const char* at = r.line + 6;
    for (float& speed : start.speeds) {
        uint32_t bits = 0;
        // %8 stops after eight hex digits, so the value fits 32 bits. `used` counts from `at`, not
        // from the start of the line, which is why it is added each time.
        if (sscanf(at, " %8" SCNx32 "%n", &bits, &used) != 1) return fail(why, size, "bad speeds", r.line_no);
        speed = bits_float(bits);
        at += used;
    }
    if (!is_end_of(at)) return fail(why, size, "bad speeds", r.line_no);

    if (!r.next() ||
        sscanf(r.line, "random %" SCNu32 " %" SCNu64 "%n", &start.seed, &start.draws, &used) != 2 ||
        !is_end_of(r.line + used))
        return fail(why, size, "bad random start", r.line_no);
    // Skipping the numbers drawn costs time: no real run of the game draws this many.
    if (start.draws > (1ULL << 32)) return fail(why, size, "bad random start", r.line_no);
    if (!r.next() || sscanf(r.line, "frame %" SCNu32 "%n", &start.frame, &used) != 1 ||
        !is_end_of(r.line + used))
        return fail(why, size, "bad frame", r.line_no);
    if (!r.next() ||
        sscanf(r.line, "carry %d %d %d %d %d %d %d %d %d%n", &start.shot_kind, &start.fire_cooldown,
               &start.select_column, &start.select_row, &start.timers[0], &start.timers[1], &start.timers[2],
               &start.timers[3], &start.text_style, &used) != 9 ||
        !is_end_of(r.line + used) || start.select_column < 1 || start.select_column > 2 ||
        start.select_row < 1 || start.select_row > 3 || start.text_style < 0 || start.text_style > 1 ||
        start.shot_kind < 0 || start.shot_kind > 2)
        return fail(why, size, "bad carried state", r.line_no);
    uint32_t fx = 0, fy = 0;
    if (!r.next() ||
        sscanf(r.line, "flash %8" SCNx32 " %8" SCNx32 " %d %d %d%n", &fx, &fy, &start.flash_width,
               &start.flash_height, &start.flash_life, &used) != 5 ||
        !is_end_of(r.line + used))
        return fail(why, size, "bad hit flash", r.line_no);
    start.flash_x = bits_float(fx);
    start.flash_y = bits_float(fy);
    int slots = 0;
    // The count must match exactly, as the loop below reads one line for each slot of the fixed
    // tables.
    if (!r.next() || sscanf(r.line, "enemies %d%n", &slots, &used) != 1 || !is_end_of(r.line + used) ||
        slots != REPLAY_ENEMY_SLOTS)
        return fail(why, size, "bad enemy slots", r.line_no);
    for (int i = 0; i < REPLAY_ENEMY_SLOTS; ++i) {
        uint32_t ex = 0, ey = 0;
        if (!r.next() ||
            sscanf(r.line, "%8" SCNx32 " %8" SCNx32 " %d %d %d%n", &ex, &ey, &start.enemy_aux[i][0],
                   &start.enemy_aux[i][1], &start.enemy_aux[i][2], &used) != 5 ||
            !is_end_of(r.line + used))
            return fail(why, size, "bad enemy slot", r.line_no);
        start.enemy_x[i] = bits_float(ex);
        start.enemy_y[i] = bits_float(ey);
    }

    // The upper bound is the size of tape.runs, which keeps the writes in the loop below inside
    // it.
    if (!r.next() || sscanf(r.line, "keys %d%n", &tape.run_count, &used) != 1 || !is_end_of(r.line + used) ||
        tape.run_count < 1 || tape.run_count > REPLAY_MAX_RUNS)
        return fail(why, size, "bad key count", r.line_no);
    tape.passes = 0;
    // i moves on only in the inner loop, once for each run stored. The runs may thus be split over
    // lines in any way, and an empty line is passed over.
    for (int i = 0; i < tape.run_count;) {
        if (!r.next()) return fail(why, size, "keys end early", r.line_no);
        at = r.line;
        while (*at && i < tape.run_count) {
            unsigned bits = 0;
            int passes = 0;
            // Compares with what is left instead of adding first, so the sum cannot overflow. With
            // 2097000 passes read, 152 are left of 2097152: a run of 152 is taken, one of 153
            // refused.
            if (sscanf(at, "%x*%d%n", &bits, &passes, &used) != 2 || passes < 1 || bits > 0xFFFF ||
                passes > REPLAY_MAX_PASSES - tape.passes)
                return fail(why, size, "bad keys", r.line_no);
            tape.runs[i++] = ReplayKeyRun{static_cast<int32_t>(bits), passes};
            tape.passes += passes;
            at += used;
            if (*at == ' ') ++at;
        }
        // Text can only be left here when the counted number of runs has been reached.
        if (*at) return fail(why, size, "more keys than counted", r.line_no);
    }

    // Taking over exactly at the last pass is allowed. The -1 of an ordinary game passes too.
    if (tape.practice_from > tape.passes) return fail(why, size, "taken over after its end", r.line_no);

    // There is one check value for each full 60 passes: 150 passes need 2, and fewer than 60 need
    // none. As the passes are already limited, this equality also keeps the count within
    // tape.checks.
    if (!r.next() || sscanf(r.line, "checks %d%n", &tape.check_count, &used) != 1 ||
        !is_end_of(r.line + used) || tape.check_count != tape.passes / REPLAY_CHECK_PASSES)
        return fail(why, size, "bad check count", r.line_no);
    for (int i = 0; i < tape.check_count;) {
        if (!r.next()) return fail(why, size, "checks end early", r.line_no);
        at = r.line;
        while (*at && i < tape.check_count) {
            if (sscanf(at, "%16" SCNx64 "%n", &tape.checks[i], &used) != 1)
                return fail(why, size, "bad checks", r.line_no);
            ++i;
            at += used;
            if (*at == ' ') ++at;
        }
        if (*at) return fail(why, size, "more checks than counted", r.line_no);
    }

    if (!r.next() ||
        sscanf(r.line, "end %d %d %d %d %16" SCNx64 "%n", &end.state, &end.score, &end.lives, &end.passes,
               &end.check, &used) != 5 ||
        !is_end_of(r.line + used))
        return fail(why, size, "bad outcome", r.line_no);
    // The passes are in the file twice, as the sum of the runs and in the outcome. Comparing them
    // finds key runs that were lost or altered in length.
    if (end.passes != tape.passes) return fail(why, size, "outcome does not match the keys", r.line_no);
    if (end.state != REPLAY_END_QUIT && end.state != REPLAY_END_GAME_OVER && end.state != REPLAY_END_CLEAR)
        return fail(why, size, "bad outcome", r.line_no);
    // Empty lines after the outcome are accepted.
    while (r.next()) {
        if (r.line[0]) return fail(why, size, "text after the outcome", r.line_no);
    }
    // next gave up with bytes left, on an overlong line or a zero byte. That line was not counted,
    // hence the 1 added.
    if (r.at < r.stop) return fail(why, size, "damaged text", r.line_no + 1);
    return true;
}

}  // namespace

const char* replay_game_version() { return MARVOLT_VERSION; }

int read_replay_text(const char* data, int length, ReplayTape& tape, char* why, int why_size) {
    return parse(data, length, tape, why, why_size) ? 0 : -1;
}

// Must run before read_replay_tail on the same summary, because it resets the outcome, score and
// passes the tail fills in.
int read_replay_head(const char* head, ReplaySummary& summary, char* why, int why_size) {
    // The five values end at `passes`; game_speed and assists take their member defaults, an
    // unassisted game.
    summary = ReplaySummary{0, -1, 0, 0, 0};
    int format = 0, used = 0;
    if (sscanf(head, "marvolt-replay %d\n%n", &format, &used) != 1 || used == 0) {
        snprintf(why, why_size, "not a Marvolt replay");
        return -1;
    }
    if (format != REPLAY_FORMAT) {
        snprintf(why, why_size, "replay format %d: this Marvolt plays format %d", format, REPLAY_FORMAT);
        return -1;
    }
    char version[64];
    int stage = 0, stage_end = 0;
    if (sscanf(head + used, "game %63s\nstage %d\n%n", version, &stage, &stage_end) != 2) {
        snprintf(why, why_size, "damaged");
        return -1;
    }
    // The optional lines after the stage. A line too long for `line`, or cut off by the end of the
    // head, keeps its start with a mark no reading of it accepts, so a practice or assists line the
    // game would refuse to play is refused here too.
    bool bad_practice = false, bad_assists = false;
    // stage_end counts from the start of the second scan, so both offsets are needed to get past
    // the stage line.
    const char* next = head + used + stage_end;
    char line[64];
    const auto take_line = [&]() {
        const char* end = strchr(next, '\n');
        const bool cut = end == nullptr;
        if (cut) end = next + strlen(next);
        if (end == next && cut) return false;
        const long whole = end > next && end[-1] == '\r' ? end - next - 1 : end - next;
        // Keeps at most 62 of the 64 characters, leaving room for the mark and the terminator.
        long kept = std::min<long>(whole, static_cast<long>(sizeof line) - 2);
        memcpy(line, next, static_cast<size_t>(kept));
        // Without the mark a cut number could pass for a whole one: "practice 1200" cut after
        // "120" would read as pass 120. A long speeds line gets the mark as well, which does no
        // harm, as only its first letters are compared.
        if (whole > kept || cut) line[kept++] = '\x7f';
        line[kept] = 0;
        next = cut ? end : end + 1;
        return true;
    };
    if (stage_end > 0 && take_line()) {
        if (strncmp(line, "practice", 8) == 0) {
            int practice_end = 0;
            bad_practice = sscanf(line, "practice %d%n", &summary.practice_from, &practice_end) != 1 ||
                           line[practice_end] != 0 || summary.practice_from < 1;
            // sscanf may have stored a number before the line was found bad, so it is taken back.
            if (bad_practice) summary.practice_from = -1;
            if (!take_line()) line[0] = 0;
        }
        bad_assists =
            strncmp(line, "assists", 7) == 0 && !parse_assists(line, summary.game_speed, summary.assists);
    }
    // Tested before the stage and the marks, so a replay of another version is refused for its
    // version even when those are bad too.
    if (strcmp(version, replay_game_version()) != 0) {
        snprintf(why, why_size, "made by Marvolt %.20s; this is %.20s", version, replay_game_version());
        summary.stage = stage >= 1 && stage <= 6 ? stage : 0;
        return -1;
    }
    if (stage < 1 || stage > 6) {
        snprintf(why, why_size, "damaged: no such stage");
        return -1;
    }
    if (bad_practice || bad_assists) {
        snprintf(why, why_size, bad_practice ? "damaged: bad practice mark" : "damaged: bad assists");
        summary.stage = stage;
        return -1;
    }
    summary.stage = stage;
    return 0;
}

// Looks for the outcome line together with the newline before it, so the tail must reach back at
// least that far. The summary is changed only when everything has been accepted.
int read_replay_tail(const char* tail, ReplaySummary& summary, char* why, int why_size) {
    const char* end = strstr(tail, "\nend ");
    int32_t state = 0, score = 0, lives = 0, passes = 0;
    unsigned long long check = 0;
    // The check value is not kept, but asking for it makes a line that ends before it count as cut
    // short.
    if (!end || sscanf(end, "\nend %d %d %d %d %llx", &state, &score, &lives, &passes, &check) != 5) {
        snprintf(why, why_size, "damaged: cut short");
        return -1;
    }
    if ((state != REPLAY_END_QUIT && state != REPLAY_END_GAME_OVER && state != REPLAY_END_CLEAR) || passes < 1 ||
        score < 0) {
        snprintf(why, why_size, "damaged: bad outcome");
        return -1;
    }
    summary.outcome = state;
    summary.score = score;
    summary.passes = passes;
    return 0;
}

// Works in place: `kept` is never ahead of i, so no run is overwritten before it is read. 1*5 1*3
// 0*2 becomes 1*8 0*2. The sum of passes stays the same, so tape.passes and the check values still
// fit.
void merge_key_runs(ReplayTape& tape) {
    int kept = 0;
    for (int i = 0; i < tape.run_count; ++i) {
        if (kept > 0 && tape.runs[kept - 1].bits == tape.runs[i].bits)
            tape.runs[kept - 1].passes += tape.runs[i].passes;
        else
            tape.runs[kept++] = tape.runs[i];
    }
    tape.run_count = kept;
}

// write_replay_text uses this to decide whether to write an assists line and parse_assists whether
// to accept one, so both agree on what counts as assisted.
int replay_assisted(int32_t game_speed, int32_t assists) {
    return game_speed < REPLAY_FULL_SPEED || assists != 0 ? 1 : 0;
}

void replay_assists_note(int32_t game_speed, int32_t assists, char* out, int size) {
    int n = 0;
    // Puts the comma before a part, and only when something is already there, so whichever parts
    // apply are joined without a stray one.
    const auto put = [&](const char* text) {
        const int wrote = snprintf(out + n, static_cast<size_t>(size - n), "%s%s", n ? ", " : "", text);
        if (wrote > 0) n = std::min(n + wrote, size - 1);
    };
    if (size > 0) out[0] = 0;
    char speed[32];
    snprintf(speed, sizeof speed, "game speed %d %%", game_speed);
    if (game_speed < REPLAY_FULL_SPEED) put(speed);
    if (assists & REPLAY_ASSIST_HIT_BOX) put("hit box");
    if (assists & REPLAY_ASSIST_SHOT_EDGES) put("shot edges");
}

void replay_practice_note(const ReplayTape& tape, char* out, int size) {
    if (tape.practice_from < 0) {
        snprintf(out, size, "%s", "");
        return;
    }
    // Whole seconds, rounded down: pass 5430 is second 90, shown as 1:30. Minutes are not turned
    // into hours, so a long game can show 582:32.
    const int32_t seconds = tape.practice_from / 60;  // 60 passes a second
    snprintf(out, size, "a practice game, taken over from a replay at %d:%02d", seconds / 60, seconds % 60);
}

int write_replay_text(const ReplayTape& tape, char* out, int size) {
    const ReplayStart& start = tape.start;
    const ReplayEnd& end = tape.end;
    int n = 0;
    // Adds text at n and moves n on. `size` must be at least 1: n then stops at size - 1, where
    // the terminator is, and further calls add nothing once the buffer is full.
    auto put = [&](const char* format, auto... values) {
        int wrote = append_text(out + n, size - n, format, values...);
        if (wrote > 0) n += wrote;
        if (n > size - 1) n = size - 1;
    };
    // Writes this build's version, not tape.version. For a tape that was read successfully the two
    // are equal, as parse refuses any other.
    put("marvolt-replay %d\ngame %s\nstage %d\n", REPLAY_FORMAT, MARVOLT_VERSION, start.stage);
    if (tape.practice_from >= 0) put("practice %d\n", tape.practice_from);
    // Left out for an unassisted game, since parse_assists refuses a line that names no assist.
    if (replay_assisted(tape.game_speed, tape.assists))
        put("assists %d%s%s\n", tape.game_speed, tape.assists & REPLAY_ASSIST_HIT_BOX ? " hitbox" : "",
            tape.assists & REPLAY_ASSIST_SHOT_EDGES ? " shotedges" : "");
    put("speeds");
    for (float speed : start.speeds) put(" %08" PRIx32, float_bits(speed));
    put("\nrandom %" PRIu32 " %" PRIu64 "\nframe %" PRIu32 "\n", start.seed, start.draws, start.frame);
    put("carry %d %d %d %d %d %d %d %d %d\n", start.shot_kind, start.fire_cooldown, start.select_column,
        start.select_row, start.timers[0], start.timers[1], start.timers[2], start.timers[3],
        start.text_style);
    put("flash %08" PRIx32 " %08" PRIx32 " %d %d %d\n", float_bits(start.flash_x), float_bits(start.flash_y),
        start.flash_width, start.flash_height, start.flash_life);
    put("enemies %d\n", REPLAY_ENEMY_SLOTS);
    for (int i = 0; i < REPLAY_ENEMY_SLOTS; ++i)
        put("%08" PRIx32 " %08" PRIx32 " %d %d %d\n", float_bits(start.enemy_x[i]),
            float_bits(start.enemy_y[i]), start.enemy_aux[i][0], start.enemy_aux[i][1],
            start.enemy_aux[i][2]);
    put("keys %d\n", tape.run_count);
    // Sixteen runs to a line, with the last run ending its line too: 20 runs make lines of 16 and
    // 4. A run within the reader's limits takes at most 13 characters with its separator, so a
    // line stays far below the 511 that Reader accepts.
    for (int i = 0; i < tape.run_count; ++i)
        put("%x*%d%s", tape.runs[i].bits, tape.runs[i].passes,
            i % 16 == 15 || i + 1 == tape.run_count ? "\n" : " ");
    put("checks %d\n", tape.check_count);
    // With no check values nothing is written here, just as parse reads no line for a count of 0.
    for (int i = 0; i < tape.check_count; ++i)
        put("%016" PRIx64 "%s", tape.checks[i], i % 8 == 7 || i + 1 == tape.check_count ? "\n" : " ");
    // Must remain the last line and follow a newline, because read_replay_tail finds it by "\nend
    // " in the file's last bytes.
    put("end %d %d %d %d %016" PRIx64 "\n", end.state, end.score, end.lives, end.passes, end.check);
    return n;
}
