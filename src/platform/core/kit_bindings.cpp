// Kit core: the player's keys and pad buttons for the actions of play and the screens before it.
// Two keyboard keys (SDL scancodes: positions, whatever the layout) and one pad button (an SDL
// game controller button) per action, as settings.ini and the Controls page set them. Every
// change is checked whole: never one key on two actions, never an action without a key.
#include <SDL2/SDL_gamecontroller.h>
#include <SDL2/SDL_keyboard.h>

#include <cstdio>
#include <cstring>

#include "kit.h"
#include "kit_backend.h"

namespace {

constexpr int NONE = -1;  // an empty slot (the second key of most actions)

struct Binding {
    int keys[ACTION_COUNT][KEYS_PER_ACTION];
    int buttons[ACTION_COUNT];
};

const Binding DEFAULTS = {
    {{SDL_SCANCODE_UP, SDL_SCANCODE_KP_8},
     {SDL_SCANCODE_DOWN, SDL_SCANCODE_KP_2},
     {SDL_SCANCODE_LEFT, SDL_SCANCODE_KP_4},
     {SDL_SCANCODE_RIGHT, SDL_SCANCODE_KP_6},
     {SDL_SCANCODE_Z, NONE},
     {SDL_SCANCODE_X, NONE},
     {SDL_SCANCODE_C, NONE},
     {SDL_SCANCODE_A, NONE},
     {SDL_SCANCODE_SPACE, NONE},
     {SDL_SCANCODE_P, SDL_SCANCODE_PAUSE}},
    {SDL_CONTROLLER_BUTTON_DPAD_UP, SDL_CONTROLLER_BUTTON_DPAD_DOWN, SDL_CONTROLLER_BUTTON_DPAD_LEFT,
     SDL_CONTROLLER_BUTTON_DPAD_RIGHT, SDL_CONTROLLER_BUTTON_A, SDL_CONTROLLER_BUTTON_B, SDL_CONTROLLER_BUTTON_X,
     SDL_CONTROLLER_BUTTON_Y, SDL_CONTROLLER_BUTTON_START, SDL_CONTROLLER_BUTTON_START},
};

Binding bound = DEFAULTS;

const char* const ACTION_WORDS[ACTION_COUNT] = {"up",         "down",          "left",         "right",   "shot",
                                                "aimed_shot", "diagonal_shot", "change_shot", "confirm", "pause"};

// The buttons the pad reader passes on, with the names the screens show for them.
struct ButtonName {
    int button;
    const char* shown;
};
constexpr ButtonName PAD_BUTTONS[] = {
    {SDL_CONTROLLER_BUTTON_A, "A"},
    {SDL_CONTROLLER_BUTTON_B, "B"},
    {SDL_CONTROLLER_BUTTON_X, "X"},
    {SDL_CONTROLLER_BUTTON_Y, "Y"},
    {SDL_CONTROLLER_BUTTON_BACK, "Back"},
    {SDL_CONTROLLER_BUTTON_START, "Start"},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, "LB"},
    {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, "RB"},
    {SDL_CONTROLLER_BUTTON_DPAD_UP, "D-pad up"},
    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, "D-pad down"},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, "D-pad left"},
    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, "D-pad right"},
};

const char* shown_button(int button) {
    for (const ButtonName& name : PAD_BUTTONS)
        if (name.button == button) return name.shown;
    return nullptr;
}

// Esc quits and F11 switches the window: they stay the game's own.
bool fixed_key(int key) { return key == SDL_SCANCODE_ESCAPE || key == SDL_SCANCODE_F11; }

// Confirm is read on the screens and pause in play only: on the pad they share Start by default.
bool may_share(int device, int a, int b) {
    return device == BIND_PAD && ((a == ACTION_CONFIRM && b == ACTION_PAUSE) || (a == ACTION_PAUSE && b == ACTION_CONFIRM));
}

bool action_has_key(const Binding& table, int action) {
    for (int key : table.keys[action])
        if (key != NONE) return true;
    return false;
}

// The first action after `action` holding a key or button of `action`'s, or -1.
int clash_of(const Binding& table, int device, int action) {
    for (int other = 0; other < ACTION_COUNT; ++other) {
        if (other == action || may_share(device, action, other)) continue;
        if (device == BIND_PAD) {
            if (table.buttons[other] == table.buttons[action]) return other;
            continue;
        }
        for (int mine : table.keys[action])
            for (int theirs : table.keys[other])
                if (mine != NONE && mine == theirs) return other;
    }
    return -1;
}

bool whole(const Binding& table, int device) {
    for (int action = 0; action < ACTION_COUNT; ++action) {
        if (device == BIND_KEYBOARD && !action_has_key(table, action)) return false;
        if (clash_of(table, device, action) >= 0) return false;
    }
    return true;
}

// One key or button name into its code: the key's scancode or the button, or -1.
int code_of(int device, const char* name) {
    if (device == BIND_PAD) {
        const SDL_GameControllerButton button = SDL_GameControllerGetButtonFromString(name);
        return shown_button(button) ? button : -1;
    }
    const SDL_Scancode key = SDL_GetScancodeFromName(name);
    return key == SDL_SCANCODE_UNKNOWN ? -1 : key;
}

// Reads settings.ini's text of one action into `out` (its two keys, or its button).
// A comma leading an item is the comma key itself: "Z,," is Z and comma.
int parse(int device, const char* text, int out[KEYS_PER_ACTION]) {
    out[0] = out[1] = NONE;
    const int most = device == BIND_PAD ? 1 : KEYS_PER_ACTION;
    int count = 0;
    const char* at = text;
    while (*at) {
        while (*at == ' ') ++at;
        if (!*at) break;
        char name[40];
        size_t length = *at == ',' ? 1 : strcspn(at, ",");
        if (length >= sizeof name) return BIND_UNKNOWN;
        memcpy(name, at, length);
        while (length > 1 && name[length - 1] == ' ') --length;
        name[length] = 0;
        at += *at == ',' ? 1 : strcspn(at, ",");
        if (*at == ',') ++at;
        const int code = code_of(device, name);
        if (code < 0) return BIND_UNKNOWN;
        if (device == BIND_KEYBOARD && fixed_key(code)) return BIND_FIXED;
        if (count == 1 && out[0] == code) continue;  // "Z,Z" is Z
        if (count == most) return BIND_TOO_MANY;
        out[count++] = code;
    }
    return count == 0 ? BIND_NO_KEY : 0;
}

void put(Binding& table, int device, int action, const int codes[KEYS_PER_ACTION]) {
    if (device == BIND_PAD) {
        table.buttons[action] = codes[0];
        return;
    }
    table.keys[action][0] = codes[0];
    table.keys[action][1] = codes[1];
}

const int* codes_of(const Binding& table, int device, int action) {
    return device == BIND_PAD ? &table.buttons[action] : table.keys[action];
}

// Waiting for the press that binds a slot (the Controls page).
int waiting_device = -1, waiting_action = 0, waiting_slot = 0;
int wait_result = 0;
bool escape_swallowed = false;

}  // namespace

const char* ActionWord(int action) { return action >= 0 && action < ACTION_COUNT ? ACTION_WORDS[action] : ""; }

int GetBinding(int device, int action, char* out, int size) {
    if (size <= 0) return 0;
    out[0] = 0;
    if (action < 0 || action >= ACTION_COUNT) return 0;
    if (device == BIND_PAD)
        return snprintf(out, size, "%s", SDL_GameControllerGetStringForButton(
                                             static_cast<SDL_GameControllerButton>(bound.buttons[action])));
    int length = 0;
    for (int key : bound.keys[action]) {
        if (key == NONE) continue;
        length += snprintf(out + length, size - length, "%s%s", length ? "," : "",
                           SDL_GetScancodeName(static_cast<SDL_Scancode>(key)));
        if (length >= size) return size - 1;
    }
    return length;
}

int GetBindingName(int device, int action, int slot, char* out, int size) {
    if (size <= 0) return 0;
    out[0] = 0;
    if (action < 0 || action >= ACTION_COUNT || slot < 0 || slot >= KEYS_PER_ACTION) return 0;
    if (device == BIND_PAD) return slot == 0 ? snprintf(out, size, "%s", shown_button(bound.buttons[action])) : 0;
    const int key = bound.keys[action][slot];
    return key == NONE ? 0 : snprintf(out, size, "%s", SDL_GetScancodeName(static_cast<SDL_Scancode>(key)));
}

int SetBindings(int device, const char* const texts[ACTION_COUNT], int answers[ACTION_COUNT]) {
    Binding table = bound;
    bool from_text[ACTION_COUNT] = {};
    for (int action = 0; action < ACTION_COUNT; ++action) {
        put(table, device, action, codes_of(DEFAULTS, device, action));
        answers[action] = 0;
        if (!texts[action]) continue;
        int codes[KEYS_PER_ACTION];
        answers[action] = parse(device, texts[action], codes);
        if (answers[action] != 0) continue;
        put(table, device, action, codes);
        from_text[action] = true;
    }
    // A clash sends an action set by text back to its default, the later one when both were;
    // all defaults never clash, so this ends.
    for (bool again = true; again;) {
        again = false;
        for (int action = ACTION_COUNT - 1; action >= 0 && !again; --action) {
            const int other = clash_of(table, device, action);
            if (other < 0) continue;
            const int back = from_text[action] ? action : other;
            put(table, device, back, codes_of(DEFAULTS, device, back));
            from_text[back] = false;
            answers[back] = BIND_TAKEN;
            again = true;
        }
    }
    bound = table;
    return 0;
}

int BindCode(int device, int action, int slot, int code) {
    if (action < 0 || action >= ACTION_COUNT || slot < 0 || slot >= (device == BIND_PAD ? 1 : KEYS_PER_ACTION))
        return BIND_UNKNOWN;
    if (device == BIND_PAD ? !shown_button(code) : (code <= 0 || code >= SDL_NUM_SCANCODES)) return BIND_UNKNOWN;
    if (device == BIND_KEYBOARD && fixed_key(code)) return BIND_FIXED;
    Binding table = bound;
    int* const mine = device == BIND_PAD ? &table.buttons[action] : &table.keys[action][slot];
    const int before = *mine;
    if (before == code) return 0;
    // The action that had the key takes the one it replaces.
    for (int other = 0; other < ACTION_COUNT; ++other) {
        if (device == BIND_PAD) {
            if (other != action && !may_share(device, action, other) && table.buttons[other] == code)
                table.buttons[other] = before;
            continue;
        }
        for (int& theirs : table.keys[other])
            if (theirs == code) theirs = before;
    }
    *mine = code;
    // The twin key of an action pressed into its other slot: one key, not two.
    if (device == BIND_KEYBOARD && table.keys[action][0] == table.keys[action][1]) table.keys[action][1 - slot] = NONE;
    if (!whole(table, device)) return BIND_TAKEN;
    bound = table;
    return 0;
}

int IsDefaultBinding(int device, int action) {
    if (action < 0 || action >= ACTION_COUNT) return 1;
    if (device == BIND_PAD) return bound.buttons[action] == DEFAULTS.buttons[action];
    return bound.keys[action][0] == DEFAULTS.keys[action][0] && bound.keys[action][1] == DEFAULTS.keys[action][1];
}

int ResetBindings(int device) {
    for (int action = 0; action < ACTION_COUNT; ++action) put(bound, device, action, codes_of(DEFAULTS, device, action));
    return 0;
}

int StartBindingWait(int device, int action, int slot) {
    if (action < 0 || action >= ACTION_COUNT || (device != BIND_KEYBOARD && device != BIND_PAD)) return -1;
    waiting_device = device;
    waiting_action = action;
    waiting_slot = slot;
    wait_result = BIND_WAITING;
    return 0;
}

int BindingWaitResult() {
    const int result = wait_result;
    if (result != BIND_WAITING) wait_result = 0;
    return result;
}

// ---- For the backends ----

int core_bound_key(int action, int slot) { return bound.keys[action][slot]; }

int core_bound_button(int action) { return bound.buttons[action]; }

bool core_key_bound(int key) {
    for (const auto& keys : bound.keys)
        for (int mine : keys)
            if (mine == key) return true;
    return false;
}

void core_binding_press(int device, int code) {
    if (wait_result != BIND_WAITING) return;
    if (device == BIND_KEYBOARD && code == SDL_SCANCODE_ESCAPE) {
        wait_result = BIND_CANCELLED;
        escape_swallowed = true;
        waiting_device = -1;
        return;
    }
    if (device != waiting_device) return;
    wait_result = BindCode(device, waiting_action, waiting_slot, code);
    waiting_device = -1;
}

bool core_escape_hidden(bool escape_down) {
    if (!escape_down) escape_swallowed = false;
    return escape_down && (escape_swallowed || wait_result == BIND_WAITING);
}
