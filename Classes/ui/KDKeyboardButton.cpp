/*
 * Builds a keyboard key from the size, colour and face tables of its type, and swaps its
 * background tint while it is held. The fields are filled before init runs, because init lays out
 * the background and face from them. The finished key is autoreleased, so a caller keeps it by
 * adding it to a parent.
 */
#include "ui/KDKeyboardButton.h"

#include "engine/2d/Label.h"
#include "engine/2d/Sprite.h"
#include "engine/ui/Scale9Sprite.h"
#include "foundation/KDKeyTables.h"
#include "foundation/KDTextUtils.h"
#include "ui/KDLabelFactory.h"
#include "ui/KDScaleFactors.h"
#include "ui/KDSpriteUtils.h"

using engine::Color3B;
using engine::Vec2;

namespace {

const Color3B pressedColor(128, 128, 128);
const Color3B darkTextColor(30, 40, 34);
const Color3B white(255, 255, 255);

}  // namespace

KDKeyboardButton* KDKeyboardButton::create(int type, const std::string& text) {
    // A type missing from any one table yields null before anything is allocated.
    const auto size = keyboardKeySizes().find(type);
    const auto color = keyboardKeyColors().find(type);
    const auto face = keyboardKeyImages().find(type);
    if (size == keyboardKeySizes().end() || color == keyboardKeyColors().end() ||
        face == keyboardKeyImages().end())
        return nullptr;
    auto* key = new KDKeyboardButton();
    key->type = type;
    key->size = size->second;
    key->color = color->second;
    if (type == 1) {
        key->text = text;
        key->characterCount = static_cast<int32_t>(utf8Length(text));
    } else {
        key->text = face->second;
    }
    key->setName("key:" + key->text);   // what window scripts press it by
    // Not yet autoreleased here, so a failed key is deleted directly.
    if (!key->init()) {
        delete key;
        return nullptr;
    }
    key->autorelease();
    return key;
}

bool KDKeyboardButton::init() {
    if (!Layer::init()) return false;
    const float s = KDScaleFactors::resourceScaleFactor();
    setContentSize(size);
    setAnchorPoint(Vec2(0, 0));

    background = createScale9Sprite("keyboard_white.png");
    if (background) {
        background->setColor(color);
        // The content size is multiplied by s and the node scaled by 1/s, so the key keeps its
        // size: with s = 2, a width of 60 becomes 120 drawn at half scale.
        background->setScale(1.0f / s);
        background->setAnchorPoint(Vec2(0, 0));
        background->setContentSize(engine::Size(size.width * s, size.height * s));
        background->setPosition(0, 0);
        addChild(background);
    }

    const Vec2 centre(size.width * 0.5f, size.height * 0.5f);
    // An image that fails to load leaves the key blank; its file name is not shown as a label
    // instead.
    if (text.size() >= 4 && endsWith(text, ".png")) {
        if (engine::Sprite* image = createSprite(text)) {
            image->setAnchorPoint(Vec2(0.5f, 0.5f));
            image->setPosition(centre);
            image->setScale(1.0f / s);
            addChild(image);
        }
    } else if (engine::Label* label =
                   createSizedLabel(text, static_cast<int>(size.height * 0.5f), engine::Size::ZERO)) {
        label->setAnchorPoint(Vec2(0.5f, 0.5f));
        label->setPosition(centre);
        label->setColor(color == white ? darkTextColor : white);
        addChild(label);
    }
    return true;
}

void KDKeyboardButton::setPressed(bool pressed) {
    // color itself stays unchanged, so releasing restores the tint.
    if (background) background->setColor(pressed ? pressedColor : color);
}
