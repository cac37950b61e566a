/*
 * Measures and draws text labels: their size, line breaks, alignment, single letters, outline and
 * underline, and the font a family name leads to. Tests on size and breaks need no frame, as a
 * label works out its layout when asked; tests on colour add labels to the scene, run a frame and
 * count matching pixels. Letters are sprites made on request as children of the label, and several
 * tests read line breaks from their positions. The fixture sets the resource root first, since
 * each label needs the application font.
 */
#include <gtest/gtest.h>

#include <SDL_ttf.h>

#include "../renderer/RenderFixture.h"
#include "engine/2d/Label.h"
#include "engine/2d/LabelFontCache.h"
#include "engine/2d/Sprite.h"
#include "engine/platform/FileUtils.h"
#include "support/TestPaths.h"

using namespace engine;

namespace {

const char* const APP_FONT = LabelFontCache::APPLICATION_FONT;

class LabelTest : public RenderFixture {
protected:
    // The base fixture is set up first, and the resource root is set after it so that the relative
    // font path can be found.
    void SetUp() override {
        RenderFixture::SetUp();
        FileUtils::getInstance()->setDefaultResourceRootPath(testing_support::sourceDir() + "/resources/");
    }

    // A size of zero means no box, so lines break only at line ends. A null label is reported here
    // but still returned, and the caller's next use of it would crash.
    static Label* ttf(const std::string& text, float size, const Size& dimensions = Size::ZERO,
                      TextHAlignment h = TextHAlignment::LEFT, TextVAlignment v = TextVAlignment::TOP) {
        Label* label = Label::createWithTTF(text, APP_FONT, size, dimensions, h, v);
        EXPECT_NE(label, nullptr);
        return label;
    }

    // Pixels of the capture inside `rect` (design points) whose colour is near `colour`.
    int countNear(const Rect& rect, const Color4B& colour, int tolerance = 60) const {
        int count = 0;
        // Samples are taken at the middle of each one-point square, hence the 0.5, so none falls
        // on the border between two pixels at scale 1.
        for (float y = rect.getMinY() + 0.5f; y < rect.getMaxY(); y += 1.0f) {
            for (float x = rect.getMinX() + 0.5f; x < rect.getMaxX(); x += 1.0f) {
                if (SceneCapture::near(capture->pixelAtPoint(Vec2(x, y)), colour, tolerance)) ++count;
            }
        }
        return count;
    }
};

}  // namespace

TEST_F(LabelTest, JapaneseAndLatinTextDrawWithTheApplicationFont) {
    TTF_Font* font = LabelFontCache::getInstance()->getFont(APP_FONT, 24);
    ASSERT_NE(font, nullptr) << "the application font opens";
    // This asks the font itself, since a missing glyph could otherwise be drawn as an empty box
    // and still pass the pixel counts.
    for (char32_t c : {U'あ', U'漢', U'カ', U'A', U'z'}) EXPECT_TRUE(TTF_GlyphIsProvided32(font, c)) << int(c);

    start();
    Label* japanese = ttf("こんにちは世界", 24);
    Label* latin = ttf("Hello Kodara", 24);
    japanese->setTextColor(Color4B(255, 0, 0, 255));
    latin->setTextColor(Color4B(0, 255, 0, 255));
    japanese->setAnchorPoint(Vec2::ZERO);
    latin->setAnchorPoint(Vec2::ZERO);
    japanese->setPosition(20, 300);
    latin->setPosition(20, 100);
    scene->addChild(japanese);
    scene->addChild(latin);
    frame();
    Rect jpBox = japanese->getBoundingBox();
    Rect enBox = latin->getBoundingBox();
    // Each full-width character at size 24 should take more than 20 units, so seven take more than
    // 140.
    EXPECT_GT(jpBox.size.width, 7 * 20.0f) << "seven full-width characters";
    EXPECT_GT(countNear(jpBox, Color4B(255, 0, 0, 255)), 200);
    EXPECT_GT(countNear(enBox, Color4B(0, 255, 0, 255)), 150);
    EXPECT_EQ(countNear(Rect(600, 0, 200, 431), Color4B(255, 0, 0, 255)), 0) << "nothing drawn beside the labels";
}

TEST_F(LabelTest, ContentSizeIsTheLongestLineByTheLines) {
    Label* one = ttf("Kodara", 20);
    Label* two = ttf("Kodara\nKo", 20);
    EXPECT_EQ(one->getStringNumLines(), 1);
    EXPECT_EQ(two->getStringNumLines(), 2);
    EXPECT_FLOAT_EQ(two->getContentSize().width, one->getContentSize().width);
    EXPECT_FLOAT_EQ(one->getContentSize().height, one->getLineHeight());
    EXPECT_FLOAT_EQ(two->getContentSize().height, 2 * one->getLineHeight());
    // A trailing line end counts as a second line although nothing follows it.
    EXPECT_EQ(ttf("a\n", 20)->getStringNumLines(), 2) << "a final line end starts an empty line";
    Label* spaced = ttf("a\nb", 20);
    spaced->setLineHeight(40);
    // The line height set by hand replaces the font's own: two lines of 40 make 80.
    EXPECT_FLOAT_EQ(spaced->getContentSize().height, 80.0f);
}

TEST_F(LabelTest, AnEmptyLabelMeasuresZeroHigh) {
    Label* label = ttf("", 20);
    EXPECT_EQ(label->getStringNumLines(), 0);
    EXPECT_EQ(label->getContentSize(), Size(0, 0));
    // One blank is enough to make a line with height, while its width stays zero.
    label->setString(" ");
    EXPECT_EQ(label->getStringNumLines(), 1);
    EXPECT_GT(label->getContentSize().height, 0.0f);
    EXPECT_FLOAT_EQ(label->getContentSize().width, 0.0f) << "a blank has no width of ink";
    // A box with a fixed width and free height adds no height to an empty text.
    EXPECT_FLOAT_EQ(ttf("", 20, Size(100, 0))->getContentSize().height, 0.0f);
}

TEST_F(LabelTest, MeasuredSizeGrowsWithTheFontSizeAndRepeats) {
    float lastWidth = 0.0f;
    float lastHeight = 0.0f;
    for (int size = 1; size <= 60; ++size) {
        Size measured = ttf("Kodara かな", float(size))->getContentSize();
        // Equal sizes are allowed between neighbours, as rounding may give two font sizes the same
        // measure; only shrinking is an error.
        EXPECT_GE(measured.width, lastWidth) << size;
        EXPECT_GE(measured.height, lastHeight) << size;
        // A second label with the same text and size has to measure exactly the same.
        EXPECT_EQ(ttf("Kodara かな", float(size))->getContentSize(), measured) << "deterministic at " << size;
        lastWidth = measured.width;
        lastHeight = measured.height;
    }
    EXPECT_GT(ttf("Kodara", 40)->getContentSize().height, ttf("Kodara", 20)->getContentSize().height);
    // The box fixes the width at 120 and leaves the height free, so larger text can only grow
    // downwards.
    Size wrapped20 = ttf("one two three four five six", 20, Size(120, 0))->getContentSize();
    Size wrapped30 = ttf("one two three four five six", 30, Size(120, 0))->getContentSize();
    EXPECT_GT(wrapped30.height, wrapped20.height) << "in a box, more lines at a larger size";
}

TEST_F(LabelTest, WrapsAtTheWidthBetweenWordsAndAnywhereInJapanese) {
    Label* words = ttf("one two three four five", 20, Size(60, 0));
    // The width reported is the box's own 60, even where the lines are shorter. A label limited by
    // setMaxLineWidth reports what it uses, so that one is only checked to be at most 60.
    EXPECT_FLOAT_EQ(words->getContentSize().width, 60.0f);
    EXPECT_GE(words->getStringNumLines(), 4);
    EXPECT_FLOAT_EQ(words->getContentSize().height, words->getStringNumLines() * words->getLineHeight());
    // No word is cut: each line starts at a word.
    for (int i = 0; i < words->getStringLength(); ++i) {
        Sprite* letter = words->getLetter(i);
        ASSERT_NE(letter, nullptr);
        EXPECT_LE(letter->getBoundingBox().getMaxX(), 60.0f) << i;
    }
    float firstLineY = words->getLetter(0)->getPositionY();
    // Letters are counted with the blanks: "one" is 0 to 2, the blank is 3, and so 4 is the "t" of
    // "two". Heights grow upwards, so a lower line has a smaller y.
    EXPECT_LT(words->getLetter(4)->getPositionY(), firstLineY) << "\"two\" goes to the second line";
    EXPECT_FLOAT_EQ(words->getLetter(4)->getPositionX(), words->getLetter(0)->getPositionX());

    Label* kana = ttf("あいうえおかきくけこさしすせそ", 20, Size(100, 0));
    EXPECT_GE(kana->getStringNumLines(), 3) << "no blanks, still wrapped";
    Label* longWord = ttf("abcdefghijklmnopqrstuvwxyz", 20, Size(60, 0));
    EXPECT_GE(longWord->getStringNumLines(), 3) << "a word wider than the box is cut";

    Label* maxWidth = ttf("one two three four five", 20);
    maxWidth->setMaxLineWidth(60);
    // A box and a maximum line width of the same size must break the text at the same number of
    // places.
    EXPECT_EQ(maxWidth->getStringNumLines(), words->getStringNumLines());
    EXPECT_LE(maxWidth->getContentSize().width, 60.0f);
}

// The label's lines as texts, told apart by the height of their letters.
std::vector<std::string> linesOf(Label* label, const std::string& text) {
    // The label must show exactly this text, because its letters and the bytes of the text are
    // walked side by side, one character per letter.
    std::vector<std::string> lines;
    float lastY = 0.0f;
    size_t byte = 0;
    for (int i = 0; i < label->getStringLength(); ++i) {
        // Bytes of the form 10xxxxxx continue a UTF-8 character. For a kana of three bytes the
        // length goes from 1 to 3 and stops at the next leading byte.
        size_t length = 1;
        while (byte + length < text.size() && (static_cast<unsigned char>(text[byte + length]) & 0xC0) == 0x80) ++length;
        float y = label->getLetter(i)->getPositionY();
        // The first letter opens the first line whatever its height. After that a drop of more
        // than one unit means a new line, and smaller differences are taken as the same line.
        if (lines.empty() || y < lastY - 1.0f) lines.emplace_back();
        lastY = y;
        lines.back() += text.substr(byte, length);
        byte += length;
    }
    return lines;
}

TEST_F(LabelTest, JapaneseLinesBeginWithNoClosingMarkAndEndWithNoOpeningOne) {
    struct Case {
        const char* text;
        int characters;   // full-width characters that fit on a line
        std::vector<std::string> lines;
    };
    // In the first case three characters would fit as "あいう", but then "。" would begin the next
    // line, so "う" moves down with it. An opening mark is the reverse: "「" would end the first
    // line of the fourth case and goes to the second instead.
    for (const Case& c : {
             Case{"あいう。えお", 3, {"あい", "う。え", "お"}},
             Case{"あいう、えお", 3, {"あい", "う、え", "お"}},
             Case{"あいうえ！？かき", 4, {"あいう", "え！？か", "き"}},
             Case{"あい「うえお」", 3, {"あい", "「うえ", "お」"}},
             Case{"まちがいだったよ", 5, {"まちがい", "だったよ"}},
             Case{"いちご（赤）です", 4, {"いちご", "（赤）で", "す"}},
             Case{"漢字とかなの文", 7, {"漢字とかなの文"}},
             Case{"あ。", 1, {"あ。"}},   // no place to break: the mark hangs past the width
         }) {
        // The extra 10 is half a character of slack. For 3 characters the box is 70 wide, so three
        // of 20 fit and a fourth, needing 80, does not.
        Label* label = ttf(c.text, 20, Size(20.0f * float(c.characters) + 10.0f, 0));
        EXPECT_EQ(linesOf(label, c.text), c.lines) << c.text;
    }
}

TEST_F(LabelTest, LetterBoxesOfAWordWithABlank) {
    Label* label = ttf("ab cd\nef", 20);
    // The blank and the line end count as letters too: five characters on the first line, the line
    // end at 5, then "e" at 6 and "f" at 7.
    ASSERT_EQ(label->getStringLength(), 8);
    float lastRight = -1.0f;
    // Index 2 is left out because the blank has no width; it is checked on its own below.
    for (int i : {0, 1, 3, 4}) {
        Rect box = label->getLetter(i)->getBoundingBox();
        EXPECT_GT(box.size.width, 0.0f) << i;
        EXPECT_GT(box.size.height, 0.0f) << i;
        // Neighbouring boxes may overlap by up to one unit.
        EXPECT_GE(box.getMinX(), lastRight - 1.0f) << "letters go left to right";
        lastRight = box.getMaxX();
    }
    EXPECT_FLOAT_EQ(label->getLetter(2)->getBoundingBox().size.width, 0.0f) << "the blank";
    EXPECT_FLOAT_EQ(label->getLetter(5)->getBoundingBox().size.width, 0.0f) << "the line end";
    EXPECT_LT(label->getLetter(6)->getPositionY(), label->getLetter(0)->getPositionY()) << "\"e\" is on line 2";
    // An index just past the end or below zero gives null and no crash.
    EXPECT_EQ(label->getLetter(8), nullptr);
    EXPECT_EQ(label->getLetter(-1), nullptr);
    EXPECT_EQ(label->getLetter(0)->getParent(), label);
}

TEST_F(LabelTest, LettersAreRebuiltAfterSetStringAndAfterChildrenAreDropped) {
    Label* label = ttf("abc", 20);
    Sprite* first = label->getLetter(0);
    ASSERT_NE(first, nullptr);
    // Asking for one letter builds the sprites for the whole text.
    EXPECT_EQ(label->getChildrenCount(), 3u);
    label->setString("abcd");
    // A new text drops the old sprites at once and builds none until a letter is asked for, so
    // pointers such as first must not be used after setString.
    EXPECT_EQ(label->getChildrenCount(), 0u);
    ASSERT_NE(label->getLetter(3), nullptr);
    EXPECT_EQ(label->getChildrenCount(), 4u);
    // The children are removed behind the label's back. getLetter must notice this and return a
    // sprite that belongs to the label again.
    label->removeAllChildrenWithCleanup(false);
    Sprite* again = label->getLetter(3);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->getParent(), label);
}

TEST_F(LabelTest, LettersDrawTheTextWhileTheyExist) {
    start();
    Label* label = ttf("Kodara", 30);
    label->setAnchorPoint(Vec2::ZERO);
    label->setPosition(100, 100);
    scene->addChild(label);
    frame();
    // The amount of white is counted before any letter sprite exists, to compare with the frame
    // after it.
    int whole = countNear(label->getBoundingBox(), Color4B(255, 255, 255, 255));
    ASSERT_GT(whole, 100);
    // Asking for the letter builds the sprites, and only the "K" is turned blue. If the label
    // still drew its whole text as well, the white count would not fall.
    label->getLetter(0)->setColor(Color3B(0, 0, 255));
    frame();
    EXPECT_GT(countNear(label->getBoundingBox(), Color4B(0, 0, 255, 255)), 10) << "the recoloured letter";
    EXPECT_LT(countNear(label->getBoundingBox(), Color4B(255, 255, 255, 255)), whole);
}

TEST_F(LabelTest, SystemFontLabelsFallBackHaveNoLettersAndIgnoreTheMaxLineWidth) {
    Label* system = Label::createWithSystemFont("one two three four", "No Such Family Kodara", 20);
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system->getLabelType(), Label::LabelType::SYSTEM_FONT);
    EXPECT_EQ(system->getContentSize(), ttf("one two three four", 20)->getContentSize())
        << "an unknown family falls back to the application font";
    // A system font label hands out no letter sprites, even for a valid index.
    EXPECT_EQ(system->getLetter(0), nullptr);
    system->setMaxLineWidth(50);
    // The maximum line width has no effect on this type of label, whereas the dimensions set next
    // do wrap it.
    EXPECT_EQ(system->getStringNumLines(), 1);
    system->setDimensions(50, 0);
    EXPECT_GT(system->getStringNumLines(), 1) << "dimensions still wrap";
    EXPECT_EQ(ttf("x", 20)->getLabelType(), Label::LabelType::TTF);
    // The ttf helper is not used here, because it would report the null that this line expects.
    EXPECT_EQ(Label::createWithTTF("x", "font/missing.ttf", 20), nullptr);
}

TEST_F(LabelTest, AlignsLinesInsideTheDimensions) {
    Label* left = ttf("ab", 20, Size(200, 100), TextHAlignment::LEFT, TextVAlignment::TOP);
    Label* centre = ttf("ab", 20, Size(200, 100), TextHAlignment::CENTER, TextVAlignment::CENTER);
    Label* right = ttf("ab", 20, Size(200, 100), TextHAlignment::RIGHT, TextVAlignment::BOTTOM);
    EXPECT_EQ(left->getContentSize(), Size(200, 100));
    // The left label is checked by its first letter and the right one by its last, the letters
    // that should touch the edges.
    Rect l = left->getLetter(0)->getBoundingBox();
    Rect c = centre->getLetter(0)->getBoundingBox();
    Rect r = right->getLetter(1)->getBoundingBox();
    EXPECT_LT(l.getMinX(), 5.0f);
    // Heights grow upwards, so text at the top of a box 100 high ends near 100, and text at the
    // bottom starts near 0.
    EXPECT_NEAR(l.getMaxY(), 100.0f, 0.5f);
    // The text is centred on 100, so its first letter must begin a little to the left of that.
    EXPECT_GT(c.getMinX(), 80.0f);
    EXPECT_LT(c.getMinX(), 100.0f);
    EXPECT_NEAR(c.getMidY(), 50.0f, 1.0f);
    EXPECT_GT(r.getMaxX(), 190.0f);
    EXPECT_LE(r.getMaxX(), 200.5f);
    EXPECT_NEAR(r.getMinY(), 0.0f, 0.5f);
}

TEST_F(LabelTest, OutlineAndUnderlineDrawAroundAndBelowTheText) {
    start();
    Label* outlined = ttf("H", 40);
    outlined->setTextColor(Color4B(255, 255, 255, 255));
    outlined->enableOutline(Color4B(255, 0, 0, 255), 3);
    outlined->setAnchorPoint(Vec2::ZERO);
    outlined->setPosition(50, 200);
    Label* underlined = ttf("__", 40);
    underlined->setTextColor(Color4B(0, 255, 0, 255));
    Label* plain = ttf("ab", 40);
    plain->setTextColor(Color4B(0, 255, 0, 255));
    // The text is replaced after the label was created, so the underline has to fit the new text.
    underlined->setString("ab");
    underlined->enableUnderline();
    underlined->setAnchorPoint(Vec2::ZERO);
    plain->setAnchorPoint(Vec2::ZERO);
    underlined->setPosition(200, 200);
    plain->setPosition(400, 200);
    scene->addChild(outlined);
    scene->addChild(underlined);
    scene->addChild(plain);
    frame();
    Rect box = outlined->getBoundingBox();
    // The area is widened by 4 on each side, enough to take in an outline of 3 that may lie
    // outside the label's box.
    Rect around(box.getMinX() - 4, box.getMinY() - 4, box.size.width + 8, box.size.height + 8);
    EXPECT_GT(countNear(around, Color4B(255, 0, 0, 255)), 50);
    EXPECT_GT(countNear(around, Color4B(255, 255, 255, 255)), 50);
    int withLine = countNear(underlined->getBoundingBox(), Color4B(0, 255, 0, 255));
    int without = countNear(plain->getBoundingBox(), Color4B(0, 255, 0, 255));
    // Both labels have the same text, size and colour, so the additional green pixels can only
    // come from the line.
    EXPECT_GT(withLine, without + 20);
}

TEST_F(LabelTest, SystemFamiliesResolveThroughFontconfig) {
    LabelFontCache* cache = LabelFontCache::getInstance();
    // Falling back is recognised by comparing paths, so the application font's full path is worked
    // out first.
    std::string appFont = FileUtils::getInstance()->fullPathForFilename(APP_FONT);
    EXPECT_EQ(cache->resolveSystemFont("No Such Family Kodara"), appFont);
    EXPECT_EQ(cache->resolveSystemFont(""), appFont);
    std::string dejavu = cache->resolveSystemFont("DejaVu Sans");
    // Getting the application font back means that the family is not installed, and the checks
    // below would then have nothing to test.
    if (dejavu == appFont) GTEST_SKIP() << "this machine has no DejaVu Sans";
    EXPECT_NE(dejavu.find("DejaVu"), std::string::npos) << dejavu;
    EXPECT_EQ(cache->resolveSystemFont("dejavu sans"), dejavu) << "family names ignore case";
    Label* label = Label::createWithSystemFont("Kodara", "DejaVu Sans", 20);
    ASSERT_NE(label, nullptr);
    // A different size for the same text shows that the label was really laid out with the other
    // font and not just given its path.
    EXPECT_NE(label->getContentSize(), ttf("Kodara", 20)->getContentSize()) << "drawn with the system's font";
}
