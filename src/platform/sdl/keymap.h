// The key map of ReadPadInput (its bits are kit.h's PAD_*) as pure functions of the keyboard and
// pad state, so it can be checked without a display. Keys count by physical position (scancodes),
// whatever the layout. Shared by the desktop and web backends.
#pragma once

#include <SDL2/SDL_events.h>
#include <SDL2/SDL_scancode.h>

#include <cstdint>

#include "kit.h"

// What the key map needs of one game pad; all zero when none is plugged in.
struct PadSnapshot {
    int16_t stick_x, stick_y;  // left stick, -32768..32767, y grows downward
    bool dpad_up, dpad_down, dpad_left, dpad_right;
    bool button_a, button_b, button_x, button_y, button_start;
    bool button_back, shoulder_left, shoulder_right;
    bool trigger_left, trigger_right;  // pulled beyond half way
};

// A stick counts as pushed only beyond a quarter of its travel from the centre, so a worn
// stick resting slightly off centre does not steer the ship.
constexpr int PAD_STICK_QUARTER = 32768 / 4;

// Bits of the keys held in `keys` (indexed by scancode, `key_count` entries, the shape of
// SDL_GetKeyboardState's array).
int keyboard_pad_bits(const uint8_t* keys, int key_count);
// Bits of the pad's stick, d-pad and buttons.
int game_pad_bits(const PadSnapshot& pad);

// Escape as IsKeyDown gives it: held, unless it belongs to a binding wait. Asked on every call
// of IsKeyDown, since a released Esc ends the hiding.
bool escape_held();

// What a key event types, for TakeTypedText: the text of a text event, '\b' '\n' '\x1b' for a
// press (or repeat) of Backspace, Enter or Escape; "" for anything else. Alt+Enter types nothing:
// it is the fullscreen key.
const char* typed_by(const SDL_Event& event);
