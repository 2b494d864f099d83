// Fuzz target: a replay file through the reader the game and marvolt-sim use. Whatever the bytes,
// it returns a verdict without crashing, hanging or allocating; a file it takes reads the same
// the second time.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "replay.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (4u << 20)) return 0;  // the programs refuse larger files before reading them
    char why[256];
    const char* text = reinterpret_cast<const char*>(data);
    const int first = open_replay(text, static_cast<int>(size), why, sizeof why);
    if (first != 0 && first != -1) std::abort();
    if (first == -1 && why[0] == 0) std::abort();  // a refusal always says why
    if (open_replay(text, static_cast<int>(size), why, sizeof why) != first) std::abort();
    return 0;
}
