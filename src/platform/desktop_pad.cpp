// The first game pad: the one the key map reads, replaced by the next one when it is pulled out.
#include "desktop_pad.h"

#include <SDL2/SDL.h>

namespace {

// Keeps one game controller open and turns its state, with the keyboard's, into pad bits. Device
// events open and close this handle, and each read samples whatever it holds at that moment. It is
// null while no controller is open, and both opening and reading depend on that.
SDL_GameController* pad = nullptr;

}  // namespace

void open_first_pad() {
    // A controller that fails to open leaves `pad` null, so the search goes on to the next device.
    for (int n = 0; n < SDL_NumJoysticks() && !pad; ++n) {
        if (SDL_IsGameController(n)) pad = SDL_GameControllerOpen(n);
    }
}

void follow_pads(const SDL_Event& event) {
    if (event.type == SDL_CONTROLLERDEVICEADDED && !pad) open_first_pad();
    // In a removal event `which` is an instance id, not a device index, so it is compared with the
    // open pad's own id; other pads leaving change nothing.
    if (event.type == SDL_CONTROLLERDEVICEREMOVED && pad &&
        SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad)) == event.cdevice.which) {
        // Closing comes first because open_first_pad does nothing while `pad` is set.
        close_pad();
        open_first_pad();
    }
}

PadSnapshot read_pad() {
    PadSnapshot snapshot{};
    if (!pad) return snapshot;
    auto button = [](SDL_GameControllerButton b) { return SDL_GameControllerGetButton(pad, b) != 0; };
    snapshot.stick_x = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTX);
    snapshot.stick_y = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTY);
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
    // Triggers run from 0 to 32767, so 16384 is still released and 16385 counts as pulled.
    snapshot.trigger_left = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT) > 16384;
    snapshot.trigger_right = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT) > 16384;
    return snapshot;
}

void close_pad() {
    if (pad) SDL_GameControllerClose(pad);
    pad = nullptr;
}

int keys_and_pad_bits(int source) {
    SDL_PumpEvents();  // the state at the moment of the call, not of the last ProcessMessage
    int bits = 0;
    if (source & PAD_SOURCE_KEYBOARD) {
        int key_count = 0;
        // SDL owns this array, so it must not be freed.
        const Uint8* keys = SDL_GetKeyboardState(&key_count);
        bits |= keyboard_pad_bits(keys, key_count);
    }
    if (source & PAD_SOURCE_PAD_1) bits |= game_pad_bits(read_pad());
    return bits;
}
