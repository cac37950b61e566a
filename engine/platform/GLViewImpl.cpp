/*
 * Owns the SDL window and renderer and turns SDL's event queue into view state. Start-up goes
 * through initWithRect(), and the destructor undoes whatever part of it succeeded. Each poll
 * empties the queue, sending window events to handleWindowEvent() and the rest to the input pump,
 * and notes whether anything happened for isIdle(). Other threads reach the view through the
 * handler from makeWakeHandler(), which shares an atomic flag with pollEvents().
 */
#include "engine/platform/GLViewImpl.h"

#include <SDL.h>

#include <climits>
#include <cmath>

#include "engine/base/Log.h"
#include "engine/platform/Application.h"
#include "engine/platform/GLXRegionPresenter.h"
#include "engine/renderer/Renderer.h"
#include "engine/textures/Texture2D.h"

namespace engine {

GLViewImpl* GLViewImpl::createWithRect(const std::string& viewName, const Rect& rect, float frameZoomFactor,
                                       bool resizable) {
    auto* view = new GLViewImpl();
    // A failed start may leave the video system or the window open; deleting the view closes them,
    // since the destructor checks each one.
    if (!view->initWithRect(viewName, rect, frameZoomFactor, resizable)) {
        delete view;
        return nullptr;
    }
    view->autorelease();
    return view;
}

GLViewImpl::GLViewImpl() : _inputPump(*this) {}

GLViewImpl::~GLViewImpl() {
    // SDL frees a renderer's textures along with it, so the texture objects and the engine's
    // renderer must let go before SDL_DestroyRenderer.
    if (_sdlRenderer) Texture2D::releaseTexturesOf(_sdlRenderer);
    _renderer.reset();
    if (_sdlRenderer) SDL_DestroyRenderer(_sdlRenderer);
    if (_window) {
        SDL_StopTextInput();
        SDL_DestroyWindow(_window);
    }
    if (_sdlVideoStarted) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        // With nothing else of SDL running, also release what video left behind (its D-Bus link).
        if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
    }
}

bool GLViewImpl::initWithRect(const std::string& viewName, const Rect& rect, float frameZoomFactor, bool resizable) {
    if (rect.size.width < 1.0f || rect.size.height < 1.0f) return false;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        log("GLViewImpl: no video: %s", SDL_GetError());
        return false;
    }
    _sdlVideoStarted = true;
    setFrameZoomFactor(frameZoomFactor);
    // Adding 0.5 rounds to the nearest pixel: 431 at zoom 1.25 is 538.75 and becomes 539. The
    // frame size set below stays at 431.
    int width = int(rect.size.width * _frameZoomFactor + 0.5f);
    int height = int(rect.size.height * _frameZoomFactor + 0.5f);
    // Hidden until its first frame is drawn (swapBuffers): a window shown at once stands black while
    // the program loads its first screen.
    Uint32 flags = SDL_WINDOW_HIDDEN | (resizable ? SDL_WINDOW_RESIZABLE : 0);
    _window = SDL_CreateWindow(viewName.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
    _windowTitle = viewName;
    if (_window == nullptr) {
        log("GLViewImpl: no window: %s", SDL_GetError());
        return false;
    }
    _windowId = SDL_GetWindowID(_window);
    _sdlRenderer = SDL_CreateRenderer(_window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
    if (_sdlRenderer == nullptr) _sdlRenderer = SDL_CreateRenderer(_window, -1, SDL_RENDERER_SOFTWARE);
    if (_sdlRenderer == nullptr) {
        log("GLViewImpl: no renderer: %s", SDL_GetError());
        return false;
    }
    SDL_StartTextInput();
    // Gives uint32_t(-1) when SDL has no event numbers left; the view then works without wake-ups.
    _wakeEventType = SDL_RegisterEvents(1);
    // No resize event is sent for the initial size. It is set before the renderer, so
    // setRenderer() can hand over a complete mapping.
    setFrameSize(rect.size.width, rect.size.height, false);
    setRenderer(std::make_unique<Renderer>(_sdlRenderer));
    _regionPresenter = GLXRegionPresenter::create(_window, _sdlRenderer);
    if (_regionPresenter) getRenderer()->setRegionPresenter(_regionPresenter.get());
    return true;
}

// The window disappears at once, although the loop stops only after the current frame.
void GLViewImpl::end() {
    GLView::end();
    if (_window) SDL_HideWindow(_window);
}

void GLViewImpl::pollEvents() {
    _hadEvents = false;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (event.type == SDL_QUIT) {
            end();
        } else if (event.type == SDL_WINDOWEVENT) {
            if (event.window.windowID == _windowId) handleWindowEvent(event);
            _hadEvents = true;
        } else if (_wakeEventType != uint32_t(-1) && event.type == _wakeEventType) {
            // Cleared as soon as the wake-up is taken, so a later post can queue another.
            // _hadEvents stays as it is, because a wake-up alone is not input.
            _wakeQueued->store(false);
        } else if (_inputPump.handleEvent(event)) {
            _hadEvents = true;
        }
    }
}

// A minimised window does not count as idle, and neither does a held press, even when it sends no
// events.
bool GLViewImpl::isIdle() const {
    return GLView::isIdle() && !_hadEvents && !_minimised && !_inputPump.isPressing();
}

void GLViewImpl::waitForEvents(double seconds, const std::function<void(double)>&) {
    if (!(seconds > 0.0)) return;
    // A null event pointer leaves the event in the queue for the next pollEvents(). Waits too long
    // for an int of milliseconds are treated as endless.
    if (std::isinf(seconds) || seconds * 1000.0 >= double(INT_MAX)) {
        SDL_WaitEvent(nullptr);
    } else {
        // Rounding up keeps a short wait from becoming 0 ms, which would return at once: 0.0004 s
        // waits 1 ms.
        SDL_WaitEventTimeout(nullptr, int(std::ceil(seconds * 1000.0)));
    }
}

std::function<void()> GLViewImpl::makeWakeHandler() {
    if (_wakeEventType == uint32_t(-1)) return nullptr;
    // The handler captures the shared flag and the event number but not the view, so it can run on
    // any thread and outlive the view. Of several posts before the next poll, only the first
    // pushes an event. If the push fails the flag is cleared again, or later posts would stay
    // silent.
    return [queued = _wakeQueued, type = _wakeEventType] {
        if (queued->exchange(true)) return;
        SDL_Event wake{};
        wake.type = type;
        if (SDL_PushEvent(&wake) < 0) queued->store(false);
    };
}

void GLViewImpl::handleWindowEvent(const SDL_Event& event) {
    switch (event.window.event) {
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_EXPOSED:
            // What the window showed may be gone: the next frame is drawn even when nothing changed.
            if (Renderer* renderer = getRenderer()) renderer->invalidateFrame();
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            updateFrameSizeFromWindow();
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
            // The flag keeps background and foreground calls in pairs when SDL repeats an event.
            // Touches are cancelled before the program is told.
            if (!_minimised) {
                _minimised = true;
                _inputPump.getRouter().cancelAllTouches();
                if (Application* application = Application::getInstance()) application->applicationDidEnterBackground();
            }
            break;
        case SDL_WINDOWEVENT_RESTORED:
        // A minimised window can come back maximised, so both events count as its return.
        case SDL_WINDOWEVENT_MAXIMIZED:
            if (Renderer* renderer = getRenderer()) renderer->invalidateFrame();
            if (_minimised) {
                _minimised = false;
                if (Application* application = Application::getInstance()) {
                    application->applicationWillEnterForeground();
                }
            }
            break;
        case SDL_WINDOWEVENT_CLOSE:
            end();
            break;
        default:
            break;
    }
}

void GLViewImpl::updateFrameSizeFromWindow() {
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(_window, &width, &height);
    if (width <= 0 || height <= 0) return;
    // Window pixels are divided by the zoom: a width of 1000 at zoom 1.25 is a frame width of 800.
    setFrameSize(float(width) / _frameZoomFactor, float(height) / _frameZoomFactor, true);
}

// Measures the real output, so display density is included: 1600 output pixels for a frame width
// of 800 give 2. The zoom factor stands in when SDL cannot tell.
float GLViewImpl::getOutputScale() const {
    int width = 0;
    int height = 0;
    if (_sdlRenderer == nullptr || SDL_GetRendererOutputSize(_sdlRenderer, &width, &height) != 0 || width <= 0 ||
        _frameSize.width <= 0.0f) {
        return _frameZoomFactor;
    }
    return float(width) / _frameSize.width;
}

void GLViewImpl::swapBuffers() {
    // A view that ended before its first frame stays hidden.
    if (!_shown && _window && !windowShouldClose()) {
        // SDL maps the window and waits until it is mapped, so the first frame presented reaches the screen.
        SDL_ShowWindow(_window);
        _shown = true;
    }
    if (_renderer) _renderer->present();
}

void GLViewImpl::setWindowTitle(const std::string& title) {
    GLView::setWindowTitle(title);
    if (_window) SDL_SetWindowTitle(_window, title.c_str());
}

}  // namespace engine
