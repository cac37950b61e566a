// The program editor's project document: loading failures, the attribute rules of the readers and the
// writer, the form of the written text, unknown members kept, saving only what changed, and what the
// document hands to the signed-in user: the saved record to the store, the user settings, the backup of
// a school project.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include <nlohmann/json.hpp>

#include "editor/KDOpenProjectRequests.h"
#include "editor/KDProgramEditorFixture.h"
#include "editor/KDProjectDocument.h"
#include "editor/KDRunControl.h"
#include "foundation/KDJson.h"
#include "foundation/KDReferenceText.h"
#include "foundation/Settings.h"
#include "model/KDPoseImage.h"
#include "services/KDUser.h"
#include "store/KDProjectDatabase.h"
#include "store/KDProjectManager.h"
#include "store/KDProjectPaths.h"
#include "support/TestAppContext.h"

using editor_test::KDProgramEditorFixture;
using nlohmann::json;

namespace {

// The helpers here look at the disk and at the writer's output rather than at the editor's fields,
// so a test can compare what is stored, or would be stored, with what the document holds in
// memory.
class KDProgramEditorDocumentTest : public KDProgramEditorFixture {
protected:
    // The folder's files and their contents, to show that a step changed nothing on disk.
    std::map<std::string, std::string> folderContents(const std::string& root) const {
        // A root that does not exist gives an empty map, because recursive_directory_iterator
        // would throw on it. A folder that is missing both before and after a step therefore
        // compares as unchanged.
        std::map<std::string, std::string> contents;
        if (!std::filesystem::exists(root)) return contents;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
            // Folders are recorded too, with "/" as their content, so creating even an empty
            // folder makes the two maps differ.
            contents[entry.path().string()] = entry.is_regular_file() ? KDFileUtils::getStringFromFile(entry.path()) : "/";
        }
        return contents;
    }

    // Parses the text the writer returns, not the file, so changes that were not saved show up as
    // well. If the writer left the attributes member out, the result would be null, and contains()
    // on null is false.
    json writtenAttributes() { return json::parse(editor->writeProjectJson())["attributes"]; }
    static std::string fileTextAt(const std::string& path) { return KDFileUtils::getStringFromFile(path); }
};

// A separate 64-bit FNV-1a, so that the document's hash is checked against a second calculation
// and not against itself. Empty text gives the starting value 14695981039346656037.
uint64_t fnv1a(const std::string& text) {
    uint64_t hash = 14695981039346656037ull;
    // The byte is mixed in before the multiplication, which is what makes this FNV-1a and not
    // FNV-1; the product wraps modulo 2^64. Reading the text as unsigned char keeps bytes above
    // 127 from being sign-extended into the upper bits.
    for (unsigned char byte : text) hash = (hash ^ byte) * 1099511628211ull;
    return hash;
}

// The folder is built by hand and loaded with reopen(), since open() takes a document's text and
// could not stand for a missing document.
TEST_F(KDProgramEditorDocumentTest, LoadingFailuresAreReportedAndChangeNothingOnDisk) {
    struct Case {
        const char* document;   // null: no document at all
        bool library;
        const char* error;
    };
    // A missing file and an empty file have errors of their own, while "[]", which is valid JSON
    // but not an object, shares its error with text that is cut off. In the last case the document
    // is sound and the lack of the library alone stops the load.
    for (const Case& c : {Case{nullptr, true, "project not found"}, Case{"", true, "project is empty"},
                          Case{"[]", true, "project is null"}, Case{"{\"characters\":[", true, "project is null"},
                          Case{R"({"attributes":{},"characters":[]})", false, "project has no library"}}) {
        SCOPED_TRACE(c.document ? c.document : "(none)");
        // Starting from no folder matters for the last case: the library file written for the case
        // before it would otherwise still be there, and the load would not miss it.
        std::filesystem::remove_all(folder);
        if (c.library) testing_support::writeFile(folder + "/include/runtime.json", runtime_test::kLibrary);
        if (c.document) testing_support::writeFile(documentPath, c.document);
        // Taken before the load and compared after the refused save and the stop, so one
        // comparison covers these three steps.
        std::map<std::string, std::string> before = folderContents(folder);
        reopen();
        EXPECT_FALSE(loaded);
        EXPECT_EQ(editor->getLoadError(), c.error);
        EXPECT_FALSE(editor->saveProject());
        editor->stopPrograms();
        EXPECT_EQ(folderContents(folder), before);
    }
}

// An object without members loads with a warning, unlike "[]" above, which fails. Saving is then
// refused because there is no character, so the file keeps its two bytes.
TEST_F(KDProgramEditorDocumentTest, ADocumentWithoutCharactersOpensEmptyAndIsNeverWritten) {
    // Capturing starts before open(), as the first expected message is logged during the load.
    captureLog();
    open("{}");
    EXPECT_TRUE(loaded);
    EXPECT_TRUE(logged("project has no character"));
    EXPECT_EQ(editor->document().backgroundCharacter(), nullptr);
    EXPECT_FALSE(editor->saveProject());
    EXPECT_TRUE(logged("ignore saveProject for empty project"));
    EXPECT_EQ(fileText(), "{}");
}

TEST_F(KDProgramEditorDocumentTest, AttributesFollowTheirReadAndWriteRules) {
    // The values come as numbers, strings and booleans on purpose: the reader takes several forms,
    // and the form written back depends on the attribute. For example, star is read as the number
    // 3 and written as "3", while tapBlockToPlay is read as "2" and written as the number 2.
    open(document("[]", R"({"star":3,"cameraEnabled":0,"recorderEnabled":-1,"maxInstances":"99",)"
                        R"("hiddenMessagePrefix":"#","include":["lib","default","lib",{}],"tapBlockToPlay":"2",)"
                        R"("gridSize":20,"resetInstancesOnStop":true,"scrapped":"0","lesson":"4","compatMode":"0",)"
                        R"("showblocks":["playSound","nextPose"],"description":"A cat","lock":"0"})"));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(editor->document().attributes().star, 3);
    // Four entries become two: the second "lib" is a duplicate, the {} is not a string, and the
    // rest comes out sorted, so "default" precedes "lib" although it was listed after it.
    EXPECT_EQ(editor->document().includes(), (std::vector<std::string>{"default", "lib"}));
    EXPECT_EQ(editor->document().attributes().tapBlockToPlay, 2);
    EXPECT_TRUE(editor->document().attributes().resetInstancesOnStop);
    EXPECT_TRUE(editor->document().showBlocksHasSound());
    EXPECT_TRUE(editor->document().showBlocksHasPose());
    EXPECT_TRUE(editor->document().attributes().isLesson);
    // One attribute has two effects: "lesson":"4" makes the document a lesson and also puts the
    // number 4 into the project's record.
    EXPECT_EQ(editor->getProjectRef()->lesson, 4);
    EXPECT_FALSE(editor->run().snapshots().empty());   // a project reset on stop keeps the loaded stage

    json attributes = writtenAttributes();
    EXPECT_EQ(attributes["star"], "3");
    EXPECT_EQ(attributes["cameraEnabled"], 0);
    // Absence is tested with contains(), because operator[] on a missing key of a non-const json
    // would insert a null member. The value -1 counts as unset here, whereas cameraEnabled with 0
    // is a real setting and is written.
    EXPECT_FALSE(attributes.contains("recorderEnabled"));
    EXPECT_EQ(attributes["maxInstances"], "99");
    EXPECT_EQ(attributes["hiddenMessagePrefix"], "#");
    EXPECT_EQ(attributes["include"], json::parse(R"(["default","lib"])"));
    EXPECT_EQ(attributes["tapBlockToPlay"], 2);
    EXPECT_EQ(attributes["gridSize"], 20);
    EXPECT_EQ(attributes["resetInstancesOnStop"], "1");
    EXPECT_EQ(attributes["lesson"], "4");
    EXPECT_EQ(attributes["description"], "A cat");
    EXPECT_EQ(attributes["showblocks"], json::parse(R"(["playSound","nextPose"])"));
    // The first two were in the document with the value "0" and are dropped on writing; the other
    // three were not given, and the writer must not invent them.
    for (const char* absent : {"scrapped", "compatMode", "canScrap", "noThumbnailUpdate", "watermark"}) {
        EXPECT_FALSE(attributes.contains(absent)) << absent;
    }

    // Defaults are not written.
    open(document("[]", R"({"maxInstances":"100","hiddenMessagePrefix":".","cameraEnabled":"-1"})"));
    attributes = writtenAttributes();
    for (const char* absent : {"maxInstances", "hiddenMessagePrefix", "cameraEnabled", "star", "lesson"}) {
        EXPECT_FALSE(attributes.contains(absent)) << absent;
    }
}

TEST_F(KDProgramEditorDocumentTest, ScrapAndNameFollowTheRecord) {
    struct Case {
        int32_t contentKind;
        const char* canScrap;   // the document's member
        const char* written;    // null: absent
    };
    // The records point to this one object, so setting its type before open() is enough to change
    // the kind that the loader and the writer see.
    Settings::Content content;   // the catalogue entry of every record below
    // The document's own canScrap wins when it is present, as "0" on a sample and "1" on the
    // user's own project show. Without it the kind decides: a sample gets "1", a school project
    // "0", and a project of the user's own gets no member at all.
    for (const Case& c : {Case{Settings::MINE, nullptr, nullptr},
                          Case{Settings::SAMPLE, "0", "0"},
                          Case{Settings::SAMPLE, nullptr, "1"},
                          Case{Settings::SCHOOL, nullptr, "0"},
                          Case{Settings::MINE, "1", "1"}}) {
        SCOPED_TRACE(c.contentKind);
        content.type = c.contentKind;
        KDProjectRef* record = KDProjectRef::create(20000001);
        record->content = &content;
        open(document("[]", c.canScrap ? std::string(R"({"canScrap":")") + c.canScrap + "\"}" : "{}"), record);
        json attributes = writtenAttributes();
        if (c.written) {
            EXPECT_EQ(attributes["canScrap"], c.written);
        } else {
            EXPECT_FALSE(attributes.contains("canScrap"));
        }
    }

    // A record that has a name keeps it; an unnamed one takes the document's.
    KDProjectRef* named = KDProjectRef::create(0);
    // The document gives its name as a plain string, the record as a map by language. The written
    // name is an object with the record's "Mine", so the document's name is ignored and not merged
    // in.
    named->names["en"] = "Mine";
    open(document("[]", R"({"name":"Theirs"})"), named);
    EXPECT_EQ(writtenAttributes()["name"], json::parse(R"({"en":"Mine"})"));
    // Opened without naming a record, the document's name is taken whole: both languages come
    // back, not just one of them.
    open(document("[]", R"({"name":{"en":"Theirs","ja":"Sore"}})"));
    EXPECT_EQ(writtenAttributes()["name"], json::parse(R"({"en":"Theirs","ja":"Sore"})"));
}

TEST_F(KDProgramEditorDocumentTest, MoviesAreWrittenBackAsTheyWereRead) {
    open(R"({"attributes":{},"characters":[],"background":{"attributes":{"id":"1"}},)"
         R"("movies":["https://example.org/a.mp4","help/b.png",[]]})");
    // A web address is kept as it is, a relative name gets the prefix "custom/", and the empty
    // array is skipped because it is not a string. The writer has to take the prefix off again, or
    // "help/b.png" would gain another "custom/" with each save and reload.
    EXPECT_EQ(editor->document().movies(), (std::vector<std::string>{"https://example.org/a.mp4", "custom/help/b.png"}));
    EXPECT_EQ(json::parse(editor->writeProjectJson())["movies"],
              json::parse(R"(["https://example.org/a.mp4","help/b.png"])"));
}

TEST_F(KDProgramEditorDocumentTest, TheWrittenTextIsCompactSortedAndKeepsUnknownMembers) {
    open(document(R"([)" + program("~onStart", R"({"call":"@record","callArgs":["a"]})") + "," +
                  program("~go", R"({"call":"@record","callArgs":["b"]})") + "]",
                  R"({"originalProjectId":12,"start_at":"2026-01-05","assignmentId":7,"submissionState":"sent",)"
                  R"("showVAList":"1","allowPeel":true,"weight":2.0})"));
    // Unknown top-level members survive too.
    json withExtra = json::parse(fileText());
    // The text is dumped with an indent of two, so the file on disk is not compact and the compact
    // form checked below must come from the writer.
    withExtra["assignment"] = json::parse(R"({"teacher":"T","due":1.5})");
    open(withExtra.dump(2));
    ASSERT_TRUE(loaded);

    std::string text = editor->writeProjectJson();
    // nlohmann's json keeps object members sorted by key, and dump() without an argument adds no
    // white space. Parsing and dumping again therefore returns the same bytes just when the
    // writer's text already had that form.
    EXPECT_EQ(json::parse(text).dump(), text);   // compact, keys in byte order, integral numbers plain
    // Comparing with dump() cannot catch a number written as 2.0, since that would be dumped as
    // 2.0 again. The search string is 10 characters long, 8 for the quoted name, then the colon
    // and the 2, so text[weight + 10] is the character right after the 2 and must not be a point.
    size_t weight = text.find(R"("weight":2)");
    ASSERT_NE(weight, std::string::npos);
    EXPECT_NE(text[weight + 10], '.');
    json written = json::parse(text);
    EXPECT_EQ(written["assignment"], json::parse(R"({"teacher":"T","due":1.5})"));
    json attributes = written["attributes"];
    EXPECT_EQ(attributes["originalProjectId"], 12);
    EXPECT_EQ(attributes["start_at"], "2026-01-05");
    EXPECT_EQ(attributes["assignmentId"], 7);
    EXPECT_EQ(attributes["submissionState"], "sent");
    EXPECT_FALSE(attributes.contains("showVAList"));   // a user setting, not the project's
    EXPECT_EQ(attributes["allowPeel"], true);

    // Saving, reopening and saving again gives the same bytes, programs and instances in creation order.
    editor->document().attributes().star = 1;
    ASSERT_TRUE(editor->saveProject());
    std::string first = fileText();
    EXPECT_EQ(first, editor->writeProjectJson());
    reopen();
    EXPECT_EQ(editor->writeProjectJson(), first);
    EXPECT_FALSE(editor->saveProject());
    EXPECT_EQ(fileText(), first);
    // The quoted arguments "a" and "b" mark the two programs, so their positions in the text show
    // that the first one created is written first.
    EXPECT_LT(first.find("\"a\""), first.find("\"b\""));
}

TEST_F(KDProgramEditorDocumentTest, ASavedDocumentMeansWhatItDidAndASecondSaveGivesTheSameBytes) {
    // No pinch scaling, a definition whose group name is unknown, and a pickable list of no valid id.
    open(R"({"attributes":{},"background":{"attributes":{"id":"1"}},"characters":[)"
         R"({"attributes":{"id":"10000001","name":"Cat","manualScale":"0","pickableCharacters":["x"]},)"
         R"("images":[{"id":"10000001","sizeX":"40","sizeY":"30"}],)"
         R"("programs":[{"attributes":{"blockType":"defineAction","definitionId":"@hop","group":"no such group"},)"
         R"("input":[{"type":"inLabel","value":"hop"}]}],)"
         R"("instances":[{"x":"10","y":"20","z":"3"}]}]})");
    ASSERT_TRUE(loaded);
    const std::string first = editor->writeProjectJson();
    // Written directly to the file, because saveProject() would refuse a document that has not
    // changed since it was opened.
    testing_support::writeFile(documentPath, first);
    reopen();
    KDCharacter* cat = editor->findCharacter(10000001);
    ASSERT_NE(cat, nullptr);
    // Checked on the reopened character, so the zero has to survive both the writer and the reader
    // and must not be mistaken for a missing setting.
    EXPECT_EQ(cat->manualScale, 0);
    EXPECT_EQ(editor->writeProjectJson(), first);
}

TEST_F(KDProgramEditorDocumentTest, SavingWritesOnlyWhatChanged) {
    captureLog();
    open(document("[]"));
    std::string original = fileText();
    // Right after loading both hashes are equal. A save moves lastSavedHash and leaves loadedHash
    // alone, so the two together tell whether the project has been changed since it was opened.
    EXPECT_EQ(editor->document().lastSavedHash(), editor->document().loadedHash());
    uint64_t loadedHash = editor->document().loadedHash();

    EXPECT_FALSE(editor->saveProject());   // just opened: unchanged
    EXPECT_TRUE(logged("project.json is not changed"));
    EXPECT_EQ(fileText(), original);

    editor->document().attributes().star = 2;
    ASSERT_TRUE(editor->saveProject());
    std::string saved = fileText();
    EXPECT_EQ(saved, editor->writeProjectJson());
    // The hash covers exactly the bytes of the file. If the writer hashed some other form of the
    // text, the next save could not recognise an unchanged document.
    EXPECT_EQ(editor->document().lastSavedHash(), fnv1a(saved));
    EXPECT_EQ(editor->document().loadedHash(), loadedHash);
    // A successful save also marks the document for sharing and copies the star count into the
    // record; the failed write in the next test must leave that mark unset.
    EXPECT_TRUE(editor->document().needsShare());
    EXPECT_EQ(editor->getProjectRef()->star, 2);
    EXPECT_FALSE(editor->saveProject());
}

TEST_F(KDProgramEditorDocumentTest, AFailedWriteKeepsTheGoodFileAndTheHash) {
    open(document("[]"));
    std::string original = fileText();
    uint64_t hash = editor->document().lastSavedHash();
    editor->document().attributes().star = 2;
    // The document's folder cannot take the temporary file: a file stands where the folder was.
    std::filesystem::rename(folder, folder + "-moved");
    // With a plain file under the folder's name, no file can be created below that path, so the
    // write fails before it could touch project.json, which sits in the renamed folder.
    testing_support::writeFile(folder, "not a folder");
    EXPECT_FALSE(editor->saveProject());
    // If the hash moved on although the write failed, the next save would take the text for
    // unchanged and the user's change would be lost.
    EXPECT_EQ(editor->document().lastSavedHash(), hash);
    EXPECT_FALSE(editor->document().needsShare());
    std::filesystem::remove(folder);
    std::filesystem::rename(folder + "-moved", folder);
    EXPECT_EQ(fileText(), original);
    EXPECT_TRUE(editor->saveProject());   // the change is written once the folder is back
    EXPECT_NE(fileText(), original);
}

TEST_F(KDProgramEditorDocumentTest, LoadingRemovesTheTemporaryFilesOfASaveThatWasCutShort) {
    // Names with and without the leading dot are cleaned up when "project.json.tmp-" is followed
    // by six letters or digits, as in a1B2c3. Another file's name in front, or a longer ending
    // with a dash such as long-name, leaves the file alone.
    testing_support::writeFile(folder + "/.project.json.tmp-a1B2c3", "{\"half");   // killed before the rename
    testing_support::writeFile(folder + "/project.json.tmp-Zz9yX8", "{");
    testing_support::writeFile(folder + "/.notes.txt.tmp-a1B2c3", "another file's");
    testing_support::writeFile(folder + "/.project.json.tmp-long-name", "not the writer's");
    open(document("[]"));
    ASSERT_TRUE(loaded);
    EXPECT_FALSE(std::filesystem::exists(folder + "/.project.json.tmp-a1B2c3"));
    EXPECT_FALSE(std::filesystem::exists(folder + "/project.json.tmp-Zz9yX8"));
    EXPECT_TRUE(std::filesystem::exists(folder + "/.notes.txt.tmp-a1B2c3"));
    EXPECT_TRUE(std::filesystem::exists(folder + "/.project.json.tmp-long-name"));
}

TEST_F(KDProgramEditorDocumentTest, ALockedProjectIsNeverWritten) {
    open(document("[]", R"({"lock":"1"})"));
    std::string original = fileText();
    // A real change is made so that the lock, and not an unchanged hash, is what keeps the file as
    // it is.
    editor->document().attributes().star = 3;
    // True here does not mean that the document was written: it reports that the record was
    // updated. Once the record is locked too, the next call has nothing left to do and returns
    // false.
    EXPECT_TRUE(editor->saveProject());   // the unlocked record becomes locked once
    EXPECT_TRUE(editor->getProjectRef()->lock);
    EXPECT_FALSE(editor->saveProject());
    EXPECT_EQ(fileText(), original);
}

TEST_F(KDProgramEditorDocumentTest, ATeacherOpeningALocalProjectMarksItEdited) {
    // The level is set before open(), because the mark is made while the project loads.
    user.level = KDUserLevel::Teacher;
    open(document("[]"), KDProjectRef::create(20000005));
    EXPECT_TRUE(editor->document().attributes().hasTeacherEdited);
    EXPECT_TRUE(editor->getProjectRef()->hasTeacherEdited);
    // Loading sets the mark in memory and in the record but leaves the file alone; it reaches the
    // document with the next save that has something to write.
    EXPECT_EQ(json::parse(fileText())["attributes"].count("hasTeacherEdited"), 0u);
    editor->document().attributes().star = 1;
    ASSERT_TRUE(editor->saveProject());
    EXPECT_EQ(json::parse(fileText())["attributes"]["hasTeacherEdited"], "1");
}

TEST_F(KDProgramEditorDocumentTest, LoadingBuildsTheStageTheSpritesAndTheTopZ) {
    open(R"({"attributes":{},"background":{"attributes":{"id":"1"}},"characters":[)"
         R"({"attributes":{"id":"10000002","name":"Dog"},"instances":[{"x":"1","y":"2","z":"5"},{"x":"3","y":"4","z":"2"}]},)"
         R"({"attributes":{"name":"no id"}},)"
         R"({"attributes":{"id":"10000004","name":"Owl","invisibleOnPalet":"1"}}]})");
    ASSERT_TRUE(loaded);
    ASSERT_NE(editor->document().backgroundCharacter(), nullptr);
    EXPECT_EQ(editor->document().backgroundCharacter()->getId(), 1);
    EXPECT_NE(editor->getStage()->backdropInstance, nullptr);
    // The three are the background, Dog and Owl. Being hidden from the list does not keep Owl out
    // of the project's characters.
    ASSERT_EQ(editor->getCharacters().size(), 3u);   // the element without an id is skipped
    // A student sees neither the sprite hidden from the list nor, with the camera setting unset, the backdrop.
    EXPECT_EQ(editor->document().characterList().items, std::vector<KDCharacter*>{editor->findCharacter(10000002)});
    EXPECT_EQ(editor->findCharacter(10000002)->instances.size(), 2u);
    // One above the highest z loaded, 5 on Dog's first instance, so 6. The instance with z 2 comes
    // later in the document and must not lower it.
    EXPECT_EQ(editor->document().topZ(), 6);
    EXPECT_EQ(currentProgramEditor, editor);
    EXPECT_EQ(KDInstance::mediaFolders.front(), folder);
    // A second project's new pose ids follow its own highest id, not the first project's.
    EXPECT_GE(poseIdCounter, 10000001);
    // The counter is shared between projects, so loading has to set it anew: it goes to 10000009
    // here and back down to 10000003 for the next project. Keeping the larger of the two would
    // leave it at 10000009.
    open(R"({"attributes":{},"characters":[{"attributes":{"id":"10000001"},"images":[{"id":"10000009"}]}]})");
    EXPECT_EQ(poseIdCounter, 10000009);
    open(R"({"attributes":{},"characters":[{"attributes":{"id":"10000001"},"images":[{"id":"10000003"}]}]})");
    EXPECT_EQ(poseIdCounter, 10000003);
}

TEST_F(KDProgramEditorDocumentTest, EverySavedInstanceLoadsAndSavesBeyondTheLiveLimit) {
    // The live-instance limit is for clones made while programs run: 150 saved instances of a project whose
    // limit is 7 all come back and are all written again.
    std::string instances;
    for (int i = 0; i < 150; ++i) {
        instances += std::string(i ? "," : "") + R"({"x":")" + std::to_string(i) + R"(","y":"0","z":"1"})";
    }
    open(R"({"attributes":{"maxInstances":"7"},"background":{"attributes":{"id":"1"}},"characters":[)"
         R"({"attributes":{"id":"10000002","name":"Dog"},"instances":[)" + instances + "]}]}");
    ASSERT_TRUE(loaded);
    EXPECT_NE(editor->getStage()->backdropInstance, nullptr);
    EXPECT_EQ(editor->findCharacter(10000002)->instances.size(), 150u);
    // This change makes the save go through, so the count below is read from a file the writer
    // produced and not from the text opened above.
    editor->document().attributes().star = 2;
    ASSERT_TRUE(editor->saveProject());
    EXPECT_EQ(json::parse(fileText())["characters"][0]["instances"].size(), 150u);
    reopen();
    EXPECT_EQ(editor->findCharacter(10000002)->instances.size(), 150u);
}

TEST_F(KDProgramEditorDocumentTest, ProjectReferencesOfALocalProjectTakeTheSharedIdOnWrite) {
    std::string programs = "[" + program("~onStart", call("@record", R"("@project:20000007")") + "," +
                                                         call("@record", R"("@project:20000008")")) + "]";
    // The first id belongs to a local project and the second does not; the same programs are
    // written for both, so the id of the open project alone makes the difference.
    for (int32_t id : {20000001, 30000001}) {
        SCOPED_TRACE(id);
        open(document(programs), KDProjectRef::create(id));
        KDProjectRef* known = KDProjectRef::create(20000007, "Dog");
        known->sharedProjectId = 555;
        // Added after the load, so the shared id 555 can reach the text only if the writer looks
        // the table up when it writes.
        editor->openRequests().addProjectRef(known);
        std::string text = editor->writeProjectJson();
        bool local = id == 20000001;
        // The closing quote is part of both search strings. Without it, the plain reference would
        // also be found inside "@project:20000007:555", and the two forms could not be told apart.
        EXPECT_EQ(text.find("\"@project:20000007:555\"") != std::string::npos, local);
        EXPECT_EQ(text.find("\"@project:20000007\"") != std::string::npos, !local);
        EXPECT_NE(text.find("\"@project:20000008\""), std::string::npos);   // not in the table: unchanged
    }
}

TEST_F(KDProgramEditorDocumentTest, AProjectIsLabelledWithItsNameFromTheTable) {
    open(document("[]"));
    KDProjectRef* known = KDProjectRef::create(20000007, "Dog");
    editor->openRequests().addProjectRef(known);
    EXPECT_EQ(editor->openRequests().projectLabel(20000007), projectRefLabel(20000007, "Dog"));
    // An id that is not in the table still gets a label, built with an empty name.
    EXPECT_EQ(editor->openRequests().projectLabel(20000009), projectRefLabel(20000009, ""));
}

TEST_F(KDProgramEditorDocumentTest, TheRecordGivesTheLockAndTheSharingFlags) {
    KDProjectRef* record = KDProjectRef::create(20000001);
    record->lock = true;
    record->disableAllowRemix = true;
    record->disableShare = true;
    // This reference belongs to the test. It keeps the record alive past close(), so that its
    // count can still be read there.
    record->retain();
    open(document("[]"), record);
    EXPECT_EQ(editor->getProjectRef(), record);
    EXPECT_TRUE(editor->document().attributes().lock);
    EXPECT_TRUE(editor->document().attributes().disableAllowRemix);
    EXPECT_TRUE(editor->document().attributes().disableShare);
    editor->document().attributes().star = 2;
    EXPECT_FALSE(editor->saveProject());   // locked and already locked in the record: nothing to store
    close();
    // The one reference left is the test's own, which the release() below gives back.
    EXPECT_EQ(record->getReferenceCount(), 1u);   // the editor let go of its reference
    record->release();
}

// An application with a signed-in user, whose project store a save reaches.
class KDProgramEditorUserTest : public KDProgramEditorDocumentTest {
protected:
    // The user data folder is set to the scratch directory before the store is asked for, so the
    // store starts out with that folder. A failed assertion in SetUp keeps the test body from
    // running, so the tests can use the store without checking it.
    void SetUp() override {
        KDProgramEditorDocumentTest::SetUp();
        app = std::make_unique<TestAppContext>();
        app->setUserDataDirectory(testing_support::scratchDir() + "/userdata");
        store = KDProjectManager::forUser(app->getCurrentUser());
        ASSERT_NE(store, nullptr);
        ASSERT_NE(store->projectDatabase, nullptr);
    }
    void TearDown() override {
        // The editor is closed while the application and its user still exist, because it works
        // with that user. The base fixture is torn down last, in the reverse order of SetUp.
        close();
        app.reset();
        KDProgramEditorDocumentTest::TearDown();
    }

    KDUser* currentUser() { return app->getCurrentUser(); }
    // The record's editor in the user's own folder of the record's content, as the coding scene opens it.
    KDProgramEditor* openInStore(KDProjectRef* record, const std::string& text) {
        // The folder depends on the record's list name as well as on its id, so the content has to
        // be set on the record before this call. Records with the same id in different lists get
        // different folders.
        std::string projectFolder = KDProjectPaths::getProjectDirectory(record->id, record->getSelectorName());
        testing_support::writeFile(projectFolder + "/project.json", text);
        testing_support::writeFile(projectFolder + "/include/editor.json", editor_test::kEditorLibrary);
        record->retain();   // closing drains the pool the record may stand in
        close();
        editor = KDProgramEditor::create(record);
        // Balances the retain() above; it comes after create(), so the record is held without a
        // gap while the old editor goes and the new one is made.
        record->release();
        loaded = editor->loadProject(nullptr, scene, scene);
        return editor;
    }

    std::unique_ptr<TestAppContext> app;
    // Obtained for the application's current user and not deleted here; it must not be used after
    // the application is reset.
    KDProjectManager* store = nullptr;
};

TEST_F(KDProgramEditorUserTest, ASaveHandsTheRecordToTheUsersStore) {
    KDProjectRef* record = KDProjectRef::create(20000003, "Cat project");
    record->neverSaved = true;
    // The list needs an entry for the project beforehand: the save updates the star of this entry,
    // which is read back below as element 0.
    testing_support::writeFile(store->getListPath("projects"),
                               R"({"projects":[{"id":"20000003","name":{"en":"Cat project"}}]})");
    openInStore(record, document("[]"));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(editor->getProjectDirectory(), KDProjectPaths::getProjectDirectory(20000003, "projects"));
    // A row with id 0 is how the database answers that it has no such project.
    EXPECT_EQ(store->projectDatabase->findProjectById(20000003).id, 0);   // opening stores nothing

    editor->document().attributes().star = 2;
    ASSERT_TRUE(editor->saveProject());
    EXPECT_FALSE(record->neverSaved);
    EXPECT_EQ(record->star, 2);
    KDProjectDatabase::Project row = store->projectDatabase->findProjectById(20000003);
    EXPECT_EQ(row.id, 20000003);
    EXPECT_EQ(row.star, 2);
    EXPECT_EQ(row.name, "Cat project");
    json entry = json::parse(KDFileUtils::getStringFromFile(store->getListPath("projects")))["projects"][0];
    // The same star count is stored in two forms, as the number 2 in the database row and as the
    // string "2" in the list file.
    EXPECT_EQ(entry["star"], "2");

    // Locking in the editor stores the record once; the document stays as it was.
    std::string saved = fileTextAt(editor->getProjectJsonPath());
    editor->document().attributes().lock = true;
    // The star is changed along with the lock to show that the lock wins: the save returns true
    // for the record, but the new star does not reach the document.
    editor->document().attributes().star = 3;
    ASSERT_TRUE(editor->saveProject());
    entry = json::parse(KDFileUtils::getStringFromFile(store->getListPath("projects")))["projects"][0];
    EXPECT_EQ(entry["lock"], "1");
    EXPECT_FALSE(editor->saveProject());
    EXPECT_EQ(fileTextAt(editor->getProjectJsonPath()), saved);

    // An editor without a project (id 0) has nothing to store: the list's entries keep their own records.
    std::string list = fileTextAt(store->getListPath("projects"));
    openInStore(KDProjectRef::create(0), document("[]"));
    editor->document().attributes().star = 1;
    // The save itself succeeds, because the document is written to its folder; just the step to
    // the user's list is left out.
    ASSERT_TRUE(editor->saveProject());
    EXPECT_EQ(fileTextAt(store->getListPath("projects")), list);
}

TEST_F(KDProgramEditorUserTest, AfterLoadingTheProjectsOfItsListAndTheLikedOnesCanBeOpenedByName) {
    KDProjectDatabase* rows = store->projectDatabase;
    const int32_t selector = rows->ensureSelectorId("projects");
    // Three rows share the list of the open project, and one of them qualifies: 20000003 is the
    // project being opened and 10000350 is a lesson, which leaves 20000004.
    for (const auto& [id, name] : std::vector<std::pair<int32_t, std::string>>{
             {20000003, "Cat project"}, {20000004, "Dog project"}, {10000350, "Lesson"}}) {
        KDProjectDatabase::Project row;
        row.id = id;
        row.name = name;
        row.selector_id = selector;
        ASSERT_TRUE(rows->insertProject(row));
    }
    KDProjectDatabase::Project liked;
    liked.id = 30000009;
    liked.name = "Liked work";
    liked.selector_id = rows->ensureSelectorId("works");
    liked.liked = 1;
    ASSERT_TRUE(rows->insertProject(liked));
    currentUser()->signedIn = true;

    // The open project's list is done together with others: so are the projects of that list.
    static Settings::Content together;
    together.name = "projects";
    together.type = Settings::COLLABORATION;
    KDProjectRef* open = KDProjectRef::create(20000003, "Cat project");
    open->setContent(&together);
    openInStore(open, document("[]"));
    ASSERT_TRUE(loaded);
    std::vector<int32_t> ids;
    for (const auto& entry : editor->openRequests().projectRefs()) ids.push_back(entry.first);
    EXPECT_EQ(ids, (std::vector<int32_t>{20000004, 30000009}));   // not the open one, not a lesson
    EXPECT_NE(editor->openRequests().projectLabel(20000004).find("Dog project"), std::string::npos);
    KDProjectRef* likedWork = editor->openRequests().projectRefs().at(30000009);
    KDProjectRef* sameList = editor->openRequests().projectRefs().at(20000004);
    EXPECT_TRUE(likedWork->liked);
    // The row was stored under the list "works", but a liked project is offered under "favorites".
    // It does not take over the open project's content either, so it is not marked as done
    // together.
    EXPECT_EQ(likedWork->getSelectorName(), "favorites");
    EXPECT_FALSE(likedWork->collaboration);
    EXPECT_FALSE(sameList->liked);
    EXPECT_EQ(sameList->content, &together);
    EXPECT_TRUE(sameList->collaboration);
}

TEST_F(KDProgramEditorUserTest, TheUserSettingsOfTheDocumentGoToTheUser) {
    open(document("[]", R"({"showVAList":true,"makeLocalVariable":"1"})"));
    EXPECT_TRUE(currentUser()->showVAList);
    EXPECT_TRUE(currentUser()->makeLocalVariable);
    json attributes = writtenAttributes();
    EXPECT_FALSE(attributes.contains("showVAList"));
    EXPECT_FALSE(attributes.contains("makeLocalVariable"));

    // Present and absent differ: "0" clears the first setting, while the second, not mentioned in
    // this document, keeps the true it got from the document before.
    open(document("[]", R"({"showVAList":"0"})"));   // an absent setting is left alone
    EXPECT_FALSE(currentUser()->showVAList);
    EXPECT_TRUE(currentUser()->makeLocalVariable);
    // A value that is present but not understood as true, such as "yes", turns the setting off and
    // does not leave it as it was.
    open(document("[]", R"({"makeLocalVariable":"yes"})"));
    EXPECT_FALSE(currentUser()->makeLocalVariable);
}

TEST_F(KDProgramEditorUserTest, ASchoolProjectGetsItsBackupDocumentWhenOpened) {
    static Settings::Content school;
    school.name = "school";
    school.type = Settings::SCHOOL;
    static Settings::Content mine;
    mine.name = "projects";
    mine.type = Settings::MINE;
    store->currentQuery().selector = "school";   // the list the project is opened from
    // Both records have the same id and the current list is "school" for both, so the type of the
    // record's own content must decide. The user's own project is opened first, so no backup from
    // the school round can be found in its check.
    for (const Settings::Content* content : {&mine, &school}) {
        SCOPED_TRACE(content->name);
        KDProjectRef* record = KDProjectRef::create(20000004);
        record->setContent(content);
        std::string text = document("[]");
        openInStore(record, text);
        ASSERT_TRUE(loaded);
        std::string backup = KDProjectPaths::getBackupJsonPath(editor->getProjectDirectory());
        if (content == &school) {
            // The backup is the opened text byte for byte and is there right after loading, before
            // a save has run.
            EXPECT_EQ(fileTextAt(backup), text);
        } else {
            EXPECT_FALSE(KDFileUtils::isFileExist(backup));
        }
    }
}

}  // namespace

// The documents in tests/data/malformed/project/ once made the loader, the writer or a reload fail: each
// loads or fails cleanly, and one that loads writes a document that loads again and writes the same bytes.
TEST_F(KDProgramEditorDocumentTest, MalformedDocumentsLoadOrFailCleanlyAndRewriteTheSameBytes) {
    const std::filesystem::path malformed = testing_support::sourceDir() + "/tests/data/malformed/project";
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(malformed)) {
        SCOPED_TRACE(entry.path().filename().string());
        ++count;
        open(fileTextAt(entry.path().string()));
        // A refused load is an accepted outcome here; the stricter checks below apply to the
        // documents that do open.
        if (!loaded) continue;
        const std::string first = editor->writeProjectJson();
        // The second round starts from the writer's text, not from the malformed one: the first
        // rewrite may tidy the document, but after that nothing may change any more.
        testing_support::writeFile(documentPath, first);
        reopen();
        ASSERT_TRUE(loaded);
        EXPECT_EQ(editor->writeProjectJson(), first);
    }
    // Without this check an empty folder would let the test pass with nothing tried.
    EXPECT_GT(count, 0u);
}

namespace {

// The check is a static function, so a plain TEST is enough and no editor or folder is set up.
TEST(KDProjectDocumentMovies, AMovieNameStaysInsideTheCustomFolder) {
    struct Case {
        const char* name;
        bool safe;
    };
    // A full http or https address passes, and a relative name passes if its parts are plain. A
    // step up, a leading or doubled slash, a backslash, a line break and an empty name are
    // refused. "httpfoo/../../x" shows that beginning with "http" is not enough to count as an
    // address.
    for (const Case& c : {Case{"help_0/lesson0-2.png", true}, Case{"https://example.org/a.mp4", true},
                          Case{"http://example.org/a.mp4", true}, Case{"../../home/secret.png", false},
                          Case{"help/../../x.png", false}, Case{"/etc/passwd", false}, Case{"help//a.png", false},
                          Case{"help/a.png\n/etc/passwd", false}, Case{"httpfoo/../../x", false}, Case{"", false},
                          Case{"help\\..\\x.png", false}}) {
        EXPECT_EQ(KDProjectDocument::isSafeMovieName(c.name), c.safe) << c.name;
    }
}

}  // namespace

TEST_F(KDProgramEditorDocumentTest, UnsafeMovieNamesAreLeftOutAndLessonImagesFollowTheParentalLevel) {
    open(R"({"attributes":{},"characters":[],"background":{"attributes":{"id":"1"}},)"
         R"("movies":["../../secret.mp4","help/b.png"]})");
    // One refused name does not cost the others: the second entry is kept and gets its usual
    // prefix.
    EXPECT_EQ(editor->document().movies(), std::vector<std::string>{"custom/help/b.png"});
    // The settings are one object shared by the whole test program, so they are copied here and
    // put back at the end. The loop uses EXPECT and not ASSERT, which would leave the function
    // before the values are restored.
    const Settings::ParentalControl saved = Settings::getInstance()->parentalControl;
    KDProjectRef* lesson = KDProjectRef::create(20000001, "Lesson");
    lesson->originalProjectId = 10000300;
    struct Case {
        int32_t parental;
        size_t images;
    };
    // The document lists no movies, so the two found come from the lesson that the record was made
    // from. The values 19 and 20 pin down the limit: at 19 both images are still there, at 20
    // there are none.
    for (const Case& c : {Case{0, 2}, Case{19, 2}, Case{20, 0}}) {
        Settings::getInstance()->parentalControl.level = c.parental;
        open(R"({"attributes":{},"characters":[],"background":{"attributes":{"id":"1"}}})", lesson);
        EXPECT_EQ(editor->document().movies().size(), c.images) << "parental level " << c.parental;
    }
    Settings::getInstance()->parentalControl = saved;
}
