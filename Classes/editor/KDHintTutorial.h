// KDHintTutorial: the coding screen's hint tutorial for beginners: the steps not yet done, the frames
// idle since the last hint, which hint a pending step shows in the screen's state, the red frame with
// the hint's text and the hand that taps or drags towards the next thing to do, and the help movies'
// playing flags that delay the next hint. The hint steps of the programs fill it; the editor's frame
// update shows the hints; the run and stop buttons, touches and leaving end its showings. Owned by
// KDProgramEditor; main thread only.
#pragma once
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace engine {
class Node;
class Vec2;
}
class KDBlock;
class KDCharacter;
class KDProgramEditor;

class KDHintTutorial {
public:
    // What a hint shows: a tap at the hint button, a sprite dragged from the sprite list onto the stage,
    // a tap at the stop button, a tap at the first sprite's item, a palette block dragged into the block
    // area, a tap at the run button, a tap at the first sprite on the stage, a tap at the back button.
    enum class Hint { None, HintButton, SpriteDrag, Stop, MakeProgram, PaletteDrag, Start, TapInstance, Back };
    // What the steps look at.
    struct Situation {
        bool running = false;                // programs run
        bool codeOpen = false;               // the code panel shows a sprite's code
        bool hasCurrentSprite = false;
        int32_t currentProgramBlocks = 0;    // the current sprite's program blocks
        int32_t firstSpriteInstances = -1;   // the first listed sprite's instances; -1 without one
        int32_t star = 0;                    // the project's stars
        bool starShowing = false;            // the star award stands over the screen
    };

    explicit KDHintTutorial(KDProgramEditor& editor);
    ~KDHintTutorial();
    KDHintTutorial(const KDHintTutorial&) = delete;
    KDHintTutorial& operator=(const KDHintTutorial&) = delete;

    // The hint a pending step shows in that situation (None: the next step is tried); `instanceCount`
    // is how many instances the first sprite is to have.
    static Hint chooseHint(int32_t step, const Situation& situation, int32_t instanceCount);
    // The hint's text (a message id; "" for a hint without one).
    static std::string hintText(Hint hint);
    // Idle frames that pass before a hint is tried: three seconds of the frame rate.
    static int64_t idleFramesBeforeHint();
    // Once a frame while the project is unlocked: with the hand made, no dialog open and no movie
    // playing, an idle frame counts; past three seconds the first pending step that applies shows.
    void advance();
    // The screen's state the steps look at now.
    Situation currentSituation() const;
    // Whether the hand is on its round, and which hint it shows (None when none).
    bool isShowing() const;
    Hint shownHint() const { return isShowing() ? _shown : Hint::None; }

    // The tutorial's event: the step is done (when it was pending) and the hint showing goes.
    void onHintEvent(int32_t step);
    // Ends the hint showing: the hand's round stops and the hand is parked out of sight without its
    // ghost; the red frame hides and its speech balloon goes.
    void hideHint();
    // The tutorial ends: no hint shows and no step is left.
    void finishHints();
    // The hand out of sight at once, whatever it shows.
    void parkHand();

    void addStep(int32_t step) { _steps.insert(step); }
    // The steps join the pending ones; the first sprite is to have that many instances (when positive).
    void addSteps(const std::vector<int32_t>& steps, int32_t instanceCount);
    void clearSteps() { _steps.clear(); }
    const std::set<int32_t>& steps() const { return _steps; }
    int32_t stepTotal() const { return _stepTotal; }   // the steps' number when they were set up
    int32_t instanceCount() const { return _instanceCount; }

    // The red frame (a child of the scene) and the hand (a child of the frame layer), null before the
    // hint steps make them.
    engine::Node* frame() const { return _frame; }
    void setFrame(engine::Node* frame) { _frame = frame; }
    engine::Node* hand() const { return _hand; }
    void setHand(engine::Node* hand) { _hand = hand; }

    // Frames without a hint; a refused run waits three seconds longer.
    int64_t idleFrames() const { return _idleFrames; }
    void setIdleFrames(int64_t frames) { _idleFrames = frames; }

    // The hints viewer started a movie: playing and played during this visit.
    void onMovieStarted();
    // The viewer's movies ended: a hand that showed comes back about three seconds later.
    void onMoviesFinished();
    bool isMoviePlaying() const { return _moviePlaying; }
    bool hasPlayedMovie() const { return _moviePlayed; }

private:
    // Shows the first pending step that applies; false when none did.
    bool showNextHint();
    bool showHint(Hint hint);
    // The hand taps the node: from below (0), from the left (1) or from the right (2), with a text.
    bool showTapHint(engine::Node* target, int direction, const std::string& text, float frameSize);
    // The hand drags its ghost from one point to another (the hand's parent's space), then to a second.
    void showDragHint(const engine::Vec2& from, const engine::Vec2& to, const engine::Vec2* then);
    bool showSpriteDragHint();
    bool showPaletteDragHint();
    // The text in a balloon on the red frame over the target, which fades after five seconds.
    void showHintText(engine::Node* target, const std::string& text, float frameSize);
    // The first sprite of the sprite list that is neither the stage nor kept off it; null when none.
    KDCharacter* firstSprite() const;
    // The node of the sprite's item in the sprite list; null when it is not listed.
    engine::Node* spriteItem(KDCharacter* sprite) const;
    // The node's position in the hand's parent's space.
    engine::Vec2 inHandSpace(engine::Node* node) const;
    void releaseGhostBlock();

    KDProgramEditor& _editor;
    Hint _shown = Hint::None;
    KDBlock* _ghostBlock = nullptr;   // retained: the palette block the hand drags
    std::set<int32_t> _steps;
    int32_t _stepTotal = 0;
    int32_t _instanceCount = 0;
    engine::Node* _frame = nullptr;
    engine::Node* _hand = nullptr;
    int64_t _idleFrames = 0;
    bool _moviePlaying = false;
    bool _moviePlayed = false;
};
