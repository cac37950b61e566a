#include "editor/KDBlockArea.h"

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>

#include <nlohmann/json.hpp>

#include "editor/KDBlockBadgeHandler.h"
#include "editor/KDBlockPickerLayer.h"
#include "editor/KDCharacterPickerLayer.h"
#include "editor/KDDefinitionEditor.h"
#include "editor/KDEditorChrome.h"
#include "editor/KDEditorPalettes.h"
#include "editor/KDEditorSprites.h"
#include "editor/KDHintTutorial.h"
#include "editor/KDParameterEntry.h"
#include "editor/KDProgramEditor.h"
#include "editor/KDProgramMenu.h"
#include "editor/KDProjectDocument.h"
#include "editor/KDRunControl.h"
#include "editor/KDShakeDetector.h"
#include "editor/KDUndoHistory.h"
#include "editor/KodaraScene.h"
#include "engine/2d/Label.h"
#include "engine/2d/Layer.h"
#include "engine/2d/LayerColor.h"
#include "engine/2d/MenuItem.h"
#include "engine/2d/Node.h"
#include "engine/2d/Scene.h"
#include "engine/2d/Sprite.h"
#include "engine/actions/CallFunc.h"
#include "engine/actions/DelayTime.h"
#include "engine/actions/FadeTo.h"
#include "engine/actions/MoveTo.h"
#include "engine/actions/RepeatForever.h"
#include "engine/actions/Sequence.h"
#include "engine/base/Director.h"
#include "engine/base/Scheduler.h"
#include "engine/events/Touch.h"
#include "engine/ui/Scale9Sprite.h"
#include "foundation/I18N.h"
#include "foundation/KDInputType.h"
#include "foundation/KDLog.h"
#include "foundation/KDRandom.h"
#include "foundation/KDValue.h"
#include "foundation/KDVariable.h"
#include "foundation/Settings.h"
#include "model/KDBlock.h"
#include "model/KDCharacter.h"
#include "model/KDInstance.h"
#include "model/KDListenerManager.h"
#include "model/KDModelContext.h"
#include "model/KDPoseImage.h"
#include "model/KDStage.h"
#include "model/UndoRecord.h"
#include "services/KDUser.h"
#include "store/KDProjectRef.h"
#include "ui/KDButton.h"
#include "ui/KDClippingLayer.h"
#include "ui/KDDialogBox.h"
#include "ui/KDLabelFactory.h"
#include "ui/KDMenuItem.h"
#include "ui/KDScaleFactors.h"
#include "ui/KDScrollingLayer.h"
#include "ui/KDSoundEffects.h"
#include "ui/KDSpriteUtils.h"

using engine::Node;
using engine::Vec2;
using engine::Size;

namespace {

constexpr int kFirstVerticalLineTag = 100;
constexpr int kFirstHorizontalLineTag = 200;
constexpr int kGridLines = 11;
constexpr int kFirstArrowTag = 1129;   // right, bottom, left, top
constexpr float kGridStep = 160;
constexpr float kMinExtent = 1600;
constexpr float kPullDistance = 16;
constexpr float kLongPressSeconds = 1.0f;
const engine::Color3B kDarkText(30, 40, 34);

// A sprite of the frame scaled to the width, or null without the art.
engine::Sprite* createScaledSprite(const std::string& name, float width) {
    engine::Sprite* sprite = createSprite(name);
    if (!sprite) return nullptr;
    const Size& size = sprite->getContentSize();
    if (width > 0 && size.width > 0) sprite->setScale(width / size.width);
    return sprite;
}

bool isRowReporter(const KDBlock* block) {
    return block->type == KDBlockType::FUNCTION || block->type == KDBlockType::VARIABLE;
}

bool isValuePart(const KDBlock* block) {
    return block->type == KDBlockType::VALUE || block->type == KDBlockType::ADD_VALUE;
}

// The block whose list the block's chain is; null for a chain of its own.
KDBlock* listOwner(KDBlock* block) {
    while (block->prev) block = block->prev;
    return block->parent;
}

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

// A statement whose drag may be shaken apart.
bool isShakable(const KDBlock* block) {
    switch (block->type) {
    case KDBlockType::ACTION:
    case KDBlockType::LOOP:
    case KDBlockType::IF:
    case KDBlockType::IFELSE:
    case KDBlockType::DEFINE:
    case KDBlockType::LISTENER: return true;
    default: return false;
    }
}

void sizeAndLayOut(KDBlock* top) {
    if (!top) return;
    top->updateSizeTree(isRowReporter(top));
    top->layout(-1);
}

// The blink of a reporter's drop target: fades of 0.2 s each, a check after each.
engine::Action* blinkAction(KDBlock* target) {
    auto check = [target] {
        KDBlockArea* area = currentProgramEditor ? &currentProgramEditor->blocks() : nullptr;
        if (area && area->attachTarget() == target && area->draggedBlock()) return;
        target->stopActionsOnNodes(area ? area->attachTarget() : nullptr);
        target->runActionOnNodes(engine::FadeTo::create(0.2f, 255), area ? area->attachTarget() : nullptr);
    };
    std::vector<engine::FiniteTimeAction*> steps;
    for (uint8_t opacity : {uint8_t(0), uint8_t(128), uint8_t(255), uint8_t(128)}) {
        steps.push_back(engine::FadeTo::create(0.2f, opacity));
        steps.push_back(engine::CallFunc::create(check));
    }
    return engine::RepeatForever::create(engine::Sequence::create(steps));
}

}  // namespace


// ---- coordinates

namespace {
// The sprite's programs without the dragged chain, so that a chain never snaps onto itself.
KDBlock::BlockSet attachablePrograms(KDCharacter* sprite, KDBlock* dragged) {
    KDBlock::BlockSet programs = sprite->programs;
    programs.erase(dragged);
    return programs;
}
}  // namespace

KDBlockArea::KDBlockArea(KDProgramEditor& editor)
    : _editor(editor),
      _undo(std::make_unique<KDUndoHistory>(editor)),
      _shake(std::make_unique<KDShakeDetector>()),
      _programMenu(std::make_unique<KDProgramMenu>(editor)) {}

KDBlockArea::~KDBlockArea() { releaseDragState(); }

void KDBlockArea::attach(KDScrollingLayer* area, Node* dragLayer) {
    _blockArea = area;
    _dragLayer = dragLayer;
    if (area) area->delegate = this;
}

void KDBlockArea::holdAt(const Vec2& point) { _touchStartPoint = _lastTouchPoint = point; }

Vec2 KDBlockArea::dragToArea(const Vec2& point) const {
    return _blockArea->container->convertToNodeSpace(_dragLayer->convertToWorldSpace(point));
}

Vec2 KDBlockArea::areaToDrag(const Vec2& point) const {
    return _dragLayer->convertToNodeSpace(_blockArea->container->convertToWorldSpace(point));
}




// ---- retained fields

void KDBlockArea::setDraggedBlock(KDBlock* block) {
    if (block) block->retain();
    if (_draggedBlock) _draggedBlock->release();
    _draggedBlock = block;
}


void KDBlockArea::setTouchedValueBlock(KDBlock* block) {
    if (block) block->retain();
    if (_touchedValueBlock) _touchedValueBlock->release();
    _touchedValueBlock = block;
}


void KDBlockArea::releaseDragState() {
    setDraggedBlock(nullptr);
    setTouchedValueBlock(nullptr);
    if (_previewChain) _previewChain->release();
    if (_coveredSlot) _coveredSlot->release();
    _previewChain = _previewLast = _coveredSlot = nullptr;
    _attachTarget = _connectSoundTarget = nullptr;
    _attachPlace = 0;
}





// ---- the delegate of the block area

void KDBlockArea::onScrollingLayerScrolled(KDScrollingLayer* layer) {
    if (!layer || layer != _blockArea) return;
    const engine::Rect& bounds = _blockArea->contentBounds;
    for (int i = 0; i < kGridLines; ++i) {
        if (Node* line = _blockArea->container->getChildByTag(kFirstVerticalLineTag + i)) {
            line->setScale(3, bounds.size.height);
            line->setPosition(bounds.origin.x + i * int(bounds.size.width / 10), bounds.origin.y);
        }
        if (Node* line = _blockArea->container->getChildByTag(kFirstHorizontalLineTag + i)) {
            line->setScale(bounds.size.width, 3);
            line->setPosition(bounds.origin.x, bounds.origin.y - i * int(bounds.size.height / 10));
        }
    }
    updateScrollArrows();
    if (_dragLayer) _dragLayer->setScale(_blockArea->container->getScale());
}


bool KDBlockArea::onScrollingLayerTouchBegan(KDScrollingLayer* layer, engine::Touch* touch) {
    if (_editor.document().attributes().lock || _draggedBlock || !touch || !_blockArea || !_dragLayer || !_editor.sprites().currentCharacter()) return false;
    const Vec2 point = _dragLayer->convertToNodeSpace(touch->getLocation());
    _touchStartPoint = _lastTouchPoint = _touchMaxPoint = _touchMinPoint = point;
    _tapCandidate = false;
    _touchFrameCount = 1;
    _pullTabHeld = false;
    _shake->begin();
    if (_editor.palettes().isPaletteList(layer)) return onPaletteTouchBegan(touch);
    if (layer != _blockArea || _editor.palettes().isChooserVisible()) return false;
    engine::Sprite* pullTab = _editor.chrome().pullTab();
    if (_editor.run().mode() == KDRunControl::Idle && pullTab && pullTab->isVisible() &&
        pullTab->getBoundingBox().containsPoint(_blockArea->convertToNodeSpace(touch->getLocation()))) {
        _pullTabHeld = true;
        return true;
    }
    if (_blockArea->isScrolling()) return false;
    const Vec2 areaPoint = _blockArea->container->convertToNodeSpace(touch->getLocation());
    KDBlock* hit = KDBlock::findBlockAt(_editor.sprites().currentCharacter()->programs, areaPoint, false);
    if (!hit) return false;
    if (isValuePart(hit)) {
        setTouchedValueBlock(hit);
        _tapCandidate = true;
        return false;
    }
    if (!pickUpBlocks(hit, nullptr, nullptr)) return false;
    onScrollingLayerTouchMoved(layer, touch);
    _tapCandidate = true;
    return true;
}


bool KDBlockArea::onScrollingLayerExtraTouchBegan(KDScrollingLayer* layer, engine::Touch* touch) {
    if (layer != _blockArea || !touch || !_draggedBlock || dragsAsReporter(_draggedBlock) || !_editor.sprites().currentCharacter()) {
        return false;
    }
    _tapCandidate = false;
    _touchFrameCount = 0;
    _shake->begin();
    KDBlock::BlockSet dragged;
    KDBlock::collectCandidates(_draggedBlock, dragged, true, false, false, false);
    KDBlock* hit = KDBlock::findBlockAt(dragged, _dragLayer->convertToNodeSpace(touch->getLocation()), false);
    if (!hit) {
        hit = KDBlock::findBlockAt(_editor.sprites().currentCharacter()->programs,
                                   _blockArea->container->convertToNodeSpace(touch->getLocation()), false);
    }
    if (!hit || hit == _draggedBlock || isValuePart(hit)) return false;
    hit->retain();
    dropDraggedBlock(_draggedBlock);
    setDraggedBlock(nullptr);
    _touchStartPoint = _lastTouchPoint = _dragLayer->convertToNodeSpace(touch->getLocation());
    const bool picked = pickUpBlocks(hit, nullptr, nullptr);
    hit->release();
    return picked;
}


bool KDBlockArea::onScrollingLayerTouchMoved(KDScrollingLayer* layer, engine::Touch* touch) {
    if (!_dragLayer || !_blockArea) return false;
    if (_pullTabHeld && layer == _blockArea) {
        KDBlockPickerLayer* palette = _editor.palettes().palette();
        engine::Sprite* pullTab = _editor.chrome().pullTab();
        if (palette && pullTab && touch) {
            const float x = pullTab->getParent()->convertToNodeSpace(touch->getLocation()).x;
            palette->pullToWidth(palette->getPaletteWidth() + x, pullTabMinimumWidth(), pullTabMaximumWidth());
        }
        return true;
    }
    if (_editor.palettes().isPaletteList(layer) && !_draggedBlock) return onPaletteTouchMoved(touch);
    const Vec2 point = touch ? _dragLayer->convertToNodeSpace(touch->getLocation()) : _lastTouchPoint;
    _touchMaxPoint = Vec2(std::max(_touchMaxPoint.x, point.x), std::max(_touchMaxPoint.y, point.y));
    _touchMinPoint = Vec2(std::min(_touchMinPoint.x, point.x), std::min(_touchMinPoint.y, point.y));
    const Vec2 moved = point - _touchStartPoint;
    if (layer == _blockArea && _touchedValueBlock) {
        if (std::fabs(moved.x) > 16 || std::fabs(moved.y) > 32) {
            KDBlock* holder = listOwner(_touchedValueBlock);
            setTouchedValueBlock(nullptr);
            if (holder) pickUpBlocks(holder, nullptr, nullptr);
        } else {
            _lastTouchPoint = point;
            return true;
        }
    }
    if (std::fabs(moved.x) >= 5 || std::fabs(moved.y) >= 10) _tapCandidate = false;
    if (!_draggedBlock || !_editor.sprites().currentCharacter()) return false;
    if (_previewChain && std::fabs(point.x - _previewPoint.x) <= 10 && std::fabs(point.y - _previewPoint.y) <= 10) {
        return false;
    }
    if (isShakable(_draggedBlock) && point != _lastTouchPoint &&
        _shake->onMove(point.x - _lastTouchPoint.x, _touchMaxPoint.x - _touchMinPoint.x,
                       _touchMaxPoint.y - _touchMinPoint.y, _editor.framesForSeconds(0.5f))) {
        shakeLoose();
    }
    _draggedBlock->moveBy(point - _lastTouchPoint);
    if (_editor.palettes().isChooserVisible()) {
        // Over the teacher's chooser a gap opens where the block would go; nothing snaps meanwhile.
        KDBlockPickerLayer* chooser = _editor.palettes().chooser();
        if (touch && chooser->containsTouch(touch)) chooser->arrange(nullptr, touch, 0.2f, _draggedBlock->size.height);
        _lastTouchPoint = point;
        return true;
    }
    takeBackPreview();
    int32_t place = 0;
    const Vec2 corner = dragToArea(_draggedBlock->position);
    KDBlock* target = KDBlock::findAttachTarget(attachablePrograms(_editor.sprites().currentCharacter(), _draggedBlock), _draggedBlock,
                                                corner, &place);
    KDBlock* previous = _attachTarget;
    if (target != _attachTarget) {
        if (dragsAsReporter(_draggedBlock)) {
            _attachTarget = target;
            _attachPlace = place;
            if (target) {
                KDLog("[hit] pBlock=%s", target->toStructureText(false).c_str());
                target->runActionOnNodes(blinkAction(target), target->next);
            }
        } else if (target) {
            previewAttach(target, place);
        }
    }
    if (previous && previous != target) previous->setNodesOpacity(255);
    _attachTarget = target;
    _previewPoint = point;
    if (!_previewChain) _connectSoundTarget = nullptr;
    _lastTouchPoint = point;
    if (UndoRecord* record = _undo->currentUndoRecord()) record->toPoint = _draggedBlock->position;
    return true;
}


bool KDBlockArea::onScrollingLayerTouchEnded(KDScrollingLayer* layer, engine::Touch* touch) {
    _touchFrameCount = 0;
    _shake->begin();
    if (_pullTabHeld) {
        _pullTabHeld = false;
        return true;
    }
    if ((layer != _blockArea && !_editor.palettes().isPaletteList(layer)) || !_dragLayer) return false;
    if (_touchedValueBlock) {
        KDBlock* part = _touchedValueBlock;
        if (part->type == KDBlockType::VALUE) {
            UndoRecord* record = _undo->pushUndoRecord(false);
            if (record && part->value) {
                record->src = static_cast<int64_t>(part->programId);
                record->srcValue = part->value->finalValue()->getJson();
            }
            _editor.parameters().openParameterEntry(part);
        } else {
            addPartAfterPlus(part);
        }
        setTouchedValueBlock(nullptr);
        return true;
    }
    if (!_draggedBlock) return false;
    KDBlock* dragged = _draggedBlock;
    dragged->retain();
    dragged->destroyViewTree();
    if (_editor.palettes().isChooserVisible()) {
        dropOnChooser(touch);
        dragged->release();
        return true;
    }
    const Vec2 world = touch ? touch->getLocation() : _dragLayer->convertToWorldSpace(_lastTouchPoint);
    bool deleted = _blockArea->convertToNodeSpace(world).x < 0 && deleteIfOverPalette(world);
    if (!deleted) {
        if (_attachTarget && _attachPlace != 0 && dragsAsReporter(dragged)) previewAttach(_attachTarget, _attachPlace);
        dropDraggedBlock(dragged);
        deleted = deleteIfOverPalette(world);
    }
    if (!deleted && _draggedBlock) {
        const bool free = !dragged->prev && !dragged->parent && _editor.sprites().currentCharacter()->programs.count(dragged);
        if (_editor.document().attributes().tapBlockToPlay != 0 && _tapCandidate && free) {
            if (_editor.document().attributes().tapBlockToPlay == 2) {
                if (dragged->getDefinitionId() == "~onStart" && _editor.run().mode() == KDRunControl::Idle) {
                    playEffect("se/execute.m4a");
                    _editor.run().runPrograms(false);
                }
            } else if (dragged->type != KDBlockType::DEFINE || !dragged->inputs || !dragged->inputs->next) {
                playEffect("se/execute.m4a");
                _editor.run().tapToRun(dragged);
            }
        }
        updateBlockAreaBounds();
        onScrollingLayerScrolled(_blockArea);
        setDraggedBlock(nullptr);
        if (_editor.sprites().currentCharacter()->countProgramBlocks() > 1) _editor.hints().onHintEvent(3);
    }
    dragged->release();
    return true;
}


// ---- picking up, previews and drops

bool KDBlockArea::pickUpBlocks(KDBlock* first, KDBlock* last, KDBlock* replacement) {
    KDCharacter* sprite = _editor.sprites().currentCharacter();
    if (!first || !sprite || !_blockArea || !_dragLayer) return false;
    UndoRecord* record = last ? _undo->currentUndoRecord() : _undo->pushUndoRecord(false);
    if (!record) return false;
    record->place = KDBlock::PlaceNone;
    record->src = 0;
    record->dstOut = 0;
    first->retain();
    KDBlock* oldTop = first->getTop();
    KDBlock* chainLast = first;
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
                sprite->removeProgram(left);
                left->setDeletable(left == replacement ? left->deletable : first->deletable);
                left->updateSizeTree(isRowReporter(left));
                left->showViewTree(_blockArea->container, false);
                left->position = first->position;
                first->replaceWith(left);   // lets go of the row's reference on the reporter
                sprite->registerProgramId(left);
                record->place = KDBlock::PlaceSlot;
                record->src = static_cast<int64_t>(left->programId);
                left->release();
            }
        } else {
            oldTop = nullptr;
        }
    } else {
        chainLast = last ? last : first->getLast();
        KDBlock* before = first->prev;
        KDBlock* owner = first->parent;
        if (before) {
            record->src = static_cast<int64_t>(before->programId);
            record->place = KDBlock::PlaceAfter;
        } else if (owner) {
            record->src = static_cast<int64_t>(owner->programId);
            record->place = owner->children == first ? KDBlock::PlaceChildren
                                                     : owner->elses == first ? KDBlock::PlaceElse : KDBlock::PlaceAfter;
        }
        if (before || owner) {
            first->cutOut(chainLast);
        } else {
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
    const Vec2 corner = areaToDrag(first->position);
    first->showViewTree(_dragLayer, true);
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


void KDBlockArea::previewAttach(KDBlock* target, int32_t place) {
    if (!target || !_draggedBlock || !_blockArea) return;
    const bool reporter = dragsAsReporter(_draggedBlock);
    if (reporter && !target->parent && !target->prev) return;
    if (target != _connectSoundTarget) {
        playEffect("se/connected.m4a");
        _connectSoundTarget = target;
    }
    KDBlock* copy = KDBlock::cloneTree(_draggedBlock);
    copy->retain();
    _previewChain = copy;
    _previewLast = copy->getLast();
    _draggedBlock->transferViews(copy, _blockArea->container);
    if (reporter) {
        target->retain();
        _coveredSlot = target;
        copy->position = target->position;
        target->replaceWith(copy);
        target->destroyViewTree();
        _attachTarget = copy;
    } else {
        switch (place) {
        case KDBlock::PlaceAbove: {
            float height = 0;
            for (KDBlock* block = copy; block; block = block->next) height += block->size.height;
            copy->moveTo(Vec2(target->position.x, target->position.y + height));
            _previewLast->insertAfter(target);
            break;
        }
        case KDBlock::PlaceAfter: target->insertAfter(copy); break;
        case KDBlock::PlaceChildren: target->prependChildren(copy); break;
        case KDBlock::PlaceElse: target->prependElse(copy); break;
        default: break;
        }
        _attachTarget = target;
    }
    sizeAndLayOut(copy->getTop());
}


void KDBlockArea::takeBackPreview() {
    if (!_previewChain || !_draggedBlock) return;
    KDBlock* copy = _previewChain;
    _previewChain->transferViews(_draggedBlock, _dragLayer);
    KDBlock* top = nullptr;
    if (_coveredSlot) {
        copy->replaceWith(_coveredSlot);
        _coveredSlot->showViewTree(_blockArea->container, false);
        top = _coveredSlot->getTop();
        _coveredSlot->release();
        _coveredSlot = nullptr;
    } else {
        // The blocks that followed the preview rejoin where it stood; above a program its old top is
        // the top again.
        top = copy->parent || copy->prev ? copy->getTop() : nullptr;
        if (KDBlock* rest = copy->cutOut(_previewLast)) top = rest;
        _attachTarget = nullptr;
    }
    copy->releaseTree();
    copy->release();
    _previewChain = _previewLast = nullptr;
    sizeAndLayOut(top);
    _draggedBlock->layout(-1);
}


KDBlock* KDBlockArea::dropDraggedBlock(KDBlock* dragged) {
    if (!dragged) return nullptr;
    KDCharacter* sprite = _editor.sprites().currentCharacter();
    if (!sprite || !_blockArea || !_dragLayer) return dragged;
    dragged->retain();
    KDBlock* result = dragged;
    if (!_previewChain) {
        dragged->setDeletable(false);
        dragged->moveTo(dragToArea(dragged->position));
        dragged->showViewTree(_blockArea->container, true);
        dragged->hasPosition = true;
        sprite->layoutOrder = dragged->layout(sprite->layoutOrder + 1);
        sprite->addProgram(dragged);
    } else if (_coveredSlot) {
        KDBlock* copy = _previewChain;
        copy->transferViews(dragged, _blockArea->container);
        sprite->removeProgram(dragged);
        dragged->position = copy->position;
        copy->replaceWith(dragged);
        dragged->showViewTree(_blockArea->container, false);
        KDBlock* covered = _coveredSlot;
        if (UndoRecord* record = _undo->currentUndoRecord()) record->dstOut = static_cast<int64_t>(covered->programId);
        dragged->setDeletable(covered->deletable);
        result = dragged->getTop();
        if (covered->type == KDBlockType::FUNCTION) {
            // A reporter that stood in the slot goes beside the statement that holds the slot.
            KDBlock* statement = dragged;
            while (listOwner(statement)) statement = listOwner(statement);
            covered->setDeletable(false);
            covered->moveTo(Vec2(statement->position.x + statement->size.width + 10, statement->position.y - 10));
            covered->showViewTree(_blockArea->container, false);
            covered->hasPosition = true;
            covered->updateSizeTree(true);
            sprite->layoutOrder = covered->layout(sprite->layoutOrder + 10);
            sprite->addProgram(covered);
        } else {
            dragged->setCoveredInput(covered);
        }
        _coveredSlot = nullptr;
        covered->release();
        copy->releaseTree();
        copy->release();
        result->updateSizeTree(isRowReporter(result));
        sprite->layoutOrder = result->layout(sprite->layoutOrder + 1);
    } else {
        KDBlock* copy = _previewChain;
        KDBlock* copyLast = _previewLast;
        copy->transferViews(dragged, _blockArea->container);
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
        dragged->showViewTree(_blockArea->container, true);
        result = dragged->getTop();
        result->updateSizeTree(isRowReporter(result));
        sprite->layoutOrder = result->layout(sprite->layoutOrder + 1);
    }
    _previewChain = _previewLast = nullptr;
    _attachTarget = nullptr;
    _attachPlace = 0;
    dragged->release();
    return result;
}


bool KDBlockArea::deleteIfOverPalette(const Vec2& worldPoint) {
    KDCharacter* sprite = _editor.sprites().currentCharacter();
    KDBlock* dragged = _draggedBlock;
    if (!dragged || !sprite || !_blockArea) return false;
    if (_blockArea->convertToNodeSpace(worldPoint).x >= 0) {
        if (!isArgumentVariable(dragged) || dragged->parent || dragged->prev) return false;
    }
    playEffect("se/cancel.m4a");
    dragged->destroyViewTree();
    // Blocks outside the drag layer keep area coordinates, so that undo finds the chain where it was.
    dragged->moveTo(dragToArea(dragged->position));
    sprite->removeProgram(dragged);
    if (!sprite->maxBlocks.empty() && dragged->hideLevel == 0) KDBlock::walk(dragged, sprite->decrementBlockCount());
    const bool body = dragged->type == KDBlockType::DEFINE;
    setDraggedBlock(nullptr);
    if (body) {
        // A definition's body is not kept deleted: the move is undone at the next frame and cannot be
        // redone.
        engine::Director::getInstance()->getScheduler()->performFunctionInCocosThread([] {
            if (currentProgramEditor) currentProgramEditor->blocks().undo().undoForGood();
        });
        return true;
    }
    updateBlockAreaBounds();
    onScrollingLayerScrolled(_blockArea);
    return true;
}


// ---- parts added with "+" and their delete badges

void KDBlockArea::addPartAfterPlus(KDBlock* plus) {
    KDBlock* owner = listOwner(plus);
    if (!owner || !_editor.sprites().currentCharacter() || !_blockArea) return;
    // Argument reporters of a listener are numbered by its own table of arguments, which the
    // definitions give; the "+" of a listener adds nothing here.
    if (owner->type == KDBlockType::LISTENER) return;
    KDBlock* last = plus;
    while (last->next && last->next->type != KDBlockType::LABEL) last = last->next;
    KDBlock* part = KDBlock::create(KDBlockType::VALUE, 0);
    KDValue* value = KDValue::create();
    value->setInputType(KDInputType::TEXTAREA);
    part->setValue(value);
    last->insertAfter(part);
    _editor.sprites().currentCharacter()->registerProgramId(part);
    part->setDeletable(true);
    part->updateSizeTree(true);
    part->showViewTree(_blockArea->container, false);
    sizeAndLayOut(owner->getTop());
}


void KDBlockArea::deleteBlockFromBadge(KDBlock* block) {
    if (!block || _editor.document().attributes().lock) return;
    playEffect("se/cancel.m4a");
    if (_editor.definitions().deleteDefinitionPart(block)) return;
    // Only parts shown in the block area are removed here; the badge of an own block of the palette
    // opens its menu.
    Node* shown = block->deleteButton ? static_cast<Node*>(block->deleteButton)
                                      : block->mainNode ? block->mainNode : block->labelNode;
    if (shown && _editor.palettes().palette() && shown->getParent() == _editor.palettes().palette()->getBlockList()->container) {
        _editor.definitions().openDefinitionMenu(block);
        return;
    }
    if (!_blockArea || !shown || shown->getParent() != _blockArea->container) return;
    KDBlock* owner = listOwner(block);
    if (!owner) return;
    if (owner->type == KDBlockType::LISTENER) {
        while (block->next && block->next->type != KDBlockType::LABEL) block = block->next;
    }
    KDBlock* top = owner->getTop();
    top->retain();
    block->removeAndRelease();   // the program-id index keeps its own reference
    sizeAndLayOut(top);
    top->release();
    updateBlockAreaBounds();
}


// ---- bounds, grid and arrows

void KDBlockArea::updateBlockAreaBounds() {
    if (!_blockArea) return;
    const engine::Rect& current = _blockArea->contentBounds;
    float left = current.origin.x;
    float top = current.origin.y;
    float right = current.origin.x + current.size.width;
    float bottom = current.origin.y - current.size.height;
    Vec2 low(FLT_MAX, FLT_MAX);
    Vec2 high(-FLT_MAX, -FLT_MAX);
    for (Node* node : _blockArea->container->getChildren()) {
        if (!node->isVisible()) continue;
        const int tag = node->getTag();
        if ((tag >= kFirstVerticalLineTag && tag < kFirstVerticalLineTag + kGridLines) ||
            (tag >= kFirstHorizontalLineTag && tag < kFirstHorizontalLineTag + kGridLines)) {
            continue;
        }
        const Vec2 at = node->getPosition();
        const engine::Size size(node->getContentSize().width * node->getScaleX(),
                                node->getContentSize().height * node->getScaleY());
        left = std::min(left, at.x - 320);
        top = std::max(top, at.y + 320);
        right = std::max(right, at.x + 160 + size.width);
        bottom = std::min(bottom, at.y - 160 - size.height);
        low = Vec2(std::min(low.x, at.x), std::min(low.y, at.y - size.height));
        high = Vec2(std::max(high.x, at.x + size.width), std::max(high.y, at.y));
    }
    _blockBoundsMin = low;
    _blockBoundsMax = high;
    const auto step = static_cast<int64_t>(kGridStep);
    left = float(int64_t(left) / step * step);
    top = float(int64_t(top) / step * step);
    right = std::ceil(right / kGridStep) * kGridStep;
    bottom = std::floor(bottom / kGridStep) * kGridStep;
    if (low.x <= high.x) {
        while (right - left > kMinExtent && right - high.x > 2 * kGridStep) right -= kGridStep;
        while (right - left > kMinExtent && low.x - left > 2 * kGridStep) left += kGridStep;
        while (top - bottom > kMinExtent && top - high.y > 2 * kGridStep) top -= kGridStep;
        while (top - bottom > kMinExtent && low.y - bottom > 2 * kGridStep) bottom += kGridStep;
    }
    if (right - left < kMinExtent) right = left + kMinExtent;
    if (top - bottom < kMinExtent) bottom = top - kMinExtent;
    _blockArea->contentBounds = engine::Rect(left, top, right - left, top - bottom);
}


void KDBlockArea::updateScrollArrows() {
    if (!_blockArea) return;
    const engine::Size view = _blockArea->getContentSize();
    const bool shown = _editor.sprites().currentCharacter() != nullptr && _blockBoundsMin.x <= _blockBoundsMax.x;
    Node* container = _blockArea->container;
    const Vec2 low = container->convertToWorldSpace(_blockBoundsMin);
    const Vec2 high = container->convertToWorldSpace(_blockBoundsMax);
    const Vec2 viewLow = _blockArea->convertToWorldSpace(Vec2::ZERO);
    const Vec2 viewHigh = _blockArea->convertToWorldSpace(Vec2(view.width, view.height));
    const bool beyond[4] = {high.x > viewHigh.x, low.y < viewLow.y, low.x < viewLow.x, high.y > viewHigh.y};
    const Vec2 places[4] = {Vec2(view.width - 28, view.height / 2), Vec2(view.width / 2 - 10, 28),
                            Vec2(48, view.height / 2), Vec2(view.width / 2 - 10, view.height - 48)};
    for (int i = 0; i < 4; ++i) {
        Node* arrow = _blockArea->getChildByTag(kFirstArrowTag + i);
        if (!arrow) continue;
        arrow->setVisible(shown && beyond[i]);
        arrow->setPosition(places[i]);
    }
}


bool KDBlockArea::isGridVisible() const {
    if (!_blockArea) return false;
    Node* line = _blockArea->container->getChildByTag(kFirstVerticalLineTag);
    return line && line->isVisible();
}


bool KDBlockArea::onPaletteTouchBegan(engine::Touch* touch) {
    _editor.palettes().setPressedTemplate(nullptr);
    if (!_editor.palettes().palette() || !touch || _editor.document().attributes().lock || _draggedBlock || !_editor.palettes().palette()->containsTouch(touch)) return false;
    KDScrollingLayer* list = _editor.palettes().palette()->getBlockList();
    _editor.palettes().setPressedTemplate(KDBlock::findBlockAt(_editor.palettes().palette()->candidates, list->container->convertTouchToNodeSpace(touch), true));
    // A New template is not dragged: the one of a kind of definition opens the definition dialog.
    if (_editor.palettes().pressedTemplate() && _editor.palettes().pressedTemplate()->type == KDBlockType::NEW && !_editor.palettes().isChooserVisible()) {
        const KDBlockType kind = _editor.definitions().definitionKindOf(_editor.palettes().pressedTemplate()->getDefinitionId());
        _editor.palettes().setPressedTemplate(nullptr);
        if (kind != KDBlockType::NEW) _editor.definitions().newDefinition(kind);
    }
    return false;   // the list may still scroll
}


bool KDBlockArea::onPaletteTouchMoved(engine::Touch* touch) {
    KDBlock* pressed = _editor.palettes().pressedTemplate();
    KDCharacter* sprite = _editor.sprites().currentCharacter();
    if (!pressed || !touch || !sprite || !_blockArea || !_dragLayer || _draggedBlock) return false;
    const engine::Vec2 moved = touch->getLocation() - touch->getStartLocation();
    if (std::fabs(moved.x) <= kPullDistance || std::fabs(moved.y) >= kPullDistance) {
        if (std::fabs(moved.y) >= kPullDistance) _editor.palettes().setPressedTemplate(nullptr);   // a scroll of the list
        return false;
    }
    _editor.palettes().setPressedTemplate(nullptr);
    KDBlock* copy = KDBlock::cloneTree(pressed);
    const bool inRow = copy->type == KDBlockType::FUNCTION || copy->type == KDBlockType::VARIABLE;
    copy->updateSizeTree(inRow);
    const engine::Vec2 world = _editor.palettes().palette()->getBlockList()->container->convertToWorldSpace(pressed->position);
    copy->position = _blockArea->container->convertToNodeSpace(world);
    copy->hasPosition = true;
    // The copy is the child's own: the library's hide level and mark stay with the template, or the
    // program would be hidden from its maker and left out of the saved document.
    KDBlock::walk(copy, [sprite](KDBlock* block) {
        block->hideLevel = 0;
        block->included = false;
        sprite->registerProgramId(block);
        return false;
    });
    KDLog("palette_pick=%s", copy->getDefinitionId().c_str());
    _touchStartPoint = _lastTouchPoint = _dragLayer->convertToNodeSpace(touch->getLocation());
    return pickUpBlocks(copy, nullptr, nullptr);
}


void KDBlockArea::toggleEditorColor() {
    if (!_blockArea) return;
    const bool gridShown = isGridVisible();
    for (int first : {kFirstVerticalLineTag, kFirstHorizontalLineTag}) {
        for (int i = 0; i < kGridLines; ++i) {
            if (engine::Node* line = _blockArea->container->getChildByTag(first + i)) line->setVisible(!gridShown);
        }
    }
    _blockArea->setBackgroundColor(gridShown ? engine::Color4B(237, 237, 237, 255) : engine::Color4B(0, 0, 0, 128));
}


void KDBlockArea::createGridLines(bool visible) {
    for (int first : {kFirstVerticalLineTag, kFirstHorizontalLineTag}) {
        for (int i = 0; i < kGridLines; ++i) {
            engine::Sprite* line = engine::Sprite::create();
            line->setTextureRect(engine::Rect(0, 0, 1, 1));
            line->setColor(kDarkText);
            line->setOpacity(24);
            line->setAnchorPoint(Vec2(0, 1));
            line->setVisible(visible);
            _blockArea->container->addChild(line, 0, first + i);
        }
    }
}


void KDBlockArea::createScrollArrows() {
    for (int i = 0; i < 4; ++i) {
        engine::Sprite* arrow = createScaledSprite("program_icon_arrow.png", 16);
        if (!arrow) return;
        arrow->setRotation(90.0f * float(i));
        arrow->setVisible(false);
        arrow->runAction(engine::RepeatForever::create(engine::Sequence::create(
            engine::FadeTo::create(0.2f, 0), engine::DelayTime::create(0.8f), engine::FadeTo::create(0.2f, 255),
            engine::DelayTime::create(0.8f))));
        _blockArea->addChild(arrow, 1000, kFirstArrowTag + i);
    }
}


void KDBlockArea::onScrollingLayerResized(KDScrollingLayer* layer) {
    if (_editor.palettes().isPaletteList(layer)) _editor.chrome().followPaletteWidth();
}


void KDBlockArea::advanceLongPress() {
    _shake->tick();
    if (_touchFrameCount <= 0) return;
    ++_touchFrameCount;
    if (_touchFrameCount <= _editor.framesForSeconds(kLongPressSeconds)) return;
    _touchFrameCount = 0;
    // An own block of the palette shows its delete badge; a library template has none.
    if (_editor.palettes().pressedTemplate() && _editor.palettes().pressedTemplate()->deleteButton) {
        KDBlock* held = _editor.palettes().pressedTemplate();
        _editor.palettes().setPressedTemplate(nullptr);
        _editor.definitions().openDefinitionMenu(held);
    } else if (_tapCandidate && _draggedBlock && std::fabs(_lastTouchPoint.x - _touchStartPoint.x) < kPullDistance &&
               std::fabs(_lastTouchPoint.y - _touchStartPoint.y) < kPullDistance) {
        // The held program goes back where it stood and its menu opens.
        KDBlock* held = _draggedBlock;
        held->retain();
        held->destroyViewTree();
        KDBlock* top = dropDraggedBlock(held);
        setDraggedBlock(nullptr);
        if (top) _programMenu->open(top, _lastTouchPoint);
        held->release();
    }
}

bool KDBlockArea::shakeLoose() {
    KDCharacter* sprite = _editor.sprites().currentCharacter();
    KDBlock* dragged = _draggedBlock;
    if (!sprite || !dragged || !_blockArea || !_dragLayer) return false;
    int32_t place = KDBlock::PlaceAfter;
    KDBlock* released = dragged->next;
    if (!released && dragged->elses) {
        place = KDBlock::PlaceElse;
        released = dragged->elses;
    } else if (!released && dragged->children) {
        place = KDBlock::PlaceChildren;
        released = dragged->children;
    }
    if (!released) return false;
    released->retain();
    KDBlock* releasedLast = released->getLast();
    const Vec2 before = released->position;
    released->cutOut(releasedLast);
    const Vec2 shift = place == KDBlock::PlaceAfter ? Vec2(0, -20) : Vec2(40, 0);
    released->moveTo(dragToArea(before) + shift);
    released->showViewTree(_blockArea->container, true);
    released->hasPosition = true;
    released->updateSizeTree(false);
    sprite->layoutOrder = released->layout(sprite->layoutOrder + 1);
    sprite->addProgram(released);
    if (UndoRecord* record = _undo->pushUndoRecord(false)) {
        record->src = static_cast<int64_t>(dragged->programId);
        record->place = place;
        record->fromPoint = record->toPoint = before;
        record->dstTop = static_cast<int64_t>(released->programId);
        record->dstEnd = static_cast<int64_t>(releasedLast->programId);
    }
    released->release();
    sizeAndLayOut(dragged);
    updateBlockAreaBounds();
    KDLog("shake_loose=%s", dragged->getDefinitionId().c_str());
    return true;
}

float KDBlockArea::pullTabMinimumWidth() const {
    KDClippingLayer* tabBar = _editor.chrome().assetTabBar();
    return tabBar ? tabBar->getContentSize().width : 0;
}

float KDBlockArea::pullTabMaximumWidth() const {
    constexpr float kSmallestArea = 240;
    engine::Node* panel = _blockArea ? _blockArea->getParent() : nullptr;
    return panel ? panel->getContentSize().width - kSmallestArea : 0;
}

void KDBlockArea::dropOnChooser(engine::Touch* touch) {
    KDBlock* dragged = _draggedBlock;
    KDCharacter* sprite = _editor.sprites().currentCharacter();
    KDBlockPickerLayer* chooser = _editor.palettes().chooser();
    const bool added = touch && chooser && chooser->containsTouch(touch) && chooser->addToShowList(dragged, touch);
    playEffect(added ? "se/connected.m4a" : "se/cancel.m4a");
    if (chooser) chooser->rebuild(true);
    if (sprite) {
        sprite->removeProgram(dragged);
        if (!sprite->maxBlocks.empty() && dragged->hideLevel == 0) KDBlock::walk(dragged, sprite->decrementBlockCount());
    }
    releaseDragState();
}
