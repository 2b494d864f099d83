// The keys of a pass: read once at its start, from the keyboard and pad or from a replay, and
// what the screens before play see of them after a way back between screens.
#include "kit.h"
#include "shell.h"
#include "state.h"

int32_t pass_pressed = 0;

namespace {

int32_t live_input = 0;
int32_t previous_live_input = 0;
// Keys held when `arrival_state` was entered by a way back; each drops out once released.
int32_t arrival_keys = 0;
int32_t arrival_state = 0;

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

void keep_arrival(int32_t* keys, int32_t* state) {
    *keys = arrival_keys;
    *state = arrival_state;
}

void put_arrival(int32_t keys, int32_t state) {
    arrival_keys = keys;
    arrival_state = state;
}
