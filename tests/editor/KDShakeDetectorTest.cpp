// Shaking a dragged chain apart: six quick reversals of the sideways direction over a spread of at least
// 32 shake it once per drag; slow reversals start the count again, and a drag spread more than 100 up
// or down never shakes.
#include <gtest/gtest.h>

#include <vector>

#include "editor/KDShakeDetector.h"

namespace {

struct Move {
    float dx;
    int framesBefore;   // frames that pass before the move
};

// Plays the moves with a sideways spread of `spreadX` and a rise of `spreadY` and a window of 30 frames;
// returns after how many moves the chain was shaken (0: never), counting every later shake too.
std::vector<int> shakesOf(const std::vector<Move>& moves, float spreadX, float spreadY) {
    KDShakeDetector shake;
    shake.begin();
    std::vector<int> shaken;
    for (size_t i = 0; i < moves.size(); ++i) {
        for (int f = 0; f < moves[i].framesBefore; ++f) shake.tick();
        if (shake.onMove(moves[i].dx, spreadX, spreadY, 30)) shaken.push_back(static_cast<int>(i) + 1);
    }
    return shaken;
}

// Left and right in turns, `count` moves of 20, each `frames` after the one before.
std::vector<Move> zigzag(int count, int frames) {
    std::vector<Move> moves;
    for (int i = 0; i < count; ++i) moves.push_back({i % 2 == 0 ? 20.0f : -20.0f, frames});
    return moves;
}

TEST(KDShakeDetector, SixQuickReversalsOverEnoughSpreadShakeOncePerDrag) {
    struct Case {
        const char* what;
        std::vector<Move> moves;
        float spreadX, spreadY;
        std::vector<int> shaken;
    };
    const Case cases[] = {
        // The first move sets the direction; the seventh move is the sixth reversal.
        {"quick reversals", zigzag(12, 5), 40, 10, {7}},
        {"five reversals are not enough", zigzag(6, 5), 40, 10, {}},
        {"too little sideways spread", zigzag(12, 5), 31, 10, {}},
        {"just enough sideways spread", zigzag(12, 5), 32, 10, {7}},
        {"a rise over 100 disables the drag's shake", zigzag(12, 5), 40, 101, {}},
        // Reversals half a second apart (30 frames) count from 1 again.
        {"slow reversals", zigzag(12, 31), 40, 10, {}},
        // Moves of 5 or less neither turn nor count.
        {"small moves", {{20, 0}, {-5, 2}, {5, 2}, {-5, 2}, {5, 2}, {-5, 2}, {5, 2}, {-5, 2}}, 40, 10, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(shakesOf(c.moves, c.spreadX, c.spreadY), c.shaken) << c.what;
}

TEST(KDShakeDetector, ASlowReversalStartsTheCountAgainAndANewDragCountsAfresh) {
    KDShakeDetector shake;
    shake.begin();
    shake.onMove(20, 40, 0, 30);
    for (int i = 0; i < 3; ++i) shake.onMove(i % 2 == 0 ? -20.0f : 20.0f, 40, 0, 30);
    EXPECT_EQ(shake.count(), 3);
    for (int f = 0; f < 40; ++f) shake.tick();
    shake.onMove(20, 40, 0, 30);
    EXPECT_EQ(shake.count(), 1) << "a reversal after the window counts as the first";
    shake.onMove(-20, 40, 0, 30);
    EXPECT_EQ(shake.count(), 2);
    shake.begin();
    EXPECT_EQ(shake.count(), 0);
    EXPECT_EQ(shake.direction(), -1) << "the finger still moves the way it did";
}

}  // namespace
