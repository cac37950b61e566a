// Control built-ins: clones and their "~onClone" handlers, the clone limit, counting instances,
// stopping scripts by mode, leaving the stage, running and stopping the project and opening another.
#include "runtime/KDControlBuiltins.h"

#include <gtest/gtest.h>

#include "engine/2d/Label.h"
#include "engine/2d/Layer.h"
#include "engine/testing/HeadlessDirector.h"
#include "ui/KDBaseScene.h"
#include "ui/KDButton.h"
#include "ui/KDDialogBox.h"
#include "foundation/KDReferenceText.h"
#include "foundation/KDVariable.h"
#include "runtime/KDProgramHost.h"
#include "support/ScriptFixture.h"

using namespace runtime_test;

namespace {

// Tests control built-ins in two ways: programs started by a posted event and run by frames, and
// direct calls through the callBuiltin helper, whose effects are checked without running a frame.
// Results are read from the character's instance list, the "recorded" texts, the scripts' stopped
// flags or the buttons and host that a test puts in place. New clones are appended to the instance
// list, so the original comes first and the latest clone last. Tests that need the stage as a
// caller first place a backdrop instance.
class KDControlBuiltinsTest : public ScriptFixture {
protected:
    static KDValue* text(const std::string& value) { return KDValue::create()->setString(value); }

    // Fetches the function from the table and runs it on the script's current frame, bypassing
    // KDProcessor::callBuiltin; arguments must therefore already be in the built-in's own order.
    // They are taken by value because the built-in receives a modifiable vector. EXPECT does not
    // end the test, so an unknown name is reported and then answered with nullptr instead of being
    // dereferenced.
    KDValue* callBuiltin(KDProcessor* script, const std::string& name, std::vector<KDValue*> arguments) {
        const KDBuiltinTable::Builtin* builtin = KDBuiltinTable::find(name);
        EXPECT_NE(builtin, nullptr) << name;
        return builtin ? (*builtin)(script, name, arguments, script->getCurrentFrame()) : nullptr;
    }
};

TEST_F(KDControlBuiltinsTest, CloneToPositionPlacesTheCloneAndPassesItsParameterToOnClone) {
    // Two handlers record here: the starting script notes the reference of the clone it made, and
    // the clone's own "~onClone" notes the parameter that was passed as the last argument.
    KDCharacter* cat = sprite(
        "[" + program("~onStart", call("@clone2position", R"("@character:10000001","120","-40","hello")") + "," +
                                      call("@record", R"("$_clonedInstance")")) +
            "," + withParameters("~onClone", R"("$_greeting")", call("@record", R"("$_greeting")")) + "]");
    // The original is turned so that the clone's expected angle of 0 shows that a clone to a
    // position does not take over its direction.
    first(cat)->setAngle(45);
    post("~onStart");
    runFrame();
    ASSERT_EQ(cat->instances.size(), 2u);
    KDInstance* made = *std::next(cat->instances.begin());
    EXPECT_FLOAT_EQ(made->m_x, 120);
    EXPECT_FLOAT_EQ(made->m_y, -40);
    EXPECT_FLOAT_EQ(made->m_angle, 0);
    // Sorted so that the check does not depend on whether the cloning script or the clone's
    // handler records first.
    std::sort(recorded.begin(), recorded.end());
    EXPECT_EQ(recorded, (std::vector<std::string>{makeInstanceRef(made->getHandle()), "hello"}));
}

TEST_F(KDControlBuiltinsTest, CloneTargetsThatNameNoSpriteCloneNothing) {
    KDCharacter* cat = sprite("[]");
    KDInstance* backdrop = place(character(KDCharacter::kStageId), 0, 0);
    KDProcessor* script = KDProcessor::create(first(cat), nullptr, {});
    // The targets cover character references, a text without a prefix and a tag reference without
    // a name. The count is checked after the loop, so a clone made by one of them would still
    // show.
    for (const char* target : {"@character:1", "@character:77", "plain", "@tag:"}) {
        callBuiltin(script, "@clone2", {text(target)});
    }
    EXPECT_EQ(cat->instances.size(), 1u);
    KDProcessor* fromStage = KDProcessor::create(backdrop, nullptr, {});
    callBuiltin(fromStage, "@clone", {text("")});
    EXPECT_EQ(backdrop->getCharacter()->instances.size(), 1u);   // the stage is never cloned

    // From the stage, a clone of a sprite stands at the stage's centre.
    callBuiltin(fromStage, "@clone2", {text(makeInstanceRef(first(cat)->getHandle()))});
    ASSERT_EQ(cat->instances.size(), 2u);
    KDInstance* made = *std::next(cat->instances.begin());
    EXPECT_FLOAT_EQ(made->m_x, stage->getContentSize().width / 2);
    EXPECT_FLOAT_EQ(made->m_y, stage->getContentSize().height / 2);

    // From a sprite, the clone takes the caller's place and direction.
    first(cat)->setPosition(engine::Vec2(30, 70));
    first(cat)->setAngle(90);
    callBuiltin(script, "@clone", {text("")});
    ASSERT_EQ(cat->instances.size(), 3u);
    // The list now holds the original and two clones, so the newest is taken from the end, not
    // from the second place as above.
    KDInstance* copy = *std::prev(cat->instances.end());
    EXPECT_FLOAT_EQ(copy->m_x, 30);
    EXPECT_FLOAT_EQ(copy->m_y, 70);
    EXPECT_FLOAT_EQ(copy->m_angle, 90);
}

TEST_F(KDControlBuiltinsTest, CloneAtRandomStaysOnAStageOfZeroSizeAtItsCentre) {
    KDCharacter* cat = sprite("[]");
    // One side of zero is enough to switch off the random choice: although the height leaves room,
    // y must be exactly 300 / 2 = 150.
    stage->setContentSize(engine::Size(0, 300));
    KDProcessor* script = KDProcessor::create(first(cat), nullptr, {});
    callBuiltin(script, "@clone2random", {text("@character:10000001")});
    ASSERT_EQ(cat->instances.size(), 2u);
    KDInstance* made = *std::next(cat->instances.begin());
    EXPECT_FLOAT_EQ(made->m_x, 0);
    EXPECT_FLOAT_EQ(made->m_y, 150);
}

TEST_F(KDControlBuiltinsTest, TheCloneLimitLeavesThreeLiveInstancesAndTheOopsDialogOpen) {
    // The original counts towards the limit: it and two clones make three, so the third of the
    // five attempts below is refused. The backdrop stays out of the count.
    editor.limit = 3;
    editor.mode = 1;   // the project runs
    // The dialog needs a layer to be shown in; the test later checks that it was added to this
    // one.
    editor.parent = engine::Layer::create();
    scene->addChild(editor.parent, 10);
    place(character(KDCharacter::kStageId), 0, 0);   // the backdrop is live too, beside the limit
    KDCharacter* cat = sprite(
        "[" + program("~onStart", R"({"call":"repeat","callArgs":["5"],"children":[)" +
                                      call("@clone2random", R"("@character:10000001")") + "]}") + "]");
    post("~onStart");
    runFrame();
    runFrame();
    EXPECT_EQ(cat->instances.size(), 3u);
    // The dialog is dereferenced below, so a missing one has to end the test here.
    ASSERT_NE(editor.dialog, nullptr);
    EXPECT_EQ(editor.dialog->getParent(), editor.parent);
    EXPECT_EQ(editor.dialog->titleLabel->getString(), "Oops!");
}

TEST_F(KDControlBuiltinsTest, InstanceNumberCountsByCharacterAndByTagOfEveryCharacter) {
    KDCharacter* cat = sprite("[]", 3);
    KDCharacter* dog = sprite("[]", 2, 10000002);
    // One instance of each character gets the tag, so a count by tag must cross characters to
    // reach 2.
    first(cat)->m_tag = "team";
    first(dog)->m_tag = "team";
    KDProcessor* script = KDProcessor::create(first(cat), nullptr, {});
    // "@tag:" matches the instances left untagged: two of the cat's three and one of the dog's
    // two, 3 together. A reference to a single instance gives 0 even though that instance is live,
    // and so does a plain number.
    const std::vector<std::pair<std::string, double>> cases = {
        {"@character:10000001", 3}, {"@character:10000002", 2}, {"@character:5", 0},
        {"@tag:team", 2},           {"@tag:", 3},               {makeInstanceRef(first(cat)->getHandle()), 0},
        {"7", 0},
    };
    for (const auto& [target, count] : cases) {
        KDValue* result = callBuiltin(script, "@instanceNumber", {text(target)});
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(result->getNumber(), count) << target;
    }
}

TEST_F(KDControlBuiltinsTest, StopProcessorStopsOtherThisOrAllScripts) {
    KDCharacter* cat = sprite("[" + program("~onStart", "") + "," + program("~go", "") + "]", 2);
    KDInstance* home = first(cat);
    KDInstance* away = *std::next(cat->instances.begin());
    // A choice value whose stored key and shown text differ: getText gives "everything" while the
    // key stays "all". Its case below passes only if the built-in goes by the key.
    KDValue* all = KDValue::create();
    all->setInputType(KDInputType::SELECT);
    all->setChoices({{"all", "everything"}});
    all->setString("all");
    ASSERT_EQ(all->getText(), "everything");
    struct Case {
        KDValue* mode;
        std::vector<bool> stopped;   // the caller, its sibling on the same instance, the script elsewhere
    };
    // "other" spares the caller and reaches just its sibling on the same instance, "this" stops
    // the caller alone, and "all" crosses instances. An unknown mode such as "none" stops nothing.
    const std::vector<Case> cases = {
        {text("other"), {false, true, false}},
        {text("this"), {true, false, false}},
        {text("all"), {true, true, true}},
        {all, {true, true, true}},
        {text("none"), {false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode->getText());
        // Scripts left from the previous case are dropped, so this case starts with three fresh
        // ones that have not been stopped.
        KDProcessor::releaseAll();
        std::vector<KDProcessor*> made = {KDProcessor::create(home, handlerOf(cat, "~onStart"), {}),
                                          KDProcessor::create(home, handlerOf(cat, "~go"), {}),
                                          KDProcessor::create(away, handlerOf(cat, "~onStart"), {})};
        // The flags are read through these pointers, so a handler that was not found must end the
        // test first.
        for (KDProcessor* script : made) ASSERT_NE(script, nullptr);
        callBuiltin(made[0], "@stopProcessor", {c.mode});
        for (size_t i = 0; i < made.size(); ++i) EXPECT_EQ(made[i]->stopped, c.stopped[i]) << i;
    }

    // "all" also drops pending questions, which then never answer.
    away->m_askCompletion = [](const std::string&) {};
    callBuiltin(KDProcessor::create(away, handlerOf(cat, "~go"), {}), "@stopProcessor", {text("all")});
    EXPECT_FALSE(away->m_askCompletion);
}

TEST_F(KDControlBuiltinsTest, LeaveStopsTheInstancesScriptsAndDoesNothingForTheStage) {
    // The record after "@leave" must not run, and the endless "~go" script on the same instance
    // must end as well, though it did not call the built-in.
    KDCharacter* cat = sprite("[" + program("~onStart", call("@leave", "") + "," + call("@record", R"("never")")) +
                              "," + program("~go", call("forever", "")) + "]");
    post("~onStart");
    post("~go");
    runFrame();
    EXPECT_TRUE(recorded.empty());
    EXPECT_TRUE(cat->instances.empty());
    // The instance is gone after the first frame; the list of live scripts is checked after one
    // more.
    runFrame();
    EXPECT_TRUE(KDProcessor::getLiveProcessors().empty());

    KDInstance* backdrop = place(character(KDCharacter::kStageId), 0, 0);
    KDProcessor* fromStage = KDProcessor::create(backdrop, nullptr, {});
    // Called from the stage, the built-in returns without marking the instance as left and without
    // stopping its caller.
    callBuiltin(fromStage, "@leave", {});
    EXPECT_FALSE(backdrop->hasLeft());
    EXPECT_FALSE(fromStage->stopped);
}

TEST_F(KDControlBuiltinsTest, AScriptIsAlmostFinishedAtTheLastBlockOfItsChainOrWhenStopped) {
    // The same block is chained twice: the first asks while another block still follows and gets
    // 0, the second is the last and gets 1.
    const std::string almost = R"({"call":"@record","callArgs":[{"call":"@isProcessorAlmostFinished"}]})";
    KDCharacter* cat = sprite("[" + program("~onStart", almost + "," + almost) + "]");
    post("~onStart");
    runFrame();
    EXPECT_EQ(recorded, (std::vector<std::string>{"0", "1"}));

    // This script has two blocks and has run neither, so the answer 1 comes from the stop alone
    // and not from its place in the chain.
    KDProcessor* script = KDProcessor::create(first(cat), handlerOf(cat, "~onStart"), {});
    script->stop();
    std::vector<KDValue*> none;
    EXPECT_EQ(callBuiltin(script, "@isProcessorAlmostFinished", none)->getNumber(), 1);
}

}  // namespace

namespace {

// A bare scene of a fixed size, with nothing added by the test, so the play and stop buttons found
// on it later were created by the built-in's first use.
class RunScreen : public KDBaseScene {
public:
    // The caller needs both objects: the returned engine scene goes to the director, and the
    // reference parameter gives access to the screen wrapped inside it.
    static engine::Scene* make(RunScreen*& screen) {
        screen = new RunScreen();
        return wrapInScene(screen);
    }
    bool init() override { return initWithSize(engine::Size(800, 431)); }
};

TEST_F(KDControlBuiltinsTest, StartAndStopProjectTapTheRunningScenesButtons) {
    RunScreen* screen = nullptr;
    engine::Director::getInstance()->replaceScene(RunScreen::make(screen));
    // The replacement does not take effect within the call, so frames are stepped before the
    // running scene is compared.
    engine::HeadlessDirector::stepFrames(2);
    ASSERT_EQ(KDBaseScene::getRunningScene(), screen);
    KDProcessor* script = KDProcessor::create();
    callBuiltin(script, "@stopProject", {});   // the buttons are made on first use
    ASSERT_NE(screen->playButton, nullptr);
    std::vector<std::string> taps;
    // The callbacks are replaced by recorders, so a tap is noted here and starts or stops nothing.
    screen->playButton->setCallback([&](KDButton*) { taps.push_back("run"); });
    screen->stopButton->setCallback([&](KDButton*) { taps.push_back("stop"); });
    KDButton* play = screen->playButton;
    callBuiltin(script, "@startProject", {});
    callBuiltin(script, "@stopProject", {});
    EXPECT_EQ(taps, (std::vector<std::string>{"run", "stop"}));
    EXPECT_EQ(screen->playButton, play);   // the scene's own buttons, not new ones
}

TEST_F(KDControlBuiltinsTest, OpenProjectHandsTheProjectAndSharedIdsToTheEditor) {
    // Stands in for the program host: it reports that an editor is present and notes the ids and
    // calling script of each request instead of opening a project.
    struct Editor : KDProgramHost {
        bool hasEditor() const override { return true; }
        void openProject(int32_t id, int32_t sharedProjectId, KDProcessor* script) override {
            asked.emplace_back(id, sharedProjectId);
            caller = script;
        }
        std::vector<std::pair<int32_t, int32_t>> asked;
        KDProcessor* caller = nullptr;
    } editor;
    // The host is a local object, so it is taken out again by install(nullptr) before the test
    // ends; otherwise a dangling pointer would stay installed.
    KDProgramHost::install(&editor);
    std::vector<std::pair<int32_t, int32_t>>& asked = editor.asked;
    KDProcessor* script = KDProcessor::create();
    // The first number is the project id and the second the shared id, which becomes 0 when absent
    // or blank; a third part is ignored. Project id 0 is refused even with a shared id beside it,
    // and texts without the "@project:" prefix ask for nothing. Four of the nine references
    // therefore reach the host.
    for (const char* reference : {"@project:12", "@project:7:345", "@project:8:30000009:extra", "@project:9:",
                                  "@project:0", "@project:0:345", "hello", "", "@character:12"}) {
        callBuiltin(script, "@openProject", {text(reference)});
    }
    KDProgramHost::install(nullptr);
    KDProcessor* caller = editor.caller;
    EXPECT_EQ(asked, (std::vector<std::pair<int32_t, int32_t>>{{12, 0}, {7, 345}, {8, 30000009}, {9, 0}}));
    EXPECT_EQ(caller, script);
}

}  // namespace
