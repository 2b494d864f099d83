// The game shell, the top of the program: states and main loop, media handles, speed
// calibration, the screens before and after play, and the stage frame. Uses every layer below.
#pragma once

#include <cstdint>

#include "replay_file.h"

// ---- States and main loop (main_loop.cpp) ----
enum GameState : int32_t {
    STATE_TITLE = 1,
    STATE_PLAY = 2,
    STATE_GAME_OVER = 3,
    STATE_GAME_CLEAR = 4,
    STATE_STAGE_SELECT = 5,
    STATE_HOW_TO_PLAY = 7,  // there is no 6
    STATE_OPTIONS = 8,
};
extern int32_t game_state;
extern uint32_t result_start_ms;   // clock when a result screen was entered

// The whole program: start-up, main loop, shut-down. Returns the exit code: 0; 1 when the game
// cannot start (the player was told why); -1 when another copy runs.
int run_game();
// Called at the end of every loop pass, after its PresentFrame and before frame_counter + 1.
// Null in the game; the simulator hangs its state dumps and frame shots here.
extern void (*pass_end_hook)();

// ---- Media handles (media.cpp); a failed load leaves -1 (or 0 for a grid never loaded) ----
extern int title_image;
extern int howto_images[2];
extern int stage_select_image;
extern int panel_image;
extern int back_image_1;
extern int back_image_2;
extern int options_image;

// ---- Speed calibration (calibration.cpp) ----
// Times 30 presents and fills speed_table[1..19]. Runs once at start-up.
void calibrate_speed();

// ---- Stage frame (stage_frame.cpp) ----
// 1 from the end of the map to the end of the stage. scroll_x also reads 10000 then, but a map
// wider than 312 columns scrolls through 10000 itself, so the phase needs its own mark.
extern int32_t boss_phase;

// ---- Screens before play (screens.cpp) ----
extern int32_t stage_confirmed;
extern int32_t select_column;    // 1..2
extern int32_t select_row;       // 1..3
extern int32_t key_timer_down, key_timer_up, key_timer_left, key_timer_right;
extern int32_t howto_page;       // 0 = page 1
void title_screen();
void how_to_play_screen();
void stage_select_screen();
int load_selected_stage();

// ---- Stage frame (stage_frame.cpp) and result screens (result_screens.cpp) ----
void play_frame();
void game_over_screen();
void game_clear_screen();

// ---- Input of a pass (input.cpp) ----
// Bits pressed this pass: held now, not held the pass before (live keys, also while a replay plays).
extern int32_t pass_pressed;
// Reads this pass's keys: the live ones, or the replay's while one plays. Once per pass.
void read_pass_input();
// The game's input as the screens before play see it: the keys still held from the moment the
// screen was entered by one of the ways back are left out until released.
int32_t screen_input();
// Enters `state` by a way back (stage select to title, options to title...): the keys held now
// do not act on it until released.
void enter_holding_keys(int32_t state);
// Everything the title puts back on each of its passes: a fresh game waiting to start.
void reset_game_counters();

// ---- Pause (pause.cpp) ----
extern int32_t paused;  // 1 while play is paused: no game state changes at all
// Takes the pause keys and a lost focus: 1 when this pass is a paused one (drawn by draw_pause).
int update_pause();
void draw_pause();

// ---- Options and settings.ini (options.cpp) ----
extern int32_t music_volume;    // 0..10
extern int32_t effects_volume;  // 0..10
extern int32_t fullscreen_setting;  // as settings.ini keeps it: 1 fullscreen
// -1, or how the command line says the window opens this run (1 windowed): it wins over the file.
extern int32_t window_option;
extern int32_t options_row;
// Reads settings.ini (a missing file means the defaults); lines it cannot use go to Log.txt.
void load_settings();
void save_settings();
// The scoreboard the player sends games to (empty: nothing is ever sent) and the name shown on it
// (1 to 16 letters, digits, spaces and "-_.", or empty until the player gives one).
constexpr int BOARD_ADDRESS_BYTES = 256;
constexpr int PLAYER_NAME_BYTES = 17;
extern char board_address[BOARD_ADDRESS_BYTES];
extern char player_name[PLAYER_NAME_BYTES];
// Set them when the value is good (an http(s) address or empty; a name by the board's rule,
// trimmed): 0, or -1 and nothing changed.
int set_board_address(const char* address);
int set_player_name(const char* name);
// Gives every sound the loudness its kind is set to.
void apply_volumes();
void options_screen();

// ---- Best scores per stage (records.cpp) ----
extern int32_t best_scores[6];
extern int32_t stages_cleared[6];
extern int32_t new_record;  // 1 on a result screen whose score beat the stage's best
void load_records();
// At the pass a game ends: updates the stage's records and writes them when they changed.
void note_result();
// The records on the stage select and beside the score of a result screen.
void draw_stage_records();
void draw_result_record();

// ---- Sending a replay to the scoreboard (board_send.cpp) ----
// Starts sending `replay` to board_address under player_name; never waits. 0, or -1 with the
// reason in `why` (no board set, no name, one already in flight).
int start_board_send(const char* replay, int size, char* why, int why_size);
// -1 while the answer is on its way; else BOARD_ACCEPTED, BOARD_REFUSED or BOARD_UNREACHABLE,
// with the line to show the player in `text`.
constexpr int BOARD_ACCEPTED = 0;
constexpr int BOARD_REFUSED = 1;
constexpr int BOARD_UNREACHABLE = 2;
int poll_board_send(char* text, int size);

// ---- Replays (replay.cpp) ----
// The file's format, REPLAY_FORMAT and REPLAY_CHECK_PASSES are replay_file.h's.
// While a replay plays: its pass in progress (0 = the pass that confirmed the stage), else -1.
extern int32_t replay_pass;
// Keep every game as a replay in the state folder (the desktop game); the simulator records
// only when asked.
extern int32_t record_to_user_folder;
// A checker (marvolt-sim --replay) stops at the replay's last pass; the desktop shows the result
// screen to its end first.
extern int32_t replay_stops_at_end;
// Called with the text of each finished recording when set (marvolt-sim --record).
extern void (*replay_sink)(const char* text, int length);
// Takes a replay's text for playing. 0, or -1 with the reason in `why`.
int open_replay(const char* text, int length, char* why, int why_size);
// What a played replay found: 0 every check and the outcome matched, 1 diverged (`why` says where).
int replay_verdict(char* why, int why_size);
// 1 once the replay has nothing more to play and the program should end.
int replay_over();
// Sets the game up at the start of the replay's first pass, in place of the title and select.
void start_replay();
// Called by the main loop around each pass: before the state handlers, and after them.
void replay_before_pass();
void replay_after_pass(int32_t state_before);
// Keeps the replays folder to the 50 newest and the best of each stage; other files are left alone.
void prune_replays();
// Ends a recording in progress (the program is ending): kept with the outcome "quit".
void finish_recording();
// A check value of the whole game state: equal values, equal games.
uint64_t game_state_check();
