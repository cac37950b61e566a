/*
 * Splits the content area between the side panel and the right panel and keeps that split when the
 * window changes. init makes the base scene, then the status panel and the side panel; a derived
 * tab afterwards adds its title and its right panel, whose size and position come from the same
 * width formula. relayout applies that formula to the new window, so both panels always meet at
 * one edge.
 */
#include "home/HomeTabScene.h"

#include <algorithm>

#include "engine/base/Director.h"
#include "engine/2d/LayerColor.h"
#include "foundation/KDAppContext.h"
#include "home/HomeSelector.h"
#include "foundation/I18N.h"
#include "home/HomeTab.h"
#include "services/KDSession.h"
#include "services/KDUser.h"
#include "store/KDProjectDatabase.h"
#include "store/KDProjectManager.h"
#include "ui/KDStatusPanel.h"

using engine::Size;

// Half of any width missing from the design width is taken from the side panel and half from the
// right one: 100 points narrower gives 150 instead of 200.
float HomeTabScene::sidePanelWidth(float width) { return (width - DESIGN_WIDTH) * 0.5f + 200.0f; }

bool HomeTabScene::init() {
    if (!initWithSize(Size::ZERO)) return false;
    // The result is not checked: a tab without a status panel is still usable, one without its
    // side panel is not.
    refreshStatus();
    const Size& area = contentLayer->getContentSize();
    homeTab = HomeTab::create(frameLayer, contentLayer, Size(sidePanelWidth(area.width), area.height));
    if (!homeTab) return false;
    return true;
}

bool HomeTabScene::refreshStatus() {
    if (!createStatusPanel("")) return false;
    setStatusName(KDSession::get().getUsername());
    // Stays 0 when the user has no project manager or the manager has no database.
    int32_t stars = 0;
    if (KDProjectManager* manager = KDProjectManager::forUser(KDSession::get().getCurrentUser())) {
        if (manager->projectDatabase) stars = manager->projectDatabase->countStarsInRange(0, 19999999);
    }
    setStatusCount(stars);
    return true;
}

void HomeTabScene::relayout() {
    if (!engine::Director::getInstance()->getOpenGLView()) return;
    Size window = getWindowSize();
    // The cap applies to everything below, so a wider window does not stretch the panels.
    window.width = std::min(window.width, DESIGN_WIDTH);
    // The base lays out its layers first, because the side panel reads the frame layer's position
    // when it places the mascot.
    KDBaseScene::layoutForSize(window);
    const float tabWidth = sidePanelWidth(window.width);
    if (homeTab) homeTab->onResize(Size(tabWidth, window.height));
    if (selector) selector->onResize(Size(window.width - tabWidth, window.height));
}

engine::Color4B HomeTabScene::getFrameColor() const { return engine::Color4B(237, 232, 219, 255); }

void HomeTabScene::update(float dt) {
    KDBaseScene::update(dt);
    KDAppContext::get().checkTimeLimit();
}

Size HomeTabScene::rightPanelSize() const {
    const Size& area = contentLayer->getContentSize();
    return Size(area.width - sidePanelWidth(area.width), area.height);
}

void HomeTabScene::placeRightPanel(HomeSelector* panel) {
    selector = panel;
    // Only the position is set here; the panel is expected to have been made with rightPanelSize.
    if (panel) panel->setPositionX(sidePanelWidth(contentLayer->getContentSize().width));
}

void HomeTabScene::buildContentTab(const std::string& mascot, const std::string& iconFrame, const std::string& title,
                                   const std::string& description, const std::function<void()>& back) {
    addBackButton(back);
    // Uses homeTab unchecked, so it may run only after init has succeeded.
    if (!mascot.empty()) homeTab->setMascot(mascot);
    homeTab->setTitle(engine::Color3B(2, 182, 135), iconFrame, translate(title), translate(description));
}

void HomeTabScene::showScene(engine::Scene* scene) {
    if (scene) engine::Director::getInstance()->replaceScene(scene);
}
