/*
 * Turns the moves of one drag into a count of quick reversals, where a count of -1 ends detection
 * until begin() is called.
 */
#include "editor/KDShakeDetector.h"

#include "foundation/KDLog.h"

void KDShakeDetector::begin() {
    _count = 0;
    _frames = 0;
}

void KDShakeDetector::tick() {
    if (_frames > 0) ++_frames;
}

bool KDShakeDetector::onMove(float dx, float spreadX, float spreadY, int64_t windowFrames) {
    if (_count < 0 || dx == 0) return false;
    if (spreadY > kMaximumRise) {
        _count = -1;
        return false;
    }
    const bool right = dx > kMinimumMove;
    const bool left = dx < -kMinimumMove;
    if ((right && _direction < 0) || (left && _direction > 0)) {
        // A late reversal restarts the count at 1, not 0, since it may itself be the first of six
        // quick ones.
        _count = _frames < windowFrames ? _count + 1 : 1;
        KDLog(right ? "@@@ shake <= => (tick=%d, count=%d)" : "@@@ shake => <= (tick=%d, count=%d)", _frames, _count);
        _frames = 1;
    }
    if (right) _direction = 1;
    if (left) _direction = -1;
    if (_count < kReversalsToShake || spreadX < kMinimumSpread) return false;
    _count = -1;
    return true;
}
