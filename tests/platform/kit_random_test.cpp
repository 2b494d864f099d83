// RandomUpTo against the 1998 MT19937 reference outputs, scaled into 0..n.
#include "kit_fixture.h"

namespace {

class Random : public KitTest {};

TEST_F(Random, FollowsTheReferenceGeneratorFromSeed5489) {
    // Raw outputs 3499211612, 581869302, 3890346734, ... scaled by n + 1, high half kept.
    struct Case {
        int n, expected;
    };
    // The draws run in sequence, so their order matters. The first, with n = 0, must still use up
    // an output: the second then gets 581869302 x 2 >> 32 = 0, where the first output would have
    // given 1.
    const Case draws[] = {{0, 0}, {1, 0}, {9, 9}, {99, 83}, {639, 81}, {479, 465}, {2147483647, 1961459714},
                          {7, 1}};
    for (const Case& c : draws) EXPECT_EQ(RandomUpTo(c.n), c.expected) << "n = " << c.n;
}

TEST_F(Random, SeedComesFromTheHeadlessControlAndRestartsAtKitInit) {
    KitEnd();
    // The seed is set while the kit is stopped, because the generator is seeded from it at
    // KitInit.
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
    // This is the lowest int, written as a subtraction because 2147483648 does not fit an int.
    EXPECT_EQ(RandomUpTo(-2147483647 - 1), 0);
}

TEST_F(Random, NegativeRangeDoesNotAdvanceTheGenerator) {
    RandomUpTo(-1);
    // Had the call above used up an output, the second one would give 581869302 x 10 >> 32 = 1.
    EXPECT_EQ(RandomUpTo(9), 8) << "3499211612 x 10 >> 32: still the first reference output";
}

}  // namespace
