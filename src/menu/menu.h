// The screens around play: the title, how to play and the stage select, the options and their
// Controls page, a line of typed text, and the replays screen. Uses the game, the replay file's
// summary and the board client; the host runs each screen's pass and watches the replays chosen.
#pragma once

#include <cstdint>

// ---- Title, how to play, stage select (screens.cpp) ----
void title_screen();
void how_to_play_screen();
void stage_select_screen();
// The confirmed stage's map, read in the pass that confirmed it: 0 on success; a failed load
// keeps the stage select and is tried again on the next pass.
int load_selected_stage();

// ---- Options (options.cpp) and their Controls (controls.cpp) and Assists (assists.cpp) pages ----
extern int32_t options_row;
void options_screen();
// The Controls page, shown by options_screen while open.
extern int32_t controls_open;
void open_controls();
void controls_screen();
// The Assists page (assists.cpp), shown by options_screen while open.
extern int32_t assists_open;
void open_assists();
void assists_screen();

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
// The Escape held now closed something (a video given up): it quits nothing until released.
void hold_escape();
// The line in a box at (x, y), `width` wide and 58 high, with `label` above the text.
void draw_text_entry(int x, int y, int width, const char* label);

// ---- The replays screen (replays_screen.cpp) ----
// One replay file as the list shows it, from its name, first lines and last line.
struct ReplayEntry {
    char name[96];
    int32_t stage;    // 1..6, 0 when unknown
    int32_t outcome;  // STATE_GAME_CLEAR, STATE_GAME_OVER, or STATE_PLAY for a game quit
    int32_t score;
    int32_t passes;
    int32_t best;           // 1 on the best playable replay of its stage (the newest of equals),
                            // the assisted games' best apart
    int32_t practice_from;  // a practice game: the pass it was taken over at; -1 for others
    int32_t game_speed, assists;  // the assists it was played with (REPLAY_FULL_SPEED, 0: none)
    char problem[96];       // why it cannot be played; "" when it can
};
constexpr int REPLAYS_LISTED = 1024;             // more files than this are not listed
extern ReplayEntry replay_list[REPLAYS_LISTED];  // newest first
extern int32_t replays_cursor;                   // the entry chosen, 0 = the newest
extern int32_t replays_count;                    // entries listed
// 1 once the player chose a replay to watch, or to make a video of: the host begins it at its next
// pass and sets it to 0.
extern int32_t watch_requested;
extern int32_t video_requested;
// Reads the replays folder (once: names, first and last lines) and enters the screen.
void open_replays_screen();
void replays_screen();
// For watching: the chosen entry's file name, and marking it when it turns out unplayable.
const char* chosen_replay_name();
void mark_chosen_unplayable(const char* why);
// A line under the list (a replay that went another way, a file that could not be deleted).
void say_on_replays_screen(const char* text);
