// Whole character records: sprites and the stage read from a project document and written back, and the
// fixture projects of tests/data/projects, which must survive a load and save byte for byte.
#include "model/KDCharacterLoader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/platform/FileUtils.h"
#include "engine/testing/HeadlessDirector.h"
#include "foundation/KDJson.h"
#include "model/KDCharacter.h"
#include "model/KDInstance.h"
#include "model/KDPoseImage.h"
#include "model/KDSound.h"
#include "model/RecordFixture.h"
#include "platform/PlatformFunctions.h"
#include "support/TestPaths.h"

using namespace model_test;
using nlohmann::json;

namespace {

// Runs whole records through the loader in scratch folders. The characters list collects what
// keepCharacter retains, in load order, so a test can pick a loaded character by its index.
class KDCharacterLoaderTest : public RecordFixture {
protected:
    void SetUp() override {
        RecordFixture::SetUp();
        useScratchFolders();
        // Both counters start from the same value in each test, because loading moves them on and
        // one test checks where poseIdCounter ends.
        poseIdCounter = 10000000;
        soundIdCounter = 10000000;
    }

    // Retains the character so that it outlives the autorelease pool, and lists it. A null passes
    // through unlisted, so a refused record takes up no index.
    KDCharacter* keepCharacter(KDCharacter* character) {
        if (character) {
            character->retain();
            characters.push_back(character);
        }
        return character;
    }

    // Reads project.json of the folder as the program editor does, and writes the document back with
    // the attributes it was given.
    std::string loadAndSave(const std::string& projectFolder) {
        json document = parseJson(engine::FileUtils::getInstance()->getStringFromFile(projectFolder + "/project.json"));
        // "default" comes first even if the project does not name it, and a name already in the
        // list is not added again: ["default","tools"] gives default, tools.
        std::vector<std::string> includes = {"default"};
        // If the document has no "attributes", this access adds a null, for which contains() is
        // false, and the list stays at "default".
        const json& attributes = document["attributes"];
        if (attributes.contains("include") && attributes["include"].is_array()) {
            for (const json& name : attributes["include"]) {
                if (name.is_string() && std::find(includes.begin(), includes.end(), name) == includes.end()) {
                    includes.push_back(name.get<std::string>());
                }
            }
        }
        // The library is made first because the stage and the sprites are read against it. The
        // order also fixes the indexes: on a test's first call, with nothing refused, the library
        // is characters[0], the stage characters[1], and the sprites start at characters[2].
        KDCharacter* library = keepCharacter(KDCharacter::createFromIncludes(includes, projectFolder + "/include/"));
        KDCharacter* stage = keepCharacter(KDCharacterLoader::readStage(document["background"], library, projectFolder, nullptr));
        std::vector<KDCharacter*> sprites;
        for (const json& record : document["characters"]) {
            // A record that gives no sprite is skipped here and so is missing from the written
            // document too.
            if (KDCharacter* sprite = keepCharacter(KDCharacterLoader::readSprite(record, library, projectFolder, nullptr))) {
                sprites.push_back(sprite);
            }
        }
        // A json object keeps its keys sorted, so the order of these assignments has no effect on
        // the text.
        json written = json::object();
        written["attributes"] = attributes;
        json stageRecord = json::object();
        written["background"] = stage->toJson(stageRecord, false);
        written["characters"] = json::array();
        for (KDCharacter* sprite : sprites) {
            // toJson fills the record it is given, so each sprite needs an empty one of its own.
            // Keys left from another sprite would otherwise show up in its output.
            json record = json::object();
            written["characters"].push_back(sprite->toJson(record, false));
        }
        return serializeJson(written);
    }

    // The folders are made first because opening a stream does not create them. Binary mode keeps
    // line ends as they are, which the byte comparisons need, and the temporary stream closes the
    // file at the end of the statement, so it can be read at once.
    static void writeFile(const std::string& path, const std::string& text) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
};

// The text is compared as it stands with what is saved, so it must keep the writer's form: sorted
// keys, no spaces, ids as numbers but manualScale as text. The call "missing" has no definition in
// the project or its library and must survive with its arguments and children.
const char* const kProject =
    R"({"attributes":{"include":["default","tools"]},)"
    R"("background":{"attributes":{"id":1,"manualPose":1,"manualScale":"1","name":""},)"
    R"("images":[{"anchorX":0.5,"anchorY":0.5,"brightness":0.75,"editorRotation":0,"id":10000001,"name":"","rotation":0,)"
    R"("scale":1,"scrollX":0,"scrollY":0,"sizeX":800,"sizeY":431}],)"
    R"("instances":[{"scale":1,"x":0,"y":0,"z":0}],"programs":[],"showblocks":[],"sounds":[]},)"
    R"("characters":[{"attributes":{"id":10000001,"manualScale":"1","name":"Cat","tag":"hero"},)"
    R"("images":[{"anchorX":0.5,"anchorY":0.5,"brightness":1,"duration":1,"editorRotation":0,"id":10000002,"name":"",)"
    R"("rotation":0,"scale":1,"scrollX":0,"scrollY":0,"sizeX":64,"sizeY":64},)"
    R"({"anchorX":0.5,"anchorY":0.5,"brightness":1,"editorRotation":0,"id":10000003,"name":"Run","rotation":0,)"
    R"("scale":1,"scrollX":0,"scrollY":0,"sizeX":64,"sizeY":64}],)"
    R"("instances":[{"scale":1,"tag":"hero","x":100,"y":50,"z":3},{"label":"two","labelColor":"@color:ff0000",)"
    R"("labelFontSize":24,"scale":2,"tag":"hero","x":-10,"y":5.5,"z":4}],)"
    R"("programs":[{"attributes":{"blockType":"defineAction","definitionId":"jump","group":"Motion","x":200,"y":20},)"
    R"("input":[{"type":"inLabel","value":"jump"},{"default":"10","label":"height","picker":"number","type":"inValue","value":"$_h"}],)"
    R"("program":[{"call":"tool","callArgs":["$_h"]}]},)"
    R"({"attributes":{"blockType":"defineVariable","definitionId":"$score","group":"Operator","label":"score"}},)"
    R"({"attributes":{"type":"program","x":10,"y":10},"program":[{"call":"~onStart","callArgs":[]},)"
    R"({"call":"jump","callArgs":["$score"]},{"call":"missing","callArgs":["1"],"children":[{"call":"jump","callArgs":["2"]}]}]}],)"
    R"("showblocks":["jump","$score","tool"],"sounds":[{"endTime":-1,"id":10000001,"name":"","startTime":0},)"
    R"({"bgm":"1","endTime":1.5,"id":10000002,"loop":"1","name":"Music","startTime":0.25}]},)"
    R"({"attributes":{"id":10000002,"manualScale":"1","name":""},"images":[],"instances":[],"programs":[],)"
    R"("showblocks":[],"sounds":[]}]})";

// Defines "tool" and "~onStart", which kProject calls without defining them. They must not turn up
// among the programs of the saved project.
const char* const kToolsLibrary =
    R"([{"attributes":{"blockType":"defineAction","definitionId":"tool"},"input":[{"type":"inLabel","value":"tool"},)"
    R"({"type":"inValue","value":"v"}]},)"
    R"({"attributes":{"blockType":"defineListener","definitionId":"~onStart"},"input":[{"type":"inLabel","value":"start"}]}])";

TEST_F(KDCharacterLoaderTest, AProjectFolderLoadsAndSavesBackToTheSameBytes) {
    std::string project = scratch + "/project";
    writeFile(project + "/project.json", kProject);
    writeFile(project + "/include/tools.json", kToolsLibrary);
    EXPECT_EQ(loadAndSave(project), kProject);

    // What was read.
    KDCharacter* cat = characters[2];
    EXPECT_EQ(cat->getName(), "Cat");
    EXPECT_EQ(cat->instances.size(), 2u);
    EXPECT_EQ(cat->showBlocks.size(), 3u);
    // The pose's stored name is empty, and the saved text above still has "name":"". The name
    // given here is therefore a substitute that must not reach the file. The same holds for the
    // default name of the second sprite.
    EXPECT_EQ(cat->poses[0]->getName(), "Cat-2");
    EXPECT_EQ(cat->sounds[1]->getFolder(), project + "/sounds/10000002");
    EXPECT_EQ(characters[3]->getName(), KDCharacter::getDefaultName(10000002));
    // The pose ids in kProject run from 10000001 on the stage to 10000003 on the cat, so the
    // counter has to move from 10000000 to the highest of them.
    EXPECT_EQ(poseIdCounter, 10000003);
}

TEST_F(KDCharacterLoaderTest, StageRecordsGetOneBackdropAndOneInstance) {
    struct Case {
        const char* record;
        int32_t poseId;
        size_t poses;
    };
    // Without usable images the record's own id becomes the id of the one backdrop, or 10000001 if
    // it has none. With images, the first image's id wins over the record's 10000005 and both
    // poses are kept. An "images" value that is not a list counts as no images.
    const Case cases[] = {
        {R"({"id":"10000005"})", 10000005, 1},
        {R"({})", 10000001, 1},
        {R"({"id":"10000005","images":[{"id":"10000009"},{"id":"10000010"}]})", 10000009, 2},
        {R"({"images":"none"})", 10000001, 1},
    };
    for (const Case& each : cases) {
        KDCharacter* stage = keepCharacter(KDCharacterLoader::readStage(parseJson(each.record), nullptr, scratch, nullptr));
        ASSERT_NE(stage, nullptr);
        EXPECT_TRUE(stage->isStage);
        EXPECT_TRUE(stage->manualPose);
        // The stage's own id stays fixed whatever the record says; an id such as 10000005 goes to
        // the backdrop.
        EXPECT_EQ(stage->getId(), KDCharacter::kStageId);
        // This has to stop the test on failure, since poses[0] is used next.
        ASSERT_EQ(stage->poses.size(), each.poses) << each.record;
        EXPECT_EQ(stage->poses[0]->getId(), each.poseId) << each.record;
        EXPECT_TRUE(stage->poses[0]->isBackdrop());
        // None of these records lists instances, so the single one comes from the reader.
        EXPECT_EQ(stage->instances.size(), 1u) << each.record;
    }
    // Only the first record that yields an instance is used; one without "z" yields none.
    KDCharacter* stage = keepCharacter(KDCharacterLoader::readStage(
        parseJson(R"({"instances":[{"x":"1","y":"2"},{"x":"1","y":"2","z":"3","tag":"first"},{"x":"1","y":"2","z":"3","tag":"second"}]})"),
        nullptr, scratch, nullptr));
    ASSERT_EQ(stage->instances.size(), 1u);
    EXPECT_EQ((*stage->instances.begin())->toJson()["tag"], "first");
    // The record may clear the stage's manual poses.
    stage = keepCharacter(KDCharacterLoader::readStage(parseJson(R"({"attributes":{"manualPose":"0"}})"), nullptr, scratch, nullptr));
    // The records above say nothing about manualPose and leave it true, so that default must not
    // win over an explicit "0".
    EXPECT_FALSE(stage->manualPose);
}

// A number is accepted as well: 12 is read as id 12. A missing id, an id that is an object,
// attributes given as a list, or a record that is itself a list gives null and no sprite.
TEST_F(KDCharacterLoaderTest, SpriteRecordsNeedATextId) {
    KDCharacter* twelve = keepCharacter(KDCharacterLoader::readSprite(parseJson(R"({"attributes":{"id":12}})"), nullptr, scratch, nullptr));
    ASSERT_NE(twelve, nullptr);
    EXPECT_EQ(twelve->getId(), 12);
    for (const char* record : {R"({})", R"({"attributes":[]})", R"({"attributes":{"id":{}}})", R"([1])"}) {
        EXPECT_EQ(KDCharacterLoader::readSprite(parseJson(record), nullptr, scratch, nullptr), nullptr) << record;
    }
    // The stage is less strict, as {} is enough for it, but a record that is not an object is
    // refused here too.
    EXPECT_EQ(KDCharacterLoader::readStage(parseJson("[]"), nullptr, scratch, nullptr), nullptr);
}

TEST_F(KDCharacterLoaderTest, LimitsAreInForceWhileTheProgramsAreRead) {
    KDCharacter* sprite = keepCharacter(KDCharacterLoader::readSprite(
        parseJson(R"({"attributes":{"id":"10000001"},"maxblocks":{"a":"1"},)"
                  R"("programs":[{"attributes":{"type":"program"},"program":[{"call":"a"},{"call":"a"}]}]})"),
        nullptr, scratch, nullptr));
    // Counting goes on past the limit: "a" may be used once and is called twice, so the count is
    // 2. A count held at the limit would hide the excess from findExceededLimits.
    EXPECT_EQ(sprite->blockCounts["a"], 2);
}

// Every fixture project survives load-save-load-save byte for byte (in a copy: loading may add files).
TEST_F(KDCharacterLoaderTest, EveryFixtureProjectIsAFixedPointOfLoadAndSave) {
    std::string fixtures = testing_support::sourceDir() + "/tests/data/projects";
    // Checked first because the directory iterator throws on a missing folder.
    ASSERT_TRUE(std::filesystem::is_directory(fixtures));
    int checked = 0;
    // SetUp does not run again between fixtures, so the id counters and the characters list carry
    // over from one project to the next.
    for (const auto& entry : std::filesystem::directory_iterator(fixtures)) {
        if (!entry.is_directory()) continue;
        std::string copy = scratch + "/" + entry.path().filename().string();
        // Without the recursive option subfolders such as include would be left out of the copy.
        std::filesystem::copy(entry.path(), copy, std::filesystem::copy_options::recursive);
        std::string first = loadAndSave(copy);
        // A fixture's "saved.json" holds what its first save must give.
        std::string expected = engine::FileUtils::getInstance()->getStringFromFile(copy + "/saved.json");
        // An empty expectation is skipped, leaving that fixture with the second check alone. The
        // saved file must end in a line break that the serialized text does not have.
        if (!expected.empty()) { EXPECT_EQ(first + "\n", expected) << entry.path(); }
        // The fixture itself need not be in the writer's form: its first save replaces
        // project.json, and the second save must equal that one.
        writeFile(copy + "/project.json", first);
        EXPECT_EQ(loadAndSave(copy), first) << entry.path();
        ++checked;
    }
    // With no project folders the loop would check nothing and the test would still pass.
    EXPECT_GT(checked, 0);
}

}  // namespace
