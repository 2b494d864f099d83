// The game pads, for the desktop and web backends alike (plain SDL): every pad plugged in is
// opened as pads come and go, and all of them are read together into the key map's bits.
#pragma once

#include <SDL2/SDL_events.h>

#include "keymap.h"

// At most this many pads at once; more are left unopened until one goes.
constexpr int PAD_SLOTS = 8;

// Adds the mappings SDL does not have: gamecontrollerdb.txt of the config folder, in the format
// players already keep. SDL_GAMECONTROLLERCONFIG (read by SDL itself) wins over it. Lines it
// cannot use are said in Log.txt; the game goes on with the rest.
void load_pad_mappings();
// The mapping lines of `text` (changed in place) for this platform: how many were taken, and how
// many were not understood (the first one's line number and SDL's reason kept in `why`).
struct PadMappingCount {
    int added, refused, first_refused_line;
    char why[160];
};
PadMappingCount add_pad_mappings(char* text, const char* platform);

// Starts SDL's game controllers with the player's mappings and opens the pads plugged in.
void start_pads();
// Opens every game controller plugged in that is not open yet.
void open_pads();
// Follows pads plugged in and pulled out (SDL_CONTROLLERDEVICEADDED and ...REMOVED), and hands a
// button pressed to a binding wait: true when a pad the game was reading was pulled out.
bool follow_pads(const SDL_Event& event);
// How many pads are open.
int open_pad_count();
// The open pad in `slot` (0 .. PAD_SLOTS - 1): its left stick through the dead zone, d-pad and
// buttons; all zero when the slot is empty.
PadSnapshot read_pad(int slot);
void close_pads();

// The stick's dead zone in percent of its travel from the centre: inside it the stick counts as
// resting. 25 by default.
constexpr int PAD_DEAD_ZONE_DEFAULT = 25;
constexpr int PAD_DEAD_ZONE_MOST = 90;
// 0, or -1 (unchanged) outside 0 .. PAD_DEAD_ZONE_MOST.
int set_pad_dead_zone(int percent);
int pad_dead_zone();
// One axis as the key map sees it: centred inside the dead zone of `percent`, fully pushed
// beyond it.
int16_t axis_past_dead_zone(int16_t axis, int percent);

// ReadPadInput of both backends: the keys and the pads' bits asked for by `source`, as they are
// at the moment of the call.
int keys_and_pad_bits(int source);
