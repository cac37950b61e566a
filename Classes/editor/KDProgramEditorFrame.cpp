// The program editor's frame update helpers: the fade of the run highlight, the autosave of idle
// editing, and the edit history that the coding screen asks about when it is left.
#include <map>

#include "editor/KDProgramEditor.h"
#include "model/KDBlock.h"
#include "model/KDCharacter.h"
#include "model/KDStage.h"

namespace {

constexpr float kAutosaveSeconds = 10.0f;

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
           !(stage && stage->touchedInstance) && !resetInstancesOnStop;
}

void KDProgramEditor::autosaveWhenIdle() {
    if (!isIdleForAutosave() || framesSinceSave < framesForSeconds(kAutosaveSeconds)) return;
    framesSinceSave = 0;
    saveProject();
}

bool KDProgramEditor::hasUndoHistory() const {
    for (const KDCharacter* character : getCharacters()) {
        if (character->undoEnd > 0) return true;
    }
    return false;
}
