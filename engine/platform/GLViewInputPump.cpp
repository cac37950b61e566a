/*
 * Sorts SDL events into mouse, wheel, finger, key and text input and forwards each kind to the
 * router or to a text handler. Positions pass through the view's window-to-design conversion
 * first, so the router sees design points. The one state kept between events is the finger map: a
 * finger gets its id when it goes down, keeps it while it moves and loses it after its end has
 * been reported. Events of other types return false; handled types return true even when they are
 * dropped.
 */
#include "engine/platform/GLViewInputPump.h"

#include <SDL.h>

#include "engine/platform/GLView.h"
#include "engine/platform/GLViewKeyMap.h"

namespace engine {
namespace {

// Buttons outside these five give BUTTON_UNSET, which handleEvent() swallows without telling the
// router.
EventMouse::MouseButton buttonFor(Uint8 sdlButton) {
    switch (sdlButton) {
        case SDL_BUTTON_LEFT: return EventMouse::MouseButton::BUTTON_LEFT;
        case SDL_BUTTON_RIGHT: return EventMouse::MouseButton::BUTTON_RIGHT;
        case SDL_BUTTON_MIDDLE: return EventMouse::MouseButton::BUTTON_MIDDLE;
        case SDL_BUTTON_X1: return EventMouse::MouseButton::BUTTON_4;
        case SDL_BUTTON_X2: return EventMouse::MouseButton::BUTTON_5;
        default: return EventMouse::MouseButton::BUTTON_UNSET;
    }
}

}  // namespace

bool GLViewInputPump::handleEvent(const SDL_Event& event) {
    switch (event.type) {
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            if (event.button.which == SDL_TOUCH_MOUSEID) return true;
            EventMouse::MouseButton button = buttonFor(event.button.button);
            if (button == EventMouse::MouseButton::BUTTON_UNSET) return true;
            Vec2 location = _view.convertWindowToDesign(float(event.button.x), float(event.button.y));
            if (event.type == SDL_MOUSEBUTTONDOWN) {
                _router.handleMouseDown(button, location);
            } else {
                _router.handleMouseUp(button, location);
            }
            return true;
        }
        case SDL_MOUSEMOTION:
            if (event.motion.which == SDL_TOUCH_MOUSEID) return true;
            _router.handleMouseMove(_view.convertWindowToDesign(float(event.motion.x), float(event.motion.y)));
            return true;
        case SDL_MOUSEWHEEL: {
            if (event.wheel.which == SDL_TOUCH_MOUSEID) return true;
            float sign = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
            Vec2 location = _view.convertWindowToDesign(float(event.wheel.mouseX), float(event.wheel.mouseY));
            // SDL's y is positive when the wheel turns away from the user, so it is negated: 1
            // becomes -1. With a flipped direction sign is -1 and undoes SDL's inversion, so a y
            // of 1 stays 1.
            _router.handleMouseScroll(location, sign * event.wheel.preciseX, -sign * event.wheel.preciseY);
            return true;
        }
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP:
            handleFinger(event);
            return true;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            if (event.key.repeat != 0) return true;
            EventKeyboard::KeyCode code = GLViewKeyMap::keyCodeFor(event.key.keysym.sym);
            // The modifiers come with the key: SDL's current state may already be past a quickly released Shift.
            if (code != EventKeyboard::KeyCode::KEY_NONE) {
                _router.handleKey(code, event.type == SDL_KEYDOWN, GLViewKeyMap::modifiersFor(event.key.keysym.mod));
            }
            return true;
        }
        case SDL_TEXTINPUT:
            // The handler receives a temporary string built from SDL's buffer, so it must copy
            // what it wants to keep.
            if (_textInput) _textInput(event.text.text);
            return true;
        case SDL_TEXTEDITING:
            if (_composition) _composition(event.edit.text, event.edit.start, event.edit.length);
            return true;
        default:
            return false;
    }
}

void GLViewInputPump::handleFinger(const SDL_Event& event) {
    const SDL_TouchFingerEvent& finger = event.tfinger;
    // Only a finger going down may take a new id. A motion or an end of a finger that is not in
    // the map gives 0 and is ignored.
    int id = touchIdFor(finger.touchId, finger.fingerId, event.type == SDL_FINGERDOWN);
    if (id == 0) return;
    const Size& frame = _view.getFrameSize();
    float zoom = _view.getFrameZoomFactor();
    // SDL gives finger positions as fractions of the window, so they are scaled to window units
    // first: x 0.5 in a frame 800 wide at zoom 1.5 is 600.
    Vec2 location = _view.convertWindowToDesign(finger.x * frame.width * zoom, finger.y * frame.height * zoom);
    EventTouch::EventCode code = event.type == SDL_FINGERDOWN   ? EventTouch::EventCode::BEGAN
                                 : event.type == SDL_FINGERUP ? EventTouch::EventCode::ENDED
                                                              : EventTouch::EventCode::MOVED;
    _router.handleTouches(code, {{id, location}});
    // Erased after the router was told, which frees the id for the next finger that goes down.
    if (event.type == SDL_FINGERUP) _fingerIds.erase({finger.touchId, finger.fingerId});
}

int GLViewInputPump::touchIdFor(int64_t deviceId, int64_t fingerId, bool allocate) {
    auto key = std::make_pair(deviceId, fingerId);
    auto found = _fingerIds.find(key);
    if (found != _fingerIds.end()) return found->second;
    if (!allocate) return 0;
    int id = 1;
    // The map is ordered by device and finger, not by id, so each raised candidate is checked from
    // the start again. With ids 2 and 1 listed in that order, candidate 1 is taken, then 2, and 3
    // is given; with 1 and 3 in use the result is 2.
    for (bool taken = true; taken; ) {
        taken = false;
        for (const auto& entry : _fingerIds) {
            if (entry.second == id) {
                taken = true;
                ++id;
                break;
            }
        }
    }
    _fingerIds[key] = id;
    return id;
}

}  // namespace engine
