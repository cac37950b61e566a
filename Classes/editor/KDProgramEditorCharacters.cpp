// What KDProgramEditor does for the palettes, the sprite list and the sprite header: building them, the
// current sprite the palettes and the header buttons follow, who may open the pose and sound editors or
// add a sprite, the header buttons' taps and the sprite menu's entries, a sprite dropped on the stage,
// and fitting the stage beside the code panel.
#include "editor/KDProgramEditor.h"
#include "editor/KDProjectDocument.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>

#include <nlohmann/json.hpp>

#include "editor/KDBlockPickerLayer.h"
#include "editor/KDCharacterPickerLayer.h"
#include "engine/2d/MenuItem.h"
#include "engine/2d/Scene.h"
#include "engine/actions/CallFunc.h"
#include "engine/actions/DelayTime.h"
#include "engine/actions/MoveTo.h"
#include "engine/actions/Sequence.h"
#include "engine/base/Director.h"
#include "engine/events/Touch.h"
#include "foundation/I18N.h"
#include "foundation/KDAppContext.h"
#include "foundation/KDLog.h"
#include "foundation/Settings.h"
#include "model/KDCharacter.h"
#include "model/KDInstance.h"
#include "model/KDListenerManager.h"
#include "model/KDModelContext.h"
#include "model/KDPoseImage.h"
#include "model/KDStage.h"
#include "services/KDUser.h"
#include "store/KDProjectRef.h"
#include "ui/KDButton.h"
#include "ui/KDDialogBox.h"
#include "ui/KDMenuItem.h"
#include "ui/KDScrollingLayer.h"
#include "ui/KDSoundEffects.h"

namespace {

// Connects the current sprite to the parts of the screen around its code. Selecting a sprite hands
// it to the palette and the chooser and decides which header buttons work; the code panel then
// slides in, and the stage is fitted to the room left. The state of the panel guards the slide: it
// opens only from closed, counts as moving during the animation and reaches open in the callback
// at its end. A template pulled from the palette becomes a clone in the area's units and is passed
// to pickUpBlocks, from where it is an ordinary drag. User level, lock and run mode limit what is
// offered.
constexpr float kEditorOpenDelay = 0.1f;
constexpr float kSlideSeconds = 0.2f;
constexpr int kPanelSlideTag = 2005;
constexpr int kBusyBlockCount = 100;
constexpr float kTabBarHeight = 60;
constexpr float kPullDistance = 16;
constexpr int kKeyboardShiftTag = 9801;
constexpr float kBackButtonRoom = 55;      // the sprite list's foot left to the back button
constexpr float kBackButtonRoomX = 27.5f;  // at most this much room beside the frame: no side space
constexpr int kApplyForThisSprite = 1149;
constexpr int kApplyForAllSprites = 1150;
const engine::Color3B kMenuText(30, 40, 34);
// The block area's grid lines: the vertical ones tagged from 100, the horizontal ones from 200.
constexpr int kFirstVerticalLineTag = 100;
constexpr int kFirstHorizontalLineTag = 200;
constexpr int kGridLineCount = 11;

KDUserLevel userLevel() { return KDModelContext::get().userLevel(); }

// Matches the two spellings anywhere in the id; one written in capitals throughout is not found.
bool containsPose(const std::string& id) {
    return id.find("Pose") != std::string::npos || id.find("pose") != std::string::npos;
}

// Whether a block of the sprite's show list has a library definition that passes the test.
template <class Test>
bool showListHasLibraryBlock(KDCharacter* sprite, KDCharacter* library, Test test) {
    if (!sprite || !library) return false;
    for (KDBlock* shown : sprite->showBlocks) {
        // The test sees the library's definition with the same id, not the sprite's own block, and
        // shown blocks unknown to the library are passed over.
        KDBlock* definition = library->findDefinition(shown->definitionId);
        if (definition && test(definition)) return true;
    }
    return false;
}

// The teacher mode of the sprite menu: the user's teacher grant, else the setting.
bool inTeacherMode() {
    KDUser* user = KDAppContext::get().getCurrentUser();
    const int32_t grant = user ? user->serverLevel : 0;
    // A negative grant overrules the setting: with the setting at 1, a grant of 0 gives teacher
    // mode, while -1 does not.
    return grant > 0 || (grant == 0 && Settings::getInstance()->teacherMode > 0);
}

}  // namespace

// ---- building

void KDProgramEditor::createCharacterPicker() {
    // Building again is harmless: an existing list is kept.
    if (characterPicker) return;
    const engine::Size size = getContentSize();
    characterPicker = KDCharacterPickerLayer::create(_document->characterList(), engine::Size(80, size.height), frameLayer,
                                                     contentLayer ? contentLayer : this, 15);
    if (!characterPicker) return;
    characterPicker->delegate = this;
    addChild(characterPicker, 3);
    placeCharacterPicker(size.height);
    // The sprite menu later reads the visibility of this "+" to decide about renaming, copying and
    // deleting.
    characterPicker->setAddButtonVisible(canAddSprite());
}

void KDProgramEditor::placeCharacterPicker(float editorHeight) {
    if (!characterPicker) return;
    // Without free space at the window's sides the back button stands over the list's foot: the list
    // ends above it, so that its last entry, the "+", can be scrolled into reach.
    const float frameX = frameLayer ? frameLayer->getPositionX() : 0;
    const float room = frameX <= kBackButtonRoomX ? kBackButtonRoom : 0;
    const float oldHeight = characterPicker->getContentSize().height;
    // For an editor 640 high with the frame at x 0, the list gets 585 and starts at 55. Without
    // the room it would fill the full 640.
    const float height = std::max(0.0f, editorHeight - room);
    characterPicker->setContentSize(engine::Size(characterPicker->getContentSize().width, height));
    // Heights count from the bottom, so the content moves by the change in height to keep the same
    // entries at the top of the list.
    characterPicker->container->setPositionY(characterPicker->container->getPositionY() + height - oldHeight);
    characterPicker->scrollBy(engine::Vec2::ZERO, 0);
    characterPicker->setPositionY(room);
}

void KDProgramEditor::createPalettes(engine::Node* parent, float height) {
    if (palette || !parent) return;
    // A student gets the palette alone. Other levels also get the hidden chooser, in which the
    // list of shown blocks is edited.
    const bool student = userLevel() == KDUserLevel::Student;
    palette = KDBlockPickerLayer::create(this, engine::Size(264, height), false);
    if (!palette) return;
    parent->addChild(palette, 101);
    // Without a list in the document, the palette keeps its own choice of blocks.
    if (const nlohmann::json* shown = _document->showBlocks()) palette->setAllowedIds(*shown);
    // The chooser is checked at the time of the call, as it is created after this handler or, for
    // students, not at all.
    palette->onGroupSelected = [this](KDBlock::Group group) {
        if (!chooser) return;
        chooser->selectedGroup = KDBlockPickerLayer::tabGroup(group);
        chooser->rebuild(true);
    };
    if (student) return;
    palette->mode = static_cast<int32_t>(userLevel());
    chooser = KDBlockPickerLayer::create(this, engine::Size(400, height), true);
    if (!chooser) return;
    chooser->setPosition(289, 0);
    chooser->setVisible(false);
    parent->addChild(chooser, 101);
    if (const nlohmann::json* shown = _document->showBlocks()) chooser->setAllowedIds(*shown);
    // Palette and chooser keep the same tab selected: each handler passes the group to the other
    // one, and the chooser is rebuilt in both cases.
    chooser->onGroupSelected = [this](KDBlock::Group group) {
        if (palette) palette->selectedGroup = KDBlockPickerLayer::tabGroup(group);
        chooser->rebuild(true);
    };
    // Applying first asks for the scope; onShowBlocksApplyMenu tells the two answers apart by
    // their tags.
    chooser->onApply = [this] {
        const std::vector<KDMenuItem> items{{translate("For this sprite"), kMenuText, kApplyForThisSprite, nullptr},
                                            {translate("For all sprites"), kMenuText, kApplyForAllSprites, nullptr}};
        KDDialogBox::createMenu(frameLayer ? frameLayer : this, this, "", "", items,
                                [this](engine::Ref* sender) { onShowBlocksApplyMenu(sender); }, 1,
                                engine::Size(300, 40));
    };
    chooser->updateLayout();
}

// The palettes have to exist before their list can report to this editor. That link brings touches
// on the palette into the same touch methods as the block area, where isPaletteList separates
// them.
void KDProgramEditor::createSpriteChrome() {
    createCharacterPicker();
    if (codePanel) createPalettes(codePanel, codePanel->getContentSize().height - kTabBarHeight);
    if (palette) palette->getBlockList()->delegate = this;
    if (pictureButton) pictureButton->setCallback([this](KDButton*) { onPictureTapped(); });
    if (soundButton) soundButton->setCallback([this](KDButton*) { onSoundTapped(); });
    if (settingsButton) settingsButton->setCallback([this](KDButton*) { onSpriteMenuTapped(); });
    if (codePanel) fitStage(codePanel->getContentSize());
}

// ---- the current sprite

void KDProgramEditor::setCurrentCharacter(KDCharacter* character, bool force) {
    // Callers may repeat the same sprite at no cost; force refreshes palettes and buttons for an
    // unchanged one, for instance after its rights have changed.
    if (character == currentCharacter && !force) return;
    currentCharacter = character;
    if (palette) palette->setCharacter(character, false);
    if (chooser) chooser->setCharacter(character, true);
    // The pressed template comes from the palette's candidates for the sprite shown so far, so it
    // must not survive the change.
    pressedTemplate = nullptr;
    // With no sprite the palettes are emptied of theirs, but the header buttons keep their last
    // state.
    if (!character) return;
    setButtonEnabled(pictureButton, canUsePictures(character));
    setButtonEnabled(soundButton, canUseSounds(character));
    setButtonEnabled(settingsButton, !_document->attributes().lock);
}

// ---- the code panel sliding over the stage

void KDProgramEditor::onCharacterTapped(KDCharacter* character) {
    // A tap while the panel is moving matches neither branch and is ignored. With the panel open,
    // a tap closes it, and a tap on another sprite also opens that one's code.
    if (viewState == CodePanelClosed) {
        openCodePanel(kSlideSeconds);
    } else if (viewState == CodePanelOpen) {
        const bool another = character && character != currentCharacter;
        hideCharacterPicker(kSlideSeconds);
        // Another sprite's code comes in once this one's has gone.
        if (another) {
            // The wait is 0.25 s, a little longer than the slide of 0.2 s, because openCodePanel
            // refuses to work until the panel counts as closed.
            auto* reopen = engine::Sequence::create(engine::DelayTime::create(kSlideSeconds + 0.05f),
                                                    engine::CallFunc::create([this] { openCodePanel(kSlideSeconds); }));
            reopen->setTag(kPanelSlideTag);
            runAction(reopen);
        }
    }
}

void KDProgramEditor::openCodePanel(float duration) {
    // The list's selection decides which sprite is opened, not currentCharacter, which may still
    // be the previous one.
    KDCharacter* selected = _document->characterList().selected;
    if (!selected) {
        KDLog("No character selected");
        return;
    }
    if (viewState != CodePanelClosed || !codePanel) return;
    setCurrentCharacter(selected, false);
    KDLog("program_character=%d(%s)", selected->getId(), selected->getName().c_str());
    // Students see programs of hide level 0, other levels also those of level 1. Programs above
    // that are not counted, as they are not shown.
    const int32_t visibleLevel = userLevel() == KDUserLevel::Student ? 0 : 1;
    int32_t blocks = 0;
    for (KDBlock* top : selected->programs) {
        if (top->hideLevel > visibleLevel) continue;
        blocks += 1 + KDBlock::countBlocks(top->children) + KDBlock::countBlocks(top->elses) +
                  KDBlock::countBlocks(top->next);
        // Counting stops as soon as the total passes 100, since the exact number no longer
        // matters: 100 blocks open directly, 101 show the loading sign first.
        if (blocks <= kBusyBlockCount) continue;
        showBusy(translate("Loading"));
        // The short delay lets a frame with the loading sign be drawn before building the blocks
        // holds up the screen.
        auto* later = engine::Sequence::create(engine::DelayTime::create(0.01f),
                                               engine::CallFunc::create([this, duration] { showCodePanel(duration); }));
        later->setTag(kPanelSlideTag);
        runAction(later);
        return;
    }
    showCodePanel(duration);
}

// Builds the code before the slide begins, so the panel comes in already filled. The state is open
// only once the slide's callback has run; until then further taps and openings are refused.
void KDProgramEditor::showCodePanel(float duration) {
    if (!codePanel || !currentCharacter) return;
    showCharacterCode(currentCharacter);
    // The palette gets no width when the document is locked, or when it is scrapped and has no
    // stars.
    if (palette && ((_document->attributes().scrapped && _document->attributes().star <= 0) || _document->attributes().lock)) palette->setVisibleWidth(0);
    if (titlePanel) titlePanel->setVisible(false);
    viewState = CodePanelMoving;
    // A slide still running would pull against the new one and call its own end, so it is stopped
    // by tag.
    codePanel->stopAllActionsByTag(kPanelSlideTag);
    auto* slide = engine::Sequence::create(engine::MoveTo::create(duration, engine::Vec2(0, 0)),
                                           engine::CallFunc::create([this] { onCodePanelShown(); }));
    slide->setTag(kPanelSlideTag);
    codePanel->runAction(slide);
}

// Ends the slide. The stage is fitted to the block area while nothing runs, to the whole editor in
// a full run without tap to play, and to the code panel otherwise.
void KDProgramEditor::onCodePanelShown() {
    viewState = CodePanelOpen;
    if (blockArea) onScrollingLayerScrolled(blockArea);
    if (runMode == Idle && blockArea) {
        fitStage(blockArea->getContentSize());
    } else if (runMode == FullRun && _document->attributes().tapBlockToPlay == 0) {
        fitStageToEditor();
    } else if (codePanel) {
        fitStage(codePanel->getContentSize());
    }
    if (codePanel) codePanel->setPosition(0, 0);
    // Takes down the loading sign of a large program; smaller ones arrive here without it.
    hideBusy();
}

void KDProgramEditor::onCharacterDragStarted(KDCharacter*) { hideCharacterPicker(kSlideSeconds); }

// ---- templates pulled out of the palette

bool KDProgramEditor::isPaletteList(const KDScrollingLayer* layer) const {
    return palette && layer && layer == palette->getBlockList();
}

// Only remembers what was pressed. The result is false in all cases, so the list can still scroll,
// and the next moves decide between a scroll and a pull.
bool KDProgramEditor::onPaletteTouchBegan(engine::Touch* touch) {
    pressedTemplate = nullptr;
    if (!palette || !touch || _document->attributes().lock || draggedBlock || !palette->containsTouch(touch)) return false;
    KDScrollingLayer* list = palette->getBlockList();
    // Candidates are placed in the list's container, so the touch is converted to its units, which
    // include the scrolling.
    pressedTemplate = KDBlock::findBlockAt(palette->candidates, list->container->convertTouchToNodeSpace(touch), true);
    // A New template is not dragged: the one of a kind of definition opens the definition dialog.
    if (pressedTemplate && pressedTemplate->type == KDBlockType::NEW && !isChooserVisible()) {
        // A result of NEW means that the id names no kind of definition; the press is then dropped
        // without a dialog.
        const KDBlockType kind = definitionKindOf(pressedTemplate->definitionId);
        pressedTemplate = nullptr;
        if (kind != KDBlockType::NEW) newDefinition(kind);
    }
    return false;   // the list may still scroll
}

bool KDProgramEditor::onPaletteTouchMoved(engine::Touch* touch) {
    KDBlock* pressed = pressedTemplate;
    KDCharacter* sprite = currentCharacter;
    // The press may have been cleared by a change of sprite or by an earlier move, so it is
    // checked again here.
    if (!pressed || !touch || !sprite || !blockArea || !dragLayer || draggedBlock) return false;
    const engine::Vec2 moved = touch->getLocation() - touch->getStartLocation();
    // A pull goes more than 16 units sideways while staying under 16 up or down. (20, 5) takes the
    // template out, (10, 5) waits for more, and (10, 20) counts as a scroll and drops the press
    // for the rest of the touch.
    if (std::fabs(moved.x) <= kPullDistance || std::fabs(moved.y) >= kPullDistance) {
        if (std::fabs(moved.y) >= kPullDistance) pressedTemplate = nullptr;   // a scroll of the list
        return false;
    }
    pressedTemplate = nullptr;
    // The template itself stays in the palette for the next pull.
    KDBlock* copy = KDBlock::cloneTree(pressed);
    const bool inRow = copy->type == KDBlockType::FUNCTION || copy->type == KDBlockType::VARIABLE;
    copy->updateSizeTree(inRow);
    // pickUpBlocks reads positions in the block area's units and converts them to the drag layer.
    // The template's place is therefore carried over through world space, and the copy appears
    // right over it.
    const engine::Vec2 world = palette->getBlockList()->container->convertToWorldSpace(pressed->position);
    copy->position = blockArea->container->convertToNodeSpace(world);
    copy->hasPosition = true;
    // The copy is the child's own: the library's hide level and mark stay with the template, or the
    // program would be hidden from its maker and left out of the saved document.
    KDBlock::walk(copy, [sprite](KDBlock* block) {
        block->hideLevel = 0;
        block->included = false;
        // The ids have to exist before the pick-up, which stores the chain in the undo record by
        // them.
        sprite->registerProgramId(block);
        return false;
    });
    KDLog("palette_pick=%s", copy->definitionId.c_str());
    // The drag starts at the finger's present place; otherwise the first move would add the
    // distance already pulled.
    touchStartPoint = lastTouchPoint = dragLayer->convertToNodeSpace(touch->getLocation());
    return pickUpBlocks(copy, nullptr, nullptr);
}

// Levels above student need only an unlocked, idle project. For a student, several poses without
// manualPose rule it out, then the camera setting decides: above 0 allows, 0 forbids, and a
// negative value leaves it to whether a pose block is among the shown ones.
bool KDProgramEditor::canUsePictures(KDCharacter* character) const {
    if (_document->attributes().lock || runMode != Idle) return false;
    if (userLevel() != KDUserLevel::Student) return true;
    if (!character) return false;
    if (character->poses.size() > 1 && !character->manualPose) return false;
    if (_document->attributes().cameraEnabled > 0) return true;
    if (_document->attributes().cameraEnabled == 0) return false;
    return _document->showBlocksHasPose() || showListHasLibraryBlock(character, _document->libraryCharacter(), [](const KDBlock* definition) {
               return containsPose(definition->definitionId);
           });
}

// Unlike the pictures, sounds need a sprite at every level. For a student a recorder setting of 0
// or more decides by itself; a negative one asks whether a sound block is shown.
bool KDProgramEditor::canUseSounds(KDCharacter* character) const {
    if (_document->attributes().lock || runMode != Idle || !character) return false;
    if (userLevel() != KDUserLevel::Student) return true;
    if (_document->attributes().recorderEnabled >= 0) return _document->attributes().recorderEnabled != 0;
    return _document->showBlocksHasSound() || showListHasLibraryBlock(character, _document->libraryCharacter(), [](const KDBlock* definition) {
               return definition->group == 5 && definition->definitionId.find("Sound") != std::string::npos;
           });
}

// A camera setting of 2 stops everyone. With 1 a student may add sprites; with 0 or a negative
// value only the levels above may.
bool KDProgramEditor::canAddSprite() const {
    return !_document->attributes().lock && _document->attributes().cameraEnabled != 2 && (userLevel() != KDUserLevel::Student || _document->attributes().cameraEnabled > 0);
}

// ---- the sprite header

void KDProgramEditor::onPictureTapped() {
    // The list's selection may have changed since the buttons were set, so the current sprite
    // follows it first, and the right to edit is then checked for that sprite.
    setCurrentCharacter(_document->characterList().selected, false);
    KDCharacter* sprite = currentCharacter;
    if (!sprite || !canUsePictures(sprite)) return;
    KDLog("edit_character=%d(%s)", sprite->getId(), sprite->getName().c_str());
    addCharacter(sprite);
}

void KDProgramEditor::onSoundTapped() {
    setCurrentCharacter(_document->characterList().selected, false);
    KDCharacter* sprite = currentCharacter;
    if (!sprite || !canUseSounds(sprite)) return;
    KDLog("edit_sound=%d(%s)", sprite->getId(), sprite->getName().c_str());
    openSoundEditor(sprite);
}

void KDProgramEditor::openSoundEditor(KDCharacter* sprite) {
    if (!sprite) return;
    sprite->retain();
    // The callback can be copied, and all copies share this one reference. It is released with the
    // last copy, whether the editor was opened or the action was dropped before it ran.
    std::shared_ptr<KDCharacter> edited(sprite, [](KDCharacter* held) { held->release(); });
    const std::string folder = _document->soundsDirectory();
    runAction(engine::Sequence::create(engine::DelayTime::create(kEditorOpenDelay),
                                       engine::CallFunc::create([edited, folder] {
                                           engine::Scene* scene =
                                               KDAppContext::get().createSoundEditorScene(edited.get(), folder);
                                           if (scene) engine::Director::getInstance()->pushScene(scene);
                                       })));
}

std::vector<KDMenuItem> KDProgramEditor::spriteMenuItems(KDCharacter* sprite) const {
    std::vector<KDMenuItem> items;
    if (!sprite) return items;
    const KDUserLevel level = userLevel();
    const bool aboveStudent = level != KDUserLevel::Student;
    const bool developer = level == KDUserLevel::Developer;
    const bool movable = !sprite->noManualMove || aboveStudent;
    // Without a sprite list there is no "+", and the entries that depend on it are left out.
    const bool addShown = characterPicker && characterPicker->isAddButtonVisible();
    const bool hasFreePose = std::any_of(sprite->poses.begin(), sprite->poses.end(),
                                         [](const KDPoseImage* pose) { return pose && !pose->isProtected; });
    const int32_t visibleLevel = aboveStudent ? 1 : 0;
    const bool hasVisibleProgram = std::any_of(sprite->programs.begin(), sprite->programs.end(),
                                               [visibleLevel](const KDBlock* top) { return top->hideLevel <= visibleLevel; });
    const engine::Color3B red = engine::Color3B::RED;
    // The table keeps the order of the menu, and each row carries its own condition. A stage
    // sprite loses sweeping, copying and deleting but can still be renamed; a pose that is not
    // protected is needed to save to the album.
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
        {"Save to album", kMenuSaveToAlbum, false, (!_document->projectRef()->disableShare || aboveStudent) && hasFreePose},
        {"Restore programs", kMenuRestorePrograms, true, _document->characterList().findBackup(sprite->getId()) != nullptr},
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

void KDProgramEditor::onSpriteMenuTapped() {
    KDCharacter* sprite = currentCharacter;
    if (!sprite || !characterPicker) return;
    // The menu's handler gets nothing but the tapped item, so the list has to know beforehand
    // which sprite is meant.
    _document->characterList().pressedCharacter = sprite;
    KDLog("show_char_menu=%d(%s)", sprite->getId(), sprite->getName().c_str());
    std::vector<KDMenuItem> items = spriteMenuItems(sprite);
    // The sprite is selected even if no entry remains and no menu opens.
    characterPicker->selectCharacter(sprite);
    if (items.empty()) return;
    KDCharacterPickerLayer* list = characterPicker;
    KDDialogBox::createMenu(list->dialogParent ? list->dialogParent : this, list, "", "", items,
                            [list](engine::Ref* sender) { list->onSpriteMenuItem(sender); }, items.size() > 5 ? 2 : 1,
                            engine::Size(300, 40));
}

// ---- the chooser's list applied

bool KDProgramEditor::isChooserVisible() const { return chooser && chooser->isVisible(); }

void KDProgramEditor::onShowBlocksApplyMenu(engine::Ref* sender) {
    KDDialogBox* dialog = nullptr;
    {
        // The guard ends with this inner block. Closing takes the same lock, and as a std::mutex
        // cannot be locked twice by one thread, calling it inside would hang.
        std::lock_guard<std::mutex> guard(openDialogsMutex);
        if (!openDialogs.empty()) dialog = openDialogs.back();
    }
    // Closing takes the dialog out of the list under the same lock.
    if (dialog) dialog->close(0);
    auto* item = dynamic_cast<engine::MenuItem*>(sender);
    if (!item || !chooser) return;
    const int tag = item->getTag();
    if (tag == kApplyForThisSprite && currentCharacter) {
        playEffect("se/put.m4a");
        currentCharacter->showBlocks.clear();
        for (KDBlock* shown : chooser->showList) {
            // The sprite's list holds its own definitions, found by id; blocks it has no
            // definition for are skipped.
            if (KDBlock* definition = currentCharacter->findDefinition(shown->definitionId)) {
                currentCharacter->showBlocks.push_back(definition);
            }
        }
    } else if (tag == kApplyForAllSprites) {
        playEffect("se/put.m4a");
        nlohmann::json ids = nlohmann::json::array();
        for (KDBlock* shown : chooser->showList) ids.push_back(shown->definitionId);
        // An empty choice for all sprites means the full set allowed to the user, not a palette
        // without blocks.
        if (ids.empty()) {
            for (const std::string& id : KDProjectDocument::allowedBlockIdsForUser()) ids.push_back(id);
        }
        _document->setShowBlocks(ids);
        chooser->setAllowedIds(ids);
    } else {
        return;
    }
    // Reached only after a list was applied. A project that came from a lesson then names itself
    // as its original.
    if (_document->projectRef()->originalProjectId > 0 && _document->projectRef()->isFromLesson()) _document->projectRef()->originalProjectId = _document->projectRef()->id;
}

// ---- the sprite menu's actions on the screen

void KDProgramEditor::showChooserForEditing() {
    if (!chooser) return;
    if (undoButton) undoButton->setVisible(false);
    if (redoButton) redoButton->setVisible(false);
    // Does nothing if the panel is already open, so the chooser can be shown from either state.
    openCodePanel(kSlideSeconds);
    chooser->setVisible(true);
    // Laid out once visible, and the palette after it, so that both fit the changed screen.
    chooser->updateLayout();
    if (palette) palette->updateLayout();
}

void KDProgramEditor::toggleEditorColor() {
    if (!blockArea) return;
    // Read once before the loops, since the first line switched would already change the answer.
    const bool gridShown = isGridVisible();
    for (int first : {kFirstVerticalLineTag, kFirstHorizontalLineTag}) {
        for (int i = 0; i < kGridLineCount; ++i) {
            if (engine::Node* line = blockArea->container->getChildByTag(first + i)) line->setVisible(!gridShown);
        }
    }
    // The two looks belong together: without the grid the background is an opaque light grey, with
    // it a half transparent black.
    blockArea->setBackgroundColor(gridShown ? engine::Color4B(237, 237, 237, 255) : engine::Color4B(0, 0, 0, 128));
}

void KDProgramEditor::clearPrograms(KDCharacter* sprite) {
    if (!sprite) return;
    const bool shown = sprite == currentCharacter && blockArea;
    // The views go first, while the programs can still be listed. Programs marked as included keep
    // theirs.
    if (shown) {
        for (KDBlock* program : sprite->programs) {
            if (!program->included) program->destroyViewTree();
        }
    }
    sprite->clearBlocks(false);
    const float height = blockArea ? blockArea->getContentSize().height : 0;
    // The sprite remembers the view it starts from: no zoom, with the origin at the area's upper
    // left corner. As y grows upward, that corner lies at the area's height.
    auto view = std::make_unique<KDCharacter::EditorGeometry>();
    view->scale = 1;
    view->scrollX = 0;
    view->scrollY = height;
    sprite->editorGeometry = std::move(view);
    if (!shown) return;
    // The bounds are computed from the old ones and would shrink no further than their loops
    // allow, so they start from nothing. An empty area then gets 1600 by 1600.
    blockArea->contentBounds = engine::Rect(0, 0, 0, 0);
    blockArea->container->setScale(1);
    blockArea->container->setPosition(0, height);
    updateBlockAreaBounds();
    onScrollingLayerScrolled(blockArea);
}

// ---- a sprite dragged out of the list

void KDProgramEditor::onCharacterDropped(KDCharacter* character, const engine::Vec2& worldPoint) {
    if (!character || !stage) return;
    // The instance is made first and has to leave again if the drop lies off the stage.
    KDInstance* instance = KDInstance::create(character, stage);
    if (!instance) return;   // the clone limit: its dialog tells
    const engine::Vec2 point = stage->convertToNodeSpace(worldPoint);
    if (stage->isDraggedOut(point, point)) {
        instance->leave();
        playEffect("se/cancel.m4a");
        return;
    }
    KDLog("add_instance=%d(%s)", character->getId(), character->getName().c_str());
    instance->setPosition(point);
    // Each dropped sprite goes to the front, on a z of at least 1: after a top of 4 it gets 5,
    // after one of -3 it gets 1.
    _document->setTopZ(std::max(1, _document->topZ() + 1));
    instance->setZ(_document->topZ());
    if (_document->attributes().gridSize > 0) {
        // Snaps to the middle of a grid cell. With a grid of 40, (95, 130) falls in the cell
        // starting at (80, 120) and moves to (100, 140).
        const int32_t g = _document->attributes().gridSize;
        const auto x = static_cast<int32_t>(point.x);
        const auto y = static_cast<int32_t>(point.y);
        instance->setPosition(engine::Vec2(float(x - x % g + g / 2), float(y - y % g + g / 2)));
    }
    // In a running project the listeners are told through the message queue; while idle only this
    // instance's event is started.
    if (runMode != Idle) {
        KDListenerManager::getInstance()->postMessage("~onDrop", instance, {});
    } else {
        startInstanceEvent("~onDrop", instance);
    }
}

// ---- the stage beside the code panel

void KDProgramEditor::fitStage(const engine::Size& area) {
    // Uses the smaller of the two ratios, so the whole stage fits, and places it at the editor's
    // right edge, centred in height. A stage of 960 by 640 in an area of 480 by 640 gets 0.5; in
    // an editor of 1136 by 640 it then stands at (656, 160).
    if (!stage) return;
    const engine::Size stageSize = stage->getContentSize();
    // A stage without a size keeps a ratio of 1 instead of dividing by zero.
    const float sx = stageSize.width > 0 ? area.width / stageSize.width : 1;
    const float sy = stageSize.height > 0 ? area.height / stageSize.height : 1;
    const float scale = std::min(sx, sy);
    stage->setScale(scale);
    const engine::Size size = getContentSize();
    const engine::Vec2 target(size.width - stageSize.width * scale, (size.height - stageSize.height * scale) / 2);
    // While the keyboard's shift is still moving the stage, a position set now would be
    // overwritten, so the move follows 0.1 s later.
    if (stage->getActionByTag(kKeyboardShiftTag)) {
        stage->runAction(engine::Sequence::create(engine::DelayTime::create(0.1f), engine::MoveTo::create(0, target)));
    } else {
        stage->setPosition(target);
    }
}

// Like fitStage but measured against the whole editor and centred both ways: a stage of 960 by 640
// in an editor of 1136 by 640 keeps its size and starts at x 88.
void KDProgramEditor::fitStageToEditor() {
    if (!stage) return;
    const engine::Size stageSize = stage->getContentSize();
    const engine::Size size = getContentSize();
    const float sx = stageSize.width > 0 ? size.width / stageSize.width : 1;
    const float sy = stageSize.height > 0 ? size.height / stageSize.height : 1;
    const float scale = std::min(sx, sy);
    stage->setScale(scale);
    stage->setPosition((size.width - stageSize.width * scale) / 2, (size.height - stageSize.height * scale) / 2);
}
