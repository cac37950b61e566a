// The built-in table: registration once in the language's order, dispatch by name, the argument-order
// table, and unknown names.
#include "runtime/KDBuiltinTable.h"

#include <gtest/gtest.h>

#include <set>

#include "foundation/KDValue.h"
#include "model/KDBlock.h"
#include "support/ScriptFixture.h"

using namespace runtime_test;

namespace {

// Exercises the table at three levels: static lookups, a frame built by hand and passed to
// callBuiltin, and JSON programs run for one frame through the fixture. In the hand-built cases a
// block's values are pushed in shown order, and callBuiltin applies the order table before the
// built-in sees them. The return value tells the two kinds of frame apart: an action frame answers
// true, while a reporter frame answers false and leaves its value in the frame's result. Program
// tests read what "@record" collected instead.
class KDBuiltinTableTest : public ScriptFixture {};

TEST_F(KDBuiltinTableTest, NamesAreRegisteredOnceInTheLanguagesOrder) {
    const std::vector<std::string>& names = KDBuiltinTable::names();
    ASSERT_EQ(names.size(), 215u);
    // A set drops repeats, so equal sizes mean that no name is listed twice.
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), 215u);
    EXPECT_EQ(names.front(), "@return");
    // A position inside the list is pinned too, since a reorder there would leave both ends
    // unchanged.
    EXPECT_EQ(names[61], "@sleep");
    EXPECT_EQ(names.back(), "@playSystemSoundEffect");
    EXPECT_TRUE(KDBuiltinTable::isRegistered());
    size_t size = KDBuiltinTable::size();
    // Registering again must neither append nor duplicate, so the size taken just before has to
    // hold.
    KDProcessor::registerBuiltins();
    EXPECT_EQ(KDBuiltinTable::size(), size);
    EXPECT_NE(KDBuiltinTable::find("@return"), nullptr);
    EXPECT_NE(KDBuiltinTable::find("@sleep"), nullptr);
    EXPECT_NE(KDBuiltinTable::find("@say"), nullptr);
}

TEST_F(KDBuiltinTableTest, TheArgumentOrderTableReordersBeforeTheCall) {
    std::vector<std::string> received;
    KDBuiltinTable::add("@collect", [&](KDProcessor*, const std::string&, std::vector<KDValue*>& arguments,
                                        KDProcessorStackState*) -> KDValue* {
        std::string text;
        for (KDValue* argument : arguments) text += argument->getText();
        received.push_back(text);
        return nullptr;
    });
    struct Case { std::vector<int32_t> order; std::string arguments; std::string expected; };
    // Entry i names the argument that place i receives, not where argument i goes: {2, 0, 1} on
    // "abc" gives "cab", where the opposite reading would give "bca". Places beyond the table keep
    // their own value, so {1, 0} on "abc" gives "bac". With the single argument "a", entry 1 names
    // nothing and "a" stays.
    for (const Case& c : {Case{{1, 0}, "ab", "ba"}, Case{{1, 0}, "abc", "bac"}, Case{{1, 0}, "a", "a"},
                          Case{{}, "ab", "ab"}, Case{{2, 0, 1}, "abc", "cab"},
                          // Entries naming no argument keep the place's own value; one naming a value
                          // twice holds it twice without freeing the other early.
                          Case{{5, 0}, "ab", "aa"}, Case{{0, 0}, "ab", "aa"}}) {
        SCOPED_TRACE(c.arguments);
        KDProcessor* script = KDProcessor::create();
        KDBlock* owner = KDBlock::create(KDBlockType::ACTION, 0);
        // This reference keeps the block alive through the pool drain below; the release at the
        // end of the loop pairs with it.
        owner->retain();
        owner->setDefinitionId("@collect");
        owner->argumentOrder = c.order;
        for (char letter : c.arguments) {
            KDBlock* part = KDBlock::create(KDBlockType::VALUE, 0);
            part->setValue(KDValue::create()->setString(std::string(1, letter)));
            owner->appendInput(part);
        }
        // The frame is given the first input, while the order table sits on the owner block.
        KDProcessorStackState* frame =
            KDProcessorStackState::obtain(script, owner->inputs, KDProcessorStackState::ActionArguments);
        for (KDBlock* part = owner->inputs; part; part = part->next) frame->pushArgument(part->value);
        // The handler captured this list by reference and it is shared by the cases, so it is
        // emptied before the call.
        received.clear();
        EXPECT_TRUE(script->callBuiltin(frame, "@collect"));
        // Comparing with a one-element list also proves that the built-in ran exactly once.
        EXPECT_EQ(received, std::vector<std::string>{c.expected});
        KDObject::drainAutoreleasePool();
        owner->release();
    }
}

TEST_F(KDBuiltinTableTest, AReporterGetsItsResultAndAnUnknownNameTouchesNothing) {
    KDProcessor* script = KDProcessor::create();
    // Without a block there is no order table, so the values go through as pushed and 10 - 3 gives
    // 7.
    KDProcessorStackState* frame =
        KDProcessorStackState::obtain(script, nullptr, KDProcessorStackState::FunctionArguments);
    KDValue* ten = KDValue::create();
    ten->setString("10");
    KDValue* three = KDValue::create();
    three->setString("3");
    frame->pushArgument(ten);
    frame->pushArgument(three);
    EXPECT_FALSE(script->callBuiltin(frame, "@testSub"));   // a reporter frame answers false
    ASSERT_NE(frame->result, nullptr);
    EXPECT_EQ(frame->result->getText(), "7");
    // False is also the answer of a successful reporter, so the unchanged result and argument
    // count are what show that nothing ran.
    EXPECT_FALSE(script->callBuiltin(frame, "@noSuchThing"));
    EXPECT_EQ(frame->result->getText(), "7");
    EXPECT_EQ(frame->arguments.size(), 2u);
}

TEST_F(KDBuiltinTableTest, ABlocksOrderTableMakesSubtractionRunTheOtherWay) {
    // The record lists the arguments in the built-in's order; the block shows them swapped: 10 - 3
    // shown, (3, 10) received.
    sprite("[" + program("~onStart", R"({"call":"@record","callArgs":[{"call":"@testSub","callArgs":["3","10"]}]})") + "]");
    post("~onStart");
    runFrame();
    // 3 - 10 gives -7; had the shown order gone through without the reorder, this would read 7.
    EXPECT_EQ(recorded, std::vector<std::string>{"-7"});
}

TEST_F(KDBuiltinTableTest, AnUnknownNameGivesTheEmptyValueAndTheNextBlockRunsInTheSameFrame) {
    sprite("[" + program("~onStart", R"({"call":"@record","callArgs":[{"call":"@notABuiltin","callArgs":[]}]},)"
                                     R"({"call":"@notAStatement","callArgs":["1"]},)"
                                     R"({"call":"@record","callArgs":["next"]})") + "]");
    // One frame covers three blocks: the unknown reporter yields the empty text, the unknown
    // statement is passed over, and "next" is recorded without waiting for another frame.
    post("~onStart");
    runFrame();
    EXPECT_EQ(recorded, (std::vector<std::string>{"", "next"}));
    EXPECT_TRUE(KDProcessor::getLiveProcessors().empty());
}

}  // namespace
