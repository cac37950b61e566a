/*
 * Builds the corner buttons from layers of art on a plain node of fixed size, which is then
 * wrapped in a KDButton. The node's size, not the art's, sets the button's size and tap area, so
 * discs may reach beyond it. Missing art is left out and the button still works. Most builders
 * share the helpers below and finish by naming the button; the caller sets the callback and places
 * it.
 */
#include "ui/KDCornerButtons.h"

#include "engine/2d/Label.h"
#include "engine/2d/Sprite.h"
#include "foundation/I18N.h"
#include "ui/KDButton.h"
#include "ui/KDLabelFactory.h"
#include "ui/KDSpriteUtils.h"

using engine::Color3B;
using engine::Node;
using engine::Size;
using engine::Vec2;

namespace {

const Vec2 MIDDLE(0.5f, 0.5f);
constexpr float RUN_SIZE = 70.0f;
constexpr float ROUND_SIZE = 60.0f;
// The hint and like discs reach this far beyond the top and right of their node.
constexpr float DISC_OVERHANG = 14.0f;
const Color3B RUN_BLUE(48, 185, 217);

// An empty node has no size of its own, and KDButton takes its size and tap area from the content,
// so the size must be set here.
Node* createPlainNode(float size) {
    Node* node = Node::create();
    node->setContentSize(Size(size, size));
    return node;
}

// The sprite of the art, anchored at its middle and placed; null (nothing added) when the art is missing.
engine::Sprite* addSprite(Node* node, const std::string& name, const Vec2& position) {
    engine::Sprite* sprite = createSprite(name);
    if (!sprite) return nullptr;
    sprite->setPosition(position);
    node->addChild(sprite);
    return sprite;
}

// Accepts the null that addSprite returns for missing art, and skips zero width to avoid dividing
// by it. The height follows: art 44 x 60 scaled to width 22 shows as 22 x 30.
void scaleToWidth(engine::Sprite* sprite, float width) {
    if (sprite && sprite->getContentSize().width > 0.0f) sprite->setScale(width / sprite->getContentSize().width);
}

void scaleToHeight(engine::Sprite* sprite, float height) {
    if (sprite && sprite->getContentSize().height > 0.0f) sprite->setScale(height / sprite->getContentSize().height);
}

void addLabel(Node* node, const std::string& text, int fontSize, const Color3B& color, const Vec2& position) {
    engine::Label* label = createSizedLabel(text, fontSize, Size::ZERO);
    if (!label) return;
    label->setColor(color);
    label->setPosition(position);
    node->addChild(label);
}

// The white disc stretched over the whole 70-point node.
void addRunDisc(Node* node, const Color3B& tint) {
    // Placed at the node's top-left corner; the anchor set at the end makes the disc extend right
    // and down from there.
    engine::Sprite* disc = addSprite(node, "kuvo_button_white.png", Vec2(0.0f, RUN_SIZE));
    if (!disc || disc->getContentSize().width <= 0.0f || disc->getContentSize().height <= 0.0f) return;
    disc->setColor(tint);
    // Each axis has its own factor, so art that is not square still fills 70 x 70: 140 x 100 gets
    // 0.5 and 0.7.
    disc->setScale(RUN_SIZE / disc->getContentSize().width, RUN_SIZE / disc->getContentSize().height);
    disc->setAnchorPoint(Vec2(0.0f, 1.0f));
}

KDButton* createRunButton(const Color3B& tint, const std::string& iconName) {
    Node* node = createPlainNode(RUN_SIZE);
    addRunDisc(node, tint);
    scaleToWidth(addSprite(node, iconName, Vec2(39.0f, 37.0f)), 22.0f);
    return KDButton::createAnchored(node, MIDDLE);
}

// The disc of the hint and like buttons, its lower-left corner on the node's.
void addOverhangingDisc(Node* node, const Color3B* tint) {
    engine::Sprite* disc = addSprite(node, "kuvo_button_white.png", Vec2::ZERO);
    if (!disc) return;
    if (tint) disc->setColor(*tint);
    // 60 + 14 makes the disc 74 points wide from the lower-left corner. The 14 points beyond the
    // node do not take taps.
    scaleToWidth(disc, ROUND_SIZE + DISC_OVERHANG);
    disc->setAnchorPoint(Vec2::ZERO);
}

KDButton* createIconDiscButton(const std::string& iconName) {
    Node* node = createPlainNode(ROUND_SIZE);
    engine::Sprite* disc = addSprite(node, "kuvo_button_white.png", Vec2(30.0f, 30.0f));
    scaleToWidth(disc, ROUND_SIZE);
    // The icon is 42 points wide and sits 3 points above the disc's centre.
    scaleToWidth(addSprite(node, iconName, Vec2(30.0f, 33.0f)), ROUND_SIZE * 0.7f);
    return KDButton::createAnchored(node, MIDDLE);
}

// Window scripts press the corner buttons by these names.
KDButton* named(KDButton* button, const char* name) {
    // Passes null through, so callers can chain it straight onto createAnchored.
    if (button) button->setName(name);
    return button;
}

}  // namespace

KDButton* KDCornerButtons::createBackButton(const Color3B& tint) {
    Node* node = createPlainNode(50.0f);
    // Here the disc hangs over the other way: its top-right corner is on the node's, and its
    // height of 64 reaches 14 points below the 50-point node.
    if (engine::Sprite* disc = addSprite(node, "kuvo_button_white.png", Vec2(50.0f, 50.0f))) {
        disc->setColor(tint);
        scaleToHeight(disc, 50.0f + DISC_OVERHANG);
        disc->setAnchorPoint(Vec2(1.0f, 1.0f));
    }
    scaleToWidth(addSprite(node, "home_button_arrow.png", Vec2(21.0f, 23.0f)), 25.0f);
    return named(KDButton::createAnchored(node, MIDDLE), "back");
}

KDButton* KDCornerButtons::createPlayButton() { return named(createRunButton(RUN_BLUE, "kuvo_button_play.png"), "run"); }

KDButton* KDCornerButtons::createStopButton() {
    Node* node = createPlainNode(RUN_SIZE);
    addRunDisc(node, Color3B(250, 126, 104));
    // The stop sign needs no art: a sprite without a texture, given a 24 x 24 rectangle, draws as
    // a plain white square.
    engine::Sprite* square = engine::Sprite::create();
    square->setTextureRect(engine::Rect(0.0f, 0.0f, 24.0f, 24.0f));
    square->setColor(Color3B::WHITE);
    square->setPosition(35.0f, 37.0f);
    node->addChild(square);
    KDButton* button = named(KDButton::createAnchored(node, MIDDLE), "stop");
    // Stopping makes no tap sound; taps are still reported.
    if (button) button->muted = true;
    return button;
}

KDButton* KDCornerButtons::createStepButton() { return named(createRunButton(RUN_BLUE, "kuvo_button_step.png"), "step"); }

KDButton* KDCornerButtons::createHintButton() {
    Node* node = createPlainNode(ROUND_SIZE);
    const Color3B tint(2, 182, 135);
    // The tint is passed by pointer because null means an untinted disc, as the like button uses.
    addOverhangingDisc(node, &tint);
    scaleToWidth(addSprite(node, "kuvo_icon_movie.png", Vec2(33.0f, 39.0f)), ROUND_SIZE * 0.6f);
    addLabel(node, translate("Hint"), static_cast<int>(ROUND_SIZE / 6.0f), Color3B(45, 71, 62), Vec2(33.0f, 33.0f));
    return named(KDButton::createAnchored(node, MIDDLE), "hint");
}

KDButton* KDCornerButtons::createLikeButton() {
    Node* node = createPlainNode(ROUND_SIZE);
    addOverhangingDisc(node, nullptr);
    const Vec2 iconPosition(33.0f, 39.0f);
    // Both icons lie on the same spot with the "on" one hidden. The tags let other code find them
    // and swap their visibility; either may be absent when its art is missing, so a lookup must
    // allow for null.
    if (engine::Sprite* off = addSprite(node, "program_icon_like_off.png", iconPosition)) {
        scaleToWidth(off, ROUND_SIZE * 0.4f);
        off->setTag(LIKE_OFF_TAG);
    }
    if (engine::Sprite* on = addSprite(node, "program_icon_like_on.png", iconPosition)) {
        scaleToWidth(on, ROUND_SIZE * 0.4f);
        on->setTag(LIKE_ON_TAG);
        on->setVisible(false);
    }
    // The caption's font size is 60 / 6 = 10.
    addLabel(node, translate("Like"), static_cast<int>(ROUND_SIZE / 6.0f), Color3B(255, 86, 107), Vec2(33.0f, 18.0f));
    KDButton* button = named(KDButton::createAnchored(node, MIDDLE), "like");
    if (!button) return nullptr;
    button->enabled = true;
    button->setVisible(true);
    node->setOpacity(255);
    return button;
}

KDButton* KDCornerButtons::createScrapButton() { return named(createIconDiscButton("program_icon_scrap.png"), "scrap"); }

KDButton* KDCornerButtons::createBuildButton() { return named(createIconDiscButton("program_icon_build.png"), "build"); }

KDButton* KDCornerButtons::createSmallIconButton(const std::string& imageName, const std::string& caption,
                                                 const Color3B& captionColor) {
    const float size = 44.0f;
    Node* node = createPlainNode(size);
    // The image is fitted by height, so wide art may extend past the 44-point tap area. The
    // caption is added after it and therefore lies on top.
    scaleToHeight(addSprite(node, imageName, Vec2(size / 2.0f, size / 2.0f)), size);
    addLabel(node, caption, 8, captionColor, Vec2(size / 2.0f, size / 3.0f));
    KDButton* button = KDButton::createAnchored(node, MIDDLE);
    // While one of these is held, touchOwner makes other buttons refuse new touches, so two cannot
    // be pressed at once. Unlike the other builders, this one leaves the button unnamed.
    if (button) button->exclusive = true;
    return button;
}
