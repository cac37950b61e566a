/*
 * Leads a learner through numbered steps by moving a hand over the editor. Once enough idle frames
 * have been counted, advance() has showNextHint() walk the open steps in ascending order, and
 * chooseHint() maps each one and a snapshot of the editor to a hint. The first hint that can be
 * shown wins: either a tap on a button or item, with an optional framed text, or a drag with a
 * ghost picture or block. The tagged action on the hand marks a hint as running, and its callbacks
 * reset the idle count and clean up. Steps enter through addSteps() and leave through
 * onHintEvent() or finishHints().
 */
#include "editor/KDHintTutorial.h"

#include <algorithm>
#include <functional>
#include <map>
#include <mutex>

#include "editor/KDBlockArea.h"
#include "editor/KDBlockPickerLayer.h"
#include "editor/KDCharacterPickerLayer.h"
#include "editor/KDEditorChrome.h"
#include "editor/KDEditorPalettes.h"
#include "editor/KDEditorSprites.h"
#include "editor/KDProgramEditor.h"
#include "editor/KDProjectDocument.h"
#include "editor/KDRunControl.h"
#include "editor/KodaraScene.h"
#include "engine/2d/Node.h"
#include "engine/2d/Sprite.h"
#include "engine/actions/CallFunc.h"
#include "engine/actions/DelayTime.h"
#include "engine/actions/EaseIn.h"
#include "engine/actions/FadeTo.h"
#include "engine/actions/MoveBy.h"
#include "engine/actions/MoveTo.h"
#include "engine/actions/RemoveSelf.h"
#include "engine/actions/Repeat.h"
#include "engine/actions/Sequence.h"
#include "engine/base/Director.h"
#include "foundation/I18N.h"
#include "foundation/KDLog.h"
#include "model/KDBlock.h"
#include "model/KDCharacter.h"
#include "model/KDInstance.h"
#include "model/KDStage.h"
#include "ui/KDButton.h"
#include "ui/KDDialogBox.h"
#include "ui/KDScrollingLayer.h"
#include "ui/KDSpriteUtils.h"

namespace {

// isShowing() and hideHint() find a running hint by this tag alone, so every hand animation has to
// carry it.
constexpr int kHintRoundTag = 2000;     // the hand's repeated move to its target
constexpr int kHintGhostTag = 2001;     // the picture the hand drags
constexpr int kHintBalloonTag = 2002;   // the hint's text, in the red frame
constexpr int kBalloonFadeTag = 2003;
constexpr int kStarDialogTag = 1000;    // the star award over the editor
constexpr int kFromBelow = 0;
constexpr int kFromLeft = 1;
constexpr int kFromRight = 2;
// The hand is parked far outside the view instead of being hidden, so its position says nothing
// about visibility flags; parkHand() and hideHint() both use this point.
const engine::Vec2 kParkedHand(-1000, -1000);

}  // namespace

// ---- which hint a step shows

KDHintTutorial::KDHintTutorial(KDProgramEditor& editor) : _editor(editor) {}

// The ghost block is held by its own retain, not just by the node tree, so it has to be let go
// here if a drag hint was cut short.
KDHintTutorial::~KDHintTutorial() { releaseGhostBlock(); }

// Pure decision without side effects: the result depends only on the arguments. Steps without a
// case, such as 1, give None, and showNextHint() then tries the next step.
KDHintTutorial::Hint KDHintTutorial::chooseHint(int32_t step, const Situation& situation, int32_t instanceCount) {
    const Hint stop = situation.running ? Hint::Stop : Hint::None;
    // A negative count never asks for more instances. With instanceCount 3, a first sprite with 1
    // instance is still wanted, and one with 3 is not.
    const bool spriteWanted = situation.firstSpriteInstances >= 0 && situation.firstSpriteInstances < instanceCount;
    switch (step) {
    case 0: return Hint::HintButton;
    case 2:
        if (!spriteWanted) return Hint::None;
        return situation.running ? Hint::Stop : Hint::SpriteDrag;
    case 3:
        // Without a current sprite the running state is not consulted: the learner is sent to the
        // sprite's item, or gets no hint while the code panel is open.
        if (!situation.hasCurrentSprite) return situation.codeOpen ? Hint::None : Hint::MakeProgram;
        // Two blocks satisfy this step. Below that, a running program must be stopped first, then
        // the code panel opened, and only then is a palette block suggested.
        if (situation.currentProgramBlocks >= 2) return Hint::None;
        if (situation.running) return stop;
        return situation.codeOpen ? Hint::PaletteDrag : Hint::MakeProgram;
    case 4: return situation.running ? Hint::None : Hint::Start;
    case 5:
        // Missing instances come before running: the learner stops the programs and drags sprites
        // in, and only with enough of them is told to start and then to tap an instance.
        if (spriteWanted) return situation.running ? Hint::Stop : Hint::SpriteDrag;
        return situation.running ? Hint::TapInstance : Hint::Start;
    case 6:
        // The way back is hinted only once a star is recorded and its dialog has gone, so the hand
        // does not point past the award.
        if (situation.star == 0 || situation.starShowing) return Hint::None;
        return situation.running ? Hint::Stop : Hint::Back;
    default: return Hint::None;
    }
}

// The English text returned here is what showHintText() passes to translate(), so a changed
// wording needs its translations to follow. Hints without a text get an empty string, which also
// means no frame or balloon.
std::string KDHintTutorial::hintText(Hint hint) {
    switch (hint) {
    case Hint::HintButton: return "Tap here to show hints!";
    case Hint::Stop: return "Tap here to stop programs!";
    case Hint::MakeProgram: return "Tap here to make a program!";
    case Hint::Start: return "Tap here to start programs!";
    case Hint::Back: return "Tap here to go back!";
    default: return "";
    }
}

int64_t KDHintTutorial::idleFramesBeforeHint() { return KDProgramEditor::framesForSeconds(3.0f); }

KDHintTutorial::Situation KDHintTutorial::currentSituation() const {
    Situation situation;
    // Any mode other than Idle counts as running.
    situation.running = _editor.run().mode() != KDRunControl::Idle;
    situation.codeOpen = _editor.chrome().viewState() == KDEditorChrome::CodePanelOpen;
    if (KDCharacter* current = _editor.sprites().currentCharacter()) {
        situation.hasCurrentSprite = true;
        situation.currentProgramBlocks = current->countProgramBlocks();
    }
    if (KDCharacter* first = firstSprite()) situation.firstSpriteInstances = static_cast<int32_t>(first->instances.size());
    situation.star = _editor.document().attributes().star;
    // The star dialog is looked up by tag among the children of the editor's parent, not of the
    // editor itself.
    situation.starShowing = _editor.getParent() && _editor.getParent()->getChildByTag(kStarDialogTag);
    return situation;
}

// ---- the frame update

bool KDHintTutorial::isShowing() const { return _hand && _hand->getActionByTag(kHintRoundTag); }

// Expects one call per frame. While a movie or dialog is up the idle count stands still but is not
// reset, so counting resumes where it stopped.
void KDHintTutorial::advance() {
    if (!_hand || _moviePlaying || _editor.primaryDialog || _editor.busyDialog || _editor.alertDialog) return;
    {
        // The lock is held only for this check and is released before any hint is built.
        std::lock_guard<std::mutex> guard(openDialogsMutex);
        if (!openDialogs.empty()) return;
    }
    // The count must exceed the threshold, so a count set exactly to it, as onMoviesFinished()
    // does, triggers on the very next call.
    if (++_idleFrames <= idleFramesBeforeHint()) return;
    // Reset before the hint is tried, because showPaletteDragHint() may set its own count, which
    // must survive.
    _idleFrames = 0;
    if (!engine::Director::getInstance()->getRunningScene() || isShowing()) return;
    showNextHint();
}

bool KDHintTutorial::showNextHint() {
    const Situation situation = currentSituation();
    // Iterates over a copy, so changes to the open steps while a hint is being shown cannot
    // invalidate the loop. A hint that cannot be shown lets the next higher step have its turn.
    for (int32_t step : std::set<int32_t>(_steps)) {
        const Hint hint = chooseHint(step, situation, _instanceCount);
        if (hint != Hint::None && showHint(hint)) {
            KDLog("hint=%d step=%d", static_cast<int>(hint), step);
            return true;
        }
    }
    return false;
}

bool KDHintTutorial::showHint(Hint hint) {
    KodaraScene* scene = _editor.getScene();
    const std::string text = hintText(hint);
    bool shown = false;
    switch (hint) {
    case Hint::HintButton: shown = scene && showTapHint(scene->hintButton, kFromBelow, text, 0); break;
    case Hint::SpriteDrag: shown = showSpriteDragHint(); break;
    case Hint::Stop: shown = scene && showTapHint(scene->stopButton, kFromLeft, text, 0); break;
    // The item gets a fixed 80 by 80 frame; the buttons pass 0 and are framed at the size of their
    // bounding box.
    case Hint::MakeProgram: shown = showTapHint(spriteItem(firstSprite()), kFromBelow, text, 80); break;
    case Hint::PaletteDrag: shown = showPaletteDragHint(); break;
    case Hint::Start: shown = scene && showTapHint(scene->playButton, kFromLeft, text, 0); break;
    case Hint::TapInstance: {
        KDCharacter* first = firstSprite();
        KDInstance* instance = first && !first->instances.empty() ? *first->instances.begin() : nullptr;
        shown = instance && showTapHint(instance->m_sprite, kFromLeft, "", 0);
        break;
    }
    case Hint::Back: shown = scene && showTapHint(scene->backButton, kFromRight, text, 0); break;
    case Hint::None: break;
    }
    // A failed attempt leaves the previously recorded hint in place.
    if (shown) _shown = hint;
    return shown;
}

// ---- the hand and the text

KDCharacter* KDHintTutorial::firstSprite() const {
    // The first character in document order that is neither the stage nor hidden from the palette;
    // sprite hints and the instance count both refer to this one.
    for (KDCharacter* character : _editor.document().characterList().items) {
        if (!character->isStage && !character->invisibleOnPalet) return character;
    }
    return nullptr;
}

engine::Node* KDHintTutorial::spriteItem(KDCharacter* sprite) const {
    KDCharacterPickerLayer* picker = _editor.sprites().characterPicker();
    return picker ? picker->itemNode(sprite) : nullptr;
}

// Goes through world space, since the target and the hand usually have different parents. A node's
// position is in its parent's space, so the parent does the conversion.
engine::Vec2 KDHintTutorial::inHandSpace(engine::Node* node) const {
    const engine::Vec2 world = node->getParent() ? node->getParent()->convertToWorldSpace(node->getPosition())
                                                 : node->getPosition();
    return _hand->getParent() ? _hand->getParent()->convertToNodeSpace(world) : world;
}

// Returns false without touching the hand when the target is absent, hidden or detached. For a
// target at (300, 200) approached from below, the hand enters at (300, -100), moves to (300, 100)
// and taps at (300, 180).
bool KDHintTutorial::showTapHint(engine::Node* target, int direction, const std::string& text, float frameSize) {
    if (!_hand || !target || !target->isVisible() || !target->getParent()) return false;
    const engine::Vec2 at = inHandSpace(target);
    const float width = _hand->getParent() ? _hand->getParent()->getContentSize().width : 0;
    float rotation = 0;
    engine::Vec2 entry(at.x, -100), approach(at.x, at.y - 100), tap(at.x, at.y - 20);
    if (direction == kFromLeft) {
        rotation = 90;
        entry = engine::Vec2(-100, at.y);
        approach = engine::Vec2(at.x - 100, at.y);
        tap = engine::Vec2(at.x - 20, at.y);
    } else if (direction == kFromRight) {
        rotation = 270;
        entry = engine::Vec2(width + 100, at.y + 10);
        approach = engine::Vec2(at.x + 100, at.y + 10);
        tap = engine::Vec2(at.x + 20, at.y + 10);
    }
    _hand->stopActionByTag(kHintRoundTag);
    _hand->setRotation(rotation);
    _hand->setPosition(entry);
    // One round lasts a second. Only the first starts from the entry point; later ones go back
    // from the tap to the approach point. Resetting the idle count each round makes the next wait
    // start when the last round ends.
    auto* round = engine::Sequence::create(engine::MoveTo::create(0.5f, approach),
                                           engine::EaseIn::create(engine::MoveTo::create(0.5f, tap), 2.0f),
                                           engine::CallFunc::create([this] { _idleFrames = 0; }));
    // Hints from below drop their frame when the hand parks after three seconds; those from the
    // side leave it to the balloon's longer fade sequence.
    const bool hideFrameAfter = direction == kFromBelow && !text.empty();
    auto* hint = engine::Sequence::create(engine::Repeat::create(round, 3), engine::CallFunc::create([this, hideFrameAfter] {
                                              parkHand();
                                              if (hideFrameAfter && _frame) _frame->setVisible(false);
                                          }));
    hint->setTag(kHintRoundTag);
    _hand->runAction(hint);
    if (!text.empty()) showHintText(target, text, frameSize);
    return true;
}

void KDHintTutorial::showHintText(engine::Node* target, const std::string& text, float frameSize) {
    if (!_frame) return;
    // The old balloon's sequence ends by hiding the shared frame, so it must be stopped or it
    // would hide the new hint too early.
    if (engine::Node* old = _frame->getChildByTag(kHintBalloonTag)) {
        old->stopActionByTag(kBalloonFadeTag);
        old->removeFromParent();
    }
    const engine::Rect box = target->getBoundingBox();
    const engine::Size size = frameSize > 0 ? engine::Size(frameSize, frameSize) : box.size;
    _frame->setContentSize(size);
    engine::Node* space = _frame->getParent();
    const engine::Vec2 world = target->getParent()->convertToWorldSpace(target->getPosition());
    _frame->setPosition(space ? space->convertToNodeSpace(world) : world);
    _frame->setVisible(true);
    engine::Node* balloon = createSpeechBalloon(_frame, translate(text), 20, 1.0f);
    if (!balloon) return;
    balloon->setTag(kHintBalloonTag);
    balloon->setName("speech");
    _frame->addChild(balloon);
    auto* fade = engine::Sequence::create(
        engine::DelayTime::create(5.0f), engine::CallFunc::create([balloon] {
            // Each descendant gets its own fade. The function captures itself by reference, which
            // holds because the whole recursion finishes within this callback. The 0.3 second
            // fades fit into the 0.5 second delay before the frame is hidden and the balloon
            // removed.
            std::function<void(engine::Node*)> fadeAll = [&fadeAll](engine::Node* node) {
                for (engine::Node* child : node->getChildren()) {
                    child->runAction(engine::FadeTo::create(0.3f, 0));
                    fadeAll(child);
                }
            };
            fadeAll(balloon);
        }),
        engine::DelayTime::create(0.5f), engine::CallFunc::create([this] { if (_frame) _frame->setVisible(false); }),
        engine::RemoveSelf::create());
    fade->setTag(kBalloonFadeTag);
    balloon->runAction(fade);
}

// Needs a hand, and any ghost must already be attached and hidden. The optional third point adds a
// short final move, making a round 1.6 instead of 1.2 seconds.
void KDHintTutorial::showDragHint(const engine::Vec2& from, const engine::Vec2& to, const engine::Vec2* then) {
    _hand->stopActionByTag(kHintRoundTag);
    _hand->setRotation(0);
    _hand->setPosition(from);
    // Looks the ghosts up when called, so the same steps serve a dragged picture, a dragged block
    // or a bare hand.
    auto showGhost = [this](bool visible) {
        if (engine::Node* icon = _hand->getChildByTag(kHintGhostTag)) icon->setVisible(visible);
        if (_ghostBlock) _ghostBlock->setNodesVisible(visible);
    };
    // The ghost appears only after the hand has returned to the start and paused, and vanishes at
    // the drop, so the way back does not look like a drag.
    std::vector<engine::FiniteTimeAction*> steps{engine::MoveTo::create(0.2f, from), engine::DelayTime::create(0.2f),
                                                 engine::CallFunc::create([showGhost] { showGhost(true); }),
                                                 engine::MoveTo::create(0.8f, to)};
    if (then) steps.push_back(engine::MoveTo::create(0.4f, *then));
    steps.push_back(engine::CallFunc::create([showGhost] { showGhost(false); }));
    steps.push_back(engine::CallFunc::create([this] { _idleFrames = 0; }));
    // Ghosts are kept through all three rounds and dropped only here; hideHint() has to do the
    // same work when it stops the sequence early.
    auto* hint = engine::Sequence::create(engine::Repeat::create(engine::Sequence::create(steps), 3),
                                          engine::CallFunc::create([this] {
                                              parkHand();
                                              _hand->removeChildByTag(kHintGhostTag);
                                              releaseGhostBlock();
                                          }));
    hint->setTag(kHintRoundTag);
    _hand->runAction(hint);
}

bool KDHintTutorial::showSpriteDragHint() {
    KDCharacter* sprite = firstSprite();
    engine::Node* item = spriteItem(sprite);
    engine::Node* layer = _hand ? _hand->getParent() : nullptr;
    if (!item || !layer) return false;
    engine::Sprite* ghost = sprite->createIconSprite(60, 60);
    // Without an icon the hint still runs, with the hand alone. Removing an earlier picture first
    // keeps the tag unique.
    if (ghost) {
        _hand->removeChildByTag(kHintGhostTag);
        ghost->setOpacity(200);
        ghost->setPosition(0, 20);
        ghost->setVisible(false);
        _hand->addChild(ghost, 0, kHintGhostTag);
    }
    const engine::Vec2 at = inHandSpace(item);
    const engine::Rect box = layer->getBoundingBox();
    // The drop point is the middle of the hand's layer: a box of 960 by 640 gives (480, 320).
    const engine::Vec2 middle(box.size.width / 2, box.size.height / 2);
    showDragHint(engine::Vec2(at.x, at.y - 20), middle, nullptr);
    return true;
}

// Suggests the next block and drags a clone of it from the palette to the end of the program.
// Refuses while a ghost block exists, so there is at most one to release.
bool KDHintTutorial::showPaletteDragHint() {
    KDCharacter* sprite = _editor.sprites().currentCharacter();
    KDBlockPickerLayer* palette = _editor.palettes().palette();
    KDScrollingLayer* area = _editor.blocks().layer();
    if (!sprite || !palette || !area || _ghostBlock) return false;
    KDBlock* listener = nullptr;
    // Among the unhidden listener blocks the one with the lowest id is chosen, whatever its place
    // in the list.
    for (KDBlock* program : sprite->programs) {
        if (program->type == KDBlockType::LISTENER && program->hideLevel == 0 && (!listener || program->id < listener->id)) {
            listener = program;
        }
    }
    KDBlock* suggested = nullptr;
    // Picks which palette block to suggest, counting from 1. One program block and four entries in
    // showBlocks give 1 + 4 / 2 = 3, the third block outside group 1; the lower bound keeps the
    // count from being 0.
    const size_t wanted = static_cast<size_t>(std::max<int32_t>(
        1, sprite->countProgramBlocks() + static_cast<int32_t>(sprite->showBlocks.size()) / 2));
    size_t counted = 0;
    for (KDBlock* shown : palette->shownBlocks) {
        // Without a listener the first group 1 block is suggested to start a program; with one,
        // group 1 is skipped.
        if (!listener && shown->group == 1) {
            suggested = shown;
            break;
        }
        if (listener && shown->group != 1 && ++counted == wanted) {
            suggested = shown;
            break;
        }
    }
    if (!suggested || !suggested->mainNode) return false;
    engine::Node* layer = _hand->getParent();
    const engine::Vec2 block = layer->convertToNodeSpace(palette->getBlockList()->container->convertToWorldSpace(suggested->position));
    const engine::Vec2 from(block.x + 50, block.y - 20);
    // With no listener to attach to, the drop point is simply 300 to the right of the start.
    engine::Vec2 to(block.x + 350, block.y - 20);
    engine::Vec2 second;
    if (listener) {
        const engine::Vec2 inArea = area->convertToNodeSpace(area->container->convertToWorldSpace(listener->position));
        const engine::Size view = area->getContentSize();
        // A listener outside the visible area is first scrolled to 100 from the left and 100 below
        // the top. In a view 600 high, one at (-50, 700) is shifted by (150, -200) to (100, 500).
        if (inArea.x < 0 || inArea.y < 0 || inArea.x > view.width || inArea.y > view.height) {
            const engine::Vec2 shift = engine::Vec2(100, view.height - 100) - inArea;
            area->container->runAction(engine::MoveBy::create(0.5f, shift));
            // Counting resumes at two of the three seconds, so the next attempt comes about a
            // second later, after the half-second scroll. Returning true keeps other steps from
            // showing a hint meanwhile.
            _idleFrames = KDProgramEditor::framesForSeconds(2.0f);
            return true;
        }
        KDBlock* last = listener->getLast();
        const engine::Vec2 end = layer->convertToNodeSpace(area->container->convertToWorldSpace(last->position));
        // The block is carried below the program's last block and then moved up to it: for an end
        // at (400, 300), first to (450, 220), then to (450, 250).
        to = engine::Vec2(end.x + 50, end.y - 80);
        second = engine::Vec2(end.x + 50, end.y - 50);
    }
    _ghostBlock = KDBlock::cloneTree(suggested);
    // This reference is the tutorial's own and is given back in releaseGhostBlock().
    _ghostBlock->retain();
    _ghostBlock->updateSizeTree(_ghostBlock->type == KDBlockType::FUNCTION || _ghostBlock->type == KDBlockType::VARIABLE);
    _ghostBlock->showViewTree(_hand, true);
    _ghostBlock->moveTo(engine::Vec2(-50, 50));
    _ghostBlock->layout(-1);
    _ghostBlock->setNodesOpacity(200);
    // Starts invisible; showDragHint() reveals it when the hand picks it up.
    _ghostBlock->setNodesVisible(false);
    showDragHint(from, to, listener ? &second : nullptr);
    return true;
}

// May be called at any time, also twice. The view nodes go first, while the block tree that owns
// them still exists, and the pointer is cleared so a new palette hint can start.
void KDHintTutorial::releaseGhostBlock() {
    if (!_ghostBlock) return;
    _ghostBlock->destroyViewTree();
    _ghostBlock->releaseTree();
    _ghostBlock->release();
    _ghostBlock = nullptr;
}

// Adds to the steps still open, and duplicates count once: {2, 3} plus {3, 4} gives a total of 3.
// An instance count of 0 or less keeps the earlier one.
void KDHintTutorial::addSteps(const std::vector<int32_t>& steps, int32_t instanceCount) {
    _steps.insert(steps.begin(), steps.end());
    if (instanceCount > 0) _instanceCount = instanceCount;
    _stepTotal = static_cast<int32_t>(_steps.size());
}

void KDHintTutorial::parkHand() {
    if (_hand) _hand->setPosition(kParkedHand);
}

// Blocks advance() until onMoviesFinished() is called.
void KDHintTutorial::onMovieStarted() {
    _moviePlaying = true;
    _moviePlayed = true;
}

void KDHintTutorial::onMoviesFinished() {
    _moviePlaying = false;
    // Puts the count at the threshold, so the hint follows a movie without another three-second
    // wait. Nothing is skipped if no movie ever started.
    if (_moviePlayed && _hand) _idleFrames = KDProgramEditor::framesForSeconds(3.0f);
}

// Removes the completed step and hides whatever hint is showing, even one that belongs to another
// step. The total from addSteps() is left unchanged.
void KDHintTutorial::onHintEvent(int32_t step) {
    _steps.erase(step);
    hideHint();
}

void KDHintTutorial::hideHint() {
    if (_hand && _hand->getActionByTag(kHintRoundTag)) {
        // Stopping the action also drops its closing callback, so parking the hand and releasing
        // the ghosts are done by hand here.
        _hand->stopActionByTag(kHintRoundTag);
        _hand->setPosition(kParkedHand);
        _hand->removeChildByTag(kHintGhostTag);
        releaseGhostBlock();
    }
    _shown = Hint::None;
    if (!_frame) return;
    _frame->setVisible(false);
    if (engine::Node* balloon = _frame->getChildByTag(kHintBalloonTag)) {
        // The pending fade would otherwise still act on the frame that later hints reuse.
        balloon->stopActionByTag(kBalloonFadeTag);
        balloon->removeFromParent();
    }
}

// With no steps left, advance() finds nothing to show until addSteps() is called again.
void KDHintTutorial::finishHints() {
    hideHint();
    _steps.clear();
    _stepTotal = 0;
}
