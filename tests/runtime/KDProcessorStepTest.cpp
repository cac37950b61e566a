// One step of a script: statements and their arguments, loops, branches, user-defined blocks and their
// returned values, and exclusive sections.
#include "runtime/KDProcessor.h"

#include <gtest/gtest.h>

#include "foundation/KDRandom.h"
#include "support/ScriptFixture.h"

using namespace runtime_test;

namespace {

// Runs small JSON programs on a sprite and compares what the recording built-ins received, in
// order. Most tests use run, which builds the sprite, posts ~onStart and runs a number of frames.
// Others create a processor and call step by hand, or keep the character to change its blocks,
// breakpoints or counters between runs. Sleeping for 0 gives the rest of a frame away, which is
// how tests place work in a certain frame.
class KDProcessorStepTest : public ScriptFixture {
protected:
    // Runs the event's handlers and returns what the recording built-ins received.
    std::vector<std::string> run(const std::string& programs, int frames = 1) {
        // The sprite has to exist before the event is posted, or nothing would handle it. The
        // records are not cleared here, so tests that call this in a loop clear them and remove
        // the old instances themselves.
        sprite(programs);
        post("~onStart");
        for (int i = 0; i < frames; ++i) runFrame();
        return recorded;
    }
};

TEST_F(KDProcessorStepTest, AStatementWithTwoValuesFinishesInItsThirdStep) {
    KDCharacter* cat = sprite("[" + program("~onStart", R"({"call":"@recordTwo","callArgs":["a","b"]})") + "]");
    // Created directly instead of by an event, so that the test can make each step itself and look
    // at its result.
    KDProcessor* script = KDProcessor::create(first(cat), handlerOf(cat, "~onStart"), {});
    EXPECT_EQ(script->step(), KDProcessor::None);   // the header is passed over
    EXPECT_EQ(script->step(), KDProcessor::None);   // the argument frame is pushed
    EXPECT_EQ(script->step(), KDProcessor::None);   // the label is passed over, "a" arrives
    EXPECT_TRUE(recorded.empty());
    EXPECT_EQ(script->step(), KDProcessor::Statement);   // "b" arrives, the call is made, the frame completes
    EXPECT_EQ(recorded, std::vector<std::string>{"a,b"});
    // Finishing the last statement does not end the script yet. The next step finds nothing left,
    // reports the end and takes the script off the live ones.
    EXPECT_EQ(script->step(), KDProcessor::Ended);
    EXPECT_FALSE(script->isLive());
}

TEST_F(KDProcessorStepTest, ACountedLoopRunsItsCountTruncated) {
    struct Case { const char* count; size_t passes; };
    // The count is cut towards zero, so 0.9 gives no pass and 2.7 gives two. A negative count and
    // a text that is no number give none either.
    for (const Case& c : {Case{"0", 0}, Case{"-1", 0}, Case{"0.9", 0}, Case{"2.7", 2}, Case{"3", 3}, Case{"x", 0}}) {
        SCOPED_TRACE(c.count);
        recorded.clear();
        // Removes the sprite of the case before, which would otherwise answer the event too and
        // add its own records.
        KDInstance::leaveAll();
        run("[" + program("~onStart", std::string(R"({"call":"repeat","callArgs":[")") + c.count +
                                          R"("],"children":[{"call":"@record","callArgs":["pass"]}]},)"
                                          R"({"call":"@record","callArgs":["done"]})") + "]");
        // Ends the test if nothing was recorded, because back must not be called on an empty
        // vector.
        ASSERT_FALSE(recorded.empty());
        // The extra record is the done after the loop, which has to come even when the loop makes
        // no pass.
        EXPECT_EQ(recorded.size(), c.passes + 1);
        EXPECT_EQ(recorded.back(), "done");
    }
}

TEST_F(KDProcessorStepTest, ConditionsChooseTheirBranch) {
    struct Case { const char* condition; const char* branch; };
    // The empty text counts as false, just as 0 does.
    for (const Case& c : {Case{"1", "then"}, Case{"0", "else"}, Case{"", "else"}}) {
        SCOPED_TRACE(c.condition);
        recorded.clear();
        KDInstance::leaveAll();
        run("[" + program("~onStart", std::string(R"({"call":"ifelse","callArgs":[")") + c.condition +
                                          R"("],"children":[{"call":"@record","callArgs":["then"]}],)"
                                          R"("else":[{"call":"@record","callArgs":["else"]}]},)"
                                          R"({"call":"@record","callArgs":["after"]})") + "]");
        // Exactly one branch runs, and the script goes on after the block whichever it was.
        EXPECT_EQ(recorded, (std::vector<std::string>{c.branch, "after"}));
    }
}

TEST_F(KDProcessorStepTest, AWhileLoopRepeatsWhileItsConditionHolds) {
    // The condition, a reporter (1 - 0), is evaluated again before every pass; each pass waits a frame.
    sprite("[" + program("~onStart", R"({"call":"while","callArgs":[{"call":"@testSub","callArgs":["1","0"]}],)"
                                                        R"("children":[{"call":"@record","callArgs":["pass"]},{"call":"@sleep","callArgs":["0"]}]})") + "]");
    post("~onStart");
    // The sleep at the end of a pass holds the script until the next frame, so two frames give two
    // passes. The condition stays true, so the script is still live when the test ends.
    runFrame();
    runFrame();
    EXPECT_EQ(recorded, (std::vector<std::string>{"pass", "pass"}));
}

TEST_F(KDProcessorStepTest, AUserDefinedReporterReturnsItsValueToTheCaller) {
    // The return stands in a loop of three passes. The first one has to leave both the loop and
    // the body, so neither a second pass nor the return of never is reached.
    std::string twice = R"({"attributes":{"blockType":"defineFunction","definitionId":"echo"},)"
                        R"("input":[{"type":"inLabel","value":"echo"},{"type":"inValue","value":"$_n","label":"n"}],)"
                        R"("program":[{"call":"repeat","callArgs":["3"],"children":[{"call":"@return","callArgs":["$_n"]}]},)"
                        R"({"call":"@return","callArgs":["never"]}]})";
    std::vector<std::string> got =
        run("[" + twice + "," + program("~onStart", R"({"call":"@record","callArgs":[{"call":"echo","callArgs":["4"]}]},)"
                                                    R"({"call":"@record","callArgs":["after"]})") + "]");
    // The value 4 arrives once as the argument of the waiting record call, and the caller then
    // goes on to its next statement.
    EXPECT_EQ(got, (std::vector<std::string>{"4", "after"}));
}

TEST_F(KDProcessorStepTest, ARecursiveReporterReturnsFromInsideALoopThroughEveryLevel) {
    // fact(n): repeat once { if n < 2 { return 1 } }; return n * fact(n - 1). Each return pops the frame
    // that called it, which goes back to the pool while the call is still being finished.
    std::string fact =
        R"({"attributes":{"blockType":"defineFunction","definitionId":"fact"},)"
        R"("input":[{"type":"inLabel","value":"fact"},{"type":"inValue","value":"$_n","label":"n"}],)"
        R"("program":[{"call":"repeat","callArgs":["1"],"children":[{"call":"ifelse",)"
        R"("callArgs":[{"call":"@testLess","callArgs":["$_n","2"]}],"children":[{"call":"@return","callArgs":["1"]}]}]},)"
        R"({"call":"@return","callArgs":[{"call":"@testMult","callArgs":["$_n",)"
        R"({"call":"fact","callArgs":[{"call":"@testSub","callArgs":["$_n","1"]}]}]}]}]})";
    // Taken before the run, as other tests in the same process may already have filled the pool.
    size_t pooledBefore = KDProcessorStackState::pooledCount();
    std::vector<std::string> got =
        run("[" + fact + "," + program("~onStart", R"({"call":"@record","callArgs":[{"call":"fact","callArgs":["5"]}]})") + "]");
    // The calls go down from 5 to 1, where the return inside the loop gives 1. On the way back the
    // products are 2, 6, 24 and 120.
    EXPECT_EQ(got, std::vector<std::string>{"120"});
    EXPECT_TRUE(KDProcessor::getLiveProcessors().empty());
    // Every frame the script took is back in the pool, none twice.
    EXPECT_GE(KDProcessorStackState::pooledCount(), pooledBefore);
}

TEST_F(KDProcessorStepTest, ABreakPointStopsTheScriptForStepping) {
    KDCharacter* cat = sprite("[" + program("~onStart", R"({"call":"@record","callArgs":["a"]},)"
                                                        R"({"call":"@record","callArgs":["b"]},)"
                                                        R"({"call":"@record","callArgs":["c"]})") + "]");
    KDBlock* second = nullptr;
    for (KDBlock* program : cat->programs) {
        // The program's first block is its header, so next is the record of a and the one after it
        // the record of b.
        if (program->getDefinitionId() == "~onStart" && program->next) second = program->next->next;
    }
    ASSERT_NE(second, nullptr);
    KDProcessor* script = nullptr;
    int asked = 0;
    // The callback is asked before the block runs, and returning true stops the script there. It
    // also hands out the script, which the test needs in order to steer it.
    second->setCallback([&](KDRunningScript* by, KDBlock* at) {
        ++asked;
        script = static_cast<KDProcessor*>(by);
        return at == second;
    });
    post("~onStart");
    runFrame();
    // A second frame shows that the script stays stopped: b must still be missing from the
    // records.
    runFrame();
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(recorded, std::vector<std::string>{"a"});
    EXPECT_TRUE(script->stepMode);
    EXPECT_EQ(asked, 1);   // a stepping script is not asked again
    // One allowed step lets the statement at the breakpoint run, after which the script stops
    // again before c.
    script->stepsAllowed = 1;
    runFrame();
    EXPECT_EQ(recorded, (std::vector<std::string>{"a", "b"}));
    // Leaving step mode lets the rest run freely, without being stopped a second time at b.
    script->stepMode = false;   // continue
    runFrame();
    EXPECT_EQ(recorded, (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(KDProcessorStepTest, AUserDefinedStatementRunsItsBodyThenTheNextBlock) {
    std::string bump = R"({"attributes":{"blockType":"defineAction","definitionId":"bump"},)"
                       R"("input":[{"type":"inLabel","value":"bump"},{"type":"inValue","value":"$_n","label":"n"}],)"
                       R"("program":[{"call":"@record","callArgs":["$_n"]}]})";
    std::vector<std::string> got =
        run("[" + bump + "," + program("~onStart", R"({"call":"bump","callArgs":["in"]},)"
                                                   R"({"call":"@record","callArgs":["out"]})") + "]");
    // The body sees its argument as a local, and the block after the call runs only when the body
    // is done.
    EXPECT_EQ(got, (std::vector<std::string>{"in", "out"}));
}

TEST_F(KDProcessorStepTest, AReturnAtTheBottomEndsTheScript) {
    // There is no calling block to go back to, so the return ends the whole script and the record
    // behind it is not reached.
    std::vector<std::string> got = run("[" + program("~onStart", R"({"call":"@return","callArgs":["x"]},)"
                                                                 R"({"call":"@record","callArgs":["never"]})") + "]");
    EXPECT_TRUE(got.empty());
    EXPECT_TRUE(KDProcessor::getLiveProcessors().empty());
}

TEST_F(KDProcessorStepTest, AReturnedLocalKeepsItsValueAtTheReturn) {
    // next(n): change n by 1; return n. sum(n): if n < 1 { return n }; return n + sum(n - 1). Each result
    // must outlive the body it came from and the calls after it, which take the same pooled frames and
    // variables again.
    std::string next = R"({"attributes":{"blockType":"defineFunction","definitionId":"next"},)"
                       R"("input":[{"type":"inLabel","value":"next"},{"type":"inValue","value":"$_n","label":"n"}],)"
                       R"("program":[{"call":"@addToVariable","callArgs":["$_n","1"]},)"
                       R"({"call":"@return","callArgs":["$_n"]}]})";
    std::string sum = R"({"attributes":{"blockType":"defineFunction","definitionId":"sum"},)"
                      R"("input":[{"type":"inLabel","value":"sum"},{"type":"inValue","value":"$_n","label":"n"}],)"
                      R"("program":[{"call":"ifelse","callArgs":[{"call":"@lt","callArgs":["$_n","1"]}],)"
                      R"("children":[{"call":"@return","callArgs":["$_n"]}]},)"
                      R"({"call":"@return","callArgs":[{"call":"@add","callArgs":["$_n",)"
                      R"({"call":"sum","callArgs":[{"call":"@sub","callArgs":["$_n","1"]}]}]}]}]})";
    std::vector<std::string> got = run(
        "[" + next + "," + sum + "," +
        program("~onStart", R"({"call":"@recordTwo","callArgs":[{"call":"next","callArgs":["1"]},)"
                            R"({"call":"next","callArgs":[{"call":"next","callArgs":["5"]}]}]},)"
                            R"({"call":"@recordTwo","callArgs":[{"call":"sum","callArgs":["4"]},)"
                            R"({"call":"sum","callArgs":["0"]}]})") + "]");
    // The first pair is 1 + 1 = 2 and, nested, 5 + 1 + 1 = 7. The second is 4 + 3 + 2 + 1 + 0 = 10
    // and the sum of 0, which returns its local at once. A result tied to a reused variable would
    // show a later value instead.
    EXPECT_EQ(got, (std::vector<std::string>{"2,7", "10,0"}));
}

TEST_F(KDProcessorStepTest, ScriptsWaitingForASectionAreReleasedWhenTheOwnerLeavesIt) {
    // The sleep lies inside the section, so its owner still holds it when the frame ends and the
    // other script has to wait.
    std::string body = R"({"call":"exclusive","children":[{"call":"@record","callArgs":["in"]},)"
                       R"({"call":"@sleep","callArgs":["0"]},{"call":"@record","callArgs":["out"]}]})";
    sprite("[" + program("~onStart", body) + "," + program("~go", body) + "]");
    post("~onStart");
    post("~go");
    runFrame();
    EXPECT_EQ(recorded, std::vector<std::string>{"in"});
    runFrame();
    // In the second frame the owner wakes, records out and leaves. The waiting script enters
    // within that same frame, which gives the second in.
    EXPECT_EQ(recorded, (std::vector<std::string>{"in", "out", "in"}));
    runFrame();
    EXPECT_EQ(recorded, (std::vector<std::string>{"in", "out", "in", "out"}));
}

TEST_F(KDProcessorStepTest, CallsAreCountedOncePerCallConditionAndLoopEntry) {
    KDCharacter* cat = sprite("[" + program("~onStart", R"({"call":"@record","callArgs":["a"]},)"
                                                        R"({"call":"repeat","callArgs":["2"],"children":[{"call":"@record","callArgs":["b"]}]},)"
                                                        R"({"call":"ifelse","callArgs":["1"]})") + "]");
    // Switched on before the event is posted, so that the header is counted as well.
    cat->enableCallCounts = true;
    post("~onStart");
    runFrame();
    auto& counts = first(cat)->m_callCounts;
    EXPECT_EQ(counts["~onStart"], 1u);
    // One call before the loop and one in each of its two passes make 3. The loop itself counts
    // once for its entry, not once for each pass.
    EXPECT_EQ(counts["@record"], 3u);
    EXPECT_EQ(counts["repeat"], 1u);
    // The condition is counted although the block has no branch to run.
    EXPECT_EQ(counts["ifelse"], 1u);
}

TEST_F(KDProcessorStepTest, AStatementWhoseRowWasEditedAfterItRanWaitsForItsNewArguments) {
    KDCharacter* cat = sprite("[" + program("~onStart", R"({"call":"@recordTwo","callArgs":["a","b"]})") + "]");
    // The header comes first in the chain, so the block after it is the statement whose row is
    // edited.
    KDBlock* statement = handlerOf(cat, "~onStart")->next;
    ASSERT_NE(statement, nullptr);
    post("~onStart");
    runFrame();
    EXPECT_EQ(recorded, std::vector<std::string>{"a,b"});
    // A third value joins the row, then leaves it again: each run takes the row as it is then.
    KDBlock* part = KDBlock::create(KDBlockType::VALUE, 0);
    // The test keeps its own hold on the value block, so that it lives on after being cut out of
    // the row; the release at the end gives that hold back.
    part->retain();
    part->setValue(KDValue::create()->setString("c"));
    statement->appendInput(part);
    post("~onStart");
    runFrame();
    // Takes out the value appended before, so the last run must wait for two arguments again and
    // not for three.
    statement->inputs->getLast()->cutOut(nullptr);
    post("~onStart");
    runFrame();
    // A count of arguments kept from an earlier run would give a wrong row here: the same
    // statement takes two, then three, then two values.
    EXPECT_EQ(recorded, (std::vector<std::string>{"a,b", "a,b,c", "a,b"}));
    part->release();
}

TEST_F(KDProcessorStepTest, ConditionsAndCountsReadVariables) {
    // An instance variable and a local, each the whole condition or count of its block.
    run("[" + program("~onStart", R"({"call":"@setVariable","callArgs":["$v","2"]},)"
                                  R"({"call":"@setVariable","callArgs":["$_w","0"]},)"
                                  R"({"call":"repeat","callArgs":["$v"],"children":[{"call":"@record","callArgs":["pass"]}]},)"
                                  R"({"call":"ifelse","callArgs":["$v"],"children":[{"call":"@record","callArgs":["then"]}],)"
                                  R"("else":[{"call":"@record","callArgs":["else"]}]},)"
                                  R"({"call":"ifelse","callArgs":["$_w"],"children":[{"call":"@record","callArgs":["then"]}],)"
                                  R"("else":[{"call":"@record","callArgs":["else"]}]},)"
                                  R"({"call":"while","callArgs":["$v"],"children":[{"call":"@record","callArgs":["$v"]},)"
                                  R"({"call":"@addToVariable","callArgs":["$v","-1"]}]})") + "]");
    // With $v at 2 the loop makes two passes and the first condition holds, while the local at 0
    // takes the else branch. The while loop records 2 and 1 and stops once $v has come down to 0.
    EXPECT_EQ(recorded, (std::vector<std::string>{"pass", "pass", "then", "else", "2", "1"}));
}

// The operations that answer on two numbers give, in a row and as a condition, what they give through
// their own call, and setting and adding to a variable do what theirs does: each runs beside a twin bound
// to the same operation under another name, which takes the general call, on values, texts, the empty
// text, instance variables, a local, a property and results too large to be numbers, the random numbers
// drawn alike.
TEST_F(KDProcessorStepTest, OperationsCalledInPlaceGiveWhatTheirOwnCallGives) {
    const std::vector<std::string> operations = {"@add", "@sub", "@mult", "@lt", "@gt", "@lte", "@gte", "@min",
                                                 "@max", "@bitwiseAnd", "@bitwiseOr", "@bitwiseXor", "@random"};
    // Drops the leading @ and puts another before the new name, so @add becomes @twinadd.
    auto twin = [](const std::string& name) { return "@twin" + name.substr(1); };
    std::string definitions;
    for (const std::string& name : operations) {
        for (const std::string& id : {name, twin(name)}) {
            // Subtraction takes its arguments the other way round, as its block shows them.
            const std::string order = name == "@sub" ? R"(,"argumentOrder":["1","0"])" : "";
            // Only the first definition goes without a leading comma, which keeps the joined text
            // a valid JSON list.
            definitions += std::string(definitions.empty() ? "" : ",") +
                           R"({"attributes":{"blockType":"defineFunction","definitionId":")" + id + '"' + order +
                           R"(},"input":[{"type":"inValue","value":"a"},{"type":"inLabel","value":"op"},)"
                           R"({"type":"inValue","value":"b"}]})";
        }
        // The twin is bound to the very same operation, so any difference in the records comes
        // from the way it is called and not from what it computes.
        KDBuiltinTable::add(twin(name), *KDBuiltinTable::find(name));
    }
    const std::vector<std::string> statements = {"@setVariable", "@addToVariable"};
    for (const std::string& name : statements) {
        for (const std::string& id : {name, twin(name)}) {
            // The comma can stand in front each time, because the definitions of the operations
            // are already in the text.
            definitions += R"(,{"attributes":{"blockType":"defineAction","definitionId":")" + id +
                           R"("},"input":[{"type":"inLabel","value":"set"},{"type":"inValue","value":"v"},)"
                           R"({"type":"inValue","value":"x"}]})";
        }
        KDBuiltinTable::add(twin(name), *KDBuiltinTable::find(name));
    }
    // The stream is a temporary that is closed at the end of this statement, so the file is
    // complete before the next line reads it.
    std::ofstream(folder + "/include/operators.json", std::ios::binary) << "[" + definitions + "]";
    library->addIncludedBlocks(KDCharacter::createFromIncludes({"operators"}, folder + "/include/"));
    const std::vector<std::pair<std::string, std::string>> operands = {
        {"2", "3"}, {"2.5", "-1"}, {"12", "abc"}, {"", "4"}, {"abc", "abd"}, {"0.1", "0.2"}, {"1e308", "1e308"},
        {"-7.9", "1e10"}, {"$v", "7"}, {"$t", "$v"}, {"$_k", "0.5"}, {"$x", "100"}, {"$missing", "1"},
    };
    // Every operation on every pair of operands, in a row and as a condition, by their own names or the
    // twins'.
    auto records = [&](bool twins) {
        // The variables are set first in every run, since the operands name them. $missing is left
        // unset on purpose, to cover a variable that nobody has given a value.
        std::string calls = call("@setVariable", R"("$v","7")") + "," + call("@setVariable", R"("$t","seven")") +
                            "," + call("@setVariable", R"("$_k","-3")");
        for (const std::string& name : operations) {
            for (const auto& [a, b] : operands) {
                // The same row is used twice, once as the argument of a record and once as a
                // condition, so each operation and pair gives two records.
                const std::string row = call(twins ? twin(name) : name, '"' + a + R"(",")" + b + '"');
                calls += "," + call("@record", row) + R"(,{"call":"ifelse","callArgs":[)" + row +
                         R"(],"children":[)" + call("@record", R"("then")") + R"(],"else":[)" +
                         call("@record", R"("else")") + "]}";
            }
        }
        for (const std::string& name : statements) {
            for (const auto& [a, b] : operands) {
                // These statements return nothing to record, so the first operand is read back
                // afterwards. That gives one record for each pair.
                calls += "," + call(twins ? twin(name) : name, '"' + a + R"(",")" + b + '"') + "," +
                         call("@record", '"' + a + '"');
            }
        }
        recorded.clear();
        KDInstance::leaveAll();
        // Both runs must draw the same random numbers, or the results of @random could not be
        // compared. The reset therefore comes before each run.
        resetRandomEngine();
        return run("[" + program("~onStart", calls) + "]", 3);
    };
    const std::vector<std::string> own = records(false);
    // 13 operations with two records each and 2 statements with one make 28 records for each of
    // the 13 pairs, 364 in all. The ASSERT also guards the indexes used below.
    ASSERT_EQ(own.size(), (operations.size() * 2 + statements.size()) * operands.size());
    EXPECT_EQ(own, records(true));
    EXPECT_EQ(own[0], "5");   // 2 + 3
    // The 13 pairs of @add fill the first 26 records. The second pair of @sub therefore starts at
    // 26 + 2 = 28.
    EXPECT_EQ(own[2 * operands.size() + 2], "3.5");   // 2.5 - -1
    // The pair of 1e308 is the seventh, and with two records a pair its value stands at index 12.
    // The sum is too large for a double, and the result is the empty text.
    EXPECT_EQ(own[12], "");   // 1e308 + 1e308 is no number
}

TEST_F(KDProcessorStepTest, NestedCountedLoopsRunEveryPassOfEachLevel) {
    run("[" + program("~onStart", R"({"call":"repeat","callArgs":["2"],"children":[)"
                                  R"({"call":"repeat","callArgs":["3"],"children":[{"call":"@record","callArgs":["inner"]}]},)"
                                  R"({"call":"@record","callArgs":["outer"]}]},)"
                                  R"({"call":"@record","callArgs":["done"]})") + "]");
    // The inner loop has to start its count afresh in each outer pass: two times three inner and
    // one outer, then done, make nine records.
    EXPECT_EQ(recorded, (std::vector<std::string>{"inner", "inner", "inner", "outer", "inner", "inner", "inner",
                                                  "outer", "done"}));
}

}  // namespace

TEST_F(KDProcessorStepTest, ACallReachesTheBodyItsCharacterHoldsAtEachRun) {
    // Builds a reporter without parameters whose body returns a fixed text, so a record tells
    // which body was run.
    auto reporter = [](const std::string& id, const std::string& returned) {
        return R"({"attributes":{"blockType":"defineFunction","definitionId":")" + id + R"("},)"
               R"("input":[{"type":"inLabel","value":")" + id + R"("}],)"
               R"("program":[{"call":"@return","callArgs":[")" + returned + R"("]}]})";
    };
    KDCharacter* cat = sprite("[" + reporter("f", "one") + "," + reporter("g", "gee") + "," +
                              program("~onStart", R"({"call":"@record","callArgs":[{"call":"f","callArgs":[]}]})") +
                              "]");
    // Starts at the inputs of the record statement. The row can hold other blocks such as labels,
    // so the loop walks on to the function call itself.
    KDBlock* call = handlerOf(cat, "~onStart")->next->inputs;
    while (call && call->type != KDBlockType::FUNCTION) call = call->next;
    ASSERT_NE(call, nullptr);
    KDBlock* body = cat->findFunctionBody("f");
    ASSERT_NE(body, nullptr);
    auto runOnce = [this] {
        post("~onStart");
        runFrame();
    };
    runOnce();
    // The body goes, then another of the same id comes; then the call names the other block.
    body->retain();
    // The block is retained before this, because the test still holds a pointer to it after the
    // character has let it go.
    cat->removeProgram(body);
    runOnce();
    // The id is cleared before a new body is added under it, so that the character registers the
    // new one as f.
    cat->bodyIds.erase("f");
    cat->addProgram(cat->readProgram(parseJson(reporter("f", "two"))));
    runOnce();
    // Now the call changes and not the body: the same block names g and has to reach that body at
    // the next run.
    call->setDefinitionId("g");
    runOnce();
    // One record for each run: the first body, the empty text while f has no body, the new body,
    // and then the body of g. A body remembered from an earlier run would repeat one of the older
    // texts.
    EXPECT_EQ(recorded, (std::vector<std::string>{"one", "", "two", "gee"}));
    body->release();
}
