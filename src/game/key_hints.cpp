// The keys the title, the how-to-play pages, the replays screen and the play screen's status
// line name in their pictures, as the player bound them: where a binding is not the game's own,
// its name is painted over the picture's (on a patch of the picture's ground), so the pictures
// stay as drawn for the defaults.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "key_hints.h"

#include "kit.h"

namespace {

bool moved(int device, int action) { return !IsDefaultBinding(device, action); }

bool any_moved(int device, std::initializer_list<int> actions) {
    for (int action : actions)
        if (moved(device, action)) return true;
    return false;
}

// The pictures letter in capitals.
const char* capitals(char* text) {
    for (char* at = text; *at; ++at) *at = static_cast<char>(toupper(static_cast<unsigned char>(*at)));
    return text;
}

// The action's keys as the pictures write them: "J", "P / F1".
const char* keys_of(int action, char* out, int size) {
    char first[32], second[32];
    GetBindingName(BIND_KEYBOARD, action, 0, first, sizeof first);
    GetBindingName(BIND_KEYBOARD, action, 1, second, sizeof second);
    snprintf(out, size, second[0] ? "%s / %s" : "%s", first, second);
    return capitals(out);
}

const char* button_of(int action, char* out, int size) {
    GetBindingName(BIND_PAD, action, 0, out, size);
    return capitals(out);
}

// The pictures' key lettering, and their pad lines.
uint32_t key_colour() { return MakeColor(0xA0, 0xFF, 0xFF); }
uint32_t pad_colour() { return MakeColor(0x98, 0xA8, 0xD8); }

void patch(int x1, int y1, int x2, int y2, uint32_t ground, int x, const char* text, uint32_t colour, int size) {
    DrawRectangle(x1, y1, x2, y2, ground, 1);
    DrawTextStyled(x, y1 + 1, text, colour, MakeColor(6, 24, 42), size, 9, 1);
}

// A whole hint line again, centred on the picture.
void patch_line(int y1, int y2, uint32_t ground, const char* text, uint32_t colour, int size) {
    // Half-width letters are half as wide as the text is high (the text settings stay the screen's).
    const int width = static_cast<int>(strlen(text)) * size / 2;
    DrawRectangle(0, y1, 640, y2, ground, 1);
    DrawTextStyled(320 - width / 2, y1, text, colour, 0, size, 6, 0);
}

}  // namespace

void draw_title_keys() {
    const uint32_t ground = MakeColor(0x16, 0x1A, 0x33);
    const int rows[] = {ACTION_SHOT, ACTION_AIMED_SHOT, ACTION_DIAGONAL_SHOT};
    char keys[64];
    for (int r = 0; r < 3; ++r)
        if (moved(BIND_KEYBOARD, rows[r]))
            patch(146, 306 + r * 26, 236, 331 + r * 26, ground, 150, keys_of(rows[r], keys, sizeof keys), key_colour(), 20);
    if (any_moved(BIND_PAD, {ACTION_SHOT, ACTION_AIMED_SHOT, ACTION_DIAGONAL_SHOT})) {
        char a[32], b[32], x[32], line[160];
        snprintf(line, sizeof line, "PAD: %s START  %s HELP  %s OPTIONS  BACK REPLAYS", button_of(ACTION_SHOT, a, 32),
                 button_of(ACTION_AIMED_SHOT, b, 32), button_of(ACTION_DIAGONAL_SHOT, x, 32));
        patch_line(446, 466, MakeColor(0, 0, 0), line, pad_colour(), 14);
    }
}

void draw_howto_keys(int page) {
    const uint32_t ground = MakeColor(0x0A, 0x0E, 0x22);
    char keys[64], more[160];
    if (moved(BIND_KEYBOARD, page == 0 ? ACTION_RIGHT : ACTION_LEFT)) {
        snprintf(more, sizeof more, "%s: %s", keys_of(page == 0 ? ACTION_RIGHT : ACTION_LEFT, keys, sizeof keys),
                 page == 0 ? "NEXT PAGE" : "BACK");
        patch(20, 447, 300, 467, ground, 24, more, key_colour(), 16);
    }
    if (moved(BIND_KEYBOARD, ACTION_CONFIRM)) {
        snprintf(more, sizeof more, "%s: TITLE", keys_of(ACTION_CONFIRM, keys, sizeof keys));
        patch(400, 447, 620, 467, ground, 470, more, key_colour(), 16);
    }
    if (page != 0) return;
    // The keyboard's rows: each names one action, some with where it works.
    const struct {
        int action;
        const char* where;
    } rows[] = {{-1, ""}, {ACTION_SHOT, ""}, {ACTION_AIMED_SHOT, ""}, {ACTION_DIAGONAL_SHOT, ""}, {ACTION_PAUSE, ""},
                {ACTION_CONFIRM, ""}, {ACTION_AIMED_SHOT, " ON SELECT"}, {ACTION_DIAGONAL_SHOT, " ON THE TITLE"}};
    for (int r = 0; r < 8; ++r) {
        const int y = 84 + r * 20;
        if (rows[r].action < 0) {
            if (!any_moved(BIND_KEYBOARD, {ACTION_UP, ACTION_DOWN, ACTION_LEFT, ACTION_RIGHT})) continue;
            char up[32], down[32], left[32], right[32];
            GetBindingName(BIND_KEYBOARD, ACTION_UP, 0, up, 32);
            GetBindingName(BIND_KEYBOARD, ACTION_DOWN, 0, down, 32);
            GetBindingName(BIND_KEYBOARD, ACTION_LEFT, 0, left, 32);
            GetBindingName(BIND_KEYBOARD, ACTION_RIGHT, 0, right, 32);
            snprintf(more, sizeof more, "%s %s %s %s", up, down, left, right);
        } else {
            if (!moved(BIND_KEYBOARD, rows[r].action)) continue;
            snprintf(more, sizeof more, "%s%s", keys_of(rows[r].action, keys, sizeof keys), rows[r].where);
        }
        patch(36, y, 236, y + 19, ground, 40, capitals(more), key_colour(), 16);
    }
    // The pad's rows.
    const int pad_rows[] = {-1, ACTION_SHOT, ACTION_AIMED_SHOT, ACTION_DIAGONAL_SHOT, ACTION_CONFIRM};
    for (int r = 0; r < 5; ++r) {
        const int y = 310 + r * 22;
        if (pad_rows[r] < 0) {
            // The stick always steers; the d-pad only while its buttons are the directions.
            if (any_moved(BIND_PAD, {ACTION_UP, ACTION_DOWN, ACTION_LEFT, ACTION_RIGHT}))
                patch(36, y, 236, y + 20, ground, 40, "STICK", key_colour(), 16);
            continue;
        }
        if (pad_rows[r] == ACTION_CONFIRM) {
            if (!any_moved(BIND_PAD, {ACTION_CONFIRM, ACTION_PAUSE})) continue;
            char confirm[32], pause[32];
            button_of(ACTION_CONFIRM, confirm, 32);
            button_of(ACTION_PAUSE, pause, 32);
            snprintf(more, sizeof more, strcmp(confirm, pause) ? "%s / %s" : "%s", confirm, pause);
        } else {
            if (!moved(BIND_PAD, pad_rows[r])) continue;
            button_of(pad_rows[r], more, sizeof more);
        }
        patch(36, y, 236, y + 20, ground, 40, more, key_colour(), 16);
    }
}

void draw_replays_keys() {
    const uint32_t ground = MakeColor(0, 0, 0);
    // The picture names V, which makes a video: where none is made (a web page) the line goes without it.
    const bool video = CanMakeVideo() != 0;
    const bool arrows_moved = any_moved(BIND_KEYBOARD, {ACTION_UP, ACTION_DOWN});
    if (!video || arrows_moved || any_moved(BIND_KEYBOARD, {ACTION_SHOT, ACTION_AIMED_SHOT})) {
        char up[32] = "↑", down[32] = "↓", shot[32], back[32], line[200];
        if (arrows_moved) {
            GetBindingName(BIND_KEYBOARD, ACTION_UP, 0, up, 32);
            GetBindingName(BIND_KEYBOARD, ACTION_DOWN, 0, down, 32);
        }
        snprintf(line, sizeof line, "%s%s%s CHOOSE  PGUP PGDN PAGE  %s WATCH%s  S SEND  DEL DELETE  %s BACK",
                 up, arrows_moved ? " " : "", down, keys_of(ACTION_SHOT, shot, 32), video ? "  V VIDEO" : "",
                 keys_of(ACTION_AIMED_SHOT, back, 32));
        patch_line(455, 467, ground, capitals(line), key_colour(), 11);
    }
    if (any_moved(BIND_PAD, {ACTION_SHOT, ACTION_AIMED_SHOT, ACTION_DIAGONAL_SHOT, ACTION_CHANGE_SHOT})) {
        char a[32], b[32], x[32], y[32], line[200];
        snprintf(line, sizeof line, "PAD: %s WATCH  %s SEND  %s DELETE  %s BACK  LB RB PAGE", button_of(ACTION_SHOT, a, 32),
                 button_of(ACTION_DIAGONAL_SHOT, x, 32), button_of(ACTION_CHANGE_SHOT, y, 32),
                 button_of(ACTION_AIMED_SHOT, b, 32));
        patch_line(467, 480, ground, line, pad_colour(), 11);
    }
}

void draw_play_keys() {
    if (!any_moved(BIND_KEYBOARD, {ACTION_SHOT, ACTION_AIMED_SHOT, ACTION_DIAGONAL_SHOT})) return;
    char shot[64], aimed[64], diagonal[64], line[240];
    snprintf(line, sizeof line, "%s SHOT   %s AIMED SHOT (STOCK)   %s DIAGONAL SHOT", keys_of(ACTION_SHOT, shot, 64),
             keys_of(ACTION_AIMED_SHOT, aimed, 64), keys_of(ACTION_DIAGONAL_SHOT, diagonal, 64));
    const int size = 12, width = static_cast<int>(strlen(line)) * size / 2;
    // Over the picture's own line (x 170 to 470) however long the new one is.
    const int left = std::min(170, 320 - width / 2 - 4), right = std::max(470, 320 + width / 2 + 4);
    DrawRectangle(std::max(left, 0), 433, std::min(right, 640), 448, MakeColor(16, 18, 33), 1);
    DrawTextStyled(320 - width / 2, 435, line, MakeColor(0x78, 0x82, 0xA8), 0, size, 6, 0);
}
