// A line of text typed on the keyboard: the player's name for the board, the board's address.
// While it is open the screen under it reads no keys (the letters typed are keys too); Enter
// ends it, Escape drops it, and the keys still held then do not act on the screen.
#include <cstdio>
#include <cstring>

#include "kit.h"
#include "shell.h"
#include "state.h"

namespace {

char line[TEXT_ENTRY_BYTES];
int32_t length = 0;
int32_t limit = 0;
int32_t open_now = 0;
int32_t escape_swallowed = 0;  // the Escape that closed a line is held: it quits nothing
int (*allowed)(int character) = nullptr;

}  // namespace

void begin_text_entry(const char* start, int most, int (*accepts)(int character)) {
    limit = most < TEXT_ENTRY_BYTES - 1 ? most : TEXT_ENTRY_BYTES - 1;
    allowed = accepts;
    snprintf(line, sizeof line, "%.*s", limit, start);
    length = static_cast<int32_t>(strlen(line));
    open_now = 1;
    char stale[64];
    TakeTypedText(stale, sizeof stale);  // the key that opened the line typed itself too
}

int text_entry_pass() {
    if (!open_now) return TEXT_CANCELLED;
    char typed[160];
    TakeTypedText(typed, sizeof typed);
    for (const char* at = typed; *at; ++at) {
        const int c = static_cast<unsigned char>(*at);
        if (c == '\n' || c == 0x1b) {
            open_now = 0;
            escape_swallowed = c == 0x1b;
            enter_holding_keys(game_state);
            return c == '\n' ? TEXT_DONE : TEXT_CANCELLED;
        }
        if (c == '\b') {
            if (length > 0) line[--length] = 0;
        } else if (c < 128 && length < limit && allowed(c)) {
            // Only the characters the field takes: others (and all beyond ASCII) are left out.
            line[length++] = static_cast<char>(c);
            line[length] = 0;
        }
    }
    return TEXT_TYPING;
}

const char* text_entry() { return line; }

int typing_text() { return open_now; }

int escape_quits() {
    if (!IsKeyDown(1)) {
        escape_swallowed = 0;
        return 0;
    }
    return !open_now && !escape_swallowed;
}

void draw_text_entry(int x, int y, int width, const char* label) {
    DrawRectangle(x, y, x + width, y + 58, MakeColor(0, 0, 40), 1);
    DrawRectangle(x, y, x + width, y + 58, MakeColor(255, 0, 255), 0);
    DrawTextStyled(x + 10, y + 6, label, MakeColor(150, 170, 220), 0, 14, 6, 0);
    DrawRectangle(x + 10, y + 26, x + width - 10, y + 50, MakeColor(20, 20, 70), 1);
    DrawTextStyled(x + 16, y + 29, line, MakeColor(255, 255, 0), 0, 16, 6, 0);
    // A cursor after the text, blinking twice a second; half-width characters are 8 pixels wide.
    if (frame_counter / 15 % 2 == 0) {
        const int end = x + 16 + 8 * length;
        DrawRectangle(end + 1, y + 29, end + 3, y + 47, MakeColor(255, 255, 0), 1);
    }
}
