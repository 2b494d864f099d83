// The key map of ReadPadInput as pure functions of the keyboard and pad state, so it can be
// checked without a display. Keys count by physical position (scancodes), whatever the layout.
#pragma once

#include <SDL2/SDL_events.h>
#include <SDL2/SDL_scancode.h>

#include <cstdint>

// The bits ReadPadInput reports (the game knows them as PAD_DOWN ... PAD_B10).
enum PadBit : int {
    PAD_BIT_DOWN = 0x0001,
    PAD_BIT_LEFT = 0x0002,
    PAD_BIT_RIGHT = 0x0004,
    PAD_BIT_UP = 0x0008,
    PAD_BIT_B1 = 0x0010,
    PAD_BIT_B2 = 0x0020,
    PAD_BIT_B3 = 0x0040,
    PAD_BIT_B4 = 0x0080,
    PAD_BIT_REPLAYS = 0x0100,    // R, the pad's Back
    PAD_BIT_DELETE = 0x0200,     // Delete, Backspace
    PAD_BIT_PAGE_UP = 0x0400,    // Page Up, the pad's left shoulder
    PAD_BIT_PAGE_DOWN = 0x0800,  // Page Down, the pad's right shoulder
    PAD_BIT_SEND = 0x1000,       // S: a replay to the board
    PAD_BIT_B10 = 0x2000,
    PAD_BIT_PAUSE = 0x4000,  // P, Pause, the pad's Start (which is also B10)
    // Watching a replay:
    PAD_BIT_HOME = 0x10000,       // Home, the pad's left trigger
    PAD_BIT_END = 0x20000,        // End, the pad's right trigger
    PAD_BIT_BOSS = 0x40000,       // B, the pad's Y
    PAD_BIT_STEP_BACK = 0x80000,  // comma, the pad's left shoulder
    PAD_BIT_STEP_ON = 0x100000,   // period, the pad's right shoulder
    PAD_BIT_TAKE_OVER = 0x200000, // T, the pad's X
};

// Parts of ReadPadInput's source argument: 0x1001 asks for both. The pads' part reads every
// pad plugged in.
constexpr int PAD_SOURCE_KEYBOARD = 0x1000;
constexpr int PAD_SOURCE_PAD_1 = 0x0001;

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

// What a key event types, for TakeTypedText: the text of a text event, '\b' '\n' '\x1b' for a
// press (or repeat) of Backspace, Enter or Escape; "" for anything else. Alt+Enter types nothing:
// it is the fullscreen key.
const char* typed_by(const SDL_Event& event);
