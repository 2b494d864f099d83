// The check value of the whole game: FNV-1a over the checked entries of the list in
// whole_game.h, in its order. A replay keeps one every 60 passes; playing it back, an equal value
// says the game is the same.
#include <cstring>

#include "replay.h"
#include "whole_game.h"

namespace {

void add(Fnv1a& hash, int32_t value) { hash.add(static_cast<uint32_t>(value)); }
void add(Fnv1a& hash, uint32_t value) { hash.add(value); }
void add(Fnv1a& hash, float value) {
    uint32_t bits;
    memcpy(&bits, &value, sizeof bits);
    hash.add(bits);
}
void add(Fnv1a& hash, const RandomGenerator&) { hash.add(RandomDraws()); }
void add(Fnv1a& hash, const Actor& a) {
    add(hash, a.x);
    add(hash, a.y);
    add(hash, a.life);
    add(hash, a.aux_a);
    add(hash, a.aux_b);
    add(hash, a.aux_c);
    add(hash, a.hit_rule);
    hash.add(static_cast<uint32_t>(a.width) << 16 | static_cast<uint32_t>(a.height));
}

bool in_use(const Actor& a) { return a.life > 0; }

template <int CHECK, typename T>
void check_entry(Fnv1a& hash, const T& value) {
    if constexpr (CHECK == CHECKED) add(hash, value);
    if constexpr (CHECK == CHECKED_IN_USE)
        if (in_use(value)) add(hash, value);
}

template <int CHECK, typename T, size_t N>
void check_entry(Fnv1a& hash, const T (&values)[N]) {
    for (const T& value : values) check_entry<CHECK>(hash, value);
}

}  // namespace

uint64_t game_state_check() {
    Fnv1a hash;
#define CHECK_ENTRY(name, check, line) check_entry<check>(hash, name);
    WHOLE_GAME(CHECK_ENTRY)
#undef CHECK_ENTRY
    return hash.value;
}
