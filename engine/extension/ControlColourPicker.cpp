/*
 * Holds the choice as hue, saturation and brightness and derives the node's colour from them. A
 * touch goes through areaAt, which fixes the area for the whole drag, then pick, which updates the
 * three values, sets the node's colour and sends the event. setColor works the other way, from RGB
 * back to the three values, without an event. draw rebuilds all the geometry from the same values
 * on each call.
 */
#include "engine/extension/ControlColourPicker.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/renderer/Renderer.h"

namespace engine {
namespace extension {
namespace {

constexpr int GRID = 8;   // cells per side of the saturation/value square

Color3B colorFromHsv(float hue, float saturation, float value) {
    // The wrap leaves h in 0 up to but not including 6, so hue 360 gives the same red as 0. Hue
    // 210 gives h = 3.5, which is sector 3 with f = 0.5.
    const float h = std::fmod(std::max(hue, 0.0f), 360.0f) / 60.0f;
    const int sector = int(h);
    const float f = h - float(sector);
    const float p = value * (1.0f - saturation);
    const float q = value * (1.0f - saturation * f);
    const float t = value * (1.0f - saturation * (1.0f - f));
    // These starting values are the answer for sector 0. For hue 210 at full saturation and value,
    // p = 0 and q = 0.5, so case 3 gives (0, 0.5, 1), which rounds to the bytes (0, 128, 255).
    float r = value, g = t, b = p;
    switch (sector) {
        case 1: r = q; g = value; b = p; break;
        case 2: r = p; g = value; b = t; break;
        case 3: r = p; g = q; b = value; break;
        case 4: r = t; g = p; b = value; break;
        case 5: r = value; g = p; b = q; break;
        default: break;
    }
    auto byte = [](float c) { return uint8_t(std::lround(std::clamp(c, 0.0f, 1.0f) * 255.0f)); };
    return Color3B(byte(r), byte(g), byte(b));
}

void addQuad(std::vector<Renderer::Vertex>& out, const AffineTransform& transform, const Rect& rect,
             const Color4B& bottomLeft, const Color4B& bottomRight, const Color4B& topLeft, const Color4B& topRight) {
    const Renderer::Vertex bl{transform.apply(Vec2(rect.getMinX(), rect.getMinY())), bottomLeft, Vec2()};
    const Renderer::Vertex br{transform.apply(Vec2(rect.getMaxX(), rect.getMinY())), bottomRight, Vec2()};
    const Renderer::Vertex tl{transform.apply(Vec2(rect.getMinX(), rect.getMaxY())), topLeft, Vec2()};
    const Renderer::Vertex tr{transform.apply(Vec2(rect.getMaxX(), rect.getMaxY())), topRight, Vec2()};
    // Two triangles that share the diagonal from bottom right to top left. The corners are already
    // transformed, so quads can be gathered in one list.
    out.insert(out.end(), {bl, br, tl, tl, br, tr});
}

// A marker: black and white rings around a patch of `fill`.
void addMarker(std::vector<Renderer::Vertex>& out, const AffineTransform& transform, const Rect& rect,
               const Color4B& fill) {
    const Color4B black(0, 0, 0, 255), white(255, 255, 255, 255);
    // The three quads are stacked from the outside in, each one unit smaller on every side, so
    // their order matters. A 7 by 7 marker leaves a 3 by 3 patch of fill.
    addQuad(out, transform, rect, black, black, black, black);
    const Rect inner(rect.origin.x + 1, rect.origin.y + 1, rect.size.width - 2, rect.size.height - 2);
    addQuad(out, transform, inner, white, white, white, white);
    const Rect hole(rect.origin.x + 2, rect.origin.y + 2, rect.size.width - 4, rect.size.height - 4);
    addQuad(out, transform, hole, fill, fill, fill, fill);
}

Color4B opaque(const Color3B& c) { return Color4B(c, 255); }

}  // namespace

ControlColourPicker* ControlColourPicker::create() {
    auto* picker = new ControlColourPicker();
    if (!picker->init()) {
        // The picker is not in the autorelease pool yet, so a failed init deletes it directly.
        delete picker;
        return nullptr;
    }
    picker->autorelease();
    return picker;
}

bool ControlColourPicker::init() {
    if (!Control::init()) return false;
    setIgnoreAnchorPointForPosition(false);
    setAnchorPoint(Vec2(0.5f, 0.5f));
    // 130 + 10 + 20 makes the control 160 wide and 130 high.
    setContentSize(Size(AREA_SIZE + HUE_GAP + HUE_WIDTH, AREA_SIZE));
    setColor(Color3B::BLACK);
    return true;
}

void ControlColourPicker::setColor(const Color3B& color) {
    Node::setColor(color);
    const float r = color.r / 255.0f, g = color.g / 255.0f, b = color.b / 255.0f;
    const float maxC = std::max({r, g, b}), minC = std::min({r, g, b}), delta = maxC - minC;
    _brightness = maxC;
    // Black has no largest channel to divide by, so its saturation is set to 0.
    _saturation = maxC > 0.0f ? delta / maxC : 0.0f;
    // For greys delta is 0 and the hue formulas would divide by it, so the old hue stays.
    if (delta > 0.0f) {
        float hue;
        // Hue is counted in sixths of the circle here. Colour (255, 0, 128) gives about -0.502, so
        // -30.1 degrees, which the last step turns into 329.9.
        if (maxC == r) hue = std::fmod((g - b) / delta, 6.0f);
        else if (maxC == g) hue = (b - r) / delta + 2.0f;
        else hue = (r - g) / delta + 4.0f;
        hue *= 60.0f;
        _hue = hue < 0.0f ? hue + 360.0f : hue;
    }
}

ControlColourPicker::Area ControlColourPicker::areaAt(const Vec2& p) const {
    // The edges belong to the areas, but the gap between x = 130 and x = 140 belongs to neither.
    if (p.y < 0.0f || p.y > AREA_SIZE) return Area::NONE;
    if (p.x >= 0.0f && p.x <= AREA_SIZE) return Area::SATURATION_VALUE;
    if (p.x >= AREA_SIZE + HUE_GAP && p.x <= AREA_SIZE + HUE_GAP + HUE_WIDTH) return Area::HUE;
    return Area::NONE;
}

void ControlColourPicker::pick(Area area, const Vec2& location) {
    // Clamping pins a drag that leaves the area to its nearest edge, so the finger may wander
    // outside without losing the choice.
    const float x = std::clamp(location.x / AREA_SIZE, 0.0f, 1.0f);
    const float y = std::clamp(location.y / AREA_SIZE, 0.0f, 1.0f);
    if (area == Area::SATURATION_VALUE) {
        _saturation = x;
        _brightness = y;
    } else if (area == Area::HUE) {
        // The top of the strip gives 0 and the bottom 360, with y = 65 giving 180. The 360 is
        // stored unwrapped, so the marker stays at the bottom and does not jump to the top.
        _hue = (1.0f - y) * 360.0f;
    } else {
        return;
    }
    // The base method is called because this class's setColor would work the three values out
    // again from rounded bytes, and would lose the saturation whenever the brightness is 0.
    Node::setColor(colorFromHsv(_hue, _saturation, _brightness));
    sendActionsForControlEvents(EventType::VALUE_CHANGED);
}

bool ControlColourPicker::onTouchBegan(Touch* touch, Event*) {
    if (!_enabled || !_visible || !hasVisibleParents()) return false;
    const Vec2 location = getTouchLocation(touch);
    _tracking = areaAt(location);
    if (_tracking == Area::NONE) return false;
    setSelected(true);
    // The press itself picks, so a tap without a drag also changes the colour and sends the event.
    pick(_tracking, location);
    return true;
}

void ControlColourPicker::onTouchMoved(Touch* touch, Event*) { pick(_tracking, getTouchLocation(touch)); }

void ControlColourPicker::onTouchEnded(Touch*, Event*) {
    _tracking = Area::NONE;
    setSelected(false);
}

void ControlColourPicker::onTouchCancelled(Touch* touch, Event* event) { onTouchEnded(touch, event); }

void ControlColourPicker::draw(Renderer* renderer, const AffineTransform& transform, uint32_t) {
    if (renderer == nullptr) return;
    std::vector<Renderer::Vertex> vertices;
    // Cells are 16.25 wide. Colour depends on saturation times value, which a triangle cannot
    // blend exactly from its corners, so the square is cut into small cells to keep the error low.
    const float cell = AREA_SIZE / GRID;
    // Takes grid corners from 0 to GRID, not cells. Neighbouring cells ask for the same corner and
    // so meet in the same colour.
    auto at = [&](int i, int j) {
        return opaque(colorFromHsv(_hue, float(i) / GRID, float(j) / GRID));
    };
    for (int i = 0; i < GRID; ++i) {
        for (int j = 0; j < GRID; ++j) {
            addQuad(vertices, transform, Rect(i * cell, j * cell, cell, cell), at(i, j), at(i + 1, j), at(i, j + 1),
                    at(i + 1, j + 1));
        }
    }
    const float hueX = AREA_SIZE + HUE_GAP, segment = AREA_SIZE / 6.0f;
    for (int k = 0; k < 6; ++k) {
        // From the top: red, yellow, green, cyan, blue, magenta, back to red.
        const Color4B upper = opaque(colorFromHsv(60.0f * k, 1.0f, 1.0f));
        // For the last band this is hue 360, which wraps to red and closes the circle.
        const Color4B lower = opaque(colorFromHsv(60.0f * (k + 1), 1.0f, 1.0f));
        const float top = AREA_SIZE - k * segment;
        addQuad(vertices, transform, Rect(hueX, top - segment, HUE_WIDTH, segment), lower, lower, upper, upper);
    }
    const float marker = 7.0f;
    // The markers are appended after the areas so that they lie on top, and they may stick out
    // over the edge: at saturation 1 this one spans x from 126.5 to 133.5.
    addMarker(vertices, transform,
              Rect(_saturation * AREA_SIZE - marker / 2, _brightness * AREA_SIZE - marker / 2, marker, marker),
              opaque(_realColor));
    // Reverses the hue mapping of pick: hue 90 puts the centre at 0.75 * 130 = 97.5. The marker is
    // 2 units wider than the strip on each side.
    addMarker(vertices, transform, Rect(hueX - 2, (1.0f - _hue / 360.0f) * AREA_SIZE - 3.0f, HUE_WIDTH + 4, 6.0f),
              opaque(colorFromHsv(_hue, 1.0f, 1.0f)));
    renderer->drawTriangles(nullptr, vertices.data(), vertices.size(), BlendMode::NORMAL);
}

}  // namespace extension
}  // namespace engine
