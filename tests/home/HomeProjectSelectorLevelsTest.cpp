// The home lists' lesson levels, project settings and rules question, as a list of My stuff runs them:
// Adjust level backs the work up and rewrites it for the level typed (and stops, saying so, when the
// backup fails), opening a lesson work brings its palette to the child's level, the project settings
// write the shown rows into the document, a tap on a work under review asks the rules question first,
// and the menu's save, description and delete say when the store failed.
#include "home/HomeProjectSelectorMine.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/2d/Label.h"
#include "foundation/I18N.h"
#include "foundation/KDJson.h"
#include "home/HomeFixture.h"
#include "home/HomeProjectSettingsDialog.h"
#include "store/KDProjectPaths.h"
#include "ui/KDButton.h"
#include "ui/KDInputBox.h"

using engine::Size;
using Row = HomeProjectSettingsDialog::Row;

namespace {

// Matches the id band of local works: the list built in SetUp is in MY_STUFF mode, which shows
// works numbered like this one and leaves out starters such as 10000302.
constexpr int32_t kWork = 20000001;

// Turns the block ids Settings gives for a level into JSON. Documents are written and expected
// palettes computed through this same call, so the tests check which level was applied, not which
// blocks belong to it.
nlohmann::json idsOf(int level) { return nlohmann::json(Settings::availableBlockIds(level, 0)); }

// Holds one lesson work, its document on disk and a list showing My stuff. Tests act through the
// list's own entry points, let queued work end with finishTasks, then read the dialog texts and
// the files again.
class HomeProjectSelectorLevelsTest : public HomeFixture {
protected:
    void SetUp() override {
        HomeFixture::SetUp();
        host = engine::Node::create();
        host->setContentSize(Size(800, 431));
        // Retained here and released in TearDown, because the tests run frames and tasks between
        // the two and still use host afterwards. The same holds for work.
        host->retain();
        work = makeWork(kWork, "Lesson");
        work->retain();
        work->editable = true;
        work->originalProjectId = 10000302;   // made from a lesson
        // The palette of level 3 stands twice, on the document and on its character, so a test can
        // tell a full rewrite from one that reaches just the outer list. The document has no
        // "lesson" attribute at the start.
        writeDocument(R"({"attributes":{"name":"Lesson","showblocks":)" + idsOf(3).dump() +
                      R"(},"characters":[{"attributes":{"id":"1"},"showblocks":)" + idsOf(3).dump() + "}]}");
        list = HomeProjectSelectorMine::create(host, host, HomeProjectSelectorMine::MY_STUFF, Size(600, 431));
        ASSERT_NE(list, nullptr);
    }
    // Pending tasks end before work and host are released, since a task started by a test may
    // still refer to them. The base fixture is torn down last, in the reverse order of SetUp.
    void TearDown() override {
        finishTasks();
        work->release();
        host->release();
        HomeFixture::TearDown();
    }

    std::string folder() { return KDProjectPaths::getProjectDirectory(kWork, "projects"); }
    // Reads the file anew at each call, so a check sees what was really stored and not a value
    // kept in memory.
    std::string document() { return KDFileUtils::getStringFromFile(folder() + "/project.json"); }
    void writeDocument(const std::string& text) { testing_support::writeFile(folder() + "/project.json", text); }
    std::string listFile() { return documents + "users/kid/userdata/projects.json"; }
    // Gives "" both when no dialog is open and when the open one has no message label. A test that
    // expects "" has to check separately that a dialog is there.
    std::string message() const {
        return list->primaryDialog && list->primaryDialog->messageLabel ? list->primaryDialog->messageLabel->getString()
                                                                       : std::string();
    }
    std::string title() const {
        return list->primaryDialog && list->primaryDialog->titleLabel ? list->primaryDialog->titleLabel->getString()
                                                                     : std::string();
    }
    void closeMessage() {
        if (list->primaryDialog) list->closeDialog();
    }
    // Adjust level from the menu with the text typed, to its message.
    void adjustTo(const std::string& typed) {
        // A failed ASSERT leaves only this helper, not the test that called it, so the caller's
        // own checks still run afterwards.
        ASSERT_TRUE(list->onProjectMenuItem(work, HomeProjectSelector::ADJUST_LEVEL));
        ASSERT_NE(list->inputBox, nullptr);
        list->inputBox->setText(typed);
        // Calls the dialog's callback directly with button index 0, which stands for OK, in place
        // of finding the button and tapping it. The text must be set first, as the callback is
        // what uses it.
        list->primaryCallback(0);   // OK
        // The message is read only after this, because the backup and the rewrite are run as tasks
        // that have to end first.
        finishTasks();
    }

    engine::Node* host = nullptr;
    KDProjectRef* work = nullptr;
    // Not retained by the fixture, unlike host and work, so it may be used only while something
    // else keeps the list alive.
    HomeProjectSelectorMine* list = nullptr;
};

TEST_F(HomeProjectSelectorLevelsTest, TheLevelTypedIsItsLeadingNumberWithinTheLimits) {
    struct Case {
        const char* typed;
        int level;
    };
    // Reading stops at the first character that is no digit, so "12a" gives 12, and text without a
    // leading number gives 0. The result is then held within 0 to 999: "-5" becomes 0 and "1000"
    // becomes 999.
    for (const Case& c : {Case{"12a", 12}, Case{"-5", 0}, Case{"abc", 0}, Case{"", 0}, Case{"999", 999},
                          Case{"1000", 999}, Case{"007", 7}}) {
        EXPECT_EQ(HomeProjectSelector::enteredLessonLevel(c.typed), c.level) << c.typed;
    }
}

TEST_F(HomeProjectSelectorLevelsTest, AdjustLevelBacksTheWorkUpThenRewritesItForTheLevel) {
    // The document names no lesson, so the input box falls back on the user's level and must open
    // with "7".
    user()->lessonNo = 7;
    ASSERT_TRUE(list->onProjectMenuItem(work, HomeProjectSelector::ADJUST_LEVEL));
    EXPECT_EQ(title(), "Adjust level");
    ASSERT_NE(list->inputBox, nullptr);
    EXPECT_EQ(list->inputBox->textLabel->getString(), "7");   // the level that applies now
    EXPECT_EQ(list->inputBox->maxLength, 3);
    // Closes the first prompt without confirming it, because adjustTo opens its own prompt through
    // the menu.
    list->closeDialog();

    adjustTo("12");
    EXPECT_EQ(title(), "Adjust level");
    EXPECT_EQ(message(), "Adjust level: done\nLesson");
    EXPECT_EQ(list->busyDialog, nullptr);
    EXPECT_TRUE(manager()->hasSnapshot(kWork));
    const nlohmann::json rewritten = parseJson(document());
    // Both palettes must now be those of level 12, the document's and the character's. The level
    // itself is stored beside them as the string "12", not as a number.
    EXPECT_EQ(rewritten["attributes"]["showblocks"], idsOf(12));
    EXPECT_EQ(rewritten["characters"][0]["showblocks"], idsOf(12));
    EXPECT_EQ(rewritten["attributes"]["lesson"], "12");
    closeMessage();

    // Level 0 is a special case: the palettes are rewritten for level 0, but the "lesson"
    // attribute is removed and not stored as "0". The earlier run left "12" there, so its absence
    // shows a real removal.
    adjustTo("0");
    EXPECT_EQ(message(), "Adjust level: done\nLesson");
    EXPECT_FALSE(parseJson(document())["attributes"].contains("lesson"));
    EXPECT_EQ(parseJson(document())["attributes"]["showblocks"], idsOf(0));
}

TEST_F(HomeProjectSelectorLevelsTest, AdjustLevelStopsAndSaysSoWhenTheBackupFails) {
    // A plain file at the path of the snapshots folder makes the backup fail, because no snapshot
    // can be created beneath a file.
    testing_support::writeFile(KDProjectPaths::getSnapshotsDirectory(), "a file where the snapshots folder would be");
    const std::string before = document();
    adjustTo("20");
    EXPECT_EQ(message(), "The work could not be backed up, so its level was not changed.\nLesson");
    // Compares the whole text, so even a rewrite with the same meaning but another layout would be
    // noticed. The backup has to come before the first write for this to hold.
    EXPECT_EQ(document(), before);
    EXPECT_EQ(list->busyDialog, nullptr);
}

TEST_F(HomeProjectSelectorLevelsTest, OpeningALessonWorkBringsItsPaletteToTheChildsLevel) {
    // Differs from the level 3 of the document on purpose, so that the palette has to change when
    // the work opens.
    user()->lessonNo = 10;
    list->openProject(work);
    // A stopped list is the sign used throughout these tests that a work was opened; a list that
    // is still running means that nothing opened.
    EXPECT_TRUE(list->isStopped());
    EXPECT_EQ(parseJson(document())["attributes"]["showblocks"], idsOf(10));
}

// A work the child put among the works by hand names no origin, and the store gives it the plain
// starter's; like a work started from scratch it is no lesson, and the palette chosen for it stays.
TEST_F(HomeProjectSelectorLevelsTest, OpeningAWorkMadeFromNoLessonLeavesItsPaletteAsItIs) {
    // A level far from the hand-picked palette below: were the work taken for a lesson, opening it
    // would replace these blocks and the comparison at the end would fail.
    user()->lessonNo = 1;
    constexpr int32_t kFound = kWork + 1;
    const std::string found = KDProjectPaths::getProjectDirectory(kFound, "projects");
    // The folder is made by hand and not with makeWork, so the store learns of the work only
    // through rebuildMyProjects. The document must therefore be on disk before that call.
    KDFileUtils::createDirectory(found);
    const std::string document = R"({"attributes":{"include":["default"],"name":"Palette Pets","showblocks":)" +
                                 nlohmann::json({"~onStart", "~onTap", "~onTapStage", "~for", "~loop", "~if", "forwardN",
                                                 "@sleep", "turnLeftN", "@playSound", "@startPen", "@stopPen"})
                                     .dump() +
                                 R"(},"characters":[{"attributes":{"id":"10000002","name":"Cat"},"programs":[]}]})";
    testing_support::writeFile(found + "/project.json", document);
    ASSERT_TRUE(manager()->rebuildMyProjects());
    installStarter();
    KDProjectRef* pets = manager()->findProjectRef(kFound);
    ASSERT_NE(pets, nullptr);
    // Makes sure that the work does carry an origin, the plain starter's 10000300. Without this
    // the test could pass merely because the origin was empty.
    ASSERT_EQ(pets->originalProjectId, 10000300);
    list->openProject(pets);
    EXPECT_TRUE(list->isStopped());
    EXPECT_EQ(KDFileUtils::getStringFromFile(found + "/project.json"), document);
}

TEST_F(HomeProjectSelectorLevelsTest, ALessonWorkThatCannotBeMadeReadableDoesNotOpen) {
    // Replaces the document with a folder of the same name, so the path exists but can be neither
    // read nor written as a file. The list must then stay running.
    KDFileUtils::removePath(folder() + "/project.json");
    KDFileUtils::createDirectory(folder() + "/project.json");
    list->openProject(work);
    EXPECT_FALSE(list->isStopped());
}

TEST_F(HomeProjectSelectorLevelsTest, ATapOnAWorkUnderReviewThatMayBeSharedAsksTheRulesFirst) {
    struct Case {
        int review;
        bool disableShare;
        bool asks;
    };
    // Review states 2 and 4 ask, and only while sharing is not disabled for the work; -1, 0, 1 and
    // 3 open straight away. So {2, false} asks and {2, true} does not.
    for (const Case& c : {Case{-1, false, false}, Case{0, false, false}, Case{1, false, false}, Case{2, false, true},
                          Case{2, true, false}, Case{3, false, false}, Case{4, false, true}, Case{4, true, false}}) {
        work->reviewStatus = c.review;
        work->disableShare = c.disableShare;
        EXPECT_EQ(HomeProjectSelector::asksRulesFirst(work), c.asks) << c.review << " " << c.disableShare;
    }

    work->reviewStatus = 4;
    work->disableShare = false;
    KDButton* cell = list->addProjectCell(work);
    ASSERT_NE(cell, nullptr);
    // Runs the cell's callback as a tap would, then lets two frames pass before the dialog is
    // looked for. State 4 with sharing allowed is one of the asking cases of the table.
    cell->tapCallback(cell);
    frames(2);
    EXPECT_EQ(title(), "Open");
    EXPECT_EQ(message(), "");   // the question is the dialog's own label
    EXPECT_FALSE(list->isStopped());
    // Needed before the loop, which reads through this pointer; title() and message() cope with a
    // missing dialog, the loop does not.
    ASSERT_NE(list->primaryDialog, nullptr);
    KDButton* no = nullptr;
    for (engine::Node* child : list->primaryDialog->content->getChildren()) {
        if (auto* button = dynamic_cast<KDButton*>(child); button && button->getName() == "No") no = button;
    }
    ASSERT_NE(no, nullptr);
    no->tapCallback(no);
    EXPECT_EQ(list->primaryDialog, nullptr);
    EXPECT_TRUE(list->isStopped());   // No opens the work as a plain tap would
}

TEST_F(HomeProjectSelectorLevelsTest, YesToTheRulesWithoutTheLessonHereOpensNothingWhenItCannotBeRestored) {
    // The work passed is null, so the answer Yes has only the lesson to go on. As that lesson is
    // not here and cannot be restored, the busy dialog must close again and the list must stay.
    list->showRulesQuestion(nullptr, "Let's do a little harder!", "Learn the rules before share!", "projects");
    KDButton* yes = nullptr;
    for (engine::Node* child : list->primaryDialog->content->getChildren()) {
        if (auto* button = dynamic_cast<KDButton*>(child); button && button->getName() == "Yes") yes = button;
    }
    ASSERT_NE(yes, nullptr);
    yes->tapCallback(yes);
    finishTasks();
    EXPECT_EQ(list->busyDialog, nullptr);
    EXPECT_FALSE(list->isStopped());
}

TEST_F(HomeProjectSelectorLevelsTest, SaveDescriptionAndDeleteSayWhenTheStoreFailed) {
    // Kept so that the list can be put back further down. The last step must fail because of its
    // own document and not because of the broken list.
    const std::string kept = KDFileUtils::getStringFromFile(listFile());
    testing_support::writeFile(listFile(), "[{\"id\":\"20000001\"");   // a list that does not parse
    ASSERT_TRUE(list->onProjectMenuItem(work, HomeProjectSelector::COMPLETE));
    finishTasks();
    EXPECT_EQ(message(), "Update: failed\nLesson");
    closeMessage();

    ASSERT_TRUE(list->onProjectMenuItem(work, HomeProjectSelector::DELETE_WORK));
    KDButton* yes = nullptr;
    // Takes the first button among the dialog's children, whatever its name, so this relies on the
    // confirming button being added before the others. The pointer ends as null when no child is a
    // button.
    for (engine::Node* child : list->primaryDialog->content->getChildren()) {
        if ((yes = dynamic_cast<KDButton*>(child))) break;
    }
    ASSERT_NE(yes, nullptr);
    yes->tapCallback(yes);
    finishTasks();
    EXPECT_EQ(title(), "Delete");
    EXPECT_EQ(message(), "Delete: failed\nLesson");
    closeMessage();

    testing_support::writeFile(listFile(), kept);
    // Registers the second work first and then overwrites its document, so the store knows the
    // work but finds no "attributes" object to put a description into.
    makeWork(20000002, "Plain");
    testing_support::writeFile(KDProjectPaths::getProjectDirectory(20000002, "projects") + "/project.json",
                               R"({"characters":[]})");   // no attributes to write into
    KDProjectRef* plain = KDProjectRef::create(20000002, "Plain");
    ASSERT_TRUE(list->onProjectMenuItem(plain, HomeProjectSelector::EDIT_DESCRIPTION));
    KDButton* ok = nullptr;
    for (engine::Node* child : list->primaryDialog->content->getChildren()) {
        if ((ok = dynamic_cast<KDButton*>(child))) break;
    }
    ASSERT_NE(ok, nullptr);
    ok->tapCallback(ok);
    // Read without finishTasks, so the description has to be saved within the tap itself. This
    // message has no second line with the work's title, unlike the two above.
    EXPECT_EQ(message(), "Update: failed");
}

TEST_F(HomeProjectSelectorLevelsTest, TheProjectSettingsRowsFollowTheUsersLevels) {
    struct Case {
        int userLevel;
        int lesson;
        const char* camera;
        std::vector<Row> rows;
    };
    using D = HomeProjectSettingsDialog;
    // Lock and Separate show in all five cases. At user level 0 the instance limit needs lesson 4
    // where 3 is not enough; level 1 adds camera and recorder unless the camera value is "2";
    // level 2 shows them even then, plus the last two rows.
    for (const Case& c : {Case{0, 3, "", {D::LOCK, D::SEPARATE}}, Case{0, 4, "1", {D::LOCK, D::SEPARATE, D::MAX_INSTANCES}},
                          Case{1, 0, "0", {D::LOCK, D::SEPARATE, D::MAX_INSTANCES, D::CAMERA, D::RECORDER}},
                          Case{1, 0, "2", {D::LOCK, D::SEPARATE, D::MAX_INSTANCES}},
                          Case{2, 0, "2", {D::LOCK, D::SEPARATE, D::MAX_INSTANCES, D::CAMERA, D::RECORDER,
                                           D::TEACHER_EDITED, D::THUMBNAIL}}}) {
        EXPECT_EQ(D::visibleRows(c.userLevel, c.lesson, c.camera), c.rows) << c.userLevel << " " << c.lesson;
    }
    struct Limit {
        const char* typed;
        const char* kept;
    };
    // The whole text must be a number, unlike the lesson level: "3x" and "7 " fall back to "100",
    // though a leading space is accepted. Numbers are held within 1 and 9999, and empty text
    // counts as the lowest.
    for (const Limit& c : {Limit{"abc", "100"}, Limit{"0", "1"}, Limit{"-5", "1"}, Limit{"9999", "9999"},
                           Limit{"12345", "9999"}, Limit{"", "1"}, Limit{" 7", "7"}, Limit{"7 ", "100"}, Limit{"3x", "100"}}) {
        EXPECT_EQ(D::normalizedMaxInstances(c.typed), c.kept) << c.typed;
    }
    // The camera value "2" is shown as "No", and so is the recorder, which has no entry here. The
    // thumbnail attribute is stored negated, so "1" for noThumbnailUpdate also means "No".
    const std::map<std::string, std::string> attributes{{"canScrap", "1"}, {"cameraEnabled", "2"},
                                                        {"noThumbnailUpdate", "1"}, {"maxInstances", "40"}};
    EXPECT_EQ(D::initialValue(D::SEPARATE, *work, attributes), "Yes");
    EXPECT_EQ(D::initialValue(D::CAMERA, *work, attributes), "No");
    EXPECT_EQ(D::initialValue(D::RECORDER, *work, attributes), "No");
    EXPECT_EQ(D::initialValue(D::THUMBNAIL, *work, attributes), "No");
    EXPECT_EQ(D::initialValue(D::MAX_INSTANCES, *work, attributes), "40");
    EXPECT_EQ(D::initialValue(D::LOCK, *work, {{"lock", "1"}}), "No");   // the record's flag, not the attribute
}

TEST_F(HomeProjectSelectorLevelsTest, ProjectSettingsWriteTheShownRowsAndTheChangedFlags) {
    using D = HomeProjectSettingsDialog;
    bool saved = false;
    const std::string listBefore = KDFileUtils::getStringFromFile(listFile());
    // The two results are separate: the return value tells whether a flag of the work's record
    // changed, and saved tells whether the document was written. Here lock is already off, so the
    // first is false and the second true.
    EXPECT_FALSE(D::apply(*manager(), work, {{D::LOCK, "No"}, {D::SEPARATE, "No"}, {D::MAX_INSTANCES, "0"}}, saved));
    EXPECT_TRUE(saved);
    nlohmann::json attributes = parseJson(document())["attributes"];
    EXPECT_EQ(attributes["canScrap"], "0");
    EXPECT_EQ(attributes["maxInstances"], "1");
    EXPECT_FALSE(attributes.contains("lock"));   // unchanged flags write nothing
    EXPECT_EQ(KDFileUtils::getStringFromFile(listFile()), listBefore);

    // Lock and the teacher flag both change, so the return value is true and both go to the
    // document, the record and the list file. The other rows are kept in the document alone.
    EXPECT_TRUE(D::apply(*manager(), work,
                         {{D::LOCK, "Yes"}, {D::SEPARATE, "Yes"}, {D::CAMERA, "Yes"}, {D::RECORDER, "No"},
                          {D::TEACHER_EDITED, "Yes"}, {D::THUMBNAIL, "No"}, {D::MAX_INSTANCES, "250"}},
                         saved));
    attributes = parseJson(document())["attributes"];
    EXPECT_EQ(attributes["lock"], "1");
    EXPECT_EQ(attributes["canScrap"], "1");
    EXPECT_EQ(attributes["cameraEnabled"], "1");
    EXPECT_EQ(attributes["recorderEnabled"], "0");
    EXPECT_EQ(attributes["hasTeacherEdited"], "1");
    // The row says "No" and the attribute says "1", because the document stores the negation.
    EXPECT_EQ(attributes["noThumbnailUpdate"], "1");
    EXPECT_EQ(attributes["maxInstances"], "250");
    EXPECT_TRUE(work->lock);
    EXPECT_TRUE(work->hasTeacherEdited);
    nlohmann::json entry = parseJson(KDFileUtils::getStringFromFile(listFile()))[0];
    EXPECT_EQ(entry["lock"], "1");
    EXPECT_EQ(entry["hasTeacherEdited"], "1");

    EXPECT_TRUE(D::apply(*manager(), work, {{D::LOCK, "No"}}, saved));
    EXPECT_EQ(parseJson(document())["attributes"]["lock"], "0");
    // Switching a flag off is stored in two ways: the document keeps "0", while the list entry
    // loses the key altogether.
    EXPECT_FALSE(parseJson(KDFileUtils::getStringFromFile(listFile()))[0].contains("lock"));

    // A document that cannot take the values: nothing else changes either.
    writeDocument(R"({"characters":[]})");
    EXPECT_FALSE(D::apply(*manager(), work, {{D::LOCK, "Yes"}}, saved));
    EXPECT_FALSE(saved);
    // The previous step left lock off, so false here shows that the record is not touched when the
    // document could not be written.
    EXPECT_FALSE(work->lock);
}

TEST_F(HomeProjectSelectorLevelsTest, TheSettingsDialogWritesOnOkAndNothingOnClose) {
    const std::string before = document();
    ASSERT_TRUE(list->onProjectMenuItem(work, HomeProjectSelector::PROJECT_SETTINGS));
    KDDialogBox* dialog = topDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->titleLabel->getString(), "Project Settings");
    std::map<std::string, KDInputBox*> boxes;
    KDButton* ok = nullptr;
    // A std::function, because the lambda calls itself to walk the whole tree under the dialog. It
    // collects input boxes by name and the button named "OK", at whatever depth they stand.
    std::function<void(engine::Node*)> find = [&](engine::Node* node) {
        for (engine::Node* child : node->getChildren()) {
            if (auto* field = dynamic_cast<KDInputBox*>(child)) boxes[field->getName()] = field;
            if (auto* button = dynamic_cast<KDButton*>(child); button && button->getName() == "OK") ok = button;
            find(child);
        }
    };
    find(dialog->content);
    // User level 0 and a low lesson level give the two shortest rows of visibleRows, so exactly
    // two input boxes are built.
    EXPECT_EQ(boxes.size(), 2u);   // a student at the first levels: Lock and Separate
    ASSERT_TRUE(boxes.count("setting:Separate"));
    ASSERT_NE(ok, nullptr);
    boxes["setting:Separate"]->setText("Yes");
    dialog->close(0);   // the close button's way: nothing is written
    EXPECT_EQ(document(), before);

    ASSERT_TRUE(list->onProjectMenuItem(work, HomeProjectSelector::PROJECT_SETTINGS));
    dialog = topDialog();
    // The pointers found before belong to the dialog that was closed. They are dropped and the new
    // dialog is searched, so that the second half works on its own controls.
    boxes.clear();
    ok = nullptr;
    find(dialog->content);
    ASSERT_NE(ok, nullptr);
    boxes["setting:Separate"]->setText("Yes");
    ok->tapCallback(ok);
    // The settings dialog is found through topDialog and is not the list's primaryDialog; that one
    // stays free for a failure message, which is why both are checked.
    EXPECT_EQ(topDialog(), nullptr);
    EXPECT_EQ(parseJson(document())["attributes"]["canScrap"], "1");
    EXPECT_EQ(list->primaryDialog, nullptr);   // saved: nothing to tell
}

}  // namespace
