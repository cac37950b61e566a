/*
 * Draws a rectangle of one colour over the layer's content size. Each create() ends in the
 * three-argument initWithColor, which splits the colour into the node's colour and opacity; draw()
 * joins the displayed values again on each call, so later changes of size need no rebuilt
 * geometry.
 */
#include "engine/2d/LayerColor.h"

#include "engine/base/Director.h"
#include "engine/renderer/Renderer.h"

namespace engine {

LayerColor* LayerColor::create() {
    auto* layer = new LayerColor();
    if (!layer->init()) {
        delete layer;
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

LayerColor* LayerColor::create(const Color4B& color) {
    auto* layer = new LayerColor();
    if (!layer->initWithColor(color)) {
        delete layer;
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

LayerColor* LayerColor::create(const Color4B& color, float width, float height) {
    auto* layer = new LayerColor();
    if (!layer->initWithColor(color, width, height)) {
        delete layer;
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

bool LayerColor::init() { return initWithColor(Color4B(0, 0, 0, 0)); }

bool LayerColor::initWithColor(const Color4B& color) {
    Size size = Director::getInstance()->getWinSize();
    return initWithColor(color, size.width, size.height);
}

bool LayerColor::initWithColor(const Color4B& color, float width, float height) {
    // The qualified call matters: a plain init() would reach LayerColor::init, which leads back
    // here without end. It also sets the window size, so the requested size has to be set
    // afterwards.
    if (!Layer::init()) return false;
    setColor(Color3B(color.r, color.g, color.b));
    setOpacity(color.a);
    setContentSize(Size(width, height));
    return true;
}

void LayerColor::changeWidth(float width) { setContentSize(Size(width, _contentSize.height)); }

void LayerColor::changeHeight(float height) { setContentSize(Size(_contentSize.width, height)); }

void LayerColor::changeWidthAndHeight(float width, float height) { setContentSize(Size(width, height)); }

void LayerColor::draw(Renderer* renderer, const AffineTransform& transform, uint32_t) {
    if (!renderer || _contentSize.width <= 0.0f || _contentSize.height <= 0.0f) return;
    // Triangles 0-1-2 and 2-1-3 share the diagonal from bottom right to top left. A 100 x 50 layer
    // has corners (0,0), (100,0), (0,50) and (100,50) before the transform.
    static const int QUAD[6] = {0, 1, 2, 2, 1, 3};
    const Color4B color(_displayedColor, _displayedOpacity);
    const float w = _contentSize.width, h = _contentSize.height;
    const Renderer::Vertex quad[4] = {{transform.apply(Vec2(0, 0)), color, Vec2::ZERO},
                                      {transform.apply(Vec2(w, 0)), color, Vec2::ZERO},
                                      {transform.apply(Vec2(0, h)), color, Vec2::ZERO},
                                      {transform.apply(Vec2(w, h)), color, Vec2::ZERO}};
    renderer->drawTriangles(nullptr, quad, 4, QUAD, 6, BlendMode::NORMAL);
}

}  // namespace engine
