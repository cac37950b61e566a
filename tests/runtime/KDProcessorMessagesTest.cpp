// Messages: broadcasts and targeted sends started by the message built-ins, argument binding, and
// send-and-wait with its "responses".
#include <gtest/gtest.h>

#include "foundation/KDReferenceText.h"
#include "foundation/KDVariable.h"
#include "support/ScriptFixture.h"

using namespace runtime_test;

namespace {

// Builds sprites from JSON programs, starts them by an event or a direct send, and runs frames
// until the recording built-ins have collected the expected texts. Senders usually handle ~onStart
// and receivers ~msg, under different character ids so that each has its own programs. Tests about
// timing step single frames, while the others run until no script is live.
class KDProcessorMessagesTest : public ScriptFixture {
protected:
    static std::string receiver(const std::string& calls) { return program("~msg", calls); }
    // Dumping through the JSON library adds the quotes and escapes, so any reference can be put
    // into a JSON text as it is.
    static std::string quoted(const std::string& text) { return nlohmann::json(text).dump(); }

    // Runs frames until no script is live (at most the given number).
    int framesUntilIdle(int most = 10) {
        // Counts from 1, so the result is the number of frames run. If scripts are still live
        // after the last allowed frame, the result is -1.
        for (int frame = 1; frame <= most; ++frame) {
            runFrame();
            if (KDProcessor::getLiveProcessors().empty()) return frame;
        }
        return -1;
    }
};

TEST_F(KDProcessorMessagesTest, SendAndWaitWithoutListenersGoesOnAtOnceWithEmptyResponses) {
    sprite("[" + program("~onStart", call("@sendMessageAndWait", R"("nobody")") + "," +
                                         call("@record", R"("$_responses")")) + "]");
    post("~onStart");
    runFrame();
    // With nobody to wait for, the sender reaches its next statement in the same frame, and the
    // responses read as an empty list, not as an empty text.
    EXPECT_EQ(recorded, std::vector<std::string>{"[]"});
}

TEST_F(KDProcessorMessagesTest, SendAndWaitCollectsOneResponsePerReturningReceiverAndResumesWithTheLast) {
    // Receivers: one returns 5 at once, one sleeps a frame and returns nothing, one sleeps two frames
    // and returns 6.
    sprite("[" + program("~onStart", call("@sendMessageAndWait", R"("~msg")") + "," +
                                                                     call("@record", R"("$_responses")")) + "]");
    sprite("[" + receiver(call("@return", R"("5")")) + "]", 1, 10000002);
    sprite("[" + receiver(call("@sleep", R"("0")")) + "]", 1, 10000003);
    sprite("[" + receiver(call("@sleep", R"("0")") + "," + call("@sleep", R"("0")") + "," +
                          call("@return", R"("6")")) + "]", 1, 10000004);
    post("~onStart");
    // The first receiver returns in this frame, but the sender has to wait for the two that sleep.
    runFrame();
    EXPECT_TRUE(recorded.empty());
    runFrame();
    EXPECT_TRUE(recorded.empty());
    runFrame();   // the last receiver ends in this frame, and the sender goes on in it
    // Three receivers ran but only two returned a value, so the one that just ended adds no entry.
    // The values stand in the order in which they were returned.
    EXPECT_EQ(recorded, std::vector<std::string>{R"(["5","6"])"});
    EXPECT_TRUE(KDProcessor::getLiveProcessors().empty());
}

TEST_F(KDProcessorMessagesTest, ExtraArgumentsGoToNumberedArgumentVariables) {
    sprite("[" + program("~onStart", call("@sendMessage", R"("~msg","a","b","c")")) + "]");
    sprite("[" + receiver(call("@recordTwo", R"("$_Argument1","$_Argument3")")) + "]", 1, 10000002);
    // The two parameters take a and b. Numbering still counts from the first value, so c is found
    // under 3 and not under 1.
    sprite("[" + withParameters("~msg", R"("$_x","$_y")",
                                call("@recordTwo", R"("$_x","$_y")") + "," + call("@record", R"("$_Argument3")")) +
               "]",
           1, 10000003);
    post("~onStart");
    framesUntilIdle();
    // The order in which the two receivers run is not what is tested, so the records are sorted
    // before they are compared.
    std::sort(recorded.begin(), recorded.end());
    // Without parameters every value is a numbered argument ("a,c"); with two, the third is.
    EXPECT_EQ(recorded, (std::vector<std::string>{"a,b", "a,c", "c"}));
}

TEST_F(KDProcessorMessagesTest, TargetsNameInstancesCharactersTagsAndListsOfThem) {
    KDCharacter* cat = sprite("[" + receiver(call("@record", R"("got")")) + "]", 3, 10000002);
    auto it = cat->instances.begin();
    KDInstance* one = *it++;
    KDInstance* two = *it++;
    KDInstance* three = *it;
    // Three instances of one character get different tags, so that a tag picks exactly one of
    // them. The empty tag is a tag too, and the target @tag: has to find it.
    one->m_tag = "red";
    three->m_tag = "";
    two->m_tag = "blue";
    const std::string oneRef = makeInstanceRef(one->getHandle());
    struct Case {
        std::string target;   // the JSON of the target argument
        size_t started;
    };
    // Lists may be nested: the one holding a list with the reference, followed by the blue tag,
    // starts two scripts. An unknown character id, a bare number and a plain text start none.
    const std::vector<Case> cases = {
        {quoted(oneRef), 1},
        {quoted("@character:10000002"), 3},
        {quoted("@character:99"), 0},
        {quoted("@tag:red"), 1},
        {quoted("@tag:"), 1},
        {"[" + quoted("@tag:red") + "," + quoted(oneRef) + "]", 1},   // the same instance twice starts once
        {"[[" + quoted(oneRef) + "]," + quoted("@tag:blue") + "]", 2},
        {"7", 0},
        {quoted("plain"), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        recorded.clear();
        KDValue* target = KDValue::create();
        target->setJson(parseJson(c.target));
        KDProcessor::resolveTargets(nullptr, target, "~msg", {target, target}, false);
        // The scripts are live as soon as the send returns, so they can be counted before any
        // frame has run.
        EXPECT_EQ(KDProcessor::getLiveProcessors().size(), c.started);
        // Runs the started scripts to their end, so that the next case counts only its own.
        framesUntilIdle();
        EXPECT_EQ(recorded.size(), c.started);
    }
}

TEST_F(KDProcessorMessagesTest, TargetedSendAndWaitFromAScriptBindsFromTheThirdPosition) {
    sprite("[" + withParameters("~msg", R"("$_x")", call("@return", R"("$_x")")) + "]", 2, 10000002);
    // The target and the message name take the first two positions, so hi is the first value bound
    // to a parameter. Both instances return it, which gives two responses.
    sprite("[" + program("~onStart", call("@sendMessage2AndWait", R"("@character:10000002","~msg","hi")") + "," +
                                         call("@record", R"("$_responses")")) + "]");
    post("~onStart");
    framesUntilIdle();
    EXPECT_EQ(recorded, std::vector<std::string>{R"(["hi","hi"])"});
}

TEST_F(KDProcessorMessagesTest, ABroadcastReachesEveryInstanceAndOffStageOnesAreLeftOut) {
    KDCharacter* cat = sprite("[" + receiver(call("@record", R"("got")")) + "]", 3, 10000002);
    // Of three instances one has left, so the broadcast may start only two scripts.
    first(cat)->leave();
    KDProcessor::sendMessage(nullptr, "~msg", {}, false);
    EXPECT_EQ(KDProcessor::getLiveProcessors().size(), 2u);
}

TEST_F(KDProcessorMessagesTest, NearestTargetIsNullForACharacterTargetAskedFromTheStage) {
    KDCharacter* cat = sprite("[]", 2, 10000002);
    auto it = cat->instances.begin();
    KDInstance* one = *it++;
    KDInstance* two = *it;
    KDValue* target = KDValue::create();
    target->setString("@character:10000002");
    KDProcessor* script = KDProcessor::create(one, nullptr, {});
    // The asking instance belongs to the target character as well, but it is passed over in favour
    // of the other one.
    EXPECT_EQ(script->findNearestTarget(target), two);
    KDValue* list = KDValue::create();
    // The 3 in the list names no instance and must not keep the reference beside it from being
    // found.
    list->setJson(nlohmann::json::array({makeInstanceRef(two->getHandle()), 3}));
    EXPECT_EQ(script->findNearestTarget(list), two);

    KDInstance* backdrop = place(character(KDCharacter::kStageId), 0, 0);
    ASSERT_NE(backdrop, nullptr);
    KDProcessor* fromStage = KDProcessor::create(backdrop, nullptr, {});
    ASSERT_NE(fromStage, nullptr);
    // Both instances of the character are still there, so null comes from asking as the stage and
    // not from a lack of candidates.
    EXPECT_EQ(fromStage->findNearestTarget(target), nullptr);
}

}  // namespace
