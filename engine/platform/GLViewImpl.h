// GLViewImpl: the application's window, an SDL window with an SDL renderer (accelerated when the
// system has one, else software) behind the engine Renderer. pollEvents() feeds input through the
// window's GLViewInputPump, follows size changes (frame size, design fit, EVENT_WINDOW_RESIZED),
// shows the window with the first frame presented (it is made hidden, so it never stands empty),
// tells the Application when the window is minimised and restored, and ends the view when the window
// is closed. Created by the application at start-up and made current; main thread only.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/platform/GLView.h"
#include "engine/platform/GLViewInputPump.h"

struct SDL_Window;
struct SDL_Renderer;

namespace engine {

class RegionPresenter;

class GLViewImpl : public GLView {
public:
    // A window of rect.size x frameZoomFactor pixels (the frame size is rect.size); null on failure.
    static GLViewImpl* createWithRect(const std::string& viewName, const Rect& rect, float frameZoomFactor = 1.0f,
                                      bool resizable = false);
    ~GLViewImpl() override;

    void end() override;
    void pollEvents() override;
    // Shows the window first when this is its first frame, then presents the frame.
    void swapBuffers() override;
    void setWindowTitle(const std::string& title) override;
    // Also no event in the last poll (besides wake-ups) and no press going on.
    bool isIdle() const override;
    // SDL_WaitEventTimeout: any window or input event, or a wake-up pushed by makeWakeHandler's handler.
    void waitForEvents(double seconds, const std::function<void(double)>& sleep) override;
    std::function<void()> makeWakeHandler() override;

    GLViewInputPump& getInputPump() { return _inputPump; }
    SDL_Window* getWindow() const { return _window; }
    bool isMinimised() const { return _minimised; }
    // Reads the frame size from the window (after a resize the platform made).
    void updateFrameSizeFromWindow();

private:
    GLViewImpl();
    bool initWithRect(const std::string& viewName, const Rect& rect, float frameZoomFactor, bool resizable);
    void handleWindowEvent(const union SDL_Event& event);
    float getOutputScale() const override;

    SDL_Window* _window = nullptr;
    SDL_Renderer* _sdlRenderer = nullptr;
    unsigned int _windowId = 0;
    bool _minimised = false;
    bool _shown = false;
    bool _sdlVideoStarted = false;
    bool _hadEvents = false;
    // Set while a wake-up event is queued and not yet polled: posts in between push no second one.
    std::shared_ptr<std::atomic<bool>> _wakeQueued = std::make_shared<std::atomic<bool>>(false);
    uint32_t _wakeEventType = 0;
    GLViewInputPump _inputPump;
    std::unique_ptr<RegionPresenter> _regionPresenter;   // the renderer's, where the window can show a part
};

}  // namespace engine
