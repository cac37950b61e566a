// ScriptFixture: the fixture of the interpreter tests and of the editor tests that run scripts: the instance
// fixture's stage in a headless director, a library of event, loop and built-in definitions read from an include
// file, sprites read from their records with KDCharacterLoader, test built-ins that record what they receive, and a
// step loop with a fake millisecond clock that moves by `clockStep` at every reading.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/platform/FileUtils.h"
#include "foundation/KDJson.h"
#include "runtime/KDTimerManager.h"
#include "foundation/KDValue.h"
#include "support/InstanceTestSupport.h"
#include "model/KDCharacterLoader.h"
#include "platform/PlatformFunctions.h"
#include "runtime/KDBuiltinTable.h"
#include "runtime/KDProcessor.h"
#include "runtime/KDProcessorStackState.h"
#include "runtime/KDScriptRunner.h"
#include "support/TestPaths.h"

namespace runtime_test {

// Definitions every test sprite merges in. "@record", "@recordTwo" and the "@test..." reporters are bound by
// the fixture.
constexpr const char* kLibrary = R"([
{"attributes":{"blockType":"defineEvent","definitionId":"~onStart"},"input":[{"type":"inLabel","value":"when started"}]},
{"attributes":{"blockType":"defineEvent","definitionId":"~go"},"input":[{"type":"inLabel","value":"when go"}]},
{"attributes":{"blockType":"defineEvent","definitionId":"~onTap"},"input":[{"type":"inLabel","value":"when tapped"}]},
{"attributes":{"blockType":"defineEvent","definitionId":"~onTapProcessorEnded"},"input":[{"type":"inLabel","value":"after tap"}]},
{"attributes":{"blockType":"defineAction","definitionId":"@record"},"input":[{"type":"inLabel","value":"record"},{"type":"inValue","value":"v"}]},
{"attributes":{"blockType":"defineAction","definitionId":"@recordTwo"},"input":[{"type":"inLabel","value":"record"},{"type":"inValue","value":"v"},{"type":"inValue","value":"w"}]},
{"attributes":{"blockType":"defineAction","definitionId":"@return"},"input":[{"type":"inLabel","value":"return"},{"type":"inValue","value":"v"}]},
{"attributes":{"blockType":"defineAction","definitionId":"@sleep"},"input":[{"type":"inLabel","value":"wait"},{"type":"inValue","value":"s"}]},
{"attributes":{"blockType":"defineListener","definitionId":"~msg"},"input":[{"type":"inLabel","value":"when I receive"},{"type":"addValue","value":""}]},
{"attributes":{"blockType":"defineListener","definitionId":"~onClone"},"input":[{"type":"inLabel","value":"when cloned"},{"type":"addValue","value":""}]},
{"attributes":{"blockType":"defineAction","definitionId":"@sendMessage"},"input":[{"type":"inLabel","value":"send"},{"type":"inValue","value":"m"},{"type":"addValue","value":""}]},
{"attributes":{"blockType":"defineAction","definitionId":"@sendMessageAndWait"},"input":[{"type":"inLabel","value":"send and wait"},{"type":"inValue","value":"m"},{"type":"addValue","value":""}]},
{"attributes":{"blockType":"defineAction","definitionId":"@sendMessage2"},"input":[{"type":"inLabel","value":"send to"},{"type":"inValue","value":"t"},{"type":"inValue","value":"m"},{"type":"addValue","value":""}]},
{"attributes":{"blockType":"defineAction","definitionId":"@sendMessage2AndWait"},"input":[{"type":"inLabel","value":"send to and wait"},{"type":"inValue","value":"t"},{"type":"inValue","value":"m"},{"type":"addValue","value":""}]},
{"attributes":{"blockType":"defineAction","definitionId":"@clone2position"},"input":[{"type":"inLabel","value":"clone"},{"type":"inValue","value":"t"},{"type":"inValue","value":"x"},{"type":"inValue","value":"y"},{"type":"addValue","value":""}]},
{"attributes":{"blockType":"defineAction","definitionId":"@clone2random"},"input":[{"type":"inLabel","value":"clone at random"},{"type":"inValue","value":"t"}]},
{"attributes":{"blockType":"defineFunction","definitionId":"@instanceNumber"},"input":[{"type":"inLabel","value":"count"},{"type":"inValue","value":"t"}]},
{"attributes":{"blockType":"defineAction","definitionId":"@stopProcessor"},"input":[{"type":"inLabel","value":"stop"},{"type":"inValue","value":"mode"}]},
{"attributes":{"blockType":"defineFunction","definitionId":"@isProcessorAlmostFinished"},"input":[{"type":"inLabel","value":"almost finished"}]},
{"attributes":{"blockType":"defineAction","definitionId":"@leave"},"input":[{"type":"inLabel","value":"leave"}]},
{"attributes":{"blockType":"defineFunction","definitionId":"@testSub","argumentOrder":["1","0"]},"input":[{"type":"inValue","value":"a"},{"type":"inLabel","value":"-"},{"type":"inValue","value":"b"}]},
{"attributes":{"blockType":"defineFunction","definitionId":"@testMult"},"input":[{"type":"inValue","value":"a"},{"type":"inLabel","value":"*"},{"type":"inValue","value":"b"}]},
{"attributes":{"blockType":"defineFunction","definitionId":"@testLess"},"input":[{"type":"inValue","value":"a"},{"type":"inLabel","value":"<"},{"type":"inValue","value":"b"}]},
{"attributes":{"blockType":"defineFor","definitionId":"repeat"},"input":[{"type":"inLabel","value":"repeat"},{"type":"inValue","value":"n"}]},
{"attributes":{"blockType":"defineWhile","definitionId":"while"},"input":[{"type":"inLabel","value":"while"},{"type":"inValue","value":"c"}]},
{"attributes":{"blockType":"defineLoop","definitionId":"forever"},"input":[{"type":"inLabel","value":"forever"}]},
{"attributes":{"blockType":"defineSynchronized","definitionId":"exclusive"},"input":[{"type":"inLabel","value":"exclusively"}]},
{"attributes":{"blockType":"defineIfElse","definitionId":"ifelse"},"input":[{"type":"inLabel","value":"if"},{"type":"inValue","value":"c"},{"type":"inLabelElse","value":"else"}]}
])";

// A test builds its characters with sprite(), posts an event, calls runFrame() until the handlers
// have run and then compares `recorded` with what it expects. The record helpers program(), call()
// and withParameters() only join JSON text and escape nothing, so names and arguments must already
// be valid inside it.
class ScriptFixture : public instance_test::InstanceTest {
protected:
    void SetUp() override {
        // The base fixture is set up before anything here and torn down after everything here,
        // because sprite() places its instances on the base's stage.
        InstanceTest::SetUp();
        recorded.clear();
        // The timer manager is one object shared by all tests of the process, and runFrame()
        // advances it; resetting it here and in TearDown keeps one test's time out of the next.
        KDTimerManager::getInstance()->reset();
        KDProcessor::registerBuiltins();
        // Captures this fixture, so it may be called only while the fixture lives. GoogleTest
        // makes a new fixture object for each test, which is why the built-ins are added in every
        // SetUp and not once.
        KDBuiltinTable::Builtin record = [this](KDProcessor*, const std::string&, std::vector<KDValue*>& arguments,
                                                KDProcessorStackState*) -> KDValue* {
            std::string text;
            // Joins the arguments' final texts with commas: 3 and 4 are recorded as "3,4". The
            // comma depends on the text gathered so far, so an empty first argument leaves none:
            // "" and "b" are recorded as "b".
            for (KDValue* argument : arguments) text += (text.empty() ? "" : ",") + argument->finalValue()->getText();
            recorded.push_back(text);
            return nullptr;
        };
        KDBuiltinTable::add("@record", record);
        // Both names share one function, which takes as many arguments as it is given; only their
        // definitions in kLibrary differ, with one value slot or two.
        KDBuiltinTable::add("@recordTwo", record);
        KDBuiltinTable::add("@testMult", [](KDProcessor*, const std::string&, std::vector<KDValue*>& arguments,
                                            KDProcessorStackState*) -> KDValue* {
            return arguments.size() < 2 ? nullptr : KDValue::multiply(arguments[0], arguments[1]);
        });
        KDBuiltinTable::add("@testLess", [](KDProcessor*, const std::string&, std::vector<KDValue*>& arguments,
                                            KDProcessorStackState*) -> KDValue* {
            // With fewer than two arguments there is nothing to compare, and the block gives no
            // value; the other two arithmetic built-ins do the same.
            if (arguments.size() < 2) return nullptr;
            // Compares as numbers, not as texts, so 9 is less than 10. The answer is the number 1
            // or 0.
            bool less = arguments[0]->finalValue()->getNumber() < arguments[1]->finalValue()->getNumber();
            return KDValue::create()->setNumber(false, less ? 1 : 0);
        });
        // Takes the arguments in the order they arrive. Its definition in kLibrary is the only one
        // with an argumentOrder, and subtraction shows a swap that multiplication would hide: 5
        // and 3 give 2 one way and -2 the other.
        KDBuiltinTable::add("@testSub", [](KDProcessor*, const std::string&, std::vector<KDValue*>& arguments,
                                           KDProcessorStackState*) -> KDValue* {
            if (arguments.size() < 2) return nullptr;
            return KDValue::subtract(arguments[0], arguments[1]);
        });
        // scratchDir() empties the folder at every call, so a second call in the same test would
        // delete the include file written below. Tests that need a path in the project should
        // build it from `folder`.
        folder = testing_support::scratchDir() + "/project";
        std::filesystem::create_directories(folder + "/include");
        // The stream is a temporary, closed at the end of this statement, so the whole text is on
        // disk before createFromIncludes reads it. The file's name must stay in step with the
        // "runtime" passed there.
        std::ofstream(folder + "/include/runtime.json", std::ios::binary) << kLibrary;
        library = KDCharacter::createFromIncludes({"runtime"}, folder + "/include/");
        // The fixture uses this pointer in every sprite() call, so it takes a reference of its own
        // that does not depend on the autorelease pool.
        library->retain();
        characters.push_back(library);
    }

    void TearDown() override {
        // Processors go first and the pool is drained after them, so that objects their release
        // hands to the pool are freed within this test and before the base is torn down.
        KDProcessor::releaseAll();
        KDObject::drainAutoreleasePool();
        KDTimerManager::getInstance()->reset();
        // A static pointer: a scheduler that a test has set would otherwise still be there for the
        // next test, after its owner is gone.
        KDProcessor::musicScheduler = nullptr;
        InstanceTest::TearDown();
    }

    // A sprite with the given "programs" and one instance per position, standing on the stage.
    KDCharacter* sprite(const std::string& programs, int instances = 1, int32_t id = 10000001) {
        // The record holds its numbers as strings, the position fields below included. A test that
        // makes several sprites should give each its own id, since the default is the same for
        // all.
        nlohmann::json record = parseJson(R"({"attributes":{"id":")" + std::to_string(id) +
                                          R"(","name":"Cat"},"images":[{"id":"10000001","sizeX":"40","sizeY":"30"}]})");
        record["programs"] = parseJson(programs);
        record["instances"] = nlohmann::json::array();
        for (int i = 0; i < instances; ++i) {
            // Instances stand in a row, 50 apart, which is more than the 40 of the image's sizeX,
            // with z counting from 1: three instances get x 0, 50, 100 and z 1, 2, 3.
            record["instances"].push_back({{"x", std::to_string(i * 50)}, {"y", "0"}, {"z", std::to_string(i + 1)}});
        }
        KDCharacter* made = KDCharacterLoader::readSprite(record, library, folder, stage);
        EXPECT_NE(made, nullptr);
        // Retained for the same reason as the library: the test keeps using the returned pointer
        // while frames run.
        made->retain();
        characters.push_back(made);
        return made;
    }

    // A program record whose calls follow the event's header.
    static std::string program(const std::string& event, const std::string& calls) {
        // `calls` is a list of call() results with commas between them. When it is empty the comma
        // after the header is left out too, giving a handler that has a header and no body.
        return R"({"attributes":{"type":"program","x":"0","y":"0"},"program":[{"call":")" + event +
               R"(","callArgs":[]})" + (calls.empty() ? "" : ",") + calls + "]}";
    }

    // One call record: the block's name and its argument records (JSON, without the brackets).
    static std::string call(const std::string& name, const std::string& arguments) {
        return R"({"call":")" + name + R"(","callArgs":[)" + arguments + "]}";
    }
    // A handler record whose header takes the given parameters.
    static std::string withParameters(const std::string& event, const std::string& parameters,
                                      const std::string& calls) {
        // Unlike program(), this puts a comma after the header in every case, so `calls` must hold
        // at least one record; an empty string would leave a trailing comma, which is not valid
        // JSON.
        return R"({"attributes":{"type":"program","x":"0","y":"0"},"program":[{"call":")" + event +
               R"(","callArgs":[)" + parameters + "]}," + calls + "]}";
    }

    // Dereferences begin() directly, so the character must have at least one instance; a sprite
    // made with `instances` 0 must not be passed.
    static KDInstance* first(KDCharacter* character) { return *character->instances.begin(); }

    // Looks only at top-level blocks of the listener type, so a definition or a loose stack with
    // the same id is passed over. The first match wins when several handlers share an event; null
    // when there is none.
    static KDBlock* handlerOf(KDCharacter* character, const std::string& event) {
        for (KDBlock* top : character->programs) {
            if (top->type == KDBlockType::LISTENER && top->getDefinitionId() == event) return top;
        }
        return nullptr;
    }

    // One drawn frame: the engine's update and actions, the frame counter, then the step loop.
    void runFrame() {
        engine::HeadlessDirector::stepFrames(1);
        // The timers move by the length of the one frame the director has just stepped, so engine
        // time and script time stay equal.
        KDTimerManager::getInstance()->advanceFrame(engine::HeadlessDirector::FRAME);
        runner.runFrame();
    }

    // Starts the event's handlers on every listening instance at the next step loop.
    static void post(const std::string& event) { KDListenerManager::getInstance()->postMessage(event, nullptr, {}); }

    // The fake clock's time in milliseconds, moved by the runner's own readings and by tests that
    // write to it.
    int64_t now = 0;
    // Added before a reading is returned: with 5 the first reading is 5 and the second 10. At 0
    // the clock stands still, however long the step loop runs.
    int64_t clockStep = 0;
    // Declared after `now` and `clockStep`, because members are initialized in order of
    // declaration and the clock function uses both.
    KDScriptRunner runner{[this] { return now += clockStep; }};
    std::string folder;
    KDCharacter* library = nullptr;
    // One entry for each call of "@record" or "@recordTwo", in the order they ran, so it shows how
    // handlers interleave as well as what they computed.
    std::vector<std::string> recorded;
};

}  // namespace runtime_test
