// The player's settings (settings.ini in the config folder): the volumes, the window and the
// picture's scaling, the assists, the name and board replays are sent to; the keys and pad buttons
// are kept by the kit, read and written here with the rest.
#pragma once

#include <cstdint>

extern int32_t music_volume;        // 0..10
extern int32_t effects_volume;      // 0..10
extern int32_t fullscreen_setting;  // as settings.ini keeps it: 1 fullscreen
extern int32_t scale_setting;       // SCALE_SHARP_FIT or SCALE_WHOLE
// The assists: the game speed (the player's own play at that share of its pace: 100, 90 .. 50
// percent), the ship's hit box drawn over it, and enemy shots drawn with a contrasting edge (kept in
// the actors' shot_edges, where the drawing reads it). Pacing and pixels only: a game played with
// them is the same game, its replay says it used them, and its records are kept apart.
constexpr int32_t FULL_SPEED = 100, SLOWEST_SPEED = 50, SPEED_STEP = 10;
extern int32_t game_speed;
extern int32_t show_hit_box;
// 1 when any assist is on: a game played now is an assisted one.
int assisted();
// -1, or how the command line says the window opens this run (FULLSCREEN or WINDOWED): it wins
// over the file.
extern int32_t window_option;
// Reads settings.ini (a missing file means the defaults); lines it cannot use go to Log.txt.
void load_settings();
void save_settings();
// Gives every sound the loudness its kind is set to.
void apply_volumes();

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
