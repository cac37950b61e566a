// The program helper: result messages, one completion per slot, the request throttle, camera and picker
// answers, reply routing, the board build, the accelerometer, the stop of the programs and the failure
// alert.
#include "runtime/KDProgramHelper.h"

#include <gtest/gtest.h>

#include <fstream>

#include "engine/events/EventAcceleration.h"
#include "engine/events/EventDispatcher.h"
#include "foundation/KDFileUtils.h"
#include "foundation/KDPathUtils.h"
#include "services/KDHttpRequest.h"
#include "services/KDHttpResponse.h"
#include "support/DeviceHelperFixture.h"

using namespace runtime_test;
using Result = KDProgramHelper::Result;

namespace {

// The tests drive the helper from its answering side: they claim a slot with a recording
// completion, call the entry point a device or server answer would reach, then compare `answers`,
// whose order is part of what is checked.
class KDProgramHelperTest : public DeviceHelperFixture {
protected:
    // A completion that writes "<tag>:<result>:<payload>" into `answers`.
    KDProgramHelper::TextCompletion recorder(const std::string& tag) {
        // The tag is copied because callers pass temporaries, while `this` is a plain pointer, so
        // a completion must not be called after the fixture is gone. The result is written as its
        // number: a cancel with no payload for the tag "pick" gives "pick:1:".
        return [this, tag](Result result, const std::string& payload) {
            answers.push_back(tag + ":" + std::to_string(result) + ":" + payload);
        };
    }

    // A reply to a request sent with that download path (the body is written there first) or tag.
    void reply(int status, const std::string& downloadPath, const std::string& body, int32_t tag = 0,
               const std::string& carried = "") {
        // The address just fills the request, which is not sent from here; the response below goes
        // straight to the helper.
        KDHttpRequest* request = KDHttpRequest::create(KDHttpRequest::GET, "http://127.0.0.1:1/x");
        request->setDownloadPath(downloadPath);
        request->tag = tag;
        request->userString = carried;
        if (!downloadPath.empty()) {
            // An output stream creates no folders, so the folder has to be there before the body
            // is written.
            KDFileUtils::createDirectory(directoryOf(downloadPath));
            // The stream is a temporary and closes at the end of this statement, so the bytes are
            // in the file before the helper looks at it. An empty body still creates the file, or
            // empties the one an earlier reply left.
            std::ofstream(downloadPath, std::ios::binary) << body;
        }
        KDHttpResponse* response = KDHttpResponse::create(request);
        response->status = status;
        // The body is also set on the response itself, since upload replies have no download path
        // and hence no file to read it from.
        response->setBody(body.data(), body.size());
        helper->onHttpResponse(response);
    }

    std::vector<std::string> answers;
};

TEST_F(KDProgramHelperTest, ResultMessagesCoverTheSevenResultsOnly) {
    // The last three cases lie outside the known results, just past the end, below zero and far
    // above, and must give an empty text instead of reading beyond a table.
    const std::vector<std::pair<int, std::string>> cases = {
        {0, "OK"}, {1, "Canceled"}, {2, "Interrupted"}, {3, "Not signed in"}, {4, "Invalid parameters"},
        {5, "Size too large."}, {6, "Server error"}, {7, ""}, {-1, ""}, {100, ""}};
    for (const auto& [result, message] : cases) EXPECT_EQ(KDProgramHelper::resultMessage(result), message) << result;
}

TEST_F(KDProgramHelperTest, AFullSlotRefusesTheNextRequestAndAnAnswerCompletesOnce) {
    ASSERT_TRUE(helper->claimSlot(KDProgramHelper::DownloadSlot, "download", recorder("first")));
    // A refused claim drops its completion: "second" must not turn up in the answers, neither now
    // nor when the slot is completed.
    EXPECT_FALSE(helper->claimSlot(KDProgramHelper::DownloadSlot, "download", recorder("second")));
    helper->completeSlot(KDProgramHelper::DownloadSlot, KDProgramHelper::OK, "a");
    helper->completeSlot(KDProgramHelper::DownloadSlot, KDProgramHelper::OK, "b");   // empty: ignored
    EXPECT_EQ(answers, (std::vector<std::string>{"first:0:a"}));
    EXPECT_FALSE(helper->isSlotFull(KDProgramHelper::DownloadSlot));
    // Emptied before the call: a completion may ask again at once.
    helper->claimSlot(KDProgramHelper::UploadSlot, "upload", [this](Result, const std::string&) {
        EXPECT_TRUE(helper->claimSlot(KDProgramHelper::UploadSlot, "upload", recorder("again")));
    });
    helper->completeSlot(KDProgramHelper::UploadSlot, KDProgramHelper::OK);
    // Still full after the outer call has returned, so completing a slot does not empty it a
    // second time and lose the claim made inside the completion.
    EXPECT_TRUE(helper->isSlotFull(KDProgramHelper::UploadSlot));
}

TEST_F(KDProgramHelperTest, OneCameraAnswerCompletesEveryFullPictureSlot) {
    helper->claimSlot(KDProgramHelper::CapturePhotoSlot, "capturePhoto", recorder("photo"));
    helper->claimSlot(KDProgramHelper::CaptureMovieSlot, "captureMovie", recorder("movie"));
    helper->claimSlot(KDProgramHelper::PickSlot, "pickImage", recorder("pick"));
    // The picture has to exist on disk, because an answer naming a missing file counts as a
    // cancel.
    const std::string photo = caches + "a.png";
    std::ofstream(photo) << "png";
    helper->onCameraImage(photo, false);
    EXPECT_EQ(answers, (std::vector<std::string>{"photo:0:" + photo, "movie:0:" + photo, "pick:0:" + photo}));
    // The time of the answer is kept because the throttle measures from it how quickly the next
    // request follows.
    EXPECT_EQ(helper->lastAnswerTime, clock);

    // Empty answers and answers naming no file are cancels; a file answer reaches the pick slot only.
    answers.clear();
    helper->claimSlot(KDProgramHelper::CapturePhotoSlot, "capturePhoto", recorder("photo"));
    helper->claimSlot(KDProgramHelper::PickSlot, "pickMovie", recorder("pick"));
    // An empty file answer cancels the pick slot and leaves the photo slot full; the missing
    // picture then cancels that one. This is why "pick" comes before "photo" although it was
    // claimed later.
    helper->onPickFile("");
    helper->onCameraImage(caches + "missing.png", false);
    // This claim succeeds because the missing picture has already emptied the slot.
    helper->claimSlot(KDProgramHelper::CapturePhotoSlot, "capturePhoto", recorder("empty"));
    helper->onCameraImage("", false);
    EXPECT_EQ(answers, (std::vector<std::string>{"pick:1:", "photo:1:", "empty:1:"}));
}

TEST_F(KDProgramHelperTest, FourQuickReopeningsOpenAtOnceAndTheFifthWaitsFiveSeconds) {
    int opened = 0;
    // The first request after opening is never delayed, and the device opens on a later frame.
    helper->runThrottled([&] { ++opened; });
    EXPECT_EQ(opened, 0);
    step();
    EXPECT_EQ(opened, 1);
    // No answer came before the first request, so there is no interval to record.
    EXPECT_TRUE(helper->quickIntervals.empty());

    // Each round adds one interval of 1000 ms and still opens on the next frame. After the fourth
    // round four intervals are stored and five openings have run, counting the first.
    for (int reopening = 1; reopening <= 4; ++reopening) {
        helper->onBarcode("");   // an answer stamps the time
        clock += 1000;           // exactly one second later still counts as quick
        helper->runThrottled([&] { ++opened; });
        step();
        EXPECT_EQ(opened, 1 + reopening);
        EXPECT_EQ(helper->quickIntervals.size(), static_cast<size_t>(reopening));
    }
    helper->onBarcode("");
    clock += 10;
    helper->runThrottled([&] { ++opened; });
    // The list is emptied when the fifth quick request is made, not when its delayed opening runs,
    // so counting starts afresh during the wait.
    EXPECT_TRUE(helper->quickIntervals.empty());
    // At sixty frames a second, five seconds are 300 frames. The checks after 290 and 310 frames
    // enclose that moment without fixing the exact frame.
    frames(290);
    EXPECT_EQ(opened, 5);
    frames(20);
    EXPECT_EQ(opened, 6);

    // A slow answer starts the count again.
    helper->onBarcode("");
    // One millisecond over the limit makes the request slow: its interval is not stored and the
    // opening runs on the next frame.
    clock += 1001;
    helper->runThrottled([&] { ++opened; });
    step();
    EXPECT_EQ(opened, 7);
    EXPECT_TRUE(helper->quickIntervals.empty());
}

TEST_F(KDProgramHelperTest, StoppingInterruptsEveryFullSlotInOrderAndCancelsThrottledOpenings) {
    // The slots are claimed in another order than the one the answers are expected in, so the test
    // can tell the stop's own order from the order of claiming.
    const std::vector<std::pair<KDProgramHelper::Slot, std::string>> slots = {
        {KDProgramHelper::PlayMoviesSlot, "movies"}, {KDProgramHelper::PickSlot, "pick"},
        {KDProgramHelper::CaptureImageSlot, "capture"}, {KDProgramHelper::FindProductSlot, "find"},
        {KDProgramHelper::RegisterProductSlot, "register"}, {KDProgramHelper::DownloadFileSlot, "file"}};
    for (const auto& [slot, tag] : slots) helper->claimSlot(slot, tag.c_str(), recorder(tag));
    // The build has a completion of its own kind, taking JSON instead of text, and is claimed
    // apart from the slots. Interrupted, it gets a null value, which dumps as "null".
    helper->claimBuild([this](Result result, const nlohmann::json& value) {
        answers.push_back("build:" + std::to_string(result) + ":" + value.dump());
    });
    bool opened = false;
    // No frame passes between this request and the stop, so the opening is still pending when the
    // stop comes. The step after the stop would run it if it had not been cancelled.
    helper->runThrottled([&] { opened = true; });
    helper->startAccelerometer(0.1f);
    // Gives the smoothed values something other than zero, so that the zero read after the stop
    // proves a reset.
    helper->onAcceleration(1, 1, 1);

    helper->stopDeviceOperations();
    step();
    EXPECT_EQ(answers, (std::vector<std::string>{"capture:2:", "register:2:", "find:2:", "pick:2:", "file:2:",
                                                 "movies:2:", "build:2:null"}));
    EXPECT_FALSE(opened);
    EXPECT_FALSE(helper->accelerometerActive);
    EXPECT_EQ(helper->acceleration[0], 0.0f);
    for (int slot = 0; slot < KDProgramHelper::SlotCount; ++slot) {
        EXPECT_FALSE(helper->isSlotFull(static_cast<KDProgramHelper::Slot>(slot))) << slot;
    }

    // With nothing outstanding a stop changes nothing.
    answers.clear();
    helper->stopDeviceOperations();
    EXPECT_TRUE(answers.empty());
}

TEST_F(KDProgramHelperTest, RepliesAreRoutedByTheirDownloadFolderAndTag) {
    Settings::getInstance()->apiBaseUrl = "https://api.example";
    // A product reply completes the registration first, then the look-up with the reply's text.
    helper->claimSlot(KDProgramHelper::FindProductSlot, "findProductByBarcode", recorder("find"));
    helper->claimSlot(KDProgramHelper::RegisterProductSlot, "registerProductByBarcode", recorder("register"));
    // One reply serves both slots. The registration learns just that it succeeded, while the
    // look-up receives the JSON text, and the registration comes first although it was claimed
    // second.
    reply(200, helper->productDirectory + "/123.json", R"({"name":"Tea"})", KDProgramHelper::kTagFindProduct);
    reply(200, helper->productDirectory + "/123.json", R"({"name":"Late"})",
          KDProgramHelper::kTagFindProduct);   // both empty: ignored
    EXPECT_EQ(answers, (std::vector<std::string>{"register:0:", R"(find:0:{"name":"Tea"})"}));

    // The attachment list gives the first element's text "url", put behind the server base.
    answers.clear();
    helper->claimSlot(KDProgramHelper::DownloadSlot, "download", recorder("list"));
    // The search passes over 3, which is no object, and over the element whose "url" is an array.
    // It stops at "/files/p.png", so "x" is not considered.
    reply(200, helper->downloadDirectory + "/kid_pic.json", R"([3,{"url":[5]},{"url":"/files/p.png"},{"url":"x"}])",
          KDProgramHelper::kTagAttachmentList);
    helper->claimSlot(KDProgramHelper::DownloadSlot, "download", recorder("empty"));
    // An empty list is a success with an empty payload, which a caller must tell apart from the
    // failed request below, reported as result 6 (server error).
    reply(200, helper->downloadDirectory + "/kid_pic.json", "[]", KDProgramHelper::kTagAttachmentList);
    helper->claimSlot(KDProgramHelper::DownloadSlot, "download", recorder("failed"));
    reply(-1, helper->downloadDirectory + "/kid_pic.json", "", KDProgramHelper::kTagAttachmentList);
    EXPECT_EQ(answers, (std::vector<std::string>{"list:0:https://api.example/files/p.png", "empty:0:", "failed:6:"}));

    // Another extension is the downloaded file itself.
    answers.clear();
    helper->claimSlot(KDProgramHelper::DownloadFileSlot, "downloadUrl", recorder("file"));
    reply(200, helper->downloadDirectory + "/p.png", "png", KDProgramHelper::kTagDownloadFile);
    helper->claimSlot(KDProgramHelper::DownloadFileSlot, "downloadUrl", recorder("missing"));
    // The file exists here as well, though empty; the status decides, so no path is reported.
    reply(404, helper->downloadDirectory + "/p.png", "", KDProgramHelper::kTagDownloadFile);
    EXPECT_EQ(answers, (std::vector<std::string>{"file:0:" + helper->downloadDirectory + "/p.png", "missing:6:"}));

    // A downloaded file is the file whatever its name: a ".json" file in the download folder is not a list.
    answers.clear();
    helper->claimSlot(KDProgramHelper::DownloadSlot, "download", recorder("list"));
    helper->claimSlot(KDProgramHelper::DownloadFileSlot, "downloadUrl", recorder("file"));
    // Both slots are full, and the tag alone separates this reply from an attachment list: "list"
    // must stay unanswered even though the folder, the extension and the content would suit it.
    reply(200, helper->downloadDirectory + "/scores.json", R"([{"url":"/not/a/list"}])", KDProgramHelper::kTagDownloadFile);
    EXPECT_EQ(answers, (std::vector<std::string>{"file:0:" + helper->downloadDirectory + "/scores.json"}));
    helper->claimSlot(KDProgramHelper::DownloadFileSlot, "downloadUrl", recorder("refused"));
    reply(500, helper->downloadDirectory + "/scores.json", "", KDProgramHelper::kTagDownloadFile);
    EXPECT_EQ(answers.back(), "refused:6:");
    // Empties the slot left full on purpose above, so that it does not stay claimed; the answer
    // this records is cleared next.
    helper->completeSlot(KDProgramHelper::DownloadSlot, KDProgramHelper::OK);

    // Uploads have no download path: the presigned second step reports the URL it carries.
    answers.clear();
    helper->claimSlot(KDProgramHelper::UploadSlot, "upload", recorder("presigned"));
    // A 204 reply has no body and still counts as success, so the result has to come from the text
    // carried on the request.
    reply(204, "", "", KDProgramHelper::kTagPresignedUpload, "https://api.example/u/1");
    helper->claimSlot(KDProgramHelper::UploadSlot, "upload", recorder("first"));
    reply(200, "", R"({"url":"/u/2"})", KDProgramHelper::kTagUpload);
    helper->claimSlot(KDProgramHelper::UploadSlot, "upload", recorder("refused"));
    // The body holds a usable "url", but the failing status wins and the payload stays empty.
    reply(500, "", R"({"url":"/u/3"})", KDProgramHelper::kTagUpload);
    helper->claimSlot(KDProgramHelper::UploadSlot, "upload", recorder("nofile"));
    // A reply with "presigned_post" asks for a second step that sends the file named by the
    // carried text. That file is missing, so the slot ends with 4 (invalid parameters) and "/u/4"
    // is not reported.
    reply(200, "", R"({"url":"/u/4","presigned_post":{"url":"https://s3","fields":{}}})", KDProgramHelper::kTagUpload,
          folder + "/missing.png");
    EXPECT_EQ(answers, (std::vector<std::string>{"presigned:0:https://api.example/u/1", "first:0:https://api.example/u/2",
                                                 "refused:6:", "nofile:4:"}));
}

TEST_F(KDProgramHelperTest, ABoardBuildWritesTheHexTheCompilerOutputAndTheCode) {
    std::string reported;
    helper->claimBuild([&](Result result, const nlohmann::json& value) {
        reported = std::to_string(result) + ":" + value.dump();
    });
    reply(200, helper->buildDirectory + "/studuino_mini.json", R"({"hex":":00","stderr":"warn","code":"int x;","n":3})",
          KDProgramHelper::kTagBoardBuild);
    const std::string hexPath = helper->buildDirectory + "/project.hex";
    // The keys come out in alphabetical order because the JSON object is sorted, which keeps this
    // comparison stable. "hex_path" is added by the helper, and the number 3 arrives as the text
    // "3".
    EXPECT_EQ(reported, R"(0:{"code":"int x;","hex":":00","hex_path":")" + hexPath + R"(","n":"3","stderr":"warn"})");
    std::string text;
    ASSERT_TRUE(KDFileUtils::readFile(hexPath, text));
    EXPECT_EQ(text, ":00");
    ASSERT_TRUE(KDFileUtils::readFile(helper->buildDirectory + "/stderr.txt", text));
    EXPECT_EQ(text, "warn");
    ASSERT_TRUE(KDFileUtils::readFile(helper->buildDirectory + "/code.txt", text));
    EXPECT_EQ(text, "int x;");

    // The first reply used up the earlier completion, so the failing build needs a claim of its
    // own.
    helper->claimBuild([&](Result result, const nlohmann::json& value) {
        reported = std::to_string(result) + ":" + value.dump();
    });
    reply(502, helper->buildDirectory + "/studuino_mini.json", "", KDProgramHelper::kTagBoardBuild);
    EXPECT_EQ(reported, "6:null");
}

TEST_F(KDProgramHelperTest, TheAccelerometerReadsZeroUntilItsFirstSample) {
    // Samples go through the engine's dispatcher, not directly into the helper, so these checks
    // also cover whether its listener is registered and enabled.
    auto sample = [](double x, double y, double z) {
        engine::Acceleration acceleration;
        acceleration.x = x;
        acceleration.y = y;
        acceleration.z = z;
        engine::EventAcceleration event(acceleration);
        engine::Director::getInstance()->getEventDispatcher()->dispatchEvent(&event);
    };
    sample(1, 1, 1);   // not started: not heard
    EXPECT_EQ(helper->acceleration[0], 0.0f);

    helper->startAccelerometer(0.5f);
    EXPECT_TRUE(helper->accelerometerActive);
    EXPECT_EQ(helper->tiltAngle, 0.0f);
    sample(0, -1, 2);
    EXPECT_FLOAT_EQ(helper->acceleration[0], 0.0f);
    // Each sample counts for a tenth: 0.9 * 0 + 0.1 * -1 = -0.1, and the same sample again gives
    // 0.9 * -0.1 + 0.1 * -1 = -0.19.
    EXPECT_FLOAT_EQ(helper->acceleration[1], -0.1f);
    EXPECT_FLOAT_EQ(helper->acceleration[2], 0.2f);
    // The direction of x = 0, y = -1 is 270 degrees. The length is 1, so it is not taken from the
    // smoothed values, which would give 0.1, and z = 2 has no part in it.
    EXPECT_FLOAT_EQ(helper->tiltAngle, 270.0f);
    EXPECT_FLOAT_EQ(helper->tiltScalar, 1.0f);
    sample(0, -1, 2);
    EXPECT_FLOAT_EQ(helper->acceleration[1], -0.19f);

    // The sentinel sample replaces the smoothed values and leaves the tilt.
    sample(-1001, -1002, -1003);
    EXPECT_FLOAT_EQ(helper->acceleration[0], -1001.0f);
    EXPECT_FLOAT_EQ(helper->acceleration[2], -1003.0f);
    EXPECT_FLOAT_EQ(helper->tiltAngle, 270.0f);

    helper->stopDeviceOperations();
    sample(5, 5, 5);
    EXPECT_EQ(helper->acceleration[0], 0.0f);
    helper->startAccelerometer(0.5f);   // the kept listener is heard again
    sample(1, 0, 0);
    // Smoothing starts again from zero: had the sentinel's -1001 survived the stop, this would be
    // about -900.8.
    EXPECT_FLOAT_EQ(helper->acceleration[0], 0.1f);
    EXPECT_FLOAT_EQ(helper->tiltAngle, 0.0f);
}

TEST_F(KDProgramHelperTest, TheFailureAlertHoldsTheScriptUntilItsButton) {
    KDProcessor* waiting = script();
    // Puts the script in the state of one held by an operation that has not answered yet; the
    // completion has to end that wait.
    waiting->setWaiting(true);
    helper->alertCompletion(waiting)(KDProgramHelper::SERVER_ERROR);
    EXPECT_EQ(openDialog(), "Error|Server error");
    EXPECT_TRUE(waiting->isWaiting());
    ASSERT_NE(screen->primaryDialog->stopButton, nullptr);

    // A second failure while the dialog is open shows nothing; its script waits until the stop.
    KDProcessor* other = script(1);
    other->setWaiting(true);
    // This failure would read "Canceled", so the unchanged text below shows that the open dialog
    // was not replaced.
    helper->alertCompletion(other)(KDProgramHelper::CANCELED);
    EXPECT_EQ(openDialog(), "Error|Server error");

    screen->primaryCallback(0);
    EXPECT_FALSE(waiting->isWaiting());
    EXPECT_EQ(openDialog(), "");
    // The button releases the script whose failure opened the dialog, and no other.
    EXPECT_TRUE(other->isWaiting());

    // Success only lets the script go on.
    helper->alertCompletion(other)(KDProgramHelper::OK);
    EXPECT_FALSE(other->isWaiting());
    EXPECT_EQ(openDialog(), "");
}

TEST_F(KDProgramHelperTest, CompletionsOfEndedScriptsTouchNothing) {
    KDProcessor* asking = script();
    asking->setWaiting(true);
    KDProgramHelper::TextCompletion completion = helper->variableCompletion(asking, "barcode", true);
    // The script is stopped between the request and its answer, the order in which a late answer
    // arrives.
    asking->stop();
    completion(KDProgramHelper::OK, "4901234567894");
    completion = helper->serverCompletion(asking, "product", true, true);
    completion(KDProgramHelper::SERVER_ERROR, "");
    // A failure would normally open the alert, but a stopped script must not bring one up.
    EXPECT_EQ(openDialog(), "");
    asking->finish();
    // Releasing the scripts and draining the autorelease set gives up the references held there,
    // leaving the completion's own to keep the script alive.
    KDProcessor::releaseAll();
    KDObject::drainAutoreleasePool();
    // The completion still holds the script: calling it after the script left is harmless.
    completion(KDProgramHelper::OK, "{}");
}

TEST_F(KDProgramHelperTest, SavedMediaFilesKeepTheirExtensionOrder) {
    KDFileUtils::createDirectory(helper->saveDataDirectory);
    // The files are made in a different order from the expected one, and two must be left out:
    // "pic.gif" for its extension and "other.png" for its name.
    for (const char* name : {"pic", "pic.jpeg", "pic.png", "pic.mp4", "pic.gif", "other.png"}) {
        std::ofstream(helper->saveDataDirectory + "/" + name) << "x";
    }
    const std::string stem = helper->saveDataDirectory + "/pic";
    // All matches are returned, not just the first, with the file without an extension last.
    EXPECT_EQ(helper->savedMediaFiles("pic"), (std::vector<std::string>{stem + ".mp4", stem + ".png", stem + ".jpeg", stem}));
    EXPECT_TRUE(helper->savedMediaFiles("none").empty());
}

}  // namespace
