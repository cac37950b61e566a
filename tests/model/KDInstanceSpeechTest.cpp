/*
 * Checks how an instance shows speech balloons and how it ends the three inputs it can wait for:
 * an ask, a typed label and a label choice. The tests place an instance, call it or the handlers
 * it gives out, and read the outcome from the sprite's node tree or from a vector filled by the
 * completion callbacks. Time is stepped with frame(), 60 frames to the second. Where a test goes
 * on using an instance after leave(), it retains it first.
 */
#include <gtest/gtest.h>

#include "engine/2d/Label.h"
#include "engine/2d/Sprite.h"
#include "model/KDInstance.h"
#include "support/InstanceTestSupport.h"
#include "ui/KDKeyboard.h"

namespace instance_test {
namespace {

using KDInstanceSpeechTest = InstanceTest;

// Matches by node name at any depth, so a balloon hung on a child such as the hat is counted too.
// The callback returns false to keep the search going; returning true would end it at the first
// match.
int countBalloons(engine::Node* root) {
    int count = 0;
    root->enumerateChildren("//speech", [&count](engine::Node*) {
        ++count;
        return false;
    });
    return count;
}

// The balloon becomes a child of the node passed in, not always of the instance's own sprite, and
// a null parent yields null. Removal has to search the whole tree under the sprite, yet take
// nothing but balloons: the hat keeps its place.
TEST_F(KDInstanceSpeechTest, BalloonsAreNamedOnTheirParentAndAllGoTogether) {
    KDInstance* cat = place(character(10000001), 100, 100);
    engine::Node* hat = engine::Node::create();
    cat->m_sprite->addChild(hat);
    engine::Node* first = cat->addSpeechBalloon(cat->m_sprite, "Hello");
    engine::Node* second = cat->addSpeechBalloon(hat, "Hi there");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->getName(), "speech");
    EXPECT_EQ(first->getParent(), cat->m_sprite);
    EXPECT_EQ(second->getParent(), hat);
    EXPECT_EQ(countBalloons(cat->m_sprite), 2);
    EXPECT_EQ(cat->addSpeechBalloon(nullptr, "Nobody"), nullptr);

    cat->removeSpeechBalloons();
    // The count is read after a frame, so removal need not be complete when removeSpeechBalloons
    // returns.
    frame();
    EXPECT_EQ(countBalloons(cat->m_sprite), 0);
    EXPECT_EQ(hat->getParent(), cat->m_sprite);
}

TEST_F(KDInstanceSpeechTest, ABackdropBalloonStandsUprightInTheMiddleOfTheStage) {
    KDInstance* backdrop = KDInstance::create(character(KDCharacter::kStageId, {engine::Size(800, 431)}), stage);
    backdrop->m_sprite->setRotation(30);
    engine::Node* balloon = backdrop->addSpeechBalloon(backdrop->m_sprite, "Welcome");
    ASSERT_NE(balloon, nullptr);
    // The balloon inherits its parent's 30 degrees, so its own -30 brings the sum to 0 and the
    // text stays level.
    EXPECT_FLOAT_EQ(balloon->getRotation(), -30);
    // The balloon's position is in the coordinates of the turned sprite. Both points are taken to
    // world space because only there can they be compared.
    const engine::Vec2 world = balloon->getParent()->convertToWorldSpace(balloon->getPosition());
    const engine::Size& size = stage->getContentSize();
    const engine::Vec2 centre = stage->convertToWorldSpace(engine::Vec2(size.width / 2, size.height / 2));
    EXPECT_NEAR(world.x, centre.x, 0.01);
    EXPECT_NEAR(world.y, centre.y, 0.01);
}

TEST_F(KDInstanceSpeechTest, ATimedBalloonWaitsFadesAndGoes) {
    KDInstance* cat = place(character(10000001), 100, 100);
    engine::Node* balloon = cat->addSpeechBalloon(cat->m_sprite, "Bye");
    ASSERT_NE(balloon, nullptr);
    KDInstance::runTimedBalloon(balloon, 1);
    std::vector<engine::Node*> parts;
    balloon->enumerateChildren("//.*", [&parts](engine::Node* node) {
        parts.push_back(node);
        return false;
    });
    // With no parts, the two opacity loops below would pass without checking anything.
    ASSERT_FALSE(parts.empty());
    // 55 frames are about 0.92 seconds, just short of the one-second wait, so nothing may have
    // begun to fade.
    frame(55);
    EXPECT_EQ(countBalloons(cat->m_sprite), 1);
    for (engine::Node* part : parts) EXPECT_EQ(part->getOpacity(), 255);
    frame(5 + 20);   // the second has passed and the 0.3-second fade has ended
    // This must stop the test on failure: parts holds plain pointers, which are good only while
    // the balloon is still in the tree. After 80 frames, 1.33 seconds, it is invisible but not yet
    // removed.
    ASSERT_EQ(countBalloons(cat->m_sprite), 1);
    for (engine::Node* part : parts) EXPECT_EQ(part->getOpacity(), 0);
    frame(32);
    EXPECT_EQ(countBalloons(cat->m_sprite), 0);
}

TEST_F(KDInstanceSpeechTest, AnAnswerReachesAStandingInstanceOnlyAndClearsItsBalloons) {
    KDInstance* cat = place(character(10000001), 100, 100);
    std::vector<std::string> answers;
    cat->m_askCompletion = [&answers](const std::string& answer) { answers.push_back(answer); };
    cat->addSpeechBalloon(cat->m_sprite, "Your name?");
    // The handler is a separate function object that can outlive the wait, and even the instance.
    // So it has to look at the instance's state when it is called, not when it was made.
    auto deliver = cat->askAnswerHandler();
    deliver("Ann");
    frame();
    EXPECT_EQ(answers, std::vector<std::string>{"Ann"});
    EXPECT_FALSE(cat->m_askCompletion);
    EXPECT_EQ(countBalloons(cat->m_sprite), 0);
    deliver("again");   // no ask pending: nothing to call
    EXPECT_EQ(answers.size(), 1u);

    KDInstance* dog = place(character(10000002), 200, 100);
    // The extra reference keeps the object in memory after leave(), which separates two cases: an
    // instance that has left but still exists, and one whose last reference from the test is gone.
    dog->retain();
    dog->m_askCompletion = [&answers](const std::string& answer) { answers.push_back("dog " + answer); };
    auto late = dog->askAnswerHandler();
    dog->leave();
    late("Rex");
    EXPECT_EQ(answers.size(), 1u);
    dog->release();
    late("Rex");   // the instance is gone altogether
    EXPECT_EQ(answers.size(), 1u);
}

TEST_F(KDInstanceSpeechTest, CancellingInputAnswersOnceOnlyWhenNotifying) {
    KDInstance* cat = place(character(10000001), 100, 100);
    std::vector<std::string> seen;
    auto record = [&seen](const char* what) {
        // The label is captured as a pointer, which is fine for the string literals passed here.
        // An empty answer shows up as the label and a colon, as in "ask:".
        return [&seen, what](const std::string& text) { seen.push_back(std::string(what) + ":" + text); };
    };
    cat->m_askCompletion = record("ask");
    cat->m_labelEntryCompletion = record("entry");
    cat->m_labelChoiceCompletion = record("choice");
    cat->cancelInput(true);
    // The first call used up all three callbacks, so the second has nothing left to answer and the
    // list stays at three entries. Their order is fixed as well: ask, entry, choice.
    cat->cancelInput(true);
    EXPECT_EQ(seen, (std::vector<std::string>{"ask:", "entry:", "choice:"}));

    seen.clear();
    cat->m_askCompletion = record("ask");
    cat->m_labelChoiceCompletion = record("choice");
    cat->cancelInput(false);
    EXPECT_TRUE(seen.empty());
    EXPECT_FALSE(cat->m_askCompletion);
    EXPECT_FALSE(cat->m_labelChoiceCompletion);
}

TEST_F(KDInstanceSpeechTest, LabelEntryTypesIntoAnEmptyLabelAndHandsOverTheText) {
    captureLog();
    KDInstance* cat = place(character(10000001), 100, 100);
    std::vector<std::string> entered;
    ASSERT_TRUE(cat->beginLabelEntry(engine::Color3B::RED, 30, scene,
                                     [&entered](const std::string& text) { entered.push_back(text); }));
    ASSERT_NE(cat->m_labelNode, nullptr);
    EXPECT_EQ(cat->m_labelNode->getString(), "");
    EXPECT_EQ(cat->m_labelColor, engine::Color3B::RED);
    EXPECT_FLOAT_EQ(cat->m_labelFontSize, 30);
    // A second entry is refused while the first is pending, and it must be refused before any
    // field changes: colour and callback stay those of the first call.
    EXPECT_FALSE(cat->beginLabelEntry(engine::Color3B::BLUE, 20, scene, [](const std::string&) {}));
    EXPECT_TRUE(logged("waiting preceding input"));
    EXPECT_EQ(cat->m_labelColor, engine::Color3B::RED);

    cat->m_labelNode->setString("Tama");
    // The test plays the keyboard's part by calling the callbacks itself. Hiding is reported
    // twice, but the text is handed over once.
    cat->keyboardTextChanged(nullptr, cat->m_labelNode);
    cat->keyboardDidHide(nullptr, cat->m_labelNode);
    cat->keyboardDidHide(nullptr, cat->m_labelNode);
    EXPECT_EQ(entered, std::vector<std::string>{"Tama"});
    // Closes the keyboard that the entry opened, so that it does not stay up after the test.
    KDKeyboard::hide(0);
    frame(5);
}

TEST_F(KDInstanceSpeechTest, AnInstanceThatLeavesDropsItsPendingInputsUnanswered) {
    KDInstance* cat = place(character(10000001), 100, 100);
    cat->retain();
    std::vector<std::string> seen;
    ASSERT_TRUE(cat->beginLabelEntry(engine::Color3B::BLACK, 24, scene,
                                     [&seen](const std::string& text) { seen.push_back(text); }));
    cat->m_askCompletion = [&seen](const std::string& text) { seen.push_back(text); };
    cat->m_labelChoiceCompletion = [&seen](const std::string& text) { seen.push_back(text); };
    cat->leave();
    EXPECT_FALSE(KDKeyboard::hide(0));   // the keyboard serving it closed without calling back
    // A late report from the keyboard and a notifying cancel would both answer a pending input.
    // The list stays empty only if leave() cleared the callbacks without calling them.
    cat->keyboardDidHide(nullptr, cat->m_labelNode);
    cat->cancelInput(true);
    frame(5);
    EXPECT_TRUE(seen.empty());
    cat->release();
}

TEST_F(KDInstanceSpeechTest, LabelChoiceSetsTheLabelAndCloseAnswersEmpty) {
    KDInstance* cat = place(character(10000001), 100, 100);
    std::vector<std::string> chosen;
    cat->m_labelChoiceCompletion = [&chosen](const std::string& text) { chosen.push_back(text); };
    cat->labelChoiceHandler()(nullptr, nullptr, "Apple");
    EXPECT_EQ(chosen, std::vector<std::string>{"Apple"});
    EXPECT_EQ(cat->m_label, "Apple");
    ASSERT_NE(cat->m_labelNode, nullptr);
    EXPECT_EQ(cat->m_labelNode->getString(), "Apple");

    // The prefix makes an empty answer visible: closing yields "closed" plus nothing. The second
    // close finds no callback and adds no entry.
    cat->m_labelChoiceCompletion = [&chosen](const std::string& text) { chosen.push_back("closed" + text); };
    auto close = cat->labelChoiceCloseHandler();
    close(nullptr, nullptr);
    close(nullptr, nullptr);
    EXPECT_EQ(chosen, (std::vector<std::string>{"Apple", "closed"}));

    KDInstance* dog = place(character(10000002), 200, 100);
    dog->retain();
    dog->m_labelChoiceCompletion = [&chosen](const std::string& text) { chosen.push_back("dog" + text); };
    auto select = dog->labelChoiceHandler();
    auto closeDog = dog->labelChoiceCloseHandler();
    dog->leave();
    // Both handlers were taken while the dog was standing. After it has left they must neither
    // answer nor touch the label, so the list stays at the two entries made by the cat.
    select(nullptr, nullptr, "Bone");
    closeDog(nullptr, nullptr);
    EXPECT_EQ(chosen.size(), 2u);
    EXPECT_EQ(dog->m_label, "");
    dog->release();
}

}  // namespace
}  // namespace instance_test
