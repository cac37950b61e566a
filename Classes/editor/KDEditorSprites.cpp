/*
 * Keeps track of the sprite being edited and carries out what the user does with sprites: tapping
 * or dragging them in the list, opening the picture and sound editors, and using the sprite menu.
 * setCurrentCharacter passes a change of sprite on to the palettes and the header buttons, and the
 * picture and sound handlers call it again before they act. A new sprite takes two stages:
 * addCharacter opens the picture editor on a sprite not yet in the project, and
 * onCharacterImagesChanged admits it once its image exists. Permission checks combine the user's
 * level, the project's attributes and, for some, the run mode.
 */
#include "editor/KDEditorSprites.h"
#include "editor/KDHintTutorial.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>

#include <nlohmann/json.hpp>

#include "editor/KDBlockArea.h"
#include "editor/KDBlockPickerLayer.h"
#include "editor/KDCharacterPickerLayer.h"
#include "editor/KDEditorChrome.h"
#include "editor/KDEditorPalettes.h"
#include "editor/KDProgramEditor.h"
#include "editor/KDProgramEditorHost.h"
#include "editor/KDProjectDocument.h"
#include "editor/KDRunControl.h"
#include "editor/KDScreenOpener.h"
#include "editor/KodaraScene.h"
#include "engine/2d/LayerColor.h"
#include "engine/2d/MenuItem.h"
#include "engine/2d/Scene.h"
#include "engine/actions/CallFunc.h"
#include "engine/actions/DelayTime.h"
#include "engine/actions/MoveTo.h"
#include "engine/actions/Sequence.h"
#include "engine/base/Director.h"
#include "engine/base/Scheduler.h"
#include "engine/events/Touch.h"
#include "foundation/I18N.h"
#include "foundation/KDFileUtils.h"
#include "foundation/KDLog.h"
#include "foundation/KDReferenceText.h"
#include "foundation/KDTimeUtils.h"
#include "foundation/Settings.h"
#include "model/KDBlock.h"
#include "model/KDCharacter.h"
#include "model/KDInstance.h"
#include "model/KDListenerManager.h"
#include "model/KDModelContext.h"
#include "model/KDPoseImage.h"
#include "model/KDStage.h"
#include "runtime/KDProcessor.h"
#include "runtime/KDTimerManager.h"
#include "services/KDSession.h"
#include "services/KDUser.h"
#include "store/KDProjectDatabase.h"
#include "store/KDProjectManager.h"
#include "store/KDProjectRef.h"
#include "ui/KDButton.h"
#include "ui/KDDialogBox.h"
#include "ui/KDMenuItem.h"
#include "ui/KDScrollingLayer.h"
#include "ui/KDSoundEffects.h"

KDEditorSprites::KDEditorSprites(KDProgramEditor& editor) : _editor(editor) {}

// The chrome's buttons are null until createChrome has run, and a null button is skipped without
// notice, so this has to be called after the chrome is built.
void KDEditorSprites::connectHeaderButtons() {
    KDEditorChrome& chrome = _editor.chrome();
    if (KDButton* button = chrome.pictureButton()) button->setCallback([this](KDButton*) { onPictureTapped(); });
    if (KDButton* button = chrome.soundButton()) button->setCallback([this](KDButton*) { onSoundTapped(); });
    if (KDButton* button = chrome.settingsButton()) button->setCallback([this](KDButton*) { onSpriteMenuTapped(); });
}

namespace {

constexpr float kEditorOpenDelay = 0.1f;
constexpr float kSlideSeconds = 0.2f;
constexpr int kPanelSlideTag = 2005;
constexpr float kBackButtonRoom = 55;      // the sprite list's foot left to the back button
constexpr float kBackButtonRoomX = 27.5f;  // at most this much room beside the frame: no side space
const engine::Color3B kMenuText(30, 40, 34);

KDUserLevel userLevel() { return KDModelContext::get().userLevel(); }

bool containsPose(const std::string& id) {
    return id.find("Pose") != std::string::npos || id.find("pose") != std::string::npos;
}

// Whether a block of the sprite's show list has a library definition that passes the test.
template <class Test>
bool showListHasLibraryBlock(KDCharacter* sprite, KDCharacter* library, Test test) {
    // The shown block serves only for its id; the test sees the library's definition. Blocks that
    // the library doesn't know are passed over, and a missing sprite or library counts as no
    // match.
    if (!sprite || !library) return false;
    for (KDBlock* shown : sprite->showBlocks) {
        KDBlock* definition = library->findDefinition(shown->getDefinitionId());
        if (definition && test(definition)) return true;
    }
    return false;
}

// The teacher mode of the sprite menu: the user's teacher grant, else the setting.
bool inTeacherMode() {
    KDUser* user = KDSession::get().getCurrentUser();
    // A grant above 0 turns teacher mode on and one below 0 turns it off, whatever the setting
    // says. Only 0, which also stands for no signed-in user, leaves the choice to the setting: a
    // grant of -1 with teacherMode 1 gives false.
    const int32_t grant = user ? user->serverLevel : 0;
    return grant > 0 || (grant == 0 && Settings::getInstance()->teacherMode > 0);
}

}  // namespace

namespace {

constexpr float kPoseEditorDelay = 0.1f;

// One reference to a reference-counted object for as long as a callback keeps the holder.
template <class T>
std::shared_ptr<T> hold(T* object) {
    // Copies of the returned pointer share this single retain, and the last copy to go releases
    // it. A shared_ptr given its own deleter calls it for a null pointer too, hence the test
    // inside the deleter.
    if (object) object->retain();
    return std::shared_ptr<T>(object, [](T* held) {
        if (held) held->release();
    });
}

// This gives the same answer as showListHasLibraryBlock with containsPose. canEditPoses uses this
// one and canUsePictures the other, so a change to what counts as a pose block belongs in both.
bool showsBlockOfPoses(KDCharacter* sprite, KDCharacter* library) {
    if (!sprite || !library) return false;
    for (KDBlock* shown : sprite->showBlocks) {
        KDBlock* definition = library->findDefinition(shown->getDefinitionId());
        if (!definition) continue;
        const std::string& id = definition->getDefinitionId();
        if (id.find("Pose") != std::string::npos || id.find("pose") != std::string::npos) return true;
    }
    return false;
}

}  // namespace

// ---- building

void KDEditorSprites::createCharacterPicker() {
    if (_characterPicker) return;
    const engine::Size size = _editor.getContentSize();
    _characterPicker = KDCharacterPickerLayer::create(_editor.document().characterList(), engine::Size(80, size.height), _editor.getFrameLayer(),
                                                     _editor.getContentLayer() ? _editor.getContentLayer() : &_editor, 15);
    if (!_characterPicker) return;
    _characterPicker->delegate = this;
    _editor.addChild(_characterPicker, 3);
    placeCharacterPicker(size.height);
    _characterPicker->setAddButtonVisible(canAddSprite());
}

void KDEditorSprites::placeCharacterPicker(float editorHeight) {
    if (!_characterPicker) return;
    // Without free space at the window's sides the back button stands over the list's foot: the list
    // ends above it, so that its last entry, the "+", can be scrolled into reach.
    const float frameX = _editor.getFrameLayer() ? _editor.getFrameLayer()->getPositionX() : 0;
    // A missing frame layer counts as x 0 and so leaves room for the button. With a frame at x
    // 27.5 the list ends 55 above the bottom; at x 30 it takes the full height.
    const float room = frameX <= kBackButtonRoomX ? kBackButtonRoom : 0;
    const float oldHeight = _characterPicker->getContentSize().height;
    const float height = std::max(0.0f, editorHeight - room);
    _characterPicker->setContentSize(engine::Size(_characterPicker->getContentSize().width, height));
    // The container moves by the change in height, so the entries keep their distance from the
    // list's top edge. For an editor 640 high with room for the button, the height goes from 640
    // to 585 and the container moves by -55; raising the list by 55 below then leaves the entries
    // where they were on the screen.
    _characterPicker->container->setPositionY(_characterPicker->container->getPositionY() + height - oldHeight);
    _characterPicker->scrollBy(engine::Vec2::ZERO, 0);
    _characterPicker->setPositionY(room);
}

// ---- the current sprite

void KDEditorSprites::setCurrentCharacter(KDCharacter* character, bool force) {
    // With force, the same sprite is passed on again, which refreshes the palettes and the enabled
    // state of the header buttons.
    if (character == _currentCharacter && !force) return;
    _currentCharacter = character;
    if (_editor.palettes().palette()) _editor.palettes().palette()->setCharacter(character, false);
    if (_editor.palettes().chooser()) _editor.palettes().chooser()->setCharacter(character, true);
    // The palette has just been given another sprite, so a template pressed before that must not
    // be taken for one of the new sprite's. With a null sprite the method ends after this, and the
    // header buttons keep their last state.
    _editor.palettes().setPressedTemplate(nullptr);
    if (!character) return;
    _editor.chrome().setButtonEnabled(_editor.chrome().pictureButton(), canUsePictures(character));
    _editor.chrome().setButtonEnabled(_editor.chrome().soundButton(), canUseSounds(character));
    _editor.chrome().setButtonEnabled(_editor.chrome().settingsButton(), !_editor.document().attributes().lock);
}

// ---- the code panel sliding over the stage

void KDEditorSprites::onCharacterTapped(KDCharacter* character) {
    // The view state decides what a tap does: a closed panel opens, an open one closes, and a tap
    // while the panel slides is ignored.
    if (_editor.chrome().viewState() == KDEditorChrome::CodePanelClosed) {
        _editor.chrome().openCodePanel(kSlideSeconds);
    } else if (_editor.chrome().viewState() == KDEditorChrome::CodePanelOpen) {
        const bool another = character && character != _currentCharacter;
        _editor.chrome().hideCharacterPicker(kSlideSeconds);
        // Another sprite's code comes in once this one's has gone.
        if (another) {
            // openCodePanel works only from the closed state, so the reopening has to wait until
            // the slide out is over: 0.2 + 0.05 = 0.25 seconds, a little more than the slide
            // itself.
            auto* reopen = engine::Sequence::create(engine::DelayTime::create(kSlideSeconds + 0.05f),
                                                    engine::CallFunc::create([this] { _editor.chrome().openCodePanel(kSlideSeconds); }));
            reopen->setTag(kPanelSlideTag);
            _editor.runAction(reopen);
        }
    }
}

// The open code panel covers the stage, so it makes way as soon as a sprite is dragged from the
// list.
void KDEditorSprites::onCharacterDragStarted(KDCharacter*) { _editor.chrome().hideCharacterPicker(kSlideSeconds); }

// A lock or a running program refuses everyone, and after that a user above Student is let through
// even without a sprite. For a Student, several poses without manualPose refuse first. Then
// cameraEnabled decides: above 0 allows, 0 refuses, and a negative value asks whether the
// project's or the sprite's show list has a pose block.
bool KDEditorSprites::canUsePictures(KDCharacter* character) const {
    if (_editor.document().attributes().lock || _editor.run().mode() != KDRunControl::Idle) return false;
    if (userLevel() != KDUserLevel::Student) return true;
    if (!character) return false;
    if (character->poses.size() > 1 && !character->manualPose) return false;
    if (_editor.document().attributes().cameraEnabled > 0) return true;
    if (_editor.document().attributes().cameraEnabled == 0) return false;
    return _editor.document().showBlocksHasPose() || showListHasLibraryBlock(character, _editor.document().libraryCharacter(), [](const KDBlock* definition) {
               return containsPose(definition->getDefinitionId());
           });
}

// Unlike canUsePictures, this refuses a null sprite at every level. For a Student a
// recorderEnabled of 0 refuses and a positive value allows; only a negative one falls through to
// the search for sound blocks in the show lists.
bool KDEditorSprites::canUseSounds(KDCharacter* character) const {
    if (_editor.document().attributes().lock || _editor.run().mode() != KDRunControl::Idle || !character) return false;
    if (userLevel() != KDUserLevel::Student) return true;
    if (_editor.document().attributes().recorderEnabled >= 0) return _editor.document().attributes().recorderEnabled != 0;
    return _editor.document().showBlocksHasSound() || showListHasLibraryBlock(character, _editor.document().libraryCharacter(), [](const KDBlock* definition) {
               return definition->group == 5 && definition->getDefinitionId().find("Sound") != std::string::npos;
           });
}

// A cameraEnabled of 2 bars new sprites at every level, though canUsePictures accepts it for
// existing ones. A Student also needs a value above 0, so with 0 or -1 a Teacher may add a sprite
// and a Student may not.
bool KDEditorSprites::canAddSprite() const {
    return !_editor.document().attributes().lock && _editor.document().attributes().cameraEnabled != 2 && (userLevel() != KDUserLevel::Student || _editor.document().attributes().cameraEnabled > 0);
}

// ---- the sprite header

void KDEditorSprites::onPictureTapped() {
    setCurrentCharacter(_editor.document().characterList().selected, false);
    KDCharacter* sprite = _currentCharacter;
    // The permission is checked again here because the button's state dates from the last
    // setCurrentCharacter, and the run mode or the lock may have changed since then.
    if (!sprite || !canUsePictures(sprite)) return;
    KDLog("edit_character=%d(%s)", sprite->getId(), sprite->getName().c_str());
    addCharacter(sprite);
}

void KDEditorSprites::onSoundTapped() {
    setCurrentCharacter(_editor.document().characterList().selected, false);
    KDCharacter* sprite = _currentCharacter;
    if (!sprite || !canUseSounds(sprite)) return;
    KDLog("edit_sound=%d(%s)", sprite->getId(), sprite->getName().c_str());
    openSoundEditor(sprite);
}

void KDEditorSprites::openSoundEditor(KDCharacter* sprite) {
    if (!sprite) return;
    sprite->retain();
    // The shared pointer takes over the retain above, and the callback's copy keeps the sprite
    // alive through the delay even if it leaves the project meanwhile. The scene is made only when
    // the delay ends.
    std::shared_ptr<KDCharacter> edited(sprite, [](KDCharacter* held) { held->release(); });
    const std::string folder = _editor.document().soundsDirectory();
    _editor.runAction(engine::Sequence::create(engine::DelayTime::create(kEditorOpenDelay),
                                       engine::CallFunc::create([edited, folder] {
                                           engine::Scene* scene =
                                               KDScreenOpener::get().createSoundEditorScene(edited.get(), folder);
                                           if (scene) engine::Director::getInstance()->pushScene(scene);
                                       })));
}

std::vector<KDMenuItem> KDEditorSprites::spriteMenuItems(KDCharacter* sprite) const {
    std::vector<KDMenuItem> items;
    if (!sprite) return items;
    const KDUserLevel level = userLevel();
    const bool aboveStudent = level != KDUserLevel::Student;
    const bool developer = level == KDUserLevel::Developer;
    const bool movable = !sprite->noManualMove || aboveStudent;
    // The add button's visibility also governs the entries for editing the name, copying and
    // deleting, so hiding that button takes them out of the menu.
    const bool addShown = _characterPicker && _characterPicker->isAddButtonVisible();
    const bool hasFreePose = std::any_of(sprite->poses.begin(), sprite->poses.end(),
                                         [](const KDPoseImage* pose) { return pose && !pose->isProtected; });
    // A program counts as visible when its hideLevel is not above this value: one with hideLevel 1
    // counts for a Teacher or a Developer but not for a Student, and one with 2 for nobody.
    const int32_t visibleLevel = aboveStudent ? 1 : 0;
    const bool hasVisibleProgram = std::any_of(sprite->programs.begin(), sprite->programs.end(),
                                               [visibleLevel](const KDBlock* top) { return top->hideLevel <= visibleLevel; });
    const engine::Color3B red = engine::Color3B::RED;
    // The order of the rows is the order in the menu. The tag identifies an entry when it is
    // tapped, since its position shifts with the rows that are not shown, and the destructive ones
    // appear in red.
    const struct {
        const char* text;
        int tag;
        bool destructive;
        bool shown;
    } entries[] = {
        {"Edit name", kMenuEditName, false, movable && addShown},
        {"Sweep sprite", kMenuSweepSprite, false, !sprite->isStage && movable},
        {"Copy sprite", kMenuCopySprite, false, !sprite->isStage && addShown},
        {"Delete sprite", kMenuDeleteSprite, true, !sprite->isStage && addShown},
        {"Save to album", kMenuSaveToAlbum, false, (!_editor.document().projectRef()->disableShare || aboveStudent) && hasFreePose},
        {"Restore programs", kMenuRestorePrograms, true, _editor.document().characterList().findBackup(sprite->getId()) != nullptr},
        {"Align programs", kMenuAlignPrograms, false, hasVisibleProgram},
        {"Sprite Settings", kMenuSpriteSettings, false, aboveStudent},
        {"Edit show blocks", kMenuEditShowBlocks, true, aboveStudent},
        {"Change editor color", kMenuChangeEditorColor, false, inTeacherMode()},
        {"Edit tag", kMenuEditTag, false, developer},
        {"Export programs", kMenuExportPrograms, false, developer},
        {"Clear programs", kMenuClearPrograms, true, developer},
    };
    for (const auto& entry : entries) {
        if (entry.shown) items.push_back({translate(entry.text, "default"), entry.destructive ? red : kMenuText, entry.tag});
    }
    return items;
}

void KDEditorSprites::onSpriteMenuTapped() {
    KDCharacter* sprite = _currentCharacter;
    if (!sprite || !_characterPicker) return;
    _editor.document().characterList().pressedCharacter = sprite;
    KDLog("show_char_menu=%d(%s)", sprite->getId(), sprite->getName().c_str());
    std::vector<KDMenuItem> items = spriteMenuItems(sprite);
    _characterPicker->selectCharacter(sprite);
    // The sprite is selected in the list even when there is nothing to offer; only the dialog is
    // left out.
    if (items.empty()) return;
    KDCharacterPickerLayer* list = _characterPicker;
    KDDialogBox::createMenu(list->dialogParent ? list->dialogParent : &_editor, list, "", "", items,
                            [list](engine::Ref* sender) { list->onSpriteMenuItem(sender); }, items.size() > 5 ? 2 : 1,
                            engine::Size(300, 40));
}

void KDEditorSprites::clearPrograms(KDCharacter* sprite) {
    if (!sprite) return;
    const bool shown = sprite == _currentCharacter && _editor.blocks().layer();
    // The views are destroyed while the programs can still be reached through the sprite, so this
    // has to come before clearBlocks. Included programs are passed over.
    if (shown) {
        for (KDBlock* program : sprite->programs) {
            if (!program->included) program->destroyViewTree();
        }
    }
    sprite->clearBlocks(false);
    const float height = _editor.blocks().layer() ? _editor.blocks().layer()->getContentSize().height : 0;
    // The stored view is reset even when the sprite isn't on screen, so its code next opens
    // unscaled and at the top. When it is on screen, the container below gets the same scale and
    // position, which keeps the two in agreement.
    auto view = std::make_unique<KDCharacter::EditorGeometry>();
    view->scale = 1;
    view->scrollX = 0;
    view->scrollY = height;
    sprite->editorGeometry = std::move(view);
    if (!shown) return;
    _editor.blocks().layer()->contentBounds = engine::Rect(0, 0, 0, 0);
    _editor.blocks().layer()->container->setScale(1);
    _editor.blocks().layer()->container->setPosition(0, height);
    // The bounds and the scroll handler come last because they work on the container as it has
    // just been placed.
    _editor.blocks().updateBlockAreaBounds();
    _editor.blocks().onScrollingLayerScrolled(_editor.blocks().layer());
}

// ---- a sprite dragged out of the list

void KDEditorSprites::onCharacterDropped(KDCharacter* character, const engine::Vec2& worldPoint) {
    if (!character || !_editor.getStage()) return;
    KDInstance* instance = KDInstance::create(character, _editor.getStage());
    if (!instance) return;   // the clone limit: its dialog tells
    const engine::Vec2 point = _editor.getStage()->convertToNodeSpace(worldPoint);
    // The instance already exists when the drop point is tested, so a drop outside the stage has
    // to take it away again with leave.
    if (_editor.getStage()->isDraggedOut(point, point)) {
        instance->leave();
        playEffect("se/cancel.m4a");
        return;
    }
    KDLog("add_instance=%d(%s)", character->getId(), character->getName().c_str());
    instance->setPosition(point);
    // The new instance goes above the highest one so far, and never below 1: a topZ of 7 gives 8,
    // and one of -3 gives 1.
    _editor.document().setTopZ(std::max(1, _editor.document().topZ() + 1));
    instance->setZ(_editor.document().topZ());
    if (_editor.document().attributes().gridSize > 0) {
        const int32_t g = _editor.document().attributes().gridSize;
        const auto x = static_cast<int32_t>(point.x);
        const auto y = static_cast<int32_t>(point.y);
        // The point snaps to the middle of its grid cell. With a grid of 40, an x of 95 gives 95 -
        // 15 + 20 = 100, the middle of the cell from 80 to 120.
        instance->setPosition(engine::Vec2(float(x - x % g + g / 2), float(y - y % g + g / 2)));
    }
    _editor.hints().onHintEvent(2);
    // While a program runs, the drop goes out as a message to the listeners; when idle, nothing is
    // running to receive it, so the run control starts the event for this instance.
    if (_editor.run().mode() != KDRunControl::Idle) {
        KDListenerManager::getInstance()->postMessage("~onDrop", instance, {});
    } else {
        _editor.run().startInstanceEvent("~onDrop", instance);
    }
}

// ---- images, new sprites and aligned programs

void KDEditorSprites::onCharacterImagesChanged(KDCharacter* sprite, KDPoseImage* image, bool quiet) {
    if (!sprite) return;
    // A quiet change leaves the review status and both timestamps alone, but the project is still
    // saved below.
    if (image && !quiet) {
        _editor.document().dropReviewStatus();
        const int64_t now = currentTimeSeconds();
        sprite->updatedAt = static_cast<uint64_t>(now);
        image->updatedAt = now;
    }
    if (_editor.findCharacter(sprite->getId())) {
        // The loop goes over a copy, so a change to the sprite's own list while poses are set
        // can't upset it. Only instances without a pose get the first one; the others keep theirs.
        std::vector<KDInstance*> instances(sprite->instances.begin(), sprite->instances.end());
        for (KDInstance* instance : instances) {
            if (!instance->m_pose) instance->setFirstPose();
        }
        _editor.saveProject();
        return;
    }
    // A new sprite joins the project only when its picture was saved; otherwise it leaves nothing behind
    // and goes with the pose editor that holds it.
    if (image) image->updateExists();
    if (image && image->exists()) {
        KDCharacterList& characters = _editor.document().characterList();
        // The sprite joins the project's list before the picker's, because the picker's index is
        // taken from the new size: as the fourth sprite it gets 4 - 1 = 3.
        characters.addCharacter(sprite, true);
        if (_characterPicker) _characterPicker->addItem(sprite, static_cast<int32_t>(characters.items.size()) - 1);
        if (_editor.document().libraryCharacter()) sprite->addIncludedBlocks(_editor.document().libraryCharacter());
        placeOnStage(sprite);
    } else if (image) {
        image->removeFiles();
    }
    _editor.saveProject();
}

// A new sprite stands in the middle of the stage, above everything else, until it is moved.
void KDEditorSprites::placeOnStage(KDCharacter* sprite) {
    KDStage* stage = _editor.getStage();
    if (!stage) return;
    KDInstance* instance = KDInstance::create(sprite, stage);
    if (!instance) return;   // the clone limit: its dialog tells
    const engine::Size size = stage->getContentSize();
    // Unlike a sprite dropped by hand, this one is not snapped to the grid and gets no drop event.
    instance->setPosition(engine::Vec2(size.width / 2, size.height / 2));
    _editor.document().setTopZ(std::max(1, _editor.document().topZ() + 1));
    instance->setZ(_editor.document().topZ());
}

// This decides whether the picture editor is opened with pose editing, not whether it opens at
// all. A Developer passes in every case, and a Teacher unless the project is locked or
// cameraEnabled is 2. A Student needs an allowed camera and a pose block on show: with
// cameraEnabled 1 and no such block, canUsePictures can still be true while this is false.
bool KDEditorSprites::canEditPoses(KDCharacter* sprite) const {
    const KDUserLevel level = KDModelContext::get().userLevel();
    const bool student = level == KDUserLevel::Student;
    const bool mayUseCamera = !_editor.document().attributes().lock && _editor.document().attributes().cameraEnabled != 2 && (!student || _editor.document().attributes().cameraEnabled > 0);
    const bool allowed = mayUseCamera || level == KDUserLevel::Developer;
    const bool posesShown = _editor.document().showBlocksHasPose() || !student || showsBlockOfPoses(sprite, _editor.document().libraryCharacter());
    return allowed && posesShown;
}

void KDEditorSprites::addCharacter(KDCharacter* sprite) {
    if (!sprite) {
        // Despite its name this call slides out the code panel, not the sprite list.
        _editor.chrome().hideCharacterPicker(0.2f);
        int32_t id = _editor.document().characterList().nextSpriteId();
        KDLog("add_character=%d", id);
        sprite = KDCharacter::create(id, "");
        // Without manualPose, canUsePictures would refuse a Student as soon as the new sprite had
        // a second pose.
        sprite->manualPose = true;
        KDPoseImage* pose = KDPoseImage::createNew(_editor.document().charactersDirectory());
        pose->canFlipX = true;
        sprite->addPose(pose);
    }
    const std::string& directory = sprite->isStage ? _editor.document().backgroundsDirectory() : _editor.document().charactersDirectory();
    engine::Scene* editorScene = KDScreenOpener::get().createCharacterEditorScene(sprite, directory, canEditPoses(sprite));
    if (!editorScene) return;
    // The scene is made before the delay, so the callback has to hold a reference until it is
    // pushed; otherwise nothing here would keep it alive.
    std::shared_ptr<engine::Scene> opening = hold(editorScene);
    _editor.runAction(engine::Sequence::create(engine::DelayTime::create(kPoseEditorDelay), engine::CallFunc::create([opening] {
        engine::Director::getInstance()->pushScene(opening.get());
    })));
}

void KDEditorSprites::rearrangePrograms(KDCharacter* sprite) {
    if (!sprite) return;
    KDLog("rearrangePrograms: %s", sprite->getName().c_str());
    // Programs hidden from the user's level are left out of the sort and stay where they are.
    const int32_t visibleLevel = KDModelContext::get().userIsStudent() ? 0 : 1;
    std::vector<KDBlock*> programs;
    for (KDBlock* program : sprite->programs) {
        if (program->hideLevel <= visibleLevel) programs.push_back(program);
    }
    // Positions grow upwards, so the larger y comes first and the programs keep their order from
    // top to bottom. The stable sort leaves programs of equal height in the sprite's order.
    std::stable_sort(programs.begin(), programs.end(),
                     [](const KDBlock* a, const KDBlock* b) { return a->position.y > b->position.y; });
    float y = -20;
    int32_t z = 0;
    float width = 0;
    for (KDBlock* program : programs) {
        // A program whose sprite's code was never shown has not been sized yet.
        bool inRow = program->type == KDBlockType::FUNCTION || program->type == KDBlockType::VARIABLE;
        program->updateSizeTree(inRow);
        program->moveTo(engine::Vec2(20, y));
        program->hasPosition = true;
        // layout returns the z to go on from, so each program is numbered after the one before it.
        z = program->layout(z + 1);
        KDBlock* last = program->getLast();
        // The next program starts 20 below the bottom of this one's last block. If that block
        // stands at y -80 and is 40 high, the next y is -80 - 40 - 20 = -140.
        y = last->position.y - last->size.height - 20;
        width = std::max({width, program->size.width, last->size.width});
    }
    auto geometry = std::make_unique<KDCharacter::EditorGeometry>();
    geometry->scrollX = 0;
    geometry->scrollY = _editor.getContentSize().height;   // the block area is as tall as the editor
    geometry->scale = 1;
    geometry->width = width;
    geometry->height = y;
    sprite->editorGeometry = std::move(geometry);
}

void KDEditorSprites::alignProgramsAndSelect(KDCharacter* sprite) {
    const std::vector<KDCharacter*>& known = _editor.document().characterList().allCharacters;
    // The search compares addresses only, so a sprite that is no longer in the project is turned
    // away before anything reads from it.
    if (!sprite || std::find(known.begin(), known.end(), sprite) == known.end()) return;
    // The programs are arranged before the code is shown, because showing it uses the view stored
    // with the sprite, which this call replaces.
    rearrangePrograms(sprite);
    // The sprite is chosen as a tap in the sprite list chooses it: highlighted, then its code (with its
    // palette and undo history) shown.
    if (_editor.document().characterList().selected != sprite) {
        if (_characterPicker) _characterPicker->selectCharacter(sprite);
        onCharacterTapped(sprite);
    } else if (_editor.chrome().viewState() != KDEditorChrome::CodePanelOpen) {
        _editor.chrome().openCodePanel(kSlideSeconds);
    }
}
