// Editor and debug built-ins: the dump that ignores the log switch, call counts, the editor's answers,
// dialogs with their buttons and the answer the script receives, breakpoints, the tutorial's steps, and
// sprite labels typed or chosen while the script waits.
#include "runtime/KDEditorBuiltins.h"

#include <gtest/gtest.h>

#include "engine/2d/Label.h"
#include "engine/2d/Layer.h"
#include "engine/base/Log.h"
#include "foundation/KDLog.h"
#include "foundation/KDVariable.h"
#include "runtime/KDProgramHost.h"
#include "support/ScriptFixture.h"
#include "ui/KDButton.h"
#include "ui/KDDialogBox.h"
#include "ui/KDDialogHelper.h"
#include "ui/KDKeyboard.h"
#include "ui/KDSelectBox.h"
#include "ui/KDSelectBoxItem.h"

using namespace runtime_test;

namespace {

// One object plays both the program host and its dialog helper, so a dialog that a script opens
// ends up in host.primaryDialog, where a test can press its buttons. The answers come from the
// plain fields below, which a test sets beforehand; the calls leave their traces in stops, breaks
// and the hint fields.
struct FakeEditorHost : KDProgramHost, KDDialogHelper {
    bool hasEditor() const override { return true; }
    KDDialogHelper* dialogHelper() override { return this; }
    void stopPrograms() override { ++stops; }
    bool onBreak(KDProcessor* script, KDBlock* block) override {
        // The entry is stored before the comparison, so the size already counts this call: with
        // breaksShown at 1 the first call sees 1 <= 1 and accepts, the second sees 2 <= 1 and
        // refuses. Refused calls stay in the list as well.
        breaks.push_back({script->getId(), block});
        return breaks.size() <= breaksShown;
    }
    bool isScrapped() const override { return scrapped; }
    int32_t panelState() const override { return panel; }
    engine::Node* scene() const override { return sceneNode; }
    engine::Node* frameLayer() const override { return layer; }
    bool offersMovieHint() const override { return movieHint; }
    void addHintSteps(const std::vector<int32_t>& steps, int32_t instanceCount) override {
        hintSteps.insert(hintSteps.end(), steps.begin(), steps.end());
        // A count of zero or less keeps the earlier value, so a zero here at the end means that no
        // call since the last reset asked for instances.
        if (instanceCount > 0) hintInstanceCount = instanceCount;
        ++hintCalls;
    }
    int32_t star() const override { return stars; }
    int32_t lessonNumber() const override { return lesson; }
    engine::Node* getContentLayer() override { return layer; }
    engine::Node* getFrameLayer() override { return layer; }

    int32_t stars = 0;
    int32_t lesson = 0;
    engine::Node* sceneNode = nullptr;
    engine::Node* layer = nullptr;
    int stops = 0;
    // Ids are kept instead of script pointers because a refused script may have ended by the time
    // the test looks; KDProcessor::findLive then tells whether it still exists.
    std::vector<std::pair<uint32_t, KDBlock*>> breaks;   // script ids and blocks
    size_t breaksShown = 1;
    bool scrapped = false;
    int32_t panel = 0;
    bool movieHint = false;
    std::vector<int32_t> hintSteps;
    int32_t hintInstanceCount = 0;
    int hintCalls = 0;
};

// The signed-in user as the built-ins see it. The level feeds @getTeacherMode, and the lesson
// number is what @tutorial compares with the host's lesson.
struct Account : KDModelContext {
    bool hasUser() const override { return true; }
    KDUserLevel userLevel() const override { return level; }
    int32_t userLessonNo() const override { return lessonNo; }
    KDUserLevel level = KDUserLevel::Student;
    int32_t lessonNo = 0;
};

// The texts of the dialog's buttons, in their order.
std::vector<std::string> buttonTexts(KDDialogBox* box, std::vector<KDButton*>* buttons = nullptr) {
    std::vector<std::string> texts;
    // Searches depth first and returns the first text that is not empty. It is a std::function
    // because a lambda held in an auto variable could not call itself by name. A label ends the
    // descent with its own text, even when that is empty, and the search then goes on with its
    // siblings.
    std::function<std::string(engine::Node*)> firstLabel = [&](engine::Node* node) -> std::string {
        if (auto* label = dynamic_cast<engine::Label*>(node)) return label->getString();
        for (engine::Node* child : node->getChildren()) {
            std::string found = firstLabel(child);
            if (!found.empty()) return found;
        }
        return "";
    };
    // Only direct children of the content node are looked at, so the result holds the answer
    // buttons and not the separate stop button.
    for (engine::Node* child : box->content->getChildren()) {
        if (auto* button = dynamic_cast<KDButton*>(child)) {
            texts.push_back(firstLabel(button));
            // These are plain pointers without a hold of their own. They are good only as long as
            // the dialog box exists, so a test must not use them once the box has been closed and
            // freed.
            if (buttons) buttons->push_back(button);
        }
    }
    return texts;
}

class KDEditorBuiltinsTest : public ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        layer = engine::Layer::create();
        scene->addChild(layer, 10);
        // The same layer serves as the host's frame layer and as the dialog helper's content and
        // frame layer, while the scene is the fixture's own.
        host.sceneNode = scene;
        host.layer = layer;
        KDProgramHost::install(&host);
        KDModelContext::install(&account);
        // The blocks that the test programs or the fixture's library need are written as an
        // include file first. The temporary stream is destroyed at the end of this statement,
        // which flushes and closes the file before it is read below. @dialog is defined as a
        // function because a program uses its value as an argument; the others are actions.
        std::ofstream(folder + "/include/editor.json", std::ios::binary) << R"([
{"attributes":{"blockType":"defineFunction","definitionId":"@dialog"},"input":[{"type":"inValue","value":"w"},{"type":"inValue","value":"t"},{"type":"inValue","value":"m"},{"type":"inValue","value":"b"}]},
{"attributes":{"blockType":"defineAction","definitionId":"@setBreakPoint"},"input":[{"type":"inLabel","value":"break"}]},
{"attributes":{"blockType":"defineAction","definitionId":"@enterLabel"},"input":[{"type":"inValue","value":"c"},{"type":"inValue","value":"s"}]},
{"attributes":{"blockType":"defineAction","definitionId":"@selectLabel"},"input":[{"type":"inValue","value":"l"},{"type":"inValue","value":"c"},{"type":"inValue","value":"s"}]}
])";
        library->addIncludedBlocks(KDCharacter::createFromIncludes({"editor"}, folder + "/include/"));
    }

    void TearDown() override {
        // A test may end with a select box, a keyboard or a dialog still open. All three are
        // closed before the frame that lets them go.
        KDSelectBox::close();
        KDKeyboard::hide(0);
        host.closeDialog();
        frame();   // the closed boxes, which hold scripts and instances, go before the stage does
        // The host is a member of this test object, so the global pointer to it must be cleared
        // before the object is destroyed.
        KDProgramHost::install(nullptr);
        ScriptFixture::TearDown();
    }

    // Calls the built-in straight from the table, without a block or a program step, so the test
    // sees its raw result; null means that the built-in gives no value.
    KDValue* invoke(KDProcessor* script, const std::string& name, std::vector<KDValue*> arguments) {
        const KDBuiltinTable::Builtin* builtin = KDBuiltinTable::find(name);
        // An ASSERT cannot be used in a function that returns a value, so the failure is only
        // noted here and the return below guards against calling a missing entry.
        EXPECT_NE(builtin, nullptr) << name;
        return builtin ? (*builtin)(script, name, arguments, script->getCurrentFrame()) : nullptr;
    }
    static KDValue* text(const std::string& value) { return KDValue::create()->setString(value); }
    static KDValue* list(const std::string& json) { return KDValue::create()->setJson(nlohmann::json::parse(json)); }

    // A script of the sprite's handler of the event ("~onStart" or "~go"), not stepped unless a frame runs.
    KDProcessor* idleScript(const char* event = "~onStart") {
        // The sprite is made once and shared by later calls. Asking for "~onStart" and then for
        // "~go" therefore gives two scripts on the same instance, which the tests of competing
        // label input rely on.
        if (!cat) cat = sprite("[" + program("~onStart", "") + "," + program("~go", "") + "]");
        KDProcessor* made = KDProcessor::create(first(cat), handlerOf(cat, event), {});
        EXPECT_NE(made, nullptr) << event;
        return made;
    }

    // The log lines from now on, into `lines` (the fixture's tear-down lets go of the sink).
    void captureLog() {
        engine::setLogSink([this](const std::string& line) { lines.push_back(line); });
    }

    std::vector<std::string> lines;
    FakeEditorHost host;
    Account account;
    engine::Layer* layer = nullptr;
    KDCharacter* cat = nullptr;
};

TEST_F(KDEditorBuiltinsTest, DumpIsWrittenWhileLoggingIsOff) {
    captureLog();
    KDLog_SetEnabled(false);
    // Drops whatever was captured while the switch was turned, so that the single line expected
    // below can only come from the dump.
    lines.clear();
    invoke(idleScript(), "@dump", {list(R"({"a":[1,2]})")});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(R"(@dump: {"a":[1,2]})"), std::string::npos) << lines[0];
}

TEST_F(KDEditorBuiltinsTest, CallCountsAndTheEditorsAnswers) {
    KDProcessor* script = idleScript();
    KDInstance* instance = script->instance;
    // The count is written straight into the instance, which shows that the built-in reads this
    // map by name. A name that is not in the map counts as 0.
    instance->m_callCounts["jump"] = 3;
    EXPECT_EQ(invoke(script, "@callCounts", {text("jump")})->getText(), "3");
    EXPECT_EQ(invoke(script, "@callCounts", {text("never")})->getText(), "0");
    EXPECT_EQ(invoke(script, "@clearCallCounts", {}), nullptr);
    EXPECT_EQ(invoke(script, "@callCounts", {text("jump")})->getText(), "0");
    // One more than 4294967295 would wrap to 0 in a 32-bit counter; the expected text 4294967296
    // shows both that the map holds a wider type and that the built-in does not narrow it.
    instance->m_callCounts["jump"] = 4294967295u;
    ++instance->m_callCounts["jump"];   // counts go on past 32 bits
    EXPECT_EQ(invoke(script, "@callCounts", {text("jump")})->getText(), "4294967296");
    instance->m_callCounts.clear();

    // Only panel state 1 counts as editing; 0 and 2 both answer 0.
    for (int32_t panel : {0, 1, 2}) {
        host.panel = panel;
        EXPECT_EQ(invoke(script, "@isEditing", {})->getText(), panel == 1 ? "1" : "0");
    }
    host.scrapped = true;
    EXPECT_EQ(invoke(script, "@isScrapped", {})->getText(), "1");
    // The answer is the number behind the enum value, so reordering KDUserLevel would change what
    // scripts receive.
    for (KDUserLevel level : {KDUserLevel::Student, KDUserLevel::Teacher, KDUserLevel::Developer}) {
        account.level = level;
        EXPECT_EQ(invoke(script, "@getTeacherMode", {})->getText(), std::to_string(static_cast<int>(level)));
    }
    // The fake still has scrapped set to true, so the 0 shows that the built-in falls back to "no"
    // when no host is installed.
    KDProgramHost::install(nullptr);
    EXPECT_EQ(invoke(script, "@isScrapped", {})->getText(), "0");
}

TEST_F(KDEditorBuiltinsTest, DialogButtonsComeFromTheFourthArgument) {
    KDProcessor* script = idleScript();
    struct Case {
        KDValue* buttons;
        std::vector<std::string> expected;
    };
    // The text YES_NO stands for a ready-made pair. From a list, texts and numbers become buttons,
    // while the empty text and the boolean are dropped, so five entries give three buttons. An
    // empty list or a value that is neither text nor list still gives one OK button, since a
    // dialog without a button could not be answered.
    for (const Case& c : {
             Case{text("YES_NO"), {"Yes", "No"}},
             Case{list(R"(["A","",3,true,2.5])"), {"A", "3", "2.5"}},
             Case{list("[]"), {"OK"}},
             Case{KDValue::create()->setNumber(false, 5), {"OK"}},
         }) {
        // Cleared in each round so that the check below proves that this call set the script
        // waiting, and not an earlier one.
        script->setWaiting(false);
        EXPECT_EQ(invoke(script, "@dialog", {text("300"), text("T"), text("M"), c.buttons}), nullptr);
        ASSERT_NE(host.primaryDialog, nullptr);
        EXPECT_TRUE(script->isWaiting());
        EXPECT_EQ(buttonTexts(host.primaryDialog), c.expected);
        host.closeDialog();
    }
    // A narrower width is shown as wide as a dialog of the least width.
    ASSERT_TRUE(host.showDialog("T", "M", [](int) {}, {"OK"}, 140, 20, 20));
    // The reference width is measured on a dialog opened directly through the helper at 140, so
    // the test does not depend on how much the panel adds around it.
    const float least = host.primaryDialog->panel->getContentSize().width;
    host.closeDialog();
    script->setWaiting(false);
    // A request for 50 must give exactly the panel measured above.
    invoke(script, "@dialog", {text("50"), text("T"), text("M"), text("")});
    ASSERT_NE(host.primaryDialog, nullptr);
    EXPECT_FLOAT_EQ(host.primaryDialog->panel->getContentSize().width, least);
}

// The inner @dialog is an argument of the first @record, so that call cannot run until the dialog
// is answered. The second @record then reads the local variable that the answer was stored in.
TEST_F(KDEditorBuiltinsTest, ThePressedButtonBecomesTheBlocksValueAndTheLocalDialog) {
    sprite("[" + program("~onStart", call("@record", call("@dialog", R"("300","Quiz","Ready?","YES_NO")")) + "," +
                                         call("@record", R"("$_dialog")")) + "]");
    post("~onStart");
    runFrame();
    ASSERT_NE(host.primaryDialog, nullptr);
    // The dialog is open and the script waits in the middle of evaluating an argument, so nothing
    // has been recorded yet.
    EXPECT_TRUE(recorded.empty());
    std::vector<KDButton*> buttons;
    ASSERT_EQ(buttonTexts(host.primaryDialog, &buttons).size(), 2u);
    // This is the second button, "No". Its index, counted from 0, is the answer, so both records
    // read 1.
    buttons[1]->notifyTapped();
    EXPECT_EQ(host.primaryDialog, nullptr);
    // The buttons belong to the closed box, which may be freed in the next frame, so the pointers
    // are dropped first.
    buttons.clear();
    runFrame();
    EXPECT_EQ(recorded, (std::vector<std::string>{"1", "1"}));
}

TEST_F(KDEditorBuiltinsTest, ADialogWhileAnotherIsOpenLetsTheScriptGoOn) {
    // Opened by someone other than the script, this dialog occupies the single place for a primary
    // dialog, so the request below is turned down.
    ASSERT_TRUE(host.showDialog("Other", "open", [](int) {}, {"OK"}));
    KDProcessor* script = idleScript();
    KDVariable* earlier = script->findOrCreateLocalVariable("dialog");
    ASSERT_NE(earlier, nullptr);
    // Stands for the answer to an earlier dialog. Since no button of a new one is pressed, the 7
    // must survive the refused call.
    earlier->setNumber(false, 7);
    EXPECT_EQ(invoke(script, "@dialog", {text("300"), text("T"), text("M"), text("YES_NO")}), nullptr);
    EXPECT_FALSE(script->isWaiting());
    EXPECT_EQ(script->findOrCreateLocalVariable("dialog")->getText(), "7");
}

TEST_F(KDEditorBuiltinsTest, TheStopButtonReleasesTheScriptAndStopsThePrograms) {
    KDProcessor* script = idleScript();
    // The test's own hold keeps the script readable after the dialog has given up its hold, and
    // makes the counts below predictable: 3 while the dialog is open, 2 once it is gone.
    script->retain();
    invoke(script, "@dialog", {text("300"), text("T"), text("M"), text("")});
    ASSERT_NE(host.primaryDialog, nullptr);
    ASSERT_NE(host.primaryDialog->stopButton, nullptr);
    EXPECT_EQ(script->getReferenceCount(), 3u);   // live set, the test and the dialog
    // The stop button takes another path than an answer button: it asks the host to stop the
    // programs, but it must still give back the dialog's hold, or the script would leak.
    host.primaryDialog->stopButton->notifyTapped();
    EXPECT_EQ(host.stops, 1);
    EXPECT_EQ(host.primaryDialog, nullptr);
    EXPECT_EQ(script->getReferenceCount(), 2u);
    script->release();
}

TEST_F(KDEditorBuiltinsTest, AScriptThatEndedWhileItsDialogWasOpenIsLeftAlone) {
    KDProcessor* script = idleScript();
    invoke(script, "@dialog", {text("300"), text("T"), text("M"), text("")});
    ASSERT_NE(host.primaryDialog, nullptr);
    std::vector<KDButton*> buttons;
    buttonTexts(host.primaryDialog, &buttons);
    ASSERT_EQ(buttons.size(), 1u);
    // Ends the script while the box is still open. After the pool is drained the script is no
    // longer live, so the button's handler has to check for that before it delivers an answer.
    script->stop();
    script->finish();
    KDObject::drainAutoreleasePool();   // only the dialog's hold keeps the script now
    EXPECT_FALSE(script->isLive());
    buttons[0]->notifyTapped();         // gives up the hold without touching the ended script's frames
    EXPECT_EQ(host.primaryDialog, nullptr);
}

TEST_F(KDEditorBuiltinsTest, ABreakpointStopsTheScriptUnlessTheEditorShowsAnother) {
    // Two instances run the same program, so two scripts reach one and the same block. The first
    // is accepted and held; the second finds the host already showing a break.
    sprite("[" + program("~onStart", call("@setBreakPoint", "")) + "]", 2);
    host.breaksShown = 1;
    clockStep = 1;   // a script held at a breakpoint neither waits nor steps: the frame's budget ends the loop
    post("~onStart");
    runFrame();
    // The second script is asked twice: by the step's break check when it reaches the block, whose
    // break point the first script set, and by the built-in itself; both times it is refused.
    ASSERT_EQ(host.breaks.size(), 3u);
    EXPECT_EQ(host.breaks[2].first, host.breaks[1].first);
    // The first script is held and therefore still live, so its id can be turned back into a
    // pointer; the refused one can no longer be found.
    KDProcessor* stopped = KDProcessor::findLive(host.breaks[0].first);
    KDBlock* block = host.breaks[0].second;
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->getDefinitionId(), "@setBreakPoint");
    EXPECT_EQ(host.breaks[1].second, block);
    // The callback stays on the block after the first stop. It is the mark that makes a later
    // script ask the host as soon as it reaches the block.
    EXPECT_TRUE(static_cast<bool>(block->callback));
    ASSERT_NE(stopped, nullptr);
    EXPECT_TRUE(stopped->stepMode);
    EXPECT_EQ(KDProcessor::findLive(host.breaks[1].first), nullptr);   // the refused script ran to its end

    // In step mode the call neither stops the script again nor touches the block.
    block->setCallback(nullptr);
    // A fourth entry in breaks would mean that the host was asked again, and a callback on the
    // block would mean that the one removed just above had been set anew.
    invoke(stopped, "@setBreakPoint", {});
    EXPECT_EQ(host.breaks.size(), 3u);
    EXPECT_FALSE(static_cast<bool>(block->callback));
}

TEST_F(KDEditorBuiltinsTest, TheTutorialAddsStepsOnlyForAnUnstarredLessonAtTheUsersLevel) {
    captureLog();
    KDLog_SetEnabled(true);
    KDProcessor* script = idleScript();
    KDValue* one = KDValue::create()->setNumber(false, 1);

    // A star on the lesson is enough to skip the tutorial, and the log names that reason; the
    // lesson numbers are not what stops this call.
    host.stars = 1;
    invoke(script, "@tutorial", {one});
    EXPECT_EQ(host.hintCalls, 0);
    EXPECT_NE(lines.back().find("skip tutorial: star=1"), std::string::npos) << lines.back();

    // Without a star the lesson number decides: the host shows lesson 2 but the user is at 3, so
    // the steps are skipped for that second reason.
    host.stars = 0;
    host.lesson = 2;
    account.lessonNo = 3;
    invoke(script, "@tutorial", {one});
    EXPECT_EQ(host.hintCalls, 0);
    EXPECT_NE(lines.back().find("skip tutorial: lesson=2"), std::string::npos) << lines.back();

    // Now both conditions hold. Tutorial 1 adds the steps 2 to 5 and asks for two instances.
    account.lessonNo = 2;
    invoke(script, "@tutorial", {one});
    EXPECT_EQ(host.hintSteps, (std::vector<int32_t>{2, 3, 4, 5}));
    EXPECT_EQ(host.hintInstanceCount, 2);

    // The fake appends steps and keeps its last positive count, so both are reset before the next
    // case.
    host.hintSteps.clear();
    host.hintInstanceCount = 0;
    invoke(script, "@tutorial", {KDValue::create()->setNumber(false, 0)});
    EXPECT_TRUE(host.hintSteps.empty());
    host.movieHint = true;
    // With the movie hint on offer, an argument of 0.5 adds the single step 0 and asks for no
    // instances.
    invoke(script, "@tutorial", {KDValue::create()->setNumber(false, 0.5)});
    EXPECT_EQ(host.hintSteps, (std::vector<int32_t>{0}));
    EXPECT_EQ(host.hintInstanceCount, 0);

    // With the host gone the call has to return quietly, even though the star and the lesson would
    // allow the steps.
    KDProgramHost::install(nullptr);
    int calls = host.hintCalls;
    invoke(script, "@tutorial", {one});
    EXPECT_EQ(host.hintCalls, calls);
}

TEST_F(KDEditorBuiltinsTest, ALabelIsTypedWhileTheScriptWaitsAndASecondEntryWaitsUntilStopped) {
    captureLog();
    KDLog_SetEnabled(true);
    KDProcessor* typing = idleScript();
    KDProcessor* other = idleScript("~go");
    KDInstance* instance = typing->instance;
    // The color text is six hex digits after its prefix: ff0000 becomes red 255, green 0, blue 0.
    // Color and size are set at once, before any text has been typed.
    invoke(typing, "@enterLabel", {text("@color:ff0000"), KDValue::create()->setNumber(false, 30)});
    EXPECT_TRUE(typing->isWaiting());
    EXPECT_EQ(instance->m_labelColor, engine::Color3B(255, 0, 0));
    EXPECT_FLOAT_EQ(instance->m_labelFontSize, 30);
    // The pending completion sits on the instance, so it is shared by all scripts of that sprite;
    // this is why only one entry at a time can be open.
    ASSERT_TRUE(static_cast<bool>(instance->m_labelEntryCompletion));

    // The refused entry must not disturb the open one: the size stays 30 and does not become 12,
    // yet the second script is set waiting.
    invoke(other, "@enterLabel", {text("blue"), KDValue::create()->setNumber(false, 12)});
    EXPECT_TRUE(other->isWaiting());
    EXPECT_NE(lines.back().find("waiting preceding input"), std::string::npos);
    EXPECT_FLOAT_EQ(instance->m_labelFontSize, 30);

    // Plays the keyboard's part by hand: the shown label delivers the typed text, and hiding the
    // keyboard finishes the entry.
    engine::Label* shown = engine::Label::create();
    shown->setString("Tama");
    instance->keyboardTextChanged(nullptr, shown);
    instance->keyboardDidHide(nullptr, nullptr);
    EXPECT_EQ(instance->m_label, "Tama");
    EXPECT_FALSE(typing->isWaiting());
    // The second script is not queued behind the first, so the end of the first entry does not
    // wake it.
    EXPECT_TRUE(other->isWaiting());
}

TEST_F(KDEditorBuiltinsTest, ALabelIsChosenFromTheTextsOfTheList) {
    KDProcessor* script = idleScript();
    KDInstance* instance = script->instance;
    // Only texts that are not empty are offered. The number 5 is dropped here, although @dialog
    // turns numbers in its list into button texts.
    invoke(script, "@selectLabel", {list(R"(["red","",5,"blue"])"), text("@color:0000ff"),
                                    KDValue::create()->setNumber(false, 16)});
    EXPECT_TRUE(script->isWaiting());
    ASSERT_NE(currentSelectBox, nullptr);
    std::vector<std::string> offered;
    for (KDSelectBoxItem* item : currentSelectBox->items) offered.push_back(item->getValue());
    EXPECT_EQ(offered, (std::vector<std::string>{"red", "blue"}));
    // Calls the choice handler directly, as if an item had been tapped. The label takes the text
    // and the waiting script goes on.
    instance->labelChoiceHandler()(nullptr, nullptr, "blue");
    EXPECT_EQ(instance->m_label, "blue");
    EXPECT_EQ(instance->m_labelColor, engine::Color3B(0, 0, 255));
    EXPECT_FALSE(script->isWaiting());

    // A single text is one choice; closing the box without a choice keeps the label.
    invoke(script, "@selectLabel", {text("only"), text(""), KDValue::create()->setNumber(false, 16)});
    ASSERT_NE(currentSelectBox, nullptr);
    ASSERT_EQ(currentSelectBox->items.size(), 1u);
    // The script must be released here too, or closing the box without choosing would leave it
    // waiting for good.
    KDSelectBox::close();
    EXPECT_EQ(instance->m_label, "blue");
    EXPECT_FALSE(script->isWaiting());
}

TEST_F(KDEditorBuiltinsTest, AnEmptyChoiceListEmptiesTheLabelAndGoesOnAtOnce) {
    KDProcessor* script = idleScript();
    KDInstance* instance = script->instance;
    // A label set beforehand makes it visible that an empty list clears the text, unlike closing a
    // box, which keeps it.
    instance->m_label = "old";
    invoke(script, "@selectLabel", {list("[]"), text(""), KDValue::create()->setNumber(false, 16)});
    EXPECT_EQ(instance->m_label, "");
    EXPECT_FALSE(script->isWaiting());
    EXPECT_EQ(currentSelectBox, nullptr);
    invoke(script, "@selectLabel", {list(R"(["a"])"), text(""), KDValue::create()->setNumber(false, 16)});
    EXPECT_NE(currentSelectBox, nullptr);
    EXPECT_TRUE(script->isWaiting());

    // A second choice on the same sprite waits until the programs stop.
    KDProcessor* other = idleScript("~go");
    invoke(other, "@selectLabel", {list(R"(["b"])"), text(""), KDValue::create()->setNumber(false, 16)});
    EXPECT_TRUE(other->isWaiting());
    // Cancelling releases the script that owns the open choice and leaves the second one waiting,
    // since that one never had an input to cancel.
    instance->cancelInput(true);
    EXPECT_FALSE(script->isWaiting());
    EXPECT_TRUE(other->isWaiting());
}

}  // namespace
