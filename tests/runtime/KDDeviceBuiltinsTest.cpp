// Device and media built-ins: stage capture and saving, camera and pickers answered by the test's
// devices, the barcode reader, movies, the accelerometer, the battery and the display brightness.
#include "runtime/KDDeviceBuiltins.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <thread>

#include <png.h>

#include "engine/testing/SceneCapture.h"
#include "foundation/KDFileUtils.h"
#include "foundation/KDPathUtils.h"
#include "store/KDProjectTaskQueue.h"
#include "support/DeviceHelperFixture.h"

using namespace runtime_test;

namespace {

// Runs device built-ins against the fixture's fake devices and follows the script's wait as the
// main signal. A typical request puts the script in a wait, opens its device on a later frame,
// writes the answer into a variable of the script and lets it go on. Refusals and failures show an
// alert instead, read through openDialog, and the script keeps waiting until the alert is closed.
// Successive requests in one test are spaced with later(), because the helper throttles them.
// Saving also passes through the store's worker queue, so those tests wait for a condition instead
// of a fixed number of frames.
class KDDeviceBuiltinsTest : public DeviceHelperFixture {
protected:
    // The folder is a static setting that outlives the fixture, so the system path is put back
    // here; otherwise a test folder would leak into the tests that follow.
    void TearDown() override {
        KDDeviceBuiltins::powerSupplyFolder = "/sys/class/power_supply";
        DeviceHelperFixture::TearDown();
    }

    // Lets the throttle see a slow answer, so the next device request opens on the next frame.
    void later() { clock += 5000; }

    // Writes a real PNG of the given size into the scratch folder and returns its path, so a
    // picker can be handed a file that decodes.
    std::string picture(const std::string& name, int width, int height) {
        const std::string path = scratch + "/" + name;
        EXPECT_TRUE(testing_support::FakeDevices::writePng(path, width, height));
        return path;
    }
};

// Choosing the palette of a whole stage may take long in a sanitizer build on a loaded machine.
constexpr int kReencodeSeconds = 180;

// The colour type byte of a PNG file's header (3: palette); -1 when it is no PNG.
int pngColorType(const std::string& path) {
    std::string bytes;
    // The colour type sits at offset 25: 8 signature bytes, 8 for the chunk's length and name, 4
    // each for width and height and 1 for the bit depth come before it. A file therefore needs at
    // least 26 bytes. The comparison starts at 1 because the signature's first byte is not a
    // letter.
    if (!KDFileUtils::readFile(path, bytes) || bytes.size() < 26 || bytes.compare(1, 3, "PNG") != 0) return -1;
    // The cast keeps the byte non-negative, so no value read from a file can be mistaken for the
    // -1 that means failure.
    return static_cast<unsigned char>(bytes[25]);
}

TEST_F(KDDeviceBuiltinsTest, CapturedStageIsWrittenOnAndSavedAsAPaletteImage) {
    engine::SceneCapture capture(800, 431);
    KDProcessor* capturing = script();
    callBuiltin(capturing, "@captureImage", {});
    EXPECT_TRUE(capturing->isWaiting());
    // The capture is completed by the frames, not by the call; the image exists only after the
    // wait has ended.
    frames(2);
    EXPECT_FALSE(capturing->isWaiting());
    ASSERT_NE(helper->capturedImage, nullptr);

    callBuiltin(capturing, "@writeImage", {text("Hello")});
    EXPECT_TRUE(capturing->isWaiting());
    step();
    EXPECT_FALSE(capturing->isWaiting());

    // The name is made safe: the file stays in the saved-data folder.
    callBuiltin(capturing, "@saveImage", {text("../stage:1")});
    ASSERT_TRUE(framesUntil([&] { return !capturing->isWaiting(); }, kReencodeSeconds));
    // The expected path is built with the same name function the test names as the rule, and the
    // next check makes sure that no parent-folder step is left in it.
    const std::string saved = helper->saveDataDirectory + "/" + makeSafeFileName("../stage:1") + ".png";
    EXPECT_EQ(saved.find("/../"), std::string::npos);
    EXPECT_EQ(pngColorType(saved), 3);
    png_image image{};
    // libpng's simplified reader refuses an image whose version field is not set. Only the header
    // is read here, so png_image_free has to release the reader's state.
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, saved.c_str()));
    EXPECT_EQ(image.width, 800u);
    png_image_free(&image);
    EXPECT_EQ(openDialog(), "");

    // A save that brings the folder over the user's limit is removed again.
    user->maxUploadMbytes = 0;
    callBuiltin(capturing, "@saveImage", {text("big")});
    ASSERT_TRUE(framesUntil([&] { return !openDialog().empty(); }, kReencodeSeconds));
    EXPECT_EQ(openDialog(), "Error|Size too large.");
    EXPECT_FALSE(KDFileUtils::isFileExist(helper->saveDataDirectory + "/big.png"));
    // The alert holds the script; closing it through the callback is what ends the wait.
    EXPECT_TRUE(capturing->isWaiting());
    screen->primaryCallback(0);
    EXPECT_FALSE(capturing->isWaiting());
}

TEST_F(KDDeviceBuiltinsTest, TheSavedPictureIsReencodedOffTheMainThreadWhileFramesGoOn) {
    engine::SceneCapture capture(800, 431);
    // A small screen makes a small picture, quick to re-encode.
    screen->setContentSize(engine::Size(160, 86));
    KDProcessor* capturing = script();
    callBuiltin(capturing, "@captureImage", {});
    frames(2);
    ASSERT_FALSE(capturing->isWaiting());
    // A stop while the written picture is re-encoded ends the save without an alert: the picture is kept.
    for (bool stopped : {false, true}) {
        SCOPED_TRACE(stopped ? "stopped" : "waited for");
        // The store's worker is held busy: the re-encoding waits behind it, and the frames do not.
        struct Latch {
            std::promise<void> promise;
            bool opened = false;
            void open() {
                if (!opened) promise.set_value();
                opened = true;
            }
            ~Latch() { open(); }   // a failed check never leaves the worker waiting
        } latch;
        // A shared future can be copied, so the queued task holds its own handle to the latch's
        // state and does not depend on this scope's variables.
        std::shared_future<void> opened = latch.promise.get_future().share();
        ASSERT_TRUE(KDProjectTaskQueue::shared().post([opened] { opened.wait(); }));
        const std::string name = stopped ? "stopped" : "stage";
        callBuiltin(capturing, "@saveImage", {text(name)});
        const std::string saved = helper->saveDataDirectory + "/" + name + ".png";
        // Frames go on while the worker is blocked. The picture is already on disk in colour type
        // 6, full colour with alpha, and the script still waits for the palette version.
        frames(5);
        EXPECT_TRUE(capturing->isWaiting());
        EXPECT_EQ(pngColorType(saved), 6) << "written in full colour, not yet re-encoded";
        if (stopped) {
            // The stop frees the script at once, although the worker is still held and the
            // re-encoding has not begun.
            helper->stopDeviceOperations();
            EXPECT_FALSE(capturing->isWaiting());
        }
        // Must come before both waits below, since the queue cannot become idle while its first
        // task is blocked.
        latch.open();
        if (stopped) {
            // After a stop the script's wait says nothing about the file any more, so the queue
            // itself is waited for, and a few frames follow in which a late alert would appear.
            KDProjectTaskQueue::shared().waitUntilIdle();
            frames(3);
        } else {
            ASSERT_TRUE(framesUntil([&] { return !capturing->isWaiting(); }, kReencodeSeconds));
        }
        // Both rounds end with a palette file: stopping the script does not cancel the
        // re-encoding.
        EXPECT_EQ(pngColorType(saved), 3);
        EXPECT_FALSE(capturing->isWaiting());
        EXPECT_EQ(openDialog(), "");
    }
}

TEST_F(KDDeviceBuiltinsTest, SavingWithoutACapturedImageKeepsTheScriptWaitingUntilTheStop) {
    KDProcessor* saving = script();
    // Nothing was captured first, so no file is written and the save slot stays free, yet the
    // script is not let go.
    callBuiltin(saving, "@saveImage", {text("nothing")});
    frames(3);
    EXPECT_TRUE(saving->isWaiting());
    EXPECT_FALSE(helper->isSlotFull(KDProgramHelper::SaveImageSlot));
    EXPECT_TRUE(helper->savedMediaFiles("nothing").empty());
}

TEST_F(KDDeviceBuiltinsTest, PhotosAreAskedAtTheClampedSizeAndLandInTheirVariable) {
    struct Case {
        double width, height;
        std::string asked;
    };
    int index = 0;
    // Sizes are cut to whole numbers and held between 1 and the stage's 800 x 431: 0 and -5 both
    // become 1, 5000 x 5000 becomes 800x431, and 2.9 x 300.7 becomes 2x300.
    for (const Case& c : {Case{0, -5, "1x1"}, Case{5000, 5000, "800x431"}, Case{2.9, 300.7, "2x300"}}) {
        later();
        // Cleared for each case, so that exactly one program start can be expected after the step.
        devices.ranPrograms.clear();
        KDProcessor* photographing = script(index++);
        callBuiltin(photographing, "@capturePhoto", {number(c.width), number(c.height)});
        EXPECT_TRUE(devices.ranPrograms.empty());   // the camera opens on a later frame
        step();
        ASSERT_EQ(devices.ranPrograms.size(), 1u);
        const std::vector<std::string>& camera = devices.ranPrograms[0];
        ASSERT_EQ(camera.size(), 4u);
        // The last two entries of the camera's command line carry the width and height.
        EXPECT_EQ(camera[2] + "x" + camera[3], c.asked);
        EXPECT_FALSE(photographing->isWaiting());
        const std::string photo = local(photographing, "capturedPhoto");
        // Searching backwards from position 0 can match only at the start, so this checks that the
        // photo lies in the caches folder.
        EXPECT_EQ(photo.rfind(caches, 0), 0u) << photo;
        EXPECT_TRUE(KDFileUtils::isFileExist(photo));
        // The path is handed over twice, in the variable and as the script's result.
        EXPECT_EQ(result(photographing), photo);
    }
    // A camera that ends without a picture is a cancel: the variable is emptied, no alert.
    later();
    // The program still runs but leaves no picture, which is how the camera reports a cancel.
    devices.photoAnswered = false;
    KDProcessor* cancelled = script(3);
    callBuiltin(cancelled, "@capturePhoto", {number(100), number(100)});
    step();
    EXPECT_FALSE(cancelled->isWaiting());
    EXPECT_EQ(local(cancelled, "capturedPhoto"), "");
    EXPECT_EQ(openDialog(), "");
}

TEST_F(KDDeviceBuiltinsTest, PickersAnswerThroughTheDialogsAndShareOneSlot) {
    const std::string image = picture("chosen.png", 20, 10);
    const std::string movie = scratch + "/clip.mp4";
    std::ofstream(movie) << "movie";
    // Answers are handed out in order. The refused image request must not use one up, because the
    // later pick expects to find the image next.
    devices.chosenFiles = {movie, image};

    KDProcessor* movies = script(0);
    KDProcessor* images = script(1);
    callBuiltin(movies, "@pickMovie", {});
    callBuiltin(images, "@pickImage", {number(100), number(100)});   // the pick slot is taken: refused
    step();
    EXPECT_FALSE(movies->isWaiting());
    EXPECT_EQ(local(movies, "pickedMovie"), movie);
    // A refused request shows no alert and is not answered later; its script simply stays waiting.
    // The single filter entry below confirms that just one dialog was opened.
    EXPECT_TRUE(images->isWaiting());
    EXPECT_EQ(devices.openFilters, (std::vector<std::string>{"AUDIO(*.mp4)"}));

    later();
    KDProcessor* again = script(2);
    callBuiltin(again, "@pickImage", {number(100), number(100)});
    step();
    EXPECT_EQ(local(again, "pickedImage"), image);

    // Cancelled: an empty text, no alert.
    later();
    // Both prepared answers are used up by now, so this dialog returns no file.
    KDProcessor* cancelled = script(3);
    callBuiltin(cancelled, "@pickMovie", {});
    step();
    EXPECT_FALSE(cancelled->isWaiting());
    EXPECT_EQ(local(cancelled, "pickedMovie"), "");
    EXPECT_EQ(openDialog(), "");
}

TEST_F(KDDeviceBuiltinsTest, MovieCaptureUsesTheMovieSourceAndTheCustomCameraStillAnswers) {
    const std::string movie = scratch + "/taken.mp4";
    std::ofstream(movie) << "movie";
    devices.chosenFiles = {movie};
    KDProcessor* filming = script(0);
    callBuiltin(filming, "@captureMovie", {});
    step();
    EXPECT_EQ(local(filming, "capturedMovie"), movie);
    // The filter is the same one the movie picker uses, so capturing a movie goes through the file
    // dialog.
    EXPECT_EQ(devices.openFilters, (std::vector<std::string>{"AUDIO(*.mp4)"}));

    // The customized camera is not on this platform: answered once, empty, so the script goes on.
    later();
    user->useCustomizedCamera = true;
    KDProcessor* custom = script(1);
    callBuiltin(custom, "@captureMovie", {});
    step();
    EXPECT_FALSE(custom->isWaiting());
    EXPECT_EQ(local(custom, "capturedMovie"), "");
    KDProcessor* photo = script(2);
    later();
    callBuiltin(photo, "@capturePhoto", {number(10), number(10)});
    step();
    EXPECT_FALSE(photo->isWaiting());
    // Still the one dialog from the first capture: neither request made with the customized camera
    // opened another.
    EXPECT_EQ(devices.openFilters.size(), 1u);
}

TEST_F(KDDeviceBuiltinsTest, AForbiddenCameraShowsPermissionDeniedButMoviesStillWork) {
    helper->camera = 2;
    KDProcessor* photographing = script(0);
    // The refusal happens within the call, so the alert is checked before any frame is stepped,
    // and the capture slot must not remain taken.
    callBuiltin(photographing, "@capturePhoto", {number(10), number(10)});
    EXPECT_EQ(openDialog(), "Error|Permission denied");
    EXPECT_FALSE(helper->isSlotFull(KDProgramHelper::CapturePhotoSlot));
    EXPECT_TRUE(photographing->isWaiting());
    screen->primaryCallback(0);
    EXPECT_FALSE(photographing->isWaiting());

    // The movie file is never created; the chosen path is passed on as it is. The camera's state
    // does not matter to this picker.
    devices.chosenFiles = {scratch + "/any.mp4"};
    KDProcessor* picking = script(1);
    callBuiltin(picking, "@pickMovie", {});
    step();
    EXPECT_EQ(local(picking, "pickedMovie"), scratch + "/any.mp4");
}

TEST_F(KDDeviceBuiltinsTest, ABarcodeFillsItsVariableAndAnEmptyReadingAlertsCanceled) {
    // One reading is prepared, so the second scan below finds none.
    devices.barcodes = {"4901234567894"};
    KDProcessor* scanning = script(0);
    callBuiltin(scanning, "@scanBarcode", {});
    step();
    EXPECT_FALSE(scanning->isWaiting());
    EXPECT_EQ(local(scanning, "barcode"), "4901234567894");
    ASSERT_EQ(devices.ranPrograms.size(), 1u);
    EXPECT_EQ(devices.ranPrograms[0].size(), 2u);

    later();
    KDProcessor* empty = script(1);
    callBuiltin(empty, "@scanBarcode", {});
    step();
    // Unlike a cancelled picker or camera, an empty reading raises an alert, and the script is
    // held until it is closed.
    EXPECT_EQ(openDialog(), "Error|Canceled");
    EXPECT_TRUE(empty->isWaiting());
}

TEST_F(KDDeviceBuiltinsTest, PlayMoviePlaysOnlyTheProjectsMoviesAndWaitsForTheViewer) {
    const std::string movie = folder + "/intro.mp4";
    std::ofstream(movie) << "movie";
    // The list mixes the project's movie with a number and a path outside the project; just the
    // first may reach the viewer.
    KDValue* list = KDValue::create()->setJsonText(R"([")" + movie + R"(", 7, "/etc/passwd"])");
    KDProcessor* watching = script();
    // Asked before anything was played, because the answer changes to 1 after the first movie and
    // is checked again below.
    EXPECT_EQ(callBuiltin(watching, "@hasPlayedMovies", {})->getText(), "0");
    callBuiltin(watching, "@playMovie", {list});
    std::vector<std::vector<std::string>> started = devices.started();
    ASSERT_EQ(started.size(), 1u);
    ASSERT_EQ(started[0].size(), 2u);
    std::string shown;
    // The viewer's second argument is a list file with one resolved path per line. Comparing its
    // whole content shows that the other two entries were left out.
    ASSERT_TRUE(KDFileUtils::readFile(started[0][1], shown));
    EXPECT_EQ(shown, std::filesystem::canonical(movie).string() + "\n");
    EXPECT_EQ(callBuiltin(watching, "@isPlayingMovies", {})->getText(), "1");
    frames(2);
    EXPECT_TRUE(watching->isWaiting());

    devices.finishMovies();
    // The end of the viewer is noticed while frames run, so the wait is polled instead of being
    // checked right after finishMovies.
    ASSERT_TRUE(framesUntil([&] { return !watching->isWaiting(); }));
    EXPECT_EQ(callBuiltin(watching, "@isPlayingMovies", {})->getText(), "0");
    EXPECT_EQ(callBuiltin(watching, "@hasPlayedMovies", {})->getText(), "1");

    // Nothing playable: the viewer does not start and the script goes on.
    callBuiltin(watching, "@playMovie", {text("/etc/passwd")});
    EXPECT_FALSE(watching->isWaiting());
    EXPECT_EQ(devices.started().size(), 1u);
}

TEST_F(KDDeviceBuiltinsTest, SensorsReadZeroUntilTheAccelerometerRuns) {
    KDProcessor* reading = script();
    EXPECT_EQ(callBuiltin(reading, "@accelerationX", {})->getNumber(), 0);
    EXPECT_FALSE(helper->accelerometerActive);
    // Reading the tilt is what starts the accelerometer; reading an acceleration above did not.
    // This first answer is still 0 because no sample has arrived.
    EXPECT_EQ(callBuiltin(reading, "@tiltAngle", {})->getNumber(), 0);
    EXPECT_TRUE(helper->accelerometerActive);
    // A sample pointing straight down the y axis: its direction of -90 degrees is reported as 270
    // and its length is 1, while the acceleration built-in gives a tenth of the raw value, -0.1.
    helper->onAcceleration(0, -1, 0);
    EXPECT_FLOAT_EQ(static_cast<float>(callBuiltin(reading, "@tiltAngle", {})->getNumber()), 270);
    EXPECT_FLOAT_EQ(static_cast<float>(callBuiltin(reading, "@tiltScalar", {})->getNumber()), 1);
    EXPECT_FLOAT_EQ(static_cast<float>(callBuiltin(reading, "@accelerationY", {})->getNumber()), -0.1f);
    EXPECT_EQ(callBuiltin(reading, "@orientation", {})->getNumber(), 0);
}

TEST_F(KDDeviceBuiltinsTest, BatteryReadsTheChargeOfABatteryOnly) {
    const std::string supplies = scratch + "/power_supply";
    // Leftovers of an earlier run could hold a battery, so the folder is removed to make the first
    // reading start from nothing.
    std::filesystem::remove_all(supplies);
    KDDeviceBuiltins::powerSupplyFolder = supplies;
    // 255 means that no battery was found; the built-in turns that into 0.
    EXPECT_EQ(KDDeviceBuiltins::batteryPercent(supplies), 255);
    KDProcessor* reading = script();
    EXPECT_EQ(callBuiltin(reading, "@battery", {})->getNumber(), 0);

    // Lays out one supply the way the system folder does, with a type file and, unless the text is
    // empty, a capacity file. Calling it again with the same name overwrites both, and the
    // temporary streams are closed at the end of their statements, so the content is on disk
    // before it is read.
    auto supply = [&](const std::string& name, const std::string& type, const std::string& capacity) {
        std::filesystem::create_directories(supplies + "/" + name);
        std::ofstream(supplies + "/" + name + "/type") << type << "\n";
        if (!capacity.empty()) std::ofstream(supplies + "/" + name + "/capacity") << capacity << "\n";
    };
    // A mains supply is skipped because of its type, so the answer is still "no battery".
    supply("AC", "Mains", "");
    EXPECT_EQ(KDDeviceBuiltins::batteryPercent(supplies), 255);
    struct Case {
        std::string capacity;
        double value;
    };
    // A charge is divided by 100, so 55 gives 0.55. A value above 100 or a text that is no number
    // reads as 0, the same as having no battery.
    for (const Case& c : {Case{"100", 1.0}, Case{"55", 0.55}, Case{"0", 0.0}, Case{"250", 0.0}, Case{"x", 0.0}}) {
        supply("BAT0", "Battery", c.capacity);
        EXPECT_DOUBLE_EQ(callBuiltin(reading, "@battery", {})->getNumber(), c.value) << c.capacity;
    }
}

TEST_F(KDDeviceBuiltinsTest, BrightnessAnswersAtOnceAndASetLevelIsClampedAndRestoredAtStop) {
    KDProcessor* adjusting = script();
    KDValue* level = callBuiltin(adjusting, "@brightness", {});
    ASSERT_NE(level, nullptr);
    EXPECT_FALSE(adjusting->isWaiting());
    // The actual level depends on the machine running the test, so only its range is checked.
    EXPECT_GE(level->getNumber(), 0);
    EXPECT_LE(level->getNumber(), 1);

    // Levels are held between 0 and 1: 1.7 becomes 1 here, and -3 becomes 0 further down.
    callBuiltin(adjusting, "@setBrightness", {number(1.7)});
    EXPECT_EQ(helper->brightness, 1.0f);
    EXPECT_TRUE(helper->brightnessChanged);
    EXPECT_TRUE(adjusting->isWaiting());   // one frame
    frames(2);
    EXPECT_FALSE(adjusting->isWaiting());
    callBuiltin(adjusting, "@setBrightness", {number(-3)});
    EXPECT_EQ(helper->brightness, 0.0f);

    // Stopping clears the mark that the first change had set, so the next run starts with the
    // brightness counted as untouched.
    helper->stopDeviceOperations();
    EXPECT_FALSE(helper->brightnessChanged);
}

}  // namespace
