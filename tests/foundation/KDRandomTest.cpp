/*
 * Checks the shared random engine and bounded integers, resetting the engine around each test so
 * that results repeat.
 */
#include "foundation/KDRandom.h"

#include <gtest/gtest.h>

#include <climits>
#include <set>

namespace {

TEST(KDRandom, StartsFromTheStandardSeed) {
    resetRandomEngine();
    std::mt19937 standard(5489);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(randomEngine()(), standard());
    resetRandomEngine();
}

TEST(KDRandom, IntegersStayInTheirBounds) {
    resetRandomEngine();
    std::set<int32_t> seen;
    for (int i = 0; i < 500; ++i) {
        // The bounds are given high first and still work; both ends are included.
        int32_t v = randomInt(5, 1);
        ASSERT_GE(v, 1);
        ASSERT_LE(v, 5);
        seen.insert(v);
    }
    EXPECT_EQ(seen.size(), 5u);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(randomInt(3, 3), 3);
    std::set<int32_t> edges;
    for (int i = 0; i < 50; ++i) edges.insert(randomInt(INT_MAX, INT_MAX - 1));
    EXPECT_EQ(edges, (std::set<int32_t>{INT_MAX - 1, INT_MAX}));
    // This range holds 2^32 values, one more than a 32-bit unsigned number can express.
    randomInt(INT_MIN, INT_MAX);
    resetRandomEngine();
}

}  // namespace
