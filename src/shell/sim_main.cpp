// marvolt-sim: the whole game on the headless kit, driven by an input script. It prints the
// game's state and its sounds as JSON lines and saves frames as PNG, for tests and the curious.
#include <malloc.h>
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
#include "shell.h"
#include "stage.h"
#include "state.h"

static const char USAGE[] =
    "usage: marvolt-sim [--dir DIR] [--period MS] [--clock-start MS] [--seed N] [--input FILE]\n"
    "                   [--passes N] [--state-at N,N,...] [--state-every K] [--shot N:FILE.png]...\n"
    "                   [--sounds] [--replay FILE] [--record FILE]\n"
    "  --replay FILE  play a replay and check it: exit 0 when it matches, 1 when the game\n"
    "                 diverged, 2 when the file cannot be read or is damaged\n"
    "  --record FILE  write the replay of the game played (the last one, if several)\n";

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
    {"ESC", 0, true},
};

static void load_input_script(const std::string& path) {
    std::ifstream in(path);
    if (!in) fail("cannot read input file '" + path + "'");
    std::string line;
    int line_no = 0;
    while (std::getline(in, line)) {
        line_no++;
        std::string where = path + ":" + std::to_string(line_no) + ": ";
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

// The replay's text, read whole; its size is checked before reading.
static std::string read_replay_file(const std::string& path) {
    constexpr std::streamoff MAX_REPLAY_BYTES = 4 << 20;
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) fail("replay " + path + ": cannot be read");
    const std::streamoff size = in.tellg();
    if (size < 0 || size > MAX_REPLAY_BYTES) fail("replay " + path + ": too large to be a replay");
    std::string text(static_cast<size_t>(size), '\0');
    in.seekg(0);
    if (!in.read(text.data(), size)) fail("replay " + path + ": cannot be read");
    return text;
}

int main(int argc, char** argv) {
    // Start-up decodes a dozen full-screen pictures one after the other: freed memory is
    // taken again rather than handed back and faulted in anew for each.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    std::string dir;
    std::string replay_path;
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
            replay_path = value;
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
    if (!replay_path.empty()) {
        if (scripted) fail("--replay plays the replay's own keys; it takes no --input");
        const std::string text = read_replay_file(replay_path);
        char why[256];
        if (open_replay(text.data(), static_cast<int>(text.size()), why, sizeof why) != 0)
            fail("replay " + replay_path + ": " + why);
        replay_stops_at_end = 1;
    }
    if (!record_path.empty()) replay_sink = write_recording;
    if (!dir.empty() && chdir(dir.c_str()) != 0) fail("cannot enter folder '" + dir + "'");

    // Nobody looks at a frame unless one is saved: the game's logic runs alone, to the same results.
    headless_set_drawing(draw || !frame_shots.empty());
    pass_end_hook = at_pass_end;
    int code = run_game();
    std::fflush(stdout);
    if (!replay_path.empty() && code == 0) {
        char verdict[512];
        code = replay_verdict(verdict, sizeof verdict);
        std::fprintf(stderr, "marvolt-sim: %s\n", verdict);
    }
    return code;
}
