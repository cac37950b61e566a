/*
 * Builds one key per row of a table and compares its size, colours, text, character count and face
 * node with the row. The key's type decides whether the face is a picture or a label; for types 1
 * and 2 the sample texts show whether the given text is kept or replaced. Each key is then pressed
 * and released to see its background turn grey and back. Types just outside the accepted range
 * must give no key at all.
 */
#include "ui/KDKeyboardButton.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/2d/Label.h"
#include "engine/2d/Sprite.h"
#include "engine/ui/Scale9Sprite.h"
#include "support/KeyboardFixture.h"

using engine::Color3B;
using engine::Size;
using engine::Vec2;

namespace {

using KDKeyboardButtonTest = KeyboardFixture;

}  // namespace

TEST_F(KDKeyboardButtonTest, KeysTakeSizeColourAndFaceFromTheirType) {
    struct Case {
        int type;
        std::string text;
        Size size;
        Color3B color;
        std::string keyText;
        int characterCount;
        bool image;
        Color3B labelColor;
    };
    const Color3B white(255, 255, 255);
    const Color3B dark(30, 40, 34);
    for (const Case& c : {
             // The character count is that of the text, not of its bytes: "か" takes three bytes in
             // UTF-8 and counts 1, "ab" counts 2.
             Case{1, "か", Size(45, 44), white, "か", 1, false, dark},
             Case{1, "ab", Size(45, 44), white, "ab", 2, false, dark},
             Case{2, "ignored", Size(40, 44), Color3B(87, 205, 236), "keyboard_arrow_left.png", 0, true, white},
             Case{4, "", Size(78, 44), Color3B(250, 87, 109), "keyboard_backspace.png", 0, true, white},
             Case{12, "", Size(45, 44), Color3B(2, 182, 135), "Aa", 0, false, white},
             Case{15, "", Size(78, 44), Color3B(2, 182, 135), "OK", 0, false, white},
         }) {
        SCOPED_TRACE(c.type);
        KDKeyboardButton* key = KDKeyboardButton::create(c.type, c.text);
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(key->getContentSize(), c.size);
        EXPECT_EQ(key->color, c.color);
        EXPECT_EQ(key->text, c.keyText);
        EXPECT_EQ(key->characterCount, c.characterCount);
        ASSERT_NE(key->background, nullptr);
        EXPECT_EQ(key->background->getColor(), c.color);
        EXPECT_EQ(key->background->getBoundingBox(), engine::Rect(0, 0, c.size.width, c.size.height));
        // Exactly the background and the face; the face must be the last child for the next line
        // to pick it up.
        ASSERT_EQ(key->getChildrenCount(), 2u);
        engine::Node* face = key->getChildren().back();
        EXPECT_EQ(dynamic_cast<engine::Sprite*>(face) != nullptr && dynamic_cast<engine::Label*>(face) == nullptr,
                  c.image);
        EXPECT_EQ(face->getPosition(), Vec2(c.size.width * 0.5f, c.size.height * 0.5f));
        if (auto* label = dynamic_cast<engine::Label*>(face)) {
            EXPECT_EQ(label->getString(), c.keyText);
            EXPECT_EQ(label->getColor(), c.labelColor);
            EXPECT_FLOAT_EQ(label->getRenderingFontSize(), 22.0f);
        }
        key->setPressed(true);
        EXPECT_EQ(key->background->getColor(), Color3B(128, 128, 128));
        key->setPressed(false);
        EXPECT_EQ(key->background->getColor(), c.color);
    }
    // Types 15 and 16 mark the upper edge: 15 is built above, 16 is refused, as is -1.
    EXPECT_EQ(KDKeyboardButton::create(16, "x"), nullptr);
    EXPECT_EQ(KDKeyboardButton::create(-1, "x"), nullptr);
}
