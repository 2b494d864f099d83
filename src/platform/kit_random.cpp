// Kit core: RandomUpTo over the reference MT19937 generator, and where it stands (seed and
// numbers drawn) so a replay can start it again at the same place.
#include <cstring>
#include <random>
#include <type_traits>

#include "kit.h"
#include "kit_internal.h"

namespace {
std::mt19937 generator{5489u};
uint32_t generator_seed = 5489u;
uint64_t draws = 0;
}  // namespace

void seed_random(uint32_t seed) {
    generator.seed(seed);
    generator_seed = seed;
    draws = 0;
}

// The scaled high half keeps every result in 0..n with no modulo bias toward small values.
// A negative n has no range to draw from: 0, and the generator does not advance.
int RandomUpTo(int n) {
    if (n < 0) return 0;
    ++draws;
    uint64_t scaled = static_cast<uint64_t>(generator()) * (static_cast<uint64_t>(n) + 1);
    return static_cast<int>(scaled >> 32);
}

uint32_t RandomSeed() { return generator_seed; }
uint64_t RandomDraws() { return draws; }

int RestartRandom(uint32_t seed, uint64_t skip) {
    seed_random(seed);
    generator.discard(skip);
    draws = skip;
    return 0;
}

namespace {
struct WholeGenerator {
    std::mt19937 generator;
    uint32_t seed;
    uint64_t draws;
};
static_assert(std::is_trivially_copyable_v<WholeGenerator>, "the generator is copied as bytes");
static_assert(sizeof(WholeGenerator) <= sizeof(RandomPlace::bytes), "a RandomPlace holds the generator");
}  // namespace

int KeepRandom(RandomPlace* place) {
    if (!place) return -1;
    // Field by field over zeros: equal generators keep equal bytes, padding included.
    memset(place->bytes, 0, sizeof place->bytes);
    auto* whole = reinterpret_cast<WholeGenerator*>(place->bytes);
    memcpy(&whole->generator, &generator, sizeof generator);
    memcpy(&whole->seed, &generator_seed, sizeof generator_seed);
    memcpy(&whole->draws, &draws, sizeof draws);
    return 0;
}

int PutRandom(const RandomPlace* place) {
    if (!place) return -1;
    WholeGenerator whole;
    memcpy(&whole, place->bytes, sizeof whole);
    generator = whole.generator;
    generator_seed = whole.seed;
    draws = whole.draws;
    return 0;
}
