/*
 * Builds the tab in one pass: the base tab, its title from the current user or translated
 * defaults, the list with its header, then the back and sync buttons. The user's settings supply
 * the page size, which is applied before the first load and again after the dialog's OK. Loads go
 * through the list's startLoading, whose flag is false when the server should be asked and true
 * when the stored assignments will do. The `list` pointer has to be set before the sync, reload or
 * dialog code can act on it.
 */
#include "home/HomeSceneAssignment.h"

#include <algorithm>

#include "engine/2d/Label.h"
#include "engine/2d/LayerColor.h"
#include "engine/2d/Scene.h"
#include "engine/2d/Sprite.h"
#include "engine/base/Director.h"
#include "engine/base/Scheduler.h"
#include "engine/ui/Scale9Sprite.h"
#include "foundation/I18N.h"
#include "home/HomePerPageDialog.h"
#include "home/HomeProjectSelectorAssignment.h"
#include "home/HomeSceneMine.h"
#include "home/HomeTab.h"
#include "services/KDSession.h"
#include "services/KDUser.h"
#include "store/KDProjectManager.h"
#include "ui/KDButton.h"
#include "ui/KDDialogBox.h"
#include "ui/KDInputBox.h"
#include "ui/KDKeyboard.h"
#include "ui/KDLabelFactory.h"
#include "ui/KDScaleFactors.h"
#include "ui/KDScrollingLayer.h"
#include "ui/KDSpriteUtils.h"

using engine::Size;
using engine::Vec2;

namespace {

const engine::Color3B ink(30, 40, 34);
const engine::Color3B green(2, 182, 135);
constexpr int headerZ = 101;
constexpr int defaultPerPage = 100;

}  // namespace

HomeSceneAssignment::HomeSceneAssignment() = default;

engine::Scene* HomeSceneAssignment::createScene() {
    return wrapInScene(new HomeSceneAssignment());
}

const char* HomeSceneAssignment::getSceneName() const { return "HomeSceneAssignment"; }

bool HomeSceneAssignment::init() {
    if (!HomeTabScene::init()) return false;
    KDUser* user = KDSession::get().getCurrentUser();
    KDProjectManager::forUser(user);
    // A user without a classroom name or description, or no user at all, gets the translated
    // default; the two texts fall back independently of each other.
    const std::string title = user && !user->classroomName.empty() ? user->classroomName : translate("Assignments");
    const std::string description = user && !user->classroomDescription.empty() ? user->classroomDescription
                                                                                 : translate("Let's turn in assignments!");
    homeTab->setTitle(green, "home_icon_classroom.png", title, description);
    if (KDButton* gear = homeTab->addSettingsButton()) gear->setCallback([this](KDButton*) { showPerPageDialog(); });
    list = createList(rightPanelSize());
    if (!list) return false;
    placeProjectList(list);
    // New assignments turn the flag to false, so the server is asked; without new ones, or without
    // a user, it is true and the stored list is shown. Loading starts after the list has been
    // placed in the panel.
    list->startLoading(!(user && user->hasNewAssignments()));
    addBackButton([this] { stopListAndGoHome(); });
    addSyncButton();
    return true;
}

// The header controls are children of the list and share one line, 30 below its top edge. Their
// callbacks hold the raw list pointer without retaining it, which fits only while the buttons
// belong to that list.
HomeProjectSelectorAssignment* HomeSceneAssignment::createList(const Size& size) {
    HomeProjectSelectorAssignment* made = HomeProjectSelectorAssignment::create(frameLayer, contentLayer, size);
    if (!made) return nullptr;
    const float top = size.height - 30;

    made->sortButton = made->createSortButton(made->sortLabel, [made] { made->openSortMenu(); });
    made->sortButton->setName("assignmentSort");   // what window scripts press it by
    // Half of a 200 wide button plus 65 gives x = 165. The previous arrow below sits at 40 / 2 +
    // 15 = 35, so it ends at 55 and leaves a gap of 10 before the sort button.
    made->sortButton->setPosition(200.0f / 2 + 65, top);
    made->addChild(made->sortButton, headerZ);

    made->searchBox = made->createTitleSearchBox();
    if (made->searchBox) {
        made->searchBox->setName("assignmentSearch");
        made->searchBox->setPosition(size.width - 65, top);
        made->addChild(made->searchBox, headerZ);
    }

    made->previousButton = HomeSelector::createPageButton(Size(40, 40), false);
    made->previousButton->setName("assignmentPrevious");
    made->previousButton->setPosition(40.0f / 2 + 15, top);
    made->previousButton->tapCallback = [made](KDButton*) { made->showPreviousPage(); };
    made->addChild(made->previousButton, headerZ);
    made->nextButton = HomeSelector::createPageButton(Size(40, 40), true);
    made->nextButton->setName("assignmentNext");
    made->nextButton->setPosition(size.width - 40.0f / 2 - 15, top);
    made->nextButton->tapCallback = [made](KDButton*) { made->showNextPage(); };
    made->addChild(made->nextButton, headerZ);

    KDUser* user = KDSession::get().getCurrentUser();
    // Set before the list is returned, so that the first load in init already uses the user's page
    // size; without a user it is 100.
    made->setItemsPerPage(user ? user->perPageAssignments : defaultPerPage);
    return made;
}

// The face is scaled by its height to 80, the icon by its width to 80 * 0.4 = 32. The icon is
// centred at y = 52 and the label at y = 22.4, so the text stands under the icon.
void HomeSceneAssignment::addSyncButton() {
    const float side = 80;
    engine::Node* node = engine::Node::create();
    node->setContentSize(Size(side, side));
    if (engine::Sprite* face = createSprite("kuvo_button_white.png")) {
        face->setScale(side / face->getContentSize().height);
        face->setPosition(side / 2, side / 2);
        node->addChild(face);
    }
    if (engine::Sprite* icon = createSprite("ic_sync_white_36dp.png")) {
        icon->setScale(side * 0.4f / icon->getContentSize().width);
        icon->setPosition(side / 2, side * 0.65f);
        icon->setColor(ink);
        node->addChild(icon);
    }
    if (engine::Label* label = createSizedLabel(translate("Sync"), 10, Size(50, 30), engine::TextHAlignment::CENTER)) {
        label->setColor(ink);
        label->setPosition(side / 2, side * 0.28f);
        node->addChild(label);
    }
    KDButton::anchorContent(node, Vec2::ANCHOR_MIDDLE);
    syncButton = KDButton::create(node);
    syncButton->setName("assignmentSync");   // what window scripts press it by
    syncButton->setIgnoreAnchorPointForPosition(false);
    syncButton->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
    syncButton->setPosition(contentLayer->getContentSize().width - 58, side * 0.5f + 5);
    snapToWindowEdge(syncButton);
    // Recorded after the snap, so that the base position is the one at the window edge and not the
    // one computed from the content width.
    syncButton->basePosition = syncButton->getPosition();
    syncButton->exclusive = true;
    syncButton->tapCallback = [this](KDButton*) {
        if (list) list->startLoading(false);
    };
    frameLayer->addChild(syncButton, 1003);
}

// The old list is stopped first, so that it does not go on working for a screen that is being
// replaced. When no new scene can be made, the running one stays.
void HomeSceneAssignment::reloadScene() {
    if (list) list->stop();
    if (engine::Scene* again = createScene()) engine::Director::getInstance()->replaceScene(again);
}

void HomeSceneAssignment::showPerPageDialog() {
    KDUser* user = KDSession::get().getCurrentUser();
    // The last callback clears perPageField, because the field goes away with the dialog and the
    // pointer must not outlive it.
    perPageField = HomePerPageDialog::show(
        this, frameLayer, translate("Assignment Settings"), translate("Assignments per page"),
        "assignment_settings_ok.png", user ? user->perPageAssignments : defaultPerPage,
        [this](const std::string& text) { applyPerPage(text); }, [this] { perPageField = nullptr; });
}

void HomeSceneAssignment::applyPerPage(const std::string& text) {
    // std::stoi throws on text that does not start with a number, so the raw field text must pass
    // through checkedPerPageText first.
    const int perPage = std::stoi(HomeSceneMine::checkedPerPageText(text));
    KDUser* user = KDSession::get().getCurrentUser();
    if (user && user->perPageAssignments != perPage) {
        user->perPageAssignments = perPage;
        user->saveSettings();
    }
    if (list) list->setItemsPerPage(perPage);
    KDDialogBox::closeTopmost();
    HomeProjectSelectorAssignment* target = list;
    if (!target) return;
    // The reload runs later from the scheduler, after the dialog has been closed. The extra
    // reference keeps the list alive until then, even if its tab goes away; the release in the
    // function balances it.
    target->retain();
    engine::Director::getInstance()->getScheduler()->performFunctionInCocosThread([target] {
        target->startLoading(true);
        target->release();
    });
}
