/*
 * Hands SDL events built by hand to a GLViewInputPump and checks what comes out, without a window
 * or SDL's event queue. The pump turns each event into engine touches, mouse events or keys at
 * design positions, which reach the fixture's listeners through the Director's dispatcher and are
 * noted in one log. Tests compare the whole log, so a missing, extra or misplaced event fails
 * them. Text input and composition go to handlers set on the pump instead, and the key table is
 * also checked by itself.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <string>
#include <vector>

#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListenerKeyboard.h"
#include "engine/events/EventListenerMouse.h"
#include "engine/events/EventListenerTouchAllAtOnce.h"
#include "engine/events/Touch.h"
#include "engine/platform/GLViewInputPump.h"
#include "engine/platform/GLViewKeyMap.h"
#include "engine/platform/GLViewOffscreen.h"
#include "support/HeadlessTest.h"

using namespace engine;
using KeyCode = EventKeyboard::KeyCode;

namespace {

// A 1600 x 862 frame showing the 800 x 431 design at scale 2; every input event is recorded.
class GLViewInputPumpTest : public HeadlessTest {
protected:
    // The view is retained because the pump is built on a reference to it and both must last until
    // TearDown. The listeners capture the fixture and write into its fields.
    void SetUp() override {
        HeadlessTest::SetUp();
        view = GLViewOffscreen::create(Size(1600, 862));
        ASSERT_NE(view, nullptr);
        view->retain();
        view->setDesignResolutionSize(800, 431, ResolutionPolicy::SHOW_ALL);
        pump = std::make_unique<GLViewInputPump>(*view);
        EventDispatcher* dispatcher = Director::getInstance()->getEventDispatcher();
        auto* touches = EventListenerTouchAllAtOnce::create();
        // Builds one handler per phase. The phase is kept as a bare pointer, which holds because
        // the callers pass string literals. An empty touch list leaves lastTouch as it was.
        auto record = [this](const char* phase) {
            return [this, phase](const std::vector<Touch*>& list, Event*) {
                for (Touch* t : list) log.push_back(std::string(phase) + " " + std::to_string(t->getID()));
                if (!list.empty()) lastTouch = list.back()->getLocation();
            };
        };
        touches->onTouchesBegan = record("began");
        touches->onTouchesMoved = record("moved");
        touches->onTouchesEnded = record("ended");
        dispatcher->addEventListenerWithFixedPriority(touches, 1);
        auto* mouse = EventListenerMouse::create();
        mouse->onMouseDown = [this](EventMouse* e) {
            log.push_back("down " + std::to_string(int(e->getMouseButton())));
        };
        mouse->onMouseUp = [this](EventMouse* e) { log.push_back("up " + std::to_string(int(e->getMouseButton()))); };
        mouse->onMouseScroll = [this](EventMouse* e) { scrollY = e->getScrollY(); lastMouse = e->getLocation(); };
        dispatcher->addEventListenerWithFixedPriority(mouse, 2);
        auto* keys = EventListenerKeyboard::create();
        keys->onKeyPressed = [this](KeyCode code, Event* e) {
            log.push_back("key " + std::to_string(int(code)));
            modifiers.push_back(static_cast<EventKeyboard*>(e)->getModifiers());
        };
        keys->onKeyReleased = [this](KeyCode code, Event*) { log.push_back("keyup " + std::to_string(int(code))); };
        dispatcher->addEventListenerWithFixedPriority(keys, 3);
    }
    // The pump goes first because it refers to the view, which may be freed by the release.
    void TearDown() override {
        pump.reset();
        view->release();
        HeadlessTest::TearDown();
    }

    // Positions are window pixels with y down. `mouseId` names the source: the default 0 stands
    // for an ordinary mouse, while SDL_TOUCH_MOUSEID marks a mouse event that SDL made from a
    // touch.
    void button(Uint32 type, Uint8 which, int x, int y, Uint32 mouseId = 0) {
        SDL_Event e{};
        e.type = type;
        e.button.button = which;
        e.button.which = mouseId;
        e.button.x = x;
        e.button.y = y;
        pump->handleEvent(e);
    }
    // SDL gives finger positions as fractions of the window from 0 to 1, not as pixels. The device
    // id is the same for every call, so only `id` tells fingers apart.
    void finger(Uint32 type, SDL_FingerID id, float x, float y) {
        SDL_Event e{};
        e.type = type;
        e.tfinger.touchId = 7;
        e.tfinger.fingerId = id;
        e.tfinger.x = x;
        e.tfinger.y = y;
        pump->handleEvent(e);
    }
    // `mod` travels inside the event and is independent of what SDL_GetModState would return at
    // that moment; a nonzero `repeat` marks auto-repeat.
    void key(Uint32 type, SDL_Keycode sym, Uint8 repeat = 0, Uint16 mod = KMOD_NONE) {
        SDL_Event e{};
        e.type = type;
        e.key.keysym.sym = sym;
        e.key.keysym.mod = mod;
        e.key.repeat = repeat;
        pump->handleEvent(e);
    }

    GLViewOffscreen* view = nullptr;
    std::unique_ptr<GLViewInputPump> pump;
    // Touches, mouse buttons and keys share this list in order of arrival, each entry being a word
    // and an id or code, so order across kinds of event can be checked.
    std::vector<std::string> log;
    Vec2 lastTouch;
    Vec2 lastMouse;
    float scrollY = 0.0f;
    std::vector<unsigned> modifiers;  // of each key press
};

}  // namespace

TEST_F(GLViewInputPumpTest, LeftButtonIsTouchZeroAndEveryButtonGivesMouseEvents) {
    // At scale 2 the pixel (200, 862) is (100, 431) from the top, and turning y up gives 431 - 431
    // = 0.
    button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 200, 862);
    EXPECT_EQ(lastTouch, Vec2(100, 0)) << "window pixels become design points, y up";
    SDL_Event move{};
    move.type = SDL_MOUSEMOTION;
    move.motion.x = 400;
    move.motion.y = 0;
    pump->handleEvent(move);
    EXPECT_EQ(lastTouch, Vec2(200, 431));
    button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 400, 0);
    button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 10, 10);
    button(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 10, 10);
    // For the left button the touch entry comes before the mouse entry, on press and on release.
    // The right button adds mouse entries only, so it never starts a touch.
    EXPECT_EQ(log, (std::vector<std::string>{"began 0", "down 0", "moved 0", "ended 0", "up 0", "down 1", "up 1"}));
}

TEST_F(GLViewInputPumpTest, MouseEventsMadeUpFromTouchesAreIgnored) {
    // SDL can report a finger a second time as a mouse. If these events were let through, one
    // finger would give both its own touch and touch 0.
    button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 10, 10, SDL_TOUCH_MOUSEID);
    button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 10, 10, SDL_TOUCH_MOUSEID);
    EXPECT_TRUE(log.empty());
}

TEST_F(GLViewInputPumpTest, FingersBecomeTouchesWithDistinctIdsFromOne) {
    // Half of 1600 x 862 is pixel (800, 431), which is (400, 215.5) in design points; y stays the
    // same when flipped because it is the middle. Ids start at 1 because 0 is the left button's.
    finger(SDL_FINGERDOWN, 500, 0.5f, 0.5f);
    EXPECT_EQ(lastTouch, Vec2(400, 215.5f));
    finger(SDL_FINGERDOWN, 501, 0.25f, 0.5f);
    finger(SDL_FINGERMOTION, 501, 0.3f, 0.5f);
    // Lifting finger 500 frees id 1 while finger 501 keeps id 2, so a held finger's id does not
    // change when another leaves.
    finger(SDL_FINGERUP, 500, 0.5f, 0.5f);
    finger(SDL_FINGERDOWN, 502, 0.1f, 0.1f);   // takes the freed id 1
    finger(SDL_FINGERUP, 501, 0.3f, 0.5f);
    finger(SDL_FINGERMOTION, 999, 0.3f, 0.5f);   // never went down
    EXPECT_EQ(log, (std::vector<std::string>{"began 1", "began 2", "moved 2", "ended 1", "began 1", "ended 2"}));
}

TEST_F(GLViewInputPumpTest, WheelTowardsTheUserGivesPositiveScrollY) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    // SDL counts scrolling towards the user as negative, so -1 has to come out as 1.
    e.wheel.y = -1;
    e.wheel.preciseY = -1.0f;
    e.wheel.mouseX = 800;
    e.wheel.mouseY = 862;
    e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    pump->handleEvent(e);
    EXPECT_FLOAT_EQ(scrollY, 1.0f);
    EXPECT_EQ(lastMouse, Vec2(400, 0));
    // Flipped means that SDL's values already have the opposite sign, so the same -1 now gives -1.
    e.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
    pump->handleEvent(e);
    EXPECT_FLOAT_EQ(scrollY, -1.0f) << "a flipped wheel is turned back";
}

TEST_F(GLViewInputPumpTest, KeysGiveFixedCodesWithoutRepeats) {
    key(SDL_KEYDOWN, SDLK_a, 0, KMOD_LSHIFT);
    key(SDL_KEYDOWN, SDLK_a, 1, KMOD_LSHIFT);   // auto-repeat
    key(SDL_KEYUP, SDLK_a);
    key(SDL_KEYDOWN, SDLK_RETURN);
    key(SDL_KEYDOWN, SDLK_F13);                // no engine code
    // Two presses of the same key leave one entry because the second is a repeat, and F13 leaves
    // none, as it has no code to send.
    EXPECT_EQ(log, (std::vector<std::string>{"key 124", "keyup 124", "key 164"}));
}

TEST_F(GLViewInputPumpTest, KeysCarryTheModifiersOfTheirOwnEventNotTheCurrentState) {
    // xdotool's Shift+2 arrives as Shift down, 2 down, 2 up, Shift up in one batch: by the time the 2 is
    // handled SDL's current state has no Shift any more.
    SDL_SetModState(KMOD_NONE);
    // The event says Shift while SDL's state says none; the next press has it the other way round.
    // A pump that asked SDL for the current state would get both wrong.
    key(SDL_KEYDOWN, SDLK_2, 0, KMOD_LSHIFT);
    SDL_SetModState(KMOD_RSHIFT);
    key(SDL_KEYDOWN, SDLK_2, 0, KMOD_NONE);
    // Left and right variants give the same engine modifier. In the press after this one the GUI
    // key becomes META and Num Lock is dropped.
    key(SDL_KEYDOWN, SDLK_c, 0, KMOD_RCTRL | KMOD_LALT);
    key(SDL_KEYDOWN, SDLK_a, 0, KMOD_LGUI | KMOD_RSHIFT | KMOD_NUM);
    // The modifier state belongs to SDL as a whole, so it is cleared for the tests that follow.
    SDL_SetModState(KMOD_NONE);
    using M = EventKeyboard::Modifier;
    EXPECT_EQ(modifiers, (std::vector<unsigned>{M::MODIFIER_SHIFT, M::MODIFIER_NONE, M::MODIFIER_CTRL | M::MODIFIER_ALT,
                                                M::MODIFIER_META | M::MODIFIER_SHIFT}));
}

TEST(GLViewKeyMap, MapsSdlKeysOntoTheFixedNumbers) {
    struct Case {
        SDL_Keycode sdl;
        KeyCode engine;
    };
    // 'Q' is a different keycode from SDLK_q, which is the lower-case letter, yet it must reach
    // the same key. F13 stands for keys without an engine code.
    for (const Case& c : {Case{SDLK_ESCAPE, KeyCode::KEY_ESCAPE}, Case{SDLK_BACKSPACE, KeyCode::KEY_BACKSPACE},
                          Case{SDLK_DELETE, KeyCode::KEY_DELETE}, Case{SDLK_LEFT, KeyCode::KEY_LEFT_ARROW},
                          Case{SDLK_RIGHT, KeyCode::KEY_RIGHT_ARROW}, Case{SDLK_UP, KeyCode::KEY_UP_ARROW},
                          Case{SDLK_DOWN, KeyCode::KEY_DOWN_ARROW}, Case{SDLK_SPACE, KeyCode::KEY_SPACE},
                          Case{SDLK_COMMA, KeyCode::KEY_COMMA}, Case{SDLK_MINUS, KeyCode::KEY_MINUS},
                          Case{SDLK_PERIOD, KeyCode::KEY_PERIOD}, Case{SDLK_0, KeyCode::KEY_0},
                          Case{SDLK_9, KeyCode::KEY_9}, Case{SDLK_a, KeyCode::KEY_A}, Case{SDLK_z, KeyCode::KEY_Z},
                          Case{'Q', KeyCode::KEY_Q}, Case{SDLK_RETURN, KeyCode::KEY_ENTER},
                          Case{SDLK_PAGEUP, KeyCode::KEY_PG_UP}, Case{SDLK_PAGEDOWN, KeyCode::KEY_PG_DOWN},
                          Case{SDLK_F13, KeyCode::KEY_NONE}}) {
        EXPECT_EQ(GLViewKeyMap::keyCodeFor(c.sdl), c.engine) << c.sdl;
    }
    // Pins the numbers themselves: an entry added in the middle of the enum would shift later ones
    // while the comparisons by name above still passed. The log entries "key 124" rest on the same
    // value.
    EXPECT_EQ(int(KeyCode::KEY_ESCAPE), 6);
    EXPECT_EQ(int(KeyCode::KEY_SPACE), 59);
    EXPECT_EQ(int(KeyCode::KEY_A), 124);
}

TEST_F(GLViewInputPumpTest, TextInputAndCompositionReachTheirHandlers) {
    std::string typed;
    std::string composing;
    // Both handlers capture locals by reference, so the pump must not be given events after the
    // test body ends.
    pump->setTextInputHandler([&](const std::string& text) { typed += text; });
    pump->setCompositionHandler([&](const std::string& text, int start, int) {
        composing = text + "@" + std::to_string(start);
    });
    SDL_Event e{};
    e.type = SDL_TEXTEDITING;
    SDL_strlcpy(e.edit.text, "かな", sizeof(e.edit.text));
    // The start is passed on unchanged and counts characters: 1 lies between the two kana, each of
    // which takes three bytes in UTF-8.
    e.edit.start = 1;
    pump->handleEvent(e);
    // SDL_Event is a union, so it is cleared before its bytes are used as another kind of event.
    e = SDL_Event{};
    e.type = SDL_TEXTINPUT;
    SDL_strlcpy(e.text.text, "仮名", sizeof(e.text.text));
    pump->handleEvent(e);
    // Checked after the text was committed, so it also shows that text input does not call the
    // composition handler.
    EXPECT_EQ(composing, "かな@1");
    EXPECT_EQ(typed, "仮名");
}
