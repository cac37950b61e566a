// KDShakeDetector: tells when a dragged chain of blocks is shaken sideways hard enough to let go of the
// blocks it carries: six quick reversals of the horizontal direction, each within half a second of the
// one before, over a sideways spread of at least 32 points, while the drag has not spread more than 100
// points up or down. It counts the reversals of one drag and the frames since the last one. Owned by the
// block area; main thread only.
#pragma once
#include <cstdint>

class KDShakeDetector {
public:
    static constexpr float kMinimumMove = 5;           // a move of more than this turns the direction
    static constexpr float kMinimumSpread = 32;        // the sideways spread that shaking needs
    static constexpr float kMaximumRise = 100;         // a drag spread more up or down is no shake
    static constexpr int32_t kReversalsToShake = 6;

    // A new drag: nothing counted (the last direction is kept, as the finger still moves that way).
    void begin();
    // Once a frame: the frames since the last reversal count on.
    void tick();
    // A move of the drag by dx; the spreads are those of all the drag's points so far (largest minus
    // smallest); `windowFrames` is how many frames may pass between quick reversals. True once per
    // drag: the chain is shaken and lets go.
    bool onMove(float dx, float spreadX, float spreadY, int64_t windowFrames);
    bool isDisabled() const { return _count < 0; }
    int32_t count() const { return _count; }
    int32_t direction() const { return _direction; }
    int32_t framesSinceReversal() const { return _frames; }

private:
    int32_t _count = 0;       // reversals counted; -1 once this drag can no longer shake
    int32_t _direction = 0;   // +1 right, -1 left, 0 none yet
    int32_t _frames = 0;      // frames since the last reversal; counts while above 0
};
