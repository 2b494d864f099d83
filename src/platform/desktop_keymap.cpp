// The key map of ReadPadInput: arrows and keypad digits steer, Z X C A and Space are buttons,
// P and Pause pause, R Delete Page Up Page Down S work the replays; pad buttons A B X Y and Start
// likewise (Start confirms and pauses), Back and the shoulders for the replays.
#include "desktop_keymap.h"

namespace {

// Turns keyboard and game pad state into one shared set of PAD_BIT flags, and key events into
// typed text. The keyboard half scans a table of these pairs, the pad half tests the snapshot
// field by field, and both OR their hits together, so a caller can merge the two results the same
// way. Nothing is kept between calls.
struct KeyBinding {
    SDL_Scancode key;
    int bit;
};

// Rows may share a bit, so either key sets it; their order has no effect on the result.
constexpr KeyBinding KEY_MAP[] = {
    {SDL_SCANCODE_DOWN, PAD_BIT_DOWN},   {SDL_SCANCODE_KP_2, PAD_BIT_DOWN},
    {SDL_SCANCODE_LEFT, PAD_BIT_LEFT},   {SDL_SCANCODE_KP_4, PAD_BIT_LEFT},
    {SDL_SCANCODE_RIGHT, PAD_BIT_RIGHT}, {SDL_SCANCODE_KP_6, PAD_BIT_RIGHT},
    {SDL_SCANCODE_UP, PAD_BIT_UP},       {SDL_SCANCODE_KP_8, PAD_BIT_UP},
    {SDL_SCANCODE_Z, PAD_BIT_B1},        {SDL_SCANCODE_X, PAD_BIT_B2},
    {SDL_SCANCODE_C, PAD_BIT_B3},        {SDL_SCANCODE_A, PAD_BIT_B4},
    {SDL_SCANCODE_SPACE, PAD_BIT_B10},
    {SDL_SCANCODE_P, PAD_BIT_PAUSE},     {SDL_SCANCODE_PAUSE, PAD_BIT_PAUSE},
    {SDL_SCANCODE_R, PAD_BIT_REPLAYS},   {SDL_SCANCODE_DELETE, PAD_BIT_DELETE},
    {SDL_SCANCODE_BACKSPACE, PAD_BIT_DELETE},
    {SDL_SCANCODE_PAGEUP, PAD_BIT_PAGE_UP}, {SDL_SCANCODE_PAGEDOWN, PAD_BIT_PAGE_DOWN},
    {SDL_SCANCODE_S, PAD_BIT_SEND},
    {SDL_SCANCODE_HOME, PAD_BIT_HOME},   {SDL_SCANCODE_END, PAD_BIT_END},
    {SDL_SCANCODE_B, PAD_BIT_BOSS},      {SDL_SCANCODE_T, PAD_BIT_TAKE_OVER},
    {SDL_SCANCODE_COMMA, PAD_BIT_STEP_BACK}, {SDL_SCANCODE_PERIOD, PAD_BIT_STEP_ON},
};

}  // namespace

int keyboard_pad_bits(const uint8_t* keys, int key_count) {
    int bits = 0;
    for (const KeyBinding& binding : KEY_MAP) {
        // A scancode beyond a shorter array counts as not held instead of being read out of
        // bounds.
        if (binding.key < key_count && keys[binding.key]) bits |= binding.bit;
    }
    return bits;
}

int game_pad_bits(const PadSnapshot& pad) {
    int bits = 0;
    // The comparison is strict: a quarter is 8192, so 8192 still counts as centred and 8193
    // steers. Opposite directions are not cancelled: stick left with d-pad right gives 0x0002 |
    // 0x0004 = 0x0006.
    if (pad.stick_y > PAD_STICK_QUARTER || pad.dpad_down) bits |= PAD_BIT_DOWN;
    if (pad.stick_x < -PAD_STICK_QUARTER || pad.dpad_left) bits |= PAD_BIT_LEFT;
    if (pad.stick_x > PAD_STICK_QUARTER || pad.dpad_right) bits |= PAD_BIT_RIGHT;
    if (pad.stick_y < -PAD_STICK_QUARTER || pad.dpad_up) bits |= PAD_BIT_UP;
    if (pad.button_a) bits |= PAD_BIT_B1;
    if (pad.button_b) bits |= PAD_BIT_B2;
    if (pad.button_x) bits |= PAD_BIT_B3 | PAD_BIT_TAKE_OVER;
    if (pad.button_y) bits |= PAD_BIT_B4 | PAD_BIT_BOSS;
    if (pad.button_start) bits |= PAD_BIT_B10 | PAD_BIT_PAUSE;
    if (pad.button_back) bits |= PAD_BIT_REPLAYS;
    if (pad.shoulder_left) bits |= PAD_BIT_PAGE_UP | PAD_BIT_STEP_BACK;
    if (pad.shoulder_right) bits |= PAD_BIT_PAGE_DOWN | PAD_BIT_STEP_ON;
    if (pad.trigger_left) bits |= PAD_BIT_HOME;
    if (pad.trigger_right) bits |= PAD_BIT_END;
    return bits;
}

// The text of a text event points into `event` itself, so use or copy it before the event is
// reused.
const char* typed_by(const SDL_Event& event) {
    if (event.type == SDL_TEXTINPUT) return event.text.text;
    if (event.type != SDL_KEYDOWN) return "";
    const SDL_Keysym& key = event.key.keysym;
    switch (key.scancode) {
        case SDL_SCANCODE_BACKSPACE: return "\b";
        case SDL_SCANCODE_RETURN:
        case SDL_SCANCODE_KP_ENTER: return (key.mod & KMOD_ALT) ? "" : "\n";
        case SDL_SCANCODE_ESCAPE: return "\x1b";
        // Printable keys arrive as SDL_TEXTINPUT; returning them here too would type them twice.
        default: return "";
    }
}
