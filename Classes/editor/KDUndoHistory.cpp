/*
 * Steps through the edits of the current sprite, whose undoRecords, undoPosition and undoEnd hold
 * all the history. undoPosition is the index of the last edit in force, below 0 when there is
 * none, and undoEnd is one past the last record that can be redone. A move is replayed by picking
 * the blocks up and dropping them through the block area, a value change by setting the value and
 * rebuilding the block's view. The buttons are updated after each change of position.
 */
#include "editor/KDUndoHistory.h"

#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "editor/KDBlockArea.h"
#include "editor/KDEditorChrome.h"
#include "editor/KDEditorSprites.h"
#include "editor/KDProgramEditor.h"
#include "engine/2d/Node.h"
#include "foundation/KDLog.h"
#include "foundation/KDValue.h"
#include "model/KDBlock.h"
#include "model/KDCharacter.h"
#include "model/KDStage.h"
#include "model/UndoRecord.h"
#include "ui/KDButton.h"

namespace {

// The test comes before the cast, since a negative id would turn into a huge unsigned key.
KDBlock* findBlock(KDCharacter* sprite, int64_t id) {
    if (id <= 0) return nullptr;
    auto found = sprite->blocksByProgramId.find(static_cast<uint64_t>(id));
    return found == sprite->blocksByProgramId.end() ? nullptr : found->second;
}

std::string describe(const KDBlock* block) { return block ? block->toStructureText(false) : "N/A"; }

}  // namespace

KDUndoHistory::KDUndoHistory(KDProgramEditor& editor) : _editor(editor) {}

void KDUndoHistory::connect(KDButton* undo, KDButton* redo) {
    _undoButton = undo;
    _redoButton = redo;
    // The callbacks keep a plain `this`, so the history must live as long as the buttons can be
    // tapped.
    if (undo) undo->setCallback([this](KDButton*) { replayUndoRecord(false); });
    if (redo) redo->setCallback([this](KDButton*) { replayUndoRecord(true); });
    updateUndoButtons();
}

void KDUndoHistory::undoForGood() {
    KDCharacter* sprite = _editor.currentCharacter();
    if (!sprite) return;
    replayUndoRecord(false);
    // With the position at 2, the undo leaves it at 1 and the end becomes 2, so nothing remains to
    // redo.
    sprite->undoEnd = sprite->undoPosition + 1;
    updateUndoButtons();
}

bool KDUndoHistory::hasUndoHistory() const {
    for (const KDCharacter* character : _editor.getCharacters()) {
        // An ordinary undo lowers only undoPosition, so an undone edit still counts here.
        if (character->undoEnd > 0) return true;
    }
    return false;
}

// From an empty history at position -1, three edits lead to position 2 and end 3. An undo gives 1
// and 3, so a redo is possible; a new edit instead takes slot 2 again and sets the end to 3, which
// leaves no redo.
UndoRecord* KDUndoHistory::pushUndoRecord(bool redo) {
    KDCharacter* sprite = _editor.sprites().currentCharacter();
    if (!sprite) return nullptr;
    if (redo) {
        if (sprite->undoEnd <= sprite->undoPosition + 1) return nullptr;
        sprite->undoPosition += 1;
    } else {
        sprite->undoPosition += 1;
        sprite->undoEnd = sprite->undoPosition + 1;
    }
    const size_t position = static_cast<size_t>(sprite->undoPosition);
    // Growing may move the records, so a pointer handed out earlier should not be kept across a
    // new edit.
    if (sprite->undoRecords.size() <= position) sprite->undoRecords.resize(position + 1);
    UndoRecord& record = sprite->undoRecords[position];
    // The slot may still hold a dropped redo record. For a redo its contents must stay, as they
    // are what is replayed.
    if (!redo) record = UndoRecord();
    updateUndoButtons();
    return &record;
}

UndoRecord* KDUndoHistory::currentUndoRecord() const {
    KDCharacter* sprite = _editor.sprites().currentCharacter();
    if (!sprite || sprite->undoPosition < 0 || sprite->undoPosition >= static_cast<int32_t>(sprite->undoRecords.size())) {
        return nullptr;
    }
    return &sprite->undoRecords[static_cast<size_t>(sprite->undoPosition)];
}

void KDUndoHistory::replayUndoRecord(bool redo) {
    KDCharacter* sprite = _editor.sprites().currentCharacter();
    if (!sprite) return;
    // Redo steps forward before the replay and undo steps back after it, so in both directions
    // undoPosition points at the record being replayed, and currentUndoRecord() finds it again
    // below.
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
        if (top && end && _editor.blocks().dragLayer()) {
            // Copied out first, because toPoint is overwritten during the replay and the record is
            // fetched anew after the pick-up.
            const engine::Vec2 from = record->fromPoint;
            const engine::Vec2 to = record->toPoint;
            const int32_t place = record->place;
            _editor.blocks().holdAt(to);
            if (_editor.blocks().pickUpBlocks(top, end, out) && _editor.blocks().draggedBlock()) {
                record = currentUndoRecord();
                _editor.blocks().draggedBlock()->moveTo(from);
                // The next replay picks the blocks up at toPoint, so it must be the place where
                // this one puts them. That lets the same code serve undo and redo.
                record->toPoint = from;
                if (source && place != KDBlock::PlaceNone) _editor.blocks().previewAttach(source, place);
                _editor.blocks().dropDraggedBlock(_editor.blocks().draggedBlock());
                _editor.blocks().deleteIfOverPalette(_editor.blocks().dragLayer()->convertToWorldSpace(from));
            }
        }
    } else if (!record->dstValue.is_null() && source && source->value) {
        KDLog("undo_block\tsrc=%d(%s) srcValue=(%s) dstValue=(%s)", static_cast<int>(record->src),
              describe(source).c_str(), record->srcValue.dump().c_str(), record->dstValue.dump().c_str());
        source->value->setJson(redo ? record->dstValue : record->srcValue);
        // The parent layer has to be read before destroyView(), as the new view is built into it.
        // A block that was not on show gets no view.
        const bool shown = source->viewBuilt && source->mainNode && source->mainNode->getParent();
        engine::Node* layer = shown ? source->mainNode->getParent() : nullptr;
        source->destroyView();
        if (layer) source->buildView(layer);
        // The new value may change the block's size, so sizes are updated before the whole chain
        // is laid out from its top.
        source->updateSizeTree(true);
        source->updateSizeUpward();
        source->getTop()->layout(-1);
    }
    // The position steps back even if the blocks were not found, so the next undo goes on to the
    // older record.
    if (!redo) {
        sprite->undoPosition -= 1;
        updateUndoButtons();
    }
    _editor.blocks().setDraggedBlock(nullptr);
}

void KDUndoHistory::updateUndoButtons() {
    KDCharacter* sprite = _editor.sprites().currentCharacter();
    _editor.chrome().setButtonEnabled(_undoButton, sprite && sprite->undoPosition >= 0);
    // The same limit as in pushUndoRecord(true), so an enabled Redo button has a record to replay.
    _editor.chrome().setButtonEnabled(_redoButton, sprite && sprite->undoEnd > sprite->undoPosition + 1);
}
