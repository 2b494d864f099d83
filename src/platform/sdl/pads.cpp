// Every game pad plugged in drives the game: their bits are joined, so a second player's pad,
// or a spare one picked up mid-game, works at once.
#include "pads.h"

#include <SDL2/SDL.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "kit.h"
#include "kit_backend.h"

namespace {

SDL_GameController* pads[PAD_SLOTS] = {};
int dead_zone = PAD_DEAD_ZONE_DEFAULT;

const char MAPPINGS_FILE[] = "gamecontrollerdb.txt";
// The community's file is under a megabyte; anything far larger is no mapping file.
constexpr int MAPPINGS_BYTES = 4 * 1024 * 1024;

SDL_JoystickID instance_of(SDL_GameController* pad) {
    return SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad));
}

bool is_open(SDL_JoystickID id) {
    for (SDL_GameController* pad : pads)
        if (pad && instance_of(pad) == id) return true;
    return false;
}

// The line's "platform:NAME," field, when it names another platform than this one.
bool for_another_platform(const char* line, const char* platform) {
    const char* field = strstr(line, "platform:");
    if (!field) return false;
    field += strlen("platform:");
    const size_t length = strlen(platform);
    return strncmp(field, platform, length) != 0 || (field[length] != ',' && field[length] != 0);
}

}  // namespace

PadMappingCount add_pad_mappings(char* text, const char* platform) {
    PadMappingCount count{};
    char* line = text;
    for (int line_no = 1; line; ++line_no) {
        char* end = strchr(line, '\n');
        if (end) *end = 0;
        if (end && end > line && end[-1] == '\r') end[-1] = 0;
        const char* at = line;
        while (*at == ' ' || *at == '\t') ++at;
        if (*at != 0 && *at != '#' && !for_another_platform(at, platform)) {
            if (SDL_GameControllerAddMapping(at) >= 0) {
                ++count.added;
            } else if (count.refused++ == 0) {
                count.first_refused_line = line_no;
                snprintf(count.why, sizeof count.why, "%s", SDL_GetError());
            }
        }
        line = end ? end + 1 : nullptr;
    }
    return count;
}

void load_pad_mappings() {
    // Read once at start-up, never during play.
    std::unique_ptr<char[]> text(new char[MAPPINGS_BYTES + 1]);
    const int length = ReadUserFile(USER_CONFIG, MAPPINGS_FILE, text.get(), MAPPINGS_BYTES);
    if (length == -1) return;  // none: SDL's own mappings
    if (length < 0) {
        core_log("%s cannot be read: the pads keep SDL's own mappings", MAPPINGS_FILE);
        return;
    }
    text[length] = 0;
    if (memchr(text.get(), 0, static_cast<size_t>(length))) {
        core_log("%s is no text file: the pads keep SDL's own mappings", MAPPINGS_FILE);
        return;
    }
    const PadMappingCount count = add_pad_mappings(text.get(), SDL_GetPlatform());
    if (count.refused == 0) {
        core_log("%s: pad mappings taken: %d", MAPPINGS_FILE, count.added);
    } else {
        core_log("%s: pad mappings taken: %d; lines not understood and left out: %d, the first at line %d (%s)",
                 MAPPINGS_FILE, count.added, count.refused, count.first_refused_line, count.why);
    }
}

void start_pads() {
    // The window may never get the keyboard focus (a cabinet with no window manager): SDL would
    // then drop every press. The game pauses itself when it is in the background.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        core_log("no game pads: %s", SDL_GetError());
        return;
    }
    load_pad_mappings();
    open_pads();
}

void open_pads() {
    for (int n = 0; n < SDL_NumJoysticks(); ++n) {
        if (!SDL_IsGameController(n) || is_open(SDL_JoystickGetDeviceInstanceID(n))) continue;
        SDL_GameController** slot = nullptr;
        for (SDL_GameController*& pad : pads)
            if (!pad && !slot) slot = &pad;
        if (!slot) return;
        *slot = SDL_GameControllerOpen(n);
        if (*slot) core_log("game pad %s plugged in", SDL_GameControllerName(*slot));
    }
}

bool follow_pads(const SDL_Event& event) {
    if (event.type == SDL_CONTROLLERBUTTONDOWN) core_binding_press(BIND_PAD, event.cbutton.button);
    if (event.type == SDL_CONTROLLERDEVICEADDED) open_pads();
    if (event.type != SDL_CONTROLLERDEVICEREMOVED) return false;
    for (SDL_GameController*& pad : pads) {
        if (!pad || instance_of(pad) != event.cdevice.which) continue;
        core_log("game pad %s pulled out", SDL_GameControllerName(pad));
        SDL_GameControllerClose(pad);
        pad = nullptr;
        open_pads();  // one left waiting for a free slot
        return true;
    }
    return false;
}

int open_pad_count() {
    int count = 0;
    for (SDL_GameController* pad : pads) count += pad != nullptr;
    return count;
}

PadSnapshot read_pad(int slot) {
    PadSnapshot snapshot{};
    SDL_GameController* pad = slot >= 0 && slot < PAD_SLOTS ? pads[slot] : nullptr;
    if (!pad) return snapshot;
    auto button = [pad](SDL_GameControllerButton b) { return SDL_GameControllerGetButton(pad, b) != 0; };
    snapshot.stick_x = axis_past_dead_zone(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTX), dead_zone);
    snapshot.stick_y = axis_past_dead_zone(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTY), dead_zone);
    snapshot.dpad_up = button(SDL_CONTROLLER_BUTTON_DPAD_UP);
    snapshot.dpad_down = button(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
    snapshot.dpad_left = button(SDL_CONTROLLER_BUTTON_DPAD_LEFT);
    snapshot.dpad_right = button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
    snapshot.button_a = button(SDL_CONTROLLER_BUTTON_A);
    snapshot.button_b = button(SDL_CONTROLLER_BUTTON_B);
    snapshot.button_x = button(SDL_CONTROLLER_BUTTON_X);
    snapshot.button_y = button(SDL_CONTROLLER_BUTTON_Y);
    snapshot.button_start = button(SDL_CONTROLLER_BUTTON_START);
    snapshot.button_back = button(SDL_CONTROLLER_BUTTON_BACK);
    snapshot.shoulder_left = button(SDL_CONTROLLER_BUTTON_LEFTSHOULDER);
    snapshot.shoulder_right = button(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER);
    snapshot.trigger_left = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT) > 16384;
    snapshot.trigger_right = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT) > 16384;
    return snapshot;
}

void close_pads() {
    for (SDL_GameController*& pad : pads) {
        if (pad) SDL_GameControllerClose(pad);
        pad = nullptr;
    }
}

int set_pad_dead_zone(int percent) {
    if (percent < 0 || percent > PAD_DEAD_ZONE_MOST) return -1;
    dead_zone = percent;
    return 0;
}

int pad_dead_zone() { return dead_zone; }

int16_t axis_past_dead_zone(int16_t axis, int percent) {
    // The key map counts a stick as pushed beyond a quarter of its travel: 25 keeps that exactly.
    const int edge = 32768 * percent / 100;
    if (axis > edge) return 32767;
    if (axis < -edge) return -32768;
    return 0;
}

int keys_and_pad_bits(int source) {
    SDL_PumpEvents();  // the state at the moment of the call, not of the last ProcessMessage
    int bits = 0;
    if (source & PAD_SOURCE_KEYBOARD) {
        int key_count = 0;
        const Uint8* keys = SDL_GetKeyboardState(&key_count);
        bits |= keyboard_pad_bits(keys, key_count);
    }
    if (source & PAD_SOURCE_PADS) {
        for (int slot = 0; slot < PAD_SLOTS; ++slot) bits |= game_pad_bits(read_pad(slot));
    }
    return bits;
}

// The kit's calls for the setting: the same on the desktop and in the browser.
int SetPadDeadZone(int percent) { return set_pad_dead_zone(percent); }
int GetPadDeadZone() { return pad_dead_zone(); }
