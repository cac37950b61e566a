/*
 * Puts the list of the user's works into the tab frame and looks after it until the scene is
 * replaced. init sets up the card first, then creates, places and starts the list, and fails
 * without one. Leaving and reloading both stop the list before a new scene takes over. The page
 * size travels from the dialog's text through wholeNumber and clampedPerPage into the user's
 * settings and the list.
 */
#include "home/HomeSceneMine.h"

#include <algorithm>

#include "engine/2d/Label.h"
#include "engine/2d/LayerColor.h"
#include "engine/2d/Scene.h"
#include "engine/base/Director.h"
#include "engine/base/Scheduler.h"
#include "foundation/I18N.h"
#include "foundation/KDNumberUtils.h"
#include "foundation/KDTextUtils.h"
#include "home/HomePerPageDialog.h"
#include "home/HomeProjectSelectorMine.h"
#include "home/HomeScene.h"
#include "home/HomeSelector.h"
#include "home/HomeTab.h"
#include "services/KDSession.h"
#include "services/KDUser.h"
#include "ui/KDButton.h"
#include "ui/KDDialogBox.h"
#include "ui/KDInputBox.h"
#include "ui/KDKeyboard.h"
#include "ui/KDLabelFactory.h"
#include "ui/KDScrollingLayer.h"

using engine::Size;
using engine::Vec2;

namespace {

constexpr int defaultPerPage = 100;
constexpr int maxPerPage = 999;

// A whole decimal number ("" counts as 0); false for anything else.
bool wholeNumber(const std::string& text, long& value) {
    if (text.empty()) {
        value = 0;
        return true;
    }
    size_t start = text[0] == '-' || text[0] == '+' ? 1 : 0;
    // A sign alone is no number. At most nine digits are taken, so std::stol cannot overflow:
    // "999999999" passes, while ten digits count as not a number.
    if (start == text.size() || text.size() - start > 9) return false;
    for (size_t i = start; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
    }
    value = std::stol(text);
    return true;
}

// Zero and negative values become 1 and 5000 becomes 999; an empty field, read as 0, therefore
// gives 1.
int clampedPerPage(long value) { return static_cast<int>(std::min<long>(maxPerPage, value < 2 ? 1 : value)); }

}  // namespace

HomeSceneMine::HomeSceneMine(bool quiet) : _quiet(quiet) {}

engine::Scene* HomeSceneMine::createScene(bool quiet) { return wrapInScene(new HomeSceneMine(quiet)); }

bool HomeSceneMine::init() {
    if (!HomeTabScene::init()) return false;
    homeTab->setMascot("mascot_green.png");
    homeTab->setTitle(engine::Color3B(2, 182, 135), "home_icon_mystuff.png", translate("My stuff"),
                      translate("Make your original work!"));
    if (KDButton* gear = homeTab->addSettingsButton()) gear->setCallback([this](KDButton*) { showPerPageDialog(); });
    list = HomeProjectSelectorMine::create(frameLayer, contentLayer, HomeProjectSelectorMine::MY_STUFF, rightPanelSize());
    if (!list) return false;
    placeProjectList(list);
    list->startLoading(_quiet);
    addBackButton([this] { goHome(); });
    return true;
}

const char* HomeSceneMine::getSceneName() const { return "HomeSceneMine"; }

void HomeSceneMine::goHome() {
    if (list) {
        list->stop();
        list->saveScrollPosition();
    }
    if (engine::Scene* home = HomeScene::createScene()) engine::Director::getInstance()->replaceScene(home);
}

void HomeSceneMine::reloadScene() {
    if (list) list->stop();
    if (engine::Scene* again = createScene(false)) engine::Director::getInstance()->replaceScene(again);
}

void HomeSceneMine::onParentalControlChanged() { reloadScene(); }

std::string HomeSceneMine::checkedPerPageText(const std::string& text) {
    long value = 0;
    if (!wholeNumber(text, value)) return std::to_string(defaultPerPage);
    return std::to_string(clampedPerPage(value));
}

void HomeSceneMine::showPerPageDialog() {
    KDUser* user = KDSession::get().getCurrentUser();
    perPageField = HomePerPageDialog::show(
        this, frameLayer, translate("My Stuff Settings"), translate("Works per page"), "my_stuff_settings_ok.png",
        user ? user->perPageMyWorks : defaultPerPage, [this](const std::string& text) { applyPerPage(text); },
        [this] { perPageField = nullptr; });
}

// Text that is no whole number changes no setting, yet the dialog still closes and the list still
// loads again.
void HomeSceneMine::applyPerPage(const std::string& text) {
    long value = 0;
    if (wholeNumber(text, value)) {
        const int perPage = clampedPerPage(value);
        KDUser* user = KDSession::get().getCurrentUser();
        // Settings are written only when the number differs; the list is told in either case.
        if (user && user->perPageMyWorks != perPage) {
            user->perPageMyWorks = perPage;
            user->saveSettings();
        }
        if (list) list->setItemsPerPage(perPage);
    }
    KDDialogBox::closeTopmost();
    HomeProjectSelectorMine* target = list;
    if (!target) return;
    // The scene may be gone before the queued function runs, so it captures the list and not this.
    // The retain keeps the list alive until the release after loading has been started.
    target->retain();
    engine::Director::getInstance()->getScheduler()->performFunctionInCocosThread([target] {
        target->startLoading(true);
        target->release();
    });
}
