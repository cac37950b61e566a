/*
 * Exercises the picture, camera, file, barcode, hints, export and PNG functions of
 * PlatformFunctions against temporary folders. The PlatformPictures fixture puts fakes in place of
 * the process launcher, the dialogs and the window activator; a test sets what they answer, calls
 * a function and reads what the small delegate structs collected and what lies on disk. Picks and
 * scans have answered when the call returns, but the end of a running hints viewer arrives through
 * the main loop, so that test steps frames. The installed pointers lead into the fixture, so
 * TearDown takes them out again.
 */
#include <SDL.h>
#include <SDL_image.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>

#include "engine/testing/HeadlessDirector.h"
#include "foundation/KDFileUtils.h"
#include "platform/KDBarcodeDelegate.h"
#include "platform/KDCameraDelegate.h"
#include "platform/KDMovieDelegate.h"
#include "platform/KDPickFileDelegate.h"
#include "platform/KDWindowActivator.h"
#include "platform/PlatformFunctions.h"
#include "support/FakePlatformServices.h"
#include "support/FileFixtures.h"
#include "support/FrameStepping.h"
#include "support/TestPaths.h"

namespace {

using testing_support::FakeDialogs;
using testing_support::FakeLauncher;

// Writes a picture of the size with a colour ramp; the format follows the extension (.jpg or PNG).
void writePicture(const std::string& path, int width, int height) {
    // RGBA32 fixes the byte order red, green, blue, alpha in memory on any machine, which is what
    // lets the loop write single bytes.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
    ASSERT_NE(surface, nullptr);
    for (int y = 0; y < height; ++y) {
        // Rows are pitch bytes apart, which can be more than width * 4, so each row start is
        // computed from the pitch.
        uint8_t* row = static_cast<uint8_t*>(surface->pixels) + y * surface->pitch;
        for (int x = 0; x < width; ++x) {
            row[x * 4] = static_cast<uint8_t>(x * 255 / width);
            row[x * 4 + 1] = static_cast<uint8_t>(y * 255 / height);
            row[x * 4 + 2] = 90;
            row[x * 4 + 3] = 255;
        }
    }
    // The check is case-sensitive and only knows .jpg: "tall.PNG" and "large.webp" both get PNG
    // data.
    bool jpeg = path.size() > 4 && path.compare(path.size() - 4, 4, ".jpg") == 0;
    ASSERT_EQ(jpeg ? IMG_SaveJPG(surface, path.c_str(), 90) : IMG_SavePNG(surface, path.c_str()), 0);
    SDL_FreeSurface(surface);
}

std::pair<int, int> pictureSize(const std::string& path) {
    SDL_Surface* surface = IMG_Load(path.c_str());
    if (surface == nullptr) return {0, 0};
    std::pair<int, int> size{surface->w, surface->h};
    SDL_FreeSurface(surface);
    return size;
}

struct CameraAnswers : KDCameraDelegate {
    void onCameraImage(const std::string& path, bool autoLevel) override {
        paths.push_back(path);
        levels.push_back(autoLevel);
    }
    std::vector<std::string> paths;
    std::vector<bool> levels;
};

struct FileAnswers : KDPickFileDelegate {
    void onPickFile(const std::string& path) override { paths.push_back(path); }
    std::vector<std::string> paths;
};

struct BarcodeAnswers : KDBarcodeDelegate {
    void onBarcode(const std::string& text) override { texts.push_back(text); }
    std::vector<std::string> texts;
};

// The thread that builds the object counts as the main thread, so it has to be built in the test
// body; onMoviesFinished compares its own thread with that one.
struct MovieAnswers : KDMovieDelegate {
    void onMoviesFinished() override {
        finished++;
        finishedOnMainThread = std::this_thread::get_id() == mainThread;
    }
    void onMovieStarted(const std::string& name) override { started.push_back(name); }
    std::thread::id mainThread = std::this_thread::get_id();
    int finished = 0;
    bool finishedOnMainThread = false;
    std::vector<std::string> started;
};

class PlatformPictures : public ::testing::Test {
protected:
    void SetUp() override {
        engine::HeadlessDirector::setUp();
        scratch = testing_support::scratchDir() + "/";
        caches = scratch + "caches/";
        KDFileUtils::createDirectory(caches);
        PlatformFunctions::setCachesDirectory(caches);
        // Plays the programs that PlatformFunctions runs. Asking xdg-user-dir for PICTURES gives
        // "/home/child/PICTURES" and a newline, which makes the known folders the same on every
        // machine. Anything else goes to camera, and with no camera function set the result is -1,
        // a program that cannot start.
        launcher.answer = [this](const std::vector<std::string>& arguments, std::string* output) {
            if (arguments[0] == "xdg-user-dir") {
                *output = "/home/child/" + arguments[1] + "\n";
                return 0;
            }
            return camera ? camera(arguments) : -1;
        };
        PlatformFunctions::setProcessLauncher(&launcher);
        PlatformFunctions::setDialogRunner(&dialogs);
        PlatformFunctions::setWindowActivator(&windows);
    }
    void TearDown() override {
        // Null puts the real launcher back; this has to happen before the fixture's fakes are
        // destroyed.
        PlatformFunctions::setProcessLauncher(nullptr);
        PlatformFunctions::setDialogRunner(nullptr);
        PlatformFunctions::setWindowActivator(nullptr);
        PlatformFunctions::setCachesDirectory("");
        engine::HeadlessDirector::reset();
    }
    // The desktop's windows: `open` names the titles of the windows that are there.
    struct Windows : KDWindowActivator {
        bool activate(const std::string& title) override {
            asked.push_back(title);
            return open.count(title) > 0;
        }
        std::set<std::string> open;
        std::vector<std::string> asked;
    } windows;
    std::string scratch;
    std::string caches;
    FakeLauncher launcher;
    FakeDialogs dialogs;
    // Plays the camera program: it gets the whole command line, program first, and returns the
    // exit code. Empty means that the program is missing.
    std::function<int(const std::vector<std::string>&)> camera;
};

}  // namespace

TEST_F(PlatformPictures, ImportShrinksLargeJpegAndPngKeepsSmallOnes) {
    const std::string folder = scratch + "in folder/";
    KDFileUtils::createDirectory(folder);
    const std::string jpeg = folder + "big photo.jpg";
    writePicture(jpeg, 4000, 3000);
    const std::string original = KDFileUtils::getStringFromFile(jpeg);
    const std::string resized = PlatformFunctions::importImage(jpeg, 480, 360);
    EXPECT_EQ(resized, caches + "resized_big photo.jpg");
    EXPECT_EQ(pictureSize(resized), std::make_pair(480, 360));
    EXPECT_EQ(KDFileUtils::getStringFromFile(jpeg), original);

    const std::string tall = folder + "tall.PNG";
    writePicture(tall, 600, 1200);
    EXPECT_EQ(PlatformFunctions::importImage(tall, 480, 360), caches + "resized_tall.PNG");
    // The longer side is brought to 480 and the other follows: 480 / 1200 is 0.4, and 600 * 0.4 is
    // 240.
    EXPECT_EQ(pictureSize(caches + "resized_tall.PNG"), std::make_pair(240, 480));

    const std::string small = folder + "small.png";
    writePicture(small, 300, 200);
    // 300 by 200 is already within 480 by 360, so the path itself comes back and no copy is made.
    EXPECT_EQ(PlatformFunctions::importImage(small, 480, 360), small);
    EXPECT_FALSE(KDFileUtils::isFileExist(caches + "resized_small.png"));
}

TEST_F(PlatformPictures, ImportReturnsThePathWhenItCannotOrNeedNotWrite) {
    const std::string folder = scratch;
    // A picture whose name asks for a format without an encoder choice.
    const std::string webp = folder + "large.webp";
    writePicture(webp, 1000, 1000);
    EXPECT_EQ(PlatformFunctions::importImage(webp, 480, 360), webp);
    testing_support::writeFile(folder + "broken.png", "not a picture");
    EXPECT_EQ(PlatformFunctions::importImage(folder + "broken.png", 480, 360), folder + "broken.png");
    EXPECT_EQ(PlatformFunctions::importImage(folder + "missing.png", 480, 360), folder + "missing.png");
    EXPECT_TRUE(KDFileUtils::listDirectory(caches).empty());
}

TEST_F(PlatformPictures, CameraGetsTheTargetAndSizeAsSeparateArguments) {
    camera = [](const std::vector<std::string>& arguments) {
        writePicture(arguments[1], 1000, 800);
        return 0;
    };
    testing_support::writeFile(caches + "captured.png", "stale");
    CameraAnswers answers;
    PlatformFunctions::pickImage(&answers, PlatformFunctions::kSourceCamera, 480, 360);
    ASSERT_EQ(launcher.ran().size(), 1u);
    const std::vector<std::string> expected = {PlatformFunctions::baseDirectory() + "Camera/Camera",
                                               caches + "captured.png", "480", "360"};
    EXPECT_EQ(launcher.ran()[0], expected);
    ASSERT_EQ(answers.paths, std::vector<std::string>{caches + "resized_captured.png"});
    EXPECT_EQ(answers.levels, std::vector<bool>{false});
    // 1000 by 800 becomes 480 by 384: the longer side sets the scale of 0.48, and the height may
    // pass the 360 that was asked for.
    EXPECT_EQ(pictureSize(answers.paths[0]), std::make_pair(480, 384));
}

TEST_F(PlatformPictures, MissingCameraAnswersThePathOfTheMissingPhoto) {
    PlatformFunctions::setProcessLauncher(nullptr);   // the real launcher: no camera program beside the tests
    testing_support::writeFile(caches + "captured.png", "stale");
    CameraAnswers answers;
    PlatformFunctions::pickImage(&answers, PlatformFunctions::kSourceCamera, 480, 360);
    // The path is still answered when no photo was taken, but the old file has to be gone, or the
    // caller would load the earlier picture as the new one.
    EXPECT_EQ(answers.paths, std::vector<std::string>{caches + "captured.png"});
    EXPECT_FALSE(KDFileUtils::isFileExist(caches + "captured.png"));
}

TEST_F(PlatformPictures, PictureAndMovieFilesThroughTheOpenDialog) {
    const std::string picture = scratch + "photo.jpg";
    writePicture(picture, 960, 720);
    dialogs.chosen = picture;
    CameraAnswers answers;
    PlatformFunctions::pickImage(&answers, PlatformFunctions::kSourcePictureFile, 480, 360);
    // The same file goes through the movie source and comes back unchanged, although at 960 by 720
    // the picture source has just shrunk it.
    PlatformFunctions::pickImage(&answers, PlatformFunctions::kSourceMovieFile, 480, 360);
    EXPECT_EQ(answers.paths, (std::vector<std::string>{caches + "resized_photo.jpg", picture}));
    EXPECT_EQ(dialogs.openFolders, (std::vector<std::string>{"/home/child/PICTURES", "/home/child/VIDEOS"}));
    EXPECT_EQ(dialogs.openFilters,
              (std::vector<std::string>{"IMAGE(*.png;*.jpg;*.jpeg;*.jfif;*.webp)", "AUDIO(*.mp4)"}));

    // Other sources get no dialog and no answer.
    PlatformFunctions::pickImage(&answers, 7, 480, 360);
    EXPECT_EQ(answers.paths.size(), 2u);
    EXPECT_EQ(dialogs.openFolders.size(), 2u);
}

TEST_F(PlatformPictures, CancelAnswersEmptyOnceAndTheBusyFlagRefusesASecondPick) {
    CameraAnswers outer;
    CameraAnswers inner;
    // Runs while the first dialog is open. The inner request must be turned away at once with an
    // empty path, as the flag is set; otherwise it would open a dialog of its own.
    dialogs.whileOpen = [&] { PlatformFunctions::pickImage(&inner, PlatformFunctions::kSourcePictureFile, 480, 360); };
    PlatformFunctions::pickImage(&outer, PlatformFunctions::kSourcePictureFile, 480, 360);
    EXPECT_EQ(outer.paths, std::vector<std::string>{""});
    EXPECT_EQ(inner.paths, std::vector<std::string>{""});
    EXPECT_EQ(dialogs.openFolders.size(), 1u);   // the refused request opened no dialog

    // The flag is clear again afterwards.
    dialogs.whileOpen = nullptr;
    PlatformFunctions::pickImage(&outer, PlatformFunctions::kSourceMovieFile, 480, 360);
    EXPECT_EQ(outer.paths.size(), 2u);
    EXPECT_EQ(dialogs.openFolders.size(), 2u);
}

TEST_F(PlatformPictures, PickMediaByKind) {
    dialogs.chosen = "/home/child/Music/my song.m4a";
    FileAnswers answers;
    // 103 is not a media kind: canPickMedia denies it, and pickMedia opens no dialog and answers
    // nothing, hence three paths from four calls.
    for (int kind : {PlatformFunctions::kMediaAudio, PlatformFunctions::kMediaMovie, PlatformFunctions::kMediaImage, 103}) {
        EXPECT_EQ(PlatformFunctions::canPickMedia(kind), kind != 103) << kind;
        PlatformFunctions::pickMedia(&answers, kind);
    }
    EXPECT_EQ(answers.paths.size(), 3u);
    EXPECT_EQ(dialogs.openFolders,
              (std::vector<std::string>{"/home/child/MUSIC", "/home/child/VIDEOS", "/home/child/PICTURES"}));
    EXPECT_EQ(dialogs.openFilters.front(), "AUDIO(*.m4a;*.mp3;*.wav)");
    dialogs.chosen = "";
    PlatformFunctions::pickMedia(&answers, PlatformFunctions::kMediaAudio);
    EXPECT_EQ(answers.paths.back(), "");
}

TEST_F(PlatformPictures, BarcodeIsReadFromTheCachesFolder) {
    // For a scan the same program gets only the file to write the code to, with no size; the fake
    // puts its text there.
    camera = [](const std::vector<std::string>& arguments) {
        testing_support::writeFile(arguments[1], "KODARA-1234");
        return 0;
    };
    BarcodeAnswers answers;
    PlatformFunctions::scanBarcode(&answers);
    const std::vector<std::string> expected = {PlatformFunctions::baseDirectory() + "Camera/Camera",
                                               caches + "barcode.txt"};
    EXPECT_EQ(launcher.ran().back(), expected);

    // A cancelled scan leaves no file; an earlier code is not answered again.
    camera = [](const std::vector<std::string>&) { return 1; };
    PlatformFunctions::scanBarcode(&answers);
    EXPECT_EQ(answers.texts, (std::vector<std::string>{"KODARA-1234", ""}));
}

TEST_F(PlatformPictures, HintsViewerStartsWritesTheListAndFinishesOnTheMainThread) {
    const std::string movie = scratch + "movies/first step.mp4";
    testing_support::writeFile(movie, "movie");
    MovieAnswers answers;
    // The same movie is listed twice on purpose: hints.txt keeps both lines, each ended by a
    // newline, while onMovieStarted hears the name once.
    PlatformFunctions::showHints({movie, movie}, &answers);
    ASSERT_EQ(launcher.started().size(), 1u);
    const std::vector<std::string> expected = {PlatformFunctions::baseDirectory() + "Hints", caches + "hints.txt"};
    EXPECT_EQ(launcher.started()[0], expected);
    EXPECT_EQ(KDFileUtils::getStringFromFile(caches + "hints.txt"), movie + "\n" + movie + "\n");
    EXPECT_EQ(answers.started, std::vector<std::string>{movie});
    EXPECT_EQ(answers.finished, 0);

    // While the viewer runs, a second request starts nothing and answers nothing.
    MovieAnswers second;
    PlatformFunctions::showHints({movie}, &second);
    EXPECT_EQ(launcher.started().size(), 1u);

    // closeHints ends the viewer process; the finished report may come in a later frame, so frames
    // are stepped until it is there.
    PlatformFunctions::closeHints();
    EXPECT_TRUE(launcher.terminated());
    ASSERT_TRUE(testing_support::stepFramesUntil([&] { return answers.finished > 0; }));
    EXPECT_EQ(answers.finished, 1);
    EXPECT_TRUE(answers.finishedOnMainThread);
    EXPECT_TRUE(second.started.empty());
    EXPECT_EQ(second.finished, 0);

    // Once it has ended, the next request starts a new viewer.
    PlatformFunctions::showHints({}, &second);
    // An empty list still starts a viewer, but there is no movie to report as started.
    EXPECT_EQ(launcher.started().size(), 2u);
    EXPECT_TRUE(second.started.empty());
    launcher.endProcess();
    // Waiting also keeps second alive until its report has been delivered.
    ASSERT_TRUE(testing_support::stepFramesUntil([&] { return second.finished > 0; }));
}

TEST_F(PlatformPictures, AnOpenHintsWindowIsBroughtToTheFrontAndNothingStarts) {
    windows.open.insert("Hints");
    MovieAnswers answers;
    PlatformFunctions::showHints({"a.mp4"}, &answers);
    // The window is looked for by its title before a list is written or a process started: when it
    // is found, neither happens and no delegate is called.
    EXPECT_EQ(windows.asked, std::vector<std::string>{"Hints"});
    EXPECT_TRUE(launcher.started().empty());
    EXPECT_FALSE(KDFileUtils::isFileExist(caches + "hints.txt"));
    EXPECT_TRUE(answers.started.empty());
    EXPECT_EQ(answers.finished, 0);
}

TEST_F(PlatformPictures, HintsViewerThatCannotStartFinishesAtOnce) {
    launcher.canStart = false;
    MovieAnswers answers;
    // The finish comes during the call itself, with no frame stepped, so a caller waiting for the
    // movies is not left hanging.
    PlatformFunctions::showHints({"a.mp4"}, &answers);
    EXPECT_EQ(answers.finished, 1);
    EXPECT_TRUE(answers.started.empty());
}

TEST_F(PlatformPictures, HintsGiveUpWhenTheListStaysLocked) {
    int held = open((caches + "hints.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(held, 0);
    // An flock lock belongs to the open file description, so it blocks showHints when that opens
    // hints.lock again, even though both are in the same process. The call must return by itself,
    // since the lock is only dropped afterwards.
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    MovieAnswers answers;
    PlatformFunctions::showHints({"a.mp4"}, &answers);
    close(held);
    EXPECT_TRUE(launcher.started().empty());
    EXPECT_FALSE(KDFileUtils::isFileExist(caches + "hints.txt"));
    EXPECT_EQ(answers.finished, 0);
}

TEST_F(PlatformPictures, KnownFoldersFallBackToHome) {
    EXPECT_EQ(PlatformFunctions::knownFolder("MUSIC"), "/home/child/MUSIC");
    // Without an answer function xdg-user-dir cannot be run, and the HOME directory takes the
    // place of the folder.
    launcher.answer = nullptr;
    EXPECT_EQ(PlatformFunctions::knownFolder("MUSIC"), std::getenv("HOME"));
}

TEST_F(PlatformPictures, ExportCopiesIntoTheChosenFolderOnly) {
    const std::string folder = scratch + "chosen";
    KDFileUtils::createDirectory(folder);
    const std::string source = scratch + "art.png";
    testing_support::writeFile(source, "picture");
    dialogs.chosen = folder;
    bool canceled = true;
    // Only the last part of the name counts: "../escape.png" is written as escape.png inside the
    // chosen folder, and the folder above gets nothing. The dialog is still given the name as it
    // came in.
    EXPECT_TRUE(PlatformFunctions::exportToPictures(source, "../escape.png", &canceled));
    EXPECT_FALSE(canceled);
    EXPECT_EQ(dialogs.folderRequests.front(), std::make_pair(std::string("../escape.png"), std::string("/home/child/PICTURES")));
    EXPECT_EQ(KDFileUtils::getStringFromFile(folder + "/escape.png"), "picture");
    EXPECT_FALSE(KDFileUtils::isFileExist(scratch + "escape.png"));

    dialogs.chosen = "";
    EXPECT_FALSE(PlatformFunctions::exportToPictures(source, "other.png", &canceled));
    EXPECT_TRUE(canceled);
    EXPECT_FALSE(KDFileUtils::isFileExist(folder + "/other.png"));

    // A folder that cannot take the file: nothing written, and not a cancel.
    dialogs.chosen = scratch + "missing/folder";
    // canceled was true after the call before, so false here shows that this call writes it, which
    // lets the caller tell a failed copy from a cancel.
    EXPECT_FALSE(PlatformFunctions::exportToPictures(source, "other.png", &canceled));
    EXPECT_FALSE(canceled);
}

TEST_F(PlatformPictures, SaveDialogStartsInDocumentsAndAddsTheExtensionToABareName) {
    struct Case { const char* chosen; const char* answer; };
    // The extension is added only when the last part of the path is a name without a dot. The dot
    // in "My.Folder" belongs to a folder and does not count, a path ending in a slash has no name
    // to extend, and an empty path stays a cancel.
    for (const Case& c : {Case{"/home/child/Desk/Rocket", "/home/child/Desk/Rocket.makuvoproj"},
                          Case{"/home/child/Desk/Rocket.zip", "/home/child/Desk/Rocket.zip"},
                          Case{"/home/child/My.Folder/Rocket", "/home/child/My.Folder/Rocket.makuvoproj"},
                          Case{"/home/child/Desk/", "/home/child/Desk/"},
                          Case{"", ""}}) {
        dialogs.chosen = c.chosen;
        EXPECT_EQ(PlatformFunctions::chooseSaveFile("kid_Rocket.makuvoproj", "MAKUVO(*.makuvoproj)", "makuvoproj"),
                  c.answer)
            << c.chosen;
    }
    EXPECT_EQ(dialogs.saveRequests.front(),
              std::make_pair(std::string("/home/child/DOCUMENTS|kid_Rocket.makuvoproj"),
                             std::string("MAKUVO(*.makuvoproj)")));
}

static std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(PlatformPictures, WrittenPicturesReplaceTheOldFileOnlyWhenWhole) {
    // Four pixels, two rows of two: opaque red, half transparent blue, a fully transparent one and
    // an opaque near-black one.
    const std::vector<unsigned char> rgba = {255, 0, 0, 255, 0, 0, 255, 128, 0, 0, 0, 0, 9, 9, 9, 255};
    for (bool recompressed : {false, true}) {
        const std::string path = scratch + (recompressed ? "small.png" : "plain.png");
        auto write = [&](const std::string& target) {
            return recompressed ? PlatformFunctions::writeRecompressedPng(target, rgba.data(), 2, 2)
                                : PlatformFunctions::writePng(target, rgba.data(), 2, 2);
        };
        ASSERT_TRUE(write(path));
        SDL_Surface* read = IMG_Load(path.c_str());
        ASSERT_NE(read, nullptr);
        // A palette picture can be loaded as index bytes; converting it gives the output of both
        // writers the layout of rgba.
        SDL_Surface* pixels = SDL_ConvertSurfaceFormat(read, SDL_PIXELFORMAT_RGBA32, 0);
        EXPECT_EQ(pixels->w, 2);
        const uint8_t* row = static_cast<const uint8_t*>(pixels->pixels);
        // The palette keeps every colour within a few steps; transparency stays exact.
        const int tolerance = recompressed ? 16 : 0;
        // Eight bytes are the first row, two pixels. Every fourth byte is alpha and has to match
        // exactly; the colours may be off by up to 16 after the palette step.
        for (int i = 0; i < 8; ++i) EXPECT_NEAR(row[i], rgba[i], i % 4 == 3 ? 0 : tolerance) << i;
        SDL_FreeSurface(pixels);
        SDL_FreeSurface(read);
        // Byte 25 of a PNG is its colour type: 3 palette, 6 RGBA.
        const std::string bytes = fileBytes(path);
        ASSERT_GT(bytes.size(), 26u);
        EXPECT_EQ(bytes[25], recompressed ? 3 : 6);

        // Targets that cannot be written: a file in a folder that does not exist, a folder itself
        // and a name taken by a folder. Each must give false.
        EXPECT_FALSE(write(scratch + "no such folder/a.png"));
        EXPECT_FALSE(write(scratch));
        std::filesystem::create_directories(scratch + "taken.png");
        EXPECT_FALSE(write(scratch + "taken.png"));
        EXPECT_TRUE(std::filesystem::is_directory(scratch + "taken.png"));
        // Missing pixels or a width of 0 must be refused without touching the good file at path,
        // which the byte comparison below confirms.
        EXPECT_FALSE(recompressed ? PlatformFunctions::writeRecompressedPng(path, nullptr, 2, 2)
                                  : PlatformFunctions::writePng(path, rgba.data(), 0, 2));
        EXPECT_EQ(fileBytes(path), bytes);
    }
    for (const std::string& name : KDFileUtils::listDirectory(scratch)) {
        EXPECT_EQ(name.find(".saving-"), std::string::npos) << name;
    }
}
