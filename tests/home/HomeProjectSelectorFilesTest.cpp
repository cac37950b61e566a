// The project menu's actions on a work's files, as a list of My stuff runs them: Backup then Restore last
// backup brings the work back, a restore with nothing to restore from is told and changes nothing, Send
// copies the export archive where the save dialog says, Show size tells the whole archive's size, and
// Show hidden blocks rewrites the document with nothing hidden.
#include "home/HomeProjectSelectorMine.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "engine/2d/Label.h"
#include "foundation/KDJson.h"
#include "home/HomeFixture.h"
#include "store/KDProjectPaths.h"
#include "store/KDZip.h"
#include "ui/KDButton.h"

using engine::Size;

namespace {

constexpr int32_t kWork = 20000001;

class HomeProjectSelectorFilesTest : public HomeFixture {
protected:
    // The base part comes first, since it provides the scratch folder, the user and the store that
    // makeWork writes to. Archives are packed in the caches folder set here, and the save dialog
    // is answered by the dialogs member.
    void SetUp() override {
        HomeFixture::SetUp();
        PlatformFunctions::setCachesDirectory(scratch + "/caches/");
        KDFileUtils::createDirectory(scratch + "/caches");
        PlatformFunctions::setDialogRunner(&dialogs);
        host = engine::Node::create();
        host->setContentSize(Size(800, 431));   // room for the messages the actions leave
        host->retain();
        work = makeWork(kWork, "Rocket");
        work->retain();
        work->editable = true;
        list = HomeProjectSelectorMine::create(host, host, HomeProjectSelectorMine::MY_STUFF, Size(600, 431));
        ASSERT_NE(list, nullptr);
    }
    void TearDown() override {
        // Tasks finish first because they may still use the work and the host. The dialog runner
        // is a pointer to a member of this fixture, so it is unset before the fixture goes away.
        finishTasks();
        work->release();
        host->release();
        PlatformFunctions::setDialogRunner(nullptr);
        PlatformFunctions::setCachesDirectory("");
        HomeFixture::TearDown();
    }

    std::string folder() { return KDProjectPaths::getProjectDirectory(kWork, "projects"); }
    // Read from disk on each call, so a comparison shows what an action really wrote and not what
    // the work holds in memory.
    std::string document() { return KDFileUtils::getStringFromFile(folder() + "/project.json"); }
    // Empty both without a dialog and with one that has no message, so comparing with "" means
    // that nothing was told.
    std::string message() const {
        return list->primaryDialog && list->primaryDialog->messageLabel ? list->primaryDialog->messageLabel->getString()
                                                                       : std::string();
    }
    std::string title() const {
        return list->primaryDialog && list->primaryDialog->titleLabel ? list->primaryDialog->titleLabel->getString()
                                                                     : std::string();
    }
    // Chooses the entry, lets the store's tasks finish, and closes the message it left.
    void choose(int tag) {
        ASSERT_TRUE(list->onProjectMenuItem(work, tag));
        // The resulting dialog stays open so that the test can read it; closeMessage puts it away.
        finishTasks();
    }
    void closeMessage() {
        // May follow an action that left no dialog, as a successful Send does.
        if (list->primaryDialog) list->closeDialog();
    }
    // "Yes" of the open project confirmation: the first of its buttons.
    void confirm() {
        ASSERT_NE(list->primaryDialog, nullptr);
        KDButton* yes = nullptr;
        // Relies on the order in which the dialog adds its buttons: the first KDButton among the
        // content's children is taken as "Yes".
        for (engine::Node* child : list->primaryDialog->content->getChildren()) {
            if ((yes = dynamic_cast<KDButton*>(child))) break;
        }
        ASSERT_NE(yes, nullptr);
        yes->tapCallback(yes);
        // The confirmed action runs as store tasks, so its files and dialogs can be checked only
        // after these.
        finishTasks();
    }

    testing_support::FakeDialogs dialogs;
    engine::Node* host = nullptr;
    KDProjectRef* work = nullptr;
    HomeProjectSelectorMine* list = nullptr;
};

TEST_F(HomeProjectSelectorFilesTest, BackupThenRestoreLastBackupBringsTheWorkBack) {
    const std::string backedUp = document();
    choose(HomeProjectSelector::BACKUP);
    EXPECT_EQ(title(), "Backup");
    EXPECT_EQ(message(), "Backup: done\nRocket");
    EXPECT_EQ(list->busyDialog, nullptr);
    EXPECT_TRUE(work->restorable);
    EXPECT_TRUE(manager()->hasSnapshot(kWork));
    closeMessage();

    testing_support::writeFile(folder() + "/project.json", R"({"attributes":{"name":"Changed"},"characters":[]})");
    // A file that the snapshot does not have. It must be gone afterwards, which shows that a
    // restore replaces the folder and does not merely overwrite the files it knows.
    testing_support::writeFile(folder() + "/added.txt", "made after the backup");
    choose(HomeProjectSelector::RESTORE_BACKUP);
    EXPECT_EQ(title(), "Restore this work?");
    EXPECT_EQ(list->busyDialog, nullptr);   // nothing changes before "Yes"
    EXPECT_NE(document().find("Changed"), std::string::npos);
    confirm();

    EXPECT_EQ(document(), backedUp);
    EXPECT_FALSE(KDFileUtils::isFileExist(folder() + "/added.txt"));
    EXPECT_EQ(list->busyDialog, nullptr);
    // A stopped list marks a restore that succeeded; the failing cases below expect it to keep
    // running.
    EXPECT_TRUE(list->isStopped());   // the scene rebuilds with the restored work
}

TEST_F(HomeProjectSelectorFilesTest, ARestoreWithNothingToRestoreFromIsToldAndChangesNothing) {
    work->restorable = true;   // as a record that once had a snapshot would say
    const std::string kept = document();
    choose(HomeProjectSelector::RESTORE_BACKUP);
    // The missing snapshot is noticed only after "Yes", so the question still appears first.
    confirm();
    EXPECT_EQ(title(), "Error");
    EXPECT_EQ(message(), "The work could not be restored.");
    EXPECT_EQ(document(), kept);
    EXPECT_EQ(list->busyDialog, nullptr);
    EXPECT_FALSE(list->isStopped());
}

TEST_F(HomeProjectSelectorFilesTest, RestoreLastSharedCopiesTheSharedCopyOverTheWorkOrTellsItIsMissing) {
    // The shared copy is looked up by this id in the "works" folders, while the own work lives
    // under "projects".
    work->sharedProjectId = 30000061;
    testing_support::writeFile(folder() + "/mine.txt", "made since sharing");
    const std::string kept = document();
    choose(HomeProjectSelector::RESTORE_SHARED);
    EXPECT_EQ(title(), "Restore this work?");
    confirm();
    EXPECT_EQ(title(), "Error");
    EXPECT_EQ(message(), "Not found");   // no shared copy here, and none to ask for signed out
    EXPECT_EQ(document(), kept);
    EXPECT_FALSE(list->isStopped());
    // The error has to go before the second attempt, whose question uses the same primaryDialog.
    closeMessage();

    const std::string shared = KDProjectPaths::getProjectDirectory(30000061, "works");
    testing_support::writeFile(shared + "/project.json", R"({"attributes":{"name":"As shared"},"characters":[]})");
    // Belongs to the shared copy alone. It must not travel along into the own folder, as checked
    // below.
    testing_support::writeFile(shared + "/.time", "1");
    choose(HomeProjectSelector::RESTORE_SHARED);
    confirm();
    EXPECT_NE(document().find("As shared"), std::string::npos);
    EXPECT_FALSE(KDFileUtils::isFileExist(folder() + "/.time"));
    EXPECT_EQ(list->busyDialog, nullptr);
    EXPECT_TRUE(list->isStopped());
}

TEST_F(HomeProjectSelectorFilesTest, ABackupThatCannotBeWrittenIsToldAndOffersNoRestore) {
    // A plain file at the folder's path makes the write fail without depending on file
    // permissions.
    testing_support::writeFile(KDProjectPaths::getSnapshotsDirectory(), "a file where the snapshots folder would be");
    choose(HomeProjectSelector::BACKUP);
    EXPECT_EQ(message(), "The work could not be backed up.\nRocket");
    // The flag follows the result of the backup, so a failed one does not make the work look
    // restorable.
    EXPECT_FALSE(work->restorable);
    EXPECT_EQ(list->busyDialog, nullptr);
}

TEST_F(HomeProjectSelectorFilesTest, SendCopiesTheArchiveWhereTheSaveDialogSays) {
    const std::string out = scratch + "/Desk";
    KDFileUtils::createDirectory(out);
    struct Case {
        const char* what;
        std::string chosen;
        std::string written;   // "" when nothing may be written
        const char* message;
    };
    testing_support::writeFile(out + "/Old.makuvoproj", "an older file");
    // A bare name gets the extension added, and an older file is overwritten. Cancelling is no
    // error and leaves no message. A path ending in a slash and a missing parent folder are told
    // as failures, and the parent is not created.
    for (const Case& c : {Case{"a bare name", out + "/Rocket", out + "/Rocket.makuvoproj", ""},
                          Case{"over an older file", out + "/Old.makuvoproj", out + "/Old.makuvoproj", ""},
                          Case{"cancelled", "", "", ""},
                          Case{"a folder", out + "/", "", "The work could not be sent."},
                          Case{"a folder that is missing", out + "/missing/Rocket.makuvoproj", "",
                               "The work could not be sent."}}) {
        dialogs.chosen = c.chosen;
        // Cleared so that the count of one below belongs to this case alone.
        dialogs.saveRequests.clear();
        choose(HomeProjectSelector::SEND);
        ASSERT_EQ(dialogs.saveRequests.size(), 1u) << c.what;
        EXPECT_EQ(dialogs.saveRequests[0].second, "MAKUVO(*.makuvoproj)");
        // The proposed file name follows the "|" in the recorded request. Without a "|", find
        // gives npos, adding 1 wraps to 0, and the whole text is compared.
        EXPECT_EQ(dialogs.saveRequests[0].first.substr(dialogs.saveRequests[0].first.find('|') + 1),
                  "kid_Rocket.makuvoproj");
        EXPECT_EQ(list->busyDialog, nullptr) << c.what;
        EXPECT_EQ(message(), c.message) << c.what;
        closeMessage();
        if (!c.written.empty()) {
            const std::string unpacked = scratch + "/unpacked";
            // Files from the previous archive would otherwise let a broken one pass.
            KDFileUtils::removePath(unpacked);
            EXPECT_GT(KDZip::unzip(c.written, unpacked, {}, 0), 0) << c.what;
            EXPECT_NE(KDFileUtils::getStringFromFile(unpacked + "/project.json").find("Rocket"), std::string::npos);
        }
    }
    EXPECT_FALSE(KDFileUtils::isFileExist(out + "/missing"));

    // A title that names folders still gives a plain file name, offered in the dialog's own folder.
    work->setName("../../Up/Rocket");
    dialogs.chosen = "";
    dialogs.saveRequests.clear();
    choose(HomeProjectSelector::SEND);
    ASSERT_EQ(dialogs.saveRequests.size(), 1u);
    // The dots and slashes of "../../Up/Rocket" are dropped, which leaves "UpRocket" behind the
    // user name "kid".
    EXPECT_EQ(dialogs.saveRequests[0].first.substr(dialogs.saveRequests[0].first.find('|') + 1),
              "kid_UpRocket.makuvoproj");
    // Looks at the folder after successful, cancelled and failed sends together, so a leftover
    // from any of them shows here.
    for (const std::string& name : KDFileUtils::listDirectory(out)) {
        EXPECT_TRUE(name == "Rocket.makuvoproj" || name == "Old.makuvoproj") << name;   // no temporary left
    }
}

TEST_F(HomeProjectSelectorFilesTest, ShowSizeTellsTheSizeOfTheWholeArchive) {
    struct Case { uint64_t bytes; const char* text; };
    // Units are decimal and cut to one digit, not rounded: 12345 is 12.345 thousand and reads
    // 12.3K. 5000000000 is held at the int32_t maximum 2147483647, which is 2147.48 million and
    // reads 2147.4M.
    for (const Case& c : {Case{999, "Size is 999 bytes."}, Case{12345, "Size is 12.3K bytes."},
                          Case{1234567, "Size is 1.2M bytes."}, Case{5000000000ull, "Size is 2147.4M bytes."}}) {
        EXPECT_EQ(HomeProjectSelector::sizeMessage(c.bytes), c.text);
    }

    choose(HomeProjectSelector::SHOW_SIZE);
    EXPECT_EQ(title(), "Show size");
    const std::string archive = scratch + "/caches/kid_Rocket.makuvoproj";
    ASSERT_TRUE(KDFileUtils::isFileExist(archive));
    // Compared with the file on disk because the packed size is not known beforehand. The archive
    // therefore has to remain in the caches folder after it was measured.
    EXPECT_EQ(message(), HomeProjectSelector::sizeMessage(std::filesystem::file_size(archive)));
    EXPECT_EQ(list->busyDialog, nullptr);
    closeMessage();

    PlatformFunctions::setCachesDirectory("");   // nowhere to pack the archive
    choose(HomeProjectSelector::SHOW_SIZE);
    EXPECT_EQ(message(), "The size could not be measured.");
}

TEST_F(HomeProjectSelectorFilesTest, ShowHiddenBlocksRewritesTheDocumentWithNothingHidden) {
    // The same number goes into availableBlockIds below, so the expected block list follows the
    // user's lesson.
    user()->lessonNo = 999;
    testing_support::writeFile(
        folder() + "/project.json",
        R"({"attributes":{"name":"Rocket","cameraEnabled":"0","showblocks":["@moveTo"]},)"
        R"("characters":[{"attributes":{"id":"1","invisibleOnPalet":"1"},)"
        R"("programs":[{"attributes":{"hideLevel":"2"},"program":[{"call":"@say","hideLevel":"3"}]}]}]})");
    choose(HomeProjectSelector::SHOW_HIDDEN_BLOCKS);
    EXPECT_EQ(list->primaryDialog, nullptr);   // no thumbnail: nothing is asked
    // Without a thumbnail the document keeps its hidden levels.
    EXPECT_NE(document().find(R"("hideLevel":"2")"), std::string::npos);

    // Any content will do, as the file's presence is what makes the question appear.
    testing_support::writeFile(folder() + "/thumbnail.png", "picture");
    choose(HomeProjectSelector::SHOW_HIDDEN_BLOCKS);
    EXPECT_EQ(title(), "Show hidden blocks?");
    confirm();
    const nlohmann::json shown = parseJson(document());
    const nlohmann::json& attributes = shown["attributes"];
    EXPECT_EQ(attributes["cameraEnabled"], "1");
    // This key is absent from the document written above, so the rewrite adds it and does not just
    // change keys it finds.
    EXPECT_EQ(attributes["recorderEnabled"], "1");
    // The single "@moveTo" is replaced by the full list for the lesson, not extended.
    EXPECT_EQ(attributes["showblocks"], nlohmann::json(Settings::availableBlockIds(999, 0)));
    EXPECT_EQ(attributes["name"], "Rocket");
    const nlohmann::json& character = shown["characters"][0];
    // Hiding is undone at three depths: the character's attributes, the program's attributes and
    // the single block inside the program.
    EXPECT_EQ(character["attributes"]["invisibleOnPalet"], "0");
    EXPECT_EQ(character["programs"][0]["attributes"]["hideLevel"], "0");
    EXPECT_EQ(character["programs"][0]["program"][0]["hideLevel"], "0");
    EXPECT_TRUE(list->isStopped());
}

}  // namespace
