/*
 * Builds the side panel's parts lazily and keeps a pointer to each, so that a repeated call finds
 * the part already there and leaves it alone. The title card is sized from its icon and
 * description and filled from the top down, in points with y growing upwards; the gear hangs on
 * the card and reads the icon's place there, so it can come only after a title. A resize moves
 * just the card and the mascot, since whatever sits on the card follows it.
 */
#include "home/HomeTab.h"

#include "engine/2d/Label.h"
#include "engine/2d/Sprite.h"
#include "engine/ui/Scale9Sprite.h"
#include "ui/KDButton.h"
#include "ui/KDLabelFactory.h"
#include "ui/KDScaleFactors.h"
#include "ui/KDSpriteUtils.h"

using engine::Size;
using engine::Vec2;

namespace {

// Card measures in points: the coloured band takes the top 35 of the card's height and the white
// body the rest.
constexpr float cardWidth = 170.0f;
constexpr float bandHeight = 35.0f;
constexpr float cardTopInset = 90.0f;

// Sizes the nine-part sprite in texture pixels and scales it back by the same factor, so it covers
// cardWidth x height points while its corners keep the resolution of the artwork. With a factor of
// 2, a 170 x 35 band is laid out as 340 x 70 and shown at half scale.
engine::ui::Scale9Sprite* cardPart(const std::string& frame, float height, const engine::Color3B& color) {
    engine::ui::Scale9Sprite* part = createScale9Sprite(frame);
    if (!part) return nullptr;
    const float s = KDScaleFactors::resourceScaleFactor();
    part->setContentSize(Size(cardWidth, height) * s);
    part->setScale(1.0f / s);
    part->setColor(color);
    return part;
}

}  // namespace

HomeTab::HomeTab(engine::Node* frameLayer, engine::Node* contentLayer) : KDBaseLayer(frameLayer, contentLayer) {}

HomeTab* HomeTab::create(engine::Node* frameLayer, engine::Node* contentLayer, const Size& size) {
    auto* tab = new HomeTab(frameLayer, contentLayer);
    if (!tab->initWithSize(size)) {
        // Not autoreleased yet, so a failed panel has to be deleted by hand.
        delete tab;
        return nullptr;
    }
    tab->autorelease();
    return tab;
}

void HomeTab::setTitle(const engine::Color3B& color, engine::Node* icon, const std::string& title,
                       const std::string& description) {
    if (titleCard || !icon) return;
    // A height of 0 leaves the text free to wrap to as many lines as 80% of the card's width
    // needs; the card then grows with it.
    engine::Label* text = createSizedLabel(description, 14, Size(cardWidth * 0.8f, 0));
    const float descriptionHeight = text ? getLabelSize(text).height : 0.0f;
    const float iconHeight = icon->getContentSize().height * icon->getScaleY();
    // 65 is the 35 of the band plus three gaps of 10: above the icon, between icon and
    // description, and below the description. An icon 60 high with a text 40 high gives 165: icon
    // from 120 down to 60, text from 50 down to 10.
    const float height = 65 + iconHeight + descriptionHeight;

    engine::Node* card = engine::Node::create();
    card->setContentSize(Size(cardWidth, height));
    card->setAnchorPoint(Vec2::ANCHOR_MIDDLE_TOP);
    card->setPosition(getContentSize().width / 2, getContentSize().height - cardTopInset);
    if (engine::ui::Scale9Sprite* band = cardPart("kuvo_rect_radius8_top.png", bandHeight, color)) {
        band->setAnchorPoint(Vec2::ANCHOR_MIDDLE_TOP);
        band->setPosition(cardWidth / 2, height);
        card->addChild(band);
    }
    if (engine::ui::Scale9Sprite* body =
            cardPart("kuvo_rect_radius8_bottom.png", height - bandHeight, engine::Color3B::WHITE)) {
        body->setAnchorPoint(Vec2::ANCHOR_MIDDLE_BOTTOM);
        body->setPosition(cardWidth / 2, 0);
        card->addChild(body);
    }
    icon->setAnchorPoint(Vec2::ANCHOR_MIDDLE_TOP);
    icon->setPosition(cardWidth / 2, height - bandHeight - 10);
    icon->setTag(ICON_TAG);
    card->addChild(icon);
    if (engine::Label* heading = createSizedLabel(title, 14, Size::ZERO)) {
        // On a nearly white band the heading turns dark grey to stay readable; on other bands it
        // keeps the label's own colour.
        if (color.r > 200 && color.g > 200 && color.b > 200) heading->setColor(engine::Color3B(82, 91, 91));
        heading->setAnchorPoint(Vec2::ANCHOR_MIDDLE_TOP);
        heading->setPosition(cardWidth / 2, height - 7);
        card->addChild(heading);
    }
    if (text) {
        text->setColor(engine::Color3B(30, 40, 34));
        text->setAnchorPoint(Vec2::ANCHOR_MIDDLE_TOP);
        // The bounding box is in the card's coordinates and depends on the icon's anchor and
        // position, so the icon must be placed before the text.
        text->setPosition(cardWidth / 2, icon->getBoundingBox().getMinY() - 10);
        card->addChild(text);
    }
    card->setName("titleCard");   // what window scripts measure the side panel by
    addChild(card);
    titleCard = card;
}

void HomeTab::setTitle(const engine::Color3B& color, const std::string& iconFrame, const std::string& title,
                       const std::string& description) {
    // Checked here as well, so that no icon is made for a card that already exists.
    if (titleCard) return;
    engine::Sprite* icon = createSprite(iconFrame);
    if (!icon) return;
    icon->setScale(1.0f / KDScaleFactors::resourceScaleFactor());
    setTitle(color, icon, title, description);
}

float HomeTab::mascotY() const { return frameLayer && frameLayer->getPositionX() > 0 ? 30.0f : 60.0f; }

void HomeTab::setMascot(const std::string& frameName) {
    if (mascot) return;
    mascot = createSprite(frameName);
    // A missing frame leaves the pointer null, so a later call may try again with another name.
    if (!mascot) return;
    mascot->setScale(1.0f / KDScaleFactors::resourceScaleFactor());
    mascot->setAnchorPoint(Vec2::ANCHOR_MIDDLE_BOTTOM);
    mascot->setPosition(getContentSize().width / 2, mascotY());
    mascot->setName("mascot");
    addChild(mascot);
}

KDButton* HomeTab::addSettingsButton() {
    if (settingsButton) return settingsButton;
    if (!titleCard) return nullptr;
    engine::Sprite* gear = createSprite("project_icon_settings.png");
    if (!gear) return nullptr;
    // The gear is always 22 points wide, whatever the size of its picture.
    gear->setScale(22.0f / gear->getContentSize().width);
    KDButton* button = KDButton::createAnchored(gear, Vec2::ANCHOR_MIDDLE);
    const Size& card = titleCard->getContentSize();
    float y = 5.0f;
    if (engine::Node* icon = titleCard->getChildByTag(ICON_TAG)) {
        // The icon is anchored at its top, so its y less its scaled height is its lower edge; the
        // gear's centre sits 5 above that. Across, 170 - 11 - 5 puts the centre at 154, leaving 5
        // points to the card's right edge.
        y = icon->getPositionY() - icon->getBoundingBox().size.height + 5;
    }
    button->setPosition(card.width - 22 * 0.5f - 5, y);
    button->hitMargin = 20;
    titleCard->addChild(button);
    settingsButton = button;
    return button;
}

void HomeTab::onResize(const Size& size) {
    setContentSize(size);
    if (titleCard) titleCard->setPosition(size.width / 2, size.height - cardTopInset);
    // mascotY reads the frame layer's position, so that layer has to be in its new place before
    // this call.
    if (mascot) mascot->setPosition(size.width / 2, mascotY());
}
