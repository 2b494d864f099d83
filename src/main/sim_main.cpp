// marvolt-sim: the whole game on the headless kit, driven by an input script or a replay. It
// prints the game's state and its sounds as JSON lines, saves frames as PNG and checks replays,
// for tests, the board and the curious.
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "headless.h"
#include "host.h"
#include "replay.h"
#include "sim.h"

namespace {

// Turns the command line into settings for the headless kit and for variables shared with the
// other parts of the simulator, then starts one kind of run: the check server, one replay, several
// replays or a plain game. Options take effect as they are read; combinations that exclude each
// other are tested once all are known. During a run the pass-end hook consults the passes and
// pictures gathered here, and a finished recording comes back through the replay sink. The number,
// path and failure helpers at file scope also serve the input script and the video.
const char USAGE[] =
    "usage: marvolt-sim [--dir DIR] [--period MS] [--clock-start MS] [--seed N] [--input FILE]\n"
    "                   [--passes N] [--state-at N,N,...] [--state-every K] [--shot N:FILE.png]...\n"
    "                   [--sounds] [--draw] [--replay FILE]... [--replay-list FILE]\n"
    "                   [--verdict text|json] [--record FILE] [--check-server]\n"
    "                   [--video OUT.webm|OUT.mp4 [--video-scale 1|2|3] [--from T] [--to T]]\n"
    "  --replay FILE       play a replay and check it (may be given many times): exit 0 when\n"
    "                      every one matches, 1 when a game diverged, 2 when a file cannot be\n"
    "                      read, is damaged or comes from another version\n"
    "  --replay-list FILE  check every replay named in FILE, one path a line\n"
    "  --verdict json      each verdict as one JSON line on standard output\n"
    "  --check-server      serve the checks of a board (marvolt-board starts it so): standard\n"
    "                      input is the board's socket\n"
    "  --draw              draw every frame even when none is saved (the same game, slower)\n"
    "  --record FILE       write the replay of the game played (the last one, if several)\n"
    "  --video OUT         with one --replay: a video of it, .webm (VP9, Opus) or .mp4 (H.264,\n"
    "                      AAC), the picture enlarged --video-scale times (2 by default); --from\n"
    "                      and --to (M:SS, or a pass number) cut a part; exit codes as --replay,\n"
    "                      2 also when the video cannot be written (no file is left then);\n"
    "                      Ctrl-C or SIGTERM gives it up, leaving no file (status 130, 143)\n"
    "Every option, the input script's keys and the verdicts: docs/developing.md (marvolt-sim),\n"
    "in /usr/share/doc/marvolt from the package, or Marvolt's source.\n";

struct FrameShot {
    int pass;
    std::string path;
};

std::vector<int> state_passes;  // sorted
// 0 means off; the option accepts 1 or more, so the remainder taken at a pass's end cannot divide
// by zero.
int state_every = 0;
std::vector<FrameShot> frame_shots;

// Both bounds are allowed values. Callers pass bounds that fit the type they cast the result to,
// and a bad value ends the program in fail, so no caller tests for one.
long long number_option(const std::string& option, const std::string& text, long long low, long long high) {
    long long value = 0;
    if (!parse_long(text, low, high, value)) fail("bad value for " + option + ": '" + text + "'");
    return value;
}

// "M:SS" (or "M:SS.s") as passes, 60 a second, or a bare pass number.
int32_t time_option(const std::string& option, const std::string& text) {
    const size_t colon = text.find(':');
    if (colon == std::string::npos) return static_cast<int32_t>(number_option(option, text, 0, REPLAY_MAX_PASSES));
    long long minutes = 0;
    char* end = nullptr;
    const double seconds = std::strtod(text.c_str() + colon + 1, &end);
    // An empty seconds part needs its own test, because strtod stops at the terminator there and
    // gives 0. The negated comparison also turns away "nan". "1:30.5" passes and gives 3600 + 1830
    // = 5430.
    if (!parse_long(text.substr(0, colon), 0, 600, minutes) || colon + 1 == text.size() || *end != '\0' ||
        !(seconds >= 0.0) || seconds >= 60.0)
        fail("bad value for " + option + ": '" + text + "' (M:SS, or a pass number)");
    // Whole passes: the time a pass begins at, rounded down.
    return static_cast<int32_t>(minutes * 3600 + static_cast<long long>(seconds * 60.0));
}

// Runs as pass_end_hook; while a video is made, video_pass_end calls it before adding the frame.
void at_pass_end() {
    int pass = headless_pass();
    // A pass asked for both ways is printed once. Pass 0 counts as a multiple of whatever step was
    // given.
    bool wanted = std::binary_search(state_passes.begin(), state_passes.end(), pass) ||
                  (state_every > 0 && pass % state_every == 0);
    if (wanted) print_state(pass);
    // The whole list is walked, so one pass can be saved to several files. A failed save is
    // reported and the game goes on.
    for (const FrameShot& shot : frame_shots) {
        if (shot.pass == pass && !headless_save_frame(shot.path.c_str()))
            std::fprintf(stderr, "marvolt-sim: cannot save frame to %s\n", shot.path.c_str());
    }
}

// Empty means no recording. It is made absolute when the option is read, since the working folder
// may change before the file is written.
std::string record_path;

// Called through replay_sink. Each call truncates the file, so after several games the last one's
// replay remains.
void write_recording(const char* text, int length) {
    std::ofstream out(record_path, std::ios::binary | std::ios::trunc);
    out.write(text, length);
    // Flushing first brings out an error still hidden in the buffer; a failed open shows in the
    // same test.
    if (!out.flush())
        std::fprintf(stderr, "marvolt-sim: cannot write the replay to %s\n", record_path.c_str());
}

}  // namespace

// Callers rely on this not returning: they go on as if the value they tested were good.
void fail(const std::string& message) {
    std::fprintf(stderr, "marvolt-sim: %s\n", message.c_str());
    std::exit(2);
}

// The whole text must be one decimal number within the bounds, both included: "12x" is refused.
// `out` is left untouched on failure.
bool parse_long(const std::string& text, long long low, long long high, long long& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an old error would
    // otherwise refuse a good number.
    errno = 0;
    long long value = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || value < low || value > high) return false;
    out = value;
    return true;
}

// Joins text only: "..", links and missing files are left as they are. It must run before the
// change of folder in main, or a relative path would point into --dir.
std::string absolute(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) fail("cannot read the current folder");
    return std::string(cwd) + "/" + path;
}

int main(int argc, char** argv) {
#ifdef M_MMAP_THRESHOLD  // glibc's allocator
    // Start-up decodes a dozen full-screen pictures one after the other: freed memory is
    // taken again rather than handed back and faulted in anew for each.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    // Works with the line above: blocks below 32 MB come from the heap, and its free top is kept
    // until it passes 64 MB.
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
    std::string dir;
    bool scripted = false;
    bool draw = false;
    bool check_server = false;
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
        if (option == "--check-server") {
            check_server = true;
            continue;
        }
        if (i + 1 >= argc) fail("option " + option + " needs a value\n" + USAGE);
        // The next word is taken whatever it looks like, even one that begins with dashes.
        std::string value = argv[++i];
        if (option == "--dir") {
            // Only remembered here, so relative paths in other options mean the caller's folder
            // wherever --dir stands.
            dir = value;
        } else if (option == "--period") {
            char* end = nullptr;
            double period = std::strtod(value.c_str(), &end);
            // An empty value reads as 0 and is refused by the same test that stops "nan".
            if (*end != '\0' || !(period > 0.0) || period > 3.6e6)
                fail("bad value for --period: '" + value + "'");
            headless_set_period(period);
        } else if (option == "--clock-start") {
            headless_set_clock_start(static_cast<uint32_t>(number_option(option, value, 0, 4294967295LL)));
        } else if (option == "--seed") {
            headless_set_seed(static_cast<uint32_t>(number_option(option, value, 0, 4294967295LL)));
        } else if (option == "--input") {
            // Read at once, so a bad script ends the program before any game starts.
            load_input_script(value);
            scripted = true;
        } else if (option == "--replay") {
            replay_checks.push_back({value, absolute(value)});
        } else if (option == "--replay-list") {
            load_replay_list(value);
        } else if (option == "--verdict") {
            if (value != "text" && value != "json") fail("bad value for --verdict: '" + value + "'");
            verdict_json = value == "json";
        } else if (option == "--video") {
            if (!video_extension_known(value)) fail("--video writes .webm or .mp4 files, not '" + value + "'");
            video_path = absolute(value);
        } else if (option == "--video-scale") {
            video_scale = static_cast<int>(number_option(option, value, 1, 3));
        } else if (option == "--from") {
            video_from = time_option(option, value);
        } else if (option == "--to") {
            video_to = time_option(option, value);
        } else if (option == "--record") {
            record_path = absolute(value);
        } else if (option == "--passes") {
            headless_close_at(static_cast<int>(number_option(option, value, 0, 2147483647)));
        } else if (option == "--state-at") {
            std::istringstream list(value);
            std::string item;
            while (std::getline(list, item, ','))
                state_passes.push_back(static_cast<int>(number_option(option, item, 0, 2147483647)));
            // binary_search at a pass's end needs this order; sorting after each use of the option
            // lets it be given several times.
            std::sort(state_passes.begin(), state_passes.end());
        } else if (option == "--state-every") {
            state_every = static_cast<int>(number_option(option, value, 1, 2147483647));
        } else if (option == "--shot") {
            // The first colon splits the value, so the path may hold more: "120:a:b.png" saves
            // pass 120 to "a:b.png".
            size_t colon = value.find(':');
            if (colon == std::string::npos || colon + 1 == value.size())
                fail("bad value for --shot: '" + value + "'");
            int pass = static_cast<int>(number_option(option, value.substr(0, colon), 0, 2147483647));
            frame_shots.push_back({pass, absolute(value.substr(colon + 1))});
        } else {
            fail("unknown option " + option + "\n" + USAGE);
        }
    }
    // Tested after the loop because options may come in any order.
    if (check_server && (scripted || !replay_checks.empty() || !video_path.empty() || !record_path.empty()))
        fail("--check-server takes its replays from the board; it takes no --input, --replay, --video or --record");
    if (!replay_checks.empty() && scripted) fail("--replay plays the replay's own keys; it takes no --input");
    if (!video_path.empty() && replay_checks.size() != 1) fail("--video makes a video of one replay: name it with --replay");
    if (!record_path.empty()) replay_sink = write_recording;
    if (!dir.empty() && chdir(dir.c_str()) != 0) fail("cannot enter folder '" + dir + "'");

    // Nobody looks at a frame unless one is saved: the game's logic runs alone, to the same results.
    headless_set_drawing(draw || !frame_shots.empty());
    // Must be set before a run starts: prepare_video keeps the hook it finds here and puts its own
    // in front. It also turns drawing on itself.
    pass_end_hook = at_pass_end;
    if (check_server) return serve_checks();
    // A video run comes through here, since --video was refused above unless there is exactly one
    // replay.
    if (replay_checks.size() == 1) return check_replay(replay_checks[0], false);
    if (!replay_checks.empty()) return check_replays();
    const int code = run_game();
    std::fflush(stdout);
    return code;
}
