// The player's settings (settings.ini in the config folder): the volumes, the window and the
// picture's scaling, the name and board replays are sent to; the keys and pad buttons are kept by
// the kit, read and written here with the rest.
#pragma once

#include <cstdint>

extern int32_t music_volume;        // 0..10
extern int32_t effects_volume;      // 0..10
extern int32_t fullscreen_setting;  // as settings.ini keeps it: 1 fullscreen
extern int32_t scale_setting;       // SCALE_SHARP_FIT or SCALE_WHOLE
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
