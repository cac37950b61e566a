// The program editor's project document: loading failures, the attribute rules of the readers and the
// writer, the form of the written text, unknown members kept, and saving only what changed.
#include <gtest/gtest.h>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "editor/KDProgramEditorFixture.h"
#include "foundation/KDJson.h"
#include "model/KDPoseImage.h"

using editor_test::KDProgramEditorFixture;
using nlohmann::json;

namespace {

class KDProgramEditorDocumentTest : public KDProgramEditorFixture {
protected:
    // The folder's files and their contents, to show that a step changed nothing on disk.
    std::map<std::string, std::string> folderContents(const std::string& root) const {
        std::map<std::string, std::string> contents;
        if (!std::filesystem::exists(root)) return contents;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
            contents[entry.path().string()] = entry.is_regular_file() ? KDFileUtils::getStringFromFile(entry.path()) : "/";
        }
        return contents;
    }

    json writtenAttributes() { return json::parse(editor->writeProjectJson())["attributes"]; }
};

uint64_t fnv1a(const std::string& text) {
    uint64_t hash = 14695981039346656037ull;
    for (unsigned char byte : text) hash = (hash ^ byte) * 1099511628211ull;
    return hash;
}

TEST_F(KDProgramEditorDocumentTest, LoadingFailuresAreReportedAndChangeNothingOnDisk) {
    struct Case {
        const char* document;   // null: no document at all
        bool library;
        const char* error;
    };
    for (const Case& c : {Case{nullptr, true, "project not found"}, Case{"", true, "project is empty"},
                          Case{"[]", true, "project is null"}, Case{"{\"characters\":[", true, "project is null"},
                          Case{R"({"attributes":{},"characters":[]})", false, "project has no library"}}) {
        SCOPED_TRACE(c.document ? c.document : "(none)");
        std::filesystem::remove_all(folder);
        if (c.library) testing_support::writeFile(folder + "/include/runtime.json", runtime_test::kLibrary);
        if (c.document) testing_support::writeFile(documentPath, c.document);
        std::map<std::string, std::string> before = folderContents(folder);
        reopen();
        EXPECT_FALSE(loaded);
        EXPECT_EQ(editor->getLoadError(), c.error);
        EXPECT_FALSE(editor->saveProject());
        editor->stopPrograms();
        EXPECT_EQ(folderContents(folder), before);
    }
}

TEST_F(KDProgramEditorDocumentTest, ADocumentWithoutCharactersOpensEmptyAndIsNeverWritten) {
    captureLog();
    open("{}");
    EXPECT_TRUE(loaded);
    EXPECT_TRUE(logged("project has no character"));
    EXPECT_EQ(editor->getBackgroundCharacter(), nullptr);
    EXPECT_FALSE(editor->saveProject());
    EXPECT_TRUE(logged("ignore saveProject for empty project"));
    EXPECT_EQ(fileText(), "{}");
}

TEST_F(KDProgramEditorDocumentTest, AttributesFollowTheirReadAndWriteRules) {
    open(document("[]", R"({"star":3,"cameraEnabled":0,"recorderEnabled":-1,"maxInstances":"99",)"
                        R"("hiddenMessagePrefix":"#","include":["lib","default","lib",{}],"tapBlockToPlay":"2",)"
                        R"("gridSize":20,"resetInstancesOnStop":true,"scrapped":"0","lesson":"4","compatMode":"0",)"
                        R"("showblocks":["playSound","nextPose"],"description":"A cat","lock":"0"})"));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(editor->star, 3);
    EXPECT_EQ(editor->includes, (std::vector<std::string>{"default", "lib"}));
    EXPECT_EQ(editor->tapBlockToPlay, 2);
    EXPECT_TRUE(editor->resetInstancesOnStop);
    EXPECT_TRUE(editor->showBlocksHasSound);
    EXPECT_TRUE(editor->showBlocksHasPose);
    EXPECT_TRUE(editor->isLesson);
    EXPECT_EQ(editor->getRecord().lessonNumber, 4);
    EXPECT_FALSE(editor->snapshotCopies.empty());   // a project reset on stop keeps the loaded stage

    json attributes = writtenAttributes();
    EXPECT_EQ(attributes["star"], "3");
    EXPECT_EQ(attributes["cameraEnabled"], 0);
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
    for (const Case& c : {Case{KDProgramEditor::kContentMine, nullptr, nullptr},
                          Case{KDProgramEditor::kContentSample, "0", "0"},
                          Case{KDProgramEditor::kContentSample, nullptr, "1"},
                          Case{KDProgramEditor::kContentSchool, nullptr, "0"},
                          Case{KDProgramEditor::kContentMine, "1", "1"}}) {
        SCOPED_TRACE(c.contentKind);
        KDProgramEditor::ProjectRecord record;
        record.id = 20000001;
        record.contentKind = c.contentKind;
        open(document("[]", c.canScrap ? std::string(R"({"canScrap":")") + c.canScrap + "\"}" : "{}"), record);
        json attributes = writtenAttributes();
        if (c.written) {
            EXPECT_EQ(attributes["canScrap"], c.written);
        } else {
            EXPECT_FALSE(attributes.contains("canScrap"));
        }
    }

    // A record that has a name keeps it; an unnamed one takes the document's.
    KDProgramEditor::ProjectRecord named;
    named.names["en"] = "Mine";
    open(document("[]", R"({"name":"Theirs"})"), named);
    EXPECT_EQ(writtenAttributes()["name"], json::parse(R"({"en":"Mine"})"));
    open(document("[]", R"({"name":{"en":"Theirs","ja":"Sore"}})"));
    EXPECT_EQ(writtenAttributes()["name"], json::parse(R"({"en":"Theirs","ja":"Sore"})"));
}

TEST_F(KDProgramEditorDocumentTest, MoviesAreWrittenBackAsTheyWereRead) {
    open(R"({"attributes":{},"characters":[],"background":{"attributes":{"id":"1"}},)"
         R"("movies":["https://example.org/a.mp4","help/b.png",[]]})");
    EXPECT_EQ(editor->movies, (std::vector<std::string>{"https://example.org/a.mp4", "custom/help/b.png"}));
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
    withExtra["assignment"] = json::parse(R"({"teacher":"T","due":1.5})");
    open(withExtra.dump(2));
    ASSERT_TRUE(loaded);

    std::string text = editor->writeProjectJson();
    EXPECT_EQ(json::parse(text).dump(), text);   // compact, keys in byte order, integral numbers plain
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
    EXPECT_EQ(attributes["showVAList"], "1");
    EXPECT_EQ(attributes["allowPeel"], true);

    // Saving, reopening and saving again gives the same bytes, programs and instances in creation order.
    editor->star = 1;
    ASSERT_TRUE(editor->saveProject());
    std::string first = fileText();
    EXPECT_EQ(first, editor->writeProjectJson());
    reopen();
    EXPECT_EQ(editor->writeProjectJson(), first);
    EXPECT_FALSE(editor->saveProject());
    EXPECT_EQ(fileText(), first);
    EXPECT_LT(first.find("\"a\""), first.find("\"b\""));
}

TEST_F(KDProgramEditorDocumentTest, SavingWritesOnlyWhatChanged) {
    captureLog();
    std::vector<KDProgramEditor::ProjectRecord> stored;
    open(document("[]"));
    editor->saveRecord = [&stored](const KDProgramEditor::ProjectRecord& record) { stored.push_back(record); };
    std::string original = fileText();
    EXPECT_EQ(editor->lastSavedHash, editor->loadedHash);
    uint64_t loadedHash = editor->loadedHash;

    EXPECT_FALSE(editor->saveProject());   // just opened: unchanged
    EXPECT_TRUE(logged("project.json is not changed"));
    EXPECT_EQ(fileText(), original);
    EXPECT_TRUE(stored.empty());

    editor->star = 2;
    ASSERT_TRUE(editor->saveProject());
    std::string saved = fileText();
    EXPECT_EQ(saved, editor->writeProjectJson());
    EXPECT_EQ(editor->lastSavedHash, fnv1a(saved));
    EXPECT_EQ(editor->loadedHash, loadedHash);
    EXPECT_TRUE(editor->needsShare);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].star, 2);
    EXPECT_FALSE(editor->saveProject());
    EXPECT_EQ(stored.size(), 1u);
}

TEST_F(KDProgramEditorDocumentTest, AFailedWriteKeepsTheGoodFileAndTheHash) {
    open(document("[]"));
    std::string original = fileText();
    uint64_t hash = editor->lastSavedHash;
    editor->star = 2;
    // The document's folder cannot take the temporary file: a file stands where the folder was.
    std::filesystem::rename(folder, folder + "-moved");
    testing_support::writeFile(folder, "not a folder");
    EXPECT_FALSE(editor->saveProject());
    EXPECT_EQ(editor->lastSavedHash, hash);
    EXPECT_FALSE(editor->needsShare);
    std::filesystem::remove(folder);
    std::filesystem::rename(folder + "-moved", folder);
    EXPECT_EQ(fileText(), original);
    EXPECT_TRUE(editor->saveProject());   // the change is written once the folder is back
    EXPECT_NE(fileText(), original);
}

TEST_F(KDProgramEditorDocumentTest, ALockedProjectIsNeverWritten) {
    std::vector<KDProgramEditor::ProjectRecord> stored;
    open(document("[]", R"({"lock":"1"})"));
    editor->saveRecord = [&stored](const KDProgramEditor::ProjectRecord& record) { stored.push_back(record); };
    std::string original = fileText();
    editor->star = 3;
    EXPECT_TRUE(editor->saveProject());   // the unlocked record becomes locked once
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_TRUE(stored[0].locked);
    EXPECT_FALSE(editor->saveProject());
    EXPECT_EQ(fileText(), original);
}

TEST_F(KDProgramEditorDocumentTest, ATeacherOpeningALocalProjectMarksItEdited) {
    user.level = KDUserLevel::Teacher;
    KDProgramEditor::ProjectRecord record;
    record.id = 20000005;
    open(document("[]"), record);
    EXPECT_TRUE(editor->hasTeacherEdited);
    EXPECT_TRUE(editor->getRecord().hasTeacherEdited);
    EXPECT_EQ(json::parse(fileText())["attributes"].count("hasTeacherEdited"), 0u);
    editor->star = 1;
    ASSERT_TRUE(editor->saveProject());
    EXPECT_EQ(json::parse(fileText())["attributes"]["hasTeacherEdited"], "1");
}

TEST_F(KDProgramEditorDocumentTest, LoadingBuildsTheStageTheSpritesAndTheTopZ) {
    open(R"({"attributes":{},"background":{"attributes":{"id":"1"}},"characters":[)"
         R"({"attributes":{"id":"10000002","name":"Dog"},"instances":[{"x":"1","y":"2","z":"5"},{"x":"3","y":"4","z":"2"}]},)"
         R"({"attributes":{"name":"no id"}},)"
         R"({"attributes":{"id":"10000004","name":"Owl","invisibleOnPalet":"1"}}]})");
    ASSERT_TRUE(loaded);
    ASSERT_NE(editor->getBackgroundCharacter(), nullptr);
    EXPECT_EQ(editor->getBackgroundCharacter()->getId(), 1);
    EXPECT_NE(editor->getStage()->backdropInstance, nullptr);
    ASSERT_EQ(editor->getCharacters().size(), 3u);   // the element without an id is skipped
    // A student sees neither the sprite hidden from the list nor, with the camera setting unset, the backdrop.
    EXPECT_EQ(editor->characterList.items, std::vector<KDCharacter*>{editor->findCharacter(10000002)});
    EXPECT_EQ(editor->findCharacter(10000002)->instances.size(), 2u);
    EXPECT_EQ(editor->topZ, 6);
    EXPECT_EQ(currentProgramEditor, editor);
    EXPECT_EQ(KDInstance::mediaFolders.front(), folder);
    // A second project's new pose ids follow its own highest id, not the first project's.
    EXPECT_GE(poseIdCounter, 10000001);
    open(R"({"attributes":{},"characters":[{"attributes":{"id":"10000001"},"images":[{"id":"10000009"}]}]})");
    EXPECT_EQ(poseIdCounter, 10000009);
    open(R"({"attributes":{},"characters":[{"attributes":{"id":"10000001"},"images":[{"id":"10000003"}]}]})");
    EXPECT_EQ(poseIdCounter, 10000003);
}

}  // namespace
