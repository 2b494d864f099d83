// The Assists page of the options: the game speed (100 % down to 50 % in steps of 10), the ship's
// hit box drawn over it, and enemy shots drawn with an edge that stands out. Each row says what it
// does, and the page says what a game played with them means for its records. Every change goes
// into settings.ini as the page is left.
#include <cstdio>
#include <cstring>

#include "actors.h"
#include "game.h"
#include "input.h"
#include "kit.h"
#include "menu.h"
#include "play.h"
#include "settings.h"
#include "state.h"

int32_t assists_open = 0;

namespace {

enum AssistRow { SPEED_ROW, HIT_BOX_ROW, SHOT_EDGES_ROW, ASSIST_ROWS };
struct Row {
    const char* name;
    const char* what[2];  // two lines under the rows while it is chosen
};
constexpr Row ROWS[ASSIST_ROWS] = {
    {"Game speed",
     {"Your own games slower: the same game, with more time to play it.",
      "Music and sounds keep their pitch; replays play at full speed."}},
    {"Hit box",
     {"What enemies and their shots hit, drawn over your ship; terrain",
      "counts at its top-left and bottom-right corners only."}},
    {"Shot edges",
     {"Enemy shots edged in black or white, whichever stands out from",
      "what each edge passes over: 3:1 or more on every stage."}},
};
constexpr int NAME_X = 90, VALUE_X = 330;
constexpr int FIRST_ROW_Y = 104, ROW_SPACING = 40;

int32_t row = 0;

void draw_page() {
    DrawImage(0, 0, options_image, 0);
    // A panel of its own over the options' one, as the Controls page has.
    DrawRectangle(30, 64, 610, 382, MakeColor(8, 12, 40), 1);
    DrawRectangle(30, 64, 610, 382, MakeColor(90, 122, 216), 0);
    const uint32_t white = MakeColor(255, 255, 255), yellow = MakeColor(255, 255, 0),
                   blue = MakeColor(150, 210, 255);
    DrawTextStyled(228, 24, "ASSISTS", MakeColor(0, 255, 255), 0, 40, 9, 1);
    for (int n = 0; n < ASSIST_ROWS; ++n) {
        const int y = FIRST_ROW_Y + n * ROW_SPACING;
        const uint32_t colour = row == n ? yellow : white;
        DrawTextStyled(NAME_X, y, ROWS[n].name, colour, 0, 25, 9, 1);
        if (n == SPEED_ROW) {
            // One square a step from 50 % up to the speed, and the speed itself.
            char bar[64] = "", text[16];
            for (int32_t step = SLOWEST_SPEED; step <= FULL_SPEED; step += SPEED_STEP)
                snprintf(bar + strlen(bar), sizeof bar - strlen(bar), "%s", step <= game_speed ? "■" : "□");
            snprintf(text, sizeof text, "%d %%", game_speed);
            DrawTextStyled(VALUE_X, y, bar, colour, 0, 20, 6, 1);
            DrawTextStyled(VALUE_X + 130, y, text, colour, 0, 25, 9, 1);
        } else {
            const int32_t on = n == HIT_BOX_ROW ? show_hit_box : shot_edges;
            DrawTextStyled(VALUE_X, y, on ? "ON" : "OFF", colour, 0, 25, 9, 1);
        }
    }
    DrawTextStyled(NAME_X - 34, FIRST_ROW_Y + row * ROW_SPACING, "●", MakeColor(255, 0, 255), 0, 25, 9, 1);
    DrawTextStyled(60, 232, ROWS[row].what[0], white, 0, 16, 6, 0);
    DrawTextStyled(60, 254, ROWS[row].what[1], white, 0, 16, 6, 0);
    // What playing with them means, in the assists' blue.
    DrawTextStyled(60, 300, "A game played with any assist on says so in its replay; its", blue, 0, 16, 6, 0);
    DrawTextStyled(60, 322, "best score is kept apart, and a board ranks it on a list of", blue, 0, 16, 6, 0);
    DrawTextStyled(60, 344, "assisted games.", blue, 0, 16, 6, 0);

    DrawTextStyled(96, 408, "Up/Down choose   Left/Right change", white, 0, 16, 6, 1);
    char back[96];
    snprintf(back, sizeof back, "%s (pad %s) or %s: back to the options", key_name(ACTION_CONFIRM),
             pad_button_name(ACTION_CONFIRM), key_name(ACTION_AIMED_SHOT));
    DrawTextStyled(96, 432, back, white, 0, 16, 6, 1);
}

void change_row(int32_t side) {
    if (row == SPEED_ROW) {
        const int32_t next = game_speed + side * SPEED_STEP;
        if (next >= SLOWEST_SPEED && next <= FULL_SPEED) game_speed = next;
    } else {
        int32_t& on = row == HIT_BOX_ROW ? show_hit_box : shot_edges;
        on = 1 - on;
    }
}

}  // namespace

void open_assists() {
    assists_open = 1;
    row = 0;
}

void assists_screen() {
    const int32_t pressed = pass_pressed & screen_input();
    if (pressed & PAD_DOWN) row = (row + 1) % ASSIST_ROWS;
    if (pressed & PAD_UP) row = (row + ASSIST_ROWS - 1) % ASSIST_ROWS;
    // On the press only: a held key must not run the speed down or flicker a switch.
    if (pressed & (PAD_LEFT | PAD_RIGHT)) change_row(pressed & PAD_RIGHT ? 1 : -1);
    if (pressed & (PAD_B2 | PAD_B10)) {
        assists_open = 0;
        save_settings();
        enter_holding_keys(game_state);
    }
    draw_page();
}
