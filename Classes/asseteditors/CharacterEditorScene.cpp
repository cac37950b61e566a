/*
 * Runs the pose tabs of one character: init builds the strip, makes a tab for each pose and hooks
 * the strip's callbacks to the scene's methods. The character's pose list is the state they share;
 * reordering and deleting rebuild it, move the affected instances to another pose and then report
 * the change. Selecting or adding a tab first saves a modified picture. That save ends later,
 * through the editor's savedCallback, which then lays out the tabs or presses "+" again.
 */
#include "asseteditors/CharacterEditorScene.h"

#include <algorithm>

#include "asseteditors/CharacterEditorLayer.h"
#include "asseteditors/KDAssetTabs.h"
#include "asseteditors/KDCharacterEditor.h"
#include "asseteditors/KDPictureEditor.h"
#include "asseteditors/KDPoseTabItem.h"
#include "editor/KDProgramEditor.h"
#include "editor/KodaraScene.h"
#include "engine/2d/LayerColor.h"
#include "engine/2d/Scene.h"
#include "engine/2d/Sprite.h"
#include "engine/base/Director.h"
#include "engine/base/Scheduler.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListenerTouchOneByOne.h"
#include "engine/events/Touch.h"
#include "foundation/I18N.h"
#include "foundation/KDAppContext.h"
#include "foundation/KDGlobals.h"
#include "model/KDCharacter.h"
#include "model/KDInstance.h"
#include "model/KDPoseImage.h"
#include "platform/KDMovieDelegate.h"
#include "platform/KDMovieListeners.h"
#include "platform/PlatformFunctions.h"
#include "ui/KDButton.h"
#include "ui/KDDialogBox.h"
#include "ui/KDMenuItem.h"
#include "ui/KDScrollingLayer.h"
#include "ui/KDSpriteUtils.h"
#include "ui/KDTabLayer.h"

using engine::Node;
using engine::Size;
using engine::Vec2;

namespace {

constexpr int kCornerPictureTag = 1000;
constexpr int kYesTag = 1322;
constexpr int kNoTag = 1323;

}  // namespace

CharacterEditorScene::CharacterEditorScene(KDCharacter* edited, const std::string& folder, bool posesEditable)
    : character(edited), directory(folder), poseEditingAllowed(posesEditable) {
    if (character) character->retain();
}

CharacterEditorScene::~CharacterEditorScene() {
    // The listener's callbacks capture this scene, so it is taken out before the scene is gone.
    if (touchListener) getEventDispatcher()->removeEventListener(touchListener);
    if (character) character->release();
}

engine::Scene* CharacterEditorScene::createScene(KDCharacter* character, const std::string& directory,
                                                 bool poseEditingAllowed) {
    return wrapInScene(new CharacterEditorScene(character, directory, poseEditingAllowed));
}

const char* CharacterEditorScene::getSceneName() const { return "CharacterEditorScene"; }

bool CharacterEditorScene::init() {
    const Size design = getWindowSize();
    // A screen that cannot build its strip stays without tabs.
    if (!initWithSize(design)) return true;
    if (!hintButton) createHintButton();
    if (hintButton) hintButton->setCallback([this](KDButton*) { showHelp(); });

    // The margin and the corner square follow from the tab size: a window 400 high gives tabs of
    // 60, a margin of 12 and a corner of 70; one 720 high gives 80, 16 and 90.
    const float tabSize = design.height < 460 ? 60 : 80;
    tabLayer = KDTabLayer::create(contentLayer->getContentSize(), tabSize);
    if (!tabLayer) return true;
    addBackButton([this] { goBack(); });
    tabLayer->tabMargin = tabSize * 0.2f;

    KDScrollingLayer* strip = tabLayer->scrollLayer;
    const float corner = tabSize + 10;
    cornerNode = Node::create();
    cornerNode->setContentSize(Size(corner, corner));
    cornerNode->setPosition(strip->getPosition() + Vec2(0, -10));
    // The high local order draws the corner above the strip, so tabs that reach under it are
    // covered.
    tabLayer->addChild(cornerNode, strip->getLocalZOrder() + 1000);
    if (engine::Sprite* back = createSprite("kuvo_button_white.png")) {
        // For a corner of 90 the background is drawn 110 wide. Its lower right corner is the
        // anchor, so it sticks out 20 beyond the square's left edge.
        back->setScale((corner + 20) / back->getContentSize().width);
        back->setAnchorPoint(Vec2(1, 0));
        back->setPosition(corner, 0);
        cornerNode->addChild(back);
    }
    strip->setContentSize(Size(design.width - corner, tabSize));
    strip->setPosition(strip->getPosition() + Vec2(10, 0));
    // Adding, moving or deleting a tab can change which pose comes first, so the corner is drawn
    // again after a layout. The callback is set before the layoutTabs call below so that the first
    // layout is covered too.
    tabLayer->onTabsLaidOut = [this](KDTabItem*) { refreshCorner(); };

    tabLayer->setColor(engine::Color3B(220, 220, 220));
    if (poseEditingAllowed) tabLayer->setAddButton([this] { return addPose(); });

    if (character) {
        // A character without poses gets a new one here, so that the strip has a tab to show.
        if (character->poses.empty()) {
            KDPoseImage* pose = KDPoseImage::createNew(directory);
            pose->updateExists();
            character->addPose(pose);
        }
        for (KDPoseImage* pose : character->poses) tabLayer->addTab(makeItem(pose));
    }
    tabLayer->onTabsReordered = [this](const std::vector<KDTabItem*>& items) { reorderTabs(items); };
    tabLayer->onTabSelected = [this](KDTabItem* item) { return selectTab(item); };
    tabLayer->layoutTabs();
    contentLayer->addChild(tabLayer);

    touchListener = engine::EventListenerTouchOneByOne::create();
    // Only a touch that begins on the shown editor is claimed, and onTouchEnded comes only for
    // claimed touches. A tap on the strip therefore does not end the delete mode through this
    // listener.
    touchListener->onTouchBegan = [this](engine::Touch* touch, engine::Event*) {
        return tabLayer && tabLayer->currentContent && isTouchInside(tabLayer->currentContent, touch);
    };
    touchListener->onTouchEnded = [this](engine::Touch*, engine::Event*) {
        // A tap in the editor area ends the delete mode as "+" does then.
        if (tabLayer && tabLayer->tabMode == KDTabLayer::EDIT_MODE) tabLayer->onAddButtonTapped();
    };
    getEventDispatcher()->addEventListenerWithSceneGraphPriority(touchListener, this);
    return true;
}

KDPoseTabItem* CharacterEditorScene::makeItem(KDPoseImage* pose) {
    return new KDPoseTabItem(character, pose, tabLayer, frameLayer,
                             [this](KDPoseTabItem* item) { deletePose(item); });
}

// Null when there is no strip, when no page is shown or when the page is not a pose editor. The
// callers take null as "nothing to save".
CharacterEditorLayer* CharacterEditorScene::currentEditor() const {
    return tabLayer ? dynamic_cast<CharacterEditorLayer*>(tabLayer->currentContent) : nullptr;
}

void CharacterEditorScene::refreshCorner() {
    if (!cornerNode) return;
    // The old picture goes first, even if no new one can be made: an empty square is right when
    // the character has no poses, while a stale picture would show a pose that is no longer first.
    cornerNode->removeChildByTag(kCornerPictureTag);
    if (!character || character->poses.empty()) return;
    const Size& corner = cornerNode->getContentSize();
    engine::Sprite* picture = character->poses.front()->createThumbnail(corner.width * 0.6f, corner.height * 0.6f);
    if (!picture) return;
    picture->setTag(kCornerPictureTag);
    // For a corner of 90 the thumbnail is asked for at 54 by 54 and placed at 40, 50, which is 5
    // left of and 5 above the middle.
    picture->setPosition(corner.width / 2 - 5, corner.height / 2 + 5);
    cornerNode->addChild(picture);
}

// Saves the page that is still shown, whichever tab is passed in. False means that a save has
// started and that the tabs are laid out when it ends; true means that there was nothing to wait
// for.
bool CharacterEditorScene::selectTab(KDTabItem*) {
    CharacterEditorLayer* editor = currentEditor();
    if (!editor || !editor->save()) return true;
    KDTabLayer* strip = tabLayer;
    KDAssetTabs::afterSave(editor, [strip] { strip->layoutTabs(); });
    return false;
}

KDTabItem* CharacterEditorScene::addPose() {
    if (!character) return nullptr;
    const auto isEmpty = [](KDTabItem* tab) {
        KDPoseImage* pose = static_cast<KDPoseTabItem*>(tab)->getPose();
        return pose && !pose->exists();
    };
    const auto reportEmpty = [this] {
        showDialog("", translate("There is an empty pose."), [this](int) { closeDialog(); }, {translate("OK")}, 400,
                   24, 20);
    };
    // When this starts a save, no pose is made yet: the method returns null and runs again from
    // the repeated "+" press, by which time the picture is no longer modified and the check can go
    // on to the other tabs.
    if (!KDAssetTabs::mayAddTab(tabLayer, currentEditor(), isEmpty, reportEmpty)) return nullptr;
    KDPoseImage* pose = nullptr;
    if (character->isStage) {
        // The counter goes up before it is used, so a counter at 7 gives the new backdrop the id
        // 8.
        pose = KDPoseImage::createBackdrop(directory, ++poseIdCounter, "", true);
    } else {
        pose = KDPoseImage::createNew(directory);
    }
    pose->canFlipX = true;
    pose->updateExists();
    character->addPose(pose);
    return makeItem(pose);
}

// Empties the pose list and fills it again in the tabs' order. When C is dragged to the front of
// A, B, C the list becomes C, A, B, and all instances are then set to C, whichever pose they
// showed before.
void CharacterEditorScene::reorderTabs(const std::vector<KDTabItem*>& items) {
    if (!character) return;
    character->clearPoses();
    for (KDTabItem* item : items) character->addPose(static_cast<KDPoseTabItem*>(item)->getPose());
    // The loop runs over a copy, so a change to the character's own set of instances during it
    // cannot upset the iteration.
    std::vector<KDInstance*> instances(character->instances.begin(), character->instances.end());
    for (KDInstance* instance : instances) {
        instance->setFirstPose();
        instance->applyPose();
    }
    KDPictureEditor::reportImagesChanged(character, character->poses.empty() ? nullptr : character->poses.front(),
                                         true);
}

void CharacterEditorScene::deletePose(KDPoseTabItem* item) {
    // The item is only compared by address here, before anything in it is read, so a call for a
    // tab that has already left the strip does nothing.
    if (!tabLayer || std::find(tabLayer->items.begin(), tabLayer->items.end(), item) == tabLayer->items.end()) return;
    KDPoseImage* pose = item->getPose();
    if (pose && character) {
        // Held until the instances below have been compared with it, since clearPoses may drop the
        // last other reference.
        pose->retain();
        pose->removeFiles();
        std::vector<KDPoseImage*> kept;
        for (KDPoseImage* other : character->poses) {
            if (other != pose) kept.push_back(other);
        }
        // The kept poses are held across clearPoses in the same way, and each is let go once
        // addPose has put it back.
        for (KDPoseImage* other : kept) other->retain();
        character->clearPoses();
        for (KDPoseImage* other : kept) {
            character->addPose(other);
            other->release();
        }
        std::vector<KDInstance*> instances(character->instances.begin(), character->instances.end());
        for (KDInstance* instance : instances) {
            // Only instances that showed the deleted pose change. If poses A and B exist and A is
            // deleted, they take B. If A was the only one, an ordinary instance leaves, while an
            // instance of the stage stays with no pose and index 0.
            if (instance->m_pose != pose) continue;
            if (instance->setFirstPose()) {
                instance->applyPose();
            } else if (!character->isStage) {
                instance->retain();
                // Leaving is put off until the scheduler next runs its queued functions, after
                // this method has finished with the instances. The reference taken above keeps the
                // instance alive until then.
                engine::Director::getInstance()->getScheduler()->performFunctionInCocosThread([instance] {
                    instance->leave();
                    instance->release();
                });
            } else {
                instance->m_poseIndex = 0;
                instance->m_pose = nullptr;
                instance->applyPose();
            }
        }
        pose->release();
        KDPictureEditor::reportImagesChanged(character, nullptr, true);
    }
    tabLayer->removeTab(item);
    // With the last tab gone, "+" is pressed for a new one. If the strip is empty even after that,
    // there is no tab to select and the method ends.
    if (tabLayer->items.empty()) tabLayer->onAddButtonTapped();
    if (tabLayer->items.empty()) return;
    tabLayer->selectedItem = tabLayer->items.front();
    selectTab(tabLayer->selectedItem);
    tabLayer->layoutTabs();
}

// There are three cases. A modified picture brings up the question; an unmodified one whose save
// is still running keeps the screen open, and the user has to press back again later; otherwise
// the scene is left at once.
void CharacterEditorScene::goBack() {
    CharacterEditorLayer* editor = currentEditor();
    if (!editor || !editor->isModified()) {
        if (!editor || editor->isIdle()) engine::Director::getInstance()->popScene();
        return;
    }
    const std::vector<KDMenuItem> items = {{translate("Yes"), engine::Color3B(255, 0, 0), kYesTag, nullptr},
                                           {translate("No"), engine::Color3B(30, 40, 34), kNoTag, nullptr}};
    KDDialogBox::createMenu(frameLayer, this, "", translate("Are you sure you want to cancel the changes?"), items,
                            [](engine::Ref* item) {
                                auto* node = dynamic_cast<Node*>(item);
                                // The tag is read before the dialog closes, as closing may delete
                                // the item that was tapped. Anything but Yes counts as No.
                                const bool confirmed = node && node->getTag() == kYesTag;
                                KDDialogBox::closeTopmost();
                                if (confirmed) engine::Director::getInstance()->popScene();
                            },
                            1, Size());
}

void CharacterEditorScene::showHelp() {
    // Every language other than Japanese gets the second list. Both lists have six pages, but the
    // file numbers differ by one from the second page on: "ja-04" stands where the other list has
    // "03".
    const bool japanese = interfaceLanguage() == languageCodeJapanese;
    const std::vector<std::string> pages =
        japanese ? std::vector<std::string>{"help_3/lesson3-2-1-ja.png", "help_3/lesson3-1-ja-04.png",
                                            "help_3/lesson3-1-ja-05.png", "help_3/lesson3-1-ja-06.png",
                                            "help_3/lesson3-1-ja-07.png", "help_3/lesson3-1-ja-08.png"}
                 : std::vector<std::string>{"help_3/lesson3-2-1.png", "help_3/lesson3-1-03.png",
                                            "help_3/lesson3-1-04.png", "help_3/lesson3-1-05.png",
                                            "help_3/lesson3-1-06.png", "help_3/lesson3-1-07.png"};
    std::vector<std::string> paths;
    for (const std::string& page : pages) paths.push_back(std::string(customFolder) + page);
    if (currentKodaraScene) KDMovieListeners::get().addMovieDelegate(currentKodaraScene);
    PlatformFunctions::showHints(paths, &KDMovieListeners::get());
}

void CharacterEditorScene::reloadScene() {
    // The new scene retains the character before the old one is replaced and lets go of it. Only
    // the character, the folder and the flag are carried over, not the state of the open editor.
    engine::Scene* scene = createScene(character, directory, poseEditingAllowed);
    if (scene) engine::Director::getInstance()->replaceScene(scene);
}

void CharacterEditorScene::relayout() {
    const Size window = getWindowSize();
    layoutForSize(window);
    // The corner node is made in init right after the strip, so this test covers both.
    if (!tabLayer) return;
    tabLayer->resize(contentLayer->getContentSize());
    KDScrollingLayer* strip = tabLayer->scrollLayer;
    const Vec2 position = strip->getPosition();
    const Size size = strip->getContentSize();
    const float corner = cornerNode->getContentSize().width;
    // The shifts start from where resize leaves the strip and give the same offsets as init: with
    // a strip height of 80 and a corner of 90, the strip moves 10 to the right and the corner
    // stays at the strip's former x, 10 lower.
    strip->setPosition(position.x - size.height + corner, position.y);
    strip->setContentSize(Size(size.width - corner, size.height));
    cornerNode->setPosition(position.x - size.height + corner - 10, position.y - 10);
}

void CharacterEditorScene::update(float dt) {
    KDBaseScene::update(dt);
    // Checked at each update, so the time limit also counts while this screen covers the coding
    // scene.
    KDAppContext::get().checkTimeLimit();
}
