// settings.ini in the config folder: the volumes, the window, the picture's scaling, the assists,
// the stick's dead zone, the player's keys and pad buttons, and the name and board for sending
// replays. Read at start-up, written when the options screen is left or a value is typed. A line
// it cannot use is skipped with a note in Log.txt; a missing file means the defaults.
#include "settings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "actors.h"
#include "kit.h"
#include "state.h"

int32_t music_volume = 8;
int32_t effects_volume = 8;
int32_t fullscreen_setting = 0;
int32_t scale_setting = 0;
int32_t window_option = -1;
int32_t game_speed = FULL_SPEED;
int32_t show_hit_box = 0;
char board_address[BOARD_ADDRESS_BYTES] = "";
char player_name[PLAYER_NAME_BYTES] = "";

namespace {

const char SETTINGS_FILE[] = "settings.ini";
constexpr int SETTINGS_BYTES = 4096;
// settings.ini's words for the ways of scaling.
const char* const SCALE_WORDS[] = {"fit", "whole"};

char text[SETTINGS_BYTES];
// The key_ and pad_ lines, checked together once the file is read: a swap of two actions' keys
// is two lines, each of which alone would put one key on two actions.
struct BindingLine {
    const char* text;
    int line_no;
};
BindingLine binding_lines[2][ACTION_COUNT];
// board_address is the page's own board (a default, not the player's choice): not written.
bool board_from_page = false;
// 0..10 as the kit's 0..128.
int loudness(int32_t level) { return (level * 128 + 5) / 10; }

// A whole number from `low` to `high` into `out`; false (and `out` untouched) for anything else.
bool parse_number(const char* value, long low, long high, int32_t& out) {
    char* end = nullptr;
    long number = strtol(value, &end, 10);
    if (end == value || *end != 0 || number < low || number > high) return false;
    out = static_cast<int32_t>(number);
    return true;
}

void read_setting(int line_no, char* line) {
    char* at = line;
    while (*at == ' ' || *at == '\t') ++at;
    if (*at == 0 || *at == '#' || *at == ';' || *at == '[') return;
    char* equals = strchr(at, '=');
    if (!equals) {
        WriteLog("settings.ini:%d: no 'key=value', ignored", line_no);
        return;
    }
    *equals = 0;
    char* value = equals + 1;
    for (char* end = equals; end > at && (end[-1] == ' ' || end[-1] == '\t');) *--end = 0;
    while (*value == ' ' || *value == '\t') ++value;
    for (char* end = value + strlen(value); end > value && (end[-1] == ' ' || end[-1] == '\t');) *--end = 0;

    bool ok = true;
    if (strcmp(at, "music_volume") == 0) {
        ok = parse_number(value, 0, 10, music_volume);
    } else if (strcmp(at, "effects_volume") == 0) {
        ok = parse_number(value, 0, 10, effects_volume);
    } else if (strcmp(at, "fullscreen") == 0) {
        ok = strcmp(value, "0") == 0 || strcmp(value, "1") == 0;
        if (ok) fullscreen_setting = value[0] - '0';
    } else if (strcmp(at, "scale") == 0) {
        ok = false;
        for (int32_t scale : {SCALE_SHARP_FIT, SCALE_WHOLE})
            if (strcmp(value, SCALE_WORDS[scale]) == 0) scale_setting = scale, ok = true;
    } else if (strcmp(at, "game_speed") == 0) {
        int32_t percent = 0;
        ok = parse_number(value, SLOWEST_SPEED, FULL_SPEED, percent) && percent % SPEED_STEP == 0;
        if (ok) game_speed = percent;
    } else if (strcmp(at, "hit_box") == 0 || strcmp(at, "shot_edges") == 0) {
        int32_t on = 0;
        ok = parse_number(value, 0, 1, on);
        if (ok) (at[0] == 'h' ? show_hit_box : shot_edges) = on;
    } else if (strcmp(at, "board") == 0) {
        ok = set_board_address(value) == 0;
    } else if (strcmp(at, "name") == 0) {
        ok = set_player_name(value) == 0;
    } else if (strcmp(at, "pad_dead_zone") == 0) {
        int32_t percent = 0;
        ok = parse_number(value, 0, 100, percent) && SetPadDeadZone(percent) == 0;
    } else if (strncmp(at, "key_", 4) == 0 || strncmp(at, "pad_", 4) == 0) {
        const int device = at[0] == 'k' ? BIND_KEYBOARD : BIND_PAD;
        for (int action = 0; action < ACTION_COUNT; ++action) {
            if (strcmp(at + 4, ActionWord(action)) != 0) continue;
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
        for (int action = 0; action < ACTION_COUNT; ++action)
            texts[action] = binding_lines[device][action].text;
        SetBindings(device, texts, answers);
        for (int action = 0; action < ACTION_COUNT; ++action) {
            const BindingLine& line = binding_lines[device][action];
            if (answers[action] != 0)
                WriteLog("settings.ini:%d: %s_%s=%s %s; the default stays", line.line_no,
                         device == BIND_PAD ? "pad" : "key", ActionWord(action), line.text,
                         why_not_bound(answers[action]));
        }
    }
}

}  // namespace

void load_settings() {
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
    for (int line_no = 1; line; ++line_no) {
        char* end = strchr(line, '\n');
        if (end) *end = 0;
        if (end && end > line && end[-1] == '\r') end[-1] = 0;
        read_setting(line_no, line);
        line = end ? end + 1 : nullptr;
    }
    bind_from_lines();
}

int assisted() { return game_speed < FULL_SPEED || show_hit_box || shot_edges ? 1 : 0; }

int set_board_address(const char* address) {
    const size_t length = strlen(address);
    if (length >= sizeof board_address) return -1;
    // Empty, or an http(s) address of printable characters without spaces.
    if (length > 0 && strncmp(address, "http://", 7) != 0 && strncmp(address, "https://", 8) != 0) return -1;
    for (const char* at = address; *at; ++at)
        if (*at <= ' ' || *at >= 127) return -1;
    memcpy(board_address, address, length + 1);
    // "http://host/" and "http://host" are the same board.
    while (length > 0 && board_address[strlen(board_address) - 1] == '/')
        board_address[strlen(board_address) - 1] = 0;
    board_from_page = false;
    return 0;
}

void use_page_board() {
    char address[BOARD_ADDRESS_BYTES];
    if (board_address[0] || PageValue("board", address, sizeof address) <= 0) return;
    if (set_board_address(address) != 0) return;
    board_from_page = true;
    WriteLog("board: %s, the board this page came from", board_address);
}

int player_name_character(int c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' ||
           c == '-' || c == '_' || c == '.';
}

int set_player_name(const char* name) {
    while (*name == ' ') ++name;
    size_t length = strlen(name);
    while (length > 0 && name[length - 1] == ' ') --length;
    if (length > 16) return -1;
    for (size_t i = 0; i < length; ++i)
        if (!player_name_character(static_cast<unsigned char>(name[i]))) return -1;
    memcpy(player_name, name, length);
    player_name[length] = 0;
    return 0;
}

void save_settings() {
    int length =
        snprintf(text, sizeof text,
                 "# Marvolt settings: volumes 0-10, fullscreen 0 or 1, scale fit or whole, the pad\n"
                 "# stick's dead zone 0-90 (percent); the assists: game speed 100, 90 .. 50 (percent),\n"
                 "# hit box and shot edges 0 or 1\n"
                 "music_volume=%d\neffects_volume=%d\nfullscreen=%d\nscale=%s\npad_dead_zone=%d\n"
                 "game_speed=%d\nhit_box=%d\nshot_edges=%d\n",
                 music_volume, effects_volume, fullscreen_setting, SCALE_WORDS[scale_setting],
                 GetPadDeadZone(), game_speed, show_hit_box, shot_edges);
    // The board's lines only once the player has set them.
    if (board_address[0] && !board_from_page)
        length += snprintf(text + length, sizeof text - length, "board=%s\n", board_address);
    if (player_name[0]) length += snprintf(text + length, sizeof text - length, "name=%s\n", player_name);
    length += snprintf(
        text + length, sizeof text - length,
        "# Keys by SDL's names, two at most (key_up=Up,Keypad 8); pad buttons by SDL's (pad_shot=a)\n");
    for (int device : {BIND_KEYBOARD, BIND_PAD}) {
        for (int action = 0; action < ACTION_COUNT; ++action) {
            char keys[64];
            GetBinding(device, action, keys, sizeof keys);
            length += snprintf(text + length, sizeof text - length, "%s_%s=%s\n",
                               device == BIND_PAD ? "pad" : "key", ActionWord(action), keys);
        }
    }
    // WriteUserFile notes a failure in Log.txt; the settings still hold for this run.
    WriteUserFile(USER_CONFIG, SETTINGS_FILE, text, length);
}

void apply_volumes() {
    for (int music : {title_music, stage_music}) SetSoundVolume(music, loudness(music_volume));
    for (int effect : {game_over_sound, blast_sound, confirm_sound, hit_sound})
        SetSoundVolume(effect, loudness(effects_volume));
}
