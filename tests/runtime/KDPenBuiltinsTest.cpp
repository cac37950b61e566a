// Pen built-ins: the clamps of alpha and font size, colours, alignment and anchors by name or choice
// key, the join state, shifts, texts, stamps, the pen's layer and clearing.
#include "runtime/KDPenBuiltins.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/2d/DrawNode.h"
#include "engine/2d/Sprite.h"
#include "engine/platform/FileUtils.h"
#include "engine/testing/SceneCapture.h"
#include "engine/textures/Texture2D.h"
#include "model/KDImage.h"
#include "support/ArtTestSupport.h"
#include "support/ScriptFixture.h"

using namespace runtime_test;

namespace {

using engine::Vec2;

// Calls pen commands by name through the built-in table and reads the outcome from one placed
// sprite: its pen fields, its pen node and that node's children. The sprite and a script bound to
// it are set up before each test, and the script is handed to every built-in. The pen node starts
// out null and is made on demand, so tests look at it only after a command that needs it. The last
// test renders a frame and compares pixels instead of fields.
class KDPenBuiltinsTest : public ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        // The position (200, 100) is the base of the coordinates expected below, for example 200 -
        // 7 = 193 for a shifted text.
        self = place(character(10000001), 200, 100);
        // No handler is given, because the tests call the built-ins directly instead of running a
        // program.
        script = KDProcessor::create(self, nullptr, {});
    }

    static KDValue* text(const std::string& value) { return KDValue::create()->setString(value); }
    static KDValue* num(double value) { return KDValue::create()->setNumber(false, value); }
    // A choice whose text is the shown label and whose JSON is the key.
    static KDValue* choice(const std::string& key, const std::string& label) {
        KDValue* value = KDValue::create();
        value->setInputType(KDInputType::SELECT);
        // The key comes first and the label second. The pair {left, Links} has to act as left,
        // although a reader of the shown text would see Links.
        value->setChoices({{key, label}});
        return value->setString(key);
    }

    // Looks the built-in up and calls it without stepping a script. A failed ASSERT returns from
    // this helper only, so the calling test carries on with the failure recorded.
    void invoke(const std::string& name, std::vector<KDValue*> arguments = {}) {
        const KDBuiltinTable::Builtin* builtin = KDBuiltinTable::find(name);
        ASSERT_NE(builtin, nullptr) << name;
        // These commands are statements and give no value, so null is the expected result.
        EXPECT_EQ((*builtin)(script, name, arguments, script->getCurrentFrame()), nullptr) << name;
    }

    // Gives the sprite a real texture of the size, filled with the colour.
    void texture(int width, int height, const engine::Color4B& color) {
        KDImage* image = KDImage::createFilled(width, height, color);
        engine::Texture2D* made = image->createTexture();
        image->release();
        ASSERT_NE(made, nullptr);
        self->m_sprite->setTexture(made);
        // The rectangle is set as well as the texture, so that the sprite shows all of it. The
        // stamp test relies on this when it expects a content size of 20 by 10.
        self->m_sprite->setTextureRect(engine::Rect(0, 0, float(width), float(height)));
        // Released only after the sprite has taken the texture; from here on the sprite's own hold
        // keeps it alive.
        made->release();
    }

    // Gives null both when there is no pen node and when it has no children, so a test can check
    // that nothing was drawn without telling the two apart.
    engine::Node* lastDrawn() const {
        if (!self->m_penNode || self->m_penNode->getChildren().empty()) return nullptr;
        return self->m_penNode->getChildren().back();
    }

    KDInstance* self = nullptr;
    KDProcessor* script = nullptr;
};

TEST_F(KDPenBuiltinsTest, AlphaAndFontSizeClampAndTruncateWhileAnySizeIsKept) {
    struct Case { const char* name; const char* argument; double expected; };
    // The order of the pen size cases matters: all cases share one sprite, and inf and nan must
    // leave the 40 set just before them. Alpha is limited to 0..255 and cut to a whole number, so
    // 127.9 gives 127. The font size is limited to 1..255 but keeps its fraction, and nan ends at
    // the lower bound of either.
    for (const Case& c : {Case{"@setPenAlpha", "300", 255}, Case{"@setPenAlpha", "-5", 0},
                          Case{"@setPenAlpha", "127.9", 127}, Case{"@setPenAlpha", "nan", 0},
                          Case{"@setPenAlpha", "1e300", 255}, Case{"@setPenFontSize", "0", 1},
                          Case{"@setPenFontSize", "1000", 255}, Case{"@setPenFontSize", "12.5", 12.5},
                          Case{"@setPenFontSize", "nan", 1}, Case{"@setPenSize", "-3", -3},
                          Case{"@setPenSize", "0", 0}, Case{"@setPenSize", "40", 40}, Case{"@setPenSize", "inf", 40},
                          Case{"@setPenSize", "nan", 40}}) {
        invoke(c.name, {text(c.argument)});
        // A double can hold the value of each of the three fields exactly here, so one comparison
        // serves 127 as well as 12.5.
        const double stored = std::string(c.name) == "@setPenAlpha"      ? self->m_penAlpha
                              : std::string(c.name) == "@setPenFontSize" ? self->m_penFontSize
                                                                         : self->m_penSize;
        EXPECT_EQ(stored, c.expected) << c.name << " " << c.argument;
    }
}

TEST_F(KDPenBuiltinsTest, ColoursComeFromColorTextsAndAnythingElseIsBlack) {
    struct Case { const char* argument; engine::Color3B expected; };
    // Both the prefix and six hex digits are needed: ff0000 without the prefix and 0a80 with four
    // digits each give black.
    for (const Case& c : {Case{"@color:ff0000", engine::Color3B(255, 0, 0)}, Case{"red", engine::Color3B::BLACK},
                          Case{"@color:0a80", engine::Color3B::BLACK},
                          Case{"@color:00ff7f", engine::Color3B(0, 255, 127)},
                          Case{"ff0000", engine::Color3B::BLACK}, Case{"", engine::Color3B::BLACK}}) {
        // Starts from a colour that no case expects, so that a command which leaves the old colour
        // in place fails the black cases.
        self->m_penColor = engine::Color3B(1, 2, 3);
        invoke("@setPenColor", {text(c.argument)});
        EXPECT_EQ(self->m_penColor, c.expected) << c.argument;
    }
    self->m_penColor = engine::Color3B(1, 2, 3);
    // A call without any argument takes the same way out as an unreadable text.
    invoke("@setPenColor");
    EXPECT_EQ(self->m_penColor, engine::Color3B::BLACK);
}

TEST_F(KDPenBuiltinsTest, AlignmentAndAnchorAreReadByNameOrByChoiceKey) {
    struct Alignment { KDValue* argument; uint32_t expected; };
    // The stored codes are 0 for left, 1 for center and 2 for right. Names are matched with their
    // case, so RIGHT is unknown and falls back to 1, as the empty text does.
    for (const Alignment& c : {Alignment{text("right"), 2}, Alignment{text("RIGHT"), 1}, Alignment{text("left"), 0},
                               Alignment{text(""), 1}, Alignment{choice("left", "Links"), 0},
                               Alignment{text("center"), 1}}) {
        // 7 is none of the three codes, so a command that stores nothing is noticed.
        self->m_penAlignment = 7;
        invoke("@setPenAlignment", {c.argument});
        EXPECT_EQ(self->m_penAlignment, c.expected) << c.argument->getText();
    }

    struct Anchor { KDValue* argument; Vec2 expected; };
    // The x part runs from 0 at the left to 1 at the right, the y part from 0 at the bottom to 1
    // at the top. The name top alone gives the same point as top_left, and the empty text gives
    // the middle of the bottom edge.
    for (const Anchor& c : {Anchor{text("top_left"), Vec2(0, 1)}, Anchor{text("top"), Vec2(0, 1)},
                            Anchor{text("middle_bottom"), Vec2(0.5f, 0)}, Anchor{text(""), Vec2(0.5f, 0)},
                            Anchor{choice("bottom_right", "Unten rechts"), Vec2(1, 0)},
                            Anchor{text("middle"), Vec2(0.5f, 0.5f)}}) {
        invoke("@setPenAnchorPoint", {c.argument});
        EXPECT_EQ(self->m_penAnchor, c.expected) << c.argument->getText();
    }
}

TEST_F(KDPenBuiltinsTest, PenDownKeepsItsJoinsUntilThePenWasUp) {
    invoke("@setPenSize", {num(20)});
    invoke("@startPen");
    EXPECT_TRUE(self->m_penDown);
    // A move with the pen down draws one segment, here from (200, 100) to (300, 100).
    self->moveTo(Vec2(300, 100));
    EXPECT_EQ(self->m_penSegments, 1);
    // Starting a pen that is already down must not reset the count, or the next line would not
    // join the one before it.
    invoke("@startPen");
    EXPECT_EQ(self->m_penSegments, 1);
    invoke("@stopPen");
    EXPECT_FALSE(self->m_penDown);
    self->moveTo(Vec2(300, 200));
    EXPECT_EQ(self->m_penSegments, 1);   // no line while up
    // Starting after the pen was up begins a new trail, so the count goes back to 0.
    invoke("@startPen");
    EXPECT_EQ(self->m_penSegments, 0);
}

TEST_F(KDPenBuiltinsTest, ShiftsMoveTextsAndStampsButNotTextsAtAPlace) {
    invoke("@shiftPenLeft", {num(10)});
    invoke("@shiftPenUp", {num(5)});
    EXPECT_EQ(self->m_penOffset, Vec2(-10, 5));
    invoke("@shiftPenRight", {num(3)});
    invoke("@shiftPenDown", {num(1)});
    // Shifts add up: -10 + 3 gives -7 and 5 - 1 gives 4, with y growing upwards.
    EXPECT_EQ(self->m_penOffset, Vec2(-7, 4));

    invoke("@drawText", {text("Hi")});
    ASSERT_NE(lastDrawn(), nullptr);
    EXPECT_EQ(lastDrawn()->getPosition(), Vec2(193, 104));
    EXPECT_FLOAT_EQ(lastDrawn()->getScaleX(), 1);
    // The arguments after the text are x, y and scale. The place is used as given, without the
    // offset of (-7, 4).
    invoke("@drawTextAt", {text("There"), num(30), num(40), num(2)});
    EXPECT_EQ(lastDrawn()->getPosition(), Vec2(30, 40));
    EXPECT_FLOAT_EQ(lastDrawn()->getScaleY(), 2);

    // The sprite needs a texture first, since a stamp of an untextured one draws nothing.
    texture(20, 10, engine::Color4B::RED);
    invoke("@stamp");
    EXPECT_EQ(lastDrawn()->getPosition(), Vec2(193, 104));

    invoke("@unshiftPen");
    EXPECT_EQ(self->m_penOffset, Vec2::ZERO);
    // Two texts and one stamp: taking the shift back changes only the offset and leaves what is
    // drawn.
    EXPECT_EQ(self->m_penNode->getChildrenCount(), 3u);
}

TEST_F(KDPenBuiltinsTest, AStampCopiesTheWholeTextureWithScaleAndRotationOnly) {
    invoke("@stamp");   // an untextured box has nothing to copy
    EXPECT_EQ(lastDrawn(), nullptr);

    texture(20, 10, engine::Color4B::RED);
    // The corner anchor, the opacity of 40 and the flip are set so that copying them would show.
    // Only the scale and the rotation may reach the stamp.
    self->m_sprite->setAnchorPoint(Vec2(0, 0));
    self->m_sprite->setScale(2, 3);
    self->m_sprite->setRotation(-30);
    self->m_sprite->setOpacity(40);
    self->m_sprite->setFlippedX(true);
    invoke("@stamp");
    // The cast gives null if the newest child is not a sprite, and the ASSERT then ends the test
    // before the copy is used.
    auto* copy = dynamic_cast<engine::Sprite*>(lastDrawn());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getTexture(), self->m_sprite->getTexture());
    EXPECT_EQ(copy->getContentSize(), engine::Size(20, 10));
    EXPECT_EQ(copy->getAnchorPoint(), Vec2(0.5f, 0.5f));
    EXPECT_FLOAT_EQ(copy->getScaleX(), 2);
    EXPECT_FLOAT_EQ(copy->getScaleY(), 3);
    EXPECT_FLOAT_EQ(copy->getRotation(), -30);
    EXPECT_EQ(copy->getPosition(), Vec2(200, 100));
    EXPECT_EQ(copy->getOpacity(), 255);
    EXPECT_FALSE(copy->isFlippedX());
}

TEST_F(KDPenBuiltinsTest, PenZChoosesTheBackTheSpritesOrTheFront) {
    struct Case { KDValue* z; engine::Node* parent; int32_t localZ; };
    // The back and front layers order the pen by the sprite's own z, so the 3 set here returns in
    // those cases. In the sprite layer the given number is used, cut to a whole one: 5.7 gives 5.
    self->setZ(3);
    // 3e9 is more than an int32_t can hold and goes to the front, while 2000000000 still fits and
    // stays among the sprites.
    for (const Case& c : {Case{num(0.5), stage->getBackPenLayer(), 3}, Case{num(5.7), stage->spriteLayer, 5},
                          Case{num(3e9), stage->getFrontPenLayer(), 3}, Case{text("nan"), stage->getBackPenLayer(), 3},
                          Case{num(2000000000), stage->spriteLayer, 2000000000}}) {
        invoke("@setPenZ", {c.z});
        ASSERT_NE(self->m_penNode, nullptr);
        EXPECT_EQ(self->m_penNode->getParent(), c.parent) << c.z->getText();
        EXPECT_EQ(self->m_penNode->getLocalZOrder(), c.localZ) << c.z->getText();
    }
    // The last case left the pen in the sprite layer at 2000000000, so both the parent and the
    // order have to change here.
    invoke("@bringPenToFront");
    EXPECT_EQ(self->m_penNode->getParent(), stage->getFrontPenLayer());
    EXPECT_EQ(self->m_penNode->getLocalZOrder(), 3);
}

TEST_F(KDPenBuiltinsTest, ClearingEmptiesTheDrawingAndDropsTheNodeOnlyWhileStopped) {
    invoke("@clearPen");   // nothing drawn yet
    EXPECT_EQ(self->m_penNode, nullptr);

    // The running flag decides what clearing does: while it is true the node is emptied and kept,
    // and once it is false the node is dropped.
    stage->running = true;
    invoke("@setPenZ", {num(5)});
    invoke("@startPen");
    invoke("@setPenSize", {num(20)});
    self->moveTo(Vec2(300, 100));
    invoke("@drawText", {text("Hi")});
    engine::DrawNode* pen = self->m_penNode;
    invoke("@clearPen");
    ASSERT_EQ(self->m_penNode, pen);
    EXPECT_TRUE(pen->isEmpty());
    EXPECT_EQ(pen->getChildrenCount(), 0u);
    EXPECT_EQ(self->m_penSegments, 0);
    // The layer and order chosen by the pen's z outlast clearing, because the same node stays in
    // place.
    EXPECT_EQ(pen->getParent(), stage->spriteLayer);
    EXPECT_EQ(pen->getLocalZOrder(), 5);

    stage->running = false;
    invoke("@clearPen");
    EXPECT_EQ(self->m_penNode, nullptr);
    // The old pointer is only compared and not followed, since the node may be gone by now.
    for (engine::Node* child : stage->spriteLayer->getChildren()) EXPECT_NE(child, pen);
    // The pen was never stopped, so this move draws again and makes a new node. That one starts in
    // the back layer, which shows that the earlier z of 5 went with the old node.
    self->moveTo(Vec2(300, 200));
    ASSERT_NE(self->m_penNode, nullptr);
    EXPECT_EQ(self->m_penNode->getParent(), stage->getBackPenLayer());
}

TEST_F(KDPenBuiltinsTest, ScreenshotOfATrailAStampAndAText) {
    engine::FileUtils::getInstance()->setDefaultResourceRootPath(testing_support::sourceDir() + "/resources/");
    model_test::loadArt(2);
    texture(60, 40, engine::Color4B(0, 160, 0, 255));
    self->setPosition(Vec2(100, 100));

    invoke("@setPenColor", {text("@color:c80000")});
    invoke("@setPenSize", {num(16)});
    invoke("@startPen");
    // Draws three sides of a square in red, 16 wide. The fourth side follows in a thin, half
    // transparent blue, so the pen changes in the middle of a trail.
    for (const Vec2& corner : {Vec2(300, 100), Vec2(300, 300), Vec2(100, 300)}) {
        invoke("@moveTo", {num(corner.x), num(corner.y)});
    }
    invoke("@setPenColor", {text("@color:0000c8")});
    invoke("@setPenSize", {num(2)});
    invoke("@setPenAlpha", {num(128)});
    invoke("@moveTo", {num(100), num(100)});
    // Lifted before the jump to (500, 200), which would otherwise draw a line across the picture.
    invoke("@stopPen");

    invoke("@moveTo", {num(500), num(200)});
    invoke("@shiftPenRight", {num(100)});
    // The shift of 100 puts the stamp at (600, 200). The pen's alpha is still 128, yet the pixel
    // check expects the full green, so a stamp does not take it over.
    invoke("@stamp");
    invoke("@setPenAlpha", {num(255)});
    invoke("@setPenFontSize", {num(32)});
    invoke("@setPenAnchorPoint", {text("bottom_left")});
    invoke("@drawTextAt", {text("Pen!"), num(450), num(330), num(1)});
    // With the sprite hidden, green at (600, 200) can come only from the stamp, and its own place
    // at (500, 200) must be black.
    self->m_sprite->setVisible(false);

    engine::SceneCapture capture(800, 431);
    frame();
    ASSERT_TRUE(capture.grab());
    ASSERT_TRUE(capture.writePNG(testing_support::scratchDir() + "/pen_builtins.png"));
    // Points are given in stage coordinates and converted to world space before the pixel is read.
    auto seen = [&](const Vec2& p) { return capture.pixelAtPoint(stage->convertToWorldSpace(p)); };
    EXPECT_TRUE(engine::SceneCapture::near(seen(Vec2(200, 100)), engine::Color4B(200, 0, 0, 255), 8));
    EXPECT_TRUE(engine::SceneCapture::near(seen(Vec2(300, 200)), engine::Color4B(200, 0, 0, 255), 8));
    EXPECT_TRUE(engine::SceneCapture::near(seen(Vec2(600, 200)), engine::Color4B(0, 160, 0, 255), 8));   // the stamp
    EXPECT_TRUE(engine::SceneCapture::near(seen(Vec2(500, 200)), engine::Color4B(0, 0, 0, 255), 8));
    // The inside of the square stays black, so the trail is a line and not a filled shape.
    EXPECT_TRUE(engine::SceneCapture::near(seen(Vec2(200, 200)), engine::Color4B(0, 0, 0, 255), 8));
}

}  // namespace
