// What the replay machinery's files share among themselves; nothing outside src/replay reads it.
#pragma once

#include <cstdint>

#include "replay_file.h"

// The style a result screen leaves the kit's text in, carried into the next game (carry.cpp).
extern int32_t text_style_now;
// What a game carries from before its confirm into `start`, and back into the game (carry.cpp).
void take_carry(ReplayStart& start);
void apply_carry(const ReplayStart& start);
// Keeps a finished recording in the replays folder under a name of its own; false when the
// folder refused it, said once in Log.txt (replay_files.cpp).
bool keep_replay_file(const char* text, int length, int32_t stage, int32_t score, bool practice,
                      bool assisted);
