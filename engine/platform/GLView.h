// GLView: the surface the director draws on, measured in frame pixels, and the mapping from the
// design resolution (the points the scene graph uses, y up) onto it. With the show-all policy the
// design area is scaled uniformly to fit the frame and centred, so a design size that has the
// frame's aspect fills it within a pixel. The view also keeps the scissor state in points that
// clipping nodes read and change (forwarded to the renderer that draws), and whether the program asked to end.
// Subclasses: GLViewImpl (an SDL window) and GLViewOffscreen (tests). One view is current: the one
// the director draws on (setCurrent). Main thread only.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "engine/base/Rect.h"
#include "engine/base/Ref.h"
#include "engine/base/Size.h"
#include "engine/base/Vec2.h"

namespace engine {

class Renderer;
class Scene;

enum class ResolutionPolicy {
    SHOW_ALL = 2,
};

class GLView : public Ref {
public:
    // Name of the custom event dispatched after the frame size changed; the design size is already
    // re-fitted to the new frame with the old design size and policy.
    static const std::string EVENT_WINDOW_RESIZED;

    // The view the director draws on and polls: installs the director's input, render and present
    // hooks (null removes them). Retained.
    static void setCurrent(GLView* view);
    static GLView* getCurrent();

    virtual void end();                       // the application loop stops after this frame
    bool windowShouldClose() const { return _ended; }

    virtual void pollEvents() = 0;            // input and window events since the last call
    virtual void swapBuffers() = 0;           // shows the frame just drawn
    virtual void setWindowTitle(const std::string& title) { _windowTitle = title; }
    const std::string& getWindowTitle() const { return _windowTitle; }
    void render(Scene* scene);                // draws one frame of the scene
    // Whether the last frame showed nothing new and no input came or goes on (a view that cannot tell
    // says no): with an idle director the loop may then sleep.
    virtual bool isIdle() const;
    // Sleeps at most `seconds` (infinity: without end) or until an event arrives; a view without
    // events of its own sleeps with `sleep`.
    virtual void waitForEvents(double seconds, const std::function<void(double)>& sleep);
    // What ends such a wait early from any thread (the scheduler calls it when work is posted for the
    // main thread); null when the view's waits cannot be ended.
    virtual std::function<void()> makeWakeHandler() { return nullptr; }
    Renderer* getRenderer() const { return _renderer.get(); }   // null when the view cannot draw

    const Size& getFrameSize() const { return _frameSize; }
    float getFrameZoomFactor() const { return _frameZoomFactor; }

    void setDesignResolutionSize(float width, float height, ResolutionPolicy policy);
    const Size& getDesignResolutionSize() const { return _designResolutionSize; }
    ResolutionPolicy getResolutionPolicy() const { return _resolutionPolicy; }
    float getScaleX() const { return _scaleX; }   // frame pixels per design point
    float getScaleY() const { return _scaleY; }
    // Where the design area lies in the frame, in pixels from the lower-left corner.
    const Rect& getViewPortRect() const { return _viewPortRect; }
    Size getVisibleSize() const { return _designResolutionSize; }

    // A point in window coordinates (pixels of the zoomed window, origin top-left, y down) in design points.
    Vec2 convertWindowToDesign(float windowX, float windowY) const;
    // A rectangle in design points in frame pixels, origin top-left, y down (for the renderer).
    Rect convertDesignToFrameTopLeft(const Rect& designRect) const;

    // Scissor state, in design points: the drawing renderer's (for its current target) while one is
    // current, else the view's own.
    bool isScissorEnabled() const;
    void setScissorEnabled(bool enabled);
    void setScissorInPoints(float x, float y, float width, float height);
    Rect getScissorRect() const;

protected:
    GLView();
    ~GLView() override;

    // Takes the renderer that draws the frame and gives it the design mapping.
    void setRenderer(std::unique_ptr<Renderer> renderer);

    // A new frame size (pixels, unzoomed): re-fits the design area; dispatches EVENT_WINDOW_RESIZED
    // when `notify` and the size changed.
    void setFrameSize(float width, float height, bool notify);
    void setFrameZoomFactor(float zoom) { _frameZoomFactor = zoom > 0.0f ? zoom : 1.0f; }
    void updateDesignResolution();
    // Output pixels per frame pixel (zoom factor and display density).
    virtual float getOutputScale() const { return _frameZoomFactor; }

    Size _frameSize;
    float _frameZoomFactor = 1.0f;
    Size _designResolutionSize{800.0f, 431.0f};
    ResolutionPolicy _resolutionPolicy = ResolutionPolicy::SHOW_ALL;
    bool _designResolutionSet = false;
    float _scaleX = 1.0f;
    float _scaleY = 1.0f;
    Rect _viewPortRect;
    bool _scissorEnabled = false;
    Rect _scissorRect;
    bool _ended = false;
    std::string _windowTitle;
    std::unique_ptr<Renderer> _renderer;
};

}  // namespace engine
