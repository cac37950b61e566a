// The project menu's contest actions as My stuff runs them against a fake API server: the barcode
// dialog (typed, scanned, or told that no camera is there), the refusals of remixes and shared works,
// the status check's errors, the entry form with its rows filled from the reply and checked on Submit,
// the submission, and withdrawing the entry.
#include "home/HomeProjectSelectorMine.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/2d/Label.h"
#include "engine/2d/MenuItem.h"
#include "engine/textures/SpriteFrameCache.h"
#include "foundation/KDFileUtils.h"
#include "home/HomeFixture.h"
#include "services/KDHttpClient.h"
#include "support/FakeHttpServer.h"
#include "ui/KDButton.h"
#include "ui/KDInputBox.h"

using engine::Size;
using testing_support::FakeHttpServer;

namespace {

// Comes back as original_project_id, in the query of the status check and in the form parts of a
// submission and a withdrawal.
constexpr int32_t kWork = 20000001;
// Exactly thirteen characters, the length that reaches the server. The tests use the twelve
// characters 490000000000 as its short counterpart.
constexpr const char* kBarcode = "4900000000001";

class HomeProjectSelectorContestTest : public HomeFixture {
protected:
    // The base part runs first because the scratch folder, the Settings instance and the user
    // changed below come from it. The server is started before its address goes into apiBaseUrl.
    void SetUp() override {
        HomeFixture::SetUp();
        ASSERT_TRUE(api.start());
        // The camera button's icon.
        ASSERT_TRUE(engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("spritesheet/spritesheet-kuvo.plist"));
        PlatformFunctions::setCachesDirectory(scratch + "/caches/");
        KDFileUtils::createDirectory(scratch + "/caches");
        Settings* settings = Settings::getInstance();
        settings->useCloud = 1;
        settings->apiBaseUrl = api.url("");
        settings->connectTimeout = 5;
        settings->parentalControl.allow_sharing = -1;
        // Plain HTTP to the loopback address and the forced connection check are what let requests
        // reach the fake server. Both are set for the whole process, so TearDown takes them back.
        KDHttpClient::setLoopbackHttpAllowed(true);
        KDHttpClient::getInstance()->setConnectionCheck([] { return true; });
        user()->signedIn = true;
        user()->allowSharing = true;
        user()->contest = true;
        host = engine::Node::create();
        host->setContentSize(Size(800, 431));
        // The retains on the host and the work keep the two pointers valid over the frames a test
        // runs. TearDown pairs each with a release.
        host->retain();
        work = makeWork(kWork, "Rocket");
        work->retain();
        work->editable = true;
        list = HomeProjectSelectorMine::create(host, host, HomeProjectSelectorMine::MY_STUFF, Size(600, 431));
        ASSERT_NE(list, nullptr);
    }
    void TearDown() override {
        // Queued store tasks finish while the work and the host still exist, since a late finish
        // could otherwise reach a released object. The base TearDown comes last because it closes
        // the window and drops the app context.
        finishTasks();
        work->release();
        host->release();
        KDHttpClient::getInstance()->setConnectionCheck(nullptr);
        KDHttpClient::setLoopbackHttpAllowed(false);
        PlatformFunctions::setCachesDirectory("");
        api.stop();
        HomeFixture::TearDown();
    }

    // A missing label reads as an empty string, so a test fails on the comparison and does not
    // crash.
    static std::string textOf(const engine::Label* label) { return label ? label->getString() : std::string(); }
    // Accepts null as well, so a dialog that never opened shows up as an empty title in the
    // failure text.
    std::string title(KDDialogBox* dialog) const { return dialog ? textOf(dialog->titleLabel) : std::string(); }
    std::string message(KDDialogBox* dialog) const { return dialog ? textOf(dialog->messageLabel) : std::string(); }
    // The named node anywhere below the node.
    template <typename T>
    static T* find(engine::Node* node, const std::string& name) {
        T* found = nullptr;
        // The "//" prefix searches the whole subtree and not just direct children. Returning true
        // ends the walk; a node of the right name but another type casts to null, and the search
        // goes on.
        if (node) node->enumerateChildren("//" + name, [&found](engine::Node* each) {
            found = dynamic_cast<T*>(each);
            return found != nullptr;
        });
        return found;
    }
    // Null when no dialog is open or the open one has no such row, which is how a test proves that
    // no form was shown.
    KDInputBox* row(const std::string& key) { return find<KDInputBox>(list->primaryDialog, "contest:" + key); }
    std::string rowText(const std::string& key) {
        // "(none)" keeps a missing row apart from a row that is there but empty.
        KDInputBox* box = row(key);
        return box ? textOf(box->textLabel) : "(none)";
    }
    // The server keeps its requests over the whole test, so the count is a running total: a
    // submission after a status check is number 2. False after the time limit of runUntil.
    bool waitForRequests(size_t count) {
        return runUntil([this, count] { return api.requests().size() >= count; });
    }
    // The status check of the barcode answered with the reply, and the form it opens.
    void openForm(const std::string& reply) {
        // The reply is registered by path without the query, although the request carries one, and
        // before the check starts so that the answer is ready.
        api.setReply("GET", std::string("/api/v1/contests/") + kBarcode, {200, {}, reply});
        list->checkContest(work, kBarcode);
        // Waiting for either dialog ends the wait early when the reply is turned down. A failed
        // ASSERT leaves this helper but not the test, so callers still check primaryDialog
        // themselves.
        ASSERT_TRUE(runUntil([this] { return list->primaryDialog != nullptr || list->alertDialog != nullptr; }));
    }
    // The alert is a dialog of its own beside primaryDialog, so closing it leaves an open form in
    // place. Does nothing when no alert is open.
    void closeAlert() {
        if (list->alertDialog) list->alertDialog->close(0);
    }

    FakeHttpServer api;
    engine::Node* host = nullptr;
    KDProjectRef* work = nullptr;
    HomeProjectSelectorMine* list = nullptr;
};

TEST_F(HomeProjectSelectorContestTest, TheMenuOffersTheContestEntriesByTheWorksBarcode) {
    // This asks the machine's own network state, which the forced check on KDHttpClient does not
    // cover, so the test skips on a machine that is offline.
    if (!PlatformFunctions::isInternetConnected()) GTEST_SKIP() << "the contest entries need a network";
    // Builds the menu anew on each call, so changes to the work or the user between calls are
    // seen. The tag range includes both ends and depends on the contest tags staying next to each
    // other in the enum.
    auto entries = [this] {
        std::vector<std::string> found;
        for (const KDMenuItem& item : list->projectMenuItems(work)) {
            if (item.tag >= HomeProjectSelector::APPLY_FOR_CONTEST && item.tag <= HomeProjectSelector::CANCEL_CONTEST) {
                found.push_back(item.text);
            }
        }
        return found;
    };
    EXPECT_EQ(entries(), std::vector<std::string>{"Apply for a contest"});
    work->contestBarcode = kBarcode;
    EXPECT_EQ(entries(), (std::vector<std::string>{"Update the contest", "Cancel the contest"}));
    user()->contest = false;
    EXPECT_TRUE(entries().empty());
    // Switched back on so that the next empty result can come from the editable flag alone.
    user()->contest = true;
    work->editable = false;
    EXPECT_TRUE(entries().empty());
}

TEST_F(HomeProjectSelectorContestTest, RemixesAndSharedWorksAreRefusedBeforeTheBarcodeIsAskedFor) {
    struct Case { int32_t original; int32_t shared; const char* message; };
    // One id is set and the other cleared in each case, so the message can have one cause only.
    for (const Case& c : {Case{30000001, 0, "Cannot apply a remix work."}, Case{0, 30000005, "Cannot apply a shared work."}}) {
        SCOPED_TRACE(c.message);
        work->originalProjectId = c.original;
        work->sharedProjectId = c.shared;
        // True means the entry was handled, and a refusal counts as handled.
        ASSERT_TRUE(list->onProjectMenuItem(work, HomeProjectSelector::APPLY_FOR_CONTEST));
        EXPECT_EQ(title(list->primaryDialog), "Error");
        EXPECT_EQ(message(list->primaryDialog), c.message);
        EXPECT_EQ(list->inputBox, nullptr);
        // Without this the second case would start with the first case's error still open.
        list->closeDialog();
    }
    EXPECT_TRUE(api.requests().empty());
}

// The box starts with the barcode the work already has. The dialog itself stays open through
// scanning, and the length is judged when it is confirmed.
TEST_F(HomeProjectSelectorContestTest, TheBarcodeDialogTakesATypedOrScannedCodeAndOnlyThirteenCharactersAsk) {
    work->contestBarcode = "4900000000777";
    list->applyForContest(work);
    ASSERT_NE(list->inputBox, nullptr);
    EXPECT_EQ(title(list->primaryDialog), "Find a contest");
    EXPECT_EQ(textOf(list->inputBox->textLabel), "4900000000777");
    EXPECT_EQ(list->inputBox->maxLength, 13);
    KDButton* scan = find<KDButton>(list->primaryDialog, "contestScan");
    ASSERT_NE(scan, nullptr);

    // No camera program: the child is told so and the dialog stays.
    scan->tapCallback(scan);
    // HomeFixture sets canStart to false and no answer is installed yet, so the camera program
    // cannot run.
    ASSERT_NE(list->alertDialog, nullptr);
    EXPECT_EQ(message(list->alertDialog), "No camera was found.");
    closeAlert();
    // The camera program reads a code: it goes into the box.
    launcher.answer = [](const std::vector<std::string>& arguments, std::string*) {
        // The scanned code comes back through a file whose path is the program's last argument,
        // not through the output string. The 0 is the exit status of a successful run.
        testing_support::writeFile(arguments.back(), "4900000000001");
        return 0;
    };
    scan->tapCallback(scan);
    EXPECT_EQ(textOf(list->inputBox->textLabel), "4900000000001");
    list->onBarcode("");   // nothing read: the box keeps its code
    EXPECT_EQ(textOf(list->inputBox->textLabel), "4900000000001");

    // Twelve characters close the dialog and ask nothing.
    list->inputBox->setText("490000000000");
    list->primaryCallback(0);
    EXPECT_EQ(list->primaryDialog, nullptr);
    // A few frames give an unwanted request time to arrive; without them the empty list would
    // prove little.
    frames(5);
    EXPECT_TRUE(api.requests().empty());
    // Thirteen ask the server.
    api.setReply("GET", "/api/v1/contests/4900000000001", {200, {}, R"({"description":"Robots"})"});
    // The short code closed the dialog, so it is opened again and inputBox is a new box that has
    // to be checked again.
    list->applyForContest(work);
    ASSERT_NE(list->inputBox, nullptr);
    list->inputBox->setText("4900000000001");
    list->primaryCallback(0);
    ASSERT_TRUE(waitForRequests(1));
    EXPECT_EQ(api.requests()[0].target, "/api/v1/contests/4900000000001?original_project_id=20000001");
    ASSERT_TRUE(runUntil([this] { return list->primaryDialog != nullptr; }));
    EXPECT_EQ(title(list->primaryDialog), "Apply for the contest");
}

TEST_F(HomeProjectSelectorContestTest, AStatusCheckThatFailsIsAnAlertAndNoForm) {
    struct Case { bool signedIn; const char* barcode; int status; const char* reply; const char* alert; };
    // In order: signed out, which fails even though a good reply is waiting; a barcode of twelve
    // characters; an error whose own text is shown; a 200 without a description; and a 500 whose
    // body is not JSON. The last two fall back to "Server error".
    for (const Case& c : {Case{false, kBarcode, 200, R"({"description":"d"})", "Server error"},
                          Case{true, "490000000000", 200, "", "Barcode is required."},
                          Case{true, kBarcode, 404, R"({"error":"There is no contest of this barcode."})",
                               "There is no contest of this barcode."},
                          Case{true, kBarcode, 200, R"({"can_entry":"1"})", "Server error"},
                          Case{true, kBarcode, 500, "oops", "Server error"}}) {
        SCOPED_TRACE(c.alert);
        // Set in each round, so the signed-out state of the first case does not carry over.
        user()->signedIn = c.signedIn;
        api.setReply("GET", std::string("/api/v1/contests/") + kBarcode, {c.status, {}, c.reply});
        list->checkContest(work, c.barcode);
        ASSERT_TRUE(runUntil([this] { return list->alertDialog != nullptr; }));
        EXPECT_EQ(title(list->alertDialog), "Error");
        EXPECT_EQ(message(list->alertDialog), c.alert);
        EXPECT_EQ(list->primaryDialog, nullptr);
        // The work takes the barcode from a successful check only, so after a failure its menu
        // still offers to apply.
        EXPECT_EQ(work->contestBarcode, "");
        // An alert left open would satisfy the next round's wait at once, and the old message
        // would be compared.
        closeAlert();
    }
}

TEST_F(HomeProjectSelectorContestTest, TheFormIsFilledFromTheReplyRefusesABadRowAndSendsTheEntry) {
    // The email has no dot after the at sign and grade 9 is beyond what the form takes, so one
    // reply serves both the filling and the refusal. Grade 9 is shown and sent as 6. Division 2 is
    // shown as "Team Division" and sent as 1.
    openForm(R"({"description":"Robot contest","can_entry":"1","email":"kid@example","full_name":"Kid",)"
             R"("responsible_name":"Mum","school":"North","grade":"9","division":"2"})");
    ASSERT_NE(list->primaryDialog, nullptr);
    EXPECT_EQ(title(list->primaryDialog), "Apply for the contest");
    // The barcode is stored as soon as the status check succeeds, before anything is submitted.
    EXPECT_EQ(work->contestBarcode, kBarcode);
    EXPECT_EQ(rowText("email"), "kid@example");
    EXPECT_EQ(rowText("full_name"), "Kid");
    EXPECT_EQ(rowText("responsible_name"), "Mum");
    EXPECT_EQ(rowText("school"), "North");
    EXPECT_EQ(rowText("grade"), "6");
    EXPECT_EQ(rowText("division"), "Team Division");
    ASSERT_NE(find<KDButton>(list->primaryDialog, "contestNotes"), nullptr);
    // The rows stand in order, 43.2 points apart.
    const float step = row("email")->getPositionY() - row("full_name")->getPositionY();
    // Positions are floats, hence the tolerance. The difference is positive because y grows
    // upwards and the email row stands above the full name.
    EXPECT_NEAR(step, 43.2f, 0.01f);
    EXPECT_NEAR(row("grade")->getPositionY() - row("division")->getPositionY(), 43.2f, 0.01f);

    // Submit with an address that has no dot after the at sign: told, the form stays.
    list->primaryCallback(0);
    ASSERT_NE(list->alertDialog, nullptr);
    EXPECT_EQ(message(list->alertDialog), "Email is not valid.");
    EXPECT_NE(list->primaryDialog, nullptr);
    closeAlert();
    row("full_name")->setText("");
    list->primaryCallback(0);
    // The email is still the bad one here, so this message also shows that the name is checked
    // before the address.
    EXPECT_EQ(message(list->alertDialog), "Full name is empty.");
    closeAlert();
    // The one request is the status check; neither refused Submit reached the server.
    EXPECT_EQ(api.requests().size(), 1u);

    row("email")->setText("kid@example.jp");
    row("full_name")->setText("Kid");
    api.setReply("POST", std::string("/api/v1/contests/") + kBarcode, {200, {}, "{}"});
    list->primaryCallback(0);
    ASSERT_TRUE(waitForRequests(2));
    // The request arriving is not the end: the busy dialog has to go and the result dialog has to
    // open before the titles can be compared.
    ASSERT_TRUE(runUntil([this] { return list->busyDialog == nullptr && list->primaryDialog != nullptr; }));
    const FakeHttpServer::Request sent = api.requests()[1];
    EXPECT_EQ(sent.path, std::string("/api/v1/contests/") + kBarcode);
    for (const auto& [part, value] : std::vector<std::pair<std::string, std::string>>{
             {"email", "kid@example.jp"}, {"full_name", "Kid"}, {"responsible_name", "Mum"}, {"school", "North"},
             {"grade", "6"}, {"division", "1"}, {"original_project_id", "20000001"}}) {
        // formPart gives null for a part that was not sent, so this has to stand before the line
        // that reads its content.
        ASSERT_NE(sent.formPart(part), nullptr) << part;
        EXPECT_EQ(sent.formPart(part)->content, value) << part;
    }
    EXPECT_EQ(title(list->primaryDialog), "Confirmation");
    EXPECT_EQ(message(list->primaryDialog),
              "You will receive an email with instructions on completing the contest submission.");
    // Kept after the submission, which makes the menu offer update and cancel from now on.
    EXPECT_EQ(work->contestBarcode, kBarcode);
}

TEST_F(HomeProjectSelectorContestTest, AContestThatTakesNoEntriesOnlyInforms) {
    // can_entry "0" leaves the description without rows or Submit. The next test's reply has no
    // can_entry at all and still gets the form.
    openForm(R"({"description":"Closed for now","can_entry":"0"})");
    ASSERT_NE(list->primaryDialog, nullptr);
    EXPECT_EQ(title(list->primaryDialog), "Contest information");
    EXPECT_EQ(row("email"), nullptr);
    EXPECT_EQ(message(list->primaryDialog), "Closed for now\n\n");
    list->primaryCallback(0);   // its only button, "Cancel"
    EXPECT_EQ(list->primaryDialog, nullptr);
    EXPECT_EQ(api.requests().size(), 1u);
}

TEST_F(HomeProjectSelectorContestTest, ASubmissionTheServerRefusesIsToldAsFailed) {
    openForm(R"({"description":"Robots","email":"kid@example.jp","full_name":"Kid","responsible_name":"Mum"})");
    api.setReply("POST", std::string("/api/v1/contests/") + kBarcode, {422, {}, R"({"error":"no"})"});
    list->primaryCallback(0);
    ASSERT_TRUE(waitForRequests(2));
    ASSERT_TRUE(runUntil([this] { return list->busyDialog == nullptr && list->primaryDialog != nullptr; }));
    // The result says "a contest" where the form says "the contest", so this fails if the form is
    // still the open dialog. The server's own error text "no" is not shown, unlike in the status
    // check.
    EXPECT_EQ(title(list->primaryDialog), "Apply for a contest");
    EXPECT_EQ(message(list->primaryDialog), "Apply for a contest: failed");
}

TEST_F(HomeProjectSelectorContestTest, CancelTheContestAsksFirstAndWithdrawsTheEntryOnYes) {
    work->contestBarcode = kBarcode;
    api.setReply("POST", std::string("/api/v1/contests/cancel/") + kBarcode, {200, {}, "{}"});
    list->cancelContestEntry(work);
    // The question is a menu of its own and not the list's primaryDialog, so it is taken as the
    // topmost dialog.
    KDDialogBox* menu = topDialog();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(textOf(menu->messageLabel), "Are you sure to cancel the contest?");
    KDDialogBox::closeTopmost();   // closed without a choice: nothing is sent
    frames(3);
    EXPECT_TRUE(api.requests().empty());

    ASSERT_TRUE(list->onProjectMenuItem(work, HomeProjectSelector::CANCEL_CONTEST));
    // The menu's "Yes" (tag 1322).
    engine::MenuItem* yes = nullptr;
    // The pattern "//.*" visits the nodes at any depth, and the tag picks the button. Returning
    // true stops at the first match.
    topDialog()->enumerateChildren("//.*", [&yes](engine::Node* node) {
        auto* each = dynamic_cast<engine::MenuItem*>(node);
        if (each && each->getTag() == 1322) yes = each;
        return yes != nullptr;
    });
    ASSERT_NE(yes, nullptr);
    yes->activate();
    ASSERT_TRUE(waitForRequests(1));
    ASSERT_TRUE(runUntil([this] { return list->primaryDialog != nullptr; }));
    EXPECT_EQ(api.requests()[0].formPart("original_project_id")->content, "20000001");
    EXPECT_EQ(title(list->primaryDialog), "Cancel the contest");
    EXPECT_EQ(message(list->primaryDialog), "Cancel: done\nRocket");
    // Cleared once the server accepts the withdrawal, so the work can apply again.
    EXPECT_EQ(work->contestBarcode, "");
}

}  // namespace
