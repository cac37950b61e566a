/*
 * Builds the block palette and, above Student level, a second block list called the chooser, then
 * turns what is marked in the chooser into the allowed blocks of one sprite or of the whole
 * project. createPalettes has to run first, as the methods that use the two pointers do little or
 * nothing while they are null. The chooser's apply callback opens a menu, and the tag of the
 * tapped item leads onShowBlocksApplyMenu to the sprite's list or to the project document. Sliding
 * the palette runs two actions side by side, one on the palette and one on the editor.
 */
#include "editor/KDEditorPalettes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "editor/KDBlockArea.h"
#include "editor/KDBlockPickerLayer.h"
#include "editor/KDCharacterPickerLayer.h"
#include "editor/KDEditorChrome.h"
#include "editor/KDEditorSprites.h"
#include "editor/KDNotePicker.h"
#include "editor/KDProgramEditor.h"
#include "editor/KDProjectDocument.h"
#include "editor/KDUndoHistory.h"
#include "engine/2d/Label.h"
#include "engine/2d/MenuItem.h"
#include "engine/2d/ProgressTimer.h"
#include "engine/2d/Scene.h"
#include "engine/2d/Sprite.h"
#include "engine/actions/CallFunc.h"
#include "engine/actions/DelayTime.h"
#include "engine/actions/MoveTo.h"
#include "engine/actions/Repeat.h"
#include "engine/actions/Sequence.h"
#include "engine/base/Director.h"
#include "engine/base/Scheduler.h"
#include "engine/events/Touch.h"
#include "engine/extension/ControlColourPicker.h"
#include "engine/extension/ControlPotentiometer.h"
#include "foundation/I18N.h"
#include "foundation/KDInputType.h"
#include "foundation/KDLog.h"
#include "foundation/KDTimeUtils.h"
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
#include "ui/KDDialogBox.h"
#include "ui/KDInputBox.h"
#include "ui/KDKeyboard.h"
#include "ui/KDLabelFactory.h"
#include "ui/KDMenuItem.h"
#include "ui/KDScrollingLayer.h"
#include "ui/KDSelectBox.h"
#include "ui/KDSoundEffects.h"

using engine::Node;
using engine::Size;
using engine::Vec2;

namespace {

constexpr float kSlideSeconds = 0.2f;
// Both tags come back through getTag in onShowBlocksApplyMenu, so they must differ; a sender with
// another tag closes the dialog and changes no list.
constexpr int kApplyForThisSprite = 1149;
constexpr int kApplyForAllSprites = 1150;
const engine::Color3B kMenuText(30, 40, 34);

KDUserLevel userLevel() { return KDModelContext::get().userLevel(); }


// One tag serves two actions on different nodes, the palette's move and the editor's follow, so
// that a new slide can find and stop both.
constexpr int kPaletteSlideTag = 2006;

}  // namespace

KDEditorPalettes::KDEditorPalettes(KDProgramEditor& editor) : _editor(editor) {}

void KDEditorPalettes::createPalettes(engine::Node* parent, float height) {
    // The palettes are built once: a second call returns here and keeps the existing ones.
    if (_palette || !parent) return;
    const bool student = userLevel() == KDUserLevel::Student;
    _palette = KDBlockPickerLayer::create(&_editor, engine::Size(264, height), false);
    if (!_palette) return;
    parent->addChild(_palette, 101);
    if (const nlohmann::json* shown = _editor.document().showBlocks()) _palette->setAllowedIds(*shown);
    // This callback is set before the chooser exists, and for a Student none is made, so _chooser
    // is tested when a group is picked and not here.
    _palette->onGroupSelected = [this](KDBlock::Group group) {
        if (!_chooser) return;
        _chooser->selectedGroup = KDBlockPickerLayer::tabGroup(group);
        _chooser->rebuild(true);
    };
    if (student) return;
    _palette->mode = static_cast<int32_t>(userLevel());
    _chooser = KDBlockPickerLayer::create(&_editor, engine::Size(400, height), true);
    if (!_chooser) return;
    // The chooser starts hidden until showChooserForEditing shows it. Its x of 289 is the
    // palette's width of 264 plus 25.
    _chooser->setPosition(289, 0);
    _chooser->setVisible(false);
    parent->addChild(_chooser, 101);
    if (const nlohmann::json* shown = _editor.document().showBlocks()) _chooser->setAllowedIds(*shown);
    _chooser->onGroupSelected = [this](KDBlock::Group group) {
        if (_palette) _palette->selectedGroup = KDBlockPickerLayer::tabGroup(group);
        _chooser->rebuild(true);
    };
    _chooser->onApply = [this] {
        const std::vector<KDMenuItem> items{{translate("For this sprite"), kMenuText, kApplyForThisSprite, nullptr},
                                            {translate("For all sprites"), kMenuText, kApplyForAllSprites, nullptr}};
        KDDialogBox::createMenu(_editor.getFrameLayer() ? _editor.getFrameLayer() : &_editor, &_editor, "", "", items,
                                [this](engine::Ref* sender) { onShowBlocksApplyMenu(sender); }, 1,
                                engine::Size(300, 40));
    };
    _chooser->updateLayout();
}

// ---- templates pulled out of the palette

bool KDEditorPalettes::isPaletteList(const KDScrollingLayer* layer) const {
    return _palette && layer && layer == _palette->getBlockList();
}

// ---- the chooser's list applied

bool KDEditorPalettes::isChooserVisible() const { return _chooser && _chooser->isVisible(); }

void KDEditorPalettes::onShowBlocksApplyMenu(engine::Ref* sender) {
    KDDialogBox* dialog = nullptr;
    {
        // The guard covers only the look at the list. A std::mutex can't be locked twice by one
        // thread, so holding it across close would hang.
        std::lock_guard<std::mutex> guard(openDialogsMutex);
        if (!openDialogs.empty()) dialog = openDialogs.back();
    }
    // Closing takes the dialog out of the list under the same lock.
    if (dialog) dialog->close(0);
    auto* item = dynamic_cast<engine::MenuItem*>(sender);
    if (!item || !_chooser) return;
    const int tag = item->getTag();
    if (tag == kApplyForThisSprite && _editor.sprites().currentCharacter()) {
        playEffect("se/put.m4a");
        // The sprite's list holds pointers to its own definitions, so the chooser's blocks are
        // matched by id, and those the sprite has no definition for are left out. An empty choice
        // leaves this list empty, unlike the project's list below.
        _editor.sprites().currentCharacter()->showBlocks.clear();
        for (KDBlock* shown : _chooser->showList) {
            if (KDBlock* definition = _editor.sprites().currentCharacter()->findDefinition(shown->getDefinitionId())) {
                _editor.sprites().currentCharacter()->showBlocks.push_back(definition);
            }
        }
    } else if (tag == kApplyForAllSprites) {
        playEffect("se/put.m4a");
        nlohmann::json ids = nlohmann::json::array();
        for (KDBlock* shown : _chooser->showList) ids.push_back(shown->getDefinitionId());
        // An empty choice for the whole project is replaced by the block ids allowed for the user,
        // so it does not mean that no block is allowed.
        if (ids.empty()) {
            for (const std::string& id : KDProjectDocument::allowedBlockIdsForUser()) ids.push_back(id);
        }
        _editor.document().setShowBlocks(ids);
        _chooser->setAllowedIds(ids);
    } else {
        return;
    }
    if (_editor.document().projectRef()->originalProjectId > 0 && _editor.document().projectRef()->isFromLesson()) _editor.document().projectRef()->originalProjectId = _editor.document().projectRef()->id;
}

// ---- the sprite menu's actions on the screen

void KDEditorPalettes::showChooserForEditing() {
    if (!_chooser) return;
    if (_editor.blocks().undo().undoButton()) _editor.blocks().undo().undoButton()->setVisible(false);
    if (_editor.blocks().undo().redoButton()) _editor.blocks().undo().redoButton()->setVisible(false);
    // This does nothing when the panel is already open or sliding, or when no sprite is selected;
    // the chooser is made visible in each case.
    _editor.chrome().openCodePanel(kSlideSeconds);
    _chooser->setVisible(true);
    _chooser->updateLayout();
    if (_palette) _palette->updateLayout();
}

// ---- the palette making room

void KDEditorPalettes::slidePalette(float x, float duration) {
    if (!_palette) return;
    // An earlier slide is stopped on both nodes first, or two moves would pull the palette to
    // different places at once.
    _palette->stopActionByTag(kPaletteSlideTag);
    _editor.stopActionByTag(kPaletteSlideTag);
    auto* move = engine::MoveTo::create(duration, Vec2(x, _palette->getPositionY()));
    move->setTag(kPaletteSlideTag);
    _palette->runAction(move);
    // The block area follows the palette's right edge once a frame while it slides.
    const double interval = engine::Director::getInstance()->getAnimationInterval();
    const float framesPerSecond = interval > 0 ? float(1.0 / interval) : 60.0f;
    // The extra step makes the repeats last a little longer than the move, so the block area also
    // follows the end of it. At 60 frames a second, a slide of 0.5 seconds gives 30 + 1 = 31
    // steps.
    const auto frames = static_cast<unsigned int>(duration * framesPerSecond) + 1;
    auto* follow = engine::Repeat::create(
        engine::Sequence::create(engine::DelayTime::create(float(interval)),
                                 engine::CallFunc::create([this] { _editor.chrome().followPaletteWidth(); })),
        frames);
    follow->setTag(kPaletteSlideTag);
    _editor.runAction(follow);
}
