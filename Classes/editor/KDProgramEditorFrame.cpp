// The program editor's frame update helpers: the fade of the run highlight, the autosave of idle
// editing, the long press on a palette template, the edit history that the coding screen asks about when it is left, and the end of a hint.
#include <map>

#include "editor/KDProgramEditor.h"
#include "editor/KDProjectDocument.h"
#include "engine/2d/Node.h"
#include "model/KDBlock.h"
#include "model/KDCharacter.h"
#include "model/KDStage.h"

namespace {

constexpr float kAutosaveSeconds = 10.0f;
constexpr float kLongPressSeconds = 1.0f;
constexpr int kHintRoundTag = 2000;     // the hand's repeated move to its target
constexpr int kHintGhostTag = 2001;     // the picture the hand drags
constexpr int kHintBalloonTag = 2002;   // the hint's text, in the red frame
constexpr int kBalloonFadeTag = 2003;
const engine::Vec2 kParkedHand(-1000, -1000);

}  // namespace

void KDProgramEditor::tickRunHighlights() {
    std::map<KDBlock*, int32_t>& ticks = runHighlightTicks();
    if (ticks.empty()) return;
    // A block's tick may add or remove entries: the copy is walked.
    const std::map<KDBlock*, int32_t> highlighted = ticks;
    for (const auto& [block, left] : highlighted) {
        if (ticks.count(block)) block->updateRunHighlight(true);
    }
    for (auto entry = ticks.begin(); entry != ticks.end();) {
        entry = entry->second == 0 ? ticks.erase(entry) : std::next(entry);
    }
}

bool KDProgramEditor::isIdleForAutosave() const {
    return runMode == Idle && !pressedTemplate && !draggedBlock && !touchedValueBlock &&
           !(stage && stage->touchedInstance) && !_document->attributes().resetInstancesOnStop;
}

bool KDProgramEditor::autosaveWhenIdle() {
    if (!isIdleForAutosave() || framesSinceSave < framesForSeconds(kAutosaveSeconds)) return false;
    framesSinceSave = 0;
    saveProject();
    return true;
}

void KDProgramEditor::advanceLongPress() {
    if (touchFrameCount <= 0) return;
    ++touchFrameCount;
    if (touchFrameCount <= framesForSeconds(kLongPressSeconds)) return;
    touchFrameCount = 0;
    // An own block of the palette shows its delete badge; a library template has none.
    if (pressedTemplate && pressedTemplate->deleteButton) {
        KDBlock* held = pressedTemplate;
        pressedTemplate = nullptr;
        openDefinitionMenu(held);
    }
}

bool KDProgramEditor::hasUndoHistory() const {
    for (const KDCharacter* character : getCharacters()) {
        if (character->undoEnd > 0) return true;
    }
    return false;
}

void KDProgramEditor::onHintEvent(int32_t step) {
    hintSteps.erase(step);
    hideHint();
}

void KDProgramEditor::hideHint() {
    if (hintHand && hintHand->getActionByTag(kHintRoundTag)) {
        hintHand->stopActionByTag(kHintRoundTag);
        hintHand->setPosition(kParkedHand);
        hintHand->removeChildByTag(kHintGhostTag);
    }
    if (!hintFrame) return;
    hintFrame->setVisible(false);
    if (engine::Node* balloon = hintFrame->getChildByTag(kHintBalloonTag)) {
        balloon->stopActionByTag(kBalloonFadeTag);
        balloon->removeFromParent();
    }
}

void KDProgramEditor::finishHints() {
    hideHint();
    hintSteps.clear();
    hintStepTotal = 0;
}
