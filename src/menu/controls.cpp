// The Controls page of the options: each action with its two keys and its pad button. A cell
// chosen waits for the next key or button, which is bound there (swapped with the action that
// had it); Esc keeps the old one. Every change goes into settings.ini at once.
#include <cstdio>

#include "game.h"
#include "input.h"
#include "kit.h"
#include "menu.h"
#include "play.h"
#include "settings.h"
#include "state.h"

// Runs one menu page as a small state machine, stepped once per pass by options_screen while
// controls_open is set. open_controls puts the cursor and state back to the start; controls_screen
// then either polls a binding wait or turns fresh presses into moves, edits and resets, and both
// paths end in draw_page. The drawing code changes no state: it reads the cursor, the wait flag
// and the message, and asks the input layer for current names and the dead zone. The bindings
// themselves are held by that layer, so no copy here can go stale.
int32_t controls_open = 0;

namespace {

const char* const ACTION_NAMES[ACTION_COUNT] = {"Up",          "Down",          "Left",         "Right",   "Shot",
                                                "Aimed shot", "Diagonal shot", "Change shot", "Confirm", "Pause"};
// The stick's dead zone, then the resets, below the actions.
constexpr int DEAD_ZONE_ROW = ACTION_COUNT, RESET_ROW = ACTION_COUNT + 1, ROWS = RESET_ROW + 1;
constexpr int DEAD_ZONE_STEP = 5, DEAD_ZONE_MOST = 90;  // percent
constexpr int COLUMNS = 3;  // key, second key, pad button
constexpr int NAME_X = 70, COLUMN_X[COLUMNS] = {250, 370, 490};
constexpr int FIRST_ROW_Y = 92, ROW_SPACING = 24;

// The column survives moves between rows, so going down a column stays in it. While waiting is 1
// the cursor stands still, because the pending binding belongs to that cell.
int32_t row = 0, column = 0;
int32_t waiting = 0;
const char* message = "";

// Columns 0 and 1 are both keyboard, so there the column doubles as the key slot; the pad has one
// slot, and callers pass 0 for it.
int device_of(int32_t at_column) { return at_column == 2 ? BIND_PAD : BIND_KEYBOARD; }

// The row below or above, round from the last to the first.
int32_t next_row(int32_t from, int32_t step) { return (from + step + ROWS) % ROWS; }

// An answer of 0, a binding that succeeded, falls to the default and so clears the message line.
const char* refusal(int answer) {
    switch (answer) {
        case BIND_FIXED: return "Esc and F11 stay the game's own keys";
        case BIND_TAKEN: return "That would leave an action without a key";
        case BIND_UNKNOWN: return "The game does not read that button";
        case BIND_CANCELLED: return "Kept as it was";
        default: return "";
    }
}

// An empty binding shows as a grey dash even when chosen; only the box then marks the cursor.
void draw_cell(int x, int y, const char* text, bool chosen) {
    if (chosen) DrawRectangle(x - 6, y - 2, x + 112, y + 20, MakeColor(60, 40, 120), 1);
    const uint32_t colour = chosen ? MakeColor(255, 255, 0) : MakeColor(255, 255, 255);
    DrawTextStyled(x, y, text[0] ? text : "-", text[0] ? colour : MakeColor(120, 120, 140), 0, 16, 6, 1);
}

void draw_page() {
    DrawImage(0, 0, options_image, 0);
    // A panel of its own over the options' one: the page has twice the rows.
    DrawRectangle(30, 64, 610, 382, MakeColor(8, 12, 40), 1);
    DrawRectangle(30, 64, 610, 382, MakeColor(90, 122, 216), 0);
    const uint32_t white = MakeColor(255, 255, 255), soft = MakeColor(150, 170, 220);
    DrawTextStyled(210, 24, "CONTROLS", MakeColor(0, 255, 255), 0, 40, 9, 1);
    DrawTextStyled(COLUMN_X[0], 70, "Keys", soft, 0, 14, 6, 0);
    DrawTextStyled(COLUMN_X[2], 70, "Pad", soft, 0, 14, 6, 0);
    for (int action = 0; action < ACTION_COUNT; ++action) {
        // Row 3, for example, lies at 92 + 3 * 24 = 164. The dead zone, the reset row and the
        // cursor mark use the same sum.
        const int y = FIRST_ROW_Y + action * ROW_SPACING;
        const bool on_row = row == action;
        DrawTextStyled(NAME_X, y, ACTION_NAMES[action], on_row ? MakeColor(255, 255, 0) : white, 0, 16, 6, 1);
        for (int at = 0; at < COLUMNS; ++at) {
            char name[40];
            GetBindingName(device_of(at), action, at == 2 ? 0 : at, name, sizeof name);
            const bool chosen = on_row && column == at;
            draw_cell(COLUMN_X[at], y, chosen && waiting ? "?" : name, chosen);
        }
    }
    const int zone_y = FIRST_ROW_Y + DEAD_ZONE_ROW * ROW_SPACING;
    const bool on_zone = row == DEAD_ZONE_ROW;
    char zone[16];
    snprintf(zone, sizeof zone, "%d %%", GetPadDeadZone());
    DrawTextStyled(NAME_X, zone_y, "Stick dead zone", on_zone ? MakeColor(255, 255, 0) : white, 0, 16, 6, 1);
    if (on_zone) DrawTextStyled(COLUMN_X[0], zone_y + 2, "Left / Right", soft, 0, 14, 6, 0);
    draw_cell(COLUMN_X[2], zone_y, zone, on_zone);
    const int reset_y = FIRST_ROW_Y + RESET_ROW * ROW_SPACING;
    const bool on_reset = row == RESET_ROW;
    // Columns 0 and 1 both mean the keyboard here, so one box spans them, from 244 to 482.
    if (on_reset && column < 2) DrawRectangle(COLUMN_X[0] - 6, reset_y - 2, COLUMN_X[1] + 112, reset_y + 20, MakeColor(60, 40, 120), 1);
    if (on_reset && column == 2) DrawRectangle(COLUMN_X[2] - 6, reset_y - 2, COLUMN_X[2] + 112, reset_y + 20, MakeColor(60, 40, 120), 1);
    DrawTextStyled(NAME_X, reset_y, "Reset to defaults", on_reset ? MakeColor(255, 255, 0) : white, 0, 16, 6, 1);
    DrawTextStyled(COLUMN_X[0], reset_y, "Keyboard", on_reset && column < 2 ? MakeColor(255, 255, 0) : white, 0, 16, 6, 1);
    DrawTextStyled(COLUMN_X[2], reset_y, "Pad", on_reset && column == 2 ? MakeColor(255, 255, 0) : white, 0, 16, 6, 1);
    DrawTextStyled(NAME_X - 26, FIRST_ROW_Y + row * ROW_SPACING, "●", MakeColor(255, 0, 255), 0, 16, 9, 1);

    char line[160];
    if (waiting) {
        // A wait starts only on an action row, so row is a valid index into the names here.
        snprintf(line, sizeof line, "Press the new %s for %s   (Esc: keep it)", column == 2 ? "pad button" : "key",
                 ACTION_NAMES[row]);
        DrawTextStyled(96, 412, line, MakeColor(255, 255, 0), 0, 16, 6, 1);
        return;
    }
    if (message[0]) DrawTextStyled(96, 393, message, MakeColor(255, 160, 60), 0, 14, 6, 0);
    snprintf(line, sizeof line, "Arrows choose   %s: bind   %s or %s: back", key_name(ACTION_SHOT),
             key_name(ACTION_AIMED_SHOT), key_name(ACTION_CONFIRM));
    DrawTextStyled(96, 412, line, white, 0, 16, 6, 1);
    DrawTextStyled(96, 432, "A key another action has swaps with it", soft, 0, 14, 6, 0);
}

}  // namespace

void open_controls() {
    controls_open = 1;
    row = 0;
    column = 0;
    waiting = 0;
    message = "";
}

void controls_screen() {
    // No page keys are read during a wait: the next press belongs to the binding.
    if (waiting) {
        const int answer = BindingWaitResult();
        if (answer != BIND_WAITING) {
            waiting = 0;
            message = refusal(answer);
            // Only 0 means the bindings changed; a refusal or Esc leaves nothing to write.
            if (answer == 0) save_settings();
            // The key just bound is still held: it must not act on the page too.
            enter_holding_keys(game_state);
        }
        draw_page();
        return;
    }
    // Fresh presses only, so a held key moves the cursor a single step.
    const int32_t pressed = pass_pressed & screen_input();
    if (pressed & PAD_DOWN) row = next_row(row, 1);
    if (pressed & PAD_UP) row = next_row(row, -1);
    // Tested after the move, so Down and Right in one pass act on the row just reached.
    if (row == DEAD_ZONE_ROW && (pressed & (PAD_LEFT | PAD_RIGHT))) {
        // How far the stick moves before it counts, in steps of 5 %.
        const int zone = GetPadDeadZone() + (pressed & PAD_RIGHT ? DEAD_ZONE_STEP : -DEAD_ZONE_STEP);
        // A step past either end is dropped, not clamped: 90 + 5 = 95 leaves 90, and nothing is
        // saved.
        if (zone >= 0 && zone <= DEAD_ZONE_MOST && SetPadDeadZone(zone) == 0) save_settings();
    } else {
        if (pressed & PAD_RIGHT) column = (column + 1) % COLUMNS;
        // Adding COLUMNS - 1 keeps the sum from going negative: from column 0 it gives 2 % 3 = 2.
        if (pressed & PAD_LEFT) column = (column + COLUMNS - 1) % COLUMNS;
    }
    // Cleared before the shot key is handled, so a message set below survives this pass.
    if (pressed & (PAD_DOWN | PAD_UP | PAD_LEFT | PAD_RIGHT)) message = "";
    if (pressed & PAD_B1) {
        if (row == DEAD_ZONE_ROW) {
            // Left and Right change it.
        } else if (row == RESET_ROW) {
            // Resets one device only, the one whose column the cursor is in.
            ResetBindings(device_of(column));
            save_settings();
            message = column == 2 ? "The pad's buttons are as they came" : "The keys are as they came";
        } else if (StartBindingWait(device_of(column), row, column == 2 ? 0 : column) == 0) {
            waiting = 1;
            message = "";
        }
    } else if (pressed & (PAD_B2 | PAD_B10)) {
        controls_open = 0;
        // Without this, the key that closed the page could also act on the options screen, where
        // the same keys go back to the title.
        enter_holding_keys(game_state);
    }
    draw_page();
}
