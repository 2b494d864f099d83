// marvolt-sim: the whole game on the headless kit, driven by an input script. It prints the
// game's state and its sounds as JSON lines and saves frames as PNG, for tests and the curious.
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "actors.h"
#include "headless.h"
#include "kit.h"
#include "shell.h"
#include "stage.h"
#include "state.h"

static const char USAGE[] =
    "usage: marvolt-sim [--dir DIR] [--period MS] [--clock-start MS] [--seed N] [--input FILE]\n"
    "                   [--passes N] [--state-at N,N,...] [--state-every K] [--shot N:FILE.png]...\n"
    "                   [--sounds] [--draw] [--replay FILE]... [--replay-list FILE]\n"
    "                   [--verdict text|json] [--record FILE]\n"
    "  --replay FILE       play a replay and check it (may be given many times): exit 0 when\n"
    "                      every one matches, 1 when a game diverged, 2 when a file cannot be\n"
    "                      read, is damaged or comes from another version\n"
    "  --replay-list FILE  check every replay named in FILE, one path a line\n"
    "  --verdict json      each verdict as one JSON line on standard output\n"
    "  --draw              draw every frame even when none is saved (the same game, slower)\n"
    "  --record FILE       write the replay of the game played (the last one, if several)\n"
    "Every option, the input script's keys and the verdicts: docs/developing.md (marvolt-sim),\n"
    "in /usr/share/doc/marvolt from the package, or Marvolt's source.\n";

struct FrameShot {
    int pass;
    std::string path;
};

static std::vector<int> state_passes;  // sorted
static int state_every = 0;
static std::vector<FrameShot> frame_shots;

[[noreturn]] static void fail(const std::string& message) {
    std::fprintf(stderr, "marvolt-sim: %s\n", message.c_str());
    std::exit(2);
}

static bool parse_long(const std::string& text, long long low, long long high, long long& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    long long value = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || value < low || value > high) return false;
    out = value;
    return true;
}

static long long number_option(const std::string& option, const std::string& text, long long low,
                               long long high) {
    long long value = 0;
    if (!parse_long(text, low, high, value)) fail("bad value for " + option + ": '" + text + "'");
    return value;
}

static std::string absolute(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) fail("cannot read the current folder");
    return std::string(cwd) + "/" + path;
}

// Key names of the input script and what they hold.
struct ScriptKey {
    const char* name;
    int pad_bits;
    bool escape;
};
static const ScriptKey SCRIPT_KEYS[] = {
    {"UP", PAD_UP, false},    {"DOWN", PAD_DOWN, false}, {"LEFT", PAD_LEFT, false},
    {"RIGHT", PAD_RIGHT, false}, {"Z", PAD_B1, false},   {"X", PAD_B2, false},
    {"C", PAD_B3, false},     {"A", PAD_B4, false},      {"SPACE", PAD_B10, false},
    {"P", PAD_PAUSE, false},  {"START", PAD_B10 | PAD_PAUSE, false},  // the pad's Start
    {"R", PAD_REPLAYS, false}, {"DEL", PAD_DELETE, false},  // the replays screen and its delete key
    {"S", PAD_SEND, false},  // the replays screen's send to the board
    {"PGUP", PAD_PAGE_UP, false}, {"PGDN", PAD_PAGE_DOWN, false},
    // Watching a replay: Home, End, B to the boss, comma and period, T to take it over.
    {"HOME", PAD_HOME, false}, {"END", PAD_END, false}, {"B", PAD_BOSS, false},
    {"COMMA", PAD_STEP_BACK, false}, {"PERIOD", PAD_STEP_ON, false}, {"T", PAD_TAKE_OVER, false},
    {"ESC", 0, true},
};

// "PASS TYPE text": the rest of the line is typed at that pass, "\n" for Enter, "\b" Backspace,
// "\e" Escape, "\\" a backslash. false when the line is not one.
static bool type_line(const std::string& line, const std::string& where) {
    std::istringstream words(line);
    std::string at, word;
    if (!(words >> at >> word) || (word != "TYPE" && word != "type")) return false;
    long long pass = 0;
    if (!parse_long(at, 0, 2147483647, pass)) fail(where + "bad pass '" + at + "'");
    std::string rest, text;
    std::getline(words, rest);
    if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
    for (size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] != '\\') {
            text += rest[i];
            continue;
        }
        const char next = i + 1 < rest.size() ? rest[++i] : 0;
        if (next == 'n') text += '\n';
        else if (next == 'b') text += '\b';
        else if (next == 'e') text += '\x1b';
        else if (next == '\\') text += '\\';
        else fail(where + "TYPE knows \\n \\b \\e and \\\\ only");
    }
    headless_type(static_cast<int>(pass), text.c_str());
    return true;
}

// "PASS PRESS name" and "PASS PRESSPAD button": a key or pad button by SDL's name, pressed at
// that pass for the Controls page's wait (the game's keys are the scripted bits above).
static bool press_line(const std::string& line, const std::string& where) {
    std::istringstream words(line);
    std::string at, word;
    if (!(words >> at >> word) || (word != "PRESS" && word != "PRESSPAD")) return false;
    long long pass = 0;
    if (!parse_long(at, 0, 2147483647, pass)) fail(where + "bad pass '" + at + "'");
    std::string name;
    std::getline(words, name);
    if (!name.empty() && name[0] == ' ') name.erase(0, 1);
    if (!headless_press(static_cast<int>(pass), word == "PRESS" ? BIND_KEYBOARD : BIND_PAD, name.c_str()))
        fail(where + "no key or button named '" + name + "'");
    return true;
}

static void load_input_script(const std::string& path) {
    std::ifstream in(path);
    if (!in) fail("cannot read input file '" + path + "'");
    std::string line;
    int line_no = 0;
    while (std::getline(in, line)) {
        line_no++;
        std::string where = path + ":" + std::to_string(line_no) + ": ";
        if (type_line(line, where) || press_line(line, where)) continue;
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::string range, keys, extra;
        if (!(words >> range)) continue;  // blank or comment
        if (!(words >> keys) || (words >> extra)) fail(where + "expected 'FIRST[-LAST] KEY[+KEY...]'");

        long long first = 0, last = 0;
        size_t dash = range.find('-', 1);
        if (!parse_long(range.substr(0, dash), 0, 2147483647, first)) fail(where + "bad pass '" + range + "'");
        last = first;
        if (dash != std::string::npos && !parse_long(range.substr(dash + 1), first, 2147483647, last))
            fail(where + "bad pass range '" + range + "'");

        for (char& c : keys) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (keys == "CLOSE") {
            if (dash != std::string::npos) fail(where + "CLOSE takes a single pass");
            headless_close_at(static_cast<int>(first));
            continue;
        }
        if (keys == "BLUR") {  // the window loses the focus and gets it back
            if (dash != std::string::npos) fail(where + "BLUR takes a single pass");
            headless_lose_focus_at(static_cast<int>(first));
            continue;
        }
        // "PAD:KEY[+KEY...]": the same keys' bits, held on a game pad.
        const bool from_pad = keys.rfind("PAD:", 0) == 0;
        if (from_pad) keys.erase(0, 4);
        int pad_bits = 0;
        bool escape = false;
        std::istringstream names(keys);
        std::string name;
        while (std::getline(names, name, '+')) {
            auto key = std::find_if(std::begin(SCRIPT_KEYS), std::end(SCRIPT_KEYS),
                                    [&](const ScriptKey& k) { return name == k.name; });
            if (key == std::end(SCRIPT_KEYS)) fail(where + "unknown key '" + name + "'");
            pad_bits |= key->pad_bits;
            escape = escape || key->escape;
        }
        if (from_pad && escape) fail(where + "a pad has no Escape");
        if (from_pad)
            headless_hold_pad(static_cast<int>(first), static_cast<int>(last), pad_bits);
        else
            headless_hold(static_cast<int>(first), static_cast<int>(last), pad_bits, escape);
    }
}

// ---- JSON output ----

static void put_float(float value) {
    if (std::isfinite(value))
        std::printf("%.9g", static_cast<double>(value));
    else
        std::fputs("null", stdout);  // JSON has no NaN; a checker sees it as missing
}

static void put_point(const char* key, float x, float y) {
    std::printf("\"%s\":{\"x\":", key);
    put_float(x);
    std::fputs(",\"y\":", stdout);
    put_float(y);
}

// The lowest life of every pool slot and effect record: below 0 means a rule let it run under.
static int32_t lowest_life() {
    int32_t lowest = std::min({player.life, small_blast.life, big_blast.life, hit_flash.life});
    for (const Actor& a : player_shots) lowest = std::min(lowest, a.life);
    for (const Actor& a : enemies) lowest = std::min(lowest, a.life);
    for (const Actor& a : enemy_shots) lowest = std::min(lowest, a.life);
    return lowest;
}

static void print_state(int pass) {
    std::printf("{\"pass\":%d,\"frame_counter\":%u,\"game_state\":%d,\"stage_no\":%d,"
                "\"stage_confirmed\":%d,\"select_column\":%d,\"select_row\":%d,\"howto_page\":%d,"
                "\"lives\":%d,\"special_stock\":%d,\"score\":%d,\"extend_points\":%d,"
                "\"scroll_x\":%d,\"scroll_step\":%d,\"map_width\":%d,\"target_x\":%d,\"target_y\":%d,"
                "\"shot_kind\":%d,\"fire_cooldown\":%d,\"aimed_cooldown\":%d,\"speed_table\":[",
                pass, frame_counter, game_state, stage_no, stage_confirmed, select_column, select_row,
                howto_page, lives, special_stock, score, extend_points, scroll_x, scroll_step, map_width,
                target_x, target_y, shot_kind, fire_cooldown, aimed_cooldown);
    for (int i = 0; i < 20; i++) {
        if (i) std::fputc(',', stdout);
        put_float(speed_table[i]);
    }
    std::fputs("],", stdout);
    put_point("player", player.x, player.y);
    std::fputs("},\"boss_x\":", stdout);
    put_float(boss_x);
    std::fputs(",\"boss_y\":", stdout);
    put_float(boss_y);
    std::printf(",\"boss_path_index\":%d,\"boss_step_timer\":%d,\"enemies\":[", boss_path_index,
                boss_step_timer);
    bool first = true;
    for (int i = 0; i < ENEMY_SLOTS; i++) {
        const Actor& e = enemies[i];
        if (e.life <= 0) continue;
        std::printf("%s{\"slot\":%d,\"x\":", first ? "" : ",", i);
        put_float(e.x);
        std::fputs(",\"y\":", stdout);
        put_float(e.y);
        std::printf(",\"life\":%d,\"width\":%d,\"height\":%d,\"hit_rule\":%d,\"aux_a\":%d,\"aux_b\":%d,"
                    "\"aux_c\":%d}",
                    e.life, e.width, e.height, e.hit_rule, e.aux_a, e.aux_b, e.aux_c);
        first = false;
    }
    std::fputs("],\"player_shots\":[", stdout);
    first = true;
    for (int i = 0; i < PLAYER_SHOT_SLOTS; i++) {
        const Actor& s = player_shots[i];
        if (s.life <= 0) continue;
        std::printf("%s{\"slot\":%d,\"x\":", first ? "" : ",", i);
        put_float(s.x);
        std::fputs(",\"y\":", stdout);
        put_float(s.y);
        std::printf(",\"aux_a\":%d,\"aux_b\":%d,\"aux_c\":%d}", s.aux_a, s.aux_b, s.aux_c);
        first = false;
    }
    std::fputs("],\"enemy_shots\":[", stdout);
    first = true;
    for (int i = 0; i < ENEMY_SHOT_SLOTS; i++) {
        const Actor& s = enemy_shots[i];
        if (s.life <= 0) continue;
        std::printf("%s{\"slot\":%d,\"x\":", first ? "" : ",", i);
        put_float(s.x);
        std::fputs(",\"y\":", stdout);
        put_float(s.y);
        std::printf(",\"aux_a\":%d,\"aux_b\":%d}", s.aux_a, s.aux_b);
        first = false;
    }
    std::fputs("],", stdout);
    put_point("small_blast", small_blast.x, small_blast.y);
    std::printf(",\"life\":%d},", small_blast.life);
    put_point("big_blast", big_blast.x, big_blast.y);
    std::printf(",\"life\":%d},", big_blast.life);
    put_point("hit_flash", hit_flash.x, hit_flash.y);
    std::printf(",\"width\":%d,\"height\":%d,\"life\":%d},\"lowest_life\":%d", hit_flash.width,
                hit_flash.height, hit_flash.life, lowest_life());
    std::printf(",\"paused\":%d,\"best_scores\":[%d,%d,%d,%d,%d,%d],\"volume\":[%d,%d]}\n", paused, best_scores[0],
                best_scores[1], best_scores[2], best_scores[3], best_scores[4], best_scores[5], music_volume,
                effects_volume);
}

static void at_pass_end() {
    int pass = headless_pass();
    bool wanted = std::binary_search(state_passes.begin(), state_passes.end(), pass) ||
                  (state_every > 0 && pass % state_every == 0);
    if (wanted) print_state(pass);
    for (const FrameShot& shot : frame_shots) {
        if (shot.pass == pass && !headless_save_frame(shot.path.c_str()))
            std::fprintf(stderr, "marvolt-sim: cannot save frame to %s\n", shot.path.c_str());
    }
}

static void print_sound(const char* op, const char* path, int copy, int type, int volume) {
    std::printf("{\"pass\":%d,\"op\":\"%s\",\"sound\":\"", std::max(headless_pass(), 0), op);
    for (const char* c = path; *c; c++) {
        if (*c == '\\' || *c == '"') std::fputc('\\', stdout);
        std::fputc(*c, stdout);
    }
    if (std::strcmp(op, "start") == 0)
        std::printf("\",\"copy\":%d,\"type\":%d,\"volume\":%d}\n", copy, type, volume);
    else if (std::strcmp(op, "stop") == 0)
        std::fputs("\"}\n", stdout);
    else
        std::printf("\",\"copy\":%d}\n", copy);
}

static std::string record_path;

static void write_recording(const char* text, int length) {
    std::ofstream out(record_path, std::ios::binary | std::ios::trunc);
    out.write(text, length);
    if (!out.flush()) std::fprintf(stderr, "marvolt-sim: cannot write the replay to %s\n", record_path.c_str());
}

// ---- Checking replays ----

struct ReplayCheck {
    std::string named;  // as the command line or the list named it
    std::string path;   // absolute: the game runs in --dir
};
static std::vector<ReplayCheck> replay_checks;
static bool verdict_json = false;

// The replay's text, read whole; its size is checked before reading. Empty `why` when it was read.
static std::string read_replay_file(const std::string& path, std::string& why) {
    constexpr std::streamoff MAX_REPLAY_BYTES = 4 << 20;
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : -1;
    why = !in || size < 0 ? "cannot be read" : size > MAX_REPLAY_BYTES ? "too large to be a replay" : "";
    if (!why.empty()) return "";
    std::string text(static_cast<size_t>(size), '\0');
    in.seekg(0);
    if (!in.read(text.data(), size)) why = "cannot be read";
    return text;
}

static void load_replay_list(const std::string& path) {
    std::ifstream in(path);
    if (!in) fail("cannot read replay list '" + path + "'");
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        replay_checks.push_back({line, absolute(line)});
    }
}

// A JSON string: quotes, backslashes and control bytes escaped; bytes that are not UTF-8 (a file
// name may hold any) become U+FFFD, since JSON text is UTF-8.
static void put_json_string(const std::string& text) {
    std::fputc('"', stdout);
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const size_t size = text.size();
    for (size_t n = 0; n < size;) {
        const unsigned char c = bytes[n];
        if (c == '"' || c == '\\') {
            std::fputc('\\', stdout);
            std::fputc(c, stdout);
        } else if (c < 0x20 || c == 0x7F) {
            std::printf("\\u%04x", c);
        } else if (c >= 0x80) {
            // Length of a well-formed sequence starting here, or 0 (overlong forms, surrogates and
            // code points past U+10FFFF included).
            size_t length = c >= 0xC2 && c <= 0xDF   ? 2
                            : c >= 0xE0 && c <= 0xEF ? 3
                            : c >= 0xF0 && c <= 0xF4 ? 4
                                                     : 0;
            if (length && n + length <= size) {
                const unsigned char second = bytes[n + 1];
                const unsigned char low = c == 0xE0 ? 0xA0 : c == 0xF0 ? 0x90 : 0x80;
                const unsigned char high = c == 0xED ? 0x9F : c == 0xF4 ? 0x8F : 0xBF;
                bool ok = second >= low && second <= high;
                for (size_t k = 2; k < length; ++k) ok = ok && (bytes[n + k] & 0xC0) == 0x80;
                if (!ok) length = 0;
            } else {
                length = 0;
            }
            if (length) {
                std::fwrite(bytes + n, 1, length, stdout);
                n += length;
                continue;
            }
            std::fputs("\\ufffd", stdout);
        } else {
            std::fputc(c, stdout);
        }
        ++n;
    }
    std::fputc('"', stdout);
}

static const char* outcome_name(int32_t state) {
    return state == STATE_GAME_CLEAR ? "clear" : state == STATE_GAME_OVER ? "game over" : "quit";
}

// One verdict as a JSON line: what the file says, whether playing it gave exactly that, and where
// it went another way; or why the file was refused (then only what the file was sure to say).
static void put_json_verdict(const ReplayCheck& replay, const ReplayFacts& facts, int code,
                             const std::string& error) {
    const bool refused = !error.empty();
    std::fputs("{\"file\":", stdout);
    put_json_string(replay.named);
    std::fputs(",\"version\":", stdout);
    if (facts.version[0])
        put_json_string(facts.version);
    else
        std::fputs("null", stdout);
    if (refused) {
        std::fputs(
            ",\"stage\":null,\"outcome\":null,\"score\":null,\"lives\":null,\"passes\":null,"
            "\"matches\":false,\"error\":",
            stdout);
        put_json_string(error);
    } else {
        std::printf(",\"stage\":%d,\"outcome\":\"%s\",\"score\":%d,\"lives\":%d,\"passes\":%d,\"matches\":%s",
                    facts.stage, outcome_name(facts.outcome), facts.score, facts.lives, facts.passes,
                    code == 0 ? "true" : "false");
        if (code != 0) std::printf(",\"diverged_at\":%d", facts.diverged_at);
        if (facts.practice[0]) {
            std::fputs(",\"practice\":", stdout);
            put_json_string(facts.practice);
        }
    }
    std::fputs("}\n", stdout);
    std::fflush(stdout);
}

// Refuses a replay: its verdict, and exit code 2. `opened`: open_replay read what it could of it.
static int refuse(const ReplayCheck& replay, const std::string& why, bool opened) {
    ReplayFacts facts{};
    if (opened) replay_facts(&facts);
    if (verdict_json)
        put_json_verdict(replay, facts, 2, why);
    else
        std::fprintf(stderr, "marvolt-sim: replay %s: %s\n", replay.named.c_str(), why.c_str());
    return 2;
}

// Checks one replay in this process, the game starting from what its file says. `named`: the
// verdict line names the file (several are checked). Returns the exit code of this check.
static int check_replay(const ReplayCheck& replay, bool named) {
    std::string why;
    const std::string text = read_replay_file(replay.path, why);
    if (!why.empty()) return refuse(replay, why, false);
    char reason[256];
    if (open_replay(text.data(), static_cast<int>(text.size()), reason, sizeof reason) != 0)
        return refuse(replay, reason, true);
    replay_stops_at_end = 1;
    replay_stops_at_divergence = verdict_json;
    int code = run_game();
    std::fflush(stdout);
    if (code != 0) {
        // The game did not start (Log.txt says why): nothing was checked.
        if (verdict_json) {
            ReplayFacts facts{};
            replay_facts(&facts);
            put_json_verdict(replay, facts, code, "the game could not start");
        }
        return code;
    }
    char verdict[512];
    code = replay_verdict(verdict, sizeof verdict);
    ReplayFacts facts{};
    replay_facts(&facts);
    if (verdict_json)
        put_json_verdict(replay, facts, code, "");
    else if (named)
        std::fprintf(stderr, "marvolt-sim: %s: %s\n", replay.named.c_str(), verdict);
    else
        std::fprintf(stderr, "marvolt-sim: %s\n", verdict);
    return code;
}

// Several replays: each is checked in a fork of this program as it stands before any game, so
// every one starts from a fresh program and what its own file says, never from the game checked
// before it. Exit code: the highest of the checks'.
static int check_replays() {
    int worst = 0;
    for (const ReplayCheck& replay : replay_checks) {
        std::fflush(stdout);
        std::fflush(stderr);
        const pid_t child = fork();
        if (child == 0) {
            const int code = check_replay(replay, true);
            std::fflush(stdout);
            std::fflush(stderr);
            _exit(code);
        }
        int status = 0;
        int code = 2;
        if (child < 0) {
            code = refuse(replay, "cannot start its check", false);
        } else if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
            code = refuse(replay, "its check stopped before its verdict", false);
        } else {
            code = WEXITSTATUS(status);
        }
        worst = std::max(worst, code);
    }
    return worst;
}

int main(int argc, char** argv) {
#ifdef M_MMAP_THRESHOLD  // glibc's allocator
    // Start-up decodes a dozen full-screen pictures one after the other: freed memory is
    // taken again rather than handed back and faulted in anew for each.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
    std::string dir;
    bool scripted = false;
    bool draw = false;
    for (int i = 1; i < argc; i++) {
        std::string option = argv[i];
        if (option == "--help" || option == "-h") {
            std::fputs(USAGE, stdout);
            return 0;
        }
        if (option == "--sounds") {
            headless_set_sound_listener(print_sound);
            continue;
        }
        if (option == "--draw") {
            draw = true;
            continue;
        }
        if (i + 1 >= argc) fail("option " + option + " needs a value\n" + USAGE);
        std::string value = argv[++i];
        if (option == "--dir") {
            dir = value;
        } else if (option == "--period") {
            char* end = nullptr;
            double period = std::strtod(value.c_str(), &end);
            if (*end != '\0' || !(period > 0.0) || period > 3.6e6) fail("bad value for --period: '" + value + "'");
            headless_set_period(period);
        } else if (option == "--clock-start") {
            headless_set_clock_start(static_cast<uint32_t>(number_option(option, value, 0, 4294967295LL)));
        } else if (option == "--seed") {
            headless_set_seed(static_cast<uint32_t>(number_option(option, value, 0, 4294967295LL)));
        } else if (option == "--input") {
            load_input_script(value);
            scripted = true;
        } else if (option == "--replay") {
            replay_checks.push_back({value, absolute(value)});
        } else if (option == "--replay-list") {
            load_replay_list(value);
        } else if (option == "--verdict") {
            if (value != "text" && value != "json") fail("bad value for --verdict: '" + value + "'");
            verdict_json = value == "json";
        } else if (option == "--record") {
            record_path = absolute(value);
        } else if (option == "--passes") {
            headless_close_at(static_cast<int>(number_option(option, value, 0, 2147483647)));
        } else if (option == "--state-at") {
            std::istringstream list(value);
            std::string item;
            while (std::getline(list, item, ','))
                state_passes.push_back(static_cast<int>(number_option(option, item, 0, 2147483647)));
            std::sort(state_passes.begin(), state_passes.end());
        } else if (option == "--state-every") {
            state_every = static_cast<int>(number_option(option, value, 1, 2147483647));
        } else if (option == "--shot") {
            size_t colon = value.find(':');
            if (colon == std::string::npos || colon + 1 == value.size()) fail("bad value for --shot: '" + value + "'");
            int pass = static_cast<int>(number_option(option, value.substr(0, colon), 0, 2147483647));
            frame_shots.push_back({pass, absolute(value.substr(colon + 1))});
        } else {
            fail("unknown option " + option + "\n" + USAGE);
        }
    }
    if (!replay_checks.empty() && scripted) fail("--replay plays the replay's own keys; it takes no --input");
    if (!record_path.empty()) replay_sink = write_recording;
    if (!dir.empty() && chdir(dir.c_str()) != 0) fail("cannot enter folder '" + dir + "'");

    // Nobody looks at a frame unless one is saved: the game's logic runs alone, to the same results.
    headless_set_drawing(draw || !frame_shots.empty());
    pass_end_hook = at_pass_end;
    if (replay_checks.size() == 1) return check_replay(replay_checks[0], false);
    if (!replay_checks.empty()) return check_replays();
    const int code = run_game();
    std::fflush(stdout);
    return code;
}
