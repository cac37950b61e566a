// GLViewInputPump: turns SDL input events of one window into InputRouter calls in design points.
// The left mouse button is touch 0 (the router does that); every button also gives mouse down/up;
// touchscreen fingers become touches with ids from 1 up, the lowest free id for each new finger;
// the mouse events SDL makes up from touches are dropped; wheel y is negated so that a positive
// scrollY means the wheel turned towards the user; held keys send no repeats. Text input and IME
// composition go to the handlers given (the text field sets them). Owned by GLViewImpl.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>

#include "engine/events/InputRouter.h"

union SDL_Event;

namespace engine {

class GLView;

class GLViewInputPump {
public:
    using TextHandler = std::function<void(const std::string& text)>;
    // The composition text, the caret position in it and the length of the selection (characters).
    using CompositionHandler = std::function<void(const std::string& text, int start, int length)>;

    explicit GLViewInputPump(const GLView& view) : _view(view) {}

    // True when the event was input for the view and was handled.
    bool handleEvent(const SDL_Event& event);

    void setTextInputHandler(TextHandler handler) { _textInput = std::move(handler); }
    void setCompositionHandler(CompositionHandler handler) { _composition = std::move(handler); }

    InputRouter& getRouter() { return _router; }
    bool isPressing() const { return _router.isPressing(); }

private:
    int touchIdFor(int64_t deviceId, int64_t fingerId, bool allocate);
    void handleFinger(const SDL_Event& event);

    const GLView& _view;
    InputRouter _router;
    std::map<std::pair<int64_t, int64_t>, int> _fingerIds;  // (touch device, finger) -> touch id
    TextHandler _textInput;
    CompositionHandler _composition;
};

}  // namespace engine
