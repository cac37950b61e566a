// The character record: attributes, palette list, block limits, programs, the export and the library
// character of the include files.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

#include <nlohmann/json.hpp>

#include "foundation/KDJson.h"
#include "model/KDCharacter.h"
#include "model/RecordFixture.h"
#include "support/TestPaths.h"

using namespace model_test;
using nlohmann::json;

namespace {

class KDCharacterRecordsTest : public RecordFixture {
protected:
    // Each call runs a full toJson and so has the effects of a save: at Student level it also
    // stamps the character.
    static json attributesOf(KDCharacter* character) {
        json record = json::object();
        return character->toJson(record, false)["attributes"];
    }
    // Creates the parent folders first, since the stream would fail to open without them and the
    // test would read nothing.
    static void writeFile(const std::string& path, const std::string& text) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path) << text;
    }
};

// The empty lists are written out, while a character without block limits gets no "maxblocks" key
// at all.
TEST_F(KDCharacterRecordsTest, AFreshSpriteWritesEveryListAndItsDefaults) {
    KDCharacter* sprite = fresh(10000003, "");
    json record = json::object();
    EXPECT_EQ(serializeJson(sprite->toJson(record, false)),
              R"({"attributes":{"id":10000003,"manualScale":"1","name":""},"images":[],"instances":[],)"
              R"("programs":[],"showblocks":[],"sounds":[]})");
}

TEST_F(KDCharacterRecordsTest, FlagsReadByTheirOwnRules) {
    struct Case {
        const char* attributes;
        bool noManualMove;
        bool enableCallCounts;
    };
    // noManualMove goes by the numeric value: "2" and "1.5" set it, while "0", a word or a list
    // does not. enableCallCounts wants exactly one, as 1, "1" or true, so "2" sets the first flag
    // but not the second.
    const Case cases[] = {
        {R"({"noManualMove":"2","enableCallCounts":"2"})", true, false},
        {R"({"noManualMove":"1.5","enableCallCounts":1})", true, true},
        {R"({"noManualMove":"0","enableCallCounts":"1"})", false, true},
        {R"({"noManualMove":"x","enableCallCounts":true})", false, true},
        {R"({"noManualMove":[1]})", false, false},
    };
    for (const Case& each : cases) {
        // A new character for each case, so that a flag set by one case cannot pass for the result
        // of the next.
        KDCharacter* cat = fresh();
        cat->readAttributes(parseJson(each.attributes));
        EXPECT_EQ(cat->noManualMove, each.noManualMove) << each.attributes;
        EXPECT_EQ(cat->enableCallCounts, each.enableCallCounts) << each.attributes;
    }
}

// Text is compared with text, so the input is already in the writer's form: sorted keys, flags as
// 1, manualScale and the pickable ids as strings.
TEST_F(KDCharacterRecordsTest, AttributesRoundTrip) {
    const std::string attributes =
        R"({"editorHeight":300,"editorOriginX":1,"editorOriginY":2,"editorPaletX":10,"editorPaletY":20,)"
        R"("editorScale":1.5,"editorScrollX":-3,"editorScrollY":4.25,"editorWidth":400,"enableCallCounts":1,)"
        R"("id":10000001,"invisibleOnPalet":1,"manualPose":1,"manualScale":"3","name":"Cat","noManualMove":1,)"
        R"("noSpriteFrame":1,"pickableCharacters":["3","10000002"],"tag":"hero"})";
    KDCharacter* cat = fresh();
    cat->readAttributes(parseJson(attributes));
    // Stops the test here if no geometry was read, because the next line dereferences it.
    ASSERT_TRUE(cat->editorGeometry);
    EXPECT_FLOAT_EQ(cat->editorGeometry->scrollY, 4.25f);
    EXPECT_EQ(cat->manualScale, 3);
    EXPECT_EQ(serializeJson(attributesOf(cat)), attributes);
}

TEST_F(KDCharacterRecordsTest, EditorGeometryIsReadOnlyInCompleteGroups) {
    KDCharacter* cat = fresh();
    // No group is complete: editorScrollX lacks editorScrollY, and the origin with a width lacks
    // editorHeight. The origin pair is not enough by itself, so no geometry is created.
    cat->readAttributes(parseJson(R"({"editorScrollX":"5","editorOriginX":"1","editorOriginY":"1","editorWidth":"1"})"));
    EXPECT_FALSE(cat->editorGeometry);
    EXPECT_FALSE(attributesOf(cat).contains("editorScrollX"));
    // editorScale is a group of its own and is enough to create the geometry. scrollX is then 0,
    // not the "5" of the incomplete group read before.
    cat->readAttributes(parseJson(R"({"editorScale":"2"})"));
    ASSERT_TRUE(cat->editorGeometry);
    EXPECT_FLOAT_EQ(cat->editorGeometry->scale, 2);
    EXPECT_FLOAT_EQ(cat->editorGeometry->scrollX, 0);
    // JSON has no way to write NaN, so the writer must put 0 in its place.
    cat->editorGeometry->scale = std::numeric_limits<float>::quiet_NaN();
    json written = attributesOf(cat);
    EXPECT_EQ(serializeJson(written["editorScale"]), "0");
    // Once the geometry exists, fields that no record set are written too, here as 0.
    EXPECT_EQ(serializeJson(written["editorPaletX"]), "0");
}

TEST_F(KDCharacterRecordsTest, PickableListsKeepOnlyRealCharacters) {
    KDCharacter* cat = fresh();
    // Zero and negative ids are dropped on writing, so {3, 0, -2} leaves "3", written as text.
    cat->pickableCharacters = {3, 0, -2};
    EXPECT_EQ(serializeJson(attributesOf(cat)["pickableCharacters"]), R"(["3"])");
    cat->pickableCharacters = {0};   // no valid id: written as it reads back, as no list
    EXPECT_FALSE(attributesOf(cat).contains("pickableCharacters"));
    cat->pickableCharacters.clear();
    EXPECT_FALSE(attributesOf(cat).contains("pickableCharacters"));
    // On reading, an object in the list is skipped and text is read up to its first non-digit, so
    // "8x" gives 8.
    cat->readAttributes(parseJson(R"({"pickableCharacters":["7",{"a":1},"8x"]})"));
    EXPECT_EQ(cat->pickableCharacters, (std::vector<int32_t>{7, 8}));
}

// The stamp appears when a student saves or when the record already had one. It is set once: the
// first save at Student level takes the mock time 1700000000, and a later save at 1800000000
// leaves it alone.
TEST_F(KDCharacterRecordsTest, OnlyAStudentsSaveIsStamped) {
    KDCharacter* cat = fresh();
    EXPECT_FALSE(attributesOf(cat).contains("updatedAt"));
    EXPECT_EQ(cat->updatedAt, 0u);
    context.level = KDUserLevel::Student;
    EXPECT_EQ(attributesOf(cat)["updatedAt"], "1700000000");
    Settings::getInstance()->mockTime = 1800000000;
    EXPECT_EQ(attributesOf(cat)["updatedAt"], "1700000000");   // the stamp stays
    KDCharacter* older = fresh();
    // A stamp from the record is kept in place of the current time. This one is above 4294967295,
    // so it would not fit in 32 bits.
    older->readAttributes(parseJson(R"({"updatedAt":"12345678901"})"));
    EXPECT_EQ(attributesOf(older)["updatedAt"], "12345678901");
}

TEST_F(KDCharacterRecordsTest, LimitsAndPaletteList) {
    KDCharacter* cat = load(
        R"([{"attributes":{"blockType":"defineAction","definitionId":"a"}},{"attributes":{"blockType":"defineAction","definitionId":"@c"}}])");
    // Text that is not a number gives a limit of 0, while a value that is a list is dropped, so
    // "c" gets no entry.
    cat->readMaxBlocks(parseJson(R"({"a":"2","b":"lots","c":[1]})"));
    EXPECT_EQ(cat->maxBlocks, (std::map<std::string, int32_t>{{"a", 2}, {"b", 0}}));
    // "c" is matched to the definition "@c" and written back under that id. The unknown name and
    // the number are dropped, and the rest keep the record's order instead of being sorted.
    cat->readShowBlocks(parseJson(R"(["c","missing","a",3])"));
    ASSERT_EQ(cat->showBlocks.size(), 2u);
    json record = json::object();
    cat->toJson(record, false);
    EXPECT_EQ(serializeJson(record["showblocks"]), R"(["@c","a"])");
    EXPECT_EQ(serializeJson(record["maxblocks"]), R"({"a":"2","b":"0"})");
    // Reading replaces the old limits instead of adding to them, so an empty object clears the map
    // and the key is no longer written.
    cat->readMaxBlocks(parseJson("{}"));
    // toJson fills the record it is given, so reusing the old one could leave its "maxblocks" in
    // place.
    record = json::object();
    EXPECT_FALSE(cat->toJson(record, false).contains("maxblocks"));
}

TEST_F(KDCharacterRecordsTest, ExceededLimitsNameTheDefinition) {
    KDCharacter* cat = load(
        R"([{"attributes":{"blockType":"defineAction","definitionId":"A"},"input":[{"type":"inLabel","value":"A"}]},)"
        R"({"attributes":{"blockType":"defineAction","definitionId":"B"},"input":[{"type":"inLabel","value":"B"}]}])");
    cat->maxBlocks = {{"A", 2}, {"B", 5}};
    cat->blockCounts = {{"A", 2}, {"B", 6}};
    // A limit that is just reached is not exceeded: A has 2 of 2 and is left out, B has 6 of 5.
    // The result holds the limit, 5, and not the count.
    EXPECT_EQ(cat->findExceededLimits(), (std::map<std::string, int32_t>{{"B", 5}}));
    // B now has a limit but no count, which is taken as not exceeded.
    cat->blockCounts = {{"A", 2}};
    EXPECT_TRUE(cat->findExceededLimits().empty());
}

TEST_F(KDCharacterRecordsTest, ExportHoldsOnlyOwnDefinitions) {
    KDCharacter* library = fresh(KDCharacter::kLibraryId, "default");
    library->readPrograms(parseJson(R"([{"attributes":{"blockType":"defineAction","definitionId":"lib"}}])"), true);
    // The cat defines "own" and calls "lib" from the library. The export must hold neither the
    // library's definition nor the cat's top-level program, and it gives "own" the group "Motion",
    // which the record did not state.
    KDCharacter* cat = load(R"([{"attributes":{"blockType":"defineAction","definitionId":"own"}},)"
                            R"({"attributes":{"type":"program"},"program":[{"call":"lib"}]}])",
                            library);
    EXPECT_EQ(serializeJson(cat->exportProgramsJson()),
              R"([{"attributes":{"blockType":"defineAction","definitionId":"own","group":"Motion"},"input":[],"program":[]}])");
}

TEST_F(KDCharacterRecordsTest, ProgramsAreWrittenInTheOrderTheyWereRead) {
    // The names are deliberately out of alphabetical order, so programs kept sorted by name would
    // fail the comparison. None of them is defined, and the calls must still be kept.
    const std::string programs =
        R"([{"attributes":{"type":"program"},"program":[{"call":"zebra","callArgs":[]}]},)"
        R"({"attributes":{"type":"program"},"program":[{"call":"apple","callArgs":[]}]},)"
        R"({"attributes":{"type":"program"},"program":[{"call":"mango","callArgs":[]}]}])";
    KDCharacter* cat = load(programs);
    EXPECT_EQ(programsText(cat), programs);
    // Writing must not change the programs, so a second save gives the same text.
    EXPECT_EQ(programsText(cat), programsText(cat));
}

TEST_F(KDCharacterRecordsTest, LibraryCharacterReadsTheProjectIncludesFirst) {
    std::string root = testing_support::scratchDir();
    // default.json is found under this directory, although the path passed to createFromIncludes
    // is the project's include folder.
    context.directory = root + "/user";
    writeFile(root + "/user/include/default.json",
              R"([{"attributes":{"blockType":"defineAction","definitionId":"x"},"input":[{"type":"inLabel","value":"from default"}]},)"
              R"({"attributes":{"blockType":"defineAction","definitionId":"y"},"input":[{"type":"inLabel","value":"y"}]},)"
              R"({"attributes":{"type":"program"},"program":[{"call":"y"}]}])");
    // mine.json is not among the names passed in, yet its "x" must win over the one in
    // default.json: the project's folder is read without being asked by name, and the first
    // definition read stays.
    writeFile(root + "/project/include/mine.json",
              R"([{"attributes":{"blockType":"defineAction","definitionId":"x"},"input":[{"type":"inLabel","value":"from project"}]}])");
    // One file does not parse and the next holds an object instead of a list. Neither may stop the
    // other files from loading.
    writeFile(root + "/project/include/broken.json", "[{");
    writeFile(root + "/project/include/object.json", R"({"attributes":{}})");

    KDCharacter* library = KDCharacter::createFromIncludes({"default"}, root + "/project/include/");
    ASSERT_NE(library, nullptr);
    library->retain();
    characters.push_back(library);
    EXPECT_EQ(library->getId(), KDCharacter::kLibraryId);
    EXPECT_EQ(library->getName(), "default");
    EXPECT_EQ(library->findDefinition("x")->inputs->text, "from project");
    // Definitions from the include files get hide level 2, and the top-level program that came
    // with them gets 3.
    EXPECT_EQ(library->findDefinition("y")->hideLevel, 2);
    EXPECT_TRUE(library->findDefinition("y")->included);
    ASSERT_EQ(topProgramCount(library), 1u);
    EXPECT_EQ(topProgram(library)->hideLevel, 3);
    // "x" has no program in either file. Its body still exists, but nothing follows its first
    // block.
    EXPECT_EQ(library->findFunctionBody("x")->next, nullptr);
    // With no names and no folder there is no library at all, so callers get null and not an empty
    // character.
    EXPECT_EQ(KDCharacter::createFromIncludes({}, ""), nullptr);

    // Merged into a sprite, the library's blocks are not written with the sprite.
    KDCharacter* cat = load("[]", library);
    EXPECT_EQ(programsText(cat), "[]");
}

}  // namespace
