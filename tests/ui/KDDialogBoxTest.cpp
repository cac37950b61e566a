/*
 * Opens KDDialogBox dialogs over a frame layer and checks their layout, how touches and keys close
 * them, and the list of open dialogs. Each dialog adds itself to openDialogs when created and
 * leaves it when closed or destroyed; its position there decides which one the Escape key closes.
 * A closed dialog leaves its parent at once but stays alive until the next frame, so several tests
 * still read it after closing. A listener placed below the dialogs logs the input they let
 * through.
 */
#include "ui/KDDialogBox.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/2d/Label.h"
#include "engine/2d/LayerColor.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListenerKeyboard.h"
#include "engine/events/EventListenerTouchOneByOne.h"
#include "engine/testing/InputInjector.h"
#include "engine/textures/SpriteFrame.h"
#include "engine/ui/Scale9Sprite.h"
#include "support/DialogFixture.h"
#include "ui/KDButton.h"

using engine::EventKeyboard;
using engine::HeadlessDirector;
using engine::Size;
using engine::Vec2;

namespace {

class KDDialogBoxTest : public DialogFixture {
protected:
    KDDialogBox* makeDialog(const std::string& title = "Title", const std::string& message = "",
                            const Size& size = Size(600, 370)) {
        // The fixture itself is passed as the opener. The last number, 16, is the gap kept between
        // the panel's edges and what it holds.
        return KDDialogBox::create(frameLayer, this, size, title, message, 24, 14, 16);
    }

    // A listener below every dialog that records the touches and key releases that reach it.
    void listenBelow() {
        engine::Node* below = engine::Node::create();
        // The order -1 puts the node behind the dialogs, so its listeners get an event after
        // theirs and see only what was let through.
        frameLayer->addChild(below, -1);
        auto* touches = engine::EventListenerTouchOneByOne::create();
        touches->onTouchBegan = [this](engine::Touch*, engine::Event*) {
            log.push_back("touch below");
            return true;
        };
        below->getEventDispatcher()->addEventListenerWithSceneGraphPriority(touches, below);
        auto* keys = engine::EventListenerKeyboard::create();
        keys->onKeyReleased = [this](EventKeyboard::KeyCode, engine::Event*) { log.push_back("key below"); };
        below->getEventDispatcher()->addEventListenerWithSceneGraphPriority(keys, below);
    }

    static bool showsFrame(const engine::Sprite* sprite, const std::string& name) {
        const engine::SpriteFrame* frame = engine::SpriteFrameCache::getInstance()->getSpriteFrameByName(name);
        // Frames may share one texture, so the same texture is not enough: the rectangle within it
        // must match too. A missing sprite or an unknown frame name gives false.
        return sprite && frame && sprite->getTexture() == frame->getTexture() &&
               sprite->getTextureRect().equals(frame->getRect());
    }

    std::vector<std::string> log;
    engine::InputInjector input;
};

}  // namespace

TEST_F(KDDialogBoxTest, LaysOutTheTitleBarBodyAndContentInTheMiddleOfTheParent) {
    KDDialogBox* dialog = makeDialog("Network Settings", "Hello");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->getParent(), frameLayer);
    EXPECT_EQ(dialog->opener, this);
    EXPECT_EQ(dialog->getContentSize(), Size(800, 431));
    // Centred in the 800 x 431 parent: (800 - 600) / 2 = 100 and (431 - 370) / 2 = 30.5.
    EXPECT_EQ(dialog->panel->getPosition(), Vec2(100, 30.5f));
    EXPECT_EQ(dialog->panel->getContentSize(), Size(600, 370));

    ASSERT_NE(dialog->titleLabel, nullptr);
    ASSERT_NE(dialog->titleBar, nullptr);
    // The bar and the body are sized in scaled-up units, so their sizes are divided by this factor
    // to compare them with points.
    const float k = KDScaleFactors::resourceScaleFactor();
    const float labelHeight = dialog->titleLabel->getContentSize().height * dialog->titleLabel->getScaleY();
    // The bar is one and a half times as high as the title, and the body gets what is left of the
    // 370.
    const float bar = 1.5f * labelHeight;
    EXPECT_FLOAT_EQ(dialog->titleBar->getContentSize().height / k, bar);
    EXPECT_FLOAT_EQ(dialog->titleBar->getContentSize().width / k, 600);
    EXPECT_EQ(dialog->titleBar->getPosition(), Vec2(0, 370));
    EXPECT_EQ(dialog->titleLabel->getPosition(), Vec2(300, 370 - bar / 2));
    EXPECT_FLOAT_EQ(dialog->frame->getContentSize().height / k, 370 - bar);
    EXPECT_TRUE(showsFrame(dialog->titleBar, "kuvo_frame_selector_top.png"));
    EXPECT_TRUE(showsFrame(dialog->frame, "kuvo_frame_selector_bottom.png"));
    EXPECT_EQ(dialog->titleBar->getColor(), engine::Color3B(2, 182, 135));

    ASSERT_NE(dialog->messageLabel, nullptr);
    EXPECT_EQ(dialog->messageLabel->getPosition(), Vec2(16, 370 - bar - 16));
    const float messageHeight = dialog->messageLabel->getContentSize().height * dialog->messageLabel->getScaleY();
    EXPECT_EQ(dialog->content->getPosition(), Vec2(16, 16));
    EXPECT_FLOAT_EQ(dialog->content->getContentSize().width, 568);
    // The content takes the rest: 16 above the panel's bottom up to the lower edge of the message,
    // which itself starts 16 below the bar.
    EXPECT_FLOAT_EQ(dialog->content->getContentSize().height, 370 - bar - 32 - messageHeight);

    EXPECT_EQ(dialog->dimLayer->getContentSize(), Size(800, 431));
    // The dim layer is placed by its middle, half of 800 x 431.
    EXPECT_EQ(dialog->dimLayer->getPosition(), Vec2(400, 215.5f));
    EXPECT_EQ(dialog->dimLayer->getOpacity(), 128);
}

TEST_F(KDDialogBoxTest, ATitleTwentyFourHighGivesABarOfThirtySixAndABodyOf334) {
    KDDialogBox* dialog = makeDialog("Tuning");
    // Forces the title to a height of 24 whatever the font measures, so the sizes below are plain
    // numbers: a bar of 1.5 * 24 = 36 and a body of 370 - 36 = 334.
    dialog->titleLabel->setScale(24 / dialog->titleLabel->getContentSize().height);
    dialog->layoutPanel(Size(600, 370));
    const float k = KDScaleFactors::resourceScaleFactor();
    EXPECT_FLOAT_EQ(dialog->titleBar->getContentSize().height / k, 36);
    EXPECT_FLOAT_EQ(dialog->frame->getContentSize().height / k, 334);
    EXPECT_FLOAT_EQ(dialog->titleLabel->getPositionY(), 370 - 18);
    EXPECT_FLOAT_EQ(dialog->content->getContentSize().height, 334 - 32);
}

TEST_F(KDDialogBoxTest, WithoutTitleOnlyTheBodyShowsAndCornerButtonsSitTenBelowTheTop) {
    KDDialogBox* dialog = makeDialog("", "");
    EXPECT_EQ(dialog->titleBar, nullptr);
    EXPECT_EQ(dialog->titleLabel, nullptr);
    EXPECT_EQ(dialog->messageLabel, nullptr);
    EXPECT_TRUE(showsFrame(dialog->frame, "kuvo_frame_selector.png"));
    EXPECT_FLOAT_EQ(dialog->frame->getContentSize().height / KDScaleFactors::resourceScaleFactor(), 370);
    // 600 - 2 * 16 = 568 and 370 - 2 * 16 = 338; no bar and no message take anything away.
    EXPECT_EQ(dialog->content->getContentSize(), Size(568, 338));

    dialog->setCloseButton(30);
    dialog->setHelpButton(nullptr, 30);
    // The position is the button's middle: half of its size 30 plus a gap of 10 puts it 25 from
    // both edges.
    EXPECT_EQ(dialog->closeButton->getPosition(), Vec2(600 - 15 - 10, 370 - 15 - 10));
    EXPECT_EQ(dialog->helpButton->getPosition(), Vec2(15 + 10, 370 - 15 - 10));
    // A new layout moves buttons that already exist, keeping the same 25 from the new edges.
    dialog->layoutPanel(Size(400, 300));
    EXPECT_EQ(dialog->closeButton->getPosition(), Vec2(400 - 15 - 10, 300 - 15 - 10));
    EXPECT_EQ(dialog->helpButton->getPosition(), Vec2(25, 300 - 15 - 10));
}

TEST_F(KDDialogBoxTest, CornerButtonsOfATitledDialogSitBesideTheTitle) {
    KDDialogBox* dialog = makeDialog("Tuning");
    int helped = 0;
    dialog->setCloseButton(30);
    dialog->setHelpButton([&helped] { ++helped; }, 30);
    const float middle = dialog->titleLabel->getBoundingBox().getMidY();
    EXPECT_EQ(dialog->closeButton->getPosition(), Vec2(575, middle));
    EXPECT_EQ(dialog->helpButton->getPosition(), Vec2(25, middle));
    EXPECT_TRUE(dialog->closeButton->exclusive);
    EXPECT_FALSE(dialog->helpButton->exclusive);

    // The button's position is in panel coordinates, while the injector expects a world point.
    input.tap(dialog->panel->convertToWorldSpace(dialog->helpButton->getPosition()));
    EXPECT_EQ(helped, 1);
    // Unlike the close button, the help button leaves the dialog open.
    EXPECT_EQ(topDialog(), dialog);
}

TEST_F(KDDialogBoxTest, ANonModalDialogClosesOnATouchOutsideAndSwallowsItWhenAsked) {
    listenBelow();
    KDDialogBox* dialog = makeDialog();
    int touchedInside = 0;
    dialog->onTouch = [&touchedInside](engine::Touch*) { ++touchedInside; };
    dialog->swallowTouches = true;

    input.tap(Vec2(400, 215));   // inside the panel
    EXPECT_EQ(touchedInside, 1);
    EXPECT_EQ(topDialog(), dialog);
    // Exactly the panel's lower left corner, (100, 30.5).
    input.tap(Vec2(100, 30.5f));   // the panel's corner counts as inside
    EXPECT_EQ(touchedInside, 2);
    EXPECT_EQ(topDialog(), dialog);

    input.tap(Vec2(50, 215));
    EXPECT_EQ(topDialog(), nullptr);
    // The dialog may still be read here, because closing does not destroy it before the next
    // frame.
    EXPECT_EQ(dialog->getParent(), nullptr);
    EXPECT_EQ(touchedInside, 2);
    EXPECT_TRUE(log.empty());

    // swallowTouches is off unless set, so the touch that closes this dialog also reaches the
    // listener below.
    KDDialogBox* passing = makeDialog();
    input.tap(Vec2(50, 215));
    EXPECT_EQ(topDialog(), nullptr);
    EXPECT_EQ(passing->getParent(), nullptr);
    EXPECT_EQ(log, std::vector<std::string>{"touch below"});
}

TEST_F(KDDialogBoxTest, AModalDialogNeverClosesOnATouch) {
    KDDialogBox* dialog = makeDialog();
    dialog->modal = true;
    input.tap(Vec2(5, 5));
    // Neither a touch outside nor one inside the panel may close it.
    input.tap(Vec2(400, 215));
    EXPECT_EQ(topDialog(), dialog);
}

TEST_F(KDDialogBoxTest, CloseRunsOnCloseOnceAndReleasesTheDialogAtTheNextFrame) {
    KDDialogBox* dialog = makeDialog();
    // Keeps the dialog alive past the frame below, so its reference count can still be read there.
    dialog->retain();
    int closes = 0;
    dialog->onClose = [&closes, dialog] {
        ++closes;
        // The nested call must find the dialog already marked as closed; otherwise onClose would
        // call itself without end.
        dialog->close(0);   // an owner closing again from its callback changes nothing
    };
    dialog->close(0);
    dialog->close(0);
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(openDialogs.empty());
    EXPECT_EQ(dialog->getParent(), nullptr);
    EXPECT_GT(dialog->getReferenceCount(), 1u);   // still held for the rest of the frame
    HeadlessDirector::stepFrames(1);
    // The one reference left is the test's own, given back below.
    EXPECT_EQ(dialog->getReferenceCount(), 1u);
    dialog->release();
}

TEST_F(KDDialogBoxTest, ItsOwnCloseButtonClosesItInsideTheButtonsHandler) {
    KDDialogBox* dialog = makeDialog();
    int closes = 0;
    dialog->onClose = [&closes] { ++closes; };
    dialog->setCloseButton(30);
    // The tap closes the dialog while its own button is still handling it, so both must outlive
    // the handler. Destruction is put off to the frames stepped below.
    input.tap(dialog->panel->convertToWorldSpace(dialog->closeButton->getPosition()));
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(openDialogs.empty());
    HeadlessDirector::stepFrames(2);
    EXPECT_EQ(frameLayer->getChildrenCount(), 0u);
}

TEST_F(KDDialogBoxTest, EscapeClosesOnlyTheTopDialogAndNothingBelowSeesIt) {
    listenBelow();
    KDDialogBox* first = makeDialog();
    first->setCloseButton(30);
    KDDialogBox* second = makeDialog("Second");
    second->setCloseButton(30);
    EXPECT_EQ(second->getLocalZOrder(), first->getLocalZOrder() + 1);

    // Both dialogs have a close button, yet only the later one may react.
    input.pressKey(EventKeyboard::KeyCode::KEY_ESCAPE);
    ASSERT_EQ(openDialogs.size(), 1u);
    EXPECT_EQ(openDialogs[0], first);
    input.pressKey(EventKeyboard::KeyCode::KEY_A);
    EXPECT_EQ(openDialogs.size(), 1u);
    // Escape is kept from the listener, while a key the dialogs do not use passes through both of
    // them. The log therefore holds a single entry, from the A key.
    EXPECT_EQ(log, std::vector<std::string>{"key below"});

    log.clear();
    input.pressKey(EventKeyboard::KeyCode::KEY_ESCAPE);
    EXPECT_TRUE(openDialogs.empty());
    EXPECT_TRUE(log.empty());
    // With no dialog left nothing holds Escape back, and the listener below gets it.
    input.pressKey(EventKeyboard::KeyCode::KEY_ESCAPE);
    EXPECT_EQ(log, std::vector<std::string>{"key below"});
}

TEST_F(KDDialogBoxTest, RemovingTheCloseButtonKeepsTheEscapeKey) {
    KDDialogBox* dialog = makeDialog();
    dialog->setCloseButton(30);
    // A size of 0 takes the button away instead of building an empty one.
    dialog->setCloseButton(0);
    EXPECT_EQ(dialog->closeButton, nullptr);
    input.pressKey(EventKeyboard::KeyCode::KEY_ESCAPE);
    EXPECT_TRUE(openDialogs.empty());
}

TEST_F(KDDialogBoxTest, TheRegistryListsOpenDialogsInOrderUntilClosedOrDestroyed) {
    KDDialogBox* first = makeDialog();
    KDDialogBox* second = makeDialog();
    KDDialogBox* third = makeDialog();
    EXPECT_EQ(openDialogs, (std::vector<KDDialogBox*>{first, second, third}));
    // Closing the middle one leaves the others in the order they were opened.
    second->close(0);
    EXPECT_EQ(openDialogs, (std::vector<KDDialogBox*>{first, third}));
    // Taking out a dialog that has already left the list changes nothing.
    second->unregister();
    EXPECT_EQ(openDialogs.size(), 2u);
    // The list holds plain pointers, so a dialog destroyed without close() has to take itself out,
    // or a dead pointer would stay behind.
    frameLayer->removeAllChildren();   // destroyed without closing
    HeadlessDirector::stepFrames(1);
    EXPECT_TRUE(openDialogs.empty());
    // Without a parent no dialog is made, and the list stays as it was.
    EXPECT_EQ(KDDialogBox::create(nullptr, nullptr, Size(10, 10), "", "", 14, 14, 16), nullptr);
}

TEST_F(KDDialogBoxTest, AWindowResizeLaysOutEveryOpenDialogAgain) {
    KDDialogBox* dialog = makeDialog();
    engine::Node* offScene = engine::Node::create();
    offScene->setContentSize(Size(300, 300));
    // The node is in no scene that would keep it, so the test holds a reference until the end.
    offScene->retain();
    KDDialogBox* detached = KDDialogBox::create(offScene, nullptr, Size(100, 100), "", "", 14, 14, 16);

    frameLayer->setContentSize(Size(900, 500));
    // The window and the parent differ in width on purpose. The dim layer takes the window's 1000
    // x 500 but is centred on the parent at (450, 250), and the panel is centred in the parent's
    // 900 x 500: (900 - 600) / 2 = 150, (500 - 370) / 2 = 65.
    KDDialogBox::relayoutOpenDialogs(Size(1000, 500));
    EXPECT_EQ(dialog->dimLayer->getContentSize(), Size(1000, 500));
    EXPECT_EQ(dialog->dimLayer->getPosition(), Vec2(450, 250));
    EXPECT_EQ(dialog->panel->getPosition(), Vec2(150, 65));
    EXPECT_EQ(dialog->panel->getContentSize(), Size(600, 370));
    EXPECT_EQ(detached->dimLayer->getContentSize(), Size(800, 431));   // not in a scene: untouched

    // Closed while its parent still exists, so it is out of the list before the next test.
    detached->close(0);
    offScene->release();
}

TEST_F(KDDialogBoxTest, TheStopButtonSitsAtTheWindowsBottomRightCorner) {
    frameLayer->setPositionX(100);
    KDDialogBox* dialog = makeDialog();
    KDButton* pressed = nullptr;
    dialog->setStopButton([&pressed](KDButton* button) { pressed = button; });
    ASSERT_NE(dialog->stopButton, nullptr);
    EXPECT_EQ(dialog->stopButton->getParent(), dialog);
    EXPECT_EQ(dialog->stopButton->getPosition(), Vec2(800 - 40 + 100, 40));
    EXPECT_EQ(dialog->stopButton->getLocalZOrder(), 1003);
    EXPECT_TRUE(dialog->stopButton->exclusive);
    EXPECT_TRUE(dialog->stopButton->muted);
    // Triggers the callback directly; the handler receives the very button that was pressed.
    dialog->stopButton->notifyTapped();
    EXPECT_EQ(pressed, dialog->stopButton);
}

TEST_F(KDDialogBoxTest, TheCyclingMessageStepsRoundTheList) {
    KDDialogBox* dialog = makeDialog("", "A");
    // The dialog was created showing "A", the first entry, so the first step shows "B" and the
    // second wraps round to "A". An empty message at creation would have left no label to write
    // into.
    dialog->messages = {"A", "B"};
    std::vector<std::string> shown;
    for (int i = 0; i < 3; ++i) {
        dialog->showNextMessage();
        shown.push_back(dialog->messageLabel->getString());
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"B", "A", "B"}));
}
