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
    if (start == text.size() || text.size() - start > 9) return false;
    for (size_t i = start; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
    }
    value = std::stol(text);
    return true;
}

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
    KDDialogBox* dialog =
        KDDialogBox::create(frameLayer, this, Size(600, 300), translate("My Stuff Settings"), "", 24, 14, 16);
    if (!dialog) return;
    dialog->modal = true;
    dialog->swallowTouches = true;
    dialog->setCloseButton(30);
    dialog->onClose = [this] { perPageField = nullptr; };
    const Size area = dialog->content->getContentSize();

    KDScrollingLayer* rows = KDScrollingLayer::create(area.width, area.height - 80);
    rows->setPosition(0, 80);
    rows->contentBounds = engine::Rect(0, 0, 0, 60);
    rows->scrollsVertically = area.height - 80 < 60;
    rows->container->setPosition(0, area.height - 80);
    dialog->content->addChild(rows);

    if (engine::Label* label = createSizedLabel(translate("Works per page"), 20, Size::ZERO)) {
        label->setColor(engine::Color3B(30, 40, 34));
        label->setAnchorPoint(Vec2::ANCHOR_MIDDLE_LEFT);
        label->setPosition(60, -30);
        rows->container->addChild(label);
    }
    KDUser* user = KDSession::get().getCurrentUser();
    const int current = user ? user->perPageMyWorks : defaultPerPage;
    perPageField = KDInputBox::create(frameLayer, dialog->panel, Size(128, 50), 20, std::to_string(current));
    if (perPageField) {
        perPageField->setIgnoreAnchorPointForPosition(false);
        perPageField->setAnchorPoint(Vec2::ANCHOR_MIDDLE_RIGHT);
        perPageField->setPosition(500, -30);
        perPageField->setHorizontalMargins(10, 10);
        perPageField->maxLength = 3;
        perPageField->mode = KDKeyboard::NUMBER;
        perPageField->setCallback([this] {
            if (!perPageField || !perPageField->textLabel) return;
            perPageField->setText(checkedPerPageText(perPageField->textLabel->getString()));
        });
        rows->container->addChild(perPageField);
    }
    KDButton* ok = KDButton::createRoundedButton(Size(260, 60), "my_stuff_settings_ok.png", 20, translate("OK"),
                                                 engine::Color3B(2, 182, 135), engine::Color3B::WHITE);
    ok->setPosition(area.width / 2, 40);
    ok->tapCallback = [this](KDButton*) {
        applyPerPage(perPageField && perPageField->textLabel ? perPageField->textLabel->getString() : "");
    };
    dialog->content->addChild(ok);
}

void HomeSceneMine::applyPerPage(const std::string& text) {
    long value = 0;
    if (wholeNumber(text, value)) {
        const int perPage = clampedPerPage(value);
        KDUser* user = KDSession::get().getCurrentUser();
        if (user && user->perPageMyWorks != perPage) {
            user->perPageMyWorks = perPage;
            user->saveSettings();
        }
        if (list) list->setItemsPerPage(perPage);
    }
    KDDialogBox::closeTopmost();
    HomeProjectSelectorMine* target = list;
    if (!target) return;
    target->retain();
    engine::Director::getInstance()->getScheduler()->performFunctionInCocosThread([target] {
        target->startLoading(true);
        target->release();
    });
}
