/*
 * Each update shifts the current point into the previous one; the first sets all three points
 * alike, so the delta starts at zero.
 */
#include "engine/events/Touch.h"

namespace engine {

void Touch::setTouchInfo(int id, float x, float y) {
    _id = id;
    _previousPoint = _point;
    _point = Vec2(x, y);
    if (!_startCaptured) {
        _startPoint = _point;
        _previousPoint = _point;
        _startCaptured = true;
    }
}

}  // namespace engine
