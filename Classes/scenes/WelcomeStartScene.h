// WelcomeStartScene: the start screen, the first screen once the terms are agreed: the logo, "Touch the
// screen to start!", seven Kuvo mascots that introduce themselves when tapped, the language and network
// buttons and the version label. A touch anywhere but on a button leads on through a 1 s fade in the
// welcome green, to the user list, or to the nickname entry while no user exists; Escape ends the program.
// Eight mascot taps within 4 s of the first, in the order of hiddenTuningSequence, open the scale tuning
// dialog; in the order of hiddenDeveloperSequence, the developer settings. Main thread only.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "scenes/WelcomeScene.h"

class KDButton;

namespace engine {
class Event;
class Node;
class EventListenerKeyboard;
class EventListenerTouchOneByOne;
class Scene;
class Touch;
}  // namespace engine

class WelcomeStartScene : public WelcomeScene {
public:
    static constexpr int MASCOT_COUNT = 7;
    static constexpr int MASCOT_TAG = 1000;          // the mascot at position i has the tag 1000 + i
    static constexpr int GREEN_MASCOT_TAG = 1003;
    static constexpr int HIDDEN_TAPS = 8;
    static constexpr int64_t HIDDEN_SECONDS = 4;
    // Mascot positions, counted from the left.
    static const std::array<int, HIDDEN_TAPS> hiddenTuningSequence;
    static const std::array<int, HIDDEN_TAPS> hiddenDeveloperSequence;

    static engine::Scene* createScene();
    ~WelcomeStartScene() override;

    bool init() override;
    const char* getSceneName() const override;
    // A bubble over the green mascot: a handed-in content waits until a user is chosen.
    void showHint() override;

    bool onTouchBegan(engine::Touch* touch, engine::Event* event);
    void onMascotTapped(int position);
    KDButton* getMascot(int position) const;   // null outside 0..6
    void addHiddenTap(int position);

    std::vector<int> hiddenTaps;
    int64_t hiddenTapStart = 0;      // seconds; 0 while no sequence is under way
    bool ready = false;              // touches lead on only once the screen is built, and only once
    int tapCount = 0;
    engine::EventListenerTouchOneByOne* touchListener = nullptr;
    engine::EventListenerKeyboard* keyboardListener = nullptr;

private:
    // The mascots' row: the content layer less a margin on each side, so that their speech bubbles,
    // which stay inside it, keep clear of the window's edges. Not owned (a child of the content layer).
    engine::Node* mascotRow = nullptr;

    WelcomeStartScene();
    void addMascots();
};
