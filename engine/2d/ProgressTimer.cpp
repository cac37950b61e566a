/*
 * Draws a sprite's texture as a slice around a midpoint. Percentage and midpoint are stored
 * clamped; at each draw getSweepOutline turns them into a polygon in content coordinates, which
 * draw splits into triangles and maps onto the sprite's texture rectangle. The sprite itself is
 * not visited: it lends its texture, flips, colour, opacity and blend function, while placement
 * comes from the timer's own transform.
 */
#include "engine/2d/ProgressTimer.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/2d/Sprite.h"
#include "engine/renderer/Renderer.h"
#include "engine/textures/Texture2D.h"

namespace engine {
namespace {

constexpr float TWO_PI = 6.28318530718f;

// Where the ray from `origin` in `direction` leaves the rectangle (0, 0, size).
Vec2 borderHit(const Vec2& origin, const Vec2& direction, const Size& size) {
    // t counts multiples of `direction` up to the nearest side ahead. Components within 1e-6 of
    // zero are skipped to avoid dividing by almost nothing; if both are, t becomes 0 and the
    // origin is returned. From (50, 50) in a 100 x 100 box, direction (1, 0) gives t = 50 and the
    // point (100, 50).
    float t = INFINITY;
    if (direction.x > 1e-6f) t = std::min(t, (size.width - origin.x) / direction.x);
    if (direction.x < -1e-6f) t = std::min(t, -origin.x / direction.x);
    if (direction.y > 1e-6f) t = std::min(t, (size.height - origin.y) / direction.y);
    if (direction.y < -1e-6f) t = std::min(t, -origin.y / direction.y);
    if (!std::isfinite(t)) t = 0.0f;
    return Vec2(origin.x + direction.x * t, origin.y + direction.y * t);
}

// Rounds to the nearest value: 128 x 128 gives (16384 + 127) / 255 = 64, and multiplying by 255
// changes nothing.
uint8_t multiply(uint8_t a, uint8_t b) { return uint8_t((int(a) * int(b) + 127) / 255); }

}  // namespace

ProgressTimer* ProgressTimer::create(Sprite* sprite) {
    auto* timer = new ProgressTimer();
    if (!timer->initWithSprite(sprite)) {
        delete timer;
        return nullptr;
    }
    timer->autorelease();
    return timer;
}

bool ProgressTimer::initWithSprite(Sprite* sprite) {
    if (sprite == nullptr || !Node::init()) return false;
    setAnchorPoint(Vec2(0.5f, 0.5f));
    setSprite(sprite);
    return true;
}

ProgressTimer::~ProgressTimer() {
    if (_sprite) _sprite->release();
}

void ProgressTimer::setSprite(Sprite* sprite) {
    if (sprite == _sprite) return;
    // Retain comes before release, in case the old sprite holds the last other reference to the
    // new one.
    if (sprite) sprite->retain();
    if (_sprite) _sprite->release();
    _sprite = sprite;
    setContentSize(_sprite ? _sprite->getContentSize() : Size::ZERO);
}

void ProgressTimer::setPercentage(float percentage) { _percentage = std::clamp(percentage, 0.0f, 100.0f); }

void ProgressTimer::setMidpoint(const Vec2& midpoint) {
    _midpoint = Vec2(std::clamp(midpoint.x, 0.0f, 1.0f), std::clamp(midpoint.y, 0.0f, 1.0f));
}

// With a centred midpoint, size 100 x 100 and 25 %, the sweep is a quarter turn and only the
// corner at 45 degrees lies inside it, so the outline is (50, 50), (50, 100), (100, 100), (100,
// 50).
std::vector<Vec2> ProgressTimer::getSweepOutline() const {
    std::vector<Vec2> outline;
    const Size& size = _contentSize;
    if (_percentage <= 0.0f || size.width <= 0.0f || size.height <= 0.0f) return outline;
    const float sign = _reverseDirection ? -1.0f : 1.0f;
    const Vec2 centre(_midpoint.x * size.width, _midpoint.y * size.height);
    const float sweep = _percentage / 100.0f * TWO_PI;
    // Angles run from twelve o'clock in the direction of the sweep.
    auto direction = [&](float angle) { return Vec2(sign * std::sin(angle), std::cos(angle)); };
    std::vector<std::pair<float, Vec2>> corners;
    for (const Vec2& corner : {Vec2(0, 0), Vec2(size.width, 0), Vec2(0, size.height), Vec2(size.width, size.height)}) {
        float angle = std::atan2(sign * (corner.x - centre.x), corner.y - centre.y);
        if (angle < 0.0f) angle += TWO_PI;
        // Both limits are strict because a corner lying exactly on the first or last ray is
        // already supplied by borderHit.
        if (angle > 0.0f && angle < sweep) corners.emplace_back(angle, corner);
    }
    // The corners were tested in a fixed order; the fan needs them in sweep order. Angles are
    // measured along the sweep, so one sort serves both directions.
    std::sort(corners.begin(), corners.end(),
              [](const std::pair<float, Vec2>& a, const std::pair<float, Vec2>& b) { return a.first < b.first; });
    outline.push_back(centre);
    outline.push_back(borderHit(centre, direction(0.0f), size));
    for (const auto& corner : corners) outline.push_back(corner.second);
    outline.push_back(borderHit(centre, direction(sweep), size));
    return outline;
}

void ProgressTimer::draw(Renderer* renderer, const AffineTransform& transform, uint32_t) {
    if (renderer == nullptr || _sprite == nullptr) return;
    std::vector<Vec2> outline = getSweepOutline();
    if (outline.size() < 3) return;
    Texture2D* texture = _sprite->getTexture();
    const Rect& rect = _sprite->getTextureRect();
    float u0 = 0, u1 = 1, vTop = 0, vBottom = 1;
    if (texture && texture->getPixelsWide() > 0 && texture->getPixelsHigh() > 0) {
        const float w = float(texture->getPixelsWide()), h = float(texture->getPixelsHigh());
        u0 = rect.getMinX() / w;
        u1 = rect.getMaxX() / w;
        vTop = rect.getMinY() / h;
        vBottom = rect.getMaxY() / h;
    }
    if (_sprite->isFlippedX()) std::swap(u0, u1);
    if (_sprite->isFlippedY()) std::swap(vTop, vBottom);
    const Color3B& tint = _sprite->getColor();
    const Color4B color(multiply(tint.r, _displayedColor.r), multiply(tint.g, _displayedColor.g),
                        multiply(tint.b, _displayedColor.b), multiply(_sprite->getOpacity(), _displayedOpacity));
    auto vertex = [&](const Vec2& p) {
        const float fx = p.x / _contentSize.width, fy = p.y / _contentSize.height;
        // Content y runs up while v runs down the texture, so fy = 0 takes vBottom and fy = 1
        // takes vTop. The divisions above cannot meet a zero size, since the outline would then be
        // empty.
        return Renderer::Vertex{transform.apply(p), color, Vec2(u0 + fx * (u1 - u0), vBottom + fy * (vTop - vBottom))};
    };
    std::vector<Renderer::Vertex> triangles;
    triangles.reserve((outline.size() - 2) * 3);
    for (size_t i = 1; i + 1 < outline.size(); ++i) {
        triangles.push_back(vertex(outline[0]));
        triangles.push_back(vertex(outline[i]));
        triangles.push_back(vertex(outline[i + 1]));
    }
    renderer->drawTriangles(texture, triangles.data(), triangles.size(), _sprite->getBlendFunc());
}

}  // namespace engine
