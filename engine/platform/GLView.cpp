/*
 * Connects the director to the current view and fits the design area into the frame. The
 * director's hooks call the view to poll, render and present. A change of frame size, design size
 * or renderer leads to updateDesignResolution(), whose scale and viewport rectangle the coordinate
 * conversions then use. Scissor calls go to the renderer that is drawing, or to the view's own
 * fields when there is none.
 */
#include "engine/platform/GLView.h"

#include <algorithm>

#include "engine/2d/Scene.h"
#include "engine/base/AffineTransform.h"
#include "engine/base/Director.h"
#include "engine/base/Scheduler.h"
#include "engine/events/EventDispatcher.h"
#include "engine/renderer/Renderer.h"

namespace engine {
namespace {

GLView* currentView = nullptr;  // retained

}  // namespace

const std::string GLView::EVENT_WINDOW_RESIZED = "glview_window_resized";

// The new view is retained before the old one is released, and setting the same view again changes
// nothing.
void GLView::setCurrent(GLView* view) {
    if (view == currentView) return;
    if (view) view->retain();
    if (currentView) currentView->release();
    currentView = view;
    Director* director = Director::getInstance();
    director->getScheduler()->setWakeHandler(view ? view->makeWakeHandler() : nullptr);
    if (view == nullptr) {
        director->setInputPoller(nullptr);
        director->setRenderHook(nullptr);
        director->setPresentHook(nullptr);
        return;
    }
    // The hooks hold a plain pointer, which stays valid because the current view is retained until
    // another call replaces both.
    director->setInputPoller([view] { view->pollEvents(); });
    director->setRenderHook([view](Scene* scene) { view->render(scene); });
    director->setPresentHook([view] { view->swapBuffers(); });
}

GLView* GLView::getCurrent() { return currentView; }

GLView::GLView() = default;

GLView::~GLView() = default;

void GLView::end() { _ended = true; }

void GLView::render(Scene* scene) {
    if (scene == nullptr) return;
    if (_renderer) {
        _renderer->makeCurrent();
        _renderer->renderScene(scene);
        return;
    }
    // Without a renderer the scene is still visited, so the node tree is walked as in a drawn
    // frame.
    scene->visit(nullptr, AffineTransform::IDENTITY, 0);
}

// Without a renderer there is no record of the last frame, so the answer is false and the loop
// keeps running.
bool GLView::isIdle() const { return _renderer && !_renderer->lastFrameDrawn(); }

void GLView::waitForEvents(double seconds, const std::function<void(double)>& sleep) {
    if (sleep && seconds > 0.0) sleep(seconds);
}

void GLView::setRenderer(std::unique_ptr<Renderer> renderer) {
    _renderer = std::move(renderer);
    updateDesignResolution();
}

void GLView::setDesignResolutionSize(float width, float height, ResolutionPolicy policy) {
    if (width <= 0.0f || height <= 0.0f) return;
    _designResolutionSize = Size(width, height);
    _resolutionPolicy = policy;
    _designResolutionSet = true;
    updateDesignResolution();
}

// The smaller ratio wins, so the whole design area fits: a 1600x900 frame with an 800x431 design
// gives min(2, 2.09) = 2, a 1600x862 area and bands of 19 pixels above and below. Until a design
// size is set it follows the frame, which makes the scale 1. The renderer gets the same mapping in
// output pixels, measured from the top.
void GLView::updateDesignResolution() {
    if (_frameSize.width <= 0.0f || _frameSize.height <= 0.0f) return;
    if (!_designResolutionSet) _designResolutionSize = _frameSize;
    float scale = std::min(_frameSize.width / _designResolutionSize.width,
                           _frameSize.height / _designResolutionSize.height);
    _scaleX = scale;
    _scaleY = scale;
    float viewWidth = _designResolutionSize.width * scale;
    float viewHeight = _designResolutionSize.height * scale;
    _viewPortRect = Rect((_frameSize.width - viewWidth) / 2.0f, (_frameSize.height - viewHeight) / 2.0f, viewWidth,
                         viewHeight);
    if (_renderer) {
        float k = getOutputScale();
        float top = _frameSize.height - _viewPortRect.getMaxY();
        _renderer->setViewport(_designResolutionSize, scale * k, scale * k, _viewPortRect.origin.x * k, top * k);
    }
}

void GLView::setFrameSize(float width, float height, bool notify) {
    if (width <= 0.0f || height <= 0.0f) return;
    bool changed = Size(width, height) != _frameSize;
    _frameSize = Size(width, height);
    // Re-fits even when the size is unchanged, as the output scale may differ, and before the
    // event, so listeners read the new mapping.
    updateDesignResolution();
    if (notify && changed) Director::getInstance()->getEventDispatcher()->dispatchCustomEvent(EVENT_WINDOW_RESIZED);
}

// Undoes the zoom, flips y, then removes the viewport offset and scale. With zoom 2, frame height
// 900, offset (0, 19) and scale 2, window point (200, 100) becomes (100, 850) in the frame and
// (50, 415.5) in the design.
Vec2 GLView::convertWindowToDesign(float windowX, float windowY) const {
    float frameX = windowX / _frameZoomFactor;
    float frameYUp = _frameSize.height - windowY / _frameZoomFactor;
    return Vec2((frameX - _viewPortRect.origin.x) / _scaleX, (frameYUp - _viewPortRect.origin.y) / _scaleY);
}

Rect GLView::convertDesignToFrameTopLeft(const Rect& designRect) const {
    float left = _viewPortRect.origin.x + designRect.origin.x * _scaleX;
    // The rectangle's upper edge in y-up design space becomes its top in y-down frame space, hence
    // getMaxY().
    float top = _frameSize.height - (_viewPortRect.origin.y + designRect.getMaxY() * _scaleY);
    return Rect(left, top, designRect.size.width * _scaleX, designRect.size.height * _scaleY);
}

bool GLView::isScissorEnabled() const {
    if (Renderer* renderer = Renderer::getCurrent()) return renderer->isScissorEnabled();
    return _scissorEnabled;
}

Rect GLView::getScissorRect() const {
    if (Renderer* renderer = Renderer::getCurrent()) return renderer->getScissorRect();
    return _scissorRect;
}

void GLView::setScissorEnabled(bool enabled) {
    if (Renderer* renderer = Renderer::getCurrent()) {
        // setScissor takes both values, so the one not being changed is read back and passed
        // along.
        renderer->setScissor(enabled, renderer->getScissorRect());
        return;
    }
    _scissorEnabled = enabled;
}

void GLView::setScissorInPoints(float x, float y, float width, float height) {
    Rect rect(x, y, std::max(0.0f, width), std::max(0.0f, height));
    if (Renderer* renderer = Renderer::getCurrent()) {
        renderer->setScissor(renderer->isScissorEnabled(), rect);
        return;
    }
    _scissorRect = rect;
}

}  // namespace engine
