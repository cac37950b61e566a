#include "editor/KDHintTutorial.h"

#include <map>

#include "editor/KDProgramEditor.h"
#include "engine/2d/Node.h"
#include "model/KDBlock.h"
#include "model/KDCharacter.h"
#include "model/KDStage.h"

namespace {

constexpr int kHintRoundTag = 2000;     // the hand's repeated move to its target
constexpr int kHintGhostTag = 2001;     // the picture the hand drags
constexpr int kHintBalloonTag = 2002;   // the hint's text, in the red frame
constexpr int kBalloonFadeTag = 2003;
const engine::Vec2 kParkedHand(-1000, -1000);

}  // namespace

void KDHintTutorial::addSteps(const std::vector<int32_t>& steps, int32_t instanceCount) {
    _steps.insert(steps.begin(), steps.end());
    if (instanceCount > 0) _instanceCount = instanceCount;
    _stepTotal = static_cast<int32_t>(_steps.size());
}

void KDHintTutorial::parkHand() {
    if (_hand) _hand->setPosition(kParkedHand);
}

void KDHintTutorial::onMovieStarted() {
    _moviePlaying = true;
    _moviePlayed = true;
}

void KDHintTutorial::onMoviesFinished() {
    _moviePlaying = false;
    if (_moviePlayed && _hand) _idleFrames = KDProgramEditor::framesForSeconds(3.0f);
}

void KDHintTutorial::onHintEvent(int32_t step) {
    _steps.erase(step);
    hideHint();
}

void KDHintTutorial::hideHint() {
    if (_hand && _hand->getActionByTag(kHintRoundTag)) {
        _hand->stopActionByTag(kHintRoundTag);
        _hand->setPosition(kParkedHand);
        _hand->removeChildByTag(kHintGhostTag);
    }
    if (!_frame) return;
    _frame->setVisible(false);
    if (engine::Node* balloon = _frame->getChildByTag(kHintBalloonTag)) {
        balloon->stopActionByTag(kBalloonFadeTag);
        balloon->removeFromParent();
    }
}

void KDHintTutorial::finishHints() {
    hideHint();
    _steps.clear();
    _stepTotal = 0;
}
