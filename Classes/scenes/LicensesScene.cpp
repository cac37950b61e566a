/*
 * Lays out a long page of licence texts once and then keeps labels only for the part near the
 * view. init stacks logo, header and rows downwards from container y 0, so positions grow more
 * negative, and addRow records each row's place and height. After that showRowsNearView makes and
 * removes labels from those records, called by init, relayout, the scroll callback and update.
 * Closing the dialog clears scrollLayer, which the other methods test before they touch the page.
 */
#include "scenes/LicensesScene.h"

#include <algorithm>

#include "engine/2d/Label.h"
#include "engine/2d/Layer.h"
#include "engine/2d/LayerColor.h"
#include "engine/2d/Scene.h"
#include "engine/2d/Sprite.h"
#include "engine/base/Director.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListenerKeyboard.h"
#include "foundation/KDAppContext.h"
#include "foundation/KDTextUtils.h"
#include "foundation/Settings.h"
#include "foundation/I18N.h"
#include "platform/PlatformFunctions.h"
#include "services/KDSession.h"
#include "services/KDUser.h"
#include "ui/KDDialogBox.h"
#include "ui/KDLabelFactory.h"
#include "ui/KDScrollingLayer.h"
#include "ui/KDSpriteUtils.h"

using engine::Size;
using engine::Vec2;
using KeyCode = engine::EventKeyboard::KeyCode;

namespace {

const engine::Color3B ink(30, 40, 34);
constexpr float panelInsetAtStart = 60.0f;
constexpr float panelInsetOnRelayout = 30.0f;
constexpr float logoWidth = 320.0f;
constexpr float headerGap = 24.0f;
constexpr float titleGap = 20.0f;
constexpr float textIndent = 12.0f;
constexpr float lineStep = 20.0f;
const char rightsNotice[] = "\u00a9 2026 The Kodara developers";

// Takes its argument by value because the two trim functions work in place.
std::string trimmed(std::string text) {
    trimRight(text);
    trimLeft(text);
    return text;
}

}  // namespace

engine::Scene* LicensesScene::createScene() { return wrapInScene(new LicensesScene()); }

LicensesScene::~LicensesScene() {
    // The callback captures this scene and pops the scene stack; a dialog that closes during or
    // after the destruction must not run it.
    if (primaryDialog) primaryDialog->onClose = nullptr;
    // Null when init ended before the listener was made. The scene's own reference keeps the
    // pointer valid through the removal and is given back afterwards.
    if (keyboardListener) {
        if (engine::EventDispatcher* dispatcher = getEventDispatcher()) dispatcher->removeEventListener(keyboardListener);
        keyboardListener->release();
    }
}

const char* LicensesScene::getSceneName() const { return "LicensesScene"; }

engine::Color4B LicensesScene::getFrameColor() const { return engine::Color4B(237, 232, 219, 255); }

std::string LicensesScene::headerText() {
    KDUser* user = KDSession::get().getCurrentUser();
    const std::string appId = trimmed(user ? user->getAppId() : Settings::getInstance()->appId);
    std::string header = std::string(rightsNotice) + "      (" + appId + ", " + trimmed(PlatformFunctions::appVersion()) +
                         ", " + trimmed(PlatformFunctions::buildHash()) + ")";
    header += "\n" + translate("Kodara is built on the free software and fonts listed below.");
    if (user && user->level == 2) {
        header += "\n" + PlatformFunctions::deviceModel() + ", " + KDAppContext::get().getDeviceId();
    }
    return header;
}

bool LicensesScene::init() {
    if (!initWithSize(Size::ZERO)) return false;
    const Size& frameSize = frameLayer->getContentSize();
    KDDialogBox* dialog =
        KDDialogBox::create(frameLayer, this, Size(frameSize.width - panelInsetAtStart, frameSize.height - panelInsetAtStart),
                            translate("LICENSE"), "", 25, 14, 16);
    // The page then stays empty but usable: scrollLayer is null and the rows are none, which
    // update, relayout and showRowsNearView allow for.
    if (!dialog) return true;
    primaryDialog = dialog;
    // The row labels are children of the scroll container and go with it, so the pointers are
    // cleared first. popScene stays last, since the scene may be released as a result.
    dialog->onClose = [this, dialog] {
        if (primaryDialog == dialog) primaryDialog = nullptr;
        // The page goes with the dialog.
        scrollLayer = nullptr;
        for (Row& row : rows) row.label = nullptr;
        engine::Director::getInstance()->popScene();
    };
    dialog->setCloseButton(30);

    const Size& area = dialog->content->getContentSize();
    scrollLayer = KDScrollingLayer::create(area.width, area.height);
    scrollLayer->delegate = this;
    dialog->content->addChild(scrollLayer);
    // Must be set before the first addRow, which wraps and measures with it. An area 900 wide
    // leaves 876, an indent of 12 on either side.
    wrapWidth = area.width - 2 * textIndent;

    // y is the lower edge of what has been placed so far. A logo 80 high is centred at -40 and
    // moves y to -80; a header 30 high is then centred at -80 - 24 - 15 = -119 and moves y to
    // -158.
    float y = 0;
    if (engine::Sprite* logo = createLogoSprite()) {
        logo->setColor(engine::Color3B(2, 182, 135));
        logo->setScale(logoWidth / logo->getContentSize().width);
        const float height = logo->getContentSize().height * logo->getScale();
        logo->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
        logo->setPosition(area.width / 2, -height / 2);
        scrollLayer->container->addChild(logo);
        y = -height;
    }
    if (engine::Label* header = createSizedLabel(headerText(), 12, Size::ZERO, engine::TextHAlignment::LEFT,
                                                 engine::TextVAlignment::TOP)) {
        header->setName("licenseHeader");
        header->setColor(ink);
        const float height = getLabelSize(header).height;
        header->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
        header->setPosition(area.width / 2, y - headerGap - height / 2);
        scrollLayer->container->addChild(header);
        y -= headerGap + height + headerGap;
    }
    for (const auto& [title, pieces] : loadEntries()) {
        y -= titleGap;
        addRow("license:" + title, title, TITLE_FONT_SIZE, 0, y);
        y -= titleGap;
        // addRow lowers y by the row's height alone, so the pieces of one text join without a gap
        // and read as one. Their names count from 1.
        for (size_t i = 0; i < pieces.size(); ++i) {
            addRow("license:" + title + "#" + std::to_string(i + 1), pieces[i], TEXT_FONT_SIZE, textIndent, y);
        }
    }
    // y is zero or negative here, so its negation is the height of the whole page. The rows must
    // all be placed by now.
    scrollLayer->contentBounds = engine::Rect(0, 0, 0, -y);
    showRowsNearView();

    keyboardListener = engine::EventListenerKeyboard::create();
    keyboardListener->retain();
    keyboardListener->onKeyPressed = [this](KeyCode key, engine::Event*) {
        // The listener stays registered until the destructor, so keys can still arrive after the
        // dialog has closed.
        if (!primaryDialog || !scrollLayer) return;
        // Read at each key press, so that a page step follows the panel's size after a relayout.
        const float page = primaryDialog->content->getContentSize().height;
        float delta = 0;
        switch (key) {
        case KeyCode::KEY_PG_UP: delta = -page; break;
        case KeyCode::KEY_PG_DOWN: delta = page; break;
        case KeyCode::KEY_UP_ARROW:
        case KeyCode::KEY_DPAD_UP: delta = -lineStep; break;
        case KeyCode::KEY_DOWN_ARROW:
        case KeyCode::KEY_DPAD_DOWN: delta = lineStep; break;
        default: return;
        }
        scrollLayer->scrollBy(Vec2(0, delta), 0);
    };
    getEventDispatcher()->addEventListenerWithSceneGraphPriority(keyboardListener, this);
    return true;
}

// Serves both for measuring and for showing, so a label made again has the height its row was
// given. The label is returned without a parent.
engine::Label* LicensesScene::makeRowLabel(const Row& row) const {
    engine::Label* label = createSizedLabel(row.text, row.fontSize, Size::ZERO, engine::TextHAlignment::LEFT,
                                            engine::TextVAlignment::TOP);
    if (!label) return nullptr;
    // The font size tells text from titles: only text pieces are wrapped, a title stays on its own
    // line.
    if (row.fontSize == TEXT_FONT_SIZE) {
        const float scale = label->getScale() > 0 ? label->getScale() : 1.0f;
        // Line widths are in the label's unscaled units: a wrap width of 876 at scale 0.5 has to
        // be set as 1752.
        label->setMaxLineWidth(wrapWidth / scale);
        if (label->getLabelType() == engine::Label::LabelType::SYSTEM_FONT) label->setWidth(wrapWidth / scale);
    }
    label->setName(row.name);
    label->setColor(ink);
    label->setAnchorPoint(Vec2::ANCHOR_TOP_LEFT);
    label->setPosition(row.x, row.top);
    return label;
}

// y comes in as the row's upper edge and goes out as its lower edge. When no label can be made, no
// row is added and y stays as it was.
void LicensesScene::addRow(const std::string& name, const std::string& text, int fontSize, float x, float& y) {
    Row row{name, text, fontSize, x, y, 0, nullptr};
    // Measured now; the label is kept only while the row is near the view.
    engine::Label* measured = makeRowLabel(row);
    if (!measured) return;
    row.height = getLabelSize(measured).height;
    y -= row.height;
    rows.push_back(std::move(row));
}

void LicensesScene::showRowsNearView() {
    if (!scrollLayer) return;
    const float viewHeight = scrollLayer->getContentSize().height;
    const float scale = scrollLayer->container->getScale() > 0 ? scrollLayer->container->getScale() : 1.0f;
    // The view shows container y from -(y0 / s) down to -((y0 + view) / s); a view's height more on
    // either side keeps a short scroll from showing an empty place.
    const float y0 = scrollLayer->container->getPositionY();
    // With a view of 400, scale 1 and the container at y 400 (page top at view top), the range
    // runs from 400 down to -800. Scrolled down by 1000, the container is at 1400 and the range is
    // -600 to -1800.
    const float visibleTop = (viewHeight - y0) / scale + viewHeight;
    const float visibleBottom = -y0 / scale - viewHeight;
    for (Row& row : rows) {
        // A row counts as near when any part of it overlaps the range: its lower edge is not above
        // the top and its upper edge not below the bottom.
        const bool near = row.top - row.height <= visibleTop && row.top >= visibleBottom;
        if (near && !row.label) {
            row.label = makeRowLabel(row);
            if (row.label) scrollLayer->container->addChild(row.label);
        } else if (!near && row.label) {
            // The container's reference goes here, so the pointer is cleared at once; the row
            // keeps its text and place for making the label again.
            row.label->removeFromParent();
            row.label = nullptr;
        }
    }
    shownForY = y0;
}

void LicensesScene::update(float dt) {
    KDBaseScene::update(dt);
    // Catches movements of the container that were not reported through the scroll callback. The
    // exact comparison works because shownForY is a plain copy of the position.
    if (scrollLayer && scrollLayer->container->getPositionY() != shownForY) showRowsNearView();
}

void LicensesScene::onScrollingLayerScrolled(KDScrollingLayer*) { showRowsNearView(); }

void LicensesScene::relayout() {
    layoutForDesignSize();
    if (!primaryDialog || !scrollLayer) return;
    const Size& frameSize = frameLayer->getContentSize();
    primaryDialog->layoutPanel(
        Size(frameSize.width - panelInsetOnRelayout, frameSize.height - panelInsetOnRelayout));
    const Size& area = primaryDialog->content->getContentSize();
    scrollLayer->setContentSize(area);
    // Puts the page's top at the top of the view, so a relayout returns the reader to the start.
    // The rows keep the places and the wrap width found in init.
    scrollLayer->container->setPosition(0, area.height);
    showRowsNearView();
}
