/*
 * Records an offscreen view through PlatformFunctions and checks the callbacks, the recording flag
 * and the movie file that results. The fixture builds a headless director with a 320 by 240 view
 * and one coloured scene, and hooks captureScreenFrame in after each drawn scene, so stepping
 * frames is what feeds the recorder. The folder choice comes from the fake dialogs. The end of a
 * recording may be reported later than the stop, so the tests step frames until the second
 * callback has run.
 */
#include "platform/KDScreenRecorder.h"

extern "C" {
#include <libavformat/avformat.h>
}
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/2d/LayerColor.h"
#include "engine/2d/Scene.h"
#include "engine/base/Director.h"
#include "engine/platform/GLViewOffscreen.h"
#include "engine/testing/HeadlessDirector.h"
#include "foundation/KDFileUtils.h"
#include "platform/PlatformFunctions.h"
#include "support/FakePlatformServices.h"
#include "support/FrameStepping.h"
#include "support/TestPaths.h"

namespace {

struct MovieFacts {
    int width = 0, height = 0;
    double frameRate = 0;
};

// Opens the movie with libavformat and takes size and rate from its video stream, the last one if
// there are several. A file that cannot be opened or has no video gives zeros, so the expectations
// fail on values.
MovieFacts movieFacts(const std::string& path) {
    MovieFacts facts;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) != 0) return facts;
    if (avformat_find_stream_info(format, nullptr) >= 0) {
        for (unsigned i = 0; i < format->nb_streams; ++i) {
            const AVStream* stream = format->streams[i];
            if (stream->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) continue;
            facts.width = stream->codecpar->width;
            facts.height = stream->codecpar->height;
            // A zero numerator means the average rate is unknown; r_frame_rate then stands in, and
            // av_q2d turns the fraction into a double, 20/1 into 20.0.
            facts.frameRate = av_q2d(stream->avg_frame_rate.num ? stream->avg_frame_rate : stream->r_frame_rate);
        }
    }
    avformat_close_input(&format);
    return facts;
}

class ScreenRecording : public ::testing::Test {
protected:
    void SetUp() override {
        engine::HeadlessDirector::setUp();
        scratch = testing_support::scratchDir() + "/";
        view = engine::GLViewOffscreen::create(engine::Size(320, 240));
        ASSERT_NE(view, nullptr);
        engine::GLView::setCurrent(view);
        engine::Scene* scene = engine::Scene::create();
        scene->addChild(engine::LayerColor::create(engine::Color4B(40, 160, 90, 255)));
        engine::Director::getInstance()->runWithScene(scene);
        engine::Director::getInstance()->setOnAfterDrawScene([] { PlatformFunctions::captureScreenFrame(); });
        PlatformFunctions::setDialogRunner(&dialogs);
        PlatformFunctions::setProcessLauncher(&launcher);
    }
    void TearDown() override {
        // Stopping comes first, while the director, the view and the fakes are still in place. The
        // fakes are members of the fixture, so the pointers to them are cleared before it is
        // destroyed.
        PlatformFunctions::stopScreenRecording();
        PlatformFunctions::setDialogRunner(nullptr);
        PlatformFunctions::setProcessLauncher(nullptr);
        engine::Director::getInstance()->setOnAfterDrawScene(nullptr);
        engine::GLView::setCurrent(nullptr);
        engine::HeadlessDirector::reset();
    }
    std::string scratch;
    engine::GLViewOffscreen* view = nullptr;
    testing_support::FakeDialogs dialogs;
    testing_support::FakeLauncher launcher;
};

}  // namespace

TEST_F(ScreenRecording, AFewFramesMakeAMovieOfTheWindowSizeAtTwentyFrames) {
    dialogs.chosen = scratch + "my videos";
    KDFileUtils::createDirectory(dialogs.chosen);
    std::vector<bool> answers;
    int ended = 0;
    bool written = false;
    PlatformFunctions::startScreenRecording([&](bool started) { answers.push_back(started); },
                                            [&](bool movie) { ended++; written = movie; });
    EXPECT_TRUE(PlatformFunctions::isScreenRecording());
    // A second start while recording answers false without a dialog.
    PlatformFunctions::startScreenRecording([&](bool started) { answers.push_back(started); });
    EXPECT_EQ(answers, (std::vector<bool>{true, false}));
    ASSERT_EQ(dialogs.folderRequests.size(), 1u);
    EXPECT_EQ(dialogs.folderRequests[0].first, "");
    EXPECT_EQ(dialogs.folderRequests[0].second, std::getenv("HOME"));

    engine::HeadlessDirector::stepFrames(30);
    PlatformFunctions::stopScreenRecording();
    EXPECT_FALSE(PlatformFunctions::isScreenRecording());
    // The callbacks hold references to locals of this test, so it must not return before the end
    // has been reported.
    ASSERT_TRUE(testing_support::stepFramesUntil([&] { return ended > 0; }));
    EXPECT_TRUE(written);
    std::vector<std::string> files = KDFileUtils::listDirectory(dialogs.chosen);
    ASSERT_EQ(files.size(), 1u);
    // Only the length, 19 characters, is compared; the digits of the sample name are not expected
    // to match.
    EXPECT_EQ(files[0].size(), std::string("20261215-051500.mp4").size());
    MovieFacts facts = movieFacts(dialogs.chosen + "/" + files[0]);
    EXPECT_EQ(facts.width, 320);
    EXPECT_EQ(facts.height, 240);
    EXPECT_NEAR(facts.frameRate, 20.0, 0.01);
}

TEST_F(ScreenRecording, CancelledDialogStartsNothing) {
    bool answer = true;
    PlatformFunctions::startScreenRecording([&](bool started) { answer = started; });
    EXPECT_FALSE(answer);
    EXPECT_FALSE(PlatformFunctions::isScreenRecording());
}

TEST_F(ScreenRecording, AWriterThatCannotStartClearsTheFlagAndTellsTheCaller) {
    dialogs.chosen = scratch + "missing/folder";
    bool answer = false;
    int ended = 0;
    bool written = true;
    PlatformFunctions::startScreenRecording([&](bool started) { answer = started; },
                                            [&](bool movie) { ended++; written = movie; });
    // A true here only says that a folder was chosen. That the writer could not start there
    // arrives later, as false through the second callback.
    EXPECT_TRUE(answer);
    ASSERT_TRUE(testing_support::stepFramesUntil([&] { return ended > 0; }));
    EXPECT_FALSE(written);
    EXPECT_FALSE(PlatformFunctions::isScreenRecording());
    dialogs.chosen = scratch;
    PlatformFunctions::startScreenRecording([&](bool started) { answer = started; }, [&](bool) { ended++; });
    EXPECT_TRUE(answer);   // a new recording may start at once
    PlatformFunctions::stopScreenRecording();
    ASSERT_TRUE(testing_support::stepFramesUntil([&] { return ended > 1; }));
}
