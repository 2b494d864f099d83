// Kit core: RandomUpTo over the reference MT19937 generator, and where it stands (seed and
// numbers drawn) so a replay can start it again at the same place. The generator is our own
// copy of the reference (the same numbers as std::mt19937) so that a replay's start can skip a
// block of 624 numbers with one twist instead of drawing and tempering each of them.
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "kit.h"
#include "kit_internal.h"

namespace {

constexpr int N = 624, M = 397;
uint32_t state[N];
int next_index = N;  // the next word of `state` to hand out; N: twist first
uint32_t generator_seed = 5489u;
uint64_t draws = 0;

void seed_state(uint32_t seed) {
    state[0] = seed;
    for (int i = 1; i < N; ++i)
        state[i] = 1812433253u * (state[i - 1] ^ (state[i - 1] >> 30)) + static_cast<uint32_t>(i);
    next_index = N;
}

// The next 624 words of the sequence, before tempering.
uint32_t mixed(uint32_t upper, uint32_t lower, uint32_t far) {
    const uint32_t y = (upper & 0x80000000u) | (lower & 0x7FFFFFFFu);
    return far ^ (y >> 1) ^ ((y & 1u) ? 0x9908B0DFu : 0u);
}

void twist() {
    int i = 0;
    for (; i < N - M; ++i) state[i] = mixed(state[i], state[i + 1], state[i + M]);
    for (; i < N - 1; ++i) state[i] = mixed(state[i], state[i + 1], state[i + M - N]);
    state[N - 1] = mixed(state[N - 1], state[0], state[M - 1]);
    next_index = 0;
}

uint32_t next_number() {
    if (next_index >= N) twist();
    uint32_t y = state[next_index++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    y ^= y >> 18;
    return y;
}

struct SeedAtStart {
    SeedAtStart() { seed_state(generator_seed); }
} seed_at_start;

}  // namespace

void seed_random(uint32_t seed) {
    seed_state(seed);
    generator_seed = seed;
    draws = 0;
}

// The scaled high half keeps every result in 0..n with no modulo bias toward small values.
// A negative n has no range to draw from: 0, and the generator does not advance.
int RandomUpTo(int n) {
    if (n < 0) return 0;
    ++draws;
    uint64_t scaled = static_cast<uint64_t>(next_number()) * (static_cast<uint64_t>(n) + 1);
    return static_cast<int>(scaled >> 32);
}

uint32_t RandomSeed() { return generator_seed; }
uint64_t RandomDraws() { return draws; }

int RestartRandom(uint32_t seed, uint64_t skip) {
    seed_random(seed);
    // Whole blocks are twisted past without being read; the rest are stepped over.
    uint64_t left = skip;
    while (left > 0) {
        if (next_index >= N) twist();
        const uint64_t here = static_cast<uint64_t>(N - next_index);
        const uint64_t step = left < here ? left : here;
        next_index += static_cast<int>(step);
        left -= step;
    }
    draws = skip;
    return 0;
}

namespace {
struct WholeGenerator {
    uint32_t state[N];
    int32_t next_index;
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
    memcpy(whole->state, state, sizeof state);
    whole->next_index = next_index;
    whole->seed = generator_seed;
    whole->draws = draws;
    return 0;
}

int PutRandom(const RandomPlace* place) {
    if (!place) return -1;
    WholeGenerator whole;
    memcpy(&whole, place->bytes, sizeof whole);
    memcpy(state, whole.state, sizeof state);
    next_index = whole.next_index;
    generator_seed = whole.seed;
    draws = whole.draws;
    return 0;
}
