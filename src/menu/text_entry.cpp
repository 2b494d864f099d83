// A line of text typed on the keyboard: the player's name for the board, the board's address.
// While it is open the screen under it reads no keys (the letters typed are keys too); Enter
// ends it, Escape drops it, and the keys still held then do not act on the screen.
// A pad enters it the arcade way: Up/Down turn the letter under the cursor, Left/Right move it,
// the confirm button keeps the line, the aimed-shot button deletes (and on an empty line leaves
// it as it was). Only the pads are read for that: the keyboard's arrows and letters type.
#include <cstdio>
#include <cstring>

#include "game.h"
#include "input.h"
#include "kit.h"
#include "menu.h"
#include "state.h"

namespace {

char line[TEXT_ENTRY_BYTES];
int32_t length = 0;
int32_t limit = 0;
int32_t open_now = 0;
int32_t escape_swallowed = 0;  // the Escape that closed a line is held: it quits nothing
int (*allowed)(int character) = nullptr;

// The letters Up and Down turn through, in the order a player looks for them; the field's own
// rule keeps those it takes.
const char LETTER_ORDER[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 -_.:/"
    "!\"#$%&'()*+,;<=>?@[\\]^`{|}~";
char letters[sizeof LETTER_ORDER];
int32_t letter_count = 0;
int32_t cursor = 0;       // the pad's place in the line: 0 .. length (length: a new letter)
int32_t pad_held = 0;     // the pads' keys of the last pass: a press acts once
int32_t pad_used = 0;     // the pad opened the line or entered in it last: its letter box is shown
int32_t held_passes = 0;  // of a direction held, for its repeat
constexpr int32_t REPEAT_DELAY = 20, REPEAT_EVERY = 6;  // passes, as the options' rows
constexpr int32_t PAD_TURNS = PAD_UP | PAD_DOWN | PAD_LEFT | PAD_RIGHT;

int32_t letter_index(char c) {
    for (int32_t n = 0; n < letter_count; ++n)
        if (letters[n] == c) return n;
    return -1;
}

// Up or Down on the cursor's letter; at the end of the line it starts a new one.
void turn_letter(int32_t step) {
    if (letter_count == 0) return;
    if (cursor == length) {
        if (length >= limit) return;
        line[length++] = letters[step > 0 ? 0 : letter_count - 1];
        line[length] = 0;
        return;
    }
    const int32_t at = letter_index(line[cursor]);
    line[cursor] = letters[at < 0 ? 0 : (at + step + letter_count) % letter_count];
}

void delete_letter() {
    if (cursor < length) {
        memmove(line + cursor, line + cursor + 1, static_cast<size_t>(length - cursor));
    } else {
        line[length - 1] = 0;
        cursor = length - 1;
    }
    --length;
}

// A direction acts on its press, then again and again while held; another pressed starts anew.
int32_t repeated(int32_t held, int32_t pressed) {
    const int32_t turn = held & PAD_TURNS;
    if (pressed & PAD_TURNS) held_passes = 0;
    return key_repeats(held_passes, turn != 0, REPEAT_DELAY, REPEAT_EVERY) ? turn : 0;
}

int end_entry(int ended, bool by_escape) {
    open_now = 0;
    escape_swallowed = by_escape;
    enter_holding_keys(game_state);
    return ended;
}

// This pass's keys of the pads: TEXT_TYPING, or how the line ended.
int take_pad() {
    const int32_t held = ReadPadInput(PAD_SOURCE_PADS);
    const int32_t pressed = held & ~pad_held;
    pad_held = held;
    if (pressed & PAD_B10) return end_entry(TEXT_DONE, false);
    if (pressed & PAD_B2) {
        if (length == 0) return end_entry(TEXT_CANCELLED, false);
        delete_letter();
        pad_used = 1;
    }
    const int32_t turn = repeated(held, pressed);
    if (turn) pad_used = 1;
    if (turn & PAD_UP) turn_letter(1);
    if (turn & PAD_DOWN) turn_letter(-1);
    if ((turn & PAD_RIGHT) && cursor < length && cursor < limit - 1) ++cursor;
    if ((turn & PAD_LEFT) && cursor > 0) --cursor;
    return TEXT_TYPING;
}

}  // namespace

void begin_text_entry(const char* start, int most, int (*accepts)(int character)) {
    limit = most < TEXT_ENTRY_BYTES - 1 ? most : TEXT_ENTRY_BYTES - 1;
    allowed = accepts;
    snprintf(line, sizeof line, "%.*s", limit, start);
    length = static_cast<int32_t>(strlen(line));
    open_now = 1;
    letter_count = 0;
    for (const char* c = LETTER_ORDER; *c; ++c)
        if (allowed(static_cast<unsigned char>(*c))) letters[letter_count++] = *c;
    cursor = length < limit ? length : limit - 1;
    pad_held = ReadPadInput(PAD_SOURCE_PADS);  // the button that opened the line is still down
    pad_used = pad_held != 0;  // opened with the pad: it is shown how the pad enters it
    held_passes = 0;
    char stale[64];
    TakeTypedText(stale, sizeof stale);  // the key that opened the line typed itself too
}

int text_entry_pass() {
    if (!open_now) return TEXT_CANCELLED;
    char typed[160];
    TakeTypedText(typed, sizeof typed);
    for (const char* at = typed; *at; ++at) {
        const int c = static_cast<unsigned char>(*at);
        if (c == '\n' || c == 0x1b) return end_entry(c == '\n' ? TEXT_DONE : TEXT_CANCELLED, c == 0x1b);
        if (c == '\b') {
            if (length > 0) line[--length] = 0;
        } else if (c < 128 && length < limit && allowed(c)) {
            // Only the characters the field takes: others (and all beyond ASCII) are left out.
            line[length++] = static_cast<char>(c);
            line[length] = 0;
        }
        // The keyboard types at the end: the pad goes on from there.
        cursor = length < limit ? length : limit - 1;
        pad_used = 0;
    }
    return take_pad();
}

const char* text_entry() { return line; }

int typing_text() { return open_now; }

void hold_escape() { escape_swallowed = 1; }

int escape_quits() {
    if (!IsKeyDown(KEY_ESCAPE)) {
        escape_swallowed = 0;
        return 0;
    }
    return !open_now && !escape_swallowed;
}

void draw_text_entry(int x, int y, int width, const char* label) {
    DrawRectangle(x, y, x + width, y + 58, MakeColor(0, 0, 40), 1);
    DrawRectangle(x, y, x + width, y + 58, MakeColor(255, 0, 255), 0);
    // Once the pad enters the line, the label gives way to how, with the buttons the player bound.
    char how[128];
    if (pad_used)
        snprintf(how, sizeof how, "Pad: Up/Down letter  Left/Right move  %s keeps it  %s deletes",
                 pad_button_name(ACTION_CONFIRM), pad_button_name(ACTION_AIMED_SHOT));
    DrawTextStyled(x + 10, y + 6, pad_used ? how : label, MakeColor(150, 170, 220), 0, 14, 6, 0);
    DrawRectangle(x + 10, y + 26, x + width - 10, y + 50, MakeColor(20, 20, 70), 1);
    if (pad_used) {
        // The letter the pad turns, in a box of its own; half-width characters are 8 pixels wide.
        const int left = x + 15 + 8 * cursor;
        DrawRectangle(left, y + 28, left + 10, y + 48, MakeColor(0, 90, 140), 1);
        DrawRectangle(left, y + 28, left + 10, y + 48, MakeColor(0, 255, 255), 0);
    }
    DrawTextStyled(x + 16, y + 29, line, MakeColor(255, 255, 0), 0, 16, 6, 0);
    // A cursor after the text, blinking twice a second; half-width characters are 8 pixels wide.
    if (!pad_used && frame_counter / 15 % 2 == 0) {
        const int end = x + 16 + 8 * length;
        DrawRectangle(end + 1, y + 29, end + 3, y + 47, MakeColor(255, 255, 0), 1);
    }
}
