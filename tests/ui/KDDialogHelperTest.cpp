/*
 * Tests how a host opens, fills and closes its question, alert, input and busy dialogs on the
 * frame layer. The tests drive the host through its show and close calls, then read its slots, the
 * stored callbacks, the openDialogs list and the laid-out nodes. Taps are injected at world
 * positions computed from those nodes, and the answers come back through a recording callback. The
 * rule behind many of the checks is that a slot is filled while its dialog is open and empty once
 * it has closed, since a filled slot makes the host refuse the next request of that kind.
 */
#include "ui/KDDialogHelper.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/DialogFixture.h"
#include "engine/2d/Label.h"
#include "engine/2d/Sprite.h"
#include "engine/base/Log.h"
#include "engine/testing/InputInjector.h"
#include "engine/testing/SceneCapture.h"
#include "engine/2d/LayerColor.h"
#include "engine/textures/SpriteFrame.h"
#include "foundation/KDLog.h"
#include "ui/KDButton.h"
#include "ui/KDInputBox.h"
#include "ui/KDLabelFactory.h"
#include "ui/KDScrollingLayer.h"

using engine::HeadlessDirector;
using engine::Size;
using engine::Vec2;

namespace {

// GoogleTest builds a new fixture object for each test, so pressed and logLines start empty and no
// test sees the answers of another.
class KDDialogHelperTest : public DialogFixture {
protected:
    // The log sink captures this object, so it is removed before the object dies; a line logged
    // later would otherwise call into a destroyed test. The base fixture is torn down last.
    void TearDown() override {
        engine::setLogSink(nullptr);
        KDLog_SetEnabled(false);
        DialogFixture::TearDown();
    }

    void captureLog() {
        KDLog_SetEnabled(true);
        engine::setLogSink([this](const std::string& line) {
            // With a start position of 0, rfind can match only at the beginning, which makes this
            // a prefix test: "ignore: title=..." is kept, and other log output cannot disturb the
            // exact comparisons.
            if (line.rfind("ignore:", 0) == 0) logLines.push_back(line);
        });
    }

    // Looks only at the direct children of the content node and keeps those that cast to a button.
    // The result is in child order, and the tests use the place in the vector as the index that
    // the button reports.
    static std::vector<KDButton*> buttonsOf(KDDialogBox* dialog) {
        std::vector<KDButton*> buttons;
        for (engine::Node* child : dialog->content->getChildren()) {
            if (auto* button = dynamic_cast<KDButton*>(child)) buttons.push_back(button);
        }
        return buttons;
    }

    // A node's position is given in its parent's coordinates, so the parent does the conversion.
    // The result is the centre only for a node anchored in its middle, as the dialog's row buttons
    // are.
    static Vec2 worldCentre(engine::Node* node) {
        return node->getParent()->convertToWorldSpace(node->getPosition());
    }

    // Measures the text with the label factory itself, so expected widths follow the real font and
    // need no hard-coded glyph sizes.
    static float labelWidth(const std::string& text, int fontSize) {
        return getLabelSize(createSizedLabel(text, fontSize, Size::ZERO)).width;
    }

    std::vector<std::string> logLines;
    std::vector<int> pressed;
    // Appends each reported index to pressed, so a test can check both which buttons answered and
    // in what order. It captures this object and must not be called after the test has ended.
    KDDialogHelper::ButtonCallback record = [this](int index) { pressed.push_back(index); };
    engine::InputInjector input;
};

}  // namespace

TEST_F(KDDialogHelperTest, ADialogIsModalSwallowsTouchesAndBelongsToTheFrameLayer) {
    ASSERT_TRUE(host->showDialog("Title", "Message", record, {"OK"}));
    KDDialogBox* dialog = host->primaryDialog;
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->getParent(), frameLayer);
    // The host is compared as its KDDialogHelper base, because the address of a base part can
    // differ from the address of the whole object.
    EXPECT_EQ(dialog->opener, static_cast<KDDialogHelper*>(host.get()));
    EXPECT_TRUE(dialog->modal);
    EXPECT_TRUE(dialog->swallowTouches);
    EXPECT_EQ(host->messageScrollLayer, nullptr);
    EXPECT_EQ(dialog->panel->getContentSize().width, 300);
    // The point lies near the corner of the screen, outside the 300 wide panel. A tap there must
    // neither close the dialog nor empty the slot.
    input.tap(Vec2(5, 5));
    EXPECT_EQ(host->primaryDialog, dialog);
}

TEST_F(KDDialogHelperTest, ASecondRequestOfAKindIsRefusedAndLoggedWhileAnAlertMayStandOver) {
    captureLog();
    ASSERT_TRUE(host->showDialog("First", "one", record, {"A", "B"}));
    KDDialogBox* first = host->primaryDialog;
    // The refused request brings a callback that records nothing. If it replaced the stored one,
    // the call with 1 below would leave pressed empty.
    EXPECT_FALSE(host->showDialog("Second", "two", [](int) {}, {"C"}));
    EXPECT_EQ(host->primaryDialog, first);
    EXPECT_EQ(buttonsOf(first).size(), 2u);
    host->primaryCallback(1);
    EXPECT_EQ(pressed, std::vector<int>{1});
    EXPECT_EQ(logLines, std::vector<std::string>{"ignore: title=Second message=two"});

    // An alert has a slot of its own, so it opens although the question is still there, and its
    // higher z order puts it on top.
    ASSERT_TRUE(host->showAlert("Error", "bad", record, {"OK"}));
    KDDialogBox* alert = host->alertDialog;
    EXPECT_EQ(alert->panel->getContentSize().width, 300);
    EXPECT_GT(alert->getLocalZOrder(), first->getLocalZOrder());
    EXPECT_FALSE(host->showAlert("Error", "again", record, {"OK"}));
    EXPECT_EQ(logLines.back(), "ignore: title=Error message=again");
    // The two refused requests have added nothing: one question and one alert are open.
    EXPECT_EQ(openDialogs.size(), 2u);
}

TEST_F(KDDialogHelperTest, AButtonReportsItsIndexAndLeavesTheDialogOpenUntilTheHostClosesIt) {
    ASSERT_TRUE(host->showDialog("Save?", "", record, {"Yes", "No", "Cancel"}));
    KDDialogBox* dialog = host->primaryDialog;
    std::vector<KDButton*> buttons = buttonsOf(dialog);
    ASSERT_EQ(buttons.size(), 3u);
    // Two taps in a row both report, which shows that a press alone neither closes the dialog nor
    // disables its buttons.
    input.tap(worldCentre(buttons[0]));
    input.tap(worldCentre(buttons[2]));
    EXPECT_EQ(pressed, (std::vector<int>{0, 2}));
    EXPECT_EQ(host->primaryDialog, dialog);

    host->primaryCallback = [this](int index) {
        pressed.push_back(index);
        host->closeDialog();
    };
    // Closing empties the stored callback, so it is copied out first. Passing
    // host->primaryCallback after closeDialog would hand over an empty function.
    KDDialogHelper::ButtonCallback closing = host->primaryCallback;
    host->closeDialog();
    ASSERT_TRUE(host->showDialog("Again", "", closing, {"OK"}));
    // The callback closes the dialog while that dialog's own button is still reporting the tap.
    // The host has to cope with its slot and callback being cleared in the middle of that call.
    input.tap(worldCentre(buttonsOf(host->primaryDialog)[0]));
    EXPECT_EQ(pressed, (std::vector<int>{0, 2, 0}));
    EXPECT_EQ(host->primaryDialog, nullptr);
    EXPECT_FALSE(host->primaryCallback);
    EXPECT_TRUE(openDialogs.empty());
    // Runs one more frame after the close, so that work left over from the closed dialog would
    // show up inside this test.
    HeadlessDirector::stepFrames(1);
}

TEST_F(KDDialogHelperTest, ButtonsShareTheWidthAndWidenToTheWidestLabel) {
    struct Case {
        std::vector<std::string> labels;
        float width;
        float dialogWidth;
    };
    // A button is as wide as its label at size 16 plus 32 points of padding, and the widest label
    // sets the width of the whole row.
    const float wide = labelWidth("A much longer label", 16) + 32;
    // Three short labels give 84 each: 3 * 84 plus four gaps of 4 makes 268, which fits in the 300
    // wide dialog. With the long label the dialog grows to 3 * wide + 48, of which 16 go to the
    // four gaps. Two buttons stop at 96 and leave the rest to the gaps.
    for (const Case& c : {Case{{"A", "B", "C"}, 84, 300}, Case{{"A", "A much longer label", "C"}, wide, 3 * wide + 48},
                          Case{{"Yes", "No"}, 96, 300}}) {
        ASSERT_TRUE(host->showDialog("T", "M", record, c.labels));
        std::vector<KDButton*> buttons = buttonsOf(host->primaryDialog);
        ASSERT_EQ(buttons.size(), c.labels.size());
        const float contentWidth = host->primaryDialog->content->getContentSize().width;
        const float n = float(c.labels.size());
        // A row of n buttons has n + 1 gaps, one at each end and one between neighbours, and they
        // share what the buttons leave over.
        const float gap = (contentWidth - n * c.width) / (n + 1);
        for (size_t i = 0; i < buttons.size(); ++i) {
            EXPECT_NEAR(buttons[i]->getContentSize().width, c.width, 0.01f) << c.labels[i];
            EXPECT_FLOAT_EQ(buttons[i]->getContentSize().height, 32);
            // The position is the button's centre. For the middle one of three, with a gap of 4
            // and a width of 84, it is 2 * 4 + 1.5 * 84 = 134, half of a 268 wide content.
            EXPECT_NEAR(buttons[i]->getPositionX(), float(i + 1) * gap + (float(i) + 0.5f) * c.width, 0.01f);
            // Half of the height of 32, so the row rests on the bottom edge of the content.
            EXPECT_FLOAT_EQ(buttons[i]->getPositionY(), 16);
            EXPECT_TRUE(buttons[i]->exclusive);
        }
        // Long labels widen the dialog so that the row keeps gaps and stays inside the panel.
        EXPECT_GE(gap, 4 - 0.01f);
        EXPECT_NEAR(host->primaryDialog->panel->getContentSize().width, c.dialogWidth, 0.01f);
        // The slot must be free again before the next case, or its showDialog would be refused.
        host->closeDialog();
    }
}

TEST_F(KDDialogHelperTest, MoreThanTenLabelsGiveTenButtons) {
    std::vector<std::string> labels;
    // Twelve labels are two more than the dialog takes. The request still succeeds, and the
    // surplus gives no buttons.
    for (int i = 0; i < 12; ++i) labels.push_back(std::to_string(i));
    ASSERT_TRUE(host->showDialog("T", "M", record, labels, 600));
    std::vector<KDButton*> buttons = buttonsOf(host->primaryDialog);
    ASSERT_EQ(buttons.size(), 10u);
    // Triggers the tenth button directly, without a touch. It reports 9, as indices start at 0.
    buttons[9]->notifyTapped();
    EXPECT_EQ(pressed, std::vector<int>{9});
}

TEST_F(KDDialogHelperTest, AMessageTooLongForTheParentScrollsAboveTheButtons) {
    std::string message;
    // Sixty lines are far taller than the screen, so the message cannot be laid out as a plain
    // label.
    for (int i = 0; i < 60; ++i) message += "line " + std::to_string(i) + "\n";
    ASSERT_TRUE(host->showDialog("Terms", message, record, {"OK"}));
    KDDialogBox* dialog = host->primaryDialog;
    // The panel stops at 399, which is the screen height of 431 less 32, however long the message
    // is.
    EXPECT_FLOAT_EQ(dialog->panel->getContentSize().height, 431 - 32);
    EXPECT_EQ(dialog->messageLabel, nullptr);
    ASSERT_NE(host->messageScrollLayer, nullptr);
    KDScrollingLayer* scroller = host->messageScrollLayer;
    EXPECT_EQ(dialog->content->getChildByTag(1000), scroller);
    const Size area = dialog->content->getContentSize();
    // The scroller starts above the button row: 32 for the buttons and 16 of space. It takes the
    // height that remains, so the text cannot run under the buttons.
    EXPECT_EQ(scroller->getPosition(), Vec2(0, 32 + 16));
    EXPECT_EQ(scroller->getContentSize(), Size(area.width, area.height - 32 - 16));
    EXPECT_TRUE(scroller->scrollsVertically);
    EXPECT_FALSE(scroller->scrollsHorizontally);
    ASSERT_EQ(scroller->container->getChildrenCount(), 1u);
    auto* text = dynamic_cast<engine::Label*>(scroller->container->getChildren()[0]);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->getString(), message);
    EXPECT_EQ(text->getAnchorPoint(), Vec2::ANCHOR_TOP_LEFT);
    // The scroll range has to use the height as drawn, which is the label's own height times its
    // scale. Without the scale the scroller would stop too early or run past the end.
    EXPECT_FLOAT_EQ(scroller->contentBounds.size.height, text->getContentSize().height * text->getScaleY());
    host->closeDialog();

    // A message that fits uses messageLabel instead. The scroller field must be null again here,
    // not a pointer into the dialog that has just closed.
    ASSERT_TRUE(host->showAlert("Short", "fits", record, {"OK"}));
    EXPECT_EQ(host->messageScrollLayer, nullptr);
    EXPECT_NE(host->alertDialog->messageLabel, nullptr);
}

TEST_F(KDDialogHelperTest, EveryWayOfClosingEmptiesTheSlot) {
    ASSERT_TRUE(host->showDialog("T", "M", record, {"OK"}));
    // The dialog is closed directly, without going through the host, so the host has to be told of
    // it to clear the slot and the callback.
    topDialog()->close(0);   // a screen closing its most recent dialog
    EXPECT_EQ(host->primaryDialog, nullptr);
    EXPECT_FALSE(host->primaryCallback);

    ASSERT_TRUE(host->showAlert("T", "M", record, {"OK"}));
    // The alert is given a close button first, and then Escape closes it as that button would.
    host->alertDialog->setCloseButton(30);
    engine::InputInjector().pressKey(engine::EventKeyboard::KeyCode::KEY_ESCAPE);
    EXPECT_EQ(host->alertDialog, nullptr);
    EXPECT_FALSE(host->alertCallback);
    // Both requests succeed only if the closings above have really freed their slots.
    EXPECT_TRUE(host->showAlert("T", "M", record, {"OK"}));
    EXPECT_TRUE(host->showDialog("T", "M", record, {"OK"}));
}

TEST_F(KDDialogHelperTest, TheBusyLabelCyclesItsDotsWithSevenWalkingMascots) {
    ASSERT_TRUE(host->showBusy("Loading"));
    KDDialogBox* busy = host->busyDialog;
    ASSERT_NE(busy, nullptr);
    EXPECT_FALSE(host->showBusy("Loading"));
    EXPECT_TRUE(busy->modal);
    EXPECT_EQ(busy->titleLabel, nullptr);
    EXPECT_EQ(busy->panel->getContentSize().width, 440);
    EXPECT_TRUE(buttonsOf(busy).empty());

    std::vector<std::string> shown;
    // The text is read after the first frame, when it already has two dots. Each further 30 frames
    // add one, up to five, and then it starts again at one.
    HeadlessDirector::stepFrames(1);
    shown.push_back(busy->messageLabel->getString());
    for (int i = 0; i < 5; ++i) {
        HeadlessDirector::stepFrames(30);
        shown.push_back(busy->messageLabel->getString());
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"Loading..", "Loading...", "Loading....", "Loading.....",
                                               "Loading.", "Loading.."}));

    std::vector<engine::Sprite*> mascots;
    for (engine::Node* child : busy->content->getChildren()) {
        if (auto* sprite = dynamic_cast<engine::Sprite*>(child)) mascots.push_back(sprite);
    }
    ASSERT_EQ(mascots.size(), 7u);
    // Seven mascots of 30 leave eight equal gaps. They are anchored at their left edge, so mascot
    // k starts at gap + k * (gap + 30), and the last one ends one gap before the right edge.
    const float gap = (busy->content->getContentSize().width - 7 * 30) / 8;
    // The order matters: colours[k] is the colour expected of the mascot in place k, counted from
    // the left.
    const char* colours[] = {"blue", "green", "orange", "pink", "purple", "black", "gray"};
    engine::SpriteFrameCache* cache = engine::SpriteFrameCache::getInstance();
    for (size_t k = 0; k < mascots.size(); ++k) {
        EXPECT_NEAR(mascots[k]->getPositionX(), gap + float(k) * (gap + 30), 0.01f);
        EXPECT_FLOAT_EQ(mascots[k]->getPositionY(), 40);
        // The sprite is scaled to 30 wide whatever the size of its frame, so the scaled width is
        // compared.
        EXPECT_NEAR(mascots[k]->getContentSize().width * mascots[k]->getScaleX(), 30, 0.01f);
        EXPECT_EQ(mascots[k]->getAnchorPoint(), Vec2(0, 0.5f));
        const std::string stem = std::string("mascot_right_walk_") + colours[k];
        // 151 frames in: the second half of a one-second step.
        EXPECT_TRUE(mascots[k]->getTextureRect().equals(cache->getSpriteFrameByName(stem + "2.png")->getRect()))
            << stem;
    }
    // At frame 181 the fourth one-second step has just begun, since 3 * 60 = 180, and the walk is
    // back at its first picture.
    HeadlessDirector::stepFrames(30);
    EXPECT_TRUE(
        mascots[0]->getTextureRect().equals(cache->getSpriteFrameByName("mascot_right_walk_blue1.png")->getRect()));

    host->hideBusy();
    EXPECT_EQ(host->busyDialog, nullptr);
    EXPECT_TRUE(openDialogs.empty());
    // Hiding with an empty slot must do nothing, so callers need not check whether the busy dialog
    // is still open.
    host->hideBusy();
    ASSERT_TRUE(host->showBusy("Saving"));
    topDialog()->close(0);   // closed by another path: the slot learns of it
    EXPECT_EQ(host->busyDialog, nullptr);
    EXPECT_TRUE(host->showBusy("Saving"));
}

TEST_F(KDDialogHelperTest, DestroyingTheHostClosesItsThreeDialogs) {
    ASSERT_TRUE(host->showDialog("T", "M", record, {"OK"}));
    ASSERT_TRUE(host->showAlert("T", "M", record, {"OK"}));
    ASSERT_TRUE(host->showBusy("Wait"));
    EXPECT_EQ(openDialogs.size(), 3u);
    // The dialogs are children of the frame layer and would outlive the host, so its destructor
    // has to close them. Their buttons would otherwise call back into a destroyed object.
    host.reset();
    EXPECT_TRUE(openDialogs.empty());
    EXPECT_EQ(frameLayer->getChildrenCount(), 0u);
}

TEST_F(KDDialogHelperTest, AHostOutlivingItsDialogsLeavesThemAlone) {
    ASSERT_TRUE(host->showDialog("T", "M", record, {"OK"}));
    ASSERT_TRUE(host->showBusy("Wait"));
    frameLayer->removeAllChildren();   // the dialogs went with their parent
    HeadlessDirector::stepFrames(1);
    // The slots forget them, so no slot names a freed dialog or a later one at its address.
    EXPECT_EQ(host->primaryDialog, nullptr);
    EXPECT_FALSE(host->primaryCallback);
    EXPECT_EQ(host->busyDialog, nullptr);
    EXPECT_TRUE(host->showDialog("Again", "M", record, {"OK"}));
    EXPECT_TRUE(host->showBusy("Wait"));
    frameLayer->removeAllChildren();
    HeadlessDirector::stepFrames(1);
    // The input dialog also fills inputBox and inputCallback, and both have to be forgotten when
    // the layer drops the dialog.
    ASSERT_TRUE(host->showInputDialog("Name", "", "", "", [](const std::string&) {}, 8));
    ASSERT_NE(host->inputBox, nullptr);
    frameLayer->removeAllChildren();
    HeadlessDirector::stepFrames(1);
    EXPECT_EQ(host->inputBox, nullptr);
    EXPECT_FALSE(host->inputCallback);
    EXPECT_EQ(host->primaryDialog, nullptr);
    // With the slots empty, both calls and the destructor must leave the freed dialogs untouched.
    host->closeDialog();
    host->hideBusy();
    host.reset();
    EXPECT_TRUE(openDialogs.empty());
}

TEST_F(KDDialogHelperTest, WithoutAFrameLayerNothingOpens) {
    DialogHost orphan(nullptr);
    EXPECT_FALSE(orphan.showDialog("T", "M", record, {"OK"}));
    // A request that fails must not keep its callback either, or the host would look as if a
    // dialog were open.
    EXPECT_FALSE(orphan.primaryCallback);
    EXPECT_FALSE(orphan.showBusy("Wait"));
    EXPECT_EQ(orphan.busyDialog, nullptr);
}

TEST_F(KDDialogHelperTest, TheInputDialogSizesItsFieldByTheMaximumLength) {
    struct Case {
        int maxLength;
        float field;
        float dialog;
    };
    // A maximum of 18 already gives the full field width of 440, and 40 gives no more. Six
    // characters get 200, and 0, which means no limit, gets the full width. In each case the
    // dialog is 160 wider than the field.
    for (const Case& c : {Case{18, 440, 600}, Case{40, 440, 600}, Case{6, 200, 360}, Case{0, 440, 600}}) {
        ASSERT_TRUE(host->showInputDialog("Name", "Your name", "Kodi", "name", nullptr, c.maxLength));
        KDDialogBox* dialog = host->primaryDialog;
        KDInputBox* field = host->inputBox;
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(dialog->panel->getContentSize().width, c.dialog) << c.maxLength;
        EXPECT_EQ(field->getContentSize(), Size(c.field, 60)) << c.maxLength;
        EXPECT_EQ(field->maxLength, c.maxLength);
        EXPECT_EQ(field->getParent(), dialog->panel);
        EXPECT_EQ(field->getAnchorPoint(), Vec2::ANCHOR_TOP_LEFT);
        // The field is centred, so 80 points remain on either side: (600 - 440) / 2 or (360 - 200)
        // / 2. It hangs on the panel and not on the content, which is why the content's own y is
        // added; its top edge lies 10 below the content's top.
        EXPECT_EQ(field->getPosition(),
                  Vec2((c.dialog - c.field) / 2,
                       dialog->content->getContentSize().height + dialog->content->getPositionY() - 10));
        EXPECT_EQ(field->frameLayer, frameLayer);
        EXPECT_EQ(field->textLabel->getString(), "Kodi");
        EXPECT_FALSE(field->placeholderLabel->isVisible());
        EXPECT_EQ(field->placeholderLabel->getString(), "name");
        ASSERT_NE(dialog->closeButton, nullptr);
        ASSERT_EQ(buttonsOf(dialog).size(), 1u);
        host->closeDialog();
        EXPECT_EQ(host->inputBox, nullptr);
    }
}

TEST_F(KDDialogHelperTest, OkHandsTheTextOverAndClosesWhileTheCloseButtonOnlyCloses) {
    std::vector<std::string> entered;
    const KDDialogHelper::TextCallback onText = [&entered](const std::string& text) { entered.push_back(text); };
    ASSERT_TRUE(host->showInputDialog("Name", "", "", "Type a name", onText, 10));
    EXPECT_TRUE(host->inputBox->placeholderLabel->isVisible());
    // An input dialog takes the same slot as a question, so a second one is refused while the
    // first is open.
    EXPECT_FALSE(host->showInputDialog("Other", "", "", "", onText, 10));
    // Writes straight into the label, so the test needs no keyboard to have a text for OK to
    // deliver.
    host->inputBox->textLabel->setString("Mika");
    input.tap(worldCentre(buttonsOf(host->primaryDialog)[0]));
    EXPECT_EQ(entered, std::vector<std::string>{"Mika"});
    EXPECT_EQ(host->primaryDialog, nullptr);
    EXPECT_EQ(host->inputBox, nullptr);
    EXPECT_FALSE(host->inputCallback);
    EXPECT_TRUE(openDialogs.empty());
    HeadlessDirector::stepFrames(1);

    ASSERT_TRUE(host->showInputDialog("Name", "", "Old", "", onText, 10));
    KDDialogBox* dialog = host->primaryDialog;
    input.tap(dialog->panel->convertToWorldSpace(dialog->closeButton->getPosition()));
    // The count is still 1, so the text "Old" was not delivered.
    EXPECT_EQ(entered.size(), 1u);
    EXPECT_EQ(host->primaryDialog, nullptr);
    EXPECT_EQ(host->inputBox, nullptr);
    HeadlessDirector::stepFrames(1);
    EXPECT_TRUE(host->showDialog("Next", "", record, {"OK"}));
}

TEST_F(KDDialogHelperTest, ScreenshotOfAQuestionWithThreeButtonsOverAScreen) {
    // The picture has two pixels for each point of the 800 by 431 screen. Sample positions below
    // are given in points.
    engine::SceneCapture capture(1600, 862);
    ASSERT_TRUE(capture.isValid());
    ASSERT_TRUE(engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("spritesheet/spritesheet-kuvo.plist"));
    const engine::Color4B screen(250, 248, 240, 255);
    // Negative z orders keep the painted screen and its blue strip beneath the dialog that is
    // opened afterwards.
    frameLayer->addChild(engine::LayerColor::create(screen, 800, 431), -2);
    frameLayer->addChild(engine::LayerColor::create(engine::Color4B(70, 130, 230, 255), 800, 60), -1);

    ASSERT_TRUE(host->showDialog("Save your work?", "Your program has changes that are not saved yet.", record,
                                 {"Save", "Don't save", "Cancel"}));
    KDDialogBox* dialog = host->primaryDialog;
    HeadlessDirector::stepFrames(1);
    ASSERT_TRUE(capture.grab());
    ASSERT_TRUE(capture.writePNG(testing_support::scratchDir() + "/dialog-three-buttons.png"));

    // Outside the panel the screen is dimmed to half.
    using engine::Color4B;
    // Half of 250, 248, 240 is 125, 124, 120, and half of the strip's 70, 130, 230 is 35, 65, 115.
    // The tolerance of 3 allows for rounding.
    EXPECT_TRUE(engine::SceneCapture::near(capture.pixelAtPoint(Vec2(20, 400)), Color4B(125, 124, 120, 255), 3));
    EXPECT_TRUE(engine::SceneCapture::near(capture.pixelAtPoint(Vec2(20, 20)), Color4B(35, 65, 115, 255), 3));
    // The title bar is green, each button's face too, and the body is light.
    const Vec2 panel = dialog->panel->getPosition();
    const Size size = dialog->panel->getContentSize();
    // Samples 4 points below the panel's top edge, at the rim of the title bar, to stay clear of
    // the title's letters.
    EXPECT_TRUE(engine::SceneCapture::near(capture.pixelAtPoint(panel + Vec2(30, size.height - 4)),
                                           engine::Color4B(2, 182, 135, 255), 30));
    for (KDButton* button : buttonsOf(dialog)) {
        // Goes half a width left of the centre and 6 points back in, so the sample hits the
        // button's face beside its label.
        const Vec2 nearLeftEdge = button->getPosition() + Vec2(-button->getContentSize().width / 2 + 6, 0);
        const Vec2 edge = button->getParent()->convertToWorldSpace(nearLeftEdge);
        EXPECT_TRUE(engine::SceneCapture::near(capture.pixelAtPoint(edge), engine::Color4B(2, 182, 135, 255), 30));
    }
    const engine::Color4B body = capture.pixelAtPoint(panel + Vec2(size.width - 20, size.height / 2));
    // The green of the bar and buttons has a red value of about 2, so high red and blue together
    // tell the body from them.
    EXPECT_GT(body.r, 200);
    EXPECT_GT(body.b, 200);
}
