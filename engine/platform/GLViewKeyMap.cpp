/*
 * Translates SDL key codes and modifier masks into the engine's own values without keeping any
 * state. Letters and digits are computed by offset from the first of their run, and the other keys
 * are looked up in a constant table. A key found in neither way yields KEY_NONE, which the input
 * pump takes as a sign not to report it.
 */
#include "engine/platform/GLViewKeyMap.h"

#include <SDL.h>

namespace engine {
namespace {

using KeyCode = EventKeyboard::KeyCode;

// One table row: the SDL code that is searched for and the engine code it yields.
struct KeyPair {
    SDL_Keycode sdl;
    KeyCode engine;
};

// Holds the keys that cannot be computed by offset; letters and digits are dealt with before the
// table is searched. Several SDL codes may share one engine code, as both Return codes and both
// GUI keys do, so the table cannot be turned round to get from an engine code to a single SDL key.
// The keypad digits give the navigation codes whatever the state of Num Lock, which is not looked
// at here.
constexpr KeyPair KEY_TABLE[] = {
    {SDLK_PAUSE, KeyCode::KEY_PAUSE},
    {SDLK_SCROLLLOCK, KeyCode::KEY_SCROLL_LOCK},
    {SDLK_PRINTSCREEN, KeyCode::KEY_PRINT},
    {SDLK_SYSREQ, KeyCode::KEY_SYSREQ},
    {SDLK_ESCAPE, KeyCode::KEY_ESCAPE},
    {SDLK_AC_BACK, KeyCode::KEY_BACK},
    {SDLK_BACKSPACE, KeyCode::KEY_BACKSPACE},
    {SDLK_TAB, KeyCode::KEY_TAB},
    {SDLK_RETURN, KeyCode::KEY_ENTER},
    {SDLK_RETURN2, KeyCode::KEY_ENTER},
    {SDLK_CAPSLOCK, KeyCode::KEY_CAPS_LOCK},
    {SDLK_LSHIFT, KeyCode::KEY_LEFT_SHIFT},
    {SDLK_RSHIFT, KeyCode::KEY_RIGHT_SHIFT},
    {SDLK_LCTRL, KeyCode::KEY_LEFT_CTRL},
    {SDLK_RCTRL, KeyCode::KEY_RIGHT_CTRL},
    {SDLK_LALT, KeyCode::KEY_LEFT_ALT},
    {SDLK_RALT, KeyCode::KEY_RIGHT_ALT},
    {SDLK_MENU, KeyCode::KEY_MENU},
    {SDLK_APPLICATION, KeyCode::KEY_MENU},
    {SDLK_LGUI, KeyCode::KEY_HYPER},
    {SDLK_RGUI, KeyCode::KEY_HYPER},
    {SDLK_INSERT, KeyCode::KEY_INSERT},
    {SDLK_HOME, KeyCode::KEY_HOME},
    {SDLK_PAGEUP, KeyCode::KEY_PG_UP},
    {SDLK_DELETE, KeyCode::KEY_DELETE},
    {SDLK_END, KeyCode::KEY_END},
    {SDLK_PAGEDOWN, KeyCode::KEY_PG_DOWN},
    {SDLK_LEFT, KeyCode::KEY_LEFT_ARROW},
    {SDLK_RIGHT, KeyCode::KEY_RIGHT_ARROW},
    {SDLK_UP, KeyCode::KEY_UP_ARROW},
    {SDLK_DOWN, KeyCode::KEY_DOWN_ARROW},
    {SDLK_NUMLOCKCLEAR, KeyCode::KEY_NUM_LOCK},
    {SDLK_KP_PLUS, KeyCode::KEY_KP_PLUS},
    {SDLK_KP_MINUS, KeyCode::KEY_KP_MINUS},
    {SDLK_KP_MULTIPLY, KeyCode::KEY_KP_MULTIPLY},
    {SDLK_KP_DIVIDE, KeyCode::KEY_KP_DIVIDE},
    {SDLK_KP_ENTER, KeyCode::KEY_KP_ENTER},
    {SDLK_KP_7, KeyCode::KEY_KP_HOME},
    {SDLK_KP_8, KeyCode::KEY_KP_UP},
    {SDLK_KP_9, KeyCode::KEY_KP_PG_UP},
    {SDLK_KP_4, KeyCode::KEY_KP_LEFT},
    {SDLK_KP_5, KeyCode::KEY_KP_FIVE},
    {SDLK_KP_6, KeyCode::KEY_KP_RIGHT},
    {SDLK_KP_1, KeyCode::KEY_KP_END},
    {SDLK_KP_2, KeyCode::KEY_KP_DOWN},
    {SDLK_KP_3, KeyCode::KEY_KP_PG_DOWN},
    {SDLK_KP_0, KeyCode::KEY_KP_INSERT},
    {SDLK_KP_PERIOD, KeyCode::KEY_KP_DELETE},
    {SDLK_F1, KeyCode::KEY_F1},
    {SDLK_F2, KeyCode::KEY_F2},
    {SDLK_F3, KeyCode::KEY_F3},
    {SDLK_F4, KeyCode::KEY_F4},
    {SDLK_F5, KeyCode::KEY_F5},
    {SDLK_F6, KeyCode::KEY_F6},
    {SDLK_F7, KeyCode::KEY_F7},
    {SDLK_F8, KeyCode::KEY_F8},
    {SDLK_F9, KeyCode::KEY_F9},
    {SDLK_F10, KeyCode::KEY_F10},
    {SDLK_F11, KeyCode::KEY_F11},
    {SDLK_F12, KeyCode::KEY_F12},
    {SDLK_SPACE, KeyCode::KEY_SPACE},
    {SDLK_EXCLAIM, KeyCode::KEY_EXCLAM},
    {SDLK_QUOTEDBL, KeyCode::KEY_QUOTE},
    {SDLK_HASH, KeyCode::KEY_NUMBER},
    {SDLK_DOLLAR, KeyCode::KEY_DOLLAR},
    {SDLK_PERCENT, KeyCode::KEY_PERCENT},
    {SDLK_CARET, KeyCode::KEY_CIRCUMFLEX},
    {SDLK_AMPERSAND, KeyCode::KEY_AMPERSAND},
    {SDLK_QUOTE, KeyCode::KEY_APOSTROPHE},
    {SDLK_LEFTPAREN, KeyCode::KEY_LEFT_PARENTHESIS},
    {SDLK_RIGHTPAREN, KeyCode::KEY_RIGHT_PARENTHESIS},
    {SDLK_ASTERISK, KeyCode::KEY_ASTERISK},
    {SDLK_PLUS, KeyCode::KEY_PLUS},
    {SDLK_COMMA, KeyCode::KEY_COMMA},
    {SDLK_MINUS, KeyCode::KEY_MINUS},
    {SDLK_PERIOD, KeyCode::KEY_PERIOD},
    {SDLK_SLASH, KeyCode::KEY_SLASH},
    {SDLK_COLON, KeyCode::KEY_COLON},
    {SDLK_SEMICOLON, KeyCode::KEY_SEMICOLON},
    {SDLK_LESS, KeyCode::KEY_LESS_THAN},
    {SDLK_EQUALS, KeyCode::KEY_EQUAL},
    {SDLK_GREATER, KeyCode::KEY_GREATER_THAN},
    {SDLK_QUESTION, KeyCode::KEY_QUESTION},
    {SDLK_AT, KeyCode::KEY_AT},
    {SDLK_LEFTBRACKET, KeyCode::KEY_LEFT_BRACKET},
    {SDLK_BACKSLASH, KeyCode::KEY_BACK_SLASH},
    {SDLK_RIGHTBRACKET, KeyCode::KEY_RIGHT_BRACKET},
    {SDLK_UNDERSCORE, KeyCode::KEY_UNDERSCORE},
    {SDLK_BACKQUOTE, KeyCode::KEY_GRAVE},
    {SDLK_AC_SEARCH, KeyCode::KEY_SEARCH},
    {SDLK_AUDIOPLAY, KeyCode::KEY_PLAY},
};

}  // namespace

// Tries letters, then digits, then the table, and returns at the first match.
EventKeyboard::KeyCode GLViewKeyMap::keyCodeFor(int32_t sdlKeycode) {
    if (sdlKeycode >= SDLK_a && sdlKeycode <= SDLK_z) {
        // Counts on the engine's letter codes being consecutive from KEY_A, as SDL's are from
        // SDLK_a: SDLK_c lies 2 above SDLK_a and gives KEY_A + 2. The digits below need the same
        // of KEY_0 onwards.
        return static_cast<KeyCode>(static_cast<int>(KeyCode::KEY_A) + (sdlKeycode - SDLK_a));
    }
    // An upper-case code is moved to its lower-case one and looked up again: 'C' is 67 - 65 + 97 =
    // 99, which is SDLK_c. The second call returns from the branch above, so the recursion is one
    // level deep.
    if (sdlKeycode >= 'A' && sdlKeycode <= 'Z') return keyCodeFor(sdlKeycode - 'A' + SDLK_a);
    if (sdlKeycode >= SDLK_0 && sdlKeycode <= SDLK_9) {
        return static_cast<KeyCode>(static_cast<int>(KeyCode::KEY_0) + (sdlKeycode - SDLK_0));
    }
    // A linear search; should a code be listed twice, the earlier row wins.
    for (const KeyPair& pair : KEY_TABLE) {
        if (pair.sdl == sdlKeycode) return pair.engine;
    }
    return KeyCode::KEY_NONE;
}

// Each KMOD mask covers the left and the right key, so one bit of the two is enough. Left Shift
// with right Ctrl gives MODIFIER_SHIFT | MODIFIER_CTRL; lock states such as Caps Lock add nothing.
unsigned GLViewKeyMap::modifiersFor(uint16_t sdlModifiers) {
    unsigned modifiers = EventKeyboard::MODIFIER_NONE;
    if (sdlModifiers & KMOD_SHIFT) modifiers |= EventKeyboard::MODIFIER_SHIFT;
    if (sdlModifiers & KMOD_CTRL) modifiers |= EventKeyboard::MODIFIER_CTRL;
    if (sdlModifiers & KMOD_ALT) modifiers |= EventKeyboard::MODIFIER_ALT;
    if (sdlModifiers & KMOD_GUI) modifiers |= EventKeyboard::MODIFIER_META;
    return modifiers;
}

}  // namespace engine
