// Sharing from My stuff against the fake API server, as a signed-in child would: the card's share button
// (after a Student's readiness checks) and the menu's Share open the share dialog, whose "Agree and
// Share" uploads the work with the remix choice and redraws the card as shared; "Unshare" asks and
// withdraws it; Delete takes a shared work off the server before it deletes it, and keeps it, saying so,
// when the server refuses.
#include "home/HomeProjectSelectorMine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/2d/Label.h"
#include "engine/base/Director.h"
#include "foundation/I18N.h"
#include "home/HomeFixture.h"
#include "home/HomeShareDialog.h"
#include "services/KDUser.h"
#include "store/KDProjectDatabase.h"
#include "support/FakeServerConnection.h"
#include "ui/KDButton.h"
#include "ui/KDInputBox.h"
#include "ui/KDSelectBox.h"
#include "ui/KDSelectBoxItem.h"

using engine::Size;
using testing_support::FakeHttpServer;

namespace {

// The two paths below end in these same digits, so a change here has to be made there too, or the
// fake server's routes no longer match.
constexpr int32_t kWork = 20000001;
constexpr int32_t kRulesLesson = 10000002;
const std::string kShare = "/api/v1/works/share/20000001";
const std::string kUnshare = "/api/v1/works/unshare/20000001";

// A work's document: a backdrop and one sprite with the programs given.
std::string documentWith(const std::string& name, const std::string& programs) {
    // Both arguments go into the JSON as they are: the name must not contain quotes, and programs
    // may be empty, which gives the sprite an empty program list.
    return R"({"attributes":{"name":")" + name + R"("},"background":{"attributes":{},"programs":[]},)" +
           R"("characters":[{"attributes":{"id":"10000002","name":"Ball"},"programs":[)" + programs + "]}]}";
}
// A program started by the start event, doing the calls.
std::string startedProgram(const std::string& calls) {
    // The comma after the start event is fixed, so calls must hold at least one JSON object, with
    // commas between several.
    return R"({"attributes":{},"program":[{"call":"~onStart"},)" + calls + "]}";
}
const std::string kMoves = startedProgram(R"({"call":"@move","args":["10"]})");
// The program starts and has two calls, but neither moves the sprite; the readiness cases use it
// as a program that does not count as running one.
const std::string kOnlySays = startedProgram(R"({"call":"@say","args":["hi"]},{"call":"@sleep","args":["1"]})");

// Searches depth first, a node before its children, and returns the first match. A null start
// gives null, so callers can pass a dialog or cell without a check. The buttons are found by name,
// which in these tests is their text.
engine::Node* findNamed(engine::Node* node, const std::string& name) {
    if (!node) return nullptr;
    if (node->getName() == name) return node;
    for (engine::Node* child : node->getChildren()) {
        if (engine::Node* found = findNamed(child, name)) return found;
    }
    return nullptr;
}

// Runs My stuff against a fake HTTP server. A test writes the work with makeReadyWork(), loads the
// list with openMyStuff(), presses buttons through tap() and tapInDialog(), and lets
// waitForMessage() run the work to its closing message. What the server saw is read back from
// sentAllowRemix, folderWhenUnshared and pathsAsked().
class HomeSharingTest : public HomeFixture {
protected:
    void SetUp() override {
        HomeFixture::SetUp();
        PlatformFunctions::setCachesDirectory(scratch + "/caches/");
        KDFileUtils::createDirectory(scratch + "/caches");
        // The handler runs on the server's thread and reads the status at each request, so a test
        // can change the answer between two taps.
        api.route("POST", kShare, [this](const FakeHttpServer::Request& request) {
            // A form without the part leaves an empty string, which the tests can tell from a sent
            // "0".
            const FakeHttpServer::FormPart* remix = request.formPart("allow_remix");
            sentAllowRemix = remix ? remix->content : "";
            // The id comes as a string, and the tests expect it in the record as the number
            // 30000077. Any status but 200 carries an error text that should reach the message.
            return FakeHttpServer::Reply{shareStatus, {}, shareStatus == 200 ? R"({"id":"30000077","project_token":"tok"})"
                                                                             : R"({"error":"The server is tired."})"};
        });
        api.route("POST", kUnshare, [this](const FakeHttpServer::Request&) {
            // Notes whether the work's folder still existed when the request arrived; this is how
            // the delete test proves the order of the two steps.
            folderWhenUnshared = KDFileUtils::isDirectoryExist(folder());
            return FakeHttpServer::Reply{unshareStatus, {}, unshareStatus == 200 ? R"({"id":"30000077"})" : "{}"};
        });
        ASSERT_TRUE(testing_support::connectToFakeServer(api));
        // Signed in and allowed to share is the starting state for all the tests here; the
        // readiness cases change only the level and the app.
        user()->signedIn = true;
        user()->allowSharing = true;
        // With this off, the tests expect a share to be a single request, to the share path
        // itself.
        user()->presignedPost = false;
        user()->maxUploadMbytes = 20;
        host = engine::Node::create();
        host->setContentSize(Size(800, 431));
        host->retain();
    }
    // Pending tasks are finished and the list stopped while the host and the server still exist.
    // The host is released after that, and the server goes last, before the connection to it is
    // undone.
    void TearDown() override {
        finishTasks();
        if (list) list->stop();
        host->release();
        api.stop();
        testing_support::disconnectFromFakeServer();
        // The factory is static and may hold a lambda that refers to a local of a finished test,
        // so it must not stay set for the next one.
        HomeShareDialog::setTermsSceneFactory(nullptr);
        PlatformFunctions::setCachesDirectory("");
        HomeFixture::TearDown();
    }

    std::string folder() { return KDProjectPaths::getProjectDirectory(kWork, "projects"); }

    // The child's work with its picture; the rules lesson here and completed unless told otherwise
    // (without a lesson only its star's absence is written).
    void makeReadyWork(const std::string& name, const std::string& programs, bool rulesLearnt = true,
                       bool rulesHere = true) {
        makeWork(kWork, name);
        // Replaces the document in the folder of the work just made, so that its sprite has the
        // programs the test wants.
        testing_support::writeFile(folder() + "/project.json", documentWith(name, programs));
        testing_support::writeFile(folder() + "/thumbnail.png", "picture");
        const std::string rules = KDProjectPaths::getProjectDirectory(kRulesLesson, "projects");
        if (!rulesHere) {
            // Removes a lesson that an earlier case of the same test may have left in place.
            KDFileUtils::removePath(rules);
            return;
        }
        KDFileUtils::createDirectory(rules);
        // A star of "3" stands for a completed lesson and "0" for one not completed; the value is
        // a string.
        testing_support::writeFile(rules + "/project.json",
                                   std::string(R"({"attributes":{"star":")") + (rulesLearnt ? "3" : "0") + R"("}})");
    }
    // My stuff loaded from its list file; the work's record as the list holds it.
    KDProjectRef* openMyStuff() {
        list = HomeProjectSelectorMine::create(host, host, HomeProjectSelectorMine::MY_STUFF, Size(600, 431));
        EXPECT_NE(list, nullptr);
        // As a child of the host the list stays alive without a reference held by the fixture.
        host->addChild(list);
        bool loaded = false;
        // Set before loading starts, so that the end of loading cannot be missed.
        list->setLoadedCallback([&loaded](const std::vector<KDButton*>&) { loaded = true; });
        list->startLoading(true);
        EXPECT_TRUE(runUntil([&loaded] { return loaded; }));
        // The record is taken from the list's own cells, because shareButtonOf() looks cells up by
        // this pointer. It holds only as long as the list keeps its records; after a reload it has
        // to be looked up again.
        for (const auto& [project, cell] : list->cells) {
            if (project->id == kWork) return project;
        }
        // The ASSERT macros cannot be used in a function that returns a value, so the failure is
        // recorded and callers check for null.
        ADD_FAILURE() << "no card of the work";
        return nullptr;
    }
    KDButton* shareButtonOf(KDProjectRef* project) {
        auto cell = list->cells.find(project);
        if (cell == list->cells.end()) return nullptr;
        // The button's text tells the state of the work, so each possible text is tried in turn.
        // Null means that the card has none of them.
        for (const char* text : {"Share", "Unshare", "Contest"}) {
            if (auto* button = dynamic_cast<KDButton*>(findNamed(cell->second, text))) return button;
        }
        return nullptr;
    }
    std::string shareButtonText(KDProjectRef* project) {
        KDButton* button = shareButtonOf(project);
        return button ? button->getName() : std::string();
    }
    // Calls the callback directly and does not look at enabled, so a test that cares about that
    // has to check it separately. A failed ASSERT leaves only this function, not the test that
    // called it.
    void tap(engine::Node* node) {
        auto* button = dynamic_cast<KDButton*>(node);
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->tapCallback);
        button->tapCallback(button);
    }
    void tapInDialog(const std::string& name) {
        ASSERT_NE(list->primaryDialog, nullptr) << "no dialog for " << name;
        tap(findNamed(list->primaryDialog, name));
    }
    std::string dialogTitle() const {
        // Without a dialog or a title the result is an empty string, so a comparison fails with a
        // readable difference instead of a crash.
        return list->primaryDialog && list->primaryDialog->titleLabel ? list->primaryDialog->titleLabel->getString()
                                                                     : std::string();
    }
    std::string dialogMessage() const {
        return list->primaryDialog && list->primaryDialog->messageLabel ? list->primaryDialog->messageLabel->getString()
                                                                       : std::string();
    }
    // Runs until the busy indicator has gone and the message it left is up.
    void waitForMessage() {
        // Both conditions are needed: a missing busy dialog alone is also true before the
        // operation has begun. The tasks still left are then finished before the test looks at the
        // card or the disk.
        ASSERT_TRUE(runUntil([this] { return !list->busyDialog && !dialogMessage().empty(); }));
        finishTasks();
    }
    std::vector<std::string> pathsAsked() {
        std::vector<std::string> paths;
        // The paths keep the order of the requests, so comparing the whole list also shows that
        // nothing else was asked.
        for (const FakeHttpServer::Request& request : api.requests()) paths.push_back(request.path);
        return paths;
    }
    KDInputBox* remixField() {
        return list->primaryDialog ? dynamic_cast<KDInputBox*>(findNamed(list->primaryDialog, "remixChoice")) : nullptr;
    }
    std::string remixFieldText() {
        KDInputBox* field = remixField();
        return field && field->textLabel ? field->textLabel->getString() : std::string();
    }

    FakeHttpServer api;
    // Atomic because the test's thread sets them while the server's thread reads them.
    std::atomic<int> shareStatus{200};
    std::atomic<int> unshareStatus{200};
    std::string sentAllowRemix;          // written on the server's thread before it replies
    bool folderWhenUnshared = false;     // the same
    engine::Node* host = nullptr;
    // Not retained: the host owns it as a child. It must be set to null when the host drops its
    // children, or TearDown would call stop() on a list that is gone.
    HomeProjectSelectorMine* list = nullptr;
};

TEST_F(HomeSharingTest, TheCardsShareButtonSharesAReadyWorkAndTheCardShowsItShared) {
    makeReadyWork("Rocket", kMoves);
    KDProjectRef* work = openMyStuff();
    ASSERT_NE(work, nullptr);
    ASSERT_EQ(shareButtonText(work), "Share");
    // tap() would press a disabled button too, so this is checked here.
    ASSERT_TRUE(shareButtonOf(work)->enabled);

    tap(shareButtonOf(work));
    ASSERT_EQ(dialogTitle(), "Share this work?");
    EXPECT_EQ(remixFieldText(), "Do not remix share") << "a never-shared work of the shipped app keeps its choice";
    tapInDialog("Agree and Share");
    waitForMessage();
    // Exactly one request, to the share path.
    EXPECT_EQ(pathsAsked(), std::vector<std::string>{kShare});
    // "Do not remix share" travels as "0".
    EXPECT_EQ(sentAllowRemix, "0");
    EXPECT_EQ(dialogTitle(), "Share");
    EXPECT_EQ(dialogMessage(), "Share: done\nRocket");
    EXPECT_EQ(work->sharedProjectId, 30000077);
    EXPECT_EQ(shareButtonText(work), "Unshare") << "the card is drawn again as shared";
    // The shared id has to reach the database row as well as the record in the list.
    EXPECT_EQ(manager()->projectDatabase->findProjectById(kWork).shared_id, 30000077);
}

TEST_F(HomeSharingTest, AStudentsWorkMustBeReadyBeforeTheShareDialogOpens) {
    // One row holds the state of a work and a user, and the dialog that must open for them. An
    // empty message means that the text is not checked.
    struct Case {
        const char* what;
        const char* name;
        std::string programs;
        bool rulesLearnt;
        bool rulesHere;
        const char* appId;      // the user's app; "" the one the program ships with
        int level;
        const char* title;      // of the dialog that opens
        const char* message;
        // The default of 0, a work made from no other, lets most rows leave this out.
        int32_t original = 0;   // the work it was made from
    };
    // Rows with the title "Let's do a little harder!" are stopped by a check, the others reach the
    // share dialog. Each stopped row differs from the "ready" row in the one thing its check looks
    // at. Level 1 and another app pass with works that level 0 in the shipped app could not share,
    // and a missing rules lesson does not block, while one that is here but not completed does.
    const Case cases[] = {
        {"the automatic name", "project1", kMoves, true, true, "", 0, "Let's do a little harder!", "Change the title!"},
        {"a teacher needs no checks", "project1", kMoves, true, true, "", 1, "Share this work?", ""},
        {"no program that runs", "Rocket", "", true, true, "", 0, "Let's do a little harder!",
         "Run a sprite in the program!"},
        {"only talking and waiting", "Rocket", kOnlySays, true, true, "", 0, "Let's do a little harder!",
         "Run a sprite in the program!"},
        {"only talking, in another app", "Rocket", kOnlySays, false, true, "com.example.school", 0, "Share this work?", ""},
        {"the rules not learnt", "Rocket", kMoves, false, true, "", 0, "Let's do a little harder!", ""},
        {"no rules lesson to learn", "Rocket", kMoves, false, false, "", 0, "Share this work?", ""},
        {"still titled as the lesson's remix", "Remix of Lesson", kMoves, true, true, "", 0, "Let's do a little harder!",
         "Change the title!", 10000301},
        {"a remix hardly changed", "Rocket", kMoves, true, true, "", 0, "Let's do a little harder!",
         "Change more from the original program!", 30000123},
        {"ready", "Rocket", kMoves, true, true, "", 0, "Share this work?", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case writes the same work's folder anew, so nothing of the previous name or
        // programs is left.
        makeReadyWork(c.name, c.programs, c.rulesLearnt, c.rulesHere);
        user()->level = c.level;
        // An empty appId in the row is replaced by the shipped app's id; the server's app id is
        // cleared so that it cannot stand in for the one set here.
        user()->appId = *c.appId ? c.appId : Settings::getInstance()->shippedAppId;
        user()->serverAppId.clear();
        KDProjectRef* work = openMyStuff();
        ASSERT_NE(work, nullptr);
        work->originalProjectId = c.original;
        if (c.original == 10000301) {
            // The title check needs the source's name: with a row called "Lesson" in the database,
            // "Remix of Lesson" can be recognised as a title the child has not changed.
            KDProjectRef* lesson = KDProjectRef::create(10000301, "Lesson");
            lesson->setContent(&manager()->getContent("projects"));
            manager()->updateDatabaseRow(lesson);
        }
        // A shared work's copy as it was downloaded: the same programs as the work's.
        testing_support::writeFile(folder() + "/project_original.json", documentWith("Source", kMoves));
        // Goes through onShareButton(), where the checks are made; shareProject(), used in other
        // tests, opens the dialog without them.
        list->onShareButton(work);
        EXPECT_EQ(dialogTitle(), c.title);
        if (*c.message) EXPECT_EQ(dialogMessage(), c.message);
        if (list->primaryDialog) list->primaryDialog->close(0);
        finishTasks();
        EXPECT_TRUE(api.requests().empty()) << "nothing is sent before Agree and Share";
        // Dropping the children lets go of this case's list, and the pointer is cleared so that
        // neither the next case nor TearDown uses it.
        host->removeAllChildren();
        list = nullptr;
    }
}

TEST_F(HomeSharingTest, TheRemixChoiceStartsFromTheRulesAndIsSentAsChosen) {
    makeReadyWork("Rocket", kMoves);
    KDProjectRef* work = openMyStuff();
    ASSERT_NE(work, nullptr);

    // A work that may not be remixed offers only "Do not remix share".
    work->disableAllowRemix = true;
    // Set against the rule on purpose: opening the dialog must turn it to false, not just show the
    // other text.
    work->allowRemix = true;
    list->shareProject(work);
    EXPECT_EQ(remixFieldText(), "Do not remix share");
    EXPECT_FALSE(work->allowRemix);
    // With only one option there is no way to choose remixing in the box.
    EXPECT_EQ(HomeShareDialog::remixOptions(*work), std::vector<std::string>{"Do not remix share"});
    list->primaryDialog->close(0);

    // In another app a never-shared work starts at "Allow remix share"; a choice cancelled is not kept.
    work->disableAllowRemix = false;
    // Starts at false so that the "Allow remix share" shown next can only come from the opening of
    // the dialog, which also writes true into the record.
    work->allowRemix = false;
    user()->appId = "com.example.school";
    list->shareProject(work);
    EXPECT_EQ(remixFieldText(), "Allow remix share");
    // The tap opens the select box, which is reached through the global currentSelectBox. Its
    // second item, index 1, is "Do not remix share".
    remixField()->onTap();
    ASSERT_NE(currentSelectBox, nullptr);
    ASSERT_EQ(currentSelectBox->items.size(), 2u);
    // Selecting changes the field's text only; the record is not touched until the child agrees.
    currentSelectBox->onSelect(nullptr, nullptr, currentSelectBox->items[1]->getValue());
    EXPECT_EQ(remixFieldText(), "Do not remix share");
    tapInDialog("Cancel");
    EXPECT_TRUE(work->allowRemix) << "Cancel keeps what the opening set";

    // Chosen again and agreed: the choice goes with the upload and stays in the record.
    list->shareProject(work);
    remixField()->onTap();
    currentSelectBox->onSelect(nullptr, nullptr, currentSelectBox->items[1]->getValue());
    tapInDialog("Agree and Share");
    waitForMessage();
    // After agreeing, the same choice is found in the record and in the form the server received.
    EXPECT_FALSE(work->allowRemix);
    EXPECT_EQ(sentAllowRemix, "0");

    // Shared before (now it is), the work keeps its stored choice even in another app.
    ASSERT_EQ(work->sharedProjectId, 30000077);
    list->primaryDialog->close(0);
    // The app is still the other one, where a never-shared work would start at "Allow remix
    // share"; the shared id makes the stored choice count instead.
    list->shareProject(work);
    EXPECT_EQ(remixFieldText(), "Do not remix share");
}

TEST_F(HomeSharingTest, TermsOpensTheTermsPageAboveTheStillOpenDialog) {
    makeReadyWork("Rocket", kMoves);
    KDProjectRef* work = openMyStuff();
    ASSERT_NE(work, nullptr);
    int made = 0;
    // Counts its calls through a reference to made, which is valid only within this test.
    HomeShareDialog::setTermsSceneFactory([&made] {
        ++made;
        return engine::Scene::create();
    });
    list->shareProject(work);
    KDDialogBox* dialog = list->primaryDialog;
    tapInDialog("Terms");
    EXPECT_EQ(made, 1);
    // The same pointer as before means that the dialog was neither closed nor replaced.
    EXPECT_EQ(list->primaryDialog, dialog);
    // Takes the terms scene off the director's stack again, so that later tests do not start with
    // it on top.
    engine::Director::getInstance()->popScene();
}

TEST_F(HomeSharingTest, AFailedShareTellsWhyAndTheCardStaysUnshared) {
    makeReadyWork("Rocket", kMoves);
    KDProjectRef* work = openMyStuff();
    ASSERT_NE(work, nullptr);
    // Set before the tap, because the server reads it when the request arrives.
    shareStatus = 500;
    list->shareProject(work);
    tapInDialog("Agree and Share");
    waitForMessage();
    // Three lines: the outcome, the server's own error text and the work's title.
    EXPECT_EQ(dialogMessage(), "Share: failed\nThe server is tired.\nRocket");
    EXPECT_EQ(work->sharedProjectId, 0);
    EXPECT_EQ(shareButtonText(work), "Share");

    // A work without a picture is never asked about.
    list->primaryDialog->close(0);
    // Without the picture the share ends before the dialog opens, so the failure message appears
    // at once and no request is needed.
    KDFileUtils::removePath(folder() + "/thumbnail.png");
    list->shareProject(work);
    EXPECT_EQ(dialogMessage(), "Share: failed\nRocket");
    // Called directly with results that the fake server does not produce here. A file that is too
    // large adds a line with the reason; not being signed in gives just the outcome and the title.
    EXPECT_EQ(list->shareOutcome(KDProjectManager::SizeTooLarge, "", "Rocket"), "Share: failed\nSize too large.\nRocket");
    EXPECT_EQ(list->shareOutcome(KDProjectManager::NotSignedIn, "", "Rocket"), "Share: failed\nRocket");
}

TEST_F(HomeSharingTest, ASharedWorkIsUnsharedFromItsCardAndSharedAgainFromTheMenu) {
    makeReadyWork("Rocket", kMoves);
    KDProjectRef* work = openMyStuff();
    ASSERT_NE(work, nullptr);
    // The record is changed by hand, so the card has to be redrawn before it shows "Unshare".
    work->sharedProjectId = 30000077;
    list->refreshProjectCell(work);
    ASSERT_EQ(shareButtonText(work), "Unshare");

    // The menu offers Share for a work shared before: it opens the share dialog.
    std::vector<std::string> texts;
    for (const KDMenuItem& item : list->projectMenuItems(work)) texts.push_back(item.text);
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Share"), texts.end());
    ASSERT_TRUE(list->onProjectMenuItem(work, HomeProjectSelector::SHARE));
    EXPECT_EQ(dialogTitle(), "Share this work?");
    list->primaryDialog->close(0);

    // Unshare asks first; a refusal of the server leaves it shared.
    unshareStatus = 500;
    // The server answers 500 with an empty object, so the message has no reason line, and the card
    // must still say "Unshare".
    tap(shareButtonOf(work));
    ASSERT_EQ(dialogTitle(), "Unshare this work?");
    tapInDialog("Yes");
    waitForMessage();
    EXPECT_EQ(dialogMessage(), "Unshare: failed\nRocket");
    EXPECT_EQ(shareButtonText(work), "Unshare");
    list->primaryDialog->close(0);

    unshareStatus = 200;
    // The same button can be pressed again because the refusal left the work shared.
    tap(shareButtonOf(work));
    tapInDialog("Yes");
    waitForMessage();
    EXPECT_EQ(dialogMessage(), "Unshare: done\nRocket");
    EXPECT_EQ(work->sharedProjectId, 0);
    EXPECT_EQ(shareButtonText(work), "Share");
    // Two unshare requests and no share request: opening the share dialog from the menu and
    // closing it sent nothing.
    EXPECT_EQ(pathsAsked(), (std::vector<std::string>{kUnshare, kUnshare}));
}

TEST_F(HomeSharingTest, DeletingASharedWorkUnsharesItFirstAndKeepsItWhenTheServerRefuses) {
    makeReadyWork("Rocket", kMoves);
    KDProjectRef* work = openMyStuff();
    ASSERT_NE(work, nullptr);
    // Set by hand on the loaded record, and again below on the record found after the first
    // attempt.
    work->editable = true;
    // Shared before: its row and list entry name the shared copy, so the list reloads it as shared.
    work->sharedProjectId = 30000077;
    manager()->updateDatabaseRow(work);
    // The list file must name the shared copy too; the entry holds the id as a string, while the
    // record and the row use a number.
    manager()->editListEntry(kWork, "projects", [](nlohmann::json& entry) {
        entry["sharedProjectId"] = "30000077";
        return true;
    });

    // Any status but 200 counts as a refusal here, so the delete has to stop before it touches the
    // folder.
    unshareStatus = 503;
    ASSERT_TRUE(list->onProjectMenuItem(work, HomeProjectSelector::DELETE_WORK));
    tapInDialog("Yes");
    waitForMessage();
    EXPECT_EQ(dialogTitle(), "Delete");
    EXPECT_EQ(dialogMessage(),
              "Delete: failed\nIt could not be taken off the server, so it is still shared and was not deleted.\nRocket");
    EXPECT_TRUE(KDFileUtils::isDirectoryExist(folder()));
    list->primaryDialog->close(0);
    finishTasks();

    // The old pointer is given up and the record looked up again, since the list may have been
    // reloaded after the first attempt.
    work = nullptr;
    for (const auto& [project, cell] : list->cells) {
        if (project->id == kWork) work = project;
    }
    ASSERT_NE(work, nullptr) << "the work is still listed";
    work->editable = true;
    unshareStatus = 200;
    ASSERT_TRUE(list->onProjectMenuItem(work, HomeProjectSelector::DELETE_WORK));
    tapInDialog("Yes");
    waitForMessage();
    EXPECT_EQ(dialogMessage(), "Delete: done\nRocket");
    // The server's handler saw the folder, and the next check finds it gone, so the unsharing came
    // first.
    EXPECT_TRUE(folderWhenUnshared) << "the server was asked before the work was deleted";
    EXPECT_FALSE(KDFileUtils::isDirectoryExist(folder()));
    // One request for each attempt: the first refusal is not repeated by itself.
    EXPECT_EQ(pathsAsked(), (std::vector<std::string>{kUnshare, kUnshare}));
}

// deleteOutcome() needs no list: it builds the text from the result, the record and the title.
// Success and a plain Error give two lines; a ServerError adds a reason between them.
TEST_F(HomeSharingTest, TheDeleteMessageSaysWhyAWorkWasKept) {
    KDProjectRef* work = KDProjectRef::create(kWork, "Rocket");
    EXPECT_EQ(HomeProjectSelector::deleteOutcome(KDProjectManager::Success, *work, "Rocket"), "Delete: done\nRocket");
    EXPECT_EQ(HomeProjectSelector::deleteOutcome(KDProjectManager::Error, *work, "Rocket"), "Delete: failed\nRocket");
    // The barcode decides which reason is given for a ServerError: with it the text speaks of the
    // contest entry, while the shared work in the test above, which had none set, got the text
    // about still being shared.
    work->contestBarcode = "1234567890123";
    EXPECT_EQ(HomeProjectSelector::deleteOutcome(KDProjectManager::ServerError, *work, "Rocket"),
              "Delete: failed\nIts contest entry could not be cancelled, so it was not deleted.\nRocket");
}

}  // namespace
