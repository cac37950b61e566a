/*
 * Opens the on-screen keyboard on labels and drives it with taps, physical keys, window text and
 * direct calls, then compares the label's text, the caret and the calls recorded from the
 * delegate. The keyboard holds a page of keys, and the tests look keys up on that page by type and
 * text to learn where to tap. Moves of the content and delayed closing need frames to run, so the
 * tests advance a few frames before they look at the end state. Recorded entries are compared in
 * order, and the log is cleared before a step so that just its own calls are left.
 */
#include "ui/KDKeyboard.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/2d/Label.h"
#include "engine/2d/LayerColor.h"
#include "engine/2d/Sprite.h"
#include "engine/base/Log.h"
#include "engine/testing/SceneCapture.h"
#include "engine/ui/EditBox.h"
#include "engine/ui/Scale9Sprite.h"
#include "foundation/KDLog.h"
#include "foundation/KDTextUtils.h"
#include "support/KeyboardFixture.h"
#include "support/TestPaths.h"
#include "ui/KDKeyboardButton.h"

using engine::EventKeyboard;
using engine::Label;
using engine::Size;
using engine::Vec2;
using Key = EventKeyboard::KeyCode;

namespace {

// Adds key lookup, tapping by key and a capture of log lines to the shared keyboard fixture. A
// caret entry in the recorder's log holds the old index and then the new one: typing a character
// at index 1 gives "caret 1,2".
class KDKeyboardTest : public KeyboardFixture {
protected:
    // Gives an empty list for a null keyboard or one without a page, which is its state while the
    // native field edits. Children that are not keys, such as the page's background, are passed
    // over.
    static std::vector<KDKeyboardButton*> keysOf(const KDKeyboard* keyboard) {
        std::vector<KDKeyboardButton*> keys;
        if (!keyboard || !keyboard->getPage()) return keys;
        for (engine::Node* child : keyboard->getPage()->getChildren()) {
            if (auto* key = dynamic_cast<KDKeyboardButton*>(child)) keys.push_back(key);
        }
        return keys;
    }
    // The character key typing `text`, or the function key of `type` when `text` is empty.
    static KDKeyboardButton* findKey(const KDKeyboard* keyboard, int type, const std::string& text = "") {
        for (KDKeyboardButton* key : keysOf(keyboard)) {
            // The text is compared for type 1 alone, so for a function key the `text` argument has
            // no effect. With several matches the first child of the page wins.
            if (key->type == type && (type != 1 || key->text == text)) return key;
        }
        return nullptr;
    }
    // The world centre of a key.
    static Vec2 centreOf(const KDKeyboardButton* key) {
        // A key's position is its lower left corner, so half its size leads to the middle: a 45 by
        // 44 key at (116.5, 161) gives (139, 183) in the page's space.
        const Vec2 half = Vec2(key->size.width, key->size.height) * 0.5f;
        return key->getParent()->convertToWorldSpace(key->getPosition() + half);
    }
    void tapKey(const KDKeyboard* keyboard, int type, const std::string& text = "") {
        const KDKeyboardButton* key = findKey(keyboard, type, text);
        // A failed ASSERT leaves this helper only; the calling test goes on without the tap, and
        // its later checks fail as well.
        ASSERT_NE(key, nullptr) << "no key of type " << type << " " << text;
        input.tap(centreOf(key));
    }
    void captureLog() {
        KDLog_SetEnabled(true);
        // The sink captures `this`, so it has to be taken out before the fixture is destroyed;
        // TearDown does that first.
        engine::setLogSink([this](const std::string& line) { logLines.push_back(line); });
    }
    void TearDown() override {
        engine::setLogSink(nullptr);
        KDLog_SetEnabled(false);
        KeyboardFixture::TearDown();
    }

    std::vector<std::string> logLines;
};

}  // namespace

TEST_F(KDKeyboardTest, PagesPlaceTheirKeysOnThePitchOfTheirRowsAndColumns) {
    struct Case {
        int language;
        KDKeyboard::Type type;
        KDKeyboard::Type layout;
        float height;
        std::string key;   // a character key and its row and slot
        int row, slot;
        float x0;
        int functionType;  // a function key and its column and slot
        float columnX;
        int functionSlot;
    };
    // TEXT has no layout of its own: it opens the lower-case page in English and the hiragana page
    // in Japanese. The other types used here open the layout of the same name. The page height
    // follows the layout: 230 for letters, 280 for hiragana, 130 for numbers.
    const std::vector<Case> cases = {
        {languageCodeEnglish, KDKeyboard::TEXT, KDKeyboard::LOWER_CASE, 230, "q", 0, 0, 90, 12, 8, 0},
        {languageCodeEnglish, KDKeyboard::TEXT, KDKeyboard::LOWER_CASE, 230, "m", 2, 6, 90, 15, 714, 3},
        {languageCodeJapanese, KDKeyboard::TEXT, KDKeyboard::HIRAGANA, 280, "る", 2, 8, 45, 7, 8, 3},
        {languageCodeJapanese, KDKeyboard::TEXT, KDKeyboard::HIRAGANA, 280, "よ", 4, 7, 45, 15, 714, 4},
        {languageCodeJapanese, KDKeyboard::LOWER_CASE, KDKeyboard::LOWER_CASE, 230, "a", 1, 0, 90, 14, 8, 3},
        {languageCodeEnglish, KDKeyboard::NUMBER, KDKeyboard::NUMBER, 130, "0", 0, 9, 45, 11, 8, 1},
        {languageCodeJapanese, KDKeyboard::NUMBER, KDKeyboard::NUMBER, 130, ")", 1, 8, 45, 6, 8, 0},
        {languageCodeEnglish, KDKeyboard::NUMBER, KDKeyboard::NUMBER, 130, "5", 0, 4, 45, 14, 632, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        setInterfaceLanguage(c.language);
        KDKeyboard* keyboard = open(c.type, addTarget("ab"));
        ASSERT_NE(keyboard, nullptr);
        EXPECT_EQ(keyboard->getLayout(), c.layout);
        EXPECT_EQ(keyboard->getPage()->getContentSize(), Size(800, c.height));
        const float yTop = c.height - 44;
        const KDKeyboardButton* key = findKey(keyboard, 1, c.key);
        ASSERT_NE(key, nullptr);
        // Columns are 53 apart and rows 50, counted down from the top. For "m" in row 2, slot 6 of
        // the 230-high page, yTop is 186, so x = 90 + 26.5 + 318 = 434.5 and y = 186 - 25 - 100 =
        // 61.
        EXPECT_EQ(key->getPosition(), Vec2(c.x0 + 26.5f + 53 * c.slot, yTop - 25 - 50 * c.row));
        const KDKeyboardButton* function = findKey(keyboard, c.functionType);
        ASSERT_NE(function, nullptr);
        // Function keys share the row pitch of 50 but take their x straight from the column: type
        // 15 in slot 4 of the hiragana page sits at (714, 236 - 25 - 200) = (714, 11).
        EXPECT_EQ(function->getPosition(), Vec2(c.columnX, yTop - 25 - 50 * c.functionSlot));
        KDKeyboard::hide(0);
    }
}

TEST_F(KDKeyboardTest, TheCaretKeysSitSideBySideAndTheReturnKeyOnlyForSeveralLines) {
    for (KDKeyboard::Type type : {KDKeyboard::TEXT, KDKeyboard::MULTI_LINE, KDKeyboard::NUMBER}) {
        SCOPED_TRACE(type);
        KDKeyboard* keyboard = open(type, addTarget("ab"));
        const KDKeyboardButton* left = findKey(keyboard, 2);
        const KDKeyboardButton* right = findKey(keyboard, 3);
        ASSERT_NE(left, nullptr);
        ASSERT_NE(right, nullptr);
        // The left caret key is 40 wide, so an offset of 40 puts the right one against it with no
        // gap.
        EXPECT_EQ(right->getPosition(), left->getPosition() + Vec2(40, 0));
        EXPECT_EQ(findKey(keyboard, 5) != nullptr, type == KDKeyboard::MULTI_LINE);
        KDKeyboard::hide(0);
    }
}

TEST_F(KDKeyboardTest, AWiderFrameCentresTheKeysWhileThePageSpansItAll) {
    // The keys are laid out for a width of 800. In a frame of 1000 the spare 200 is split evenly,
    // which is the 100 added to both x values below. The frame gets its size before the keyboard
    // opens.
    frameLayer->setContentSize(Size(1000, 431));
    KDKeyboard* keyboard = open(KDKeyboard::TEXT, addTarget("ab"));
    EXPECT_EQ(findKey(keyboard, 1, "q")->getPosition(), Vec2(100 + 90 + 26.5f, 161));
    EXPECT_EQ(findKey(keyboard, 4)->getPosition(), Vec2(100 + 714, 161));
    EXPECT_EQ(keyboard->getPage()->getContentSize(), Size(1000, 230));
    const auto* background = dynamic_cast<engine::ui::Scale9Sprite*>(keyboard->getPage()->getChildren().front());
    ASSERT_NE(background, nullptr);
    // The background reaches 3 past the page on both sides and 9 below it, and ends 3 short of its
    // height of 230.
    EXPECT_FLOAT_EQ(background->getBoundingBox().getMinX(), -3);
    EXPECT_FLOAT_EQ(background->getBoundingBox().getMaxX(), 1003);
    EXPECT_FLOAT_EQ(background->getBoundingBox().getMinY(), -9);
    EXPECT_FLOAT_EQ(background->getBoundingBox().getMaxY(), 227);
}

// A layout file of the scratch folder in front of the resources: empty texts leave a slot, nested arrays
// and rows that are no array take no room, scalars become the texts they stand for.
TEST_F(KDKeyboardTest, LayoutFilesGiveSlotsOnlyToScalars) {
    const std::string folder = testing_support::scratchDir() + "/keyboard-layouts";
    std::filesystem::create_directories(folder + "/keyboard");
    std::ofstream(folder + "/keyboard/en_lower.json")
        << R"([["a", "", "b"], "not a row", ["c", ["x"], {"y": 1}, "d"], [1, true, false, null, "e"]])";
    // Passing true puts the folder in front, so its en_lower.json is found before the one in the
    // resources.
    engine::FileUtils::getInstance()->addSearchPath(folder, true);

    KDKeyboard* keyboard = open(KDKeyboard::LOWER_CASE, addTarget("ab"));
    const auto at = [&](const std::string& text) {
        const KDKeyboardButton* key = findKey(keyboard, 1, text);
        // The (-1, -1) stands for a missing key and keeps a failed lookup from dereferencing null.
        return key ? key->getPosition() : Vec2(-1, -1);
    };
    // The empty text between "a" and "b" keeps its slot, so they are two slots apart: 2 * 53 =
    // 106. The array and the object between "c" and "d" keep none, which leaves one slot, 53.
    EXPECT_EQ(at("b").x - at("a").x, 106);
    EXPECT_EQ(at("d").x - at("c").x, 53);
    EXPECT_EQ(at("c").y, at("a").y - 50);   // the text row takes no room
    // Two keys carry the text "1", from the number and from true. The lookup returns the first, at
    // slot 0 of the third row that counts, so y = 161 - 2 * 50 = 61.
    EXPECT_EQ(at("1"), Vec2(90 + 26.5f, 161 - 100));
    EXPECT_EQ(at("0").x - at("1").x, 106);  // true and false type "1" and "0"; null leaves a slot
    // The slots of the last row are 1, true, false, null and "e", so "e" is in slot 4, and 4 * 53
    // = 212.
    EXPECT_EQ(at("e").x - at("1").x, 212);
    EXPECT_EQ(findKey(keyboard, 1, "x"), nullptr);
}

// Broken resources: a layout that is no array gives a page of function keys only; a conversion file that
// is not JSON or no object converts nothing, and a member whose value is no text is skipped.
TEST_F(KDKeyboardTest, BrokenLayoutAndConversionFilesLeaveTheKeysWorking) {
    engine::FileUtils::getInstance()->addSearchPath(testing_support::sourceDir() + "/tests/data/malformed", true);
    KDKeyboard* keyboard = open(KDKeyboard::LOWER_CASE, addTarget(""));
    // No character key may be left on the page, while the OK key, type 15, must still be there.
    for (const KDKeyboardButton* key : keysOf(keyboard)) EXPECT_NE(key->type, 1) << key->text;
    EXPECT_NE(findKey(keyboard, 15), nullptr);
    KDKeyboard::hide(0);

    setInterfaceLanguage(languageCodeJapanese);
    struct Case { std::string before; int keyType; std::string after; };
    // With the regular files the first three would become "が", "ぱ" and "っ"; here they stay as they
    // are. Both "や" and "よ" go through type 10, and just "よ" changes: a member that can't be used
    // is skipped without losing the others of its file.
    for (const Case& c : {Case{"か", 8, "か"}, Case{"は", 9, "は"}, Case{"つ", 10, "つ"}, Case{"や", 10, "や"},
                          Case{"よ", 10, "ょ"}}) {
        SCOPED_TRACE(c.before);
        Label* target = addTarget(c.before);
        keyboard = open(KDKeyboard::TEXT, target);
        keyboard->convertBeforeCaret(c.keyType);
        EXPECT_EQ(target->getString(), c.after);
        KDKeyboard::hide(0);
    }
}

TEST_F(KDKeyboardTest, OpeningPutsTheCaretAtTheEndWithoutAnyTextChange) {
    struct Case { std::string text; Log log; float fontScale; };
    // Opening reports the caret once with the same old and new index, and no "text" entry, even
    // though a "T" is put into the label for a moment to measure it. The third case repeats the
    // second at double font scale to show that the caret's place and height follow the scaled
    // text.
    for (const Case& c : {Case{"", {"caret 0,0"}, 1}, Case{"abc", {"caret 3,3"}, 1}, Case{"abc", {"caret 3,3"}, 2}}) {
        SCOPED_TRACE(c.fontScale);
        KDScaleFactors::setFontScaleFactor(c.fontScale);
        recorder.log.clear();
        Label* target = addTarget(c.text);
        KDKeyboard* keyboard = open(KDKeyboard::TEXT, target);
        EXPECT_EQ(recorder.log, c.log);
        EXPECT_EQ(keyboard->getCaretIndex(), static_cast<int>(c.text.size()));
        EXPECT_EQ(target->getString(), c.text);   // the measuring "T" is gone again
        ASSERT_NE(keyboard->getCaret(), nullptr);
        // The caret stands at the right edge of the text (the left edge of the "T" after it), a line high.
        const engine::Sprite* caretSprite = keyboard->getCaret();
        const Vec2 caret = caretSprite->getParent()->convertToWorldSpace(caretSprite->getPosition());
        const Size text = getLabelSize(target);
        // The label starts at (100, 300), so the caret is expected at x = 100 plus the text's
        // width and halfway up the line.
        EXPECT_NEAR(caret.x, 100 + text.width, 2.0f);
        EXPECT_NEAR(caret.y, 300 + text.height * 0.5f, 2.0f);
        EXPECT_NEAR(nodeWorldHeight(keyboard->getCaret()), text.height, 0.01f);
        KDKeyboard::hide(0);
    }
}

TEST_F(KDKeyboardTest, TypingTellsTheTextBeforeTheCaretAndDeletingTheCaretFirst) {
    Label* target = addTarget("ab");
    KDKeyboard* keyboard = open(KDKeyboard::TEXT, target);
    // Moves the caret from 2 to 1, between "a" and "b", so that typing and deleting are seen in
    // the middle of the text.
    keyboard->moveCaretLeft();
    recorder.log.clear();
    keyboard->typeText("か", 1);
    EXPECT_EQ(target->getString(), "aかb");
    EXPECT_EQ(keyboard->getCaretIndex(), 2);
    EXPECT_EQ(keyboard->getCharacterCount(), 3);
    // The delegate hears of the new text while the caret entry is still to come. Deleting below
    // reverses the order, so a delegate that reads both must not count on one fixed sequence.
    EXPECT_EQ(recorder.log, (Log{"text aかb", "caret 1,2"}));

    recorder.log.clear();
    keyboard->deleteBackward();
    EXPECT_EQ(target->getString(), "ab");
    EXPECT_EQ(recorder.log, (Log{"caret 2,1", "text ab"}));

    recorder.log.clear();
    keyboard->moveCaretLeft();
    keyboard->moveCaretLeft();   // at the start already
    keyboard->deleteBackward();
    // The caret is at 1 when the log is cleared. One step to 0 is reported; the second step and
    // the deletion at the start change nothing and report nothing.
    EXPECT_EQ(recorder.log, (Log{"caret 1,0"}));
    keyboard->moveCaretRight();
    keyboard->moveCaretRight();
    keyboard->moveCaretRight();  // at the end already
    // From 0 two steps reach the end of "ab" at 2, and the third is ignored.
    EXPECT_EQ(keyboard->getCaretIndex(), 2);
    keyboard->typeNewline();
    EXPECT_EQ(target->getString(), "ab\n");
}

TEST_F(KDKeyboardTest, ConversionKeysTurnTheKanaBeforeTheCaret) {
    setInterfaceLanguage(languageCodeJapanese);
    struct Case { std::string before; int keyType; std::string after; };
    // Key 8 works both ways, "か" to "が" and back. "a" has no conversion and stays, and an empty
    // text is accepted too.
    for (const Case& c : {Case{"か", 8, "が"}, Case{"は", 9, "ぱ"}, Case{"つ", 10, "っ"}, Case{"が", 8, "か"},
                          Case{"a", 8, "a"}, Case{"", 9, ""}}) {
        SCOPED_TRACE(c.before);
        recorder.log.clear();
        Label* target = addTarget(c.before);
        KDKeyboard* keyboard = open(KDKeyboard::TEXT, target);
        recorder.log.clear();
        tapKey(keyboard, c.keyType);
        EXPECT_EQ(target->getString(), c.after);
        // A tap reports the text once even where nothing was converted, as for "a" and the empty
        // text. There is no caret entry, since one character replaces one and the index stays.
        EXPECT_EQ(recorder.log, (Log{"text " + c.after}));
        EXPECT_EQ(keyboard->getCaretIndex(), static_cast<int>(c.before.empty() ? 0 : 1));
        KDKeyboard::hide(0);
    }
    // Before the caret, not at the end.
    Label* target = addTarget("はa");
    KDKeyboard* keyboard = open(KDKeyboard::TEXT, target);
    // The caret goes from 2 to 1, so "は" is the character before it and the "a" behind it must
    // stay untouched.
    keyboard->moveCaretLeft();
    keyboard->convertBeforeCaret(9);
    EXPECT_EQ(target->getString(), "ぱa");
}

TEST_F(KDKeyboardTest, AKeyTypesWhenReleasedUnlessTheFingerSlidOntoAnotherKey) {
    Label* target = addTarget("");
    KDKeyboard* keyboard = open(KDKeyboard::TEXT, target);
    const Vec2 q = centreOf(findKey(keyboard, 1, "q"));
    const Vec2 w = centreOf(findKey(keyboard, 1, "w"));

    input.tap(q);
    EXPECT_EQ(target->getString(), "q");

    KDKeyboardButton* qKey = findKey(keyboard, 1, "q");
    input.touchBegan(1, q);
    EXPECT_EQ(qKey->background->getColor(), engine::Color3B(128, 128, 128));
    input.touchBegan(2, w);   // a second finger is taken and ignored
    input.touchEnded(2, w);
    input.touchMoved(1, w);
    // Sliding onto "w" releases "q" at once, so lifting the finger there types neither letter.
    EXPECT_EQ(qKey->background->getColor(), engine::Color3B(255, 255, 255));
    input.touchEnded(1, w);
    EXPECT_EQ(target->getString(), "q");

    input.touchBegan(1, q);
    // The key's centre is 22 from its edge, so 24 is just outside it but on no other key. The key
    // stays the touched one, and the release still types.
    input.touchMoved(1, q + Vec2(0, 24));   // the gap between two rows
    input.touchEnded(1, q + Vec2(0, 24));
    EXPECT_EQ(target->getString(), "qq");
    EXPECT_EQ(qKey->background->getColor(), engine::Color3B(255, 255, 255));

    // A touch that begins off the keys picks none. At y = 183 + 25 = 208 it is still below the
    // page's top of 230, so it doesn't close the keyboard either.
    input.tap(q + Vec2(0, 25));   // between the keys: nothing
    EXPECT_EQ(target->getString(), "qq");
    EXPECT_EQ(getCurrentKeyboard(), keyboard);

    tapKey(keyboard, 12);   // to the upper-case page
    EXPECT_EQ(keyboard->getLayout(), KDKeyboard::UPPER_CASE);
    tapKey(keyboard, 1, "Q");
    tapKey(keyboard, 13);
    EXPECT_EQ(keyboard->getLayout(), KDKeyboard::NUMBER);
    tapKey(keyboard, 1, "7");
    // The text is "qqQ7" by now, so two backspaces bring back "qq". They are tapped on the number
    // page, which has its own backspace key.
    tapKey(keyboard, 4);
    tapKey(keyboard, 4);
    EXPECT_EQ(target->getString(), "qq");
    // Key 11 leads from the numbers to the lower-case page, although the numbers were reached from
    // the upper-case one.
    tapKey(keyboard, 11);
    EXPECT_EQ(keyboard->getLayout(), KDKeyboard::LOWER_CASE);
    EXPECT_EQ(target->getString(), "qq");
}

TEST_F(KDKeyboardTest, ClosingMovesTheContentBackThenTellsTheDelegate) {
    Label* target = addTarget("ab", 100, 20);   // below the top of the keys: the content rises
    KDKeyboard* keyboard = open(KDKeyboard::TEXT, target);
    // Lets the move of the content finish before its height is taken as the reference for the way
    // back.
    frames(10);
    const float rise = content->getPositionY();
    const float caretH = nodeWorldHeight(keyboard->getCaret());
    const float caretY = keyboard->getCaret()->getParent()->convertToWorldSpace(keyboard->getCaret()->getPosition()).y;
    EXPECT_GT(rise, 0.0f);
    // The content rises until the caret's centre is one caret height above the page's top at 230.
    EXPECT_NEAR(caretY, 230 + caretH, 0.01f);

    recorder.log.clear();
    input.tap(Vec2(400, 400));   // above the keys
    // Closing has two stages. The keyboard stops being the current one at once, so another hide
    // returns false, while the content still moves and the delegate has heard nothing.
    EXPECT_EQ(getCurrentKeyboard(), nullptr);
    EXPECT_FALSE(KDKeyboard::hide(0.1f));
    EXPECT_TRUE(recorder.log.empty());
    frames(3);
    EXPECT_GT(content->getPositionY(), 0.0f);
    EXPECT_LT(content->getPositionY(), rise);
    EXPECT_TRUE(recorder.log.empty());
    frames(5);
    // The delegate is called once the content is back at its origin, and the keyboard's node is
    // gone from the frame layer at the latest one frame later.
    EXPECT_EQ(recorder.log, (Log{"hide ab"}));
    EXPECT_EQ(content->getPosition(), Vec2(0, 0));
    frames(1);
    EXPECT_TRUE(frameLayer->getChildren().empty());
}

TEST_F(KDKeyboardTest, TheContentFollowsTheCaretAboveAHigherPage) {
    setInterfaceLanguage(languageCodeJapanese);
    Label* target = addTarget("ab", 100, 150);
    KDKeyboard* keyboard = open(KDKeyboard::NUMBER, target);
    frames(10);
    EXPECT_EQ(content->getPositionY(), 0.0f);   // 150 lies well above the 130-high digit page
    // Key 6 swaps the 130-high number page for the 280-high hiragana page, whose top lies above
    // the label at 150. Changing the page must therefore move the content just as opening does.
    tapKey(keyboard, 6);
    frames(10);
    const float caretH = nodeWorldHeight(keyboard->getCaret());
    const float caretY = keyboard->getCaret()->getParent()->convertToWorldSpace(keyboard->getCaret()->getPosition()).y;
    EXPECT_GT(content->getPositionY(), 0.0f);
    EXPECT_NEAR(caretY, 280 + caretH, 0.01f);
}

TEST_F(KDKeyboardTest, PhysicalKeysTypeDigitsAndPunctuationMoveTheCaretAndClose) {
    Label* target = addTarget("");
    KDKeyboard* keyboard = open(KDKeyboard::MULTI_LINE, target);
    // KEY_A types nothing, as letters come through the window's text instead. Enter adds a line
    // break because the keyboard is a MULTI_LINE one.
    for (Key key : {Key::KEY_1, Key::KEY_9, Key::KEY_SPACE, Key::KEY_COMMA, Key::KEY_MINUS, Key::KEY_PERIOD,
                    Key::KEY_A, Key::KEY_ENTER, Key::KEY_0}) {
        input.pressKey(key);
    }
    EXPECT_EQ(target->getString(), "19 ,-.\n0");
    input.pressKey(Key::KEY_BACKSPACE);
    input.pressKey(Key::KEY_LEFT_ARROW);
    input.pressKey(Key::KEY_DPAD_LEFT);
    input.pressKey(Key::KEY_RIGHT_ARROW);
    input.pressKey(Key::KEY_DPAD_RIGHT);
    // Backspace has left "19 ,-.\n" with the caret at 7. The five arrow keys take it to 6, 5, 6, 7
    // and 6, in front of the line break. Delete then removes the character before the caret, the
    // ".", like Backspace, and the caret ends at 5.
    input.pressKey(Key::KEY_DPAD_LEFT);
    input.pressKey(Key::KEY_DELETE);
    EXPECT_EQ(target->getString(), "19 ,-\n");
    EXPECT_EQ(keyboard->getCaretIndex(), 5);
    input.pressKey(Key::KEY_ESCAPE);
    EXPECT_EQ(getCurrentKeyboard(), nullptr);

    frames(10);
    Label* line = addTarget("x");
    open(KDKeyboard::TEXT, line);
    // On a single-line keyboard Enter closes it and adds no line break.
    input.pressKey(Key::KEY_ENTER);
    EXPECT_EQ(getCurrentKeyboard(), nullptr);
    EXPECT_EQ(line->getString(), "x");
}

TEST_F(KDKeyboardTest, TextFromTheWindowsTextInputIsTypedOnceAtTheCaret) {
    // A key press and the window's text for the same key arrive both: only one of them types.
    struct Case {
        KDKeyboard::Type type;
        std::vector<std::string> texts;
        const char* shown;
    };
    // Digits, space, comma, minus and period are left to the physical keys, so their window text
    // is dropped: of the seven texts in the third case "A" and "!" remain. The number page takes
    // no letters, and an empty text does nothing.
    for (const Case& c : {Case{KDKeyboard::TEXT, {"R", "e", "x"}, "Rex"},
                          Case{KDKeyboard::TEXT, {"ね", "こ", "だよ"}, "ねこだよ"},
                          Case{KDKeyboard::LOWER_CASE, {"A", "1", " ", ",", "-", ".", "!"}, "A!"},
                          Case{KDKeyboard::MULTI_LINE, {"Z", "", "😀"}, "Z😀"},
                          Case{KDKeyboard::NUMBER, {"a", "b"}, ""}}) {
        SCOPED_TRACE(c.shown);
        Label* target = addTarget("");
        KDKeyboard* keyboard = open(c.type, target);
        for (const std::string& text : c.texts) keyboard->typeWindowText(text);
        EXPECT_EQ(target->getString(), c.shown);
        // The caret counts characters: "Z😀" is five bytes long, but the index must be 2.
        EXPECT_EQ(keyboard->getCaretIndex(), static_cast<int>(utf8Length(c.shown)));
        KDKeyboard::hide(0);
        frames(10);
    }
}

TEST_F(KDKeyboardTest, ShiftedDigitAndPunctuationKeysLeaveTheirSymbolsToTheWindowsText) {
    // The Shift that counts is the one the key came with: a Shift already released when the key is
    // handled still makes "@" of Shift+2, and a Shift pressed since leaves a plain key its digit.
    Label* target = addTarget("");
    KDKeyboard* keyboard = open(KDKeyboard::TEXT, target);
    const unsigned shift = EventKeyboard::MODIFIER_SHIFT;
    SDL_SetModState(KMOD_NONE);
    // The keys carry the Shift modifier while SDL's own state says none, so they must type
    // nothing; the symbol comes from the window text that follows.
    for (Key key : {Key::KEY_2, Key::KEY_1, Key::KEY_COMMA, Key::KEY_MINUS, Key::KEY_PERIOD}) input.pressKey(key, shift);
    keyboard->typeWindowText("@");
    // The reverse: SDL reports Shift but the keys came without it, so they type "1" and ".". SDL's
    // state is shared by the whole process, hence the reset afterwards.
    SDL_SetModState(KMOD_LSHIFT);
    input.pressKey(Key::KEY_1);
    input.pressKey(Key::KEY_PERIOD);
    SDL_SetModState(KMOD_NONE);
    EXPECT_EQ(target->getString(), "@1.");
}

TEST_F(KDKeyboardTest, ShowingAgainClosesTheShownKeyboardFirst) {
    Label* first = addTarget("one");
    KDKeyboard* keyboard = open(KDKeyboard::TEXT, first);
    recorder.log.clear();
    KDKeyboard* second = open(KDKeyboard::TEXT, addTarget("two", 100, 200));
    EXPECT_NE(second, keyboard);
    // The first delegate call for closing comes before the new caret's, and without a frame in
    // between: showing again doesn't wait for an animated close.
    EXPECT_EQ(recorder.log, (Log{"hide one", "caret 3,3"}));
}

TEST_F(KDKeyboardTest, ADelegateDestroyedWhileServedClosesTheKeyboardWithoutCalls) {
    Label* target = addTarget("ab");
    auto owner = std::make_unique<KeyboardRecorder>();
    KDKeyboard::show(KDKeyboard::TEXT, owner.get(), frameLayer, content, nullptr, target, nullptr);
    ASSERT_NE(getCurrentKeyboard(), nullptr);
    // The keyboard must let go of its delegate as soon as that is destroyed, not at the next
    // frame, because a later call would go through a dangling pointer.
    owner.reset();
    EXPECT_EQ(getCurrentKeyboard(), nullptr);
    frames(2);
    EXPECT_TRUE(frameLayer->getChildren().empty());

    // Also while the keyboard is still closing.
    owner = std::make_unique<KeyboardRecorder>();
    KDKeyboard::show(KDKeyboard::TEXT, owner.get(), frameLayer, content, nullptr, target, nullptr);
    // The close is under way and its "hide" call still outstanding when the delegate goes away.
    // The frames that follow must finish the close without making that call.
    KDKeyboard::hide(0.1f);
    owner.reset();
    frames(10);
    EXPECT_TRUE(frameLayer->getChildren().empty());
}

TEST_F(KDKeyboardTest, TheKeyboardClosesEvenWhenItsContentNodeGoesAway) {
    Label* target = addTarget("ab");
    KDKeyboard::show(KDKeyboard::TEXT, &recorder, frameLayer, content, nullptr, target, nullptr);
    KDKeyboard::hide(0.1f);
    // The end of the close can't hang on the content's move alone: with the node gone that move
    // never completes, yet the delegate must still be told and the keyboard removed.
    content->removeFromParent();   // stops the move back
    frames(10);
    EXPECT_EQ(recorder.log.back(), "hide ab");
    EXPECT_TRUE(frameLayer->getChildren().empty());
}

TEST_F(KDKeyboardTest, TheSystemKeyHandsTheTextToTheNativeFieldWhichNeverLogsIt) {
    // Logging is switched on before the keyboard opens, so that lines from the whole editing
    // session are collected for the last check.
    captureLog();
    Label* target = addTarget("ab");
    Label* placeholder = addTarget("");
    KDKeyboard::show(KDKeyboard::TEXT, &recorder, frameLayer, content, nullptr, target, placeholder);
    KDKeyboard* keyboard = getCurrentKeyboard();
    tapKey(keyboard, 14);
    engine::ui::EditBox* field = keyboard->getEditBox();
    ASSERT_NE(field, nullptr);
    // The page and its caret go away while the native field edits, so code that uses either must
    // expect null. The target is hidden because the field shows the text in its place.
    EXPECT_EQ(keyboard->getPage(), nullptr);
    EXPECT_EQ(keyboard->getCaret(), nullptr);
    EXPECT_FALSE(target->isVisible());
    EXPECT_FALSE(placeholder->isVisible());
    EXPECT_EQ(field->getText(), "ab");
    EXPECT_TRUE(field->isEditing());

    recorder.log.clear();
    field->insertText("secret\xF0\x9F\x98\x80");
    // While editing, the target mirrors the field as it is, emoji included. The emoji is dropped
    // when the field closes, which is why "absecret" is expected below.
    EXPECT_EQ(target->getString(), "absecret\xF0\x9F\x98\x80");
    EXPECT_EQ(recorder.log, (Log{"text absecret\xF0\x9F\x98\x80"}));
    field->closeKeyboard();
    EXPECT_EQ(target->getString(), "absecret");
    EXPECT_TRUE(target->isVisible());
    EXPECT_FALSE(placeholder->isVisible());   // the text is not empty
    EXPECT_EQ(getCurrentKeyboard(), keyboard);   // the close waits for the main-thread queue
    // One frame runs the queued close. Until then the keyboard is still the current one, so the
    // field's own callback has returned before the keyboard goes.
    frames(1);
    EXPECT_EQ(getCurrentKeyboard(), nullptr);
    EXPECT_EQ(recorder.log.back(), "hide absecret");   // closed without animation
    for (const std::string& line : logLines) EXPECT_EQ(line.find("secret"), std::string::npos) << line;
}

TEST_F(KDKeyboardTest, ClosingFromOutsideWhileTheNativeFieldEditsShowsTheTargetAgain) {
    Label* target = addTarget("ab");
    Label* placeholder = addTarget("");
    KDKeyboard::show(KDKeyboard::TEXT, &recorder, frameLayer, content, nullptr, target, placeholder);
    KDKeyboard* keyboard = getCurrentKeyboard();
    keyboard->useSystemKeyboard();
    ASSERT_NE(keyboard->getEditBox(), nullptr);
    keyboard->getEditBox()->insertText("c\xF0\x9F\x98\x80");
    recorder.log.clear();
    // With the field open the given duration is not used: the delegate is told before hide
    // returns, with the emoji already stripped from "abc😀".
    EXPECT_TRUE(KDKeyboard::hide(0.1f));
    EXPECT_EQ(recorder.log, (Log{"hide abc"}));   // at once: the field was open
    EXPECT_TRUE(target->isVisible());
    EXPECT_FALSE(placeholder->isVisible());
    frames(2);
    EXPECT_TRUE(frameLayer->getChildren().empty());
    EXPECT_EQ(target->getParent()->getChildrenCount(), 2u);   // the field has gone with the keyboard
}

TEST_F(KDKeyboardTest, ScreenshotOfTheHiraganaPage) {
    engine::SceneCapture capture(800, 431);
    ASSERT_TRUE(capture.isValid());
    ASSERT_TRUE(
        engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("spritesheet/spritesheet-kuvo.plist"));
    setInterfaceLanguage(languageCodeJapanese);
    auto* backdrop = engine::LayerColor::create(engine::Color4B(90, 160, 210, 255), 800, 431);
    content->addChild(backdrop, -1);
    // At y = 360 the label is above the 280-high page, so the content stays put and the pixel
    // loops below can use the label's own coordinates.
    Label* target = addTarget("かな", 100, 360);
    KDKeyboard* keyboard = open(KDKeyboard::TEXT, target);
    ASSERT_EQ(keyboard->getLayout(), KDKeyboard::HIRAGANA);
    keyboard->moveCaretLeft();   // between the two letters: the label draws through its letter sprites
    frames(2);
    ASSERT_TRUE(capture.grab());
    EXPECT_TRUE(capture.writePNG(testing_support::scratchDir() + "/keyboard-hiragana.png"));

    // The letter before the caret keeps the text's dark colour: no white stroke in it.
    const Size textSize = getLabelSize(target);
    bool dark = false;
    bool whiteStroke = false;
    for (float y = 360; y < 360 + textSize.height; y += 1) {
        // Covers the first of the two letters and stops 2 short of the middle, so that the caret
        // standing there isn't read as part of the letter.
        for (float x = 100; x < 100 + textSize.width * 0.5f - 2; x += 1) {
            const engine::Color4B pixel = capture.pixelAtPoint(Vec2(x, y));
            dark = dark || pixel.r < 80;
            whiteStroke = whiteStroke || (pixel.r > 230 && pixel.g > 230 && pixel.b > 230);
        }
    }
    EXPECT_TRUE(dark);
    EXPECT_FALSE(whiteStroke);
    // The backdrop above the page, the white page between keys, a white character key with dark text, the
    // green OK key and the red backspace key.
    const auto shows = [&](const Vec2& point, const engine::Color4B& color, int tolerance) {
        return engine::SceneCapture::near(capture.pixelAtPoint(point), color, tolerance);
    };
    EXPECT_TRUE(shows(Vec2(400, 350), engine::Color4B(90, 160, 210, 255), 8));
    const engine::Color4B white(255, 255, 255, 255);
    // The sample points lie near the keys' corners, away from the letter or picture in the middle:
    // (4, 40) is close to the upper left corner of a 45 by 44 key.
    EXPECT_TRUE(shows(findKey(keyboard, 1, "あ")->getPosition() + Vec2(4, 40), white, 40));
    EXPECT_TRUE(shows(findKey(keyboard, 15)->getPosition() + Vec2(8, 6), engine::Color4B(2, 182, 135, 255), 40));
    EXPECT_TRUE(shows(findKey(keyboard, 4)->getPosition() + Vec2(8, 6), engine::Color4B(250, 87, 109, 255), 40));
}
