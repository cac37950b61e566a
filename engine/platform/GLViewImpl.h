// GLViewImpl: the application's window, an SDL window with an SDL renderer (accelerated when the
// system has one, else software) behind the engine Renderer. pollEvents() feeds input through the
// window's GLViewInputPump, follows size changes (frame size, design fit, EVENT_WINDOW_RESIZED),
// tells the Application when the window is minimised and restored, and ends the view when the window
// is closed. Created by the application at start-up and made current; main thread only.
#pragma once
#include <memory>
#include <string>

#include "engine/platform/GLView.h"
#include "engine/platform/GLViewInputPump.h"

struct SDL_Window;
struct SDL_Renderer;

namespace engine {

class GLViewImpl : public GLView {
public:
    // A window of rect.size x frameZoomFactor pixels (the frame size is rect.size); null on failure.
    static GLViewImpl* createWithRect(const std::string& viewName, const Rect& rect, float frameZoomFactor = 1.0f,
                                      bool resizable = false);
    ~GLViewImpl() override;

    void end() override;
    void pollEvents() override;
    void swapBuffers() override;
    void setWindowTitle(const std::string& title) override;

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
    bool _sdlVideoStarted = false;
    GLViewInputPump _inputPump;
};

}  // namespace engine
