// The options screen: one row a setting (the volumes, fullscreen, the picture's scaling, the
// Assists page, the name and board for sending replays, the Controls page). Up and Down choose a
// row; Left and Right change a level (held, they repeat) or flip a choice; the shot key types a name
// or address, or opens a page. Leaving the screen writes settings.ini.
#include <cstdio>
#include <cstring>
#include <utility>

#include "actors.h"
#include "game.h"
#include "input.h"
#include "kit.h"
#include "menu.h"
#include "play.h"
#include "settings.h"
#include "state.h"

int32_t options_row = 0;

namespace {

// What Left and Right (or the shot key) do on a row.
enum RowKind {
    LEVEL,  // 0..10, a step a press and again while held
    FLIP,   // one of two, flipped on the press only: a held key must not flicker the display
    TYPED,  // the shot key opens a line to type
    PAGE,   // the shot key opens a page of its own
};
enum OptionRow {
    MUSIC_ROW,
    EFFECTS_ROW,
    FULLSCREEN_ROW,
    SCALE_ROW,
    ASSISTS_ROW,
    NAME_ROW,
    BOARD_ROW,
    CONTROLS_ROW,
    OPTION_ROWS
};
struct Row {
    const char* name;
    RowKind kind;
};
constexpr Row ROWS[OPTION_ROWS] = {
    {"Music", LEVEL},  {"Effects", LEVEL}, {"Fullscreen", FLIP}, {"Scale", FLIP},
    {"Assists", PAGE}, {"Name", TYPED},    {"Board", TYPED},     {"Controls", PAGE},
};
const char* const SCALE_NAMES[] = {"Sharp fit", "Whole multiples"};
constexpr int FIRST_ROW_Y = 145, ROW_SPACING = 24;      // the rows in the panel of the picture
constexpr int32_t REPEAT_DELAY = 20, REPEAT_EVERY = 6;  // passes, for a held left or right

int32_t held_passes = 0;
const char* entry_label = "";

// ---- Changing a row ----

void change_level(int32_t& level, int32_t step) {
    int32_t next = level + step;
    if (next < 0 || next > 10) return;
    level = next;
    apply_volumes();
}

void step_row(int row, int32_t step) {
    if (row == MUSIC_ROW) change_level(music_volume, step);
    if (row == EFFECTS_ROW) {
        const int32_t before = effects_volume;
        change_level(effects_volume, step);
        // The new loudness, heard at once.
        if (effects_volume != before) StartSound(confirm_sound, SOUND_ONCE, FROM_START);
    }
}

void flip_row(int row) {
    if (row == FULLSCREEN_ROW) {
        fullscreen_setting = GetWindowMode() == WINDOWED ? 1 : 0;
        ChangeWindowMode(fullscreen_setting ? FULLSCREEN : WINDOWED);
    }
    if (row == SCALE_ROW) {
        scale_setting = 1 - scale_setting;
        ChangePictureScale(scale_setting);
    }
}

int address_character(int c) { return c > ' ' && c < 127; }

const char* const KEEP_OR_LEAVE = "Enter keeps it, Esc leaves it as it was";

void open_entry(int row) {
    if (row == NAME_ROW) {
        begin_text_entry(player_name, PLAYER_NAME_BYTES - 1, player_name_character);
        entry_label = "Your name on the board: 1 to 16 letters, digits, spaces, - _ .";
    } else {
        begin_text_entry(board_address, BOARD_ADDRESS_BYTES - 1, address_character);
        entry_label = "The board's address, http://... or https://... (empty: none)";
    }
}

// A line typed on the name or board row: kept when good, else typed again with the reason.
void take_entry() {
    const int ended = text_entry_pass();
    if (ended == TEXT_TYPING || ended == TEXT_CANCELLED) return;
    if (options_row == NAME_ROW && set_player_name(text_entry()) != 0) {
        begin_text_entry(text_entry(), PLAYER_NAME_BYTES - 1, player_name_character);
        entry_label = "Only letters, digits, spaces and - _ . (16 at most); Enter keeps it";
        return;
    }
    if (options_row == BOARD_ROW && set_board_address(text_entry()) != 0) {
        begin_text_entry(text_entry(), BOARD_ADDRESS_BYTES - 1, address_character);
        entry_label = "An address starts with http:// or https://; Enter keeps it";
        return;
    }
    save_settings();
}

// ---- Drawing a row ----

uint32_t row_colour(bool chosen) { return chosen ? MakeColor(255, 255, 0) : MakeColor(255, 255, 255); }

void draw_level(int y, int32_t level, uint32_t colour) {
    char bar[64] = "";
    for (int n = 0; n < 10; ++n) strcat(bar, n < level ? "■" : "□");
    char number[8];
    snprintf(number, sizeof number, "%d", level);
    DrawTextStyled(330, y, bar, colour, 0, 20, 6, 1);
    DrawTextStyled(540, y, number, colour, 0, 25, 9, 1);
}

// A typed value: a long address shows its start and its end; an empty one "(none)", dimmed.
void draw_typed(int y, const char* value, uint32_t colour) {
    char shown[40];
    const size_t length = strlen(value);
    if (length > 34)
        snprintf(shown, sizeof shown, "%.16s...%s", value, value + length - 15);
    else
        snprintf(shown, sizeof shown, "%s", value[0] ? value : "(none)");
    DrawTextStyled(330, y + 4, shown, value[0] ? colour : MakeColor(150, 150, 160), 0, 16, 6, 1);
}

// The assists on, in short ("Off" for none), in the assists' blue when any is.
void draw_assists(int y, bool chosen) {
    char text[48] = "";
    if (game_speed < FULL_SPEED) snprintf(text, sizeof text, "Speed %d %%", game_speed);
    for (const auto& [on, name] :
         {std::pair<int32_t, const char*>{show_hit_box, "hit box"}, {shot_edges, "edges"}})
        if (on) snprintf(text + strlen(text), sizeof text - strlen(text), "%s%s", text[0] ? ", " : "", name);
    if (!text[0]) snprintf(text, sizeof text, "Off");
    const uint32_t colour = chosen       ? row_colour(true)
                            : assisted() ? MakeColor(150, 210, 255)
                                         : row_colour(false);
    DrawTextStyled(330, y + 4, text, colour, 0, 16, 6, 1);
}

void draw_row(int row) {
    const int y = FIRST_ROW_Y + row * ROW_SPACING;
    const uint32_t colour = row_colour(options_row == row);
    DrawTextStyled(150, y, ROWS[row].name, colour, 0, 25, 9, 1);
    switch (row) {
        case MUSIC_ROW: draw_level(y, music_volume, colour); break;
        case EFFECTS_ROW: draw_level(y, effects_volume, colour); break;
        case FULLSCREEN_ROW:
            DrawTextStyled(330, y, GetWindowMode() == FULLSCREEN ? "ON" : "OFF", colour, 0, 25, 9, 1);
            break;
        case SCALE_ROW: DrawTextStyled(330, y, SCALE_NAMES[scale_setting], colour, 0, 25, 9, 1); break;
        case NAME_ROW: draw_typed(y, player_name, colour); break;
        case BOARD_ROW: draw_typed(y, board_address, colour); break;
        case ASSISTS_ROW: draw_assists(y, options_row == row); break;
        case CONTROLS_ROW: DrawTextStyled(330, y + 4, "Keys and pad buttons", colour, 0, 16, 6, 1); break;
        default: break;
    }
}

void draw_screen() {
    DrawImage(0, 0, options_image, 0);
    DrawTextStyled(230, 60, "OPTIONS", MakeColor(0, 255, 255), 0, 48, 9, 1);
    for (int row = 0; row < OPTION_ROWS; ++row) draw_row(row);
    DrawTextStyled(110, FIRST_ROW_Y + options_row * ROW_SPACING, "●", MakeColor(255, 0, 255), 0, 25, 9, 1);
}

void draw_hints() {
    const uint32_t white = MakeColor(255, 255, 255);
    if (typing_text()) {
        draw_text_entry(64, 392, 512, entry_label);
        DrawTextStyled(72, 456, KEEP_OR_LEAVE, white, 0, 14, 6, 0);
        return;
    }
    char keys[96];
    const RowKind kind = ROWS[options_row].kind;
    if (kind == TYPED || kind == PAGE)
        snprintf(keys, sizeof keys, "Up/Down choose   %s: %s", key_name(ACTION_SHOT),
                 kind == PAGE ? "open it" : "type it");
    else
        snprintf(keys, sizeof keys, "Up/Down choose   Left/Right change");
    DrawTextStyled(96, 408, keys, white, 0, 16, 6, 1);
    char back[96];
    snprintf(back, sizeof back, "%s (pad %s) or %s: back to the title", key_name(ACTION_CONFIRM),
             pad_button_name(ACTION_CONFIRM), key_name(ACTION_AIMED_SHOT));
    DrawTextStyled(96, 432, back, white, 0, 16, 6, 1);
}

}  // namespace

void options_screen() {
    if (controls_open) {
        controls_screen();
        return;
    }
    if (assists_open) {
        assists_screen();
        return;
    }
    const bool was_typing = typing_text();
    if (was_typing) take_entry();
    // While a line is typed, its letters are keys too: the rows hear none of them.
    const int32_t input = was_typing ? 0 : screen_input();
    const int32_t pressed = pass_pressed & input;
    if (pressed & PAD_DOWN) options_row = (options_row + 1) % OPTION_ROWS;
    if (pressed & PAD_UP) options_row = (options_row + OPTION_ROWS - 1) % OPTION_ROWS;

    const int32_t side = (input & PAD_RIGHT) ? 1 : (input & PAD_LEFT) ? -1 : 0;
    const bool step = key_repeats(held_passes, side != 0, REPEAT_DELAY, REPEAT_EVERY);
    const RowKind kind = ROWS[options_row].kind;
    if (kind == LEVEL && step) step_row(options_row, side);
    if (kind == FLIP && (pressed & (PAD_LEFT | PAD_RIGHT))) flip_row(options_row);
    const bool opens = (kind == TYPED || kind == PAGE) && (pressed & PAD_B1);
    if (opens && kind == TYPED) open_entry(options_row);
    if (opens && kind == PAGE) options_row == ASSISTS_ROW ? open_assists() : open_controls();

    draw_screen();
    draw_hints();
    if (typing_text()) return;
    if (!opens && (pressed & (PAD_B10 | PAD_B2))) {
        save_settings();
        enter_holding_keys(STATE_TITLE);
    }
}
