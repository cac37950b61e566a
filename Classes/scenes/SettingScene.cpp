/*
 * Builds the settings menu and runs what its entries stand for. init places the title first, since
 * the list's height is measured from it, then makes the buttons from the offered entries, the
 * scrolling list that carries them, the arrows and the key listener. A tap goes from onMenuItem
 * through the scheduler to runEntry, which picks the action by tag. The list's position, size and
 * visibility are shared state: the code that changes them calls updateScrollArrows afterwards,
 * since the arrows are computed from them and would otherwise be stale.
 */
#include "scenes/SettingScene.h"

#include <string>
#include <vector>

#include "engine/2d/Label.h"
#include "engine/2d/LayerColor.h"
#include "engine/2d/MenuItem.h"
#include "engine/2d/Scene.h"
#include "engine/2d/Sprite.h"
#include "engine/actions/DelayTime.h"
#include "engine/actions/FadeTo.h"
#include "engine/actions/RepeatForever.h"
#include "engine/actions/Sequence.h"
#include "engine/base/Director.h"
#include "engine/base/Scheduler.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListenerKeyboard.h"
#include "foundation/I18N.h"
#include "foundation/KDGlobals.h"
#include "foundation/Settings.h"
#include "home/HomeScene.h"
#include "platform/PlatformFunctions.h"
#include "scenes/AgreementScene.h"
#include "scenes/LicensesScene.h"
#include "scenes/SettingMenuEntries.h"
#include "scenes/SettingSceneAbout.h"
#include "scenes/SettingSceneBlockedUsers.h"
#include "scenes/SettingSceneNotice.h"
#include "scenes/SettingSceneLimit.h"
#include "services/KDNoticeManager.h"
#include "services/KDSession.h"
#include "services/KDUser.h"
#include "ui/KDButton.h"
#include "ui/KDDialogBox.h"
#include "ui/KDLabelFactory.h"
#include "ui/KDMenu.h"
#include "ui/KDMenuItem.h"
#include "ui/KDScrollingLayer.h"
#include "ui/KDSoundEffects.h"
#include "ui/KDSpriteUtils.h"

using engine::Size;
using engine::Vec2;
using KeyCode = engine::EventKeyboard::KeyCode;
using Entry = SettingMenuEntries;

namespace {

const engine::Color3B ink(30, 40, 34);
// Arrows that are not needed are moved here as well as hidden.
const Vec2 parked(-1000, -1000);
constexpr float titleTopGap = 20.0f;
constexpr float listGap = 20.0f;
constexpr int arrowZOrder = 1000;
constexpr float arrowWidth = 10.0f;

// Lets runEntry hand over a page's createScene result directly; a null scene leaves the menu on
// top.
void push(engine::Scene* scene) {
    if (scene) engine::Director::getInstance()->pushScene(scene);
}

}  // namespace

engine::Scene* SettingScene::createScene() { return wrapInScene(new SettingScene()); }

// Balances the retain in init. The listener leaves the dispatcher first because its callback holds
// a plain pointer to the list, which goes with this scene. It is still null when init returned
// early.
SettingScene::~SettingScene() {
    if (keyboardListener) {
        if (engine::EventDispatcher* dispatcher = getEventDispatcher()) dispatcher->removeEventListener(keyboardListener);
        keyboardListener->release();
    }
}

const char* SettingScene::getSceneName() const { return "SettingScene"; }

engine::Color4B SettingScene::getFrameColor() const { return engine::Color4B(237, 232, 219, 255); }

bool SettingScene::init() {
    if (!initWithSize(Size::ZERO)) return false;
    unlockEnabled = true;
    const Size& area = contentLayer->getContentSize();
    addBackButton([] { engine::Director::getInstance()->replaceScene(HomeScene::createScene()); });

    titleLabel = createSizedLabel(translate("Parents") + " / " + translate("Teachers"), 20, Size::ZERO);
    if (titleLabel) {
        titleLabel->setName("settingsTitle");
        titleLabel->setColor(ink);
        titleLabel->setPosition(area.width * 0.5f, area.height - getLabelSize(titleLabel).height * 0.5f - titleTopGap);
        contentLayer->addChild(titleLabel);
    }

    // The State is read once here, so a later change, such as losing the connection, does not
    // alter the entries of a menu already built.
    const SettingMenuEntries::State state = SettingMenuEntries::State::current(SettingSceneAbout::isOnline());
    std::vector<KDMenuItem> items;
    for (const SettingMenuEntries::Entry& entry : SettingMenuEntries::offered(state)) {
        items.push_back(KDMenuItem{translate(entry.label), ink, entry.tag, nullptr});
    }
    entryMenu = KDMenu::create(items, [this](engine::Ref* item) { onMenuItem(item); }, 2, Size(320, 60),
                               engine::TextHAlignment::LEFT, 20, 10);
    if (!entryMenu) return false;
    entryMenu->setName("settingsMenu");

    int unread = 0;
    if (KDUser* user = KDSession::get().getCurrentUser()) {
        if (KDNoticeManager* notices = user->getNoticeManager()) unread = notices->countUnread();
    }
    // Does nothing when the "Notice" entry was not offered, because the badge needs that entry's
    // button to hang on.
    setNoticeBadge(unread);

    // Needs the title in place: listHeight reads its position.
    const float view = listHeight();
    const Size menuSize = entryMenu->getContentSize();
    entryList = KDScrollingLayer::create(area.width, view);
    entryList->contentBounds = engine::Rect(0, 0, menuSize.width, menuSize.height);
    entryList->scrollsHorizontally = false;
    entryList->scrollsVertically = view < menuSize.height;
    // The container's origin sits on the view's top edge and its content hangs below, at negative
    // y. With a view of 400 and a menu 600 high, the menu spans -600 to 0 in the container, which
    // is -200 to 400 in the view, so its lowest 200 start out of sight.
    entryList->container->setPosition(0, view);
    entryMenu->setAnchorPoint(Vec2::ANCHOR_MIDDLE_BOTTOM);
    entryMenu->setPosition(area.width * 0.5f, -menuSize.height);
    entryList->container->addChild(entryMenu);
    entryList->setPosition(0, listGap);
    entryList->delegate = this;
    entryList->setName("settingsList");
    contentLayer->addChild(entryList);

    addScrollArrows(view);
    updateScrollArrows();

    keyboardListener = engine::EventListenerKeyboard::create();
    keyboardListener->retain();
    // The callback takes the list itself and not the scene. The height is read at each key press,
    // so the steps follow a relayout.
    KDScrollingLayer* list = entryList;
    keyboardListener->onKeyPressed = [list](KeyCode key, engine::Event*) {
        const float h = list->getContentSize().height;
        switch (key) {
        case KeyCode::KEY_DOWN_ARROW:
        // A positive step goes towards the later entries. An arrow key moves a fifth of the view,
        // 80 for a view of 400, and a page key the whole view.
        case KeyCode::KEY_DPAD_DOWN: list->scrollBy(Vec2(0, h / 5), 0.1f); break;
        case KeyCode::KEY_UP_ARROW:
        case KeyCode::KEY_DPAD_UP: list->scrollBy(Vec2(0, -h / 5), 0.1f); break;
        case KeyCode::KEY_PG_DOWN: list->scrollBy(Vec2(0, h), 0.5f); break;
        case KeyCode::KEY_PG_UP: list->scrollBy(Vec2(0, -h), 0.5f); break;
        default: break;
        }
    };
    getEventDispatcher()->addEventListenerWithSceneGraphPriority(keyboardListener, this);
    return true;
}

// Subtracts two gaps from the title's lower edge: one under the list, which stands at y = listGap,
// and one between the list and the title. With the title's lower edge at 500 the list is 460 high
// and spans 20 to 480.
float SettingScene::listHeight() const {
    if (!titleLabel) return contentLayer->getContentSize().height - 2 * listGap;
    return titleLabel->getBoundingBox().getMinY() - 2 * listGap;
}

void SettingScene::addScrollArrows(float viewHeight) {
    KDScrollingLayer* list = entryList;
    // Makes one arrow for each quarter turn, tagged upwards from ARROW_HIDDEN_1. The names given
    // at i = 1 and i = 3 match the tags that the tap callback and updateScrollArrows look for only
    // while ARROW_DOWN and ARROW_UP are ARROW_HIDDEN_1 + 1 and + 3. The other two arrows are never
    // made visible.
    for (int i = 0; i < 4; ++i) {
        engine::Node* face = createSprite("program_icon_arrow.png");
        if (face) {
            face->setColor(engine::Color3B(157, 145, 127));
            face->setScale(arrowWidth / face->getContentSize().width);
        } else {
            // Without the picture an empty node of the arrow's width stands in, so the button is
            // still built around a face with a size.
            face = engine::Node::create();
            face->setContentSize(Size(arrowWidth, arrowWidth));
        }
        face->setRotation(static_cast<float>(i) * 90.0f);
        // One blink takes 2 seconds: 0.2 to fade out, 0.8 hidden, 0.2 to fade in and 0.8 shown.
        face->runAction(engine::RepeatForever::create(engine::Sequence::create(
            engine::FadeTo::create(0.2f, 0), engine::DelayTime::create(0.8f), engine::FadeTo::create(0.2f, 255),
            engine::DelayTime::create(0.8f))));
        KDButton* arrow = KDButton::createAnchored(face, Vec2::ANCHOR_MIDDLE);
        arrow->setVisible(false);
        arrow->setTag(KDMenu::ARROW_HIDDEN_1 + i);
        arrow->setName(i == 1 ? "arrowDown" : i == 3 ? "arrowUp" : "");
        arrow->tapCallback = [list, viewHeight](KDButton* tapped) {
            if (tapped->getTag() == KDMenu::ARROW_DOWN) list->scrollBy(Vec2(0, viewHeight), 0.5f);
            if (tapped->getTag() == KDMenu::ARROW_UP) list->scrollBy(Vec2(0, -viewHeight), 0.5f);
        };
        addChild(arrow, arrowZOrder);
    }
}

void SettingScene::updateScrollArrows() {
    // Hiding all four first means that the early return below leaves no arrow standing over a
    // hidden list.
    for (int tag = KDMenu::ARROW_HIDDEN_1; tag <= KDMenu::ARROW_UP; ++tag) {
        if (engine::Node* arrow = getChildByTag(tag)) arrow->setVisible(false);
    }
    if (!entryList || !entryList->isVisible()) return;
    // The list lies in the content layer, the arrows on the scene: the list's box in scene coordinates.
    const engine::Rect box = entryList->getBoundingBox();
    const Vec2 bottom = convertToNodeSpace(contentLayer->convertToWorldSpace(Vec2(box.getMidX(), box.getMinY())));
    const Vec2 top = convertToNodeSpace(contentLayer->convertToWorldSpace(Vec2(box.getMidX(), box.getMaxY())));
    const float middle = getContentSize().width * 0.5f;
    const float y = entryList->container->getPositionY();
    const float s = entryList->container->getScale();
    const engine::Rect& bounds = entryList->contentBounds;
    if (engine::Node* down = getChildByTag(KDMenu::ARROW_DOWN)) {
        // The content's lower edge lies at y minus its scaled height, and is out of sight while
        // that is below 0. For a menu of 600 in a view of 400, y starts at 400 and the arrow
        // shows, since 600 > 400; at y = 600 the end is reached and it goes.
        const bool moreBelow = (bounds.size.height - bounds.origin.y) * s > y;
        down->setVisible(moreBelow);
        down->setPosition(moreBelow ? Vec2(middle, bottom.y - 9) : parked);
    }
    if (engine::Node* up = getChildByTag(KDMenu::ARROW_UP)) {
        // At rest on the top y equals the view's height, so 400 > 400 fails and the arrow stays
        // hidden. After one arrow-key step y is 480 and it shows.
        const bool moreAbove = y > entryList->getContentSize().height - bounds.origin.y * s;
        up->setVisible(moreAbove);
        up->setPosition(moreAbove ? Vec2(middle, top.y + 9) : parked);
    }
}

void SettingScene::onScrollingLayerScrolled(KDScrollingLayer*) { updateScrollArrows(); }

// The title moves before listHeight is called, which measures from it. The list returns to its
// top, because its container is set to the new view height as in init.
void SettingScene::relayout() {
    layoutForFittedSize();
    const Size& area = contentLayer->getContentSize();
    if (titleLabel) {
        titleLabel->setPosition(area.width * 0.5f, area.height - getLabelSize(titleLabel).height * 0.5f - titleTopGap);
    }
    if (entryList && entryMenu) {
        const float view = listHeight();
        entryList->setContentSize(Size(area.width, view));
        entryList->container->setPosition(0, view);
        entryList->scrollsVertically = view < entryMenu->getContentSize().height;
    }
    updateScrollArrows();
}

// The new scene runs init again, so labels are translated anew and the offered entries are decided
// from a fresh State.
void SettingScene::reloadScene() {
    if (engine::Scene* scene = createScene()) engine::Director::getInstance()->replaceScene(scene);
}

// Works on the live menu: a count of 0 or less takes an existing badge away, and a missing menu or
// "Notice" entry makes the call a no-op.
void SettingScene::setNoticeBadge(int count) {
    if (!entryMenu) return;
    engine::Node* item = entryMenu->getChildByTag(Entry::NOTICE);
    if (!item) return;
    if (count <= 0) {
        if (engine::Node* badge = item->getChildByTag(NOTICE_BADGE_TAG)) badge->removeFromParent();
        return;
    }
    engine::Node* badge = createChildStatusBadge(std::to_string(count), 8);
    if (!badge) return;
    const Size b = badge->getContentSize() * badge->getScale();
    const float itemHeight = item->getContentSize().height * item->getScale();
    // Puts the badge at the button's upper left. A badge of 24 by 24 on a button 60 high goes to x
    // = 12 - 10 = 2 and y = 60 - 12 + 5 = 53.
    badge->setPosition(b.width * 0.5f - 10, itemHeight - b.height * 0.5f + 5);
    badge->setTag(NOTICE_BADGE_TAG);
    badge->setName("noticeBadge");
    item->addChild(badge);
}

void SettingScene::onMenuItem(engine::Ref* sender) {
    auto* item = dynamic_cast<engine::Node*>(sender);
    // A touch that is moving the list must not also count as a tap on the button under it.
    if (!item || (entryList && entryList->isScrolling())) return;
    playEffect("se/put.m4a");
    const int tag = item->getTag();
    // Pages are pushed and dialogs opened after the menu's own touch handling has finished.
    retain();
    // Only the tag is carried over, not the item, which need not outlive this call. The reference
    // taken above keeps the scene alive until runEntry has returned, even if the scene is replaced
    // in between, and is given back last because nothing may touch the scene after it.
    engine::Director::getInstance()->getScheduler()->performFunctionInCocosThread([this, tag] {
        runEntry(tag);
        release();
    });
}

void SettingScene::runEntry(int tag) {
    switch (tag) {
    case Entry::ABOUT: {
        const Settings* settings = Settings::getInstance();
        // The website replaces the built-in page only when all three conditions hold; with another
        // language, no web address or no connection the "about" document is shown.
        if (interfaceLanguage() == languageCodeJapanese && settings->hasWebUrl() && SettingSceneAbout::isOnline()) {
            PlatformFunctions::openUrl(settings->webUrl);
        } else {
            push(SettingSceneAbout::createScene(translate("About"), "about", true));
        }
        break;
    }
    case Entry::FAQ: push(SettingSceneAbout::createScene(translate("FAQ"), "faq", false)); break;
    case Entry::SETTINGS: push(SettingSceneLimit::createScene()); break;
    case Entry::MANAGE_SPACES: PlatformFunctions::openUrl(Settings::getInstance()->spaceUrl); break;
    case Entry::LANGUAGE: showLanguageMenu(); break;
    case Entry::FONT: showFontMenu(); break;
    case Entry::TERMS_OF_SERVICE: push(AgreementScene::createScene("", {"tos"})); break;
    case Entry::PRIVACY_POLICY: push(AgreementScene::createScene("", {"privacy"})); break;
    case Entry::RULES: push(SettingSceneAbout::createScene("", "guideline", false)); break;
    case Entry::LICENSE: push(LicensesScene::createScene()); break;
    case Entry::NOTICE:
        push(SettingSceneNotice::createScene());
        // The badge goes as soon as the page is opened, without counting the unread notices again.
        setNoticeBadge(0);
        break;
    case Entry::BLOCKED_USERS: push(SettingSceneBlockedUsers::createScene()); break;
    case Entry::PARENTAL_CONTROL: showDeviceGroupMenu(); break;
    case Entry::GOOGLE_CLASSROOM: linkGoogleClassroom(); break;
    case Entry::INQUIRY: startInquiry(); break;
    case Entry::CLEAR_CACHE: clearCache(); break;
    default: break;
    }
}

void SettingScene::showBusyOverList(const std::string& message) {
    // The visibility must change before the arrows are updated, since updateScrollArrows reads it;
    // closeBusyOverList keeps the same order.
    if (entryList) entryList->setVisible(false);
    updateScrollArrows();
    showBusy(message);
}

void SettingScene::closeBusyOverList() {
    hideBusy();
    if (entryList) entryList->setVisible(true);
    updateScrollArrows();
}

// Runs as a chain: signing out, then signing in from its callback, then `done`. The two references
// taken here are given back only at the end of the inner callback, so the chain relies on both
// callbacks running exactly once.
void SettingScene::signInAgain(KDUser* user, const std::string& newDeviceId, bool googleClassroom,
                               std::function<void(bool, const std::string&, const std::string&)> done) {
    // The scene and the user live until the sign-in has answered.
    retain();
    user->retain();
    user->signOut(
        [this, user, googleClassroom, done] {
            user->signIn(
                [this, user, done](bool success, const std::string& text, const std::string& message) {
                    // `done` comes before the releases so that it can still use the scene and the
                    // user. The scene's own release is last, as it may destroy the scene.
                    done(success, text, message);
                    user->release();
                    release();
                },
                googleClassroom);
        },
        newDeviceId);
}

void SettingScene::dismissAlert() {
    // The pointer is moved to a local and both members are cleared before the close, so code that
    // runs during the close finds no alert open.
    KDDialogBox* alert = alertDialog;
    alertDialog = nullptr;
    alertCallback = nullptr;
    if (alert) alert->close(0);
}

// The base class's handling is put off until the level menu closes; until then the list and its
// arrows are out of the way.
void SettingScene::onUnlock() {
    if (entryList) entryList->setVisible(false);
    updateScrollArrows();
    const std::vector<KDMenuItem> items{KDMenuItem{translate("Student"), ink, STUDENT_TAG, nullptr},
                                        KDMenuItem{translate("Teacher"), ink, TEACHER_TAG, nullptr}};
    KDDialogBox* menu = KDDialogBox::createMenu(
        frameLayer, this, "", "", items,
        [](engine::Ref* sender) {
            auto* item = dynamic_cast<engine::Node*>(sender);
            if (!item) return;
            // The tag is read before the dialog closes, because the item belongs to the dialog and
            // may go with it.
            const int tag = item->getTag();
            KDDialogBox::closeTopmost();
            if (KDUser* user = KDSession::get().getCurrentUser()) {
                // TEACHER_TAG gives level 1 and the other choice level 0. Both level fields are
                // set alike, and without a current user the choice changes nothing.
                const int level = tag == TEACHER_TAG ? 1 : 0;
                user->level = level;
                user->serverLevel = level;
            }
        },
        1, Size::ZERO);
    if (!menu) {
        // No menu means no onClose to bring the list back, so it is shown again here.
        if (entryList) entryList->setVisible(true);
        updateScrollArrows();
        return;
    }
    // Tied to the closing rather than to a choice, so the list also returns when the menu is
    // closed without picking a level.
    menu->onClose = [this] {
        KDBaseScene::onUnlock();   // logs, resets the gesture and rebuilds the menu
        if (entryList) entryList->setVisible(true);
        updateScrollArrows();
    };
}
