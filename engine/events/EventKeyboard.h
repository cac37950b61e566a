// EventKeyboard: a key going down or up. KeyCode values are fixed numbers that stored tables and the
// block language rely on (Escape 6, arrows 26-29, Space 59, digits 76-85, letters 124-149, pad
// 159-162, Enter 164); the window maps its platform key codes onto them. Letter keys always give the
// lower-case codes; there are no auto-repeat events.
#pragma once
#include "engine/events/Event.h"

namespace engine {

class EventKeyboard : public Event {
public:
    enum class KeyCode {
        KEY_NONE = 0,
        KEY_PAUSE = 1,
        KEY_SCROLL_LOCK = 2,
        KEY_PRINT = 3,
        KEY_SYSREQ = 4,
        KEY_BREAK = 5,
        KEY_ESCAPE = 6,
        KEY_BACK = KEY_ESCAPE,
        KEY_BACKSPACE = 7,
        KEY_TAB = 8,
        KEY_BACK_TAB = 9,
        // 10 is left free: the Return key arrives as KEY_ENTER.
        KEY_CAPS_LOCK = 11,
        KEY_SHIFT = 12,
        KEY_LEFT_SHIFT = KEY_SHIFT,
        KEY_RIGHT_SHIFT = 13,
        KEY_CTRL = 14,
        KEY_LEFT_CTRL = KEY_CTRL,
        KEY_RIGHT_CTRL = 15,
        KEY_ALT = 16,
        KEY_LEFT_ALT = KEY_ALT,
        KEY_RIGHT_ALT = 17,
        KEY_MENU = 18,
        KEY_HYPER = 19,
        KEY_INSERT = 20,
        KEY_HOME = 21,
        KEY_PG_UP = 22,
        KEY_DELETE = 23,
        KEY_END = 24,
        KEY_PG_DOWN = 25,
        KEY_LEFT_ARROW = 26,
        KEY_RIGHT_ARROW = 27,
        KEY_UP_ARROW = 28,
        KEY_DOWN_ARROW = 29,
        KEY_NUM_LOCK = 30,
        KEY_KP_PLUS = 31,
        KEY_KP_MINUS = 32,
        KEY_KP_MULTIPLY = 33,
        KEY_KP_DIVIDE = 34,
        KEY_KP_ENTER = 35,
        KEY_KP_HOME = 36,
        KEY_KP_UP = 37,
        KEY_KP_PG_UP = 38,
        KEY_KP_LEFT = 39,
        KEY_KP_FIVE = 40,
        KEY_KP_RIGHT = 41,
        KEY_KP_END = 42,
        KEY_KP_DOWN = 43,
        KEY_KP_PG_DOWN = 44,
        KEY_KP_INSERT = 45,
        KEY_KP_DELETE = 46,
        KEY_F1 = 47,
        KEY_F2 = 48,
        KEY_F3 = 49,
        KEY_F4 = 50,
        KEY_F5 = 51,
        KEY_F6 = 52,
        KEY_F7 = 53,
        KEY_F8 = 54,
        KEY_F9 = 55,
        KEY_F10 = 56,
        KEY_F11 = 57,
        KEY_F12 = 58,
        KEY_SPACE = 59,
        KEY_EXCLAM = 60,
        KEY_QUOTE = 61,
        KEY_NUMBER = 62,
        KEY_DOLLAR = 63,
        KEY_PERCENT = 64,
        KEY_CIRCUMFLEX = 65,
        KEY_AMPERSAND = 66,
        KEY_APOSTROPHE = 67,
        KEY_LEFT_PARENTHESIS = 68,
        KEY_RIGHT_PARENTHESIS = 69,
        KEY_ASTERISK = 70,
        KEY_PLUS = 71,
        KEY_COMMA = 72,
        KEY_MINUS = 73,
        KEY_PERIOD = 74,
        KEY_SLASH = 75,
        KEY_0 = 76,
        KEY_1 = 77,
        KEY_2 = 78,
        KEY_3 = 79,
        KEY_4 = 80,
        KEY_5 = 81,
        KEY_6 = 82,
        KEY_7 = 83,
        KEY_8 = 84,
        KEY_9 = 85,
        KEY_COLON = 86,
        KEY_SEMICOLON = 87,
        KEY_LESS_THAN = 88,
        KEY_EQUAL = 89,
        KEY_GREATER_THAN = 90,
        KEY_QUESTION = 91,
        KEY_AT = 92,
        // 93-118 are left free: letters never arrive in upper case.
        KEY_LEFT_BRACKET = 119,
        KEY_BACK_SLASH = 120,
        KEY_RIGHT_BRACKET = 121,
        KEY_UNDERSCORE = 122,
        KEY_GRAVE = 123,
        KEY_A = 124,
        KEY_B = 125,
        KEY_C = 126,
        KEY_D = 127,
        KEY_E = 128,
        KEY_F = 129,
        KEY_G = 130,
        KEY_H = 131,
        KEY_I = 132,
        KEY_J = 133,
        KEY_K = 134,
        KEY_L = 135,
        KEY_M = 136,
        KEY_N = 137,
        KEY_O = 138,
        KEY_P = 139,
        KEY_Q = 140,
        KEY_R = 141,
        KEY_S = 142,
        KEY_T = 143,
        KEY_U = 144,
        KEY_V = 145,
        KEY_W = 146,
        KEY_X = 147,
        KEY_Y = 148,
        KEY_Z = 149,
        KEY_LEFT_BRACE = 150,
        KEY_BAR = 151,
        KEY_RIGHT_BRACE = 152,
        KEY_TILDE = 153,
        KEY_EURO = 154,
        KEY_POUND = 155,
        KEY_YEN = 156,
        KEY_MIDDLE_DOT = 157,
        KEY_SEARCH = 158,
        KEY_DPAD_LEFT = 159,
        KEY_DPAD_RIGHT = 160,
        KEY_DPAD_UP = 161,
        KEY_DPAD_DOWN = 162,
        KEY_DPAD_CENTER = 163,
        KEY_ENTER = 164,
        KEY_PLAY = 165,
    };

    // The modifier keys held when the key went down or up, as the window reported them with the key:
    // a modifier released before the event is handled is still seen on it.
    enum Modifier : unsigned {
        MODIFIER_NONE = 0,
        MODIFIER_SHIFT = 1,
        MODIFIER_CTRL = 2,
        MODIFIER_ALT = 4,
        MODIFIER_META = 8,
    };

    EventKeyboard(KeyCode keyCode, bool isPressed, unsigned modifiers = MODIFIER_NONE)
        : Event(Type::KEYBOARD), _keyCode(keyCode), _isPressed(isPressed), _modifiers(modifiers) {}

    KeyCode getKeyCode() const { return _keyCode; }
    bool isPressed() const { return _isPressed; }
    unsigned getModifiers() const { return _modifiers; }
    bool isShiftDown() const { return (_modifiers & MODIFIER_SHIFT) != 0; }

private:
    KeyCode _keyCode;
    bool _isPressed;
    unsigned _modifiers;
};

}  // namespace engine
