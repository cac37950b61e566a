/*
 * Builds a tab strip from a character's sound list and carries adding, reordering and deleting of
 * tabs back into that list. init() makes the strip and installs the callbacks that lead its events
 * to addTab(), selectTab() and reorderSounds(); createTab() does the same for the requests of a
 * single tab. Reordering and deleting also refresh the blocks of the open program editor and save
 * its project. The visible page is looked up through the strip each time it is needed, and the
 * handlers cope with there being none.
 */
#include "asseteditors/SoundEditorScene.h"

#include <algorithm>

#include "asseteditors/KDAssetTabs.h"
#include "asseteditors/KDSoundTabItem.h"
#include "asseteditors/SoundEditorLayer.h"
#include "editor/KDProgramEditor.h"
#include "editor/KodaraScene.h"
#include "engine/2d/LayerColor.h"
#include "engine/2d/Scene.h"
#include "engine/2d/Sprite.h"
#include "engine/base/Director.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListenerTouchOneByOne.h"
#include "foundation/I18N.h"
#include "foundation/KDAppContext.h"
#include "foundation/KDGlobals.h"
#include "foundation/KDLog.h"
#include "model/KDCharacter.h"
#include "model/KDPoseImage.h"
#include "model/KDSound.h"
#include "platform/KDMovieDelegate.h"
#include "platform/KDMovieListeners.h"
#include "platform/PlatformFunctions.h"
#include "ui/KDButton.h"
#include "ui/KDDialogBox.h"
#include "ui/KDMenuItem.h"
#include "ui/KDScrollingLayer.h"
#include "ui/KDSpriteUtils.h"
#include "ui/KDTabLayer.h"

using engine::Size;
using engine::Vec2;

namespace {

// Tags of the two buttons in onBack()'s question; only kYesTag is compared, so the two must
// differ.
constexpr int kYesTag = 1322;
constexpr int kNoTag = 1323;

}  // namespace

SoundEditorScene::SoundEditorScene(KDCharacter* edited, const std::string& folder)
    : character(edited), resourceDirectory(folder) {
    // Balanced by the release in the destructor. A null character is accepted here and makes
    // init() fail.
    if (character) character->retain();
}

SoundEditorScene::~SoundEditorScene() {
    if (touchListener) getEventDispatcher()->removeEventListener(touchListener);
    if (character) character->release();
}

engine::Scene* SoundEditorScene::createScene(KDCharacter* character, const std::string& resourceDirectory) {
    return wrapInScene(new SoundEditorScene(character, resourceDirectory));
}

const char* SoundEditorScene::getSceneName() const { return "SoundEditorScene"; }

engine::Color4B SoundEditorScene::getFrameColor() const { return engine::Color4B(237, 232, 219, 255); }

void SoundEditorScene::update(float dt) {
    KDBaseScene::update(dt);
    KDAppContext::get().checkTimeLimit();
}

// Null before init() has made the strip, while no page is shown, and when the page is not a
// SoundEditorLayer.
SoundEditorLayer* SoundEditorScene::currentEditor() const {
    return tabLayer ? dynamic_cast<SoundEditorLayer*>(tabLayer->currentContent) : nullptr;
}

// Needs tabLayer and frameLayer to exist already, since the item is given both. The callbacks hold
// a bare pointer to the scene, so the item must not call them after the scene is gone.
KDSoundTabItem* SoundEditorScene::createTab(KDSound* sound) {
    auto* item = new KDSoundTabItem(character, sound, tabLayer, frameLayer);
    item->deleteRequested = [this](KDSoundTabItem* tab) { deleteTab(tab); };
    item->iconChanged = [this] { refreshSelectedIcon(); };
    return item;
}

bool SoundEditorScene::init() {
    if (!character) return false;
    const Size window = getWindowSize();
    if (!initWithSize(window)) return false;
    if (!hintButton) createHintButton();
    if (hintButton) hintButton->setCallback([this](KDButton*) { showHelp(); });

    // A window at least 460 high gets tabs of 80, a lower one 60. The margin set below is a fifth
    // of that, 16 or 12, which leaves an icon side of 48 or 36 in refreshSelectedIcon().
    tabSize = window.height >= 460 ? 80.0f : 60.0f;
    tabLayer = KDTabLayer::create(window, tabSize);
    if (!tabLayer) return false;
    addBackButton([this] { onBack(); });
    tabLayer->tabMargin = tabSize * 0.2f;

    // Read before the strip is moved further down; the corner and the strip's new place are both
    // worked out from this old position.
    const Vec2 strip = tabLayer->scrollLayer->getPosition();
    cornerNode = engine::Node::create();
    cornerNode->setContentSize(Size(tabSize + 10, tabSize + 10));
    cornerNode->setPosition(strip.x, strip.y - 10);
    tabLayer->addChild(cornerNode, tabLayer->scrollLayer->getLocalZOrder() + 1000);
    const Size corner = cornerNode->getContentSize();
    if (engine::Sprite* back = createSprite("kuvo_button_white.png")) {
        const float w = back->getContentSize().width;
        // The background is scaled to 20 more than the corner's width and hangs from the bottom
        // right, so with a corner of 90 it is 110 wide and sticks out 20 to the left. A picture of
        // zero width is left unscaled to avoid dividing by zero.
        if (w > 0) back->setScale((corner.width + 20) / w);
        back->setAnchorPoint(Vec2::ANCHOR_BOTTOM_RIGHT);
        back->setPosition(corner.width, 0);
        cornerNode->addChild(back);
    }
    if (!character->poses.empty() && character->poses.front()) {
        if (engine::Sprite* thumbnail = character->poses.front()->createThumbnail(corner.width * 0.6f, corner.height * 0.6f)) {
            thumbnail->setPosition(corner.width / 2 - 5, corner.height / 2 + 5);
            cornerNode->addChild(thumbnail);
        }
    }
    // The strip gives up the corner's width. With tabs of 80 the corner is 90 wide, so in a window
    // 1000 wide the strip becomes 910 wide and moves 10 to the right.
    tabLayer->scrollLayer->setContentSize(Size(window.width - corner.width, tabSize));
    tabLayer->scrollLayer->setPositionX(strip.x - tabSize + corner.width);
    tabLayer->setColor(engine::Color3B(220, 220, 220));
    tabLayer->setAddButton([this] { return addTab(); });

    // A character without sounds gets a new one, added to its own list, so that the strip starts
    // with at least one tab.
    if (character->sounds.empty()) character->addSound(KDSound::createNew(resourceDirectory));
    for (KDSound* sound : character->sounds) tabLayer->addTab(createTab(sound));

    tabLayer->onTabsReordered = [this](const std::vector<KDTabItem*>& tabs) { reorderSounds(tabs); };
    tabLayer->onTabSelected = [this](KDTabItem*) { return selectTab(); };
    tabLayer->layoutTabs();
    contentLayer->addChild(tabLayer);

    touchListener = engine::EventListenerTouchOneByOne::create();
    // Claims only touches that begin on the visible page; onTouchEnded is therefore not reached by
    // touches that begin on the strip.
    touchListener->onTouchBegan = [this](engine::Touch* touch, engine::Event*) {
        return tabLayer->currentContent && isTouchInside(tabLayer->currentContent, touch);
    };
    // Touching the page ends the strip's edit mode. The new order is handed over before the mode
    // changes: a copy of the items is sorted by tag, so tags 2, 0, 1 become 0, 1, 2, and
    // reorderSounds() puts the character's list in that order.
    touchListener->onTouchEnded = [this](engine::Touch*, engine::Event*) {
        if (tabLayer->tabMode != KDTabLayer::EDIT_MODE) return;
        std::vector<KDTabItem*> tabs = tabLayer->items;
        std::stable_sort(tabs.begin(), tabs.end(), [](const KDTabItem* a, const KDTabItem* b) { return a->tag < b->tag; });
        if (tabLayer->onTabsReordered) tabLayer->onTabsReordered(tabs);
        tabLayer->setTabMode(KDTabLayer::NORMAL_MODE);
        tabLayer->layoutTabs();
    };
    getEventDispatcher()->addEventListenerWithSceneGraphPriority(touchListener, this);
    return true;
}

// Repeats init()'s correction for the corner, using the strip's height as the tab size. With a
// height of 80 and a corner of 90 the strip moves 10 to the right and the corner lands at the
// strip's old x. This relies on resize() having laid the strip out afresh; otherwise each call
// would narrow and shift it again.
void SoundEditorScene::relayout() {
    layoutForSize(getWindowSize());
    if (!tabLayer) return;
    tabLayer->resize(contentLayer->getContentSize());
    KDScrollingLayer* strip = tabLayer->scrollLayer;
    const Vec2 at = strip->getPosition();
    const Size size = strip->getContentSize();
    const float cornerWidth = cornerNode ? cornerNode->getContentSize().width : 0.0f;
    strip->setPositionX(at.x - size.height + cornerWidth);
    strip->setContentSize(Size(size.width - cornerWidth, size.height));
    if (cornerNode) cornerNode->setPosition(at.x - size.height + cornerWidth - 10, at.y - 10);
}

// The new scene retains the character in its constructor, before this one can release it. If no
// scene can be made, this one keeps running.
void SoundEditorScene::reloadScene() {
    if (engine::Scene* fresh = createScene(character, resourceDirectory)) {
        engine::Director::getInstance()->replaceScene(fresh);
    }
}

KDTabItem* SoundEditorScene::addTab() {
    // A tab without a sound does not count as empty. The cast to KDSoundTabItem holds because this
    // scene gives the strip only items made by createTab().
    const auto isEmpty = [](KDTabItem* tab) {
        KDSound* sound = static_cast<KDSoundTabItem*>(tab)->getSound();
        return sound && !sound->hasFile();
    };
    const auto reportEmpty = [this] {
        showDialog("", translate("There is an empty sound."), [this](int) { closeDialog(); }, {translate("OK")},
                   400, 24, 20);
    };
    if (!KDAssetTabs::mayAddTab(tabLayer, currentEditor(), isEmpty, reportEmpty)) return nullptr;
    KDSound* sound = KDSound::createNew(resourceDirectory);
    // The sound joins the character only after mayAddTab() has agreed, so a refusal leaves the
    // list as it was. The tab is only returned here; placing it is left to the strip that called.
    character->addSound(sound);
    return createTab(sound);
}

// When save() returns false nothing is pending and the tab can be shown at once. Once a commit has
// started, the layout waits in the afterSave() callback, which captures the strip and not the
// scene.
bool SoundEditorScene::selectTab() {
    SoundEditorLayer* editor = currentEditor();
    if (!editor || !editor->save()) return true;
    KDTabLayer* strip = tabLayer;
    KDAssetTabs::afterSave(editor, [strip] { strip->layoutTabs(); });
    return false;
}

// Rebuilds the character's list from the tabs: sounds A, B, C with tabs C, A become C, A. Each
// sound is retained before clearSounds(), which could otherwise drop its last reference, and that
// extra reference is given back once the sound is in the list again.
void SoundEditorScene::reorderSounds(const std::vector<KDTabItem*>& tabs) {
    std::vector<KDSound*> kept;
    for (KDTabItem* tab : tabs) {
        if (KDSound* sound = static_cast<KDSoundTabItem*>(tab)->getSound()) {
            sound->retain();
            kept.push_back(sound);
        }
    }
    character->clearSounds();
    for (KDSound* sound : kept) {
        character->addSound(sound);
        sound->release();
    }
    // The sound blocks name the sounds by their place in the list: they follow the new order, and the
    // work keeps it.
    if (KDProgramEditor* editor = currentProgramEditor) {
        editor->refreshBlocks();
        editor->saveProject();
    }
}

void SoundEditorScene::deleteTab(KDSoundTabItem* item) {
    // A request from an item that is no longer in the strip is ignored, so a repeated one deletes
    // nothing twice.
    if (std::find(tabLayer->items.begin(), tabLayer->items.end(), item) == tabLayer->items.end()) return;
    // The page of the deleted sound goes first, unsaved: nothing may save or play a sound that is gone.
    if (item == tabLayer->selectedItem && tabLayer->currentContent) {
        tabLayer->currentContent->removeFromParent();
        tabLayer->currentContent = nullptr;
    }
    if (KDSound* sound = item->getSound()) {
        sound->removeFiles();
        auto found = std::find(character->sounds.begin(), character->sounds.end(), sound);
        if (found != character->sounds.end()) {
            // The list holds plain pointers, so erasing one does not give up its reference; the
            // release has to follow. Both happen before the blocks are refreshed, which then see
            // the shortened list.
            character->sounds.erase(found);
            sound->release();
        }
        if (KDProgramEditor* editor = currentProgramEditor) {
            editor->refreshBlocks();
            editor->saveProject();
        }
    }
    tabLayer->removeTab(item);
    // After the last tab is gone the "+" action is run to supply a new one. It can be refused,
    // hence the second check before front() is used.
    if (tabLayer->items.empty()) tabLayer->onAddButtonTapped();
    if (tabLayer->items.empty()) return;
    // The first tab is selected whichever one was deleted. If the deleted tab was not the selected
    // one, its page is still open, and selectTab() commits that page's pending change.
    tabLayer->selectedItem = tabLayer->items.front();
    if (tabLayer->onTabSelected) tabLayer->onTabSelected(tabLayer->selectedItem);
    tabLayer->layoutTabs();
}

// Swaps the icon inside the existing tab node, found by the item's tag. The old icon goes only
// after the new one has been made, so a failure keeps it, and the new one takes over its position
// and ICON_TAG so that the next call finds it.
void SoundEditorScene::refreshSelectedIcon() {
    KDTabItem* item = tabLayer->selectedItem;
    if (!item) return;
    engine::Node* tab = tabLayer->scrollLayer->container->getChildByTag(item->tag);
    engine::Node* old = tab ? tab->getChildByTag(KDTabLayer::ICON_TAG) : nullptr;
    if (!old) return;
    const float side = tabSize - 2 * tabLayer->tabMargin;
    engine::Node* icon = item->createIcon(Size(side, side));
    if (!icon) return;
    icon->setPosition(old->getPosition());
    icon->setTag(KDTabLayer::ICON_TAG);
    tab->addChild(icon);
    old->removeFromParent();
}

void SoundEditorScene::onBack() {
    SoundEditorLayer* editor = currentEditor();
    if (!editor || !editor->isModified()) {
        // Without changes the scene still stays while the page is busy, so back does nothing
        // during a recording or a save.
        if (!editor || editor->isIdle()) engine::Director::getInstance()->popScene();
        return;
    }
    KDDialogBox::createMenu(frameLayer, this, "", translate("Are you sure you want to cancel the changes?"),
                            {KDMenuItem{translate("Yes"), engine::Color3B::RED, kYesTag, nullptr},
                             KDMenuItem{translate("No"), engine::Color3B(30, 40, 34), kNoTag, nullptr}},
                            [](engine::Ref* sender) {
                                auto* item = dynamic_cast<engine::Node*>(sender);
                                // The tag is read before the dialog closes, since closing may
                                // destroy the button that sent the call. A sender that is null or
                                // no node counts as "No". "Yes" leaves without saving.
                                const bool yes = item && item->getTag() == kYesTag;
                                KDDialogBox::closeTopmost();
                                if (yes) engine::Director::getInstance()->popScene();
                            },
                            1, Size::ZERO);
}

void SoundEditorScene::showHelp() {
    // Both page lists must keep the same length, now seven: the loop picks one with ?:, and arrays
    // of different sizes would decay to pointers, which a range-based for cannot walk.
    const bool japanese = interfaceLanguage() == languageCodeJapanese;
    static const char* const japanesePages[] = {"help_3/lesson3-2-2-ja.png", "help_15/lesson15-ja-04.png",
                                                "help_15/lesson15-ja-05.png", "help_15/lesson15-ja-06.png",
                                                "help_15/lesson15-ja-07.png", "help_15/lesson15-ja-08.png",
                                                "help_15/lesson15-ja-13.png"};
    static const char* const otherPages[] = {"help_3/lesson3-2-2.png", "help_15/lesson15-03.png",
                                             "help_15/lesson15-04.png", "help_15/lesson15-05.png",
                                             "help_15/lesson15-06.png", "help_15/lesson15-07.png",
                                             "help_15/lesson15-12.png"};
    std::vector<std::string> pages;
    for (const char* page : japanese ? japanesePages : otherPages) pages.push_back(std::string(customFolder) + page);
    // The coding scene is registered before the hints open, and only when it is a KDMovieDelegate;
    // without a program editor the hints are shown all the same.
    if (currentProgramEditor && currentProgramEditor->getScene()) {
        if (auto* listener = dynamic_cast<KDMovieDelegate*>(currentProgramEditor->getScene())) {
            KDMovieListeners::get().addMovieDelegate(listener);
        }
    }
    PlatformFunctions::showHints(pages, &KDMovieListeners::get());
}
