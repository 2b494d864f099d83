// A copy of the whole game, made from the list in whole_game.h: every entry kept byte for byte,
// the random generator by the kit's own copy of its state.
#include "whole_game.h"

#include <cstring>

namespace {

template <typename T>
void keep(const T& value, T& copy) {
    memcpy(&copy, &value, sizeof value);
}
void keep(const RandomGenerator&, RandomPlace& copy) { KeepRandom(&copy); }

template <typename T>
void put(T& value, const T& copy) {
    memcpy(&value, &copy, sizeof value);
}
void put(RandomGenerator&, const RandomPlace& copy) { PutRandom(&copy); }

}  // namespace

void keep_whole_game(WholeGame* copy) {
    memset(static_cast<void*>(copy), 0, sizeof *copy);
#define KEEP_ENTRY(name, check, line) keep(name, copy->name);
    WHOLE_GAME(KEEP_ENTRY)
#undef KEEP_ENTRY
}

void put_whole_game(const WholeGame& copy) {
#define PUT_ENTRY(name, check, line) put(name, copy.name);
    WHOLE_GAME(PUT_ENTRY)
#undef PUT_ENTRY
}
