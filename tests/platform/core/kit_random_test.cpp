// RandomUpTo against the 1998 MT19937 reference outputs, scaled into 0..n.
#include <random>

#include "kit_fixture.h"

namespace {

// Pins RandomUpTo to exact numbers, first against fixed results and then against std::mt19937
// running beside it. A draw moves the shared generator on, so the tests that expect seed 5489
// without setting it need the fixture to leave the generator at its first output.
class Random : public KitTest {};

TEST_F(Random, FollowsTheReferenceGeneratorFromSeed5489) {
    // Raw outputs 3499211612, 581869302, 3890346734, ... scaled by n + 1, high half kept.
    struct Case {
        int n, expected;
    };
    // A draw with n = 0 still uses up an output: otherwise n = 1 would scale 3499211612 and give
    // 1, not 0.
    const Case draws[] = {{0, 0}, {1, 0}, {9, 9}, {99, 83}, {639, 81}, {479, 465}, {2147483647, 1961459714},
                          {7, 1}};
    for (const Case& c : draws) EXPECT_EQ(RandomUpTo(c.n), c.expected) << "n = " << c.n;
}

TEST_F(Random, SeedComesFromTheHeadlessControlAndRestartsAtKitInit) {
    KitEnd();
    headless_set_seed(12345);
    ASSERT_EQ(KitInit(), 0);
    const int expected[] = {92, 89, 31, 13, 18};
    for (int value : expected) EXPECT_EQ(RandomUpTo(99), value);
}

TEST_F(Random, StaysInRangeAndNegativeRangesGiveZero) {
    for (int n = 0; n < 1000; ++n) {
        int value = RandomUpTo(n % 5);
        ASSERT_GE(value, 0);
        ASSERT_LE(value, n % 5);
    }
    EXPECT_EQ(RandomUpTo(-1), 0);
    EXPECT_EQ(RandomUpTo(-2147483647 - 1), 0);
}

TEST_F(Random, NegativeRangeDoesNotAdvanceTheGenerator) {
    // Had this call used up an output, the next line would scale 581869302 and get 1.
    RandomUpTo(-1);
    EXPECT_EQ(RandomUpTo(9), 8) << "3499211612 x 10 >> 32: still the first reference output";
}

}  // namespace

// The 700 draws after each skip outnumber the 624 words of a block, so every case also crosses a
// block edge while drawing.
TEST_F(Random, ARestartSkipsToTheSameNumbersAsDrawingThemOneByOne) {
    // Block edges of the generator's 624 words, and far past them.
    const uint64_t skips[] = {0, 1, 623, 624, 625, 1247, 1248, 1249, 99991, 3000000};
    for (uint32_t seed : {5489u, 1u, 4294967295u}) {
        for (uint64_t skip : skips) {
            std::mt19937 reference(seed);
            reference.discard(skip);
            RestartRandom(seed, skip);
            EXPECT_EQ(RandomDraws(), skip);
            for (int i = 0; i < 700; ++i) {
                const uint64_t scaled = static_cast<uint64_t>(reference()) * 1000u;
                ASSERT_EQ(RandomUpTo(999), static_cast<int>(scaled >> 32))
                    << "seed " << seed << " skip " << skip;
            }
        }
    }
}
