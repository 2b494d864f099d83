// The first game pad, for the desktop and web backends alike (plain SDL): opened as pads come
// and go, read into the key map's PadSnapshot.
#pragma once

#include <SDL2/SDL_events.h>

#include "desktop_keymap.h"

// Opens the first game controller plugged in, unless one is open already.
void open_first_pad();
// Follows pads plugged in and pulled out: the SDL_CONTROLLERDEVICEADDED and ...REMOVED events.
void follow_pads(const SDL_Event& event);
// The open pad's left stick, d-pad and buttons; all zero without one.
PadSnapshot read_pad();
void close_pad();
// ReadPadInput of both backends: the keys and the pad's bits asked for by `source`, as they are
// at the moment of the call.
int keys_and_pad_bits(int source);
