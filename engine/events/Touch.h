// Touch: one finger (or the left mouse button, id 0) from began to ended. Locations are in design
// points, y up. The InputRouter keeps one Touch per active id and updates it as the finger moves.
#pragma once
#include "engine/base/Ref.h"
#include "engine/base/Vec2.h"

namespace engine {

class Touch : public Ref {
public:
    Touch() = default;

    // The first call also fixes the start location; later calls move the touch.
    void setTouchInfo(int id, float x, float y);

    Vec2 getLocation() const { return _point; }
    Vec2 getPreviousLocation() const { return _previousPoint; }
    Vec2 getStartLocation() const { return _startPoint; }
    Vec2 getDelta() const { return _point - _previousPoint; }
    int getID() const { return _id; }

private:
    int _id = 0;
    bool _startCaptured = false;
    Vec2 _point;
    Vec2 _previousPoint;
    Vec2 _startPoint;
};

}  // namespace engine
