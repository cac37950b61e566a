// ProgressTimer: shows part of a sprite as a radial sweep: from the midpoint (the middle unless set)
// a fan of triangles covers `percentage` of a full turn, starting at twelve o'clock and going clockwise
// (counter-clockwise when reversed), with the sprite's texture mapped over the node's content size,
// which is the sprite's. The sprite is kept, not added as a child; the timer's colour and opacity tint
// it. Main thread only.
#pragma once
#include <vector>

#include "engine/2d/Node.h"

namespace engine {

class Sprite;

class ProgressTimer : public Node {
public:
    static ProgressTimer* create(Sprite* sprite);   // null without a sprite
    virtual bool initWithSprite(Sprite* sprite);

    void setPercentage(float percentage);          // clamped to 0..100
    float getPercentage() const { return _percentage; }
    void setReverseDirection(bool reverse) { _reverseDirection = reverse; }
    bool isReverseDirection() const { return _reverseDirection; }
    void setMidpoint(const Vec2& midpoint);         // in units of the content size, clamped to 0..1
    const Vec2& getMidpoint() const { return _midpoint; }
    void setSprite(Sprite* sprite);
    Sprite* getSprite() const { return _sprite; }

    // The outline of the swept area in content coordinates: the midpoint, then the points on the
    // border from the start of the sweep to its end. Empty at 0 %.
    std::vector<Vec2> getSweepOutline() const;

    void draw(Renderer* renderer, const AffineTransform& transform, uint32_t flags) override;

protected:
    ProgressTimer() = default;
    ~ProgressTimer() override;

    Sprite* _sprite = nullptr;                      // retained
    float _percentage = 0.0f;
    bool _reverseDirection = false;
    Vec2 _midpoint{0.5f, 0.5f};
};

}  // namespace engine
