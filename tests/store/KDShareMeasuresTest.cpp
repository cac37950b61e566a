/*
 * Checks the measures taken of a project's programs: how many blocks can run, which operations
 * they use, and how far a remix has moved from its source. The helpers build sprites and documents
 * as JSON text, which is parsed and handed to KDShareMeasures. Fingerprints, which are hashes of a
 * program's normalized text, link the parts: they are tested alone, then collected over a whole
 * document, and the last tests write documents to project folders and have the manager compare
 * them. Those last tests also fix the order in which the source of a remix is looked for.
 */
#include "store/KDProjectPaths.h"
#include "store/KDShareMeasures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "StoreFixture.h"
#include "foundation/KDJson.h"
#include "store/KDProjectDatabase.h"
#include "store/KDProjectManager.h"
#include "store/KDProjectRef.h"

namespace {

// A sprite of one program whose blocks are the calls, in order.
std::string spriteOf(const std::string& calls, const std::string& spriteAttributes = "{}",
                     const std::string& programAttributes = "{}") {
    // The calls are pasted in as raw JSON, so a case can pass items that are not blocks, or "" for
    // a program without any. Both attributes default to an empty object rather than being left
    // out, because the block count gives 0 where they are missing.
    return R"({"attributes":)" + spriteAttributes + R"(,"programs":[{"attributes":)" + programAttributes +
           R"(,"program":[)" + calls + "]}]}";
}

std::set<std::string> callsOf(const std::string& spriteText) {
    std::set<std::string> calls;
    KDShareMeasures::collectProgramCalls(parseJson(spriteText), calls);
    return calls;
}

std::vector<uint64_t> fingerprintsOf(const std::string& spriteText) {
    std::vector<uint64_t> fingerprints;
    KDShareMeasures::fingerprintPrograms(parseJson(spriteText), fingerprints);
    return fingerprints;
}

// A program started by the start event that says the word.
std::string programSaying(const std::string& word) {
    // Two words give programs that differ in one argument and so in their fingerprints. The word
    // is not escaped, so it must not hold quotes or backslashes.
    return R"({"attributes":{},"program":[{"call":"~onStart"},{"call":"@say","args":[")" + word + R"("]}]})";
}

// A document whose background holds one program per word (a word twice gives the program twice).
std::string documentSaying(const std::vector<std::string>& words) {
    std::string programs;
    for (const std::string& word : words) programs += (programs.empty() ? "" : ",") + programSaying(word);
    return R"({"attributes":{},"background":{"attributes":{},"programs":[)" + programs + R"(]},"characters":[]})";
}

}  // namespace

TEST(ProjectManagerMeasures, HashesTheBytesAsThePublishedFnv1a) {
    struct Case { const char* bytes; uint64_t hash; };
    // Empty input gives the offset basis of 64-bit FNV-1a unchanged, since no byte is mixed in.
    for (const Case& c : {Case{"", 0xcbf29ce484222325ull}, Case{"a", 0xaf63dc4c8601ec8cull},
                          Case{"foobar", 0x85944171f73967e8ull}}) {
        EXPECT_EQ(KDShareMeasures::hashFnv1a(c.bytes), c.hash) << c.bytes;
    }
}

TEST(ProjectManagerMeasures, CountsTheTopLevelBlocksOfProgramsThatAnEventStarts) {
    const std::string two = R"({"call":"@forward"},{"call":"@turn"})";
    struct Case { std::string sprite; int32_t count; };
    // The starting event counts as a block, but only with another behind it: alone it gives 0,
    // with two more it gives 3. Nested children are not counted, so the say with two turns inside
    // gives 2. Attributes hide a program when their value is other than "0". In the sprite of four
    // programs the hidden one and the one without attributes add nothing, which leaves 2 + 3 = 5.
    const std::vector<Case> cases = {
        {spriteOf(R"({"call":"~onStart"})"), 0},
        {spriteOf(R"({"call":"~onStart"},)" + two), 3},
        {spriteOf(R"({"call":"~onTap"},{"call":"@say"})"), 2},
        {spriteOf(R"({"call":"@forward"},{"call":"@say"})"), 0},
        {spriteOf(R"({"call":"~define"},{"call":"@say"})"), 0},
        {spriteOf(R"("~onStart",{"call":"@say"})"), 0},
        {spriteOf(R"({"call":{"text":"~onStart"}},{"call":"@say"})"), 0},
        {spriteOf(R"({"call":"~onStart"},{"call":"@say","children":[{"call":"@turn"},{"call":"@turn"}]})"), 2},
        {spriteOf(R"({"call":"~onStart"},)" + two, R"({"invisibleOnPalet":"0"})"), 3},
        {spriteOf(R"({"call":"~onStart"},)" + two, R"({"invisibleOnPalet":"1"})"), 0},
        {spriteOf(R"({"call":"~onStart"},)" + two, R"({"invisibleOnPalet":"2"})"), 0},
        {spriteOf(R"({"call":"~onStart"},)" + two, "{}", R"({"hideLevel":"0"})"), 3},
        {spriteOf(R"({"call":"~onStart"},)" + two, "{}", R"({"hideLevel":"1"})"), 0},
        {R"({"attributes":{},"programs":[{"attributes":{},"program":[{"call":"~onStart"},{"call":"@a"}]},
            {"attributes":{"hideLevel":"1"},"program":[{"call":"~onStart"},{"call":"@a"}]},
            {"program":[{"call":"~onStart"},{"call":"@a"}]},
            {"attributes":{},"program":[{"call":"~onKeyPressed:space"},{"call":"@a"},{"call":"@b"}]}]})",
         5},
        {R"({"programs":[{"attributes":{},"program":[{"call":"~onStart"},{"call":"@a"}]}]})", 0},
        {R"({"attributes":{},"programs":{"attributes":{},"program":[{"call":"~onStart"},{"call":"@a"}]}})", 0},
        {R"([{"attributes":{},"programs":[]}])", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(KDShareMeasures::countRunnablePrograms(parseJson(c.sprite)), c.count) << c.sprite;
}

TEST(ProjectManagerMeasures, CollectsTheOperationsOfTheProgramsThatRun) {
    struct Case { std::string sprite; std::set<std::string> calls; };
    // The "@" is dropped from a name, and a name without a prefix is kept as it is, even an empty
    // one. Blocks with "~" are not collected but their children are, so ~repeat is missing while
    // turn and sleep are there. A block without a call is walked the same way, which is how "rest"
    // gets in; children that are not an array are passed over.
    const std::vector<Case> cases = {
        {spriteOf(R"({"call":"~onStart"},{"call":"@say"},{"call":"@forward"})"), {"say", "forward"}},
        {spriteOf(R"({"call":"~onStart"},{"call":"~repeat","children":[{"call":"@turn","children":[{"call":"@sleep"}]}]})"),
         {"turn", "sleep"}},
        {spriteOf(R"({"call":"~onTap"},{"call":"playSound"},{"call":""},{"children":[{"call":"@rest"}]},"@dialog",7)"),
         {"playSound", "", "rest"}},
        {spriteOf(R"({"call":"~onStart"},{"call":"@say","children":{"call":"@forward"}})"), {"say"}},
        {spriteOf(R"({"call":"@forward"},{"call":"@say"})"), {}},
        {spriteOf(R"({"call":"~onStart"})"), {}},
        {spriteOf(R"({"call":"~onStart"},{"call":"@say"})", "{}", R"({"hideLevel":"3"})"), {}},
        {spriteOf(R"({"call":"~onStart"},{"call":"@say"})", R"({"invisibleOnPalet":"1"})"), {}},
    };
    for (const Case& c : cases) EXPECT_EQ(callsOf(c.sprite), c.calls) << c.sprite;

    std::set<std::string> calls = {"kept"};
    // Called directly, the collector asks for no starting event and adds to the set it is given.
    // The lone object in the next call is no array of blocks and adds nothing.
    KDShareMeasures::collectBlockCalls(parseJson(R"([{"call":"@say"},{"call":"~onStart"}])"), calls);
    KDShareMeasures::collectBlockCalls(parseJson(R"({"call":"@forward"})"), calls);
    EXPECT_EQ(calls, (std::set<std::string>{"kept", "say"}));
}

TEST(ProjectManagerMeasures, AFingerprintIsTheHashOfTheCompactProgramWithoutEmptyArrays) {
    // Keys are sorted and members holding an empty array are dropped, so "children" goes and
    // {"list":[]} becomes {}. The bare [] inside args is an element, not a member, and stays.
    const std::vector<uint64_t> fingerprints = fingerprintsOf(
        spriteOf(R"({"z":"1","call":"~onStart","children":[],"args":[{"list":[]},[]]},{"call":"@say"})"));
    ASSERT_EQ(fingerprints.size(), 1u);
    EXPECT_EQ(fingerprints[0],
              KDShareMeasures::hashFnv1a(R"([{"args":[{},[]],"call":"~onStart","z":"1"},{"call":"@say"}])"));
}

TEST(ProjectManagerMeasures, FingerprintsFollowWhatTheProgramDoesNotHowItIsWritten) {
    const std::string base = R"({"call":"~onStart"},{"call":"@say","args":["hi"]})";
    struct Case { std::string program; bool same; };
    // Key order and empty array members make no difference, but what they leave behind can: in the
    // third row "inputs" remains as {}, which the base does not have. The last row differs because
    // an empty array among the arguments is kept, as dropping it would change their number.
    const std::vector<Case> cases = {
        {R"({"call":"~onStart"},{"args":["hi"],"call":"@say"})", true},
        {R"({"call":"~onStart","children":[]},{"call":"@say","args":["hi"],"children":[]})", true},
        {R"({"call":"~onStart","elses":[]},{"call":"@say","args":["hi"],"inputs":{"list":[]}})", false},
        {R"({"call":"~onStart"},{"call":"@say","args":["ho"]})", false},
        {R"({"call":"~onStart"},{"call":"@say","args":["hi"]},{"call":"@say","args":["hi"]})", false},
        {R"({"call":"~onStart"},{"call":"@say","args":["hi"],"children":[{"call":"@turn"}]})", false},
        {R"({"call":"~onStart"},{"call":"@say","args":["hi",[]]})", false},
    };
    const std::vector<uint64_t> expected = fingerprintsOf(spriteOf(base));
    ASSERT_EQ(expected.size(), 1u);
    for (const Case& c : cases) {
        const std::vector<uint64_t> fingerprints = fingerprintsOf(spriteOf(c.program));
        // Stops the test before the index below would read from an empty vector.
        ASSERT_EQ(fingerprints.size(), 1u) << c.program;
        EXPECT_EQ(fingerprints[0] == expected[0], c.same) << c.program;
    }
}

TEST(ProjectManagerMeasures, RemovesEmptyArrayMembersAtAnyDepth) {
    nlohmann::json value = parseJson(
        R"({"a":[],"b":{"c":[],"d":[{"e":[],"f":"1"},[]]},"g":[[]],"h":"","i":{}})");
    // Works in place. Only empty arrays that are members of an object go; those inside an array,
    // empty strings and empty objects stay.
    KDShareMeasures::removeEmptyArrays(value);
    EXPECT_EQ(serializeJson(value), R"({"b":{"d":[{"f":"1"},[]]},"g":[[]],"h":"","i":{}})");
}

TEST(ProjectManagerMeasures, FingerprintsTheVisibleProgramsThatStartWithAReservedBlockOrTakeInputs) {
    const std::string start = R"({"call":"~onStart"},{"call":"@say"})";
    struct Case { std::string sprite; size_t count; };
    // The rule is not that of the block count. A lone event and a ~define program qualify, and
    // missing attributes do no harm, but the mere presence of invisibleOnPalet or hideLevel
    // excludes a program, even with "0". In the long row the three are the ~onTap program and the
    // two that have both an input object and a program array.
    const std::vector<Case> cases = {
        {spriteOf(start), 1},
        {spriteOf(R"({"call":"~onStart"})"), 1},
        {spriteOf(R"({"call":"~define"},{"call":"@say"})"), 1},
        {spriteOf(R"({"call":"@forward"},{"call":"@say"})"), 0},
        {spriteOf(""), 0},
        {spriteOf(start, R"({"invisibleOnPalet":"0"})"), 0},
        {spriteOf(start, R"({"other":"1"})"), 1},
        {spriteOf(start, "{}", R"({"hideLevel":"0"})"), 0},
        {R"({"programs":[{"program":[{"call":"~onTap"}]},{"input":{},"program":[]},{"input":"x","program":[]},
            {"input":{},"program":[{"call":"@forward"}]},{"input":{}},"program",{"program":{"call":"~onTap"}}]})",
         3},
        {R"({"attributes":{},"programs":{"program":[{"call":"~onTap"}]}})", 0},
        {R"([{"programs":[{"program":[{"call":"~onTap"}]}]}])", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(fingerprintsOf(c.sprite).size(), c.count) << c.sprite;
}

TEST(ProjectManagerMeasures, CollectsTheSortedFingerprintsOfTheBackgroundAndEveryCharacter) {
    const std::string a = spriteOf(R"({"call":"~onStart"},{"call":"@say"})");
    const std::string b = spriteOf(R"({"call":"~onTap"},{"call":"@turn"})");
    const std::string c = spriteOf(R"({"call":"~onStart"},{"call":"@forward"})");
    const std::vector<uint64_t> fingerprints =
        KDShareMeasures::collectProgramFingerprints(R"({"background":)" + a + R"(,"characters":[)" + b + "," + c +
                                                     R"(,"x",[]]})");
    std::vector<uint64_t> expected;
    for (const std::string& sprite : {a, b, c}) {
        for (uint64_t fingerprint : fingerprintsOf(sprite)) expected.push_back(fingerprint);
    }
    // The collected list is sorted as a whole, not sprite by sprite, so the expected one must be
    // too. The "x" and [] among the characters add nothing.
    std::sort(expected.begin(), expected.end());
    ASSERT_EQ(expected.size(), 3u);
    EXPECT_EQ(fingerprints, expected);

    // Text that is empty, cut off or of the wrong shape gives an empty list instead of an error.
    for (const char* text : {"", "[1,2]", "{\"background\":", R"({"background":[],"characters":{}})"}) {
        EXPECT_TRUE(KDShareMeasures::collectProgramFingerprints(text).empty()) << text;
    }
}

namespace {

class ProjectManagerChangeTest : public store_test::StoreFixture {
protected:
    // The own work 20000001, a remix of the source.
    KDProjectRef* remixOf(int32_t originalId) {
        KDProjectRef* record = KDProjectRef::create(20000001);
        record->originalProjectId = originalId;
        return record;
    }
    std::string ownFolder() { return KDProjectPaths::getProjectDirectory(20000001, "projects"); }
};

}  // namespace

TEST_F(ProjectManagerChangeTest, MeasuresHowManyProgramsTheRemixChanged) {
    struct Case { std::vector<std::string> own; std::vector<std::string> source; double change; };
    // Where both sides have programs, the rows fit the larger count minus the shared programs,
    // divided by the smaller count: (4 - 3) / 4 = 0.25, (8 - 4) / 4 = 1.0, and (4 - 1) / 1 = 3.0,
    // so the result can pass 1. Repeats count one by one: a, a, b against a, b shares two and
    // gives (3 - 2) / 2 = 0.5. One empty side gives 1.0, two give 0.0.
    const std::vector<Case> cases = {
        {{"a", "b", "c", "d"}, {"a", "b", "c", "d"}, 0.0},
        {{"a", "b", "c", "e"}, {"a", "b", "c", "d"}, 0.25},
        {{"a", "b", "c", "d", "e", "f", "g", "h"}, {"a", "b", "c", "d"}, 1.0},
        {{"a", "b"}, {"c", "d"}, 1.0},
        {{"a"}, {"a", "b", "c", "d"}, 3.0},
        {{"a", "a", "b"}, {"a", "b"}, 0.5},
        {{"a", "b"}, {"a", "a", "b"}, 0.5},
        {{}, {"a", "b"}, 1.0},
        {{"a"}, {}, 1.0},
        {{}, {}, 0.0},
    };
    for (const Case& c : cases) {
        makeProject(20000001, "projects", documentSaying(c.own));
        makeProject(30000005, "works", documentSaying(c.source));
        EXPECT_DOUBLE_EQ(manager->compareWithOriginal(remixOf(30000005)), c.change)
            << c.own.size() << " own, " << c.source.size() << " in the source";
    }
}

TEST_F(ProjectManagerChangeTest, AProjectOfTheUsersOwnCountsAsWhollyChangedWithoutReadingAFile) {
    // This test writes no project, so the 1.0 cannot come from a comparison. 30000000 still falls
    // on this side, while 30000005 above is compared.
    for (int32_t original : {0, -4, 20000000, 20000002, 29999999, 30000000}) {
        EXPECT_DOUBLE_EQ(manager->compareWithOriginal(remixOf(original)), 1.0) << original;
    }
}

TEST_F(ProjectManagerChangeTest, ComparesWithTheSourceWhereItsListKeepsItElseWithTheCopiesBeside) {
    const std::string changed = documentSaying({"a", "b", "c", "e"});
    const std::string source = documentSaying({"a", "b", "c", "d"});
    const std::string unrelated = documentSaying({"w", "x", "y", "z"});
    // Ties the lesson's id to the selector "course1", whose folder receives the source below.
    KDProjectDatabase::Project lesson;
    lesson.id = 10000100;
    lesson.name = "lesson";
    lesson.selector_id = manager->projectDatabase->ensureSelectorId("course1");
    ASSERT_TRUE(manager->projectDatabase->insertProject(lesson));

    // A lesson's folder first, then the copy made at the remix, then the backup.
    makeProject(20000001, "projects", changed);
    makeProject(10000100, "course1", source);
    write(ownFolder() + "/project_original.json", unrelated);
    write(ownFolder() + "/project_backup.json", unrelated);
    // One program of four differs from the lesson's folder; had either unrelated copy been read,
    // the result would be 1.0.
    EXPECT_DOUBLE_EQ(manager->compareWithOriginal(remixOf(10000100)), 0.25);
    // No folder was made for 30000009, so the comparison turns to the copies beside the work,
    // which share nothing with it.
    EXPECT_DOUBLE_EQ(manager->compareWithOriginal(remixOf(30000009)), 1.0);

    write(ownFolder() + "/project_original.json", source);
    // The backup is still unrelated here, so 0.25 shows that project_original.json is taken before
    // it.
    EXPECT_DOUBLE_EQ(manager->compareWithOriginal(remixOf(30000009)), 0.25);
    KDFileUtils::removePath(ownFolder() + "/project_original.json");
    write(ownFolder() + "/project_backup.json", documentSaying({"a", "b", "c", "e"}));
    EXPECT_DOUBLE_EQ(manager->compareWithOriginal(remixOf(30000009)), 0.0);

    KDFileUtils::removePath(ownFolder() + "/project_backup.json");
    // With no source left to read, the result is 0.0, not the 1.0 of a user's own project.
    EXPECT_DOUBLE_EQ(manager->compareWithOriginal(remixOf(30000009)), 0.0);
    KDFileUtils::removePath(ownFolder() + "/project.json");
    // The lesson's source is still in place, but without the work's own document the result is 0.0
    // as well.
    EXPECT_DOUBLE_EQ(manager->compareWithOriginal(remixOf(10000100)), 0.0);
}
