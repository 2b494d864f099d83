// The key map of ReadPadInput: the keys and pad buttons the player bound to each action (by
// default arrows and keypad digits steer, Z X C A and Space are buttons, P and Pause pause; pad
// A B X Y, Start confirms and pauses), and the fixed keys of the replays (R Delete Page Up Page
// Down S, Home End B T comma period, V I O; Back, the shoulders and the triggers).
#include "keymap.h"

#include <SDL2/SDL_gamecontroller.h>
#include <SDL2/SDL_keyboard.h>

#include "kit.h"
#include "kit_backend.h"

namespace {

// ReadPadInput's bit of each bound action, in the kit's order of actions.
constexpr int ACTION_BITS[ACTION_COUNT] = {PAD_UP, PAD_DOWN, PAD_LEFT,  PAD_RIGHT, PAD_B1,
                                           PAD_B2, PAD_B3,   PAD_B4,    PAD_B10,  PAD_PAUSE};

struct KeyBinding {
    SDL_Scancode key;
    int bit;
};

// The replays' keys are not the player's to bind; a key the player gave an action is that
// action's alone, so R bound to shot does not open the replays too.
constexpr KeyBinding FIXED_KEYS[] = {
    {SDL_SCANCODE_R, PAD_REPLAYS},   {SDL_SCANCODE_DELETE, PAD_DELETE},
    {SDL_SCANCODE_BACKSPACE, PAD_DELETE},
    {SDL_SCANCODE_PAGEUP, PAD_PAGE_UP}, {SDL_SCANCODE_PAGEDOWN, PAD_PAGE_DOWN},
    {SDL_SCANCODE_S, PAD_SEND},
    {SDL_SCANCODE_HOME, PAD_HOME},   {SDL_SCANCODE_END, PAD_END},
    {SDL_SCANCODE_B, PAD_BOSS},      {SDL_SCANCODE_T, PAD_TAKE_OVER},
    {SDL_SCANCODE_COMMA, PAD_STEP_BACK}, {SDL_SCANCODE_PERIOD, PAD_STEP_ON},
    {SDL_SCANCODE_V, PAD_VIDEO},         {SDL_SCANCODE_I, PAD_MARK_IN},
    {SDL_SCANCODE_O, PAD_MARK_OUT},
};

bool button_held(const PadSnapshot& pad, int button) {
    switch (button) {
        case SDL_CONTROLLER_BUTTON_A: return pad.button_a;
        case SDL_CONTROLLER_BUTTON_B: return pad.button_b;
        case SDL_CONTROLLER_BUTTON_X: return pad.button_x;
        case SDL_CONTROLLER_BUTTON_Y: return pad.button_y;
        case SDL_CONTROLLER_BUTTON_BACK: return pad.button_back;
        case SDL_CONTROLLER_BUTTON_START: return pad.button_start;
        case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: return pad.shoulder_left;
        case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return pad.shoulder_right;
        case SDL_CONTROLLER_BUTTON_DPAD_UP: return pad.dpad_up;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return pad.dpad_down;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return pad.dpad_left;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return pad.dpad_right;
        default: return false;
    }
}

}  // namespace

int keyboard_pad_bits(const uint8_t* keys, int key_count) {
    int bits = 0;
    for (int action = 0; action < ACTION_COUNT; ++action) {
        for (int slot = 0; slot < KEYS_PER_ACTION; ++slot) {
            const int key = core_bound_key(action, slot);
            if (key >= 0 && key < key_count && keys[key]) bits |= ACTION_BITS[action];
        }
    }
    for (const KeyBinding& binding : FIXED_KEYS) {
        if (binding.key < key_count && keys[binding.key] && !core_key_bound(binding.key)) bits |= binding.bit;
    }
    return bits;
}

int game_pad_bits(const PadSnapshot& pad) {
    int bits = 0;
    if (pad.stick_y > PAD_STICK_QUARTER) bits |= PAD_DOWN;
    if (pad.stick_x < -PAD_STICK_QUARTER) bits |= PAD_LEFT;
    if (pad.stick_x > PAD_STICK_QUARTER) bits |= PAD_RIGHT;
    if (pad.stick_y < -PAD_STICK_QUARTER) bits |= PAD_UP;
    for (int action = 0; action < ACTION_COUNT; ++action)
        if (button_held(pad, core_bound_button(action))) bits |= ACTION_BITS[action];
    // The replays' buttons stay where they are, beside whatever the player bound there.
    if (pad.button_x) bits |= PAD_TAKE_OVER;
    if (pad.button_y) bits |= PAD_BOSS;
    if (pad.button_back) bits |= PAD_REPLAYS;
    if (pad.shoulder_left) bits |= PAD_PAGE_UP | PAD_STEP_BACK;
    if (pad.shoulder_right) bits |= PAD_PAGE_DOWN | PAD_STEP_ON;
    if (pad.trigger_left) bits |= PAD_HOME;
    if (pad.trigger_right) bits |= PAD_END;
    return bits;
}

bool escape_held() {
    const bool down = SDL_GetKeyboardState(nullptr)[SDL_SCANCODE_ESCAPE] != 0;
    const bool hidden = core_escape_hidden(down);
    return down && !hidden;
}

const char* typed_by(const SDL_Event& event) {
    if (event.type == SDL_TEXTINPUT) return event.text.text;
    if (event.type != SDL_KEYDOWN) return "";
    const SDL_Keysym& key = event.key.keysym;
    switch (key.scancode) {
        case SDL_SCANCODE_BACKSPACE: return "\b";
        case SDL_SCANCODE_RETURN:
        case SDL_SCANCODE_KP_ENTER: return (key.mod & KMOD_ALT) ? "" : "\n";
        case SDL_SCANCODE_ESCAPE: return "\x1b";
        default: return "";
    }
}
