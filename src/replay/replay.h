// Replays: every game from the pass that confirms its stage to the pass that enters a result
// screen, recorded as its keys and played back; the carry of one game into the next; the check
// value of the whole game; the replays folder's names and pruning. Uses the game and the replay
// file's text (replay_file.h: the format, REPLAY_FORMAT, REPLAY_CHECK_PASSES).
#pragma once

#include <cstdint>

#include "replay_file.h"

// ---- Who plays and who records (tape.cpp) ----
// Keep every game as a replay in the state folder (the desktop game); the simulator records
// only when asked.
extern int32_t record_to_user_folder;
// A checker (marvolt-sim --replay) stops at the replay's last pass; the desktop shows the result
// screen to its end first.
extern int32_t replay_stops_at_end;
// A checker that reports only whether the game matched and where it first went another way
// (marvolt-sim --verdict json) stops there: playing on could change nothing it reports, and a
// file that claims millions of passes costs no more than the ones that matched.
extern int32_t replay_stops_at_divergence;
// Called with the text of each finished recording when set (marvolt-sim --record).
extern void (*replay_sink)(const char* text, int length);

// ---- Playing a replay (tape.cpp) ----
// Takes a replay's text for playing. 0, or -1 with the reason in `why`.
int open_replay(const char* text, int length, char* why, int why_size);
// Sets the game up at the start of the replay's first pass, in place of the title and select.
void start_replay();
// Called by the main loop around each pass: before the state handlers, and after them.
void replay_before_pass();
void replay_after_pass(int32_t state_before);
// 1 once the replay has nothing more to play and the program should end.
int replay_over();
// 1 from open_replay until the watching of it ends (or the player takes it over).
int replay_playing();
// The replay opened: its stage and the score it recorded.
int replay_stage();
int replay_recorded_score();
// Passes of the replay being played (0 when none), and 1 once they are all played.
int32_t replay_length();
int replay_played_out();
// Where playing the replay stands: kept beside the whole game by a snapshot.
struct ReplayPlace {
    int32_t pass, run_at, run_left, first_diverged, text_style, played_out;
    uint64_t last_check;
};
void keep_replay_place(ReplayPlace* place);
void put_replay_place(const ReplayPlace& place);

// ---- What playing found (tape.cpp) ----
// The first pass of the first 60-pass window whose check value differed, or -1 while none has.
int32_t replay_diverged_at();
// "This replay went another way from M:SS" once the replay played has diverged: 1, else 0.
int replay_divergence_note(char* out, int size);
// What a played replay found: 0 every check and the outcome matched, 1 diverged (`why` says where).
int replay_verdict(char* why, int why_size);
// What the replay's file says and where playing it went another way, for a program reading the
// verdict. After open_replay only `version` is sure (empty when the file did not get that far).
struct ReplayFacts {
    char version[64];  // the Marvolt that made it
    int32_t stage;
    int32_t outcome;  // the recorded end: STATE_GAME_CLEAR, STATE_GAME_OVER, or STATE_PLAY (quit)
    int32_t score, lives, passes;
    int32_t diverged_at;  // the first pass of the first differing 60-pass window; -1 when it matched
    char practice[96];    // a practice game's note (replay_practice_note); "" for any other game
};
void replay_facts(ReplayFacts* facts);

// ---- Watching inside a run, and taking over (tape.cpp) ----
// Watching a replay in the middle of a run (from the replays list, a demo, the web page): at the
// start of a pass, with a replay opened, the player's game is set aside and the replay begins; at
// its end (or when left early) the player's game is put back exactly as it was.
void begin_watching();
void end_watching();
// The player takes the replay's game over at the start of the pass now due (in play, past the
// confirm): the replay's keys stop, the live ones play on, and the game is recorded as a practice
// game (the replay's keys so far, then the player's) that is never a best score. 0, or -1 when
// there is nothing to take over.
int take_over_replay();
// 1 while the game is a practice game taken over from a replay (and until the next one starts).
int practice_game();
// Ends a recording in progress (the program is ending): kept with the outcome "quit".
void finish_recording();

// ---- The replays folder (replay_files.cpp) ----
// Keeps the replays folder to the 50 newest and the best of each stage; other files are left alone.
void prune_replays();

// ---- The check value (check.cpp) ----
// A check value of the whole game (the checked entries of whole_game.h): equal values, equal games.
uint64_t game_state_check();
