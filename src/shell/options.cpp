// The options screen (music and effects volume, fullscreen, the picture's scaling, the name and
// board for sending replays) and settings.ini in the config folder: read at start-up, written when the screen is
// left or a name or address is typed. A line it cannot use is skipped
// with a note in Log.txt; a missing file means the defaults.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "kit.h"
#include "shell.h"
#include "state.h"

// Turns settings.ini into globals and kit settings and back, and draws the screen that changes
// them. load_settings cuts the file into lines for read_setting, which applies each value at once
// except the key and pad bindings; bind_from_lines hands those over together at the end. On the
// screen, a changed row takes effect straight away through the kit, while a typed name or address
// goes through the same setter that the file uses, so both follow one set of rules. Loading and
// saving share a single text buffer. Volumes reach the sounds only through apply_volumes, which
// needs the sound handles loaded first.
int32_t music_volume = 8;
int32_t effects_volume = 8;
int32_t fullscreen_setting = 0;
// Index into SCALE_WORDS and SCALE_NAMES as well as the argument of ChangePictureScale, so it must
// stay 0 or 1.
int32_t scale_setting = 0;
// Zero or more overrides fullscreen_setting in run_game. It has the sense of ChangeWindowMode (0
// fullscreen, 1 window), the reverse of fullscreen_setting; a negative value means no override.
int32_t window_option = -1;
int32_t options_row = 0;
char board_address[BOARD_ADDRESS_BYTES] = "";
char player_name[PLAYER_NAME_BYTES] = "";

namespace {

const char SETTINGS_FILE[] = "settings.ini";
constexpr int SETTINGS_BYTES = 4096;
constexpr int OPTION_ROWS = 7;  // music, effects, fullscreen, scale, name, board, controls
// A row's number also sets its height on the screen: controls are drawn at 146 + 6 * 27 = 308.
// Rows 0 to 2 are plain numbers in options_screen, so a row put in between means changing those
// too, along with OPTION_ROWS.
constexpr int SCALE_ROW = 3, NAME_ROW = 4, BOARD_ROW = 5, CONTROLS_ROW = 6;
// settings.ini's words for the ways of scaling, and the options screen's.
const char* const SCALE_WORDS[] = {"fit", "whole"};
const char* const SCALE_NAMES[] = {"Sharp fit", "Whole multiples"};
constexpr int FIRST_ROW_Y = 146, ROW_SPACING = 27;  // seven rows in the panel of the picture
constexpr int32_t REPEAT_DELAY = 20, REPEAT_EVERY = 6;  // passes, for a held left or right

// Holds the file while it is read and again while it is written. binding_lines points into it, so
// the bindings must be handed to the kit before save_settings overwrites it.
char text[SETTINGS_BYTES];
// The key_ and pad_ lines, checked together once the file is read: a swap of two actions' keys
// is two lines, each of which alone would put one key on two actions.
struct BindingLine {
    const char* text;
    int line_no;
};
// Indexed by device, then action, so BIND_KEYBOARD and BIND_PAD have to be 0 and 1. A null text
// means the file had no line for that action; a repeated line replaces the earlier one.
BindingLine binding_lines[2][ACTION_COUNT];
// Passes that left or right has been held so far; back to 0 as soon as neither is down.
int32_t held_passes = 0;
// board_address is the page's own board (a default, not the player's choice): not written.
bool board_from_page = false;
// Prompt above the line being typed. It turns into the reason when an entry is refused.
const char* entry_label = "";

// 0..10 as the kit's 0..128.
int loudness(int32_t level) { return (level * 128 + 5) / 10; }

// Takes a whole number from 0 to 10 and nothing after it: "7" passes, while "7x", "11" and an
// empty value fail. On failure `out` keeps its value, so the earlier setting stands.
bool parse_level(const char* value, int32_t& out) {
    char* end = nullptr;
    long level = strtol(value, &end, 10);
    if (end == value || *end != 0 || level < 0 || level > 10) return false;
    out = static_cast<int32_t>(level);
    return true;
}

bool parse_percent(const char* value, int32_t& out) {
    char* end = nullptr;
    long percent = strtol(value, &end, 10);
    if (end == value || *end != 0 || percent < 0 || percent > 100) return false;
    out = static_cast<int32_t>(percent);
    return true;
}

// Cuts the line up in place: "  scale = whole " leaves `at` on "scale" and `value` on "whole".
// Nothing is copied, which is why a binding's value can be kept as a pointer after the return.
void read_setting(int line_no, char* line) {
    char* at = line;
    while (*at == ' ' || *at == '\t') ++at;
    if (*at == 0 || *at == '#' || *at == ';' || *at == '[') return;
    // Only the first '=' divides the line, so an address may hold more of them.
    char* equals = strchr(at, '=');
    if (!equals) {
        WriteLog("settings.ini:%d: no 'key=value', ignored", line_no);
        return;
    }
    *equals = 0;
    char* value = equals + 1;
    // Trims backwards from the '='. With no key before it, as in "=5", the loop stops at once and
    // the empty key is logged as unknown.
    for (char* end = equals; end > at && (end[-1] == ' ' || end[-1] == '\t');) *--end = 0;
    while (*value == ' ' || *value == '\t') ++value;
    for (char* end = value + strlen(value); end > value && (end[-1] == ' ' || end[-1] == '\t');) *--end = 0;

    bool ok = true;
    if (strcmp(at, "music_volume") == 0) {
        ok = parse_level(value, music_volume);
    } else if (strcmp(at, "effects_volume") == 0) {
        ok = parse_level(value, effects_volume);
    } else if (strcmp(at, "fullscreen") == 0) {
        ok = strcmp(value, "0") == 0 || strcmp(value, "1") == 0;
        if (ok) fullscreen_setting = value[0] - '0';
    } else if (strcmp(at, "scale") == 0) {
        ok = false;
        for (int32_t scale : {0, 1})
            if (strcmp(value, SCALE_WORDS[scale]) == 0) scale_setting = scale, ok = true;
    } else if (strcmp(at, "board") == 0) {
        ok = set_board_address(value) == 0;
    } else if (strcmp(at, "name") == 0) {
        ok = set_player_name(value) == 0;
    } else if (strcmp(at, "pad_dead_zone") == 0) {
        // This key has to be tested before the "pad_" prefix below, which would take it for an
        // action. SetPadDeadZone is asked only about a number that parsed, and may still refuse
        // it.
        int32_t percent = 0;
        ok = parse_percent(value, percent) && SetPadDeadZone(percent) == 0;
    } else if (strncmp(at, "key_", 4) == 0 || strncmp(at, "pad_", 4) == 0) {
        const int device = at[0] == 'k' ? BIND_KEYBOARD : BIND_PAD;
        for (int action = 0; action < ACTION_COUNT; ++action) {
            if (strcmp(at + 4, ActionWord(action)) != 0) continue;
            // Only noted here. Returning skips the bad-value message below, since bind_from_lines
            // reports a refused binding with this line number.
            binding_lines[device][action] = BindingLine{value, line_no};
            return;
        }
        WriteLog("settings.ini:%d: unknown action '%s', ignored", line_no, at);
        return;
    } else {
        WriteLog("settings.ini:%d: unknown key '%s', ignored", line_no, at);
        return;
    }
    if (!ok) WriteLog("settings.ini:%d: bad value '%s' for %s, ignored", line_no, value, at);
}

const char* why_not_bound(int answer) {
    switch (answer) {
        case BIND_UNKNOWN: return "names a key or pad button the game does not know";
        case BIND_NO_KEY: return "names no key";
        case BIND_FIXED: return "Esc and F11 are not the player's to bind";
        case BIND_TOO_MANY: return "names more keys than the action takes";
        default: return "puts one key on two actions";
    }
}

// Every action from its line, or its default; a line that cannot be used keeps the default.
void bind_from_lines() {
    for (int device : {BIND_KEYBOARD, BIND_PAD}) {
        const char* texts[ACTION_COUNT];
        int answers[ACTION_COUNT];
        for (int action = 0; action < ACTION_COUNT; ++action) texts[action] = binding_lines[device][action].text;
        // One call per device with all its actions, so the kit sees a swap as a whole. A nonzero
        // answer marks a line that was refused.
        SetBindings(device, texts, answers);
        for (int action = 0; action < ACTION_COUNT; ++action) {
            const BindingLine& line = binding_lines[device][action];
            if (answers[action] != 0)
                WriteLog("settings.ini:%d: %s_%s=%s %s; the default stays", line.line_no,
                         device == BIND_PAD ? "pad" : "key", ActionWord(action), line.text, why_not_bound(answers[action]));
        }
    }
}

void play_effect_sample() { StartSound(confirm_sound, 1, 1); }

// One step of left or right: on the press, then again and again while held.
int32_t step_from(int32_t input) {
    // Right wins when both are held.
    const int32_t direction = (input & PAD_RIGHT) ? 1 : (input & PAD_LEFT) ? -1 : 0;
    if (!direction) {
        held_passes = 0;
        return 0;
    }
    // Counted before the test: a held key steps on pass 0, then on passes 20, 26, 32 and so on.
    const int32_t passes = held_passes++;
    if (passes == 0 || (passes >= REPEAT_DELAY && (passes - REPEAT_DELAY) % REPEAT_EVERY == 0)) return direction;
    return 0;
}

void change_level(int32_t& level, int32_t step) {
    int32_t next = level + step;
    // A step past either end is dropped, so the level stops there and does not wrap.
    if (next < 0 || next > 10) return;
    level = next;
    apply_volumes();
}

// Lets through the same characters, 33 to 126, that set_board_address accepts.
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
    // options_row still names the row being typed, because options_screen gives the rows no input
    // until the entry ends. A cancelled entry leaves the stored value alone, and so does a refused
    // one: the setters check everything before they copy.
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

void draw_value(int y, const char* name, const char* value, bool chosen) {
    const uint32_t colour = chosen ? MakeColor(255, 255, 0) : MakeColor(255, 255, 255);
    DrawTextStyled(150, y, name, colour, 0, 25, 9, 1);
    char shown[40];
    // A long address shows its start and its end.
    const size_t length = strlen(value);
    // 16 characters, three dots and the last 15 make 34, the longest text shown whole. Of a
    // 50-character address, characters 0 to 15 and 35 to 49 are seen.
    if (length > 34)
        snprintf(shown, sizeof shown, "%.16s...%s", value, value + length - 15);
    else
        snprintf(shown, sizeof shown, "%s", value[0] ? value : "(none)");
    DrawTextStyled(330, y + 4, shown, value[0] ? colour : MakeColor(150, 150, 160), 0, 16, 6, 1);
}

void draw_level(int y, const char* name, int32_t level, bool chosen) {
    const uint32_t colour = chosen ? MakeColor(255, 255, 0) : MakeColor(255, 255, 255);
    char bar[64] = "";
    // Level 8 gives eight filled squares and two hollow ones.
    for (int n = 0; n < 10; ++n) strcat(bar, n < level ? "■" : "□");
    char number[8];
    snprintf(number, sizeof number, "%d", level);
    DrawTextStyled(150, y, name, colour, 0, 25, 9, 1);
    DrawTextStyled(330, y, bar, colour, 0, 20, 6, 1);
    DrawTextStyled(540, y, number, colour, 0, 25, 9, 1);
}

}  // namespace

void load_settings() {
    // One byte is held back for the terminator written below.
    int length = ReadUserFile(USER_CONFIG, SETTINGS_FILE, text, sizeof text - 1);
    if (length == -1) return;  // the defaults
    if (length < 0) {
        WriteLog("settings.ini cannot be read (or is too large); using the defaults");
        return;
    }
    text[length] = 0;
    for (auto& lines : binding_lines)
        for (BindingLine& line : lines) line = BindingLine{nullptr, 0};
    char* line = text;
    // A last line without a newline is still read, as `line` turns null only after it. A Windows
    // line end loses its '\r' as well, which would otherwise stay at the end of the value.
    for (int line_no = 1; line; ++line_no) {
        char* end = strchr(line, '\n');
        if (end) *end = 0;
        if (end && end > line && end[-1] == '\r') end[-1] = 0;
        read_setting(line_no, line);
        line = end ? end + 1 : nullptr;
    }
    // Must wait for the last line, and runs while the text the bindings point into is still whole.
    bind_from_lines();
}

int set_board_address(const char* address) {
    const size_t length = strlen(address);
    if (length >= sizeof board_address) return -1;
    // Empty, or an http(s) address of printable characters without spaces.
    if (length > 0 && strncmp(address, "http://", 7) != 0 && strncmp(address, "https://", 8) != 0) return -1;
    // A byte outside ASCII is refused whether char is signed (it is negative, so below the space)
    // or unsigned (it is above 127).
    for (const char* at = address; *at; ++at)
        if (*at <= ' ' || *at >= 127) return -1;
    // The terminator is copied too. Trailing slashes then go, since start_board_send adds its own
    // before "api".
    memcpy(board_address, address, length + 1);
    // "http://host/" and "http://host" are the same board.
    while (length > 0 && board_address[strlen(board_address) - 1] == '/') board_address[strlen(board_address) - 1] = 0;
    // An address set through here counts as the player's choice. Confirming the page's address
    // unchanged on the board row is therefore enough to have it written to settings.ini.
    board_from_page = false;
    return 0;
}

// Has to follow load_settings: a board named in settings.ini wins over the page's.
void use_page_board() {
    char address[BOARD_ADDRESS_BYTES];
    if (board_address[0] || PageBoardAddress(address, sizeof address) <= 0) return;
    if (set_board_address(address) != 0) return;
    // Set after the call above, which clears it.
    board_from_page = true;
    WriteLog("board: %s, the board this page came from", board_address);
}

int player_name_character(int c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '-' ||
           c == '_' || c == '.';
}

// Outer spaces are dropped before the length is checked, inner ones stay: "  Ann Lee " becomes
// "Ann Lee". A name of spaces alone clears the stored one, and start_board_send then refuses to
// send.
int set_player_name(const char* name) {
    while (*name == ' ') ++name;
    size_t length = strlen(name);
    while (length > 0 && name[length - 1] == ' ') --length;
    // With the terminator a full name takes 17 bytes, so PLAYER_NAME_BYTES may not be smaller.
    if (length > 16) return -1;
    for (size_t i = 0; i < length; ++i)
        if (!player_name_character(static_cast<unsigned char>(name[i]))) return -1;
    memcpy(player_name, name, length);
    player_name[length] = 0;
    return 0;
}

void save_settings() {
    int length = snprintf(text, sizeof text,
                          "# Marvolt settings: volumes 0-10, fullscreen 0 or 1, scale fit or whole, the pad\n"
                          "# stick's dead zone 0-90 (percent)\n"
                          "music_volume=%d\neffects_volume=%d\nfullscreen=%d\nscale=%s\npad_dead_zone=%d\n",
                          music_volume, effects_volume, fullscreen_setting, SCALE_WORDS[scale_setting],
                          GetPadDeadZone());
    // The board's lines only once the player has set them.
    if (board_address[0] && !board_from_page)
        length += snprintf(text + length, sizeof text - length, "board=%s\n", board_address);
    if (player_name[0]) length += snprintf(text + length, sizeof text - length, "name=%s\n", player_name);
    length += snprintf(text + length, sizeof text - length,
                       "# Keys by SDL's names, two at most (key_up=Up,Keypad 8); pad buttons by SDL's (pad_shot=a)\n");
    // Writes each binding in force, defaults included, so the next start reads them all as lines
    // of the file.
    for (int device : {BIND_KEYBOARD, BIND_PAD}) {
        for (int action = 0; action < ACTION_COUNT; ++action) {
            char keys[64];
            GetBinding(device, action, keys, sizeof keys);
            length += snprintf(text + length, sizeof text - length, "%s_%s=%s\n", device == BIND_PAD ? "pad" : "key",
                               ActionWord(action), keys);
        }
    }
    // WriteUserFile notes a failure in Log.txt; the settings still hold for this run.
    WriteUserFile(USER_CONFIG, SETTINGS_FILE, text, length);
}

// Needed after the sounds load and after each change of level. The default level 8 becomes (8 *
// 128 + 5) / 10 = 102 of 128.
void apply_volumes() {
    for (int music : {title_music, stage_music}) SetSoundVolume(music, loudness(music_volume));
    for (int effect : {game_over_sound, blast_sound, confirm_sound, hit_sound})
        SetSoundVolume(effect, loudness(effects_volume));
}

void options_screen() {
    if (controls_open) {
        controls_screen();
        return;
    }
    // Taken before take_entry can end the typing, so the key that ends it does not also act on the
    // rows in the same pass.
    const bool was_typing = typing_text();
    if (was_typing) take_entry();
    // While a line is typed, its letters are keys too: the rows hear none of them.
    const int32_t input = was_typing ? 0 : screen_input();
    const int32_t pressed = pass_pressed & input;
    if (pressed & PAD_DOWN) options_row = (options_row + 1) % OPTION_ROWS;
    // Adding OPTION_ROWS first keeps the sum from going negative: up from row 0 gives 6 % 7 = 6.
    if (pressed & PAD_UP) options_row = (options_row + OPTION_ROWS - 1) % OPTION_ROWS;
    // Called on every row, since it must see the key released to start its count afresh.
    const int32_t step = step_from(input);
    if (step && options_row == 0) change_level(music_volume, step);
    if (step && options_row == 1) {
        int32_t before = effects_volume;
        change_level(effects_volume, step);
        // Played once change_level has set the new volume, so the player hears the new level; at
        // either end nothing changed and nothing sounds.
        if (effects_volume != before) play_effect_sample();
    }
    // Left or right flips it on the press only: a held key must not flicker the display mode.
    if (options_row == 2 && (pressed & (PAD_LEFT | PAD_RIGHT))) {
        // Starts from the mode the window is really in, which may differ from the setting when
        // window_option chose it. In a window (1) the setting becomes 1 and the mode 0.
        fullscreen_setting = GetWindowMode() == 1 ? 1 : 0;
        ChangeWindowMode(fullscreen_setting ? 0 : 1);
    }
    if (options_row == SCALE_ROW && (pressed & (PAD_LEFT | PAD_RIGHT))) {
        scale_setting = 1 - scale_setting;
        ChangePictureScale(scale_setting);
    }
    const bool opens_entry = (options_row == NAME_ROW || options_row == BOARD_ROW) && (pressed & PAD_B1);
    if (opens_entry) open_entry(options_row);
    const bool opens_controls = options_row == CONTROLS_ROW && (pressed & PAD_B1);
    if (opens_controls) open_controls();

    DrawImage(0, 0, options_image, 0);
    const uint32_t white = MakeColor(255, 255, 255);
    DrawTextStyled(230, 60, "OPTIONS", MakeColor(0, 255, 255), 0, 48, 9, 1);
    draw_level(FIRST_ROW_Y, "Music", music_volume, options_row == 0);
    draw_level(FIRST_ROW_Y + ROW_SPACING, "Effects", effects_volume, options_row == 1);
    const bool full = GetWindowMode() == 0;
    const uint32_t colour = options_row == 2 ? MakeColor(255, 255, 0) : white;
    DrawTextStyled(150, FIRST_ROW_Y + 2 * ROW_SPACING, "Fullscreen", colour, 0, 25, 9, 1);
    DrawTextStyled(330, FIRST_ROW_Y + 2 * ROW_SPACING, full ? "ON" : "OFF", colour, 0, 25, 9, 1);
    const uint32_t scale_colour = options_row == SCALE_ROW ? MakeColor(255, 255, 0) : white;
    DrawTextStyled(150, FIRST_ROW_Y + SCALE_ROW * ROW_SPACING, "Scale", scale_colour, 0, 25, 9, 1);
    DrawTextStyled(330, FIRST_ROW_Y + SCALE_ROW * ROW_SPACING, SCALE_NAMES[scale_setting], scale_colour, 0, 25, 9, 1);
    draw_value(FIRST_ROW_Y + NAME_ROW * ROW_SPACING, "Name", player_name, options_row == NAME_ROW);
    draw_value(FIRST_ROW_Y + BOARD_ROW * ROW_SPACING, "Board", board_address, options_row == BOARD_ROW);
    const uint32_t controls_colour = options_row == CONTROLS_ROW ? MakeColor(255, 255, 0) : white;
    DrawTextStyled(150, FIRST_ROW_Y + CONTROLS_ROW * ROW_SPACING, "Controls", controls_colour, 0, 25, 9, 1);
    DrawTextStyled(330, FIRST_ROW_Y + CONTROLS_ROW * ROW_SPACING + 4, "Keys and pad buttons", controls_colour, 0, 16,
                   6, 1);
    DrawTextStyled(110, FIRST_ROW_Y + options_row * ROW_SPACING, "●", MakeColor(255, 0, 255), 0, 25, 9, 1);
    // True already in the pass that opened the entry. The return also keeps a typed line from
    // reaching the way out below.
    if (typing_text()) {
        draw_text_entry(64, 392, 512, entry_label);
        DrawTextStyled(72, 456, KEEP_OR_LEAVE, white, 0, 14, 6, 0);
        return;
    }
    char keys[96];
    if (options_row >= NAME_ROW)
        snprintf(keys, sizeof keys, "Up/Down choose   %s: %s", key_name(ACTION_SHOT),
                 options_row == CONTROLS_ROW ? "open it" : "type it");
    else
        snprintf(keys, sizeof keys, "Up/Down choose   Left/Right change");
    DrawTextStyled(96, 408, keys, white, 0, 16, 6, 1);
    char back[96];
    snprintf(back, sizeof back, "%s (pad %s) or %s: back to the title", key_name(ACTION_CONFIRM),
             pad_button_name(ACTION_CONFIRM), key_name(ACTION_AIMED_SHOT));
    DrawTextStyled(96, 432, back, white, 0, 16, 6, 1);

    // If a row is opened in the same pass as a leaving key, opening wins. Volume, fullscreen and
    // scale changes are not written when made, so the save belongs before the change of state.
    if (!opens_entry && !opens_controls && (pressed & (PAD_B10 | PAD_B2))) {
        save_settings();
        // The key that left is probably still down; the title does not see it through screen_input
        // until it has been released.
        enter_holding_keys(STATE_TITLE);
    }
}
