// The coding screen and the server's copy of its work, over an application with a user and the fake
// API server: the like button of a shared work asks the server and shows what it answered; leaving a
// changed work that was shared before asks whether to update the shared copy, when the signed-in user
// may share.
#include "editor/KodaraScene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/AppTestFixture.h"
#include "editor/KDProgramEditor.h"
#include "engine/2d/Label.h"
#include "engine/2d/Scene.h"
#include "engine/testing/HeadlessDirector.h"
#include "engine/testing/SceneCapture.h"
#include "engine/textures/SpriteFrameCache.h"
#include "foundation/KDFileUtils.h"
#include "foundation/KDGlobals.h"
#include "foundation/Settings.h"
#include "model/KDCharacter.h"
#include "model/KDInstance.h"
#include "platform/PlatformFunctions.h"
#include "services/KDHttpClient.h"
#include "services/KDUser.h"
#include "store/KDProjectManager.h"
#include "store/KDProjectPaths.h"
#include "store/KDProjectRef.h"
#include "support/FakeHttpServer.h"
#include "support/FakeServerConnection.h"
#include "support/FileFixtures.h"
#include "support/FrameStepping.h"
#include "ui/KDButton.h"
#include "ui/KDCornerButtons.h"
#include "ui/KDDialogBox.h"

using testing_support::FakeHttpServer;

using testing_support::stepFramesUntil;

namespace {

// The request paths in the tests spell these two numbers out, so a change here has to be made
// there as well.
constexpr int32_t kOwnWork = 20000001;
constexpr int32_t kSharedCopy = 30000005;

// Leaves the status at the reply's default; tests of a failing server set it on the result.
FakeHttpServer::Reply json(const std::string& body) {
    FakeHttpServer::Reply reply;
    reply.body = body;
    reply.contentType = "application/json";
    return reply;
}

// The tests tap buttons or call the scene directly, step frames until the answer of the fake
// server has come through, and then compare the dialogs, the record and the requests the server
// received.
class KodaraSceneSharingTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        startAsUser("taro");
        ASSERT_TRUE(testing_support::connectToFakeServer(api));
        // Cached files go into the scratch folder, away from the machine's own caches.
        PlatformFunctions::setCachesDirectory(scratch + "/Caches/");
        KDFileUtils::createDirectory(scratch + "/Caches");
        user = app->getCurrentUser();
        ASSERT_NE(user, nullptr);
        // The starting point is a user who may share; tests that need a refusal take one of these
        // rights away.
        user->signedIn = true;
        user->allowSharing = true;
        manager = app->getProjectManager();
        ASSERT_NE(manager, nullptr);
    }

    void TearDown() override {
        // The application is torn down first, while the connection to the fake server still
        // stands; only then is it cut.
        AppTest::TearDown();
        testing_support::disconnectFromFakeServer();
    }

    KodaraScene* open(KDProjectRef* record) {
        // The folder depends on the record's selector name, so a test that gives the record a home
        // content must do so before calling open.
        testing_support::writeFile(KDProjectPaths::getProjectDirectory(record->id, record->getSelectorName()) + "/project.json",
                                   kOneCatDocument);
        runScene(KodaraScene::createScene(record));
        return currentKodaraScene;
    }
    // The user's own work, shared before as its copy on the server.
    KodaraScene* openOwnSharedWork() {
        KDProjectRef* record = KDProjectRef::create(kOwnWork, "work");
        // The copy has an id of its own, different from the work's. That difference matters: an
        // equal id does not count as shared before, as the case table further down shows.
        record->sharedProjectId = kSharedCopy;
        return open(record);
    }


    // Without a dialog this gives an empty string, so comparing with "" also checks that no
    // question is open.
    static std::string title(KDDialogBox* box) { return box && box->titleLabel ? box->titleLabel->getString() : ""; }
    static std::vector<KDButton*> buttonsOf(KDDialogBox* box) {
        std::vector<KDButton*> found;
        if (!box) return found;
        for (engine::Node* child : box->content->getChildren()) {
            if (auto* button = dynamic_cast<KDButton*>(child)) found.push_back(button);
        }
        // Sorted from left to right, so index 0 is the leftmost button whatever order the dialog
        // added its children in.
        std::sort(found.begin(), found.end(), [](KDButton* a, KDButton* b) { return a->getPositionX() < b->getPositionX(); });
        return found;
    }
    static bool likeShown(KodaraScene* coding) {
        engine::Node* on = coding->likeButton->getContent()->getChildByTag(KDCornerButtons::LIKE_ON_TAG);
        engine::Node* off = coding->likeButton->getContent()->getChildByTag(KDCornerButtons::LIKE_OFF_TAG);
        // The button holds both pictures and shows one of them. Checking that here makes every
        // call also catch a button showing both or neither.
        EXPECT_NE(on->isVisible(), off->isVisible());
        return on->isVisible();
    }
    std::vector<FakeHttpServer::Request> requestsTo(const std::string& path) {
        std::vector<FakeHttpServer::Request> found;
        for (const FakeHttpServer::Request& request : api.requests()) {
            if (request.path == path) found.push_back(request);
        }
        return found;
    }

    // Each test gets a new fixture object and with it a new server, so the recorded requests start
    // empty.
    FakeHttpServer api;
    KDUser* user = nullptr;
    KDProjectManager* manager = nullptr;
};

}  // namespace

TEST_F(KodaraSceneSharingTest, TheLikeButtonAsksTheServerAndShowsWhatItAnswered) {
    // The two answers are used up in order, one for each tap. Their numbers are strings, while the
    // record holds a count and a flag.
    api.setReplies("POST", "/api/v1/works/like/30000005",
                   {json(R"({"like":"8","liked":"1"})"), json(R"({"like":"7","liked":"0"})")});
    KDProjectRef* record = KDProjectRef::create(kSharedCopy, "their work");
    record->setContent(&Settings::getInstance()->homeTabs[0]);
    KodaraScene* coding = open(record);
    ASSERT_NE(coding, nullptr);
    ASSERT_NE(coding->likeButton, nullptr);
    EXPECT_FALSE(likeShown(coding));

    struct Step { const char* sentCount; bool liked; int32_t count; };
    // The first tap sends "1" and gets 8 likes, liked; the second sends "0" to take the like back
    // and gets 7, not liked.
    for (const Step& step : {Step{"1", true, 8}, Step{"0", false, 7}}) {
        // Counting before the tap lets the check below demand exactly one new request for each
        // tap.
        const size_t asked = requestsTo("/api/v1/works/like/30000005").size();
        coding->likeButton->notifyTapped();
        EXPECT_NE(coding->busyDialog, nullptr);   // "Loading" until the server answers
        ASSERT_TRUE(stepFramesUntil([&] { return coding->busyDialog == nullptr; }));
        std::vector<FakeHttpServer::Request> sent = requestsTo("/api/v1/works/like/30000005");
        ASSERT_EQ(sent.size(), asked + 1);
        EXPECT_EQ(nlohmann::json::parse(sent.back().body), (nlohmann::json{{"count", step.sentCount}}));
        EXPECT_EQ(coding->project->liked, step.liked);
        EXPECT_EQ(coding->project->like, step.count);
        EXPECT_EQ(likeShown(coding), step.liked);
    }
}

TEST_F(KodaraSceneSharingTest, ALikeThatFailsLeavesTheButtonAsTheRecordIs) {
    FakeHttpServer::Reply refused = json(R"({"error":"no"})");
    refused.status = 500;
    api.setReply("POST", "/api/v1/works/like/30000005", refused);
    KDProjectRef* record = KDProjectRef::create(kSharedCopy, "their work");
    record->setContent(&Settings::getInstance()->homeTabs[0]);
    // Starting from liked makes the tap a request to take the like back. A button that switched
    // before the answer and stayed that way would be caught.
    record->liked = true;
    KodaraScene* coding = open(record);
    ASSERT_NE(coding, nullptr);
    EXPECT_TRUE(likeShown(coding));

    coding->likeButton->notifyTapped();
    ASSERT_TRUE(stepFramesUntil([&] { return coding->busyDialog == nullptr; }));
    EXPECT_TRUE(coding->project->liked);
    EXPECT_TRUE(likeShown(coding));

    // A user who may not share: the store refuses at once and the busy indicator goes again.
    user->allowSharing = false;
    const size_t asked = api.requests().size();
    coding->likeButton->notifyTapped();
    // No frame is stepped after the tap, so the refusal must already have cleared the busy
    // indicator, and the unchanged count shows that the server was never asked.
    EXPECT_EQ(coding->busyDialog, nullptr);
    EXPECT_EQ(api.requests().size(), asked);
    EXPECT_TRUE(likeShown(coding));
}

TEST_F(KodaraSceneSharingTest, OnlyAChangedWorkSharedBeforeBySomeoneWhoMayShareAsksToUpdateTheSharedCopy) {
    KodaraScene* coding = openOwnSharedWork();
    ASSERT_NE(coding, nullptr);
    KDProjectRef* record = coding->project;
    // One row of the table: the state before the call and, in asks, whether the question is
    // expected. A parental value of -1 leaves the decision to allowSharing, while 1 and 0 overrule
    // it in either direction.
    struct Case {
        const char* what;
        bool saved;
        bool signedIn;
        bool allowSharing;
        int32_t parental;
        int32_t sharedId;
        int32_t reviewStatus;
        bool disableShare;
        bool asks;
    };
    // The first row has everything in favour of asking, and the others change one thing from it.
    // Only "parents allow" changes two: allowSharing is off there, so the question can come from
    // the parental setting alone.
    for (const Case& c : {
             Case{"changed", true, true, true, -1, kSharedCopy, -1, false, true},
             Case{"only viewed", false, true, true, -1, kSharedCopy, -1, false, false},
             Case{"signed out", true, false, true, -1, kSharedCopy, -1, false, false},
             Case{"may not share", true, true, false, -1, kSharedCopy, -1, false, false},
             Case{"parents allow", true, true, false, 1, kSharedCopy, -1, false, true},
             Case{"parents forbid", true, true, true, 0, kSharedCopy, -1, false, false},
             Case{"never shared", true, true, true, -1, 0, -1, false, false},
             Case{"shared as itself", true, true, true, -1, kOwnWork, -1, false, false},
             Case{"rejected", true, true, true, -1, kSharedCopy, 4, false, false},
             Case{"in review", true, true, true, -1, kSharedCopy, 3, false, true},
             Case{"sharing disabled", true, true, true, -1, kSharedCopy, -1, true, false},
         }) {
        SCOPED_TRACE(c.what);
        // Every round sets all the values again, so no row depends on the one before it.
        user->signedIn = c.signedIn;
        user->allowSharing = c.allowSharing;
        Settings::getInstance()->parentalControl.allow_sharing = c.parental;
        record->sharedProjectId = c.sharedId;
        record->reviewStatus = c.reviewStatus;
        record->disableShare = c.disableShare;
        // A row that does not ask sets this flag, and it would otherwise still be set when the
        // next row begins.
        coding->exitRequested = false;

        coding->checkShareUpdate(c.saved, true);
        EXPECT_EQ(title(coding->primaryDialog), c.asks ? "Share update" : "");
        // Exactly one of the two happens: the question opens and the scene waits, or there is no
        // question and the scene leaves.
        EXPECT_EQ(coding->exitRequested, !c.asks);
        coding->checkShareUpdate(c.saved, true);   // asked or leaving already: nothing more
        coding->closeDialog();
    }
    // Asking sends nothing by itself; only an answer of Share may reach the server.
    EXPECT_TRUE(api.requests().empty());
}

TEST_F(KodaraSceneSharingTest, LaterLeavesWithoutSharingAndShareUploadsTheWorkThenLeaves) {
    api.setReply("POST", "/api/v1/works/share/20000001", json(R"({"id":"30000005","review_status":"3"})"));
    // Later has to come first. The server keeps its requests over both rounds, so the expected
    // counts of 0 and then 1 hold only in this order.
    for (bool share : {false, true}) {
        SCOPED_TRACE(share ? "Share" : "Later");
        KodaraScene* coding = openOwnSharedWork();
        ASSERT_NE(coding, nullptr);
        KDInstance* cat = *coding->editor->findCharacter(10000001)->instances.begin();
        cat->setPosition(engine::Vec2(120, 90));
        coding->leaveEditor();
        // The question comes some frames after leaveEditor. The wait also ends when the scene
        // goes, so a missing question fails at the next line, before coding is used again.
        ASSERT_TRUE(stepFramesUntil([&] { return coding->primaryDialog != nullptr || !currentKodaraScene; }));
        ASSERT_EQ(currentKodaraScene, coding);
        KDDialogBox* question = coding->primaryDialog;
        EXPECT_EQ(title(question), "Share update");
        EXPECT_NE(question->messageLabel->getString().find("Check with an adult"), std::string::npos);
        std::vector<KDButton*> answers = buttonsOf(question);
        ASSERT_EQ(answers.size(), 2u);

        // By position from left to right, Share is button 0 and Later is button 1.
        answers[share ? 0 : 1]->notifyTapped();
        EXPECT_EQ(coding->primaryDialog, nullptr);
        if (share) {
            // The question closes with the tap itself, but the sharing indicator is looked for
            // only after a frame.
            engine::HeadlessDirector::stepFrames(1);
            EXPECT_NE(coding->busyDialog, nullptr);   // "Sharing" while the work goes up
        }
        ASSERT_TRUE(stepFramesUntil([] { return currentKodaraScene == nullptr; }));
        std::vector<FakeHttpServer::Request> shared = requestsTo("/api/v1/works/share/20000001");
        ASSERT_EQ(shared.size(), share ? 1u : 0u);
        if (share) {
            const FakeHttpServer::FormPart* keep = shared[0].formPart("keep_review_status");
            ASSERT_NE(keep, nullptr);   // only a program changed
            EXPECT_EQ(keep->content, "1");
            EXPECT_NE(shared[0].formPart("project"), nullptr);
        }
    }
}

TEST_F(KodaraSceneSharingTest, AShareThatFailsStillLeavesTheScreen) {
    FakeHttpServer::Reply refused = json(R"({"error":"busy"})");
    refused.status = 503;
    api.setReply("POST", "/api/v1/works/share/20000001", refused);
    KodaraScene* coding = openOwnSharedWork();
    ASSERT_NE(coding, nullptr);
    // Called directly, without a change or a save. The second argument decides whether the upload
    // carries keep_review_status: false leaves that part out, as checked below.
    coding->checkShareUpdate(true, false);
    std::vector<KDButton*> answers = buttonsOf(coding->primaryDialog);
    ASSERT_EQ(answers.size(), 2u);
    answers[0]->notifyTapped();
    // Waits for the request to leave and not for the scene to be gone, because the checks below
    // still read from coding.
    ASSERT_TRUE(stepFramesUntil([&] { return coding->exitRequested; }));
    EXPECT_EQ(coding->busyDialog, nullptr);
    std::vector<FakeHttpServer::Request> shared = requestsTo("/api/v1/works/share/20000001");
    ASSERT_EQ(shared.size(), 1u);
    EXPECT_EQ(shared[0].formPart("keep_review_status"), nullptr);   // pictures or sounds changed
    // The failed upload must not lose the link to the copy that is already on the server.
    EXPECT_EQ(coding->project->sharedProjectId, kSharedCopy);
}

TEST_F(KodaraSceneSharingTest, WhatAChildSees) {
    // 1600 by 862 pixels are two for each point of the 800 by 431 window, the limits used for the
    // dialog below.
    engine::SceneCapture capture(1600, 862);
    ASSERT_TRUE(capture.isValid());
    // Loaded before the scene is opened, so that the pictures of the heart are there when its
    // button is built.
    ASSERT_TRUE(engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("spritesheet/spritesheet-kuvo.plist"));
    KDProjectRef* record = KDProjectRef::create(kSharedCopy, "their work");
    record->setContent(&Settings::getInstance()->homeTabs[0]);
    KodaraScene* coding = open(record);
    ASSERT_NE(coding, nullptr);
    engine::Node* on = coding->likeButton->getContent()->getChildByTag(KDCornerButtons::LIKE_ON_TAG);
    ASSERT_NE(on, nullptr);
    // The position is relative to the heart's parent, so the parent converts it into the window
    // point at which the capture is read.
    const engine::Vec2 heart = on->getParent()->convertToWorldSpace(on->getPosition());
    // Red has to lead both other channels by more than 60, so grey and white do not count: (230,
    // 80, 90) passes, (200, 200, 200) does not. The sums are computed as int and cannot wrap
    // around at 255.
    auto reddish = [](const engine::Color4B& pixel) { return pixel.r > pixel.g + 60 && pixel.r > pixel.b + 60; };
    for (bool liked : {false, true}) {
        // Sets the button directly, without a request, since only the drawing is tested here.
        coding->setLiked(liked);
        engine::HeadlessDirector::stepFrames(2);
        ASSERT_TRUE(capture.grab());
        ASSERT_TRUE(capture.writePNG(scratch + (liked ? "/like-on.png" : "/like-off.png")));
        EXPECT_EQ(reddish(capture.pixelAtPoint(heart)), liked);
    }

    // In either language the whole question fits in the window, its two answers side by side.
    coding = openOwnSharedWork();
    ASSERT_NE(coding, nullptr);
    for (bool japanese : {false, true}) {
        SCOPED_TRACE(japanese ? "Japanese" : "English");
        // The language is set before the question is built, as its texts are made then. It is not
        // set back, so English has to be the first round.
        if (japanese) app->setLanguage(languageCodeJapanese);
        coding->closeDialog();
        // With the old question closed and this flag cleared, the next call asks again instead of
        // taking the scene as already leaving.
        coding->exitRequested = false;
        coding->checkShareUpdate(true, true);
        engine::HeadlessDirector::stepFrames(2);
        ASSERT_TRUE(capture.grab());
        ASSERT_TRUE(capture.writePNG(scratch + (japanese ? "/share-update-ja.png" : "/share-update.png")));
        KDDialogBox* question = coding->primaryDialog;
        ASSERT_NE(question, nullptr);
        EXPECT_EQ(title(question) == "Share update", !japanese);
        const engine::Rect box = question->content->getBoundingBox();
        // A bounding box is given in the parent's coordinates, so its corner is converted by the
        // parent. The size is added unconverted, which holds as long as no node above the box is
        // scaled.
        const engine::Vec2 low = question->content->getParent()->convertToWorldSpace(box.origin);
        EXPECT_GE(low.x, 0);
        EXPECT_GE(low.y, 0);
        EXPECT_LE(low.x + box.size.width, 800);
        EXPECT_LE(low.y + box.size.height, 431);
        std::vector<KDButton*> answers = buttonsOf(question);
        ASSERT_EQ(answers.size(), 2u);
        // Equal heights mean the answers stand in one row, also with the longer or shorter texts
        // of the other language.
        EXPECT_FLOAT_EQ(answers[0]->getPositionY(), answers[1]->getPositionY());
    }
}
