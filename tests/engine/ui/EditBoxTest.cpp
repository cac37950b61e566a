/*
 * Drives an EditBox in a running headless scene through touches, injected keys and the text calls
 * an input method would make, then compares its text, its visible label and the delegate calls.
 * The usual path is opening the field, inserting or composing text and ending the edit, which
 * reports "end" and then "return" to the delegate. The fixture's recording delegate keeps those
 * calls as one list of strings, so a test can check their order and contents together. The caret
 * index and the length limit count UTF-8 characters, not bytes.
 */
#include "engine/ui/EditBox.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/2d/Label.h"
#include "engine/base/Log.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListenerKeyboard.h"
#include "engine/testing/InputInjector.h"
#include "engine/ui/EditBoxDelegate.h"
#include "support/HeadlessTest.h"

namespace {

using engine::EventKeyboard;
using engine::Vec2;
using engine::ui::EditBox;
using Key = EventKeyboard::KeyCode;

class RecordingDelegate : public engine::ui::EditBoxDelegate {
public:
    void editBoxEditingDidBegin(EditBox*) override { calls.push_back("begin"); }
    void editBoxEditingDidEnd(EditBox*) override { calls.push_back("end"); }
    void editBoxTextChanged(EditBox*, const std::string& text) override { calls.push_back("changed:" + text); }
    void editBoxReturn(EditBox*) override { calls.push_back("return"); }
    std::vector<std::string> calls;
};

// A 200 x 40 field with its lower-left corner at (100, 100) in a running scene.
class EditBoxTest : public RunningNodeTest {
protected:
    void SetUp() override {
        RunningNodeTest::SetUp();
        box = EditBox::create(engine::Size(200, 40), nullptr);
        box->setAnchorPoint(Vec2(0, 0));
        box->setPosition(Vec2(100, 100));
        box->setDelegate(&delegate);
        node->addChild(box);
    }

    // Returns the first visible label with text, so it works only while at most one of the box's
    // labels qualifies. An empty string means that nothing is shown.
    std::string shownText() const {
        for (engine::Node* child : box->getChildren()) {
            auto* label = dynamic_cast<engine::Label*>(child);
            if (label && label->isVisible() && !label->getString().empty()) return label->getString();
        }
        return "";
    }

    EditBox* box = nullptr;
    RecordingDelegate delegate;
    engine::InputInjector input;
};

TEST_F(EditBoxTest, TypingCompositionAndReturnReachTheDelegateInOrder) {
    box->setInputMode(EditBox::InputMode::SINGLE_LINE);
    box->touchDownAction(box, EditBox::TouchEventType::BEGAN);
    EXPECT_FALSE(box->isEditing());
    box->touchDownAction(box, EditBox::TouchEventType::ENDED);
    ASSERT_TRUE(box->isEditing());

    box->insertText("a");
    // The composition is shown after the committed text but stays out of getText() and causes no
    // delegate call.
    box->setComposition("k");
    box->setComposition("\xE3\x81\x8B");        // the input method turns "k" into a kana
    EXPECT_EQ(box->getText(), "a");
    EXPECT_EQ(shownText(), "a\xE3\x81\x8B");
    // If the box acted on this key, the committed "a" would go and an extra "changed:" call would
    // be recorded.
    input.pressKey(Key::KEY_BACKSPACE);         // the input method's key while it composes
    box->insertText("\xE3\x81\x8B\xE3\x82\x93");  // committed
    EXPECT_EQ(box->getComposition(), "");
    input.pressKey(Key::KEY_ENTER);

    EXPECT_FALSE(box->isEditing());
    EXPECT_EQ(box->getText(), "a\xE3\x81\x8B\xE3\x82\x93");
    EXPECT_EQ(delegate.calls, (std::vector<std::string>{"begin", "changed:a", "changed:a\xE3\x81\x8B\xE3\x82\x93",
                                                        "end", "return"}));
}

TEST_F(EditBoxTest, KeysEditAtTheCaretAndNoOtherListenerSeesThem) {
    int othersSaw = 0;
    auto* other = engine::EventListenerKeyboard::create();
    other->onKeyPressed = [&](Key, engine::Event*) { ++othersSaw; };
    engine::Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(other, node);

    box->setText("x\xC3\xA9z");                // three characters, one of two bytes
    box->openKeyboard();
    // After opening, the caret sits at the end: index 3, though the text has four bytes. The
    // setText above makes no delegate call, as the list at the end shows.
    EXPECT_EQ(box->getCaretIndex(), 3);
    input.pressKey(Key::KEY_LEFT_ARROW);
    input.pressKey(Key::KEY_BACKSPACE);        // removes the two-byte one
    EXPECT_EQ(box->getText(), "xz");
    // The caret stood between the two-byte character and z and is now at 1, so y lands between x
    // and z.
    box->insertText("y");
    EXPECT_EQ(box->getText(), "xyz");
    input.pressKey(Key::KEY_HOME);
    input.pressKey(Key::KEY_DELETE);
    EXPECT_EQ(box->getText(), "yz");
    input.pressKey(Key::KEY_BACKSPACE);        // at the start: nothing
    EXPECT_EQ(othersSaw, 0);

    input.pressKey(Key::KEY_ESCAPE);
    EXPECT_FALSE(box->isEditing());
    // Proves that the other listener was live: it sees this key once the edit is over, yet it did
    // not see the Escape.
    input.pressKey(Key::KEY_A);
    EXPECT_EQ(othersSaw, 1);
    EXPECT_EQ(delegate.calls, (std::vector<std::string>{"begin", "changed:xz", "changed:xyz", "changed:yz", "end",
                                                        "return"}));
}

TEST_F(EditBoxTest, ModesAndLengthFilterWhatIsTyped) {
    struct Case {
        EditBox::InputMode mode;
        // Counts characters; 0 sets no limit.
        int maxLength;
        const char* typed;
        const char* kept;
    };
    // Numeric mode keeps the minus but drops the dot, so "-12.5" gives "-125"; decimal mode keeps
    // the dot and drops the space and the letters. In the last case a limit of 3 keeps three kana,
    // which are 9 of the 12 bytes.
    for (const Case& c : {Case{EditBox::InputMode::ANY, 0, "a\nb", "a\nb"},
                          Case{EditBox::InputMode::SINGLE_LINE, 0, "a\nb\r", "ab"},
                          Case{EditBox::InputMode::NUMERIC, 0, "-12.5x\xE3\x81\x8B", "-125"},
                          Case{EditBox::InputMode::DECIMAL, 0, "45.5 deg", "45.5"},
                          Case{EditBox::InputMode::SINGLE_LINE, 3, "\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86\xE3\x81\x88",
                               "\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86"}}) {
        box->setText("");
        box->setInputMode(c.mode);
        box->setMaxLength(c.maxLength);
        box->openKeyboard();
        box->insertText(c.typed);
        EXPECT_EQ(box->getText(), c.kept) << c.typed;
        box->closeKeyboard();
    }
}

TEST_F(EditBoxTest, ReturnBreaksTheLineInMultiLineMode) {
    box->setInputMode(EditBox::InputMode::ANY);
    // With this mode and return type Enter adds a line break and leaves the edit open.
    box->setReturnType(EditBox::KeyboardReturnType::DEFAULT);
    box->openKeyboard();
    box->insertText("a");
    input.pressKey(Key::KEY_ENTER);
    box->insertText("b");
    EXPECT_TRUE(box->isEditing());
    EXPECT_EQ(box->getText(), "a\nb");
}

TEST_F(EditBoxTest, TapsOpenTheFieldAndATouchOutsideEndsIt) {
    // The field covers x 100 to 300 and y 100 to 140, so this tap is inside and the next one
    // outside.
    input.tap(Vec2(150, 120));
    EXPECT_TRUE(box->isEditing());
    input.tap(Vec2(500, 300));
    EXPECT_FALSE(box->isEditing());
    EXPECT_EQ(delegate.calls, (std::vector<std::string>{"begin", "end", "return"}));
    box->insertText("ignored");                // not editing
    EXPECT_EQ(box->getText(), "");
}

TEST_F(EditBoxTest, PlaceholderPasswordAndNoTextInTheLog) {
    std::vector<std::string> logged;
    // The sink holds a reference to the local vector, so it must be removed before this test
    // returns. An ASSERT that left early in between would keep it installed.
    engine::setLogSink([&](const std::string& line) { logged.push_back(line); });
    box->setPlaceHolder("Name");
    EXPECT_EQ(shownText(), "Name");
    box->setInputFlag(EditBox::InputFlag::PASSWORD);
    box->openKeyboard();
    box->insertText("secret");
    EXPECT_EQ(shownText(), "\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2");
    box->closeKeyboard();
    engine::setLogSink(nullptr);
    for (const std::string& line : logged) EXPECT_EQ(line.find("secret"), std::string::npos) << line;
}

TEST_F(EditBoxTest, OnlyOneFieldEditsAndADelegateMayRemoveTheField) {
    EditBox* second = EditBox::create(engine::Size(100, 30), nullptr);
    node->addChild(second);
    box->openKeyboard();
    second->openKeyboard();
    EXPECT_FALSE(box->isEditing());
    EXPECT_TRUE(second->isEditing());
    second->closeKeyboard();

    // Detaches the box from inside its own last callback, while the key press is still being
    // handled.
    struct Remover : RecordingDelegate {
        void editBoxReturn(EditBox* editBox) override { editBox->removeFromParent(); }
    } remover;
    box->setDelegate(&remover);
    box->openKeyboard();
    input.pressKey(Key::KEY_ESCAPE);
    EXPECT_EQ(box->getParent(), nullptr);
}

}  // namespace
