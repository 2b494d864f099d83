// The keys of a pass: read once at its start (the live ones, or a replay's), what the screens see
// of them after a way back between screens, a held key's repeat, and the names the screens' hints
// give the keys the player bound.
#pragma once

#include <cstdint>

// Bits pressed this pass: held now, not held the pass before (live keys, also while a replay plays).
extern int32_t pass_pressed;
// Reads this pass's keys: the live ones, or the replay's while one plays. Once per pass.
void read_pass_input();
// The game's input as the screens before play see it: the keys still held from the moment the
// screen was entered by one of the ways back are left out until released.
int32_t screen_input();
// Enters `state` by a way back (stage select to title, options to title...): the keys held now
// do not act on it until released.
void enter_holding_keys(int32_t state);
// The keys held now on the keyboard and pad, whatever a replay plays.
int32_t live_keys();
// Leaves a replay for `state`: the live keys held now do not act on it until released.
void enter_holding_live_keys(int32_t state);
// A replay begins: no key held on a screen before it masks the replay's own.
void forget_held_keys();

// A key held acts on its press, then again every `every` passes once held `delay` passes.
// `held_passes` counts the passes it has been held (the caller keeps it; 0 when released).
bool key_repeats(int32_t& held_passes, bool held, int32_t delay, int32_t every);

// What the screens' hints show for an action: its first key ("Z") or its pad button ("A"), as
// the player bound them. Each action's name stays good until the next call for that action.
const char* key_name(int action);
const char* pad_button_name(int action);
