/*
 * Runs the label factory against real fonts in a headless engine and compares the labels it
 * returns. Expected sizes are mostly measured from other labels made by the same factory, so the
 * tests don't depend on the metrics of one font. The factory reads two pieces of process-wide
 * state, the font scale factor and the settings object, which the fixture puts back before and
 * after a test. A test that changes either must do so before it creates the label that should show
 * the change.
 */
#include "ui/KDLabelFactory.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/2d/Sprite.h"
#include "engine/platform/FileUtils.h"
#include "engine/testing/HeadlessDirector.h"
#include "engine/textures/SpriteFrame.h"
#include "engine/textures/SpriteFrameCache.h"
#include "engine/textures/Texture2D.h"
#include "foundation/Settings.h"
#include "support/TestPaths.h"
#include "ui/KDScaleFactors.h"

using engine::Label;
using engine::Size;
using engine::TextHAlignment;
using engine::TextVAlignment;

namespace {

class KDLabelFactoryTest : public ::testing::Test {
protected:
    // Sizes asked for equal rendered sizes while the scale factor is 1, so it is set here even
    // though TearDown also restores it. Destroying the settings drops a font name or parental flag
    // that earlier code may have left.
    void SetUp() override {
        engine::HeadlessDirector::setUp();
        engine::FileUtils::getInstance()->setDefaultResourceRootPath(testing_support::sourceDir() + "/resources/");
        Settings::destroyInstance();
        KDScaleFactors::setFontScaleFactor(1.0f);
    }
    void TearDown() override {
        KDScaleFactors::setFontScaleFactor(1.0f);
        Settings::destroyInstance();
        engine::HeadlessDirector::reset();
    }

    // Size::ZERO gives the label no box, so its content size is that of the text alone.
    static Label* plain(const std::string& text, int size) {
        return createAppLabel(text, size, Size::ZERO, TextHAlignment::LEFT, TextVAlignment::TOP);
    }
    // Labels are rendered at the scaled font size and shrunk by the node's scale. Heights made
    // under different factors can be compared after multiplying by that scale: size 20 at factor 2
    // is rendered at 40 and scaled by 0.5.
    static float height(const Label* label) { return label->getContentSize().height * label->getScaleY(); }
    static float width(const Label* label) { return label->getContentSize().width * label->getScaleX(); }
};

}  // namespace

TEST_F(KDLabelFactoryTest, TheFontScaleRendersFinerAndScalesBack) {
    // Measured while the factor is still 1, as the reference for the label made at factor 2.
    const float atOne = height(plain("Hello", 20));
    KDScaleFactors::setFontScaleFactor(2.0f);
    Label* label = createAppLabel("Hello", 20, Size(100, 0), TextHAlignment::CENTER, TextVAlignment::TOP);
    EXPECT_FLOAT_EQ(label->getRenderingFontSize(), 40.0f);
    EXPECT_FLOAT_EQ(label->getScaleX(), 0.5f);
    EXPECT_FLOAT_EQ(label->getScaleY(), 0.5f);
    // The box is held in the label's unscaled units: 100 points asked become 200, which the 0.5
    // scale brings back to 100.
    EXPECT_FLOAT_EQ(label->getDimensions().width, 200.0f);
    // Glyph metrics at size 40 need not be exactly twice those at 20, hence the tolerance of one
    // point.
    EXPECT_NEAR(height(label), atOne, 1.0f);
    EXPECT_EQ(label->getHorizontalAlignment(), TextHAlignment::CENTER);
}

TEST_F(KDLabelFactoryTest, TheChosenFontIsUsedOnlyWhereTheParentalSettingsAllowIt) {
    const std::string appFontPath = testing_support::sourceDir() + "/resources/" + appFontFile;
    // The same existing file with backslashes as separators; the last case expects the factory to
    // find it and report the path with forward slashes.
    std::string backslashed = appFontPath;
    for (char& c : backslashed) c = c == '/' ? '\\' : c;
    struct Case { bool allowed; std::string fontName; Label::LabelType type; std::string font; };
    // A refused or empty choice falls back to the application font. A name that leads to no font
    // file, such as the missing .ttf path, becomes a system font under the name as given. An
    // existing file is loaded as TTF.
    for (const Case& c : {Case{false, "DejaVu Sans", Label::LabelType::TTF, appFontFile},
                          Case{true, "", Label::LabelType::TTF, appFontFile},
                          Case{true, "DejaVu Sans", Label::LabelType::SYSTEM_FONT, "DejaVu Sans"},
                          Case{true, "/fonts/Missing.ttf", Label::LabelType::SYSTEM_FONT, "/fonts/Missing.ttf"},
                          Case{true, "/fonts/Shout.TTF", Label::LabelType::SYSTEM_FONT, "/fonts/Shout.TTF"},
                          Case{true, appFontPath, Label::LabelType::TTF, appFontPath},
                          Case{true, backslashed, Label::LabelType::TTF, appFontPath}}) {
        SCOPED_TRACE(c.fontName);
        // Both settings are written before the label is made, because the factory consults them
        // during creation.
        Settings::getInstance()->parentalControl.allow_change_font = c.allowed;
        Settings::getInstance()->fontName = c.fontName;
        Label* label = plain("Aa", 16);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->getLabelType(), c.type);
        // The font is stored in a different place for each label type, so the type decides which
        // getter holds it.
        if (c.type == Label::LabelType::TTF) {
            EXPECT_EQ(label->getTTFConfig().fontFilePath, c.font);
        } else {
            EXPECT_EQ(label->getSystemFontName(), c.font);
        }
        EXPECT_FLOAT_EQ(label->getRenderingFontSize(), 16.0f);
    }
}

TEST_F(KDLabelFactoryTest, SizedLabelsTakeTheLargestSizeBelowTheBoxHeight) {
    const float lineAt20 = height(plain("Title", 20));
    const float lineAt40 = height(plain("Title", 40));
    struct Case { const char* text; int size; float boxHeight; int expected; };
    // Fitting wants a line strictly below the box height. In the fifth case size 40 is too high
    // and halving gives 20, whose line equals the box exactly, so the result steps down to 19. In
    // the last case the floor of 1 wins over the box.
    for (const Case& c : {Case{"Title", 40, 0.0f, 40},              // no box height: not fitted
                          Case{"Title", 40, -5.0f, 40},
                          Case{"", 40, 3.0f, 40},                   // an empty text is not fitted
                          Case{"Title", 40, lineAt40 + 10, 40},     // fits: keeps its size
                          Case{"Title", 40, lineAt20, 19},          // exactly the height after halving
                          Case{"Title", 40, 0.5f, 1}}) {            // never below size 1
        SCOPED_TRACE(testing::Message() << c.text << " " << c.size << " in " << c.boxHeight);
        Label* label = createSizedLabel(c.text, c.size, Size(0, c.boxHeight));
        EXPECT_FLOAT_EQ(label->getRenderingFontSize(), float(c.expected));
    }

    // A box between two sizes: the result is below the box, one size more would reach it.
    const float box = (height(plain("Title", 25)) + height(plain("Title", 30))) / 2;
    Label* label = createSizedLabel("Title", 40, Size(0, box));
    const int size = int(label->getRenderingFontSize());
    EXPECT_LT(height(label), box);
    // Proves that the size is the largest possible: the next one already reaches the box.
    EXPECT_GE(height(plain("Title", size + 1)), box);
    // Halving 40 lands on 20, which is smaller than needed for a box between the heights of 25 and
    // 30. The search must therefore climb again after halving.
    EXPECT_GT(size, 20);
}

TEST_F(KDLabelFactoryTest, FittingToAWidthJoinsTheLinesAndCutsWithTwoDots) {
    // Covers the four forms of line break, \r\n, \n\r, \r and \n. They vanish without leaving a
    // space, and the width of 1000 keeps the cut out of play.
    Label* joined = fitLabelToWidth("ab\r\ncd\n\re\rf\ng", 20, 1000.0f);
    EXPECT_EQ(joined->getString(), "abcdefg");
    EXPECT_EQ(joined->getStringNumLines(), 1);

    // The limit is exactly the width of the expected result, so a text that just fits must be
    // accepted. The break after "ab" shows that lines are joined before the cut is chosen.
    const float cutWidth = width(plain("abc..", 20));
    Label* cut = fitLabelToWidth("ab\r\ncdefg", 20, cutWidth);
    EXPECT_EQ(cut->getString(), "abc..");
    EXPECT_LE(width(cut), cutWidth);

    // Each of these characters takes three bytes in UTF-8, so the cut has to fall between
    // characters and not between bytes.
    Label* japanese = fitLabelToWidth("あいうえお", 20, width(plain("あい..", 20)));
    EXPECT_EQ(japanese->getString(), "あい..");

    EXPECT_EQ(fitLabelToWidth("abcdef", 20, 1.0f)->getString(), "..");   // even ".." is too wide
}

TEST_F(KDLabelFactoryTest, AnEmptyLabelMeasuresAsOneLineHigh) {
    Label* empty = plain("", 20);
    const Size size = getLabelSize(empty);
    EXPECT_FLOAT_EQ(size.width, 0.0f);
    // An empty text has no line to measure, so the height of a single space stands in for it.
    EXPECT_FLOAT_EQ(size.height, height(plain(" ", 20)));
    EXPECT_GT(size.height, 0.0f);
    // Measuring must leave the label's own text empty.
    EXPECT_EQ(empty->getString(), "");

    KDScaleFactors::setFontScaleFactor(2.0f);
    Label* scaled = plain("Wide", 20);
    // The measured size includes the node's scale, here 0.5 because the factor is 2.
    EXPECT_FLOAT_EQ(getLabelSize(scaled).width, scaled->getContentSize().width * 0.5f);
}

TEST_F(KDLabelFactoryTest, ApplyingAFontSwitchesBetweenSystemAndApplicationFont) {
    Label* label = plain("Aa", 18);
    // The label is changed in place and returned, so the same pointer comes back.
    EXPECT_EQ(applyAppFont(label, "DejaVu Sans"), label);
    EXPECT_EQ(label->getLabelType(), Label::LabelType::SYSTEM_FONT);
    EXPECT_EQ(label->getSystemFontName(), "DejaVu Sans");
    // Switching the font type keeps the size, in this direction and back again below.
    EXPECT_FLOAT_EQ(label->getRenderingFontSize(), 18.0f);
    applyAppFont(label, "");
    EXPECT_EQ(label->getLabelType(), Label::LabelType::TTF);
    EXPECT_EQ(label->getTTFConfig().fontFilePath, appFontFile);
    EXPECT_FLOAT_EQ(label->getRenderingFontSize(), 18.0f);
    EXPECT_EQ(applyAppFont(nullptr, ""), nullptr);
}

TEST_F(KDLabelFactoryTest, AFrameSpriteWhenTheCacheHoldsItElseALabel) {
    // Ten by twenty opaque white pixels of four bytes each.
    std::vector<uint8_t> pixels(10 * 20 * 4, 255);
    auto* texture = new engine::Texture2D();
    texture->initWithData(pixels.data(), pixels.size(), engine::Texture2D::PixelFormat::RGBA8888, 10, 20,
                          Size(10, 20));
    texture->autorelease();
    engine::SpriteFrameCache::getInstance()->addSpriteFrame(
        engine::SpriteFrame::createWithTexture(texture, engine::Rect(0, 0, 10, 20)), "icon.png");

    auto* sprite = dynamic_cast<engine::Sprite*>(createFrameSpriteOrLabel("icon.png", 40, "Icon", 12));
    ASSERT_NE(sprite, nullptr);
    // The frame is 20 high and 40 is asked for, so the scale is 2; the width takes the same factor
    // and keeps the proportions.
    EXPECT_FLOAT_EQ(sprite->getScaleX(), 2.0f);
    EXPECT_FLOAT_EQ(sprite->getScaleY(), 2.0f);

    struct Case { const char* frame; int fontSize; float expected; };
    // An empty name and an unknown one both lead to the label. A font size of 0 means that the
    // requested height, 30, serves as the font size.
    for (const Case& c : {Case{"", 12, 12.0f}, Case{"missing.png", 12, 12.0f}, Case{"missing.png", 0, 30.0f}}) {
        SCOPED_TRACE(c.frame);
        auto* label = dynamic_cast<Label*>(createFrameSpriteOrLabel(c.frame, 30, "Icon", c.fontSize));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->getString(), "Icon");
        EXPECT_FLOAT_EQ(label->getRenderingFontSize(), c.expected);
    }
}
