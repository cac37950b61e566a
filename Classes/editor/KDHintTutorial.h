// KDHintTutorial: the coding screen's hint tutorial for beginners: the steps not yet done, the frames
// idle since the last hint, the red frame and the hand that the hint steps show, and the help movies'
// playing flags that delay the next hint. The hint steps of the programs fill it; the editor's frame
// update, the run and stop buttons and leaving end its showings. Owned by KDProgramEditor; main thread only.
#pragma once
#include <cstdint>
#include <set>
#include <vector>

namespace engine {
class Node;
}

class KDHintTutorial {
public:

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
    std::set<int32_t> _steps;
    int32_t _stepTotal = 0;
    int32_t _instanceCount = 0;
    engine::Node* _frame = nullptr;
    engine::Node* _hand = nullptr;
    int64_t _idleFrames = 0;
    bool _moviePlaying = false;
    bool _moviePlayed = false;
};
