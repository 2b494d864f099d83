// marvolt-sim --video: the replay checked, and its passes from --from to --to written into a
// video with their sound (the kit's StartVideo), every pass a frame at 60 a second. The whole
// replay is played from its start either way, so a part starts on the very picture and sound the
// straight run has there; the progress goes to the terminal on one line.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "headless.h"
#include "host.h"
#include "kit.h"
#include "replay.h"
#include "sim.h"

std::string video_path;
int video_scale = 2;
int32_t video_from = 0;
int32_t video_to = -1;

namespace {

// The progress is told by the clock on the wall: the kit's clock here is the game's, which moves
// a pass length per pass however long the pass took to make. Only the terminal reads it.
using WallClock = std::chrono::steady_clock;

bool started = false;
bool terminal = false;
bool line_open = false;  // a progress line waits for its end
WallClock::time_point written_since;
WallClock::time_point said_at;
// The passes the game really played and wrote: a replay's game may leave play before the
// length its file declares, and the video then ends there.
int32_t last_played = -1;
int32_t frames_written = 0;
bool to_given = false;  // --to within the replay's length: the part ends there, not at the file's end
void (*other_pass_end)() = nullptr;

std::string time_of(int32_t passes) {
    const int32_t seconds = passes / 60;  // 60 passes a second
    char text[32];
    snprintf(text, sizeof text, "%d:%02d", seconds / 60, seconds % 60);
    return text;
}

// Ctrl-C or SIGTERM while the video is made: noted here, acted on between two passes (giving
// the video up frees what FFmpeg holds, which a signal handler may not do).
volatile sig_atomic_t stopped_by = 0;

void note_stop(int signal_number) { stopped_by = signal_number; }

void catch_stops() {
    for (int signal_number : {SIGINT, SIGTERM}) {
        struct sigaction now = {};
        sigaction(signal_number, nullptr, &now);
        if (now.sa_handler == SIG_IGN) continue;  // a caller that ignores it (nohup, a background job)
        struct sigaction action = {};
        action.sa_handler = note_stop;
        sigemptyset(&action.sa_mask);
        sigaction(signal_number, &action, nullptr);
    }
}

// The video given up, its temporary file gone; then the program ends as the signal would have
// ended it, so the shell sees it stopped (exit status 130 for Ctrl-C, 143 for SIGTERM).
[[noreturn]] void give_up(int signal_number) {
    char why[64];
    EndVideo(0, why, sizeof why);
    if (line_open) fputc('\n', stderr);
    fprintf(stderr, "marvolt-sim: video given up (%s): no file left\n", strsignal(signal_number));
    fflush(stdout);
    fflush(stderr);
    signal(signal_number, SIG_DFL);
    raise(signal_number);
    _exit(128 + signal_number);
}

void start_video() {
    catch_stops();  // before the temporary file is made
    char why[600];
    if (StartVideo(video_path.c_str(), video_scale, why, sizeof why) != 0)
        fail(std::string("no video: ") + why);
    started = true;
}

// The percentage and the time left, on one line of the terminal, twice a second.
void say_progress(int32_t pass, bool last) {
    const WallClock::time_point now = WallClock::now();
    if (!terminal || (!last && now - said_at < std::chrono::milliseconds(500))) return;
    said_at = now;
    const int32_t total = video_to - video_from, done = pass + 1 - video_from;
    const double spent = std::chrono::duration<double>(now - written_since).count();
    const auto left = static_cast<uint32_t>(spent * (total - done) / done);
    fprintf(stderr, "\rmarvolt-sim: video %3d%%, about %u:%02u left ",
            static_cast<int>(int64_t{done} * 100 / total), left / 60, left % 60);
    line_open = !last;
    if (last) fputc('\n', stderr);
}

void video_pass_end() {
    if (stopped_by) give_up(stopped_by);
    if (other_pass_end) other_pass_end();
    const int32_t pass = headless_pass();
    const bool written = pass >= video_from && pass < video_to;
    last_played = pass;
    frames_written += written ? 1 : 0;
    // The first line half a second in: the time left of a frame or two would be a guess.
    if (pass == video_from) written_since = said_at = WallClock::now();
    AddVideoFrame(written ? 1 : 0);  // a failure is kept for EndVideo to tell
    if (written) say_progress(pass, pass == video_to - 1);
}

}  // namespace

bool video_extension_known(const std::string& path) {
    std::string lower = path;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    const auto ends_with = [&](const char* end) {
        const std::string tail = end;
        return lower.size() > tail.size() &&
               lower.compare(lower.size() - tail.size(), tail.size(), tail) == 0;
    };
    return ends_with(".webm") || ends_with(".mp4");
}

bool prepare_video(std::string& why) {
    const int32_t length = replay_length();
    if (video_from >= length) {
        why = "--from " + time_of(video_from) + " is past its end (" + time_of(length) + ")";
        return false;
    }
    to_given = video_to >= 0 && video_to < length;
    if (!to_given) video_to = length;
    if (video_to <= video_from) {
        why = "--to " + time_of(video_to) + " is not after --from " + time_of(video_from);
        return false;
    }
    headless_set_drawing(true);
    terminal = isatty(2) != 0;
    game_ready_hook = start_video;
    other_pass_end = pass_end_hook;
    pass_end_hook = video_pass_end;
    return true;
}

int finish_video(int code) {
    if (!started) return code;  // the game did not start: no video was begun
    if (stopped_by) give_up(stopped_by);
    if (line_open) fputc('\n', stderr);
    char why[600];
    // The game left play before the part: a video of nothing is no video.
    if (frames_written == 0) {
        EndVideo(0, why, sizeof why);
        fprintf(stderr, "marvolt-sim: no video: --from %s is past the end of the replay's game (%s)\n",
                time_of(video_from).c_str(), time_of(last_played + 1).c_str());
        return 2;
    }
    // A game that went another way is still what the replay plays: its video is kept, its code 1.
    if (EndVideo(code == 0 || code == 1 ? 1 : 0, why, sizeof why) != 0) {
        fprintf(stderr, "marvolt-sim: the video could not be made: %s\n", why);
        return 2;
    }
    const int32_t end = video_from + frames_written;
    fprintf(stderr, "marvolt-sim: video of passes %d-%d (%s to %s) in %s\n", video_from, end - 1,
            time_of(video_from).c_str(), time_of(end).c_str(), video_path.c_str());
    if (end < video_to)
        fprintf(stderr, "marvolt-sim: the replay's game ended there, before %s %s\n",
                to_given ? "--to" : "the end its file declares,", time_of(video_to).c_str());
    return code;
}
