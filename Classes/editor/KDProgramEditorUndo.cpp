// Undo and redo of the coding screen: each sprite's history of moves and value changes, the records
// handed out for new edits, their replay in either direction, and the state of the Undo and Redo buttons.
#include <string>

#include <nlohmann/json.hpp>

#include "editor/KDProgramEditor.h"
#include "foundation/KDLog.h"
#include "foundation/KDValue.h"
#include "model/KDBlock.h"
#include "model/KDCharacter.h"
#include "model/UndoRecord.h"
#include "ui/KDButton.h"

namespace {

// An id of zero or less names no block and gives null before the cast, which would turn a negative
// id into a huge unsigned key.
KDBlock* findBlock(KDCharacter* sprite, int64_t id) {
    if (id <= 0) return nullptr;
    auto found = sprite->blocksByProgramId.find(static_cast<uint64_t>(id));
    return found == sprite->blocksByProgramId.end() ? nullptr : found->second;
}

std::string describe(const KDBlock* block) { return block ? block->toStructureText(false) : "N/A"; }

}  // namespace

// undoPosition is the index of the latest applied record, undoEnd the index after the last one
// that can be redone. With position 2 and end 5, a redo moves to record 3 and keeps the end; a new
// edit also takes slot 3 but sets the end to 4, so the old record 4 can no longer be reached. The
// returned pointer leads into the undoRecords vector and becomes invalid once a later call makes
// the vector reallocate.
UndoRecord* KDProgramEditor::pushUndoRecord(bool redo) {
    KDCharacter* sprite = currentCharacter;
    if (!sprite) return nullptr;
    if (redo) {
        if (sprite->undoEnd <= sprite->undoPosition + 1) return nullptr;
        sprite->undoPosition += 1;
    } else {
        sprite->undoPosition += 1;
        sprite->undoEnd = sprite->undoPosition + 1;
    }
    const size_t position = static_cast<size_t>(sprite->undoPosition);
    if (sprite->undoRecords.size() <= position) sprite->undoRecords.resize(position + 1);
    UndoRecord& record = sprite->undoRecords[position];
    // The slot may still hold a discarded redo record, so a new edit starts from a blank one.
    if (!redo) record = UndoRecord();
    updateUndoButtons();
    return &record;
}

UndoRecord* KDProgramEditor::currentUndoRecord() const {
    KDCharacter* sprite = currentCharacter;
    if (!sprite || sprite->undoPosition < 0 || sprite->undoPosition >= static_cast<int32_t>(sprite->undoRecords.size())) {
        return nullptr;
    }
    return &sprite->undoRecords[static_cast<size_t>(sprite->undoPosition)];
}

void KDProgramEditor::replayUndoRecord(bool redo) {
    KDCharacter* sprite = currentCharacter;
    if (!sprite) return;
    // A redo steps forward first and replays the record it lands on; an undo replays the record it
    // stands on and steps back at the end.
    UndoRecord* record = redo ? pushUndoRecord(true) : currentUndoRecord();
    if (!record) {
        updateUndoButtons();
        return;
    }
    KDBlock* source = findBlock(sprite, record->src);
    if (record->isMove()) {
        KDBlock* top = findBlock(sprite, record->dstTop);
        KDBlock* end = findBlock(sprite, record->dstEnd);
        KDBlock* out = findBlock(sprite, record->dstOut);
        KDLog("undo_block\tsrc=%d(%s) place=%d dstTop=%d(%s) dstEnd=%d(%s) dstOut=%d(%s)",
              static_cast<int>(record->src), describe(source).c_str(), record->place,
              static_cast<int>(record->dstTop), describe(top).c_str(), static_cast<int>(record->dstEnd),
              describe(end).c_str(), static_cast<int>(record->dstOut), describe(out).c_str());
        if (top && end && dragLayer) {
            // Copied before the pick-up, because afterwards the record is fetched anew and its
            // toPoint overwritten.
            const engine::Vec2 from = record->fromPoint;
            const engine::Vec2 to = record->toPoint;
            const int32_t place = record->place;
            touchStartPoint = lastTouchPoint = to;
            if (pickUpBlocks(top, end, out) && draggedBlock) {
                record = currentUndoRecord();
                draggedBlock->moveTo(from);
                // The blocks now go to this point, so the next replay of the record, in the other
                // direction, starts its touch here.
                record->toPoint = from;
                if (source && place != KDBlock::PlaceNone) previewAttach(source, place);
                dropDraggedBlock(draggedBlock);
                deleteIfOverPalette(dragLayer->convertToWorldSpace(from));
            }
        }
    } else if (!record->dstValue.is_null() && source && source->value) {
        KDLog("undo_block\tsrc=%d(%s) srcValue=(%s) dstValue=(%s)", static_cast<int>(record->src),
              describe(source).c_str(), record->srcValue.dump().c_str(), record->dstValue.dump().c_str());
        source->value->setJson(redo ? record->dstValue : record->srcValue);
        const bool shown = source->viewBuilt && source->mainNode && source->mainNode->getParent();
        // The parent has to be read before destroyView, as buildView needs it. A block that was
        // not shown gets its new value and sizes but no view.
        engine::Node* layer = shown ? source->mainNode->getParent() : nullptr;
        source->destroyView();
        if (layer) source->buildView(layer);
        source->updateSizeTree(true);
        source->updateSizeUpward();
        source->getTop()->layout(-1);
    }
    if (!redo) {
        // From position 0 and end 1 this gives -1, which disables Undo and leaves Redo enabled,
        // since 1 > 0. The step is taken even when the record's blocks were not found.
        sprite->undoPosition -= 1;
        updateUndoButtons();
    }
    setDraggedBlock(nullptr);
}

void KDProgramEditor::updateUndoButtons() {
    KDCharacter* sprite = currentCharacter;
    setButtonEnabled(undoButton, sprite && sprite->undoPosition >= 0);
    setButtonEnabled(redoButton, sprite && sprite->undoEnd > sprite->undoPosition + 1);
}
