// Kit core: RandomUpTo over the reference MT19937 generator.
#include <random>

#include "kit.h"
#include "kit_internal.h"

namespace {
std::mt19937 generator{5489u};
}

void seed_random(uint32_t seed) { generator.seed(seed); }

// The scaled high half keeps every result in 0..n with no modulo bias toward small values.
// A negative n has no range to draw from: 0, and the generator does not advance.
int RandomUpTo(int n) {
    if (n < 0) return 0;
    uint64_t scaled = static_cast<uint64_t>(generator()) * (static_cast<uint64_t>(n) + 1);
    return static_cast<int>(scaled >> 32);
}
