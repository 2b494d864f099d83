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
    STATE_REPLAYS = 9,
};
extern int32_t game_state;
extern uint32_t result_start_ms;   // clock when a result screen was entered

// The whole program: start-up, main loop, shut-down. Returns the exit code: 0; 1 when the game
// cannot start (the player was told why); -1 when another copy runs.
int run_game();
// The game's part of a loop pass that is not paused: its keys (a replay's), the screen's handler,
// the result and the recording. The loop then draws what goes over it, presents, and counts it.
void run_pass();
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
extern int replays_image;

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
// The keys held now on the keyboard and pad, whatever a replay plays.
int32_t live_keys();
// Leaves a replay for `state`: the live keys held now do not act on it until released.
void enter_holding_live_keys(int32_t state);
// The keys a way back left held, and the screen they were left on: part of a snapshot.
void keep_arrival(int32_t* keys, int32_t* state);
void put_arrival(int32_t keys, int32_t state);
// A replay begins: no key held on a screen before it masks the replay's own.
void forget_held_keys();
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
extern int32_t scale_setting;       // as settings.ini keeps it: 0 sharp fit, 1 whole multiples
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
// With no board in the settings, the board that served the game's web page, when one did.
void use_page_board();
// 1 for a character a name may hold: letters, digits, space and "-_.".
int player_name_character(int c);
// Gives every sound the loudness its kind is set to.
void apply_volumes();
void options_screen();
// The Controls page, shown by options_screen while open (controls.cpp).
extern int32_t controls_open;
void open_controls();
void controls_screen();
// What the screens' hints show for an action: its first key ("Z") or its pad button ("A"), as
// the player bound them. Each action's name stays good until the next call for that action.
const char* key_name(int action);
const char* pad_button_name(int action);
// Over the title's, the how-to-play page's, the replays screen's and the play screen's pictures,
// the keys the player bound where they are not the game's own (key_hints.cpp).
void draw_title_keys();
void draw_howto_keys(int page);
void draw_replays_keys();
void draw_play_keys();

// ---- A line of typed text (text_entry.cpp) ----
constexpr int TEXT_ENTRY_BYTES = 256;
constexpr int TEXT_TYPING = 0;
constexpr int TEXT_DONE = 1;       // Enter
constexpr int TEXT_CANCELLED = 2;  // Escape
// Opens the line with `start` in it, `most` characters at most, of those `accepts` takes (ASCII).
void begin_text_entry(const char* start, int most, int (*accepts)(int character));
// Takes this pass's typing: TEXT_TYPING while the line is open, then TEXT_DONE or TEXT_CANCELLED
// once (the keys held then do not act on the screen).
int text_entry_pass();
const char* text_entry();
// 1 while a line is open: its screen reads no other keys.
int typing_text();
// Escape quits the game, except while a line is open and while the Escape that closed it is held.
int escape_quits();
// Whether a pad's Back asks to quit from the pause panel (pause.cpp).
int pad_quits();
// The line in a box at (x, y), `width` wide and 58 high, with `label` above the text.
void draw_text_entry(int x, int y, int width, const char* label);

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
// `text`, whatever its bytes, as one line of printable text into `out`: at most `most` characters
// (then "..."), control characters and bytes that are no UTF-8 as '?', cut between characters.
void printable_line(const char* text, int most, char* out, int size);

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
// A checker that reports only whether the game matched and where it first went another way
// (marvolt-sim --verdict json) stops there: playing on could change nothing it reports, and a
// file that claims millions of passes costs no more than the ones that matched.
extern int32_t replay_stops_at_divergence;
// Called with the text of each finished recording when set (marvolt-sim --record).
extern void (*replay_sink)(const char* text, int length);
// Takes a replay's text for playing. 0, or -1 with the reason in `why`.
int open_replay(const char* text, int length, char* why, int why_size);
// The first pass of the first 60-pass window whose check value differed, or -1 while none has.
int32_t replay_diverged_at();
// "This replay went another way from M:SS" once the replay played has diverged: 1, else 0.
int replay_divergence_note(char* out, int size);
// Shows that note along the top of the picture while a diverged replay plays on.
void draw_replay_note();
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
// 1 once the replay has nothing more to play and the program should end.
int replay_over();
// Sets the game up at the start of the replay's first pass, in place of the title and select.
void start_replay();
// Watching a replay in the middle of a run (from the replays list, a demo, the web page): at
// the start of a pass, with a replay opened, the player's game is set aside and the replay
// begins; at its end (or when left early) the player's game is put back exactly as it was.
void begin_watching();
void end_watching();
// The replay opened: its stage and the score it recorded.
int replay_stage();
int replay_recorded_score();
// Passes of the replay being played (0 when none), and 1 once they are all played.
int32_t replay_length();
int replay_played_out();
// Where playing the replay stands: part of a snapshot of the whole game.
struct ReplayPlace {
    int32_t pass, run_at, run_left, first_diverged, text_style, played_out;
    uint64_t last_check;
};
void keep_replay_place(ReplayPlace* place);
void put_replay_place(const ReplayPlace& place);
// Called by the main loop around each pass: before the state handlers, and after them.
void replay_before_pass();
void replay_after_pass(int32_t state_before);
// The player takes the replay's game over at the start of the pass now due (in play, past the
// confirm): the replay's keys stop, the live ones play on, and the game is recorded as a practice
// game (the replay's keys so far, then the player's) that is never a best score. 0, or -1 when
// there is nothing to take over.
int take_over_replay();
// 1 while the game is a practice game taken over from a replay (and until the next one starts).
int practice_game();
// Keeps the replays folder to the 50 newest and the best of each stage; other files are left alone.
void prune_replays();
// Ends a recording in progress (the program is ending): kept with the outcome "quit".
void finish_recording();
// A check value of the whole game state: equal values, equal games.
uint64_t game_state_check();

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
// What the scan found: the pass the boss appears in (-1: none), the passes a life was lost in.
int32_t boss_pass();
int lost_life_count();
int32_t lost_life_pass(int n);
// Snapshots kept for the replay scanned, and their bytes.
int snapshot_count();
int snapshot_bytes();
// A digest of everything a snapshot keeps of the game (equal digests, equal games).
uint64_t whole_game_digest();

// ---- The replays screen (replays_screen.cpp) ----
// One replay file as the list shows it, from its name, first lines and last line.
struct ReplayEntry {
    char name[96];
    int32_t stage;    // 1..6, 0 when unknown
    int32_t outcome;  // STATE_GAME_CLEAR, STATE_GAME_OVER, or STATE_PLAY for a game quit
    int32_t score;
    int32_t passes;
    int32_t best;      // 1 on the best playable replay of its stage (the newest of equals)
    int32_t practice_from;  // a practice game: the pass it was taken over at; -1 for others
    char problem[96];  // why it cannot be played; "" when it can
};
constexpr int REPLAYS_LISTED = 1024;  // more files than this are not listed
extern ReplayEntry replay_list[REPLAYS_LISTED];  // newest first
extern int32_t replays_cursor;  // the entry chosen, 0 = the newest
extern int32_t replays_count;   // entries listed
// Reads the replays folder (once: names, first and last lines) and enters the screen.
void open_replays_screen();
void replays_screen();
// For watching: the chosen entry's file name, and marking it when it turns out unplayable.
const char* chosen_replay_name();
void mark_chosen_unplayable(const char* why);
// A line under the list (a replay that went another way, a file that could not be deleted).
void say_on_replays_screen(const char* text);

// ---- Watching replays inside a run (watch.cpp) ----
enum WatchKind : int32_t { WATCH_NONE = 0, WATCH_LIST = 1, WATCH_DEMO = 2, WATCH_PAGE = 3 };
extern int32_t watch_kind;
extern int32_t watch_speed;  // passes per frame shown: 1, 2, 4 or 8
// The replays screen chose one: it begins at the start of the next pass.
void watch_chosen_replay();
// 1 while a replay is watched inside a run (not `marvolt --replay`, which ends the program).
int watching();
// At the start of every pass, after its keys are read: the watching keys, a replay's end, the
// demo of an idle title, a replay handed over by the web page.
void watch_before_pass();
// 0 on the passes a faster replay runs without showing them.
int watch_shows_pass();
// The line naming the replay watched (or "DEMO"), over the frame.
void draw_watch_line();
