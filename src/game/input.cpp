// The keys of a pass: read once at its start, from the keyboard and pad or from a replay, and
// what the screens before play see of them after a way back between screens.
#include "input.h"

#include "game.h"
#include "kit.h"
#include "state.h"

int32_t pass_pressed = 0;

namespace {

int32_t live_input = 0;
int32_t previous_live_input = 0;

}  // namespace

void read_pass_input() {
    previous_live_input = live_input;
    live_input = ReadPadInput(PAD_SOURCE);
    pass_pressed = live_input & ~previous_live_input;
    // A replay brings the game's keys; the live ones still pause and quit it.
    if (replay_pass < 0) pass_input = live_input;

    if (game_state != arrival_state) arrival_keys = 0;
    arrival_keys &= pass_input;
}

int32_t screen_input() { return pass_input & ~arrival_keys; }

int32_t live_keys() { return live_input; }

void enter_holding_live_keys(int32_t state) {
    pass_input = live_input;
    enter_holding_keys(state);
}

void forget_held_keys() {
    arrival_keys = 0;
    arrival_state = 0;
}

void enter_holding_keys(int32_t state) {
    game_state = state;
    arrival_state = state;
    arrival_keys = pass_input;
}

bool key_repeats(int32_t& held_passes, bool held, int32_t delay, int32_t every) {
    if (!held) {
        held_passes = 0;
        return false;
    }
    const int32_t passes = held_passes++;
    return passes == 0 || (passes >= delay && (passes - delay) % every == 0);
}

namespace {

char key_names[ACTION_COUNT][32];
char button_names[ACTION_COUNT][32];

}  // namespace

const char* key_name(int action) {
    GetBindingName(BIND_KEYBOARD, action, 0, key_names[action], sizeof key_names[action]);
    return key_names[action];
}

const char* pad_button_name(int action) {
    GetBindingName(BIND_PAD, action, 0, button_names[action], sizeof button_names[action]);
    return button_names[action];
}
