// The headless runner: a project folder loaded as the coding screen loads it, run for a number of frames
// through the director, reported as JSON before the stop; its pictures, saves, scripted input and
// failures.
#include "editor/KDHeadlessRunner.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "editor/KDRunnerEvents.h"
#include "editor/KDRunnerOptions.h"
#include "engine/textures/Image.h"
#include "foundation/KDVariable.h"
#include "model/KDCharacter.h"
#include "model/KDInstance.h"
#include "support/TestPaths.h"

namespace {

namespace fs = std::filesystem;

// Binary mode keeps line endings as they are, so results can be compared byte for byte. A file
// that cannot be opened gives an empty string, the same as an empty file does.
std::string readText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The parent folders come first because an output stream does not create them. The stream is a
// temporary that closes at the end of its statement, so the bytes are in the file before a runner
// started next reads it. An existing file is replaced whole.
void writeText(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Every file below the folder with its bytes.
std::map<std::string, std::string> folderContents(const std::string& folder) {
    // The keys are full paths, so two snapshots compare equal only when they are taken of the same
    // folder. A folder that cannot be opened gives an empty map, since the error code keeps the
    // iterator's constructor from throwing.
    std::map<std::string, std::string> contents;
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(folder, error)) {
        // Folders get an entry as well, so an empty folder added by a run changes the map just as
        // a new file does.
        contents[entry.path().string()] = entry.is_regular_file() ? readText(entry.path().string()) : "<dir>";
    }
    return contents;
}

// Each call of run() builds a new runner and leaves its outcome in report and error_, replacing
// what the call before left there. A test that needs values from an earlier run has to copy them
// first.
class KDHeadlessRunnerTest : public ::testing::Test {
protected:
    // A copy of the fixture project in the test's scratch folder.
    std::string project(const std::string& name) {
        // Working on a copy keeps --save away from the fixtures in the source tree. The copy
        // options do not allow overwriting, so asking for the same name twice within one test
        // throws; a second copy needs another folder name.
        const std::string folder = scratch + "/" + name;
        fs::copy(testing_support::sourceDir() + "/tests/data/runner/" + name, folder, fs::copy_options::recursive);
        return folder;
    }

    // Goes through the real option parser, so the tests cover the command line as well as the
    // runner. The result is the runner's exit code.
    int run(const std::vector<std::string>& arguments) {
        // The first entry stands in for the program name, which the parser expects at index 0. The
        // other pointers point into the strings of arguments, which outlive the runner because the
        // caller holds them until this function returns.
        std::vector<const char*> argv{"kodara-run"};
        for (const std::string& argument : arguments) argv.push_back(argument.c_str());
        KDRunnerOptions options;
        std::string error;
        // ASSERT_TRUE cannot be used here because it returns without a value and this function
        // returns an int. After refused options the run therefore still goes on, and the failure
        // is only recorded.
        EXPECT_TRUE(KDRunnerOptions::parse(int(argv.size()), argv.data(), options, error)) << error;
        KDHeadlessRunner runner(options, testing_support::sourceDir() + "/resources");
        runner.setFrameObserver(observer);
        const int code = runner.run();
        error_ = runner.getError();
        // Parsing an empty text would throw, so a run without a report leaves a JSON null instead
        // of the report of the run before.
        report = runner.getReport().empty() ? nlohmann::json() : nlohmann::json::parse(runner.getReport());
        return code;
    }

    // Gives copies in the order of the report, so they stay valid after the next run. The lookup
    // in the const report cannot add a missing key; call this only after a run that left a report.
    std::vector<nlohmann::json> instancesOf(const std::string& character) const {
        std::vector<nlohmann::json> found;
        for (const nlohmann::json& instance : report["instances"]) {
            if (instance["character"] == character) found.push_back(instance);
        }
        return found;
    }

    // Initialised anew for each test, because googletest builds a fresh fixture object per test.
    std::string scratch = testing_support::scratchDir();
    // Handed to every runner that run() builds, so it stays in force for later runs of the same
    // test until it is set to nullptr.
    std::function<void(int64_t)> observer;
    nlohmann::json report;
    std::string error_;
};

TEST_F(KDHeadlessRunnerTest, ACountingLoopABroadcastWithWaitACloneAndAPenTrailAreReportedAfterTheFrames) {
    const std::string folder = project("trail");
    // Read before the run, to show at the end of the test that the document was left alone.
    const std::string document = readText(folder + "/project.json");
    const std::string picture = scratch + "/trail.png";
    ASSERT_EQ(run({folder, "--frames", "30", "--seed", "7", "--screenshot", picture}), KDHeadlessRunner::kLoaded)
        << error_;

    EXPECT_EQ(report["frames"], 30);
    EXPECT_GT(report["steps"].get<int64_t>(), 20);
    ASSERT_EQ(report["instances"].size(), 3u);   // the backdrop, the cat and its clone
    std::vector<nlohmann::json> cats = instancesOf("Cat");
    ASSERT_EQ(cats.size(), 2u);
    // The original went on after its broadcast was answered, cloned itself and drew its way to the right;
    // the clone moved on its own.
    const nlohmann::json& original = cats[0];
    const nlohmann::json& clone = cats[1];
    EXPECT_EQ(original["characterId"], 10000001);
    // The comparison is of the whole object, so a variable too many fails as well as a wrong
    // value.
    EXPECT_EQ(original["variables"], (nlohmann::json{{"count", 10}, {"order", 2}, {"pong", 1}}));
    EXPECT_EQ(original["x"], 600);
    EXPECT_EQ(original["y"], 300);
    EXPECT_EQ(clone["x"], 400);
    EXPECT_EQ(clone["y"], 100);
    EXPECT_EQ(original["visible"], true);
    EXPECT_EQ(original["alpha"], 255);

    // The trail: a thick red line at y 300 from x 100 to 600 (pixels from the top, one per point).
    engine::Image image;
    ASSERT_TRUE(image.initWithImageFile(picture));
    ASSERT_EQ(image.getWidth(), 800);
    ASSERT_EQ(image.getHeight(), 431);
    const int channels = image.hasAlpha() ? 4 : 3;
    // Finds a pixel in rows stored from the top, while the project counts y from the bottom;
    // callers therefore pass 431 - y. For the point (350, 300) the row is 131 and the pixel index
    // 131 * 800 + 350 = 105150, which is byte 420600 with four channels or 315450 with three.
    // Alpha is left out of the result.
    auto pixel = [&](int x, int y) {
        const unsigned char* p = image.getData() + (size_t(y) * 800 + size_t(x)) * size_t(channels);
        return std::vector<int>{p[0], p[1], p[2]};
    };
    for (int x : {150, 350, 550}) EXPECT_EQ(pixel(x, 431 - 300), (std::vector<int>{255, 0, 0})) << x;
    // These two points lie beside the line, 50 points under it and 50 before its start. Without
    // them a picture filled with red would pass.
    EXPECT_NE(pixel(350, 431 - 250), (std::vector<int>{255, 0, 0}));
    EXPECT_NE(pixel(50, 431 - 300), (std::vector<int>{255, 0, 0}));

    EXPECT_EQ(readText(folder + "/project.json"), document);   // no --save: nothing written
}

// Each case asks for --save and --out too, because a failed load must neither write a document nor
// leave a report behind.
TEST_F(KDHeadlessRunnerTest, AProjectThatCannotBeLoadedExitsWithTwoAndLeavesItsFolderAsItWas) {
    struct Case {
        const char* name;
        const char* document;   // null: no project.json
    };
    for (const Case& c : {Case{"no document", nullptr}, Case{"cut off", R"({"characters":[{"attributes":)"},
                          Case{"empty", ""}, Case{"no characters", R"({"attributes":{"include":["default"]}})"},
                          Case{"not an object", "[1,2]"}}) {
        const std::string folder = scratch + "/" + c.name;
        fs::create_directories(folder + "/include");
        // The null pointer keeps two cases apart: "no document" leaves a folder without
        // project.json, while "empty" writes one of zero bytes.
        if (c.document) writeText(folder + "/project.json", c.document);
        // Taken after the set-up and before the run, so any difference found later comes from the
        // run itself.
        const std::map<std::string, std::string> before = folderContents(folder);
        EXPECT_EQ(run({folder, "--frames", "5", "--save", "--out", scratch + "/report.json"}),
                  KDHeadlessRunner::kNotLoaded)
            << c.name;
        EXPECT_FALSE(error_.empty()) << c.name;
        EXPECT_EQ(folderContents(folder), before) << c.name;
        EXPECT_FALSE(fs::exists(scratch + "/report.json")) << c.name;
    }
    // A mistyped folder must not come into being through the attempt to load it.
    EXPECT_EQ(run({scratch + "/missing"}), KDHeadlessRunner::kNotLoaded);
    EXPECT_FALSE(fs::exists(scratch + "/missing"));

    const std::string malformed = project("malformed");
    const std::map<std::string, std::string> before = folderContents(malformed);
    EXPECT_EQ(run({malformed, "--save"}), KDHeadlessRunner::kNotLoaded);
    EXPECT_EQ(folderContents(malformed), before);
}

// Checks the reason given for a failed load, which the exit code alone does not tell.
TEST_F(KDHeadlessRunnerTest, ALoadFailureSaysWhy) {
    struct Case {
        const char* name;
        std::string document;   // empty: project.json is a folder
        const char* why;
    };
    // The cut-off text is 29 characters long, so the parser runs out of input at column 30. The
    // deep case has 600 opening and 600 closing brackets and is valid JSON; it is refused for its
    // depth and not for its syntax.
    for (const Case& c : {Case{"cut off", R"({"characters":[{"attributes":)", "line 1, column 30"},
                          Case{"bad byte", "{\"a\":1,}", "parse error"},
                          Case{"deep", std::string(600, '[') + std::string(600, ']'), "nested too deep"},
                          Case{"folder", "", "is a directory"}}) {
        const std::string folder = scratch + "/" + c.name;
        // The empty document selects the folder case here. A folder named project.json exists as a
        // path but cannot be read as a file.
        if (c.document.empty()) {
            fs::create_directories(folder + "/project.json");
        } else {
            writeText(folder + "/project.json", c.document);
        }
        EXPECT_EQ(run({folder, "--frames", "1"}), KDHeadlessRunner::kNotLoaded) << c.name;
        // Looks for a part of the message only, so the rest of the wording may change without
        // breaking the test.
        EXPECT_NE(error_.find(c.why), std::string::npos) << c.name << ": " << error_;
    }
}

TEST_F(KDHeadlessRunnerTest, ASpriteProjectWithoutBackdropRunsAndAPictureNeedsNoFrame) {
    const std::string folder = scratch + "/sprites only";
    // The document has no background, its first character has no id, and its program calls a block
    // that does not exist. None of the three may stop the project from loading.
    writeText(folder + "/project.json", R"({"attributes":{"include":["default"]},"characters":[)"
                                        R"({"attributes":{"name":"No id"}},)"
                                        R"({"attributes":{"id":"10000001","name":"Cat"},)"
                                        R"("images":[{"id":"10000001","sizeX":"40","sizeY":"30"}],)"
                                        R"("programs":[{"attributes":{"type":"program","x":"0","y":"0"},)"
                                        R"("program":[{"call":"~onStart","callArgs":[]},{"call":"@noSuchBlock"}]}],)"
                                        R"("instances":[{"x":"100","y":"100","z":"1"}]}]})");
    const std::string picture = scratch + "/still.png";
    // With zero frames the picture must come from the loaded state alone, without any frame having
    // been run.
    ASSERT_EQ(run({folder, "--frames", "0", "--screenshot", picture}), KDHeadlessRunner::kLoaded) << error_;
    EXPECT_EQ(instancesOf("Cat").size(), 1u);
    // What the loader left out or could not name is logged with its place.
    auto logged = [this](const std::string& part) {
        // Searches inside each log line, so a line may carry more text around the part looked for.
        return std::any_of(report["log"].begin(), report["log"].end(), [&part](const nlohmann::json& line) {
            return line.get<std::string>().find(part) != std::string::npos;
        });
    };
    // The number is the position in the document's list: the character without an id comes first,
    // at index 0.
    EXPECT_TRUE(logged("characters[0] is left out")) << report["log"].dump();
    EXPECT_TRUE(logged("unknown block \"@noSuchBlock\" in the programs of character 10000001 \"Cat\""))
        << report["log"].dump();
    engine::Image image;
    ASSERT_TRUE(image.initWithImageFile(picture));
    EXPECT_EQ(image.getWidth(), 800);
}

TEST_F(KDHeadlessRunnerTest, TheReadmesExampleShowsItsPictures) {
    const std::string folder = scratch + "/hello";
    fs::copy(testing_support::sourceDir() + "/examples/hello", folder, fs::copy_options::recursive);
    const std::string picture = scratch + "/hello.png";
    ASSERT_EQ(run({folder, "--frames", "30", "--screenshot", picture}), KDHeadlessRunner::kLoaded) << error_;
    // at(0) throws when no ball was reported, which fails the test instead of reading past the end
    // of an empty vector.
    const nlohmann::json ball = instancesOf("Ball").at(0);
    EXPECT_EQ(ball["x"], 560);
    EXPECT_EQ(ball["speech"], "Hello!");
    engine::Image image;
    ASSERT_TRUE(image.initWithImageFile(picture));
    const int channels = image.hasAlpha() ? 4 : 3;
    auto pixel = [&](int x, int y) {
        const unsigned char* p = image.getData() + (size_t(y) * 800 + size_t(x)) * size_t(channels);
        return std::vector<int>{p[0], p[1], p[2]};
    };
    // Heights are turned over as in the trail test: y 185 is row 246 and y 50 is row 381 of the
    // 431 rows.
    EXPECT_EQ(pixel(545, 431 - 185), (std::vector<int>{245, 140, 40}));   // the ball's picture
    EXPECT_EQ(pixel(100, 431 - 50), (std::vector<int>{90, 170, 80}));     // the backdrop's field
}

TEST_F(KDHeadlessRunnerTest, TheReportShowsTheStateBeforeTheStopThatFollowsIt) {
    // "~onStop" sets the score back to 0 and the stop puts the cat back where it stood (the project
    // resets on stop); the report still shows the run's own values.
    const std::string folder = project("onstop");
    ASSERT_EQ(run({folder, "--frames", "10", "--save"}), KDHeadlessRunner::kLoaded) << error_;
    std::vector<nlohmann::json> cats = instancesOf("Cat");
    ASSERT_EQ(cats.size(), 1u);
    EXPECT_EQ(cats[0]["variables"]["score"], 42);
    EXPECT_EQ(cats[0]["x"], 500);
    // The stop was performed afterwards: the saved document has the cat where it was before the run.
    nlohmann::json saved = nlohmann::json::parse(readText(folder + "/project.json"));
    // Compared as text to pin down the type as well: a number dumps as 100, while a string would
    // dump with its quotes.
    EXPECT_EQ(saved["characters"][0]["instances"][0]["x"].dump(), "100");

    // The stop button pressed during the run: the cat is back and "~onStop" has run by the report.
    writeText(scratch + "/stop.json", R"([{"frame":5,"type":"stop"}])");
    // The stop comes in frame 5 of 10, so the report is made when the reset is already done.
    // Against the run above, the same project therefore shows score 0 instead of 42 and x 100
    // instead of 500.
    ASSERT_EQ(run({folder, "--frames", "10", "--events", scratch + "/stop.json"}), KDHeadlessRunner::kLoaded);
    cats = instancesOf("Cat");
    ASSERT_EQ(cats.size(), 1u);
    EXPECT_EQ(cats[0]["variables"]["score"], 0);
    EXPECT_EQ(cats[0]["x"], 100);
}

TEST_F(KDHeadlessRunnerTest, OnStartCountsTheSameFrameByFrameInEveryRunWithOrWithoutNotes) {
    // Runs the project once and gives the counter's text after each observed frame. Twelve frames
    // with one counter on the stage make twelve entries.
    auto countsOf = [&](const std::string& folder) {
        std::vector<std::string> counts;
        // The values are read from the live instances while the run is going on, since the report
        // holds only the state at the end.
        observer = [&counts](int64_t) {
            for (const auto& [handle, instance] : liveInstances) {
                if (instance->getCharacter()->getName() == "Counter") counts.push_back(instance->getVariable("n")->getText());
            }
        };
        // A budget counted in steps gives every frame the same amount of work on any machine. With
        // a budget in milliseconds the counts would depend on how fast the machine is.
        EXPECT_EQ(run({folder, "--frames", "12", "--budget-steps", "40"}), KDHeadlessRunner::kLoaded) << error_;
        // The observer refers to the local counts, so it must be dropped before this function
        // returns; a later run would otherwise write into a vector that is gone.
        observer = nullptr;
        return counts;
    };
    const std::string plain = project("counting");
    const std::string notes = project("notes");
    const std::vector<std::string> first = countsOf(plain);
    ASSERT_EQ(first.size(), 12u);
    EXPECT_NE(first.front(), "0");   // the loop ran in the first frame
    // A loop that ran once and then stood still would pass the check before this one; the last
    // value must differ from the first.
    EXPECT_NE(first.front(), first.back());
    EXPECT_EQ(countsOf(plain), first);
    // Preparing the notes before run is pressed leaves the frames as they are.
    EXPECT_EQ(countsOf(notes), first);
    // Run again on the same folder, so that anything the first run with notes left behind would
    // show up as a changed count.
    EXPECT_EQ(countsOf(notes), first);
}

TEST_F(KDHeadlessRunnerTest, AStepBudgetRunsThatManyStepsAFrameAndReportsStepsAndWallTime) {
    // A forever loop takes the whole budget of every frame: sweeps stop once it is reached.
    ASSERT_EQ(run({project("counting"), "--budget-steps", "500", "--frames", "4"}), KDHeadlessRunner::kLoaded) << error_;
    EXPECT_EQ(report["frames"], 4);
    // Four frames of 500 steps each: the loop never ends, so each frame uses its budget up
    // exactly.
    EXPECT_EQ(report["steps"], 2000);
    EXPECT_GT(report["wallMs"].get<double>(), 0.0);
    const int64_t counted = instancesOf("Counter").at(0)["variables"]["n"].get<int64_t>();
    // Only a lower bound, because one pass of the loop takes more than one step and the test does
    // not fix how many.
    EXPECT_GT(counted, 100);

    // A loop that ends within a large budget: every step it took is counted, in the frame it ended in.
    const std::string folder = scratch + "/finite";
    // Copied by hand under another name, because project("counting") has already filled its folder
    // in this test and a second copy would not overwrite it.
    fs::copy(testing_support::sourceDir() + "/tests/data/runner/counting", folder, fs::copy_options::recursive);
    std::string document = readText(folder + "/project.json");
    // 28 is the exact length of the text being replaced. The endless loop becomes one of 2000
    // passes. Should the fixture be laid out differently, find() gives npos and replace() throws,
    // so the change cannot be skipped unnoticed.
    document.replace(document.find(R"("call":"~loop","callArgs":[])"), 28, R"("call":"~for","callArgs":["2000"])");
    writeText(folder + "/project.json", document);
    ASSERT_EQ(run({folder, "--budget-steps", "100000", "--frames", "60"}), KDHeadlessRunner::kLoaded) << error_;
    EXPECT_EQ(report["frames"], 60);
    EXPECT_EQ(instancesOf("Counter").at(0)["variables"]["n"], 2000);
    // At more than two steps a pass, 2000 passes must come to more than 4000 steps.
    EXPECT_GT(report["steps"].get<int64_t>(), 2000 * 2);
    // The total stays below the budget of a single frame although 60 frames ran, so idle frames
    // are not counted as if they had used their budget.
    EXPECT_LT(report["steps"].get<int64_t>(), 100000);
    EXPECT_GE(report["wallMs"].get<double>(), 0.0);
}

TEST_F(KDHeadlessRunnerTest, UntilIdleEndsWithTheLastScript) {
    const std::string folder = project("onstop");
    ASSERT_EQ(run({folder, "--until-idle", "--max-frames", "500"}), KDHeadlessRunner::kLoaded) << error_;
    // Far below the limit of 500, which shows that the run ended because the scripts did.
    EXPECT_LT(report["frames"].get<int64_t>(), 10);
    EXPECT_EQ(instancesOf("Cat")[0]["variables"]["score"], 42);
    ASSERT_EQ(run({project("counting"), "--until-idle", "--max-frames", "25"}), KDHeadlessRunner::kLoaded);
    EXPECT_EQ(report["frames"], 25);   // a forever loop never ends
}

TEST_F(KDHeadlessRunnerTest, WithoutFramesNothingRunsAndSaveWritesTheWritersBytes) {
    const std::string folder = project("trail");
    const std::string original = readText(folder + "/project.json");
    ASSERT_EQ(run({folder, "--frames", "0", "--save"}), KDHeadlessRunner::kLoaded) << error_;
    EXPECT_EQ(report["frames"], 0);
    EXPECT_EQ(report["steps"], 0);
    // An empty object and not null: the key is there even when no program has set a variable.
    EXPECT_EQ(instancesOf("Cat").at(0)["variables"], nlohmann::json::object());   // run was not pressed
    const std::string written = readText(folder + "/project.json");
    EXPECT_NE(written, original);   // the fixture is laid out by hand; the writer's form is compact
    EXPECT_EQ(nlohmann::json::parse(written)["characters"][0]["attributes"]["name"], "Cat");
    // The writer's bytes are a fixed point: saving them again changes nothing.
    ASSERT_EQ(run({folder, "--frames", "0", "--save"}), KDHeadlessRunner::kLoaded);
    EXPECT_EQ(readText(folder + "/project.json"), written);
}

TEST_F(KDHeadlessRunnerTest, WhatTheProgramsSaveReachesTheFolderOnlyThroughTheSaveOption) {
    // The program gives three stars, which the coding screen saves at once; pressing run saves as well.
    const std::string folder = project("star");
    // Both runs use this one folder. The first must leave it as it is, so the second starts from
    // the same document and its change can only come from --save.
    const auto before = folderContents(folder);
    ASSERT_EQ(run({folder, "--frames", "5"}), KDHeadlessRunner::kLoaded) << error_;
    EXPECT_EQ(instancesOf("Winner").at(0)["variables"]["stars"], 3);
    EXPECT_EQ(folderContents(folder), before);
    ASSERT_EQ(run({folder, "--frames", "5", "--save"}), KDHeadlessRunner::kLoaded) << error_;
    const nlohmann::json saved = nlohmann::json::parse(readText(folder + "/project.json"));
    // The document holds the stars as text, while the report above gives the variable as a number.
    EXPECT_EQ(saved["attributes"]["star"], "3");
}

TEST_F(KDHeadlessRunnerTest, ASaveThatCannotBeWrittenGivesTheSystemsReasonAndKeepsTheDocument) {
    const std::string folder = project("trail");
    const std::string original = readText(folder + "/project.json");
    // The limit and the signal handling belong to the whole process and not to the runner, so the
    // old values are kept and put back below.
    struct rlimit before {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    // From the first frame on no file may grow past 16 bytes, as on a disk that has filled up; the write
    // then fails with an error instead of the signal.
    void (*signalBefore)(int) = std::signal(SIGXFSZ, SIG_IGN);
    // Set in the observer and not before the run, so loading the project is not held to the limit.
    // Only the soft limit is lowered; it can be raised again up to the hard limit without special
    // rights.
    observer = [before](int64_t) {
        struct rlimit small = before;
        small.rlim_cur = 16;
        setrlimit(RLIMIT_FSIZE, &small);
    };
    const int code = run({folder, "--frames", "1", "--save"});
    // Put back before any check, since the checks may write output themselves. No ASSERT may stand
    // between setting and restoring, as its early return would leave the limit in place for the
    // tests that follow.
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, signalBefore);
    EXPECT_EQ(code, KDHeadlessRunner::kOutputFailed);
    EXPECT_EQ(error_, "cannot save " + folder + "/project.json: " + std::strerror(EFBIG));
    // The document is longer than 16 bytes, so a write straight into it would have left it cut
    // short; it must still be complete.
    EXPECT_EQ(readText(folder + "/project.json"), original);
}

TEST_F(KDHeadlessRunnerTest, ScriptedTapsKeysAndAnswersReachThePrograms) {
    const std::string folder = scratch + "/input";
    writeText(folder + "/project.json", R"({"attributes":{"include":["default"]},
 "background":{"attributes":{"id":"1","name":""},"id":"10000001","instances":[{"x":"0","y":"0","z":"0"}]},
 "characters":[{"attributes":{"id":"10000001","name":"Cat"},"images":[{"id":"10000001","sizeX":"60","sizeY":"60"}],
  "programs":[
   {"attributes":{"type":"program","x":"0","y":"0"},"program":[{"call":"~onTap","callArgs":[]},
     {"call":"@setVariable","callArgs":["$tapped","yes"]}]},
   {"attributes":{"type":"program","x":"0","y":"100"},"program":[{"call":"~onKeyPressed","callArgs":["@keycode:Space"]},
     {"call":"@setVariable","callArgs":["$key","space"]},
     {"call":"@ask","callArgs":["Your name?"]},
     {"call":"@setVariable","callArgs":["$name","$_answer"]}]}],
  "instances":[{"x":"300","y":"200","z":"1"}]}]})");
    // The order matters: the key in frame 5 makes the program ask, and the answer in frame 8 needs
    // that question to be open. The tap hits the point where the cat stands. The spaces around the
    // name are there to be trimmed.
    writeText(scratch + "/events.json", R"([{"frame":3,"type":"tap","x":300,"y":200},
        {"frame":5,"type":"key","key":"Space"},{"frame":8,"type":"answer","text":"  Mika "}])");
    ASSERT_EQ(run({folder, "--frames", "12", "--events", scratch + "/events.json"}), KDHeadlessRunner::kLoaded)
        << error_;
    const nlohmann::json expected = {{"tapped", "yes"}, {"key", "space"}, {"name", "Mika"}};
    EXPECT_EQ(instancesOf("Cat").at(0)["variables"], expected);

    // Unanswered, the question is among the report's dialogs.
    writeText(scratch + "/events.json", R"([{"frame":5,"type":"key","key":"Space"}])");
    ASSERT_EQ(run({folder, "--frames", "12", "--events", scratch + "/events.json"}), KDHeadlessRunner::kLoaded);
    // The dialogs are compared as a whole list, so a second entry for the same question would
    // fail.
    EXPECT_EQ(report["dialogs"],
              (nlohmann::json::array({{{"question", true}, {"character", "Cat"}, {"message", "Your name?"}}})));
}

TEST_F(KDHeadlessRunnerTest, StepAndContinuePassABreakPointAsTheButtonsDo) {
    const std::string folder = scratch + "/break";
    writeText(folder + "/project.json", R"({"attributes":{"include":["default"]},
 "background":{"attributes":{"id":"1","name":""},"id":"10000001","instances":[{"x":"0","y":"0","z":"0"}]},
 "characters":[{"attributes":{"id":"10000001","name":"Cat"},"images":[{"id":"10000001","sizeX":"60","sizeY":"60"}],
  "programs":[
   {"attributes":{"type":"program","x":"0","y":"0"},"program":[{"call":"~onStart","callArgs":[]},
     {"call":"@setBreakPoint","callArgs":[]},
     {"call":"@setVariable","callArgs":["$a","one"]},
     {"call":"@setVariable","callArgs":["$b","two"]},
     {"call":"@setVariable","callArgs":["$c","three"]},
     {"call":"@setVariable","callArgs":["$d","four"]}]}],
  "instances":[{"x":"300","y":"200","z":"1"}]}]})");
    struct Case {
        const char* events;
        nlohmann::json variables;
    };
    // Each case shows how far the program got. Without events it waits at the break point and has
    // set nothing. One step runs one block and sets a, a second sets b, and continue after a
    // single step runs the other three blocks to the end.
    for (const Case& c : {Case{"[]", nlohmann::json::object()},
                          Case{R"([{"frame":10,"type":"step"}])", {{"a", "one"}}},
                          Case{R"([{"frame":10,"type":"step"},{"frame":20,"type":"step"}])", {{"a", "one"}, {"b", "two"}}},
                          Case{R"([{"frame":10,"type":"step"},{"frame":20,"type":"continue"}])",
                               {{"a", "one"}, {"b", "two"}, {"c", "three"}, {"d", "four"}}}}) {
        SCOPED_TRACE(c.events);
        writeText(scratch + "/events.json", c.events);
        // The events come in frames 10 and 20 of 30, which leaves the program frames to reach the
        // break point before them and to go on after them.
        ASSERT_EQ(run({folder, "--frames", "30", "--events", scratch + "/events.json"}), KDHeadlessRunner::kLoaded)
            << error_;
        EXPECT_EQ(instancesOf("Cat").at(0)["variables"], c.variables);
    }
}

TEST_F(KDHeadlessRunnerTest, StepWithoutABreakPointIsLoggedAndChangesNothing) {
    const std::string folder = scratch + "/nobreak";
    // The cat has no programs, so no script can be waiting when the event arrives.
    writeText(folder + "/project.json", R"({"attributes":{"include":["default"]},
 "background":{"attributes":{"id":"1","name":""},"id":"10000001","instances":[{"x":"0","y":"0","z":"0"}]},
 "characters":[{"attributes":{"id":"10000001","name":"Cat"},"images":[{"id":"10000001","sizeX":"60","sizeY":"60"}],
  "programs":[],"instances":[{"x":"300","y":"200","z":"1"}]}]})");
    writeText(scratch + "/events.json", R"([{"frame":2,"type":"continue"}])");
    ASSERT_EQ(run({folder, "--frames", "4", "--events", scratch + "/events.json"}), KDHeadlessRunner::kLoaded);
    // The search covers the text of the whole report, so the test does not depend on the field in
    // which the message stands.
    EXPECT_NE(report.dump().find("no script at a break point at frame 2"), std::string::npos) << report.dump();
}

TEST_F(KDHeadlessRunnerTest, ValuesAreReportedAsTheProgramHoldsThem) {
    ASSERT_EQ(run({project("values"), "--frames", "3"}), KDHeadlessRunner::kLoaded) << error_;
    const nlohmann::json variables = instancesOf("Keeper").at(0)["variables"];
    // Texts stay texts, integral numbers have no fraction (compared as text: 2 and 2.0 are equal JSON).
    EXPECT_EQ(variables["list"].dump(), R"([2,"1.5","text"])");
    EXPECT_EQ(variables["sum"].dump(), "2");
    // Minus zero is reported as a string here: the expected text includes the quotes.
    EXPECT_EQ(variables["zero"].dump(), R"("-0")");
}

TEST_F(KDHeadlessRunnerTest, SoundsPlayedDuringTheRunAreListed) {
    // A tap on the counter plays a note, rendered from the instrument samples, and a drum, named by its
    // resource path.
    writeText(scratch + "/tap.json", R"([{"frame":2,"type":"tap","x":400,"y":200}])");
    ASSERT_EQ(run({project("notes"), "--frames", "6", "--events", scratch + "/tap.json"}), KDHeadlessRunner::kLoaded)
        << error_;
    // The drum can be looked up as a complete entry because its path is fixed.
    EXPECT_NE(std::find(report["sounds"].begin(), report["sounds"].end(),
                        nlohmann::json{{"file", "drums/01-snare.m4a"}, {"music", false}}),
              report["sounds"].end())
        << report["sounds"].dump();
    // The rendered note is known only by its ending, so any .wav file counts.
    EXPECT_TRUE(std::any_of(report["sounds"].begin(), report["sounds"].end(), [](const nlohmann::json& sound) {
        const std::string file = sound["file"];
        // The length is tested first because size() - 4 is unsigned and would wrap round for a
        // shorter name. For "ab.wav" the comparison starts at position 2.
        return file.size() > 4 && file.compare(file.size() - 4, 4, ".wav") == 0;
    })) << report["sounds"].dump();
}

TEST(KDRunnerOptions, ReadsEveryOptionAndRefusesBadOnes) {
    const char* full[] = {"kodara-run", "proj", "--until-idle", "--max-frames", "90", "--seed", "3",
                          "--mock-time", "1700000000", "--user-level", "2", "--events", "e.json",
                          "--budget-steps", "500", "--screenshot", "s.png", "--save", "--out", "r.json"};
    KDRunnerOptions options;
    std::string error;
    // The count includes the program name, just as argc does.
    ASSERT_TRUE(KDRunnerOptions::parse(int(std::size(full)), full, options, error)) << error;
    EXPECT_EQ(options.projectDir, "proj");
    EXPECT_TRUE(options.untilIdle);
    EXPECT_EQ(options.maxFrames, 90);
    EXPECT_EQ(options.seed, 3u);
    EXPECT_EQ(options.mockTime, 1700000000);
    EXPECT_EQ(options.userLevel, 2);
    EXPECT_EQ(options.eventsFile, "e.json");
    EXPECT_EQ(options.budgetSteps, 500);
    // Not among the arguments above, so this is the default, which --budget-steps leaves
    // untouched.
    EXPECT_EQ(options.budgetMs, 15);
    EXPECT_EQ(options.screenshotFile, "s.png");
    EXPECT_TRUE(options.save);
    EXPECT_EQ(options.outFile, "r.json");

    // The lines cover a missing project, a missing value, a negative number, trailing letters,
    // values out of range, an unknown option and a second project. 99999999999 has only digits but
    // is more than 32 bits can hold.
    for (const std::vector<const char*>& bad : std::vector<std::vector<const char*>>{
             {"kodara-run"}, {"kodara-run", "p", "--frames"}, {"kodara-run", "p", "--frames", "-1"},
             {"kodara-run", "p", "--frames", "12x"}, {"kodara-run", "p", "--user-level", "3"},
             {"kodara-run", "p", "--budget-ms", "0"}, {"kodara-run", "p", "--wat"}, {"kodara-run", "p", "q"},
             {"kodara-run", "p", "--seed", "99999999999"}}) {
        KDRunnerOptions refused;
        EXPECT_FALSE(KDRunnerOptions::parse(int(bad.size()), bad.data(), refused, error)) << bad.back();
        EXPECT_FALSE(error.empty());
    }
}

TEST(KDRunnerEvents, ReadsEventsInFrameOrderAndRefusesMalformedEntries) {
    KDRunnerEvents events;
    std::string error;
    // The entries are out of frame order on purpose: the two for frame 2 stand second and fourth,
    // between those for frame 4.
    ASSERT_TRUE(events.parse(R"([{"frame":4,"type":"stop"},{"frame":2,"type":"tap","x":1.5,"y":2},
        {"frame":4,"type":"key","key":"UpArrow"},{"frame":2,"type":"button","index":1},
        {"frame":6,"type":"step"},{"frame":6,"type":"continue"}])", error)) << error;
    // The pointers lead to events held by the object, so they are used up before the next parse
    // below.
    std::vector<const KDRunnerEvents::Event*> second = events.dueAt(2);
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(second[0]->type, KDRunnerEvents::Type::Tap);
    EXPECT_FLOAT_EQ(second[0]->x, 1.5f);
    EXPECT_EQ(second[1]->index, 1);
    std::vector<const KDRunnerEvents::Event*> fourth = events.dueAt(4);
    ASSERT_EQ(fourth.size(), 2u);
    EXPECT_EQ(fourth[0]->type, KDRunnerEvents::Type::Stop);   // file order within a frame
    EXPECT_EQ(fourth[1]->keyCode, 28);
    EXPECT_TRUE(events.dueAt(3).empty());
    std::vector<const KDRunnerEvents::Event*> sixth = events.dueAt(6);
    ASSERT_EQ(sixth.size(), 2u);
    EXPECT_EQ(sixth[0]->type, KDRunnerEvents::Type::Step);
    EXPECT_EQ(sixth[1]->type, KDRunnerEvents::Type::Continue);

    // Frame 0 is refused, so frames in an events file count from 1. The other entries lack a
    // field, name an unknown type or key, give an index out of range, or are not an array of
    // objects.
    for (const char* bad : {"{}", "[1]", R"([{"type":"stop"}])", R"([{"frame":0,"type":"stop"}])",
                            R"([{"frame":1,"type":"jump"}])", R"([{"frame":1,"type":"tap","x":1}])",
                            R"([{"frame":1,"type":"key","key":"NoSuchKey"}])", R"([{"frame":1,"type":"answer"}])",
                            R"([{"frame":1,"type":"button","index":10}])", "[{\"frame\":1,"}) {
        EXPECT_FALSE(events.parse(bad, error)) << bad;
        // The object still held six events before the first bad text. A failed parse must leave
        // none, neither the old ones nor those read before the error.
        EXPECT_TRUE(events.all().empty()) << bad;
    }
    EXPECT_FALSE(events.load(testing_support::scratchDir() + "/none.json", error));
}

}  // namespace
