// The block area of the coding screen: what a touch on it does (pick a chain up, drag it with a preview
// of where it would snap, drop it, delete it left of the area, tap a program to run it), the delete
// badges of parts, and the area's content bounds, grid and scroll arrows.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "editor/KDBlockBadgeHandler.h"
#include "editor/KDBlockPickerLayer.h"
#include "editor/KDProgramEditor.h"
#include "editor/KDProjectDocument.h"
#include "editor/KodaraScene.h"
#include "engine/2d/Node.h"
#include "engine/actions/CallFunc.h"
#include "engine/actions/FadeTo.h"
#include "engine/actions/RepeatForever.h"
#include "engine/actions/Sequence.h"
#include "engine/base/Director.h"
#include "engine/base/Scheduler.h"
#include "engine/events/Touch.h"
#include "foundation/KDInputType.h"
#include "foundation/KDLog.h"
#include "foundation/KDValue.h"
#include "foundation/KDVariable.h"
#include "model/KDBlock.h"
#include "model/KDCharacter.h"
#include "model/UndoRecord.h"
#include "ui/KDButton.h"
#include "ui/KDScrollingLayer.h"
#include "ui/KDSoundEffects.h"

using engine::Node;
using engine::Vec2;

namespace {

// Turns touches on the block area into edits of the current sprite's programs. A touch that hits a
// block cuts its chain out into the drag layer, moves look for a place to attach it, and the
// release drops it, deletes it or, for a mere tap, may run it. A chain shows its future place as a
// clone inserted into the program, which borrows the dragged chain's views, so a preview has to be
// taken back before the next one or turned into a drop. Picking up fills an undo record that later
// steps complete. Grid lines and arrows follow from the bounds, which are computed first.
constexpr int kFirstVerticalLineTag = 100;
constexpr int kFirstHorizontalLineTag = 200;
// Eleven lines enclose ten fields, which is why the lines stand a tenth of the bounds apart.
constexpr int kGridLines = 11;
constexpr int kFirstArrowTag = 1129;   // right, bottom, left, top
constexpr float kGridStep = 160;
// Ten grid steps of 160. The bounds keep at least this width and height, even with no block in the
// area.
constexpr float kMinExtent = 1600;

bool isRowReporter(const KDBlock* block) {
    return block->type == KDBlockType::FUNCTION || block->type == KDBlockType::VARIABLE;
}

bool isValuePart(const KDBlock* block) {
    return block->type == KDBlockType::VALUE || block->type == KDBlockType::ADD_VALUE;
}

// The block whose list the block's chain is; null for a chain of its own.
KDBlock* listOwner(KDBlock* block) {
    while (block->prev) block = block->prev;
    // The parent is read from the head of the chain. For A, B, C inside a holder, C climbs over B
    // to A, and A's parent, the holder, is the result.
    return block->parent;
}

// A variable reporter that has no variable object counts as no argument, so the kind is not read
// through a null pointer.
bool isArgumentVariable(const KDBlock* block) {
    return block->type == KDBlockType::VARIABLE && block->variable &&
           block->variable->getKind() == KDVariable::LOCAL;
}

// An argument reporter in the header of a definition's body.
bool isHeaderArgument(KDBlock* block) {
    if (!isArgumentVariable(block)) return false;
    KDBlock* owner = listOwner(block);
    return owner && owner->type == KDBlockType::DEFINE;
}

// A dragged chain is a reporter unless it is an argument reporter of a definition's header.
bool dragsAsReporter(KDBlock* block) {
    return block->type == KDBlockType::FUNCTION || block->type == KDBlockType::VARIABLE;
}

// Sizes come first because the layout places blocks by them. Call it with the top of a program
// after its chain or one of its rows has changed; null is accepted, so callers can pass a top that
// may not exist.
void sizeAndLayOut(KDBlock* top) {
    if (!top) return;
    top->updateSizeTree(isRowReporter(top));
    top->layout(-1);
}

// The blink of a reporter's drop target: fades of 0.2 s each, a check after each.
engine::Action* blinkAction(KDBlock* target) {
    // The action repeats forever, so this check is what ends it: once the finger has left the
    // target or the drag is over, the blink stops and the nodes fade back to full opacity. The
    // editor is looked up anew each time because it may be gone by then.
    auto check = [target] {
        KDProgramEditor* editor = currentProgramEditor;
        if (editor && editor->attachTarget == target && editor->draggedBlock) return;
        target->stopActionsOnNodes(editor ? editor->attachTarget : nullptr);
        target->runActionOnNodes(engine::FadeTo::create(0.2f, 255), editor ? editor->attachTarget : nullptr);
    };
    std::vector<engine::FiniteTimeAction*> steps;
    // One round goes from 0 over 128 to 255 and back to 128, 0.8 s in all. With a check behind
    // each fade, a target that was left stops blinking after about 0.2 s at the latest.
    for (uint8_t opacity : {uint8_t(0), uint8_t(128), uint8_t(255), uint8_t(128)}) {
        steps.push_back(engine::FadeTo::create(0.2f, opacity));
        steps.push_back(engine::CallFunc::create(check));
    }
    return engine::RepeatForever::create(engine::Sequence::create(steps));
}

}  // namespace

// ---- coordinates

namespace {
// The drag layer and the area's container have their own positions and scales, so a point goes
// through world space. Positions of a chain being dragged are in drag layer units and those of
// programs in container units; mixing them makes a chain jump.
Vec2 dragToArea(KDProgramEditor* editor, const Vec2& point) {
    return editor->blockArea->container->convertToNodeSpace(editor->dragLayer->convertToWorldSpace(point));
}
Vec2 areaToDrag(KDProgramEditor* editor, const Vec2& point) {
    return editor->dragLayer->convertToNodeSpace(editor->blockArea->container->convertToWorldSpace(point));
}
// The sprite's programs without the dragged chain, so that a chain never snaps onto itself.
KDBlock::BlockSet attachablePrograms(KDCharacter* sprite, KDBlock* dragged) {
    // A copy of the set, so that the erase leaves the sprite's own programs untouched.
    KDBlock::BlockSet programs = sprite->programs;
    programs.erase(dragged);
    return programs;
}
}  // namespace

// ---- retained fields

void KDProgramEditor::setDraggedBlock(KDBlock* block) {
    // Retained before the old one is released: when both are the same block and this field holds
    // its last reference, the other order would destroy it.
    if (block) block->retain();
    if (draggedBlock) draggedBlock->release();
    draggedBlock = block;
}

void KDProgramEditor::setTouchedValueBlock(KDBlock* block) {
    if (block) block->retain();
    if (touchedValueBlock) touchedValueBlock->release();
    touchedValueBlock = block;
}

// Drops the references the drag holds: the dragged block, the touched part, the preview's clone
// and the slot it covers. The other pointers are borrowed from those trees or the programs, so
// they are merely cleared.
void KDProgramEditor::releaseDragState() {
    setDraggedBlock(nullptr);
    setTouchedValueBlock(nullptr);
    if (previewChain) previewChain->release();
    if (coveredSlot) coveredSlot->release();
    previewChain = previewLast = coveredSlot = nullptr;
    attachTarget = connectSoundTarget = nullptr;
    attachPlace = 0;
}

// Both buttons share replayUndoRecord: false goes back, true goes forward.
void KDProgramEditor::connectBlockArea() {
    if (blockArea) blockArea->delegate = this;
    if (undoButton) undoButton->setCallback([this](KDButton*) { replayUndoRecord(false); });
    if (redoButton) redoButton->setCallback([this](KDButton*) { replayUndoRecord(true); });
    updateUndoButtons();
}

KDButtonDelegate* KDProgramEditor::getBadgeDelegate() const { return KDBlockBadgeHandler::getInstance(); }

// ---- the delegate of the block area

void KDProgramEditor::onScrollingLayerScrolled(KDScrollingLayer* layer) {
    if (!layer || layer != blockArea) return;
    // The origin of the bounds is their top left corner and y grows upward, so the vertical lines
    // go right from it and the horizontal ones go down. With bounds 1600 wide starting at -160,
    // the vertical lines stand at -160, 0, 160 and so on up to 1440.
    const engine::Rect& bounds = blockArea->contentBounds;
    for (int i = 0; i < kGridLines; ++i) {
        if (Node* line = blockArea->container->getChildByTag(kFirstVerticalLineTag + i)) {
            line->setScale(3, bounds.size.height);
            line->setPosition(bounds.origin.x + i * int(bounds.size.width / 10), bounds.origin.y);
        }
        if (Node* line = blockArea->container->getChildByTag(kFirstHorizontalLineTag + i)) {
            line->setScale(bounds.size.width, 3);
            line->setPosition(bounds.origin.x, bounds.origin.y - i * int(bounds.size.height / 10));
        }
    }
    updateScrollArrows();
    // The drag layer takes over the zoom of the area, so a chain keeps its size on the screen when
    // it changes layers.
    if (dragLayer) dragLayer->setScale(blockArea->container->getScale());
}

bool KDProgramEditor::onScrollingLayerTouchBegan(KDScrollingLayer* layer, engine::Touch* touch) {
    // These refusals come before the gesture's fields are reset, so a further touch cannot disturb
    // a drag that is under way.
    if (_document->attributes().lock || draggedBlock || !touch || !blockArea || !dragLayer || !currentCharacter) return false;
    const Vec2 point = dragLayer->convertToNodeSpace(touch->getLocation());
    // The points of a gesture are kept in drag layer units, so the distances compared later shrink
    // and grow with the zoom.
    touchStartPoint = lastTouchPoint = touchMaxPoint = touchMinPoint = point;
    tapCandidate = false;
    touchFrameCount = 1;
    shakeCount = 0;
    shakeFrames = 0;
    if (isPaletteList(layer)) return onPaletteTouchBegan(touch);
    if (layer != blockArea || blockArea->isScrolling()) return false;
    const Vec2 areaPoint = blockArea->container->convertToNodeSpace(touch->getLocation());
    KDBlock* hit = KDBlock::findBlockAt(currentCharacter->programs, areaPoint, false);
    if (!hit) return false;
    // A value or a "+" is not picked up at once. It is remembered: a release opens or extends it,
    // and a longer movement drags the block that holds it instead.
    if (isValuePart(hit)) {
        setTouchedValueBlock(hit);
        tapCandidate = true;
        return false;
    }
    if (!pickUpBlocks(hit, nullptr, nullptr)) return false;
    // A move of no distance looks for an attach target right away, so a chain that is pressed and
    // released without moving can go back into its program instead of being dropped as a chain of
    // its own.
    onScrollingLayerTouchMoved(layer, touch);
    tapCandidate = true;
    return true;
}

// A second finger during the drag of a chain ends that drag and starts another. With A, B, C under
// the first finger and the second on B, the whole chain is dropped where it is and B is then
// picked up with C. Reporters are left to the first finger.
bool KDProgramEditor::onScrollingLayerExtraTouchBegan(KDScrollingLayer* layer, engine::Touch* touch) {
    if (layer != blockArea || !touch || !draggedBlock || dragsAsReporter(draggedBlock) || !currentCharacter) {
        return false;
    }
    tapCandidate = false;
    touchFrameCount = 0;
    shakeCount = 0;
    shakeFrames = 0;
    KDBlock::BlockSet dragged;
    KDBlock::collectCandidates(draggedBlock, dragged, true, false, false, false);
    // The dragged chain is searched first, in drag layer units, then the programs in the area's
    // units.
    KDBlock* hit = KDBlock::findBlockAt(dragged, dragLayer->convertToNodeSpace(touch->getLocation()), false);
    if (!hit) {
        hit = KDBlock::findBlockAt(currentCharacter->programs,
                                   blockArea->container->convertToNodeSpace(touch->getLocation()), false);
    }
    if (!hit || hit == draggedBlock || isValuePart(hit)) return false;
    // The drop rearranges programs and gives up the editor's reference, so the hit block is held
    // until it has been picked up.
    hit->retain();
    dropDraggedBlock(draggedBlock);
    setDraggedBlock(nullptr);
    touchStartPoint = lastTouchPoint = dragLayer->convertToNodeSpace(touch->getLocation());
    const bool picked = pickUpBlocks(hit, nullptr, nullptr);
    hit->release();
    return picked;
}

bool KDProgramEditor::onScrollingLayerTouchMoved(KDScrollingLayer* layer, engine::Touch* touch) {
    if (!dragLayer || !blockArea) return false;
    if (isPaletteList(layer) && !draggedBlock) return onPaletteTouchMoved(touch);
    // Without a touch the last known point stands in, so the call amounts to a move of no
    // distance.
    const Vec2 point = touch ? dragLayer->convertToNodeSpace(touch->getLocation()) : lastTouchPoint;
    touchMaxPoint = Vec2(std::max(touchMaxPoint.x, point.x), std::max(touchMaxPoint.y, point.y));
    touchMinPoint = Vec2(std::min(touchMinPoint.x, point.x), std::min(touchMinPoint.y, point.y));
    const Vec2 moved = point - touchStartPoint;
    if (layer == blockArea && touchedValueBlock) {
        // The part allows 16 units sideways and 32 up or down before the touch turns into a drag
        // of its holder: (10, 20) still counts as a press on the part, (17, 0) does not. The
        // holder is found before the part's reference is let go.
        if (std::fabs(moved.x) > 16 || std::fabs(moved.y) > 32) {
            KDBlock* holder = listOwner(touchedValueBlock);
            setTouchedValueBlock(nullptr);
            if (holder) pickUpBlocks(holder, nullptr, nullptr);
        } else {
            lastTouchPoint = point;
            return true;
        }
    }
    // A narrower limit decides whether a release may run the program: 4 across and 9 up is still a
    // tap, 5 across is not. Coming back to the start does not restore the tap.
    if (std::fabs(moved.x) >= 5 || std::fabs(moved.y) >= 10) tapCandidate = false;
    if (!draggedBlock || !currentCharacter) return false;
    // While a preview stands, the finger has to leave a square of 10 units around the point where
    // it was made, or the chain would flicker in and out. With the preview made at (100, 100), a
    // move to (108, 95) is ignored and lastTouchPoint stays; at (112, 95) the chain catches up by
    // the whole (12, -5).
    if (previewChain && std::fabs(point.x - previewPoint.x) <= 10 && std::fabs(point.y - previewPoint.y) <= 10) {
        return false;
    }
    draggedBlock->moveBy(point - lastTouchPoint);
    // The search must see the programs without the preview's clone, or the chain could be offered
    // its own copy as a target.
    takeBackPreview();
    int32_t place = 0;
    const Vec2 corner = dragToArea(this, draggedBlock->position);
    KDBlock* target = KDBlock::findAttachTarget(attachablePrograms(currentCharacter, draggedBlock), draggedBlock,
                                                corner, &place);
    KDBlock* previous = attachTarget;
    // For a chain, taking the preview back has cleared attachTarget, so even an unchanged target
    // gets a fresh preview. For a reporter, attachTarget is still the last one, and an unchanged
    // target simply goes on blinking.
    if (target != attachTarget) {
        if (dragsAsReporter(draggedBlock)) {
            attachTarget = target;
            attachPlace = place;
            if (target) {
                KDLog("[hit] pBlock=%s", target->toStructureText(false).c_str());
                target->runActionOnNodes(blinkAction(target), target->next);
            }
        } else if (target) {
            previewAttach(target, place);
        }
    }
    // A reporter's former target may have been left in the middle of a fade, so its opacity is
    // restored at once.
    if (previous && previous != target) previous->setNodesOpacity(255);
    attachTarget = target;
    previewPoint = point;
    // As long as previews follow each other on the same target, the connect sound is not repeated;
    // after a move without a preview it may sound again.
    if (!previewChain) connectSoundTarget = nullptr;
    lastTouchPoint = point;
    if (UndoRecord* record = currentUndoRecord()) record->toPoint = draggedBlock->position;
    return true;
}

bool KDProgramEditor::onScrollingLayerTouchEnded(KDScrollingLayer* layer, engine::Touch* touch) {
    touchFrameCount = 0;
    shakeCount = 0;
    shakeFrames = 0;
    if ((layer != blockArea && !isPaletteList(layer)) || !dragLayer) return false;
    if (touchedValueBlock) {
        KDBlock* part = touchedValueBlock;
        if (part->type == KDBlockType::VALUE) {
            // The old value goes into the undo record as JSON before the entry opens, since the
            // entry may change it.
            UndoRecord* record = pushUndoRecord(false);
            if (record && part->value) {
                record->src = static_cast<int64_t>(part->programId);
                record->srcValue = part->value->finalValue()->getJson();
            }
            openParameterEntry(part);
        } else {
            addPartAfterPlus(part);
        }
        // Cleared after the part has been used, because this field may hold the reference that
        // keeps it alive.
        setTouchedValueBlock(nullptr);
        return true;
    }
    if (!draggedBlock) return false;
    KDBlock* dragged = draggedBlock;
    // Dropping and deleting clear draggedBlock, while the code below still reads the chain.
    dragged->retain();
    dragged->destroyViewTree();
    const Vec2 world = touch ? touch->getLocation() : dragLayer->convertToWorldSpace(lastTouchPoint);
    // A release left of the area deletes the chain without dropping it first. The second call,
    // after the drop, is for a local variable reporter that found no slot: it is deleted wherever
    // it was released, and whether it is free is known only once it has been dropped.
    bool deleted = blockArea->convertToNodeSpace(world).x < 0 && deleteIfOverPalette(world);
    if (!deleted) {
        // Up to here a reporter has only made its target blink. The preview made now puts it into
        // the slot, and the drop that follows makes that final.
        if (attachTarget && attachPlace != 0 && dragsAsReporter(dragged)) previewAttach(attachTarget, attachPlace);
        dropDraggedBlock(dragged);
        deleted = deleteIfOverPalette(world);
    }
    if (!deleted && draggedBlock) {
        // A tap runs something only if the chain ended up as a program of its own. A block that
        // went back into the middle of a program or into a slot is just put down.
        const bool free = !dragged->prev && !dragged->parent && currentCharacter->programs.count(dragged);
        if (_document->attributes().tapBlockToPlay != 0 && tapCandidate && free) {
            // In mode 2 a tap on the "~onStart" block starts all programs, and only while nothing
            // runs. In the other nonzero modes the tapped program itself is run, except a DEFINE
            // whose input list has two or more entries.
            if (_document->attributes().tapBlockToPlay == 2) {
                if (dragged->definitionId == "~onStart" && runMode == Idle) {
                    playEffect("se/execute.m4a");
                    runPrograms(false);
                }
            } else if (dragged->type != KDBlockType::DEFINE || !dragged->inputs || !dragged->inputs->next) {
                playEffect("se/execute.m4a");
                tapToRun(dragged);
            }
        }
        // Bounds first: the grid lines and arrows placed by the next call are computed from them.
        updateBlockAreaBounds();
        onScrollingLayerScrolled(blockArea);
        setDraggedBlock(nullptr);
    }
    dragged->release();
    return true;
}

// ---- picking up, previews and drops

bool KDProgramEditor::pickUpBlocks(KDBlock* first, KDBlock* last, KDBlock* replacement) {
    KDCharacter* sprite = currentCharacter;
    if (!first || !sprite || !blockArea || !dragLayer) return false;
    // Without an end block the pick-up is a step of its own and gets a new undo record. With one,
    // the caller's current record is filled in. If no record is to be had, nothing has been
    // changed yet.
    UndoRecord* record = last ? currentUndoRecord() : pushUndoRecord(false);
    if (!record) return false;
    record->place = KDBlock::PlaceNone;
    record->src = 0;
    record->dstOut = 0;
    first->retain();
    // Remembered before the cut, as the program left behind has to be measured and laid out again
    // afterwards.
    KDBlock* oldTop = first->getTop();
    KDBlock* chainLast = first;
    // A slot must not stay empty when its reporter leaves. It gets, in this order, a clone of a
    // header argument, the block handed in, a clone of the input the reporter once covered, or a
    // new default input.
    if (dragsAsReporter(first)) {
        if (first->parent || first->prev) {
            KDBlock* left = nullptr;
            if (isHeaderArgument(first)) {
                left = KDBlock::cloneTree(first);
            } else if (replacement) {
                left = replacement;
            } else if (first->coveredInput) {
                left = KDBlock::cloneTree(first->coveredInput);
                first->setCoveredInput(nullptr);
            } else {
                left = sprite->createDefaultInput(first);
            }
            if (left) {
                left->retain();
                // The block given back may be the one the reporter covered or a reporter it pushed out.
                if (first->coveredInput == left) first->setCoveredInput(nullptr);
                // The block given back may stand as a program of its own, and it must not be both
                // a program and an input.
                sprite->removeProgram(left);
                left->setDeletable(left == replacement ? left->deletable : first->deletable);
                left->updateSizeTree(isRowReporter(left));
                left->showViewTree(blockArea->container, false);
                left->position = first->position;
                first->replaceWith(left);   // lets go of the row's reference on the reporter
                // Registered before its id is stored: the record names blocks by program id, and a
                // replay finds the slot by the block now in it.
                sprite->registerProgramId(left);
                record->place = KDBlock::PlaceSlot;
                record->src = static_cast<int64_t>(left->programId);
                left->release();
            }
        } else {
            oldTop = nullptr;
        }
    } else {
        // Without an end block, everything below the touched block comes along. Picking B out of
        // A, B, C records PlaceAfter with A as the source and B and C as the ends of the chain; A
        // stays behind.
        chainLast = last ? last : first->getLast();
        KDBlock* before = first->prev;
        KDBlock* owner = first->parent;
        if (before) {
            record->src = static_cast<int64_t>(before->programId);
            record->place = KDBlock::PlaceAfter;
        } else if (owner) {
            record->src = static_cast<int64_t>(owner->programId);
            // The head of a holder's list is told apart by the list that starts with it, so that
            // undo puts the chain back into the same branch.
            record->place = owner->children == first ? KDBlock::PlaceChildren
                                                     : owner->elses == first ? KDBlock::PlaceElse : KDBlock::PlaceAfter;
        }
        if (before || owner) {
            first->cutOut(chainLast);
        } else {
            // A chain that started its own program leaves no old top to lay out.
            oldTop = nullptr;
            if (KDBlock* rest = first->cutOut(chainLast)) {
                // The blocks after the picked chain of a program stay where they stand, as a program;
                // the chain came from above them, which its replay in the other direction restores.
                rest->hasPosition = true;
                sprite->addProgram(rest);
                record->src = static_cast<int64_t>(rest->programId);
                record->place = KDBlock::PlaceAbove;
            }
        }
    }
    record->dstTop = static_cast<int64_t>(first->programId);
    record->dstEnd = static_cast<int64_t>(chainLast->programId);
    if (oldTop && oldTop != first) sizeAndLayOut(oldTop);
    // The position is still in the area's units here and has to be converted, so that the chain
    // appears under the finger where it stood in its program.
    const Vec2 corner = areaToDrag(this, first->position);
    first->showViewTree(dragLayer, true);
    setDraggedBlock(first);
    first->moveTo(corner);
    first->hasPosition = true;
    first->updateSizeTree(isRowReporter(first));
    first->layout(-1);
    // The record keeps where the chain stood, not where the finger held it, so that undo and redo put
    // it back exactly.
    record->fromPoint = record->toPoint = corner;
    first->release();
    return true;
}

// Shows the chain in the program without moving the real one. A clone goes into the tree and takes
// over the views, and the dragged chain stays out of the programs, so taking the preview back
// leaves it unchanged. The clone and a covered slot are retained here and released when the
// preview is taken back or dropped.
void KDProgramEditor::previewAttach(KDBlock* target, int32_t place) {
    if (!target || !draggedBlock || !blockArea) return;
    const bool reporter = dragsAsReporter(draggedBlock);
    // A reporter that stands free in the area is no slot, so another one cannot take its place.
    if (reporter && !target->parent && !target->prev) return;
    if (target != connectSoundTarget) {
        playEffect("se/connected.m4a");
        connectSoundTarget = target;
    }
    KDBlock* copy = KDBlock::cloneTree(draggedBlock);
    copy->retain();
    previewChain = copy;
    previewLast = copy->getLast();
    draggedBlock->transferViews(copy, blockArea->container);
    if (reporter) {
        // Held across the replacement, which lets go of the row's reference; the slot is needed
        // again if the preview is taken back.
        target->retain();
        coveredSlot = target;
        copy->position = target->position;
        target->replaceWith(copy);
        target->destroyViewTree();
        attachTarget = copy;
    } else {
        switch (place) {
        case KDBlock::PlaceAbove: {
            // Positions are top left corners with y growing upward, so the clone starts higher by
            // its own height and the program below does not move. With the target at y 500 and two
            // blocks of 60 and 40, the clone goes to 600.
            float height = 0;
            for (KDBlock* block = copy; block; block = block->next) height += block->size.height;
            copy->moveTo(Vec2(target->position.x, target->position.y + height));
            previewLast->insertAfter(target);
            break;
        }
        case KDBlock::PlaceAfter: target->insertAfter(copy); break;
        case KDBlock::PlaceChildren: target->prependChildren(copy); break;
        case KDBlock::PlaceElse: target->prependElse(copy); break;
        default: break;
        }
        attachTarget = target;
    }
    sizeAndLayOut(copy->getTop());
}

// Undoes previewAttach step by step: the views return to the dragged chain, the covered slot or
// the blocks below the clone close the gap, and the clone is released. It does nothing when no
// preview stands, so each move may call it.
void KDProgramEditor::takeBackPreview() {
    if (!previewChain || !draggedBlock) return;
    KDBlock* copy = previewChain;
    previewChain->transferViews(draggedBlock, dragLayer);
    KDBlock* top = nullptr;
    if (coveredSlot) {
        copy->replaceWith(coveredSlot);
        coveredSlot->showViewTree(blockArea->container, false);
        top = coveredSlot->getTop();
        coveredSlot->release();
        coveredSlot = nullptr;
    } else {
        // The blocks that followed the preview rejoin where it stood; above a program its old top is
        // the top again.
        top = copy->parent || copy->prev ? copy->getTop() : nullptr;
        if (KDBlock* rest = copy->cutOut(previewLast)) top = rest;
        attachTarget = nullptr;
    }
    copy->releaseTree();
    copy->release();
    previewChain = previewLast = nullptr;
    sizeAndLayOut(top);
    // The views were laid out for the clone's place and have to follow the dragged chain again.
    draggedBlock->layout(-1);
}

// Makes the drag final in one of three ways: with no preview the chain becomes a program where it
// is, over a covered slot it replaces the clone as an input, and otherwise it takes the clone's
// place in the chain. It returns the top of the resulting program and leaves the preview fields
// empty.
KDBlock* KDProgramEditor::dropDraggedBlock(KDBlock* dragged) {
    if (!dragged) return nullptr;
    KDCharacter* sprite = currentCharacter;
    if (!sprite || !blockArea || !dragLayer) return dragged;
    dragged->retain();
    KDBlock* result = dragged;
    if (!previewChain) {
        dragged->setDeletable(false);
        // From here on the chain's position is in the area's units, which the programs use.
        dragged->moveTo(dragToArea(this, dragged->position));
        dragged->showViewTree(blockArea->container, true);
        dragged->hasPosition = true;
        // The number layout returns is kept in the sprite, and the next drop continues after it.
        sprite->layoutOrder = dragged->layout(sprite->layoutOrder + 1);
        sprite->addProgram(dragged);
    } else if (coveredSlot) {
        KDBlock* copy = previewChain;
        copy->transferViews(dragged, blockArea->container);
        // The reporter now belongs to a row and must not remain in the sprite's list of programs.
        sprite->removeProgram(dragged);
        dragged->position = copy->position;
        copy->replaceWith(dragged);
        dragged->showViewTree(blockArea->container, false);
        KDBlock* covered = coveredSlot;
        // Undo needs the id of the block pushed out to put it back into the slot.
        if (UndoRecord* record = currentUndoRecord()) record->dstOut = static_cast<int64_t>(covered->programId);
        dragged->setDeletable(covered->deletable);
        result = dragged->getTop();
        // A function reporter in the slot was placed there by itself and survives as a program
        // beside the statement: for a statement at (200, 400) that is 150 wide, at (360, 390).
        // Other inputs are kept inside the new reporter, and pickUpBlocks gives a clone back when
        // it is dragged out again.
        if (covered->type == KDBlockType::FUNCTION) {
            // A reporter that stood in the slot goes beside the statement that holds the slot.
            KDBlock* statement = dragged;
            while (listOwner(statement)) statement = listOwner(statement);
            covered->setDeletable(false);
            covered->moveTo(Vec2(statement->position.x + statement->size.width + 10, statement->position.y - 10));
            covered->showViewTree(blockArea->container, false);
            covered->hasPosition = true;
            covered->updateSizeTree(true);
            sprite->layoutOrder = covered->layout(sprite->layoutOrder + 10);
            sprite->addProgram(covered);
        } else {
            dragged->setCoveredInput(covered);
        }
        coveredSlot = nullptr;
        covered->release();
        copy->releaseTree();
        copy->release();
        result->updateSizeTree(isRowReporter(result));
        sprite->layoutOrder = result->layout(sprite->layoutOrder + 1);
    } else {
        KDBlock* copy = previewChain;
        KDBlock* copyLast = previewLast;
        copy->transferViews(dragged, blockArea->container);
        // The neighbours, the branch and the corner are read from the clone before the cut, which
        // takes it out of its links.
        KDBlock* before = copy->prev;
        KDBlock* owner = copy->parent;
        const bool inInner = owner && owner->children == copy;
        const Vec2 corner = copy->position;
        KDBlock* rest = copy->cutOut(copyLast);
        if (before) {
            sprite->removeProgram(dragged);
            before->insertAfter(dragged);
        } else if (owner) {
            sprite->removeProgram(dragged);
            if (inInner) owner->prependChildren(dragged);
            else owner->prependElse(dragged);
        } else {
            // Above a program: the dropped chain becomes the program, its old top follows it.
            dragged->moveTo(corner);
            // Leaving the list of programs could drop the last reference on the old top, so it is
            // held until it hangs below the new one.
            if (rest) {
                rest->retain();
                sprite->removeProgram(rest);
                dragged->getLast()->insertAfter(rest);
                rest->release();
            }
            dragged->hasPosition = true;
            sprite->addProgram(dragged);
        }
        copy->releaseTree();
        copy->release();
        dragged->showViewTree(blockArea->container, true);
        result = dragged->getTop();
        result->updateSizeTree(isRowReporter(result));
        sprite->layoutOrder = result->layout(sprite->layoutOrder + 1);
    }
    previewChain = previewLast = nullptr;
    attachTarget = nullptr;
    attachPlace = 0;
    dragged->release();
    return result;
}

// Removes the dragged chain from the sprite and returns whether it did. The point is in world
// units; an x below 0 in the area's own units means left of it.
bool KDProgramEditor::deleteIfOverPalette(const Vec2& worldPoint) {
    KDCharacter* sprite = currentCharacter;
    KDBlock* dragged = draggedBlock;
    if (!dragged || !sprite || !blockArea) return false;
    if (blockArea->convertToNodeSpace(worldPoint).x >= 0) {
        // Inside the area, the one thing deleted is a local variable reporter that stands free.
        if (!isArgumentVariable(dragged) || dragged->parent || dragged->prev) return false;
    }
    playEffect("se/cancel.m4a");
    dragged->destroyViewTree();
    // Blocks outside the drag layer keep area coordinates, so that undo finds the chain where it was.
    dragged->moveTo(dragToArea(this, dragged->position));
    sprite->removeProgram(dragged);
    // Blocks are counted only when the sprite has limits, and hidden programs are left out of the
    // count.
    if (!sprite->maxBlocks.empty() && dragged->hideLevel == 0) KDBlock::walk(dragged, sprite->decrementBlockCount());
    // Read before the editor's reference is given up, since the chain may not outlive it.
    const bool body = dragged->type == KDBlockType::DEFINE;
    setDraggedBlock(nullptr);
    if (body) {
        // A definition's body is not kept deleted: the move is undone at the next frame and cannot be
        // redone.
        engine::Director::getInstance()->getScheduler()->performFunctionInCocosThread([] {
            // By the next frame the screen may have been closed, so the editor is looked up again
            // instead of being captured.
            KDProgramEditor* editor = currentProgramEditor;
            if (!editor || !editor->currentCharacter) return;
            editor->replayUndoRecord(false);
            editor->currentCharacter->undoEnd = editor->currentCharacter->undoPosition + 1;
            editor->updateUndoButtons();
        });
        return true;
    }
    updateBlockAreaBounds();
    onScrollingLayerScrolled(blockArea);
    return true;
}

// ---- parts added with "+" and their delete badges

void KDProgramEditor::addPartAfterPlus(KDBlock* plus) {
    KDBlock* owner = listOwner(plus);
    if (!owner || !currentCharacter || !blockArea) return;
    // Argument reporters of a listener are numbered by its own table of arguments, which the
    // definitions give; the "+" of a listener adds nothing here.
    if (owner->type == KDBlockType::LISTENER) return;
    KDBlock* last = plus;
    while (last->next && last->next->type != KDBlockType::LABEL) last = last->next;
    // The new text part goes behind the parts already added but before the next label, so it stays
    // in its own section of the row.
    KDBlock* part = KDBlock::create(KDBlockType::VALUE, 0);
    KDValue* value = KDValue::create();
    value->setInputType(KDInputType::TEXTAREA);
    part->setValue(value);
    last->insertAfter(part);
    currentCharacter->registerProgramId(part);
    part->setDeletable(true);
    part->updateSizeTree(true);
    part->showViewTree(blockArea->container, false);
    sizeAndLayOut(owner->getTop());
}

void KDProgramEditor::deleteBlockFromBadge(KDBlock* block) {
    if (!block || _document->attributes().lock) return;
    playEffect("se/cancel.m4a");
    if (deleteDefinitionPart(block)) return;
    // Only parts shown in the block area are removed here; the badge of an own block of the palette
    // opens its menu.
    Node* shown = block->deleteButton ? static_cast<Node*>(block->deleteButton)
                                      : block->mainNode ? block->mainNode : block->labelNode;
    if (shown && palette && shown->getParent() == palette->getBlockList()->container) {
        openDefinitionMenu(block);
        return;
    }
    if (!blockArea || !shown || shown->getParent() != blockArea->container) return;
    KDBlock* owner = listOwner(block);
    if (!owner) return;
    // A listener loses the last part before the next label, whichever badge was tapped, so its
    // remaining arguments stay without a gap.
    if (owner->type == KDBlockType::LISTENER) {
        while (block->next && block->next->type != KDBlockType::LABEL) block = block->next;
    }
    KDBlock* top = owner->getTop();
    // Held because removing the part and laying out the rest both work on this tree.
    top->retain();
    block->removeAndRelease();   // the program-id index keeps its own reference
    sizeAndLayOut(top);
    top->release();
    updateBlockAreaBounds();
}

// ---- bounds, grid and arrows

void KDProgramEditor::updateBlockAreaBounds() {
    if (!blockArea) return;
    // Starts from the old bounds, so blocks can push the edges outward at once, and the loops
    // below draw them in step by step.
    const engine::Rect& current = blockArea->contentBounds;
    float left = current.origin.x;
    float top = current.origin.y;
    float right = current.origin.x + current.size.width;
    float bottom = current.origin.y - current.size.height;
    // With no block in the area, the low corner stays above the high one; the loops below and
    // updateScrollArrows take that as empty.
    Vec2 low(FLT_MAX, FLT_MAX);
    Vec2 high(-FLT_MAX, -FLT_MAX);
    for (Node* node : blockArea->container->getChildren()) {
        if (!node->isVisible()) continue;
        const int tag = node->getTag();
        if ((tag >= kFirstVerticalLineTag && tag < kFirstVerticalLineTag + kGridLines) ||
            (tag >= kFirstHorizontalLineTag && tag < kFirstHorizontalLineTag + kGridLines)) {
            continue;
        }
        const Vec2 at = node->getPosition();
        const engine::Size size(node->getContentSize().width * node->getScaleX(),
                                node->getContentSize().height * node->getScaleY());
        // Room around the blocks: 320 on the left and at the top, 160 on the right and below. The
        // exact box without it goes to blockBoundsMin and blockBoundsMax for the arrows.
        left = std::min(left, at.x - 320);
        top = std::max(top, at.y + 320);
        right = std::max(right, at.x + 160 + size.width);
        bottom = std::min(bottom, at.y - 160 - size.height);
        low = Vec2(std::min(low.x, at.x), std::min(low.y, at.y - size.height));
        high = Vec2(std::max(high.x, at.x + size.width), std::max(high.y, at.y));
    }
    blockBoundsMin = low;
    blockBoundsMax = high;
    const auto step = static_cast<int64_t>(kGridStep);
    // The cast cuts toward zero, so a left edge of -250 becomes -160 and a top of 730 becomes 640.
    // That takes less than one step, so more than 160 of the 320 units of room remain.
    left = float(int64_t(left) / step * step);
    top = float(int64_t(top) / step * step);
    // These two edges are rounded outward: 1000 becomes 1120 on the right and -500 becomes -640
    // below.
    right = std::ceil(right / kGridStep) * kGridStep;
    bottom = std::floor(bottom / kGridStep) * kGridStep;
    // An edge moves in while more than two steps beside the blocks are empty and the extent is
    // above the minimum. With left 0, right 2400 and the last block ending at 1500, right goes to
    // 2240, 2080, 1920 and 1760, where 260 units remain.
    if (low.x <= high.x) {
        while (right - left > kMinExtent && right - high.x > 2 * kGridStep) right -= kGridStep;
        while (right - left > kMinExtent && low.x - left > 2 * kGridStep) left += kGridStep;
        while (top - bottom > kMinExtent && top - high.y > 2 * kGridStep) top -= kGridStep;
        while (top - bottom > kMinExtent && low.y - bottom > 2 * kGridStep) bottom += kGridStep;
    }
    // A short extent grows to the right and downward, so the top left corner the blocks are seen
    // from stays in place.
    if (right - left < kMinExtent) right = left + kMinExtent;
    if (top - bottom < kMinExtent) bottom = top - kMinExtent;
    blockArea->contentBounds = engine::Rect(left, top, right - left, top - bottom);
}

void KDProgramEditor::updateScrollArrows() {
    if (!blockArea) return;
    const engine::Size view = blockArea->getContentSize();
    const bool shown = currentCharacter != nullptr && blockBoundsMin.x <= blockBoundsMax.x;
    Node* container = blockArea->container;
    // Blocks and view are compared in world units, because the container is scrolled and zoomed
    // inside the area.
    const Vec2 low = container->convertToWorldSpace(blockBoundsMin);
    const Vec2 high = container->convertToWorldSpace(blockBoundsMax);
    const Vec2 viewLow = blockArea->convertToWorldSpace(Vec2::ZERO);
    const Vec2 viewHigh = blockArea->convertToWorldSpace(Vec2(view.width, view.height));
    // The order is right, bottom, left, top, the same as the tags from 1129 and the places below;
    // all three have to change together.
    const bool beyond[4] = {high.x > viewHigh.x, low.y < viewLow.y, low.x < viewLow.x, high.y > viewHigh.y};
    const Vec2 places[4] = {Vec2(view.width - 28, view.height / 2), Vec2(view.width / 2 - 10, 28),
                            Vec2(48, view.height / 2), Vec2(view.width / 2 - 10, view.height - 48)};
    for (int i = 0; i < 4; ++i) {
        Node* arrow = blockArea->getChildByTag(kFirstArrowTag + i);
        if (!arrow) continue;
        arrow->setVisible(shown && beyond[i]);
        arrow->setPosition(places[i]);
    }
}

// One visible button is enough for the whole inset; more of them do not add to it.
float KDProgramEditor::toolButtonsInset() const {
    if (!scene) return 0;
    for (const KDButton* button : {scene->recordStartButton, scene->recordStopButton, scene->likeButton}) {
        if (button && button->isVisible()) return 60;
    }
    return 0;
}

// The first vertical line speaks for the whole grid, since toggleEditorColor switches all the
// lines together.
bool KDProgramEditor::isGridVisible() const {
    if (!blockArea) return false;
    Node* line = blockArea->container->getChildByTag(kFirstVerticalLineTag);
    return line && line->isVisible();
}
