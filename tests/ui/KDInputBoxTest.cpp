/*
 * Tests a text box that hands its editing to an on-screen keyboard. A test places a box in the
 * content layer, opens the keyboard by a tap or a call, types through the keyboard and checks the
 * box's label, placeholder and scroll position. Hiding the keyboard ends the editing: the box may
 * trim its text, calls its owner and, when the text is too long, opens a dialog whose closing
 * starts the editing again. The current keyboard and the open dialogs are shared state, so the
 * tests also check that a box leaves neither behind when it is destroyed.
 */
#include "ui/KDInputBox.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/2d/Label.h"
#include "engine/2d/LayerColor.h"
#include "engine/2d/Sprite.h"
#include "engine/testing/SceneCapture.h"
#include "engine/ui/Scale9Sprite.h"
#include "support/KeyboardFixture.h"
#include "ui/KDButton.h"
#include "ui/KDDialogBox.h"

using engine::Label;
using engine::Size;
using engine::Vec2;

namespace {

// One character of three bytes in UTF-8. A trim that tests single bytes for white space would not
// recognise it.
const std::string ideographicSpace = "\xE3\x80\x80";

class KDInputBoxTest : public KeyboardFixture {
protected:
    void TearDown() override {
        // Closing a dialog takes it out of openDialogs, so the loop runs over a copy; iterating
        // over the list itself would break while it shrinks.
        for (KDDialogBox* dialog : std::vector<KDDialogBox*>(openDialogs)) dialog->close(0);
        KeyboardFixture::TearDown();
    }
    // A box in the content layer with its bottom-left corner at (100, 300).
    KDInputBox* addBox(const std::string& text, const Size& size = Size(200, 40)) {
        // The content layer owns the box once it is added, so the returned pointer is good only
        // until the box is removed. With the default size the box covers x from 100 to 300 and y
        // from 300 to 340, and the taps at (150, 320) hit it.
        KDInputBox* box = KDInputBox::create(frameLayer, content, size, 20, text);
        box->setPosition(100, 300);
        box->setCallback([this]() { ++entered; });
        content->addChild(box);
        frames(1);
        return box;
    }
    // The caret's x and y in the coordinates of the box's strip.
    static Vec2 caretInStrip(const KDInputBox* box) {
        const KDKeyboard* keyboard = getCurrentKeyboard();
        const engine::Sprite* caret = keyboard->getCaret();
        // The way through world space takes in the scroll offset of the container, so the result
        // is where the caret is seen in the strip and not where it stands in the text.
        return box->scrollLayer->convertToNodeSpace(caret->getParent()->convertToWorldSpace(caret->getPosition()));
    }
    // This x belongs to the text, without scrolling. Adding the container's x gives the place in
    // the strip.
    static float caretX(const KDKeyboard* keyboard) { return keyboard->getCaretPosition().x; }

    // Counts the calls to the owner's callback, for all boxes of a test together.
    int entered = 0;
};

}  // namespace

TEST_F(KDInputBoxTest, TheBoxLaysOutItsBackgroundIconTextAndPlaceholder) {
    KDInputBox* box = addBox("");
    ASSERT_NE(box->background, nullptr);
    EXPECT_EQ(box->background->getBoundingBox(), engine::Rect(0, 0, 200, 40));
    EXPECT_EQ(box->background->getLocalZOrder(), -1);
    ASSERT_NE(box->editIcon, nullptr);
    EXPECT_EQ(box->editIcon->getTag(), 2001);
    const engine::Rect icon = box->editIcon->getBoundingBox();
    // The icon is measured in the coordinates of the scaled background, so the scale is applied
    // before comparing. It is 20 high, half of the box, and centred at 20.
    EXPECT_FLOAT_EQ(icon.size.height * box->background->getScale(), 20.0f);
    EXPECT_FLOAT_EQ(icon.getMidY() * box->background->getScale(), 20.0f);
    EXPECT_EQ(box->scrollLayer->getLocalZOrder(), 1);
    // The text is a child of the container and moves with scrolling, while the placeholder hangs
    // on the strip itself and stays in place.
    EXPECT_EQ(box->textLabel->getParent(), box->scrollLayer->container);
    EXPECT_EQ(box->placeholderLabel->getParent(), box->scrollLayer);
    const float lineHeight = getLabelSize(box->textLabel).height;
    EXPECT_EQ(box->textLabel->getPosition(), Vec2(0, (40 - lineHeight) * 0.5f));
    EXPECT_EQ(box->placeholderLabel->getPosition(), box->textLabel->getPosition());
    EXPECT_EQ(box->placeholderLabel->getColor(), engine::Color3B(166, 166, 166));
    EXPECT_TRUE(box->placeholderLabel->isVisible());

    box->setPlaceholder("Name");
    EXPECT_TRUE(box->placeholderLabel->isVisible());
    box->setText("Kodara");
    EXPECT_FALSE(box->placeholderLabel->isVisible());
    // Whether the placeholder shows depends on the text being empty, so giving it new words must
    // not bring it back.
    box->setPlaceholder("Other");
    EXPECT_FALSE(box->placeholderLabel->isVisible());

    box->setHorizontalMargins(10, 30);
    // The strip begins after the left margin of 10 and keeps 200 - 10 - 30 = 160 of the width.
    EXPECT_EQ(box->scrollLayer->getPosition(), Vec2(10, 0));
    EXPECT_EQ(box->scrollLayer->getContentSize(), Size(160, 40));

    struct Case { int alignment; float y; };
    const float centred = (40 - lineHeight) * 0.5f;
    // 0 puts the line at the top, 2 at the bottom and 1 in the middle; 3 is centred as well. The
    // value is stored as given, and textTop is the label's y plus one line height.
    for (const Case& c : {Case{0, 40 - lineHeight}, Case{2, 0}, Case{1, centred}, Case{3, centred}}) {
        box->setVerticalAlignment(c.alignment);
        EXPECT_FLOAT_EQ(box->textLabel->getPositionY(), c.y) << c.alignment;
        EXPECT_FLOAT_EQ(box->textTop, c.y + lineHeight) << c.alignment;
        EXPECT_EQ(box->verticalAlignment, c.alignment);
    }

    // Passing a node as the last argument leaves the box without its edit icon.
    KDInputBox* plain = KDInputBox::create(frameLayer, content, Size(100, 30), 20, "x", engine::Node::create());
    EXPECT_EQ(plain->editIcon, nullptr);
    EXPECT_FALSE(plain->placeholderLabel->isVisible());
}

TEST_F(KDInputBoxTest, ATapOpensTheKeyboardUnlessATapHandlerIsSetOrTheBoxIsLocked) {
    KDInputBox* box = addBox("ab");
    // The mode is set before the tap, because the keyboard is opened in the layout that the box
    // asks for.
    box->mode = KDKeyboard::NUMBER;
    input.tap(Vec2(150, 320));
    KDKeyboard* keyboard = getCurrentKeyboard();
    ASSERT_NE(keyboard, nullptr);
    EXPECT_EQ(keyboard->getDelegate(), box);
    EXPECT_EQ(keyboard->getLayout(), KDKeyboard::NUMBER);
    KDKeyboard::hide(0);
    frames(2);

    int tapped = 0;
    box->setTapCallback([&tapped]() { ++tapped; });
    input.tap(Vec2(150, 320));
    EXPECT_EQ(tapped, 1);
    // A tap handler replaces the opening of the keyboard; it does not run in addition to it.
    EXPECT_EQ(getCurrentKeyboard(), nullptr);

    // A locked box ignores even its tap handler, so the count stays at 1. The opacity reaches the
    // background, the text and the placeholder alike.
    box->setEditable(false, 100);
    input.tap(Vec2(150, 320));
    EXPECT_EQ(tapped, 1);
    EXPECT_EQ(box->background->getOpacity(), 100);
    EXPECT_EQ(box->textLabel->getOpacity(), 100);
    EXPECT_EQ(box->placeholderLabel->getOpacity(), 100);
    EXPECT_FALSE(box->editIcon->isVisible());
    // The opacity given with true is not used: the text returns to 255 and not to 100.
    box->setEditable(true, 100);
    EXPECT_EQ(box->textLabel->getOpacity(), 255);
    EXPECT_TRUE(box->editIcon->isVisible());
}

TEST_F(KDInputBoxTest, TheTextScrollsSoThatTheCaretStaysFivePointsInsideTheStrip) {
    KDInputBox* box = addBox("", Size(100, 40));
    // The strip is 100 wide, so the caret has to stay between 5 and 95.
    box->openKeyboard();
    KDKeyboard* keyboard = getCurrentKeyboard();
    // The first notification comes before the keyboard is current: the caret counts as lying at 0.
    EXPECT_FLOAT_EQ(box->scrollLayer->container->getPositionX(), 5.0f);
    const Vec2 placeholder = box->placeholderLabel->convertToWorldSpace(Vec2::ZERO);

    for (int i = 0; i < 20; ++i) {
        keyboard->typeText("m", 1);
        const float x = box->scrollLayer->container->getPositionX();
        EXPECT_LE(caretX(keyboard) + x, 95.0f + 0.01f) << i;
        EXPECT_GE(caretX(keyboard) + x, 5.0f - 0.01f) << i;
    }
    // Makes sure that the text has really scrolled; a text that still fitted would meet the limits
    // above without testing them.
    EXPECT_LT(box->scrollLayer->container->getPositionX(), -100.0f);
    // With the caret at 250 in the text, for instance, the container would stand at 95 - 250 =
    // -155.
    EXPECT_FLOAT_EQ(caretX(keyboard) + box->scrollLayer->container->getPositionX(), 95.0f);
    EXPECT_GE(box->scrollLayer->contentBounds.size.width, getLabelSize(box->textLabel).width);
    EXPECT_EQ(box->placeholderLabel->convertToWorldSpace(Vec2::ZERO), placeholder);
    EXPECT_EQ(box->scrollLayer->container->getPositionY(), 0.0f);

    // Twenty steps undo the twenty letters and bring the caret to the start of the text, where the
    // left limit of 5 applies.
    for (int i = 0; i < 20; ++i) keyboard->moveCaretLeft();
    EXPECT_FLOAT_EQ(caretX(keyboard) + box->scrollLayer->container->getPositionX(), 5.0f);
}

TEST_F(KDInputBoxTest, SeveralLinesScrollSoThatTheCaretLineStaysInTheStrip) {
    KDInputBox* box = addBox("", Size(200, 100));
    box->mode = KDKeyboard::MULTI_LINE;
    box->setVerticalAlignment(0);
    box->openKeyboard();
    KDKeyboard* keyboard = getCurrentKeyboard();
    // Four letters with a line break after each, and then the "e", make five lines of nine
    // characters in all.
    for (const char* line : {"a", "b", "c", "d"}) {
        keyboard->typeText(line, 1);
        keyboard->typeNewline();
    }
    keyboard->typeText("e", 1);
    // Without a text taller than the strip there would be no vertical scrolling to test.
    ASSERT_GT(getLabelSize(box->textLabel).height, 100.0f);
    const auto inStrip = [&](const char* where) {
        const Vec2 caret = caretInStrip(box);
        EXPECT_GE(caret.y, 0.0f) << where;
        EXPECT_LE(caret.y, 100.0f) << where;
    };
    inStrip("at the end");
    // The bottom line sits on the bottom of the strip.
    EXPECT_NEAR(box->scrollLayer->container->getPositionY() + box->textLabel->getPositionY(), 0.0f, 0.01f);
    // Nine steps pass the nine characters, line breaks included, and end at index 0. The caret
    // must be visible after each step, not just at the two ends.
    for (int i = 0; i < 9; ++i) {
        keyboard->moveCaretLeft();
        inStrip("moving back");
    }
    EXPECT_EQ(keyboard->getCaretIndex(), 0);
}

TEST_F(KDInputBoxTest, ClosingTrimsTheTextIdeographicSpacesIncludedAndCallsTheOwner) {
    struct Case { std::string text; bool trims; std::string result; bool placeholder; };
    // White space of both kinds is cut in any mixture. A text of nothing else becomes empty and
    // shows the placeholder again, and with trimsText off the spaces stay.
    for (const Case& c : {Case{ideographicSpace + " ab " + ideographicSpace, true, "ab", false},
                          Case{" " + ideographicSpace + "\t", true, "", true},
                          Case{" ab ", false, " ab ", false}}) {
        SCOPED_TRACE(c.result);
        // The counter is shared by the boxes of all three cases, so it starts again for each one.
        entered = 0;
        KDInputBox* box = addBox(c.text);
        box->trimsText = c.trims;
        box->openKeyboard();
        EXPECT_TRUE(KDKeyboard::hide(0));
        EXPECT_EQ(box->textLabel->getString(), c.result);
        EXPECT_EQ(box->placeholderLabel->isVisible(), c.placeholder);
        EXPECT_EQ(entered, 1);
        frames(1);
    }
}

TEST_F(KDInputBoxTest, ATextPastTheMaximumStaysShowsTheDialogAndItsClosingReopensTheKeyboard) {
    KDInputBox* box = addBox("abc");
    // The maximum itself is still allowed: three characters with a limit of 3 open no dialog.
    box->maxLength = 3;
    box->openKeyboard();
    KDKeyboard::hide(0);
    EXPECT_TRUE(openDialogs.empty());
    EXPECT_EQ(entered, 1);

    // A maximum of 0 means no limit, so this long text passes.
    box->maxLength = 0;
    box->setText("a much longer text than three");
    box->openKeyboard();
    KDKeyboard::hide(0);
    EXPECT_TRUE(openDialogs.empty());

    box->maxLength = 3;
    box->setText("abcd");
    box->openKeyboard();
    KDKeyboard::hide(0);
    // The owner is called for the text that is too long as well, and the text is kept whole and
    // not cut to three characters. The owner therefore cannot take a call to mean that the length
    // is right.
    EXPECT_EQ(entered, 3);
    EXPECT_EQ(box->textLabel->getString(), "abcd");
    ASSERT_EQ(openDialogs.size(), 1u);
    KDDialogBox* dialog = openDialogs.back();
    EXPECT_EQ(dialog->opener, box);
    EXPECT_TRUE(dialog->modal);
    EXPECT_EQ(dialog->messageLabel->getString(), "Too long (maximum is 3 characters)");
    EXPECT_EQ(getCurrentKeyboard(), nullptr);
    frames(30);

    KDButton* ok = nullptr;
    for (engine::Node* child : dialog->content->getChildren()) {
        if (auto* button = dynamic_cast<KDButton*>(child)) ok = button;
    }
    ASSERT_NE(ok, nullptr);
    // One tap closes the dialog and opens the keyboard for the same box, so the user can go on
    // editing at once.
    input.tap(ok->getParent()->convertToWorldSpace(ok->getPosition()));
    EXPECT_TRUE(openDialogs.empty());
    ASSERT_NE(getCurrentKeyboard(), nullptr);
    EXPECT_EQ(getCurrentKeyboard()->getDelegate(), box);
    // Removing one character turns "abcd" into "abc", which is within the limit, so the next
    // closing opens no dialog.
    getCurrentKeyboard()->deleteBackward();
    KDKeyboard::hide(0);
    EXPECT_TRUE(openDialogs.empty());
    EXPECT_EQ(box->textLabel->getString(), "abc");
}

TEST_F(KDInputBoxTest, ABoxDestroyedWhileEditedClosesTheKeyboardAndItsDialog) {
    KDInputBox* box = addBox("ab");
    box->openKeyboard();
    box->removeFromParent();
    EXPECT_EQ(getCurrentKeyboard(), nullptr);
    // Destroying the box is not the same as finishing the input, so the owner is not called.
    EXPECT_EQ(entered, 0);
    frames(2);
    EXPECT_TRUE(frameLayer->getChildren().empty());

    // The old pointer names a destroyed box here, so a new box takes its place.
    box = addBox("abcd");
    box->maxLength = 2;
    box->openKeyboard();
    KDKeyboard::hide(0);
    ASSERT_EQ(openDialogs.size(), 1u);
    // Closing this dialog normally reopens the keyboard. When the box itself is going away that
    // must not happen, or the keyboard would have a destroyed box as its delegate.
    box->removeFromParent();
    EXPECT_TRUE(openDialogs.empty());
    frames(2);
    EXPECT_EQ(getCurrentKeyboard(), nullptr);
}

// Needs no fixture, since trim works on plain strings. Spaces inside the text are kept, whichever
// kind they are, and a text of spaces alone gives an empty string.
TEST(KDInputBoxTrimTest, TrimCutsWhiteSpaceAndIdeographicSpacesAtBothEnds) {
    EXPECT_EQ(trim(ideographicSpace + "\t a b \n" + ideographicSpace), "a b");
    EXPECT_EQ(trim("a" + ideographicSpace + "b"), "a" + ideographicSpace + "b");
    EXPECT_EQ(trim(ideographicSpace), "");
    EXPECT_EQ(trim(""), "");
}

TEST_F(KDInputBoxTest, ScreenshotOfABoxBeingEditedAboveTheKeys) {
    engine::SceneCapture capture(800, 431);
    ASSERT_TRUE(capture.isValid());
    ASSERT_TRUE(
        engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("spritesheet/spritesheet-kuvo.plist"));
    content->addChild(engine::LayerColor::create(engine::Color4B(90, 160, 210, 255), 800, 431), -1);
    // The second box stays empty, so the picture shows a placeholder beside a box that is being
    // edited.
    KDInputBox* empty = addBox("");
    empty->setPlaceholder("Nickname");
    empty->setPosition(400, 180);
    KDInputBox* box = addBox("Kodara");
    box->setPosition(100, 120);   // below the top of the keys: the content slides up
    box->openKeyboard();
    frames(45);   // the caret blinks: shown again after 36 frames
    ASSERT_TRUE(capture.grab());
    EXPECT_TRUE(capture.writePNG(testing_support::scratchDir() + "/input-box.png"));

    // Read after the frames have run, because the content has moved by then. From y = 120 the box
    // has to rise by more than 110 points to pass the check below.
    const Vec2 boxOrigin = box->convertToWorldSpace(Vec2::ZERO);
    EXPECT_GT(boxOrigin.y, 230.0f);   // above the letter page
    // The point is halfway up the 40 high box and to the right of the short text, so it shows the
    // white background.
    EXPECT_TRUE(engine::SceneCapture::near(capture.pixelAtPoint(boxOrigin + Vec2(150, 20)),
                                           engine::Color4B(255, 255, 255, 255), 30));
    // Left of the box, which starts at x = 100, the colour of the content layer must still be
    // visible above the keys.
    EXPECT_TRUE(engine::SceneCapture::near(capture.pixelAtPoint(Vec2(50, 250)), engine::Color4B(90, 160, 210, 255), 8));
}
