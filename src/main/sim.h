// marvolt-sim's own pieces, shared among its files: the options' failures, the input script, the
// JSON lines it prints and the replays it checks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Says what is wrong with the command line or a file it names, and ends with exit code 2.
[[noreturn]] void fail(const std::string& message);
// `text` as a whole number within [low, high] into `out`; false when it is none.
bool parse_long(const std::string& text, long long low, long long high, long long& out);
// `path` from the folder the simulator was started in (the game runs in --dir).
std::string absolute(const std::string& path);

// ---- The input script (sim_script.cpp) ----
// Reads the keys held per pass, the typing, the presses and the window's events into the
// headless kit; fails on the first line it cannot use.
void load_input_script(const std::string& path);

// ---- JSON lines (sim_json.cpp) ----
// The whole game's state at the end of pass `pass`, as one line (whole_game.h's shown entries).
void print_state(int pass);
// A sound started, stopped, paused or resumed, as one line.
void print_sound(const char* op, const char* path, int copy, int type, int volume);
// A JSON string: quotes, backslashes and control bytes escaped; bytes that are not UTF-8 (a file
// name may hold any) become U+FFFD, since JSON text is UTF-8.
void put_json_string(const std::string& text);

// ---- A video of the replay checked (sim_video.cpp) ----
extern std::string video_path;  // "" for none
extern int video_scale;         // 1..3
extern int32_t video_from;      // the first pass written
extern int32_t video_to;        // the pass after the last written; -1: the replay's end
// Whether `path` names a kind of video the kit writes (.webm or .mp4, any case).
bool video_extension_known(const std::string& path);
// With the replay opened: checks the part against its length and sets the simulator up to write
// the video as the replay plays. false with why the part cannot be.
bool prepare_video(std::string& why);
// After the replay played, with its check's exit code: the video finished (kept when the game
// played, matched or not) and said where; 2 when it could not be written.
int finish_video(int code);

// ---- Checking replays (sim_check.cpp) ----
struct ReplayCheck {
    std::string named;  // as the command line or the list named it
    std::string path;   // absolute: the game runs in --dir
};
extern std::vector<ReplayCheck> replay_checks;
extern bool verdict_json;
// Adds every replay named in the list at `path`, one path a line.
void load_replay_list(const std::string& path);
// Takes `text` as the replay to check, to be played by the next run_game: 0, or its refusal told
// and exit code 2.
int open_checked_replay(const ReplayCheck& replay, const std::string& text);
// After run_game (`run_code`, its result) played the replay opened: the verdict told, and the
// check's exit code. `named`: the text verdict names the file.
int tell_verdict(const ReplayCheck& replay, int run_code, bool named);
// Checks the one replay in this process: its exit code (0 matched, 1 diverged, 2 refused).
// `named`: the verdict line names the file.
int check_replay(const ReplayCheck& replay, bool named);
// Several replays, each in a fork of the program as it stands before any game: the highest of
// their exit codes.
int check_replays();

// ---- The board's checks, forked from one simulator (sim_check_server.cpp) ----
// marvolt-sim --check-server: standard input is the board's control socket. In the server it
// returns only when the game could not start; in each check's process, once its replay played,
// with the check's exit code.
int serve_checks();
