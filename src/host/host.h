// The host: the program's start-up, its loop of passes and its end; watching replays inside a run
// (from the replays screen, the demo, the web page) and seeking in them, whose jumps run the very
// passes of the loop unseen. Uses every layer below it.
#pragma once

#include <cstdint>

// ---- The loop (main_loop.cpp) ----
// The whole program: start-up, main loop, shut-down. Returns the exit code: 0; 1 when the game
// cannot start (the player was told why); -1 when another copy runs.
int run_game();
// The game's part of a loop pass that is not paused: its keys (a replay's), the screen's handler,
// the result and the recording. The loop then draws what goes over it, presents, and counts it.
void run_pass();
// Called at the end of every loop pass, after its PresentFrame and before frame_counter + 1.
// Null in the game; the simulator hangs its state lines and frame shots here.
extern void (*pass_end_hook)();
// Called once the program has started (window, media, speeds) and before a replay opened for it
// is set up: the simulator starts a video there. Null in the game.
extern void (*game_ready_hook)();

// ---- Watching replays inside a run (watch.cpp) ----
enum WatchKind : int32_t { WATCH_NONE = 0, WATCH_LIST = 1, WATCH_DEMO = 2, WATCH_PAGE = 3 };
extern int32_t watch_kind;
extern int32_t watch_speed;  // passes per frame shown: 1, 2, 4 or 8
// 1 while a replay is watched inside a run (not `marvolt --replay`, which ends the program).
int watching();
// At the start of every pass, after its keys are read (but not while a video is made): the
// watching keys, a replay's end, the demo of an idle title, a replay chosen on the replays screen
// or handed over by the web page.
void watch_before_pass();
// 0 on the passes a faster replay runs without showing them.
int watch_shows_pass();
// The line naming the replay watched (or "DEMO"), and its timeline, over the frame.
void draw_watch_line();
// "This replay went another way from M:SS" along the top, while a diverged replay plays on.
void draw_replay_note();

// The replay chosen on the replays screen, read into `*text` (good until the next read): its
// length, or -1 with the entry marked unplayable and the reason said under the list.
int read_chosen_replay(const char** text);
// A line over the theatre's picture for a few seconds (where a video went).
void say_in_theatre(const char* text);

// ---- Making a video of a replay (video_export.cpp) ----
// V on the replays screen: a video of the chosen replay, whole.
void video_of_chosen_replay();
// V in the theatre: a video of the passes `from` to `to` - 1 of the replay watched (no further
// than where its game ends, which the scan found), then the theatre lands where it was.
void video_of_watched_part(int32_t from, int32_t to);
// 1 while a video is being made: the loop runs export_pass in place of a pass of its own.
int exporting();
// A loop pass of making it: passes of the replay for about a tenth of a second, then the progress
// drawn. Esc gives the video up.
void export_pass();
// A video under way given up (the program is ending): no file is left.
void give_up_video();

// ---- Seeking in a replay watched (seek.cpp) ----
// Passes between snapshots of the whole game (4 seconds), more in a replay too long for the table.
constexpr int32_t SNAPSHOT_EVERY = 240;
constexpr int SNAPSHOT_LIMIT = 128;
// Plays the replay just begun through once, unseen, from the start of its first pass: keeps a
// snapshot of the whole game every few seconds and the moments the timeline marks, then puts the
// game back at the start of the first pass. 0, or -1 with none begun.
int scan_replay();
// Puts the game at the start of pass `pass` of the replay scanned (0 to its length), exactly as
// playing straight to it leaves it: a snapshot, then the passes from it without drawing. Nothing
// is heard or shown. `heard`: the passes before `pass` whose one-shot sounds must be noted (run
// from a snapshot at least that far back), so a landing hears what would still sound. 0, or -1
// without a scan.
int seek_replay(int32_t pass, int32_t heard = 0);
// Lands on pass `pass` as if the replay had been watched to it: seeks, draws the pass before it
// (the picture a pause shows), and lets the music and the sounds still sounding be heard from
// where they would be.
int land_replay_at(int32_t pass);
// The passes the replay scanned plays: its length, or fewer when its game leaves play before the
// length its file declares (it went another way). 0 without a scan.
int32_t played_length();
// What the scan found: the pass the boss appears in (-1: none), the passes a life was lost in.
int32_t boss_pass();
int lost_life_count();
int32_t lost_life_pass(int n);
// Snapshots kept for the replay scanned, and their bytes.
int snapshot_count();
int snapshot_bytes();
// A digest of everything a snapshot keeps of the game (equal digests, equal games).
uint64_t whole_game_digest();
