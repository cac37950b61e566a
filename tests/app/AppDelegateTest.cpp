/*
 * Exercises the application object against a fake host: arguments and files turned into queued
 * URLs, the start-up steps and their failures, display scaling, users, language, paths and scene
 * switching. Tests on the AppTest fixture share its app, host and scratch folder, while the plain
 * tests call static functions. Much of the state lives in process-wide objects such as
 * UserDefault, FileUtils, Settings and the Director, so a test stores its values before it
 * launches, and puts them back when it launches again. Scene changes show only after frames have
 * been stepped.
 */
#include "app/AppDelegate.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <cctype>
#include <filesystem>
#include <map>

#include "app/AppTestFixture.h"
#include "asseteditors/CharacterEditorScene.h"
#include "editor/KodaraScene.h"
#include "engine/2d/Layer.h"
#include "engine/2d/LayerColor.h"
#include "engine/2d/Scene.h"
#include "engine/base/Director.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/GLView.h"
#include "engine/platform/GLViewOffscreen.h"
#include "engine/platform/UserDefault.h"
#include "engine/testing/HeadlessDirector.h"
#include "foundation/I18N.h"
#include "foundation/KDFileUtils.h"
#include "foundation/KDTextUtils.h"
#include "foundation/Settings.h"
#include "home/HomeScene.h"
#include "model/KDInstancePropertyTable.h"
#include "model/KDModelContext.h"
#include "platform/PlatformFunctions.h"
#include "runtime/KDBuiltinTable.h"
#include "scenes/AgreementScene.h"
#include "scenes/TimeOverScene.h"
#include "scenes/WelcomeStartScene.h"
#include "services/KDHttpClient.h"
#include "services/KDUsageManager.h"
#include "services/KDUser.h"
#include "store/KDProjectDatabase.h"
#include "store/KDProjectPaths.h"
#include "store/KDSharedProjects.h"
#include "support/FileFixtures.h"
#include "support/TestPaths.h"
#include "ui/KDButton.h"
#include "ui/KDDialogBox.h"

namespace {

using testing_support::writeFile;

// The start-up steps in the order the program takes them.
const std::vector<std::string> startupOrder = {
    "random",  "resourceRoot", "fontCheck", "cacheFolder",      "dataRoot",  "emptyCache",
    "tables",  "userFolders",  "brightness", "language",        "user",      "window",
    "designResolution", "frameRate", "firstScene", "preloadSounds", "run"};

engine::UserDefault* defaults() { return engine::UserDefault::getInstance(); }

// A program folder whose resources hold the shipped files, with the font replaced by `fontBytes`
// (none when null).
void makeProgramResources(const std::string& base, const char* fontBytes) {
    std::string source = testing_support::sourceDir() + "/resources/";
    std::filesystem::create_directories(base + "resources");
    // The shipped folders are linked, not copied. The font is left out of the links because it is
    // the one resource the callers vary.
    for (const char* folder : {"lang", "se", "text", "custom"}) {
        std::filesystem::create_directory_symlink(source + folder, base + "resources/" + folder);
    }
    if (fontBytes) writeFile(base + "resources/" + AppDelegate::applicationFont, fontBytes);
}

}  // namespace

// ---- Command line ----

TEST(AppDelegateArguments, BecomeUrls) {
    std::string working = testing_support::scratchDir();
    // Only b.makuvoproj exists in the working folder; a relative argument becomes a file URL only
    // when it names an existing file.
    writeFile(working + "/works/b.makuvoproj", "zip");
    struct Case {
        std::string argument;
        std::string queued;
    };
    // "a.makuvoproj" names no file and stays as it is, as does a drive path already written with
    // forward slashes. An absolute path need not exist: its ".." is folded away, and spaces are
    // kept without escaping.
    const Case cases[] = {
        {"C:\\Users\\me\\My Works\\a.makuvoproj", "file:///C:/Users/me/My Works/a.makuvoproj"},
        {"makuvo:///kind/123", "makuvo:///kind/123"},
        {"C:/Users/me/a.makuvoproj", "C:/Users/me/a.makuvoproj"},
        {"a.makuvoproj", "a.makuvoproj"},
        {"/home/me/My Works/a.makuvoproj", "file:///home/me/My Works/a.makuvoproj"},
        {"/home/me/../me/a.makuvoproj", "file:///home/me/a.makuvoproj"},
        {"works/b.makuvoproj", "file://" + working + "/works/b.makuvoproj"},
        {"./works/b.makuvoproj", "file://" + working + "/works/b.makuvoproj"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AppDelegate::urlForArgument(c.argument, working), c.queued) << c.argument;
    }
}

TEST_F(AppTest, ArgumentsAreQueuedInOrderAfterTheProgramName) {
    // A count of one means there is only the program name, which must not end up in the queue.
    const char* none[] = {"kodara"};
    app->queueArguments(1, none);
    EXPECT_TRUE(app->urlQueue.empty());

    const char* argv[] = {"kodara", "makuvo:///a/1", "/tmp/x.makuvoproj", "makuvo:///b/2"};
    app->queueArguments(4, argv);
    ASSERT_EQ(app->urlQueue.size(), 3u);
    std::string url;
    ASSERT_TRUE(app->takeQueuedUrl(url));
    EXPECT_EQ(url, "makuvo:///a/1");
    ASSERT_TRUE(app->takeQueuedUrl(url));
    EXPECT_EQ(url, "file:///tmp/x.makuvoproj");
    ASSERT_TRUE(app->takeQueuedUrl(url));
    EXPECT_EQ(url, "makuvo:///b/2");
    // Each call takes the front entry off, so the fourth call on three entries finds nothing and
    // reports it by its result.
    EXPECT_FALSE(app->takeQueuedUrl(url));
}

// ---- Start-up ----

TEST_F(AppTest, StartUpRunsItsStepsInOrderAndOpensTheAgreementFirst) {
    ASSERT_TRUE(app->applicationDidFinishLaunching());
    // The application records each step as it goes; the failure tests below read the last entry to
    // see where a start ended.
    EXPECT_EQ(app->getStartupSteps(), startupOrder);
    EXPECT_TRUE(host.messages.empty());
    ASSERT_EQ(host.windowTitles, std::vector<std::string>{"Kodara"});
    EXPECT_EQ(engine::GLView::getCurrent()->getFrameSize(), engine::Size(1600.0f, 900.0f));
    // The design width is 800, so the height is 800 * 900 / 1600 = 450.
    EXPECT_EQ(engine::GLView::getCurrent()->getDesignResolutionSize(), engine::Size(800.0f, 450.0f));
    EXPECT_FLOAT_EQ(engine::Director::getInstance()->getAnimationInterval(), 1.0f / 60.0f);
    EXPECT_TRUE(KDBuiltinTable::isRegistered());
    EXPECT_TRUE(KDInstancePropertyTable::isRegistered());

    // The writable path is the root when no Local.txt and no Local folder name another one.
    EXPECT_EQ(cachesDirectory, writablePath() + "/Caches/");
    EXPECT_EQ(documentsDirectory, writablePath() + "/Documents/");
    // The documents folder already ends in a slash and another is added. The paths are compared as
    // text, so the double slash has to be expected here.
    EXPECT_EQ(app->usersDirectory, writablePath() + "/Documents//users");
    EXPECT_EQ(app->userDataDirectory, writablePath() + "/Documents//userdata");
    EXPECT_TRUE(KDFileUtils::isDirectoryExist(app->usersDirectory));
    EXPECT_TRUE(KDFileUtils::isDirectoryExist(app->userDataDirectory));
    EXPECT_TRUE(KDFileUtils::isDirectoryExist(cachesDirectory));

    // The first scene was only handed to the director; it becomes the running one with the next
    // frame.
    engine::HeadlessDirector::stepFrames(1);
    auto* agreement = dynamic_cast<AgreementScene*>(runningScreen());
    ASSERT_NE(agreement, nullptr);
    EXPECT_EQ(agreement->title, "");
    // Both documents are shown at the first start, because no agreement is stored yet.
    EXPECT_EQ(agreement->documents, (std::vector<std::string>{"tos", "privacy"}));
}

TEST_F(AppTest, TheTermsPanelFitsAResizedWindow) {
    ASSERT_TRUE(app->applicationDidFinishLaunching());
    engine::HeadlessDirector::stepFrames(1);
    auto* agreement = dynamic_cast<AgreementScene*>(runningScreen());
    ASSERT_NE(agreement, nullptr);
    ASSERT_NE(agreement->primaryDialog, nullptr);
    auto* view = dynamic_cast<engine::GLViewOffscreen*>(engine::GLView::getCurrent());
    ASSERT_NE(view, nullptr);
    // The frames are a very wide one, a square one and the starting size. By the design rule, 1280
    // x 400 gives a window of about 1379 x 431, so the panel should be 770 x 401; 900 x 900 gives
    // 800 x 800 and a panel of 770 x 770.
    for (const engine::Size& frame : {engine::Size(1280, 400), engine::Size(900, 900), engine::Size(1600, 900)}) {
        SCOPED_TRACE(frame.width);
        ASSERT_TRUE(view->resize(frame));
        engine::HeadlessDirector::stepFrames(1);
        // The window size is in design units, not in the pixels of the frame, and so are the
        // panel's measures.
        const engine::Size window = engine::Director::getInstance()->getWinSize();
        const engine::Node* panel = agreement->primaryDialog->panel;
        const engine::Size size = panel->getContentSize();
        // The panel leaves 30 units in all, and its width stops growing once the window is wider
        // than 800.
        EXPECT_NEAR(size.width, std::min(window.width, 800.0f) - 30, 0.5f);
        EXPECT_NEAR(size.height, window.height - 30, 0.5f);
        // The middle is taken in world space, since the panel's own position is relative to its
        // parent.
        const engine::Vec2 centre = panel->convertToWorldSpace(engine::Vec2(size.width / 2, size.height / 2));
        EXPECT_NEAR(centre.x, window.width / 2, 0.5f);
        EXPECT_NEAR(centre.y, window.height / 2, 0.5f);
    }
}

TEST_F(AppTest, StartUpWithAgreedTermsOpensTheWelcomeScreenAndKeepsAnExistingWindow) {
    // The stored value has to be there before the launch, which picks the first scene from it.
    defaults()->setStringForKey("agreement", "1");
    // A view already exists now, so the host is not asked for a window and its list of titles
    // stays empty. An 800 x 600 frame is also its own design size.
    useFrame(800.0f, 600.0f);
    ASSERT_TRUE(app->applicationDidFinishLaunching());
    EXPECT_TRUE(host.windowTitles.empty());
    EXPECT_EQ(engine::GLView::getCurrent()->getDesignResolutionSize(), engine::Size(800.0f, 600.0f));
    engine::HeadlessDirector::stepFrames(1);
    EXPECT_NE(dynamic_cast<WelcomeStartScene*>(runningScreen()), nullptr);
}

TEST_F(AppTest, MissingOrChangedFontShowsTheMessageBoxAndEndsTheStart) {
    // The cast gives both list entries one type; a bare nullptr beside a string literal would not
    // compile here.
    for (const char* font : {static_cast<const char*>(nullptr), "not the shipped font"}) {
        SCOPED_TRACE(font ? "changed" : "missing");
        std::string base = scratch + (font ? "/changed/" : "/missing/");
        host.base = base;
        host.executable = base + "bin/x64/";
        // The host serves both rounds, so the message of the first has to go before exactly one is
        // expected again.
        host.messages.clear();
        makeProgramResources(base, font);

        EXPECT_FALSE(app->applicationDidFinishLaunching());
        // The root comes from the base folder, not from the folder of the executable further down.
        EXPECT_EQ(engine::FileUtils::getInstance()->getDefaultResourceRootPath(), base + "resources/");
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0].first, "Error");
        EXPECT_EQ(host.messages[0].second, "File is corrupted");
        // Nothing after the font check ran, so the start ended before the data folders, the user
        // and the window.
        EXPECT_EQ(app->getStartupSteps().back(), "fontCheck");
        EXPECT_TRUE(host.windowTitles.empty());
    }
}

TEST_F(AppTest, ShippedFontInTheBaseFolderPassesTheCheck) {
    std::string base = scratch + "/installed/";
    host.base = base;
    host.executable = base + "bin/arm64/";
    // No font is written here, because the real one is copied in below; its bytes have to match
    // for the check to pass.
    makeProgramResources(base, nullptr);
    std::filesystem::create_directories(base + "resources/font");
    std::filesystem::copy_file(testing_support::sourceDir() + "/resources/" + AppDelegate::applicationFont,
                               base + "resources/" + AppDelegate::applicationFont);
    ASSERT_TRUE(app->applicationDidFinishLaunching());
    EXPECT_TRUE(engine::FileUtils::getInstance()->getSearchPaths().size() <= 1u);
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(AppTest, WindowThatCannotBeMadeEndsTheStartWithoutMessage) {
    host.windowFails = true;
    EXPECT_FALSE(app->applicationDidFinishLaunching());
    // A step that fails is recorded too, so the window is the last entry although none was made.
    EXPECT_EQ(app->getStartupSteps().back(), "window");
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(AppTest, LocalTxtNamesTheDataRootOnlyWhenItsFolderExists) {
    std::string named = scratch + "/App Data";
    std::filesystem::create_directories(named);
    // Together with the blanks and the line end added in the first case, this makes sure that the
    // name is trimmed and its backslashes are turned before the folder is looked up.
    std::string windowsForm = replaceAll(named, "/", "\\");

    struct Case {
        const char* name;
        std::string localTxt;   // "" : no file
        bool localFolder;
        std::string root;
    };
    // The order of choice is the folder named in Local.txt if it exists, then Local/ in the base
    // folder, then the writable path. A name that leads nowhere is passed over and does not stop
    // the start.
    const Case cases[] = {
        {"named folder", "  " + windowsForm + " \r\n", false, named + "/"},
        {"named folder missing, Local/ beside", scratch + "/nowhere", true, host.base + "Local/"},
        {"no file, Local/ beside", "", true, host.base + "Local/"},
        {"neither", "", false, writablePath()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The base folder is made anew for each case, so that no Local.txt or Local folder of the
        // previous one takes part in the choice.
        KDFileUtils::removePath(host.base);
        KDFileUtils::createDirectory(host.base);
        if (!c.localTxt.empty()) writeFile(host.base + "Local.txt", c.localTxt);
        if (c.localFolder) KDFileUtils::createDirectory(host.base + "Local");
        // The previous launch moved the writable path to its data root, and the last case expects
        // the first value again.
        engine::FileUtils::getInstance()->setWritablePath(writablePath());

        ASSERT_TRUE(app->applicationDidFinishLaunching());
        // The root ends in a slash and another is added, so the text holds two.
        EXPECT_EQ(documentsDirectory, c.root + "/Documents/");
        EXPECT_EQ(engine::FileUtils::getInstance()->getWritablePath(), c.root);
        // Only the data moves with the root. The cache stays where it was, whichever folder was
        // chosen.
        EXPECT_EQ(cachesDirectory, writablePath() + "/Caches/");
        EXPECT_TRUE(KDFileUtils::isDirectoryExist(documentsDirectory));
        engine::Director::getInstance()->popToRootScene();
    }
}

TEST_F(AppTest, ASecondCopyOnTheSameDataFolderSaysSoAndWritesNothing) {
    ASSERT_TRUE(app->applicationDidFinishLaunching());
    // Takes a picture of the whole data folder, with the bytes of each file. Folders are entered
    // with a plain "/", so that a new empty folder shows up as a difference too.
    auto contents = [this] {
        std::map<std::string, std::string> found;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(writablePath())) {
            found[entry.path().string()] = entry.is_regular_file() ? KDFileUtils::getStringFromFile(entry.path()) : "/";
        }
        return found;
    };
    const std::map<std::string, std::string> before = contents();
    {
        // A host of its own keeps the messages and windows of the second copy apart from those of
        // the first.
        FakeAppHost secondHost;
        secondHost.base = host.base;
        secondHost.executable = host.executable;
        // It lives only in this block, so anything written while it is destroyed is also part of
        // the comparison below.
        AppDelegate second(&secondHost);
        EXPECT_FALSE(second.applicationDidFinishLaunching());
        // This must be the only message, and it must come before any window is made.
        EXPECT_EQ(secondHost.messages,
                  (std::vector<std::pair<std::string, std::string>>{{"Kodara", "Kodara is already running"}}));
        EXPECT_TRUE(secondHost.windowTitles.empty());
    }
    EXPECT_EQ(contents(), before);
    EXPECT_TRUE(app->applicationDidFinishLaunching());   // the running copy keeps its folder
}

TEST_F(AppTest, ASecondStartBringsTheRunningWindowToTheFront) {
    ASSERT_TRUE(app->applicationDidFinishLaunching());
    const std::string folder = engine::FileUtils::getInstance()->getWritablePath();
    // Minus one means that the other thread has no result yet, which keeps the loop below running;
    // zero and one are the two results.
    std::atomic<int> answered{-1};
    // The question is asked on another thread because this one has to step the frames in which the
    // running copy answers. Asked from here, it would wait for itself.
    std::thread second([&] { answered = KDInstanceLock::askHolderToShow(folder, 20000) ? 1 : 0; });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (answered < 0 && std::chrono::steady_clock::now() < deadline) engine::HeadlessDirector::stepFrames(1);
    // The thread refers to local variables, so it has to end before they go out of scope.
    second.join();
    EXPECT_EQ(answered, 1) << "the running copy answers";
    EXPECT_EQ(host.raised, 1);
    EXPECT_FALSE(KDInstanceLock::askHolderToShow(folder + "other/", 100)) << "no copy holds another folder";
}

TEST_F(AppTest, CacheIsEmptiedOnlyInsideTheProgramsOwnFolder) {
    // The file lies there before the launch, which removes the content of the cache folder but
    // leaves the folder itself.
    writeFile(writablePath() + "/Caches/old.png", "x");
    ASSERT_TRUE(app->applicationDidFinishLaunching());
    EXPECT_FALSE(KDFileUtils::isFileExist(cachesDirectory + "old.png"));
    EXPECT_TRUE(KDFileUtils::isDirectoryExist(cachesDirectory));

    // The second launch has a writable path outside the program's own folder. A "Caches" folder
    // there may belong to something else, so its files must survive.
    std::string foreign = scratch + "/home/";
    writeFile(foreign + "/Caches/keep.txt", "x");
    engine::FileUtils::getInstance()->setWritablePath(foreign);
    ASSERT_TRUE(app->applicationDidFinishLaunching());
    EXPECT_TRUE(KDFileUtils::isFileExist(foreign + "/Caches/keep.txt"));
}

TEST_F(AppTest, StoredLanguageIsAppliedAtStartUp) {
    // The language is stored as the text of its number; 9 selects Japanese, with the catalogue and
    // the request header that go with it.
    defaults()->setStringForKey("lang", "9");
    ASSERT_TRUE(app->applicationDidFinishLaunching());
    EXPECT_EQ(app->language, 9);
    EXPECT_EQ(translate("Error"), "エラー");
    EXPECT_EQ(KDHttpClient::getInstance()->getDefaultHeaders().at("Accept-Language"), "ja");
}

TEST_F(AppTest, EnglishStartLoadsNothingAndSetsNoLanguageHeader) {
    // A text that is no number counts as 0, so a damaged setting starts in English and does not
    // fail.
    for (const char* stored : {"0", "not a number"}) {
        defaults()->setStringForKey("lang", stored);
        ASSERT_TRUE(app->applicationDidFinishLaunching());
        EXPECT_EQ(app->language, 0);
        EXPECT_EQ(translate("Error"), "Error");
        // English is where a start begins, so nothing is switched and no header is set. That
        // differs from going back to English later, which sends "en".
        EXPECT_EQ(KDHttpClient::getInstance()->getDefaultHeaders().count("Accept-Language"), 0u);
        engine::Director::getInstance()->popToRootScene();
    }
}

TEST_F(AppTest, StoredUserBecomesCurrent) {
    // Only the name is stored; the launch makes the user object for it and no further call is
    // needed.
    defaults()->setStringForKey("username", "taro");
    ASSERT_TRUE(app->applicationDidFinishLaunching());
    EXPECT_EQ(app->getUsername(), "taro");
    ASSERT_NE(app->getCurrentUser(), nullptr);
    EXPECT_EQ(app->getCurrentUser()->name, "taro");
}

// ---- Display ----

TEST(AppDelegateDisplay, DesignSizeKeepsTheReferenceAndTakesTheFramesAspect) {
    struct Case {
        float width, height;
        float designWidth, designHeight;
        float scale;
    };
    // The design is 800 wide, with the height following the frame, unless that height would fall
    // below 431. For 2560 x 1080 it would be 337.5, so the height is held at 431 and the width
    // becomes about 1021.6. At 800 x 431 both rules agree.
    const Case cases[] = {
        {1600, 900, 800, 450, 2.0f},
        {1920, 1080, 800, 450, 2.4f},
        {2560, 1080, 431.0f * 2560 / 1080, 431, 1080.0f / 431},
        {800, 600, 800, 600, 1.0f},
        {800, 431, 800, 431, 1.0f},
        {400, 300, 800, 600, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        engine::Size design = AppDelegate::designSizeForFrame(engine::Size(c.width, c.height));
        EXPECT_NEAR(design.width, c.designWidth, 0.01);
        EXPECT_NEAR(design.height, c.designHeight, 0.01);
        // The scale is the frame divided by the design size, 1920 / 800 = 2.4, but it does not go
        // below 1: a 400 x 300 frame would give 0.5.
        EXPECT_NEAR(AppDelegate::screenScaleForFrame(engine::Size(c.width, c.height)), c.scale, 1e-5);
    }
}

TEST_F(AppTest, ScaleFactorsFollowTheScreenOrTheStoredChoice) {
    struct Case {
        const char* name;
        float frameWidth;
        float storedFont, storedResource;
        float font, resource;
    };
    // Frames 600 high are narrower than the reference, so the scale is width / 800.
    const Case cases[] = {
        {"automatic 1.19", 952, 0, 0, 1.19f, 1.0f},
        {"automatic 1.2", 960, 0, 0, 1.2f, 2.0f},
        {"stored resource 1.5", 960, 0, 1.5f, 1.2f, 1.0f},
        {"stored resource 3", 800, 0, 3.0f, 1.0f, 2.0f},
        {"stored font 0.5", 960, 0.5f, 0, 1.0f, 2.0f},
        {"stored font 1.5", 800, 1.5f, 0, 1.5f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        useFrame(c.frameWidth, 600.0f);
        // Both values are written in each round, zeros included, since the stored ones outlast the
        // case.
        defaults()->setFloatForKey("fontScaleFactor", c.storedFont);
        defaults()->setFloatForKey("resourceScaleFactor", c.storedResource);
        // Zero for both sizes means taking them from the current frame, and then the factors are
        // worked out as well.
        app->updateDesignResolution(0.0f, 0.0f);
        EXPECT_NEAR(app->fontScaleFactor, c.font, 1e-5);
        EXPECT_EQ(app->resourceScaleFactor, c.resource);
    }
}

TEST_F(AppTest, ResizeSetsTheDesignSizeAndKeepsTheScaleFactors) {
    useFrame(1600.0f, 900.0f);
    app->updateDesignResolution(0.0f, 0.0f);
    float font = app->fontScaleFactor;
    // A size given by the caller is a resize. The screen scale falls from 2 to 1 here, yet the
    // text keeps its factor, so only the design size may change.
    app->updateDesignResolution(800.0f, 600.0f);
    EXPECT_EQ(engine::GLView::getCurrent()->getDesignResolutionSize(), engine::Size(800.0f, 600.0f));
    EXPECT_EQ(app->fontScaleFactor, font);
}

// ---- Users, language, agreement, device ----

TEST_F(AppTest, OneUserObjectPerNameAndTheStoredUsername) {
    useDocuments(scratch);
    KDUser* taro = app->getUser("taro");
    ASSERT_NE(taro, nullptr);
    // The same pointer has to come back, as other code may hold it and state set on it must be
    // seen everywhere.
    EXPECT_EQ(app->getUser("taro"), taro);
    EXPECT_NE(app->getUser(""), taro);
    app->setUsername("taro");
    EXPECT_EQ(app->getCurrentUser(), taro);
    EXPECT_EQ(defaults()->getStringForKey("username"), "taro");
}

TEST_F(AppTest, TheBlockModelSeesTheCurrentUser) {
    useDocuments(scratch);
    // Fetched before any user is set, so the checks below also show that the context looks up the
    // current user at each call and keeps no copy.
    const KDModelContext& context = KDModelContext::get();
    addUserFolder("taro");
    app->setUsername("taro");
    KDUser* taro = app->getCurrentUser();
    ASSERT_NE(taro, nullptr);
    // The fields are set directly on the user object, with no save or notice in between, and the
    // context must see them at once.
    taro->level = 1;
    taro->lessonNo = 4;
    taro->showVAList = true;
    EXPECT_TRUE(context.hasUser());
    EXPECT_EQ(context.userLevel(), KDUserLevel::Teacher);
    EXPECT_EQ(context.userLessonNo(), 4);
    EXPECT_TRUE(context.userFlag("showVAList"));
    // A flag that was not set reads as false.
    EXPECT_FALSE(context.userFlag("makeLocalVariable"));
    EXPECT_EQ(context.userDirectory() + "/", app->getUserDirectory("taro") + "/");
    EXPECT_FALSE(context.hasEditor());

    // Without the application object the model has no user again.
    app.reset();
    // The context is fetched again, because the one held above may have gone with the application.
    EXPECT_FALSE(KDModelContext::get().hasUser());
}

TEST_F(AppTest, SettingTheLanguage) {
    // English is already the language, so this call changes nothing: no value is stored and no
    // header is set.
    app->setLanguage(0);
    EXPECT_EQ(defaults()->getStringForKey("lang"), "");
    EXPECT_TRUE(KDHttpClient::getInstance()->getDefaultHeaders().empty());

    app->setLanguage(9);
    EXPECT_EQ(defaults()->getStringForKey("lang"), "9");
    EXPECT_EQ(app->getLanguageCode(), "ja");
    EXPECT_EQ(translate("Error"), "エラー");
    EXPECT_EQ(KDHttpClient::getInstance()->getDefaultHeaders().at("Accept-Language"), "ja");

    // Coming back from Japanese is a real change, so "0" is stored and "en" is sent explicitly.
    app->setLanguage(0);
    EXPECT_EQ(defaults()->getStringForKey("lang"), "0");
    EXPECT_EQ(app->getLanguageCode(), "en");
    EXPECT_EQ(translate("Error"), "Error");
    EXPECT_EQ(KDHttpClient::getInstance()->getDefaultHeaders().at("Accept-Language"), "en");
}

TEST_F(AppTest, JapaneseWithoutCatalogueStaysEnglish) {
    // There is no catalogue below this root. A text without a translation comes back as it was
    // given, so a failed load still leaves readable English.
    engine::FileUtils::getInstance()->setDefaultResourceRootPath(scratch + "/empty/");
    app->setLanguage(9);
    EXPECT_EQ(translate("Error"), "Error");
}

TEST_F(AppTest, AgreementTexts) {
    EXPECT_FALSE(app->isAgreed());
    defaults()->setStringForKey("agreement", "true");
    // Reading also rewrites: the older text "true" is accepted and stored as "1", and the second
    // call then reads the new form.
    EXPECT_TRUE(app->isAgreed());
    EXPECT_EQ(defaults()->getStringForKey("agreement"), "1");
    EXPECT_TRUE(app->isAgreed());
}

TEST(AppDelegateDevice, IdentifierComesFromTheFirstPhysicalInterface) {
    std::string net = testing_support::scratchDir() + "/net";
    // Lays out one interface as files, in the manner of the network folder of sysfs: the address
    // and the index end in a line break, and a "device" entry marks real hardware.
    auto addInterface = [&](const std::string& name, const std::string& address, int index, bool physical) {
        writeFile(net + "/" + name + "/address", address + "\n");
        writeFile(net + "/" + name + "/ifindex", std::to_string(index) + "\n");
        if (physical) std::filesystem::create_directories(net + "/" + name + "/device");
    };
    EXPECT_EQ(AppDelegate::deviceIdFromInterfaces(net), "");
    addInterface("lo", "00:00:00:00:00:00", 1, false);
    addInterface("docker0", "02:42:ac:11:00:02", 2, false);
    // Loopback and container interfaces have no "device" entry, so they are passed over despite
    // their lower indexes.
    EXPECT_EQ(AppDelegate::deviceIdFromInterfaces(net), "");
    // The wireless interface is added first but has index 4; the wired one with index 3 must win,
    // so the index decides and not the order of creation.
    addInterface("wlan0", "3C:22:FB:01:02:03", 4, true);
    addInterface("eth0", "3c:22:fb:0a:0b:0c", 3, true);

    std::string address = "3c:22:fb:0a:0b:0c";
    // The address is hashed without the line break that the helper put in the file.
    std::string digest = PlatformFunctions::sha256Hex(address.data(), address.size());
    for (char& c : digest) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The first 32 of the 64 digits are grouped 8-4-4-4-12; with four dashes that makes the 36
    // characters checked below.
    std::string expected = digest.substr(0, 8) + "-" + digest.substr(8, 4) + "-" + digest.substr(12, 4) + "-" +
                           digest.substr(16, 4) + "-" + digest.substr(20, 12);
    EXPECT_EQ(AppDelegate::deviceIdFromInterfaces(net), expected);
    EXPECT_EQ(expected.size(), 36u);
}

TEST_F(AppTest, DeviceIdIsTheSameOnEveryCall) {
    std::string first = app->getDeviceId();
    EXPECT_EQ(app->getDeviceId(), first);
    // A machine without a physical interface, such as a container, has no identifier, so an empty
    // text is accepted too.
    EXPECT_TRUE(first.empty() || first.size() == 36u);
}

// ---- Paths ----

TEST_F(AppTest, PathsOfUsersProjectsListsAndSnapshots) {
    // The trailing slash is kept and shows up as a double slash in all the expected paths.
    useDocuments(scratch + "/D/");
    std::string documents = scratch + "/D//Documents/";
    EXPECT_EQ(app->usersDirectory, documents + "/users");

    // No current user: everything lies in the shared data folder.
    EXPECT_EQ(app->getUserDirectory(""), documents + "/userdata");
    EXPECT_EQ(KDProjectPaths::getProjectListPath(""), documents + "/userdata/projects.json");
    EXPECT_EQ(KDProjectPaths::getProjectsDirectory("projects"), documents + "/userdata/projects");

    app->setUsername("taro");
    // The identifier of the classroom becomes part of the file name of the assignments list, so
    // each classroom has a list of its own.
    app->getCurrentUser()->classroomId = "c-12";
    std::string user = documents + "/users/taro/userdata";
    struct Case {
        std::string path;
        std::string expected;
    };
    // The user's own projects lie in a flat folder of that user. Works, favorites and featured
    // projects share one tree for all users: the number is padded to eight digits and its first
    // three pairs are folders, so 12345678 goes to 12/34/56 and 5 goes to 00/00/00.
    const Case cases[] = {
        {app->getUserRootDirectory("taro"), documents + "/users/taro"},
        {app->getUserDirectory(""), user},
        {app->getUserDirectory("hanako"), documents + "/users/hanako/userdata"},
        {KDProjectPaths::getProjectListPath(""), user + "/projects.json"},
        {KDProjectPaths::getProjectListPath("projects1"), user + "/projects1.json"},
        {KDProjectPaths::getProjectListPath("assignments"), user + "/assignments-c-12.json"},
        {KDProjectPaths::getProjectDirectory(7, "projects"), user + "/projects/project7"},
        {KDProjectPaths::getProjectDirectory(30000000, "favorites"), documents + "/userdata/works/30/00/00/project30000000"},
        {KDProjectPaths::getProjectDirectory(12345678, "works"), documents + "/userdata/works/12/34/56/project12345678"},
        {KDProjectPaths::getProjectDirectory(5, "featured"), documents + "/userdata/works/00/00/00/project5"},
        {KDProjectPaths::getSnapshotsDirectory(), user + "/snapshots"},
        {KDProjectPaths::getSnapshotPath(7), user + "/snapshots/project7.zip"},
        {KDProjectPaths::getProjectJsonPath("P"), "P/project.json"},
        {KDProjectPaths::getLocalizedProjectJsonPath("P", "ja"), "P/project-ja.json"},
        {KDProjectPaths::getBackupJsonPath("P"), "P/project_backup.json"},
        {KDProjectPaths::getLocalizedBackupJsonPath("P", "en"), "P/project_backup-en.json"},
        {KDProjectPaths::getOriginalJsonPath("P"), "P/project_original.json"},
        {KDProjectPaths::getAssignmentJsonPath("P"), "P/assignment.json"},
        {KDProjectPaths::getThumbnailPath("P"), "P/thumbnail.png"},
        {KDProjectPaths::getBackgroundsDirectory("P"), "P/backgrounds/"},
        {KDProjectPaths::getCharactersDirectory("P"), "P/characters/"},
        {KDProjectPaths::getSoundsDirectory("P"), "P/sounds/"},
        {KDProjectPaths::getSaveDataDirectory("P"), "P/savedata/"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.path, c.expected);
}

TEST_F(AppTest, NamesThatCannotBeFileNamesGiveNoPath) {
    useDocuments(scratch);
    // A folder entry holds at most 255 bytes: a longer name could never have its folder.
    for (const std::string& name : {std::string("."), std::string(".."), std::string("a/b"), std::string("..\\up"),
                                    std::string("a:b"), std::string("what?"), std::string(256, 'a')}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(app->getUserRootDirectory(name), "");
        EXPECT_EQ(app->getUserDirectory(name), "");
    }
    // An empty name has no root folder, although getUserDirectory accepts it and takes it as the
    // current user or the shared data folder.
    EXPECT_EQ(app->getUserRootDirectory(""), "");
    // This is the longest name that passes, one byte shorter than the one refused above.
    EXPECT_EQ(app->getUserRootDirectory(std::string(255, 'a')), app->usersDirectory + "/" + std::string(255, 'a'));

    // The name itself is taken, but every path built on it must be empty, so that nothing is read
    // or written outside the users' folder.
    app->setUsername("../../etc");
    EXPECT_EQ(app->getUserDirectory(""), "");
    EXPECT_EQ(KDProjectPaths::getProjectListPath(""), "");
    EXPECT_EQ(KDProjectPaths::getProjectDirectory(7, "projects"), "");
    EXPECT_EQ(KDProjectPaths::getSnapshotPath(7), "");

    app->setUsername("taro");
    // An empty identifier is refused as well, since it would give one list shared by all
    // classrooms.
    for (const char* classroom : {"", "..", "c/../../x"}) {
        app->getCurrentUser()->classroomId = classroom;
        EXPECT_EQ(KDProjectPaths::getProjectListPath("assignments"), "") << classroom;
    }
    // The name of the list goes into the path too, so it is held to the same rule as the user's
    // name.
    EXPECT_EQ(KDProjectPaths::getProjectListPath("../projects"), "");
}

TEST_F(AppTest, LanguageVariantOfTheDocumentOnlyInJapanese) {
    std::string project = scratch + "/project1";
    writeFile(project + "/project-ja.json", "{}");
    writeFile(project + "/project_backup-ja.json", "{}");
    // In English the plain name is returned even though only the Japanese files exist; the result
    // is a path to use and no promise of a file.
    EXPECT_EQ(KDProjectPaths::findProjectJsonPath(project), project + "/project.json");
    EXPECT_EQ(KDProjectPaths::findBackupJsonPath(project), project + "/project_backup.json");
    app->setLanguage(9);
    EXPECT_EQ(KDProjectPaths::findProjectJsonPath(project), project + "/project-ja.json");
    EXPECT_EQ(KDProjectPaths::findBackupJsonPath(project), project + "/project_backup-ja.json");
    std::string other = scratch + "/project2";
    // Without a Japanese file the plain name is used in Japanese as well.
    EXPECT_EQ(KDProjectPaths::findProjectJsonPath(other), other + "/project.json");
}

TEST_F(AppTest, ClearingDownloadedWorksRemovesTheirFoldersAndRows) {
    useDocuments(scratch);
    std::string work = KDProjectPaths::getProjectDirectory(30000001, "works");
    writeFile(work + "/project.json", "{}");
    KDProjectDatabase* database = KDProjectDatabase::create(app->userDataDirectory);
    ASSERT_NE(database, nullptr);
    // The numbers lie on both sides of the limit: rows from 30000000 up to the largest 32-bit
    // number are removed, while 7 and 29999999 must stay.
    for (int id : {7, 29999999, 30000000, 2147483647}) {
        ASSERT_TRUE(KDDatabase::exec("test", database->db,
                                     "INSERT INTO projects (id, selector_id) VALUES (" + std::to_string(id) + ", 1)"));
    }
    // This connection is closed first, so that the clearing works on the file through the shared
    // database alone.
    delete database;

    app->clearDownloadedWorks();
    EXPECT_FALSE(KDFileUtils::isDirectoryExist(KDProjectPaths::getProjectsDirectory("works")));
    KDProjectDatabase* shared = KDSharedProjects::get().getSharedProjectDatabase();
    ASSERT_NE(shared, nullptr);
    std::vector<int> left;
    KDDatabase::exec("test", shared->db, "SELECT id FROM projects ORDER BY id", nullptr,
                     [&left](sqlite3_stmt* statement) {
                         // Returning false lets the query go on to the next row, which is why both
                         // remaining rows are collected.
                         left.push_back(sqlite3_column_int(statement, 0));
                         return false;
                     });
    EXPECT_EQ(left, (std::vector<int>{7, 29999999}));
}

// ---- Scene switching ----

TEST_F(AppTest, SwitchingNeedsAUserAndNoWelcomeScreen) {
    useDocuments(scratch);
    runScene(HomeScene::createScene());
    // The home screen alone would allow the switch; it is refused because no user folder exists
    // yet.
    EXPECT_FALSE(app->switchToScene(HomeScene::createScene()));

    addUserFolder("taro");
    runScene(WelcomeStartScene::createScene());
    // Now there is a user, but the welcome screen does not let itself be replaced.
    EXPECT_FALSE(app->switchToScene(HomeScene::createScene()));

    runScene(HomeScene::createScene());
    engine::Scene* next = AgreementScene::createScene("", {});
    EXPECT_TRUE(app->switchToScene(next));
    engine::HeadlessDirector::stepFrames(1);
    EXPECT_EQ(engine::Director::getInstance()->getRunningScene(), next);
}

TEST_F(AppTest, SwitchingIsRefusedWithoutARunningScreen) {
    useDocuments(scratch);
    addUserFolder("taro");
    // A user exists, so the missing screen is the only reason for the refusal.
    EXPECT_FALSE(app->switchToScene(HomeScene::createScene()));
    EXPECT_FALSE(app->switchToScene(nullptr));
}

TEST_F(AppTest, SwitchingWhileAnEditorRunsIsDeferredToTheCodingScene) {
    useDocuments(scratch);
    addUserFolder("taro");
    runScene(KodaraScene::createScene());
    ASSERT_NE(currentKodaraScene, nullptr);
    // The asset editor is pushed on top, so the coding scene stays alive below it and has to be
    // left in an orderly way before another scene can run.
    engine::Director::getInstance()->pushScene(CharacterEditorScene::createScene());
    engine::HeadlessDirector::stepFrames(1);
    ASSERT_NE(dynamic_cast<CharacterEditorScene*>(runningScreen()), nullptr);

    engine::Scene* first = HomeScene::createScene();
    engine::Scene* second = HomeScene::createScene();
    // The call reports success although nothing is switched yet: the coding scene only notes the
    // target and leaves later.
    EXPECT_TRUE(app->switchToScene(first));
    EXPECT_TRUE(app->switchToScene(second));
    // There is room for one target, so the later request replaces the earlier one.
    EXPECT_EQ(currentKodaraScene->nextScene, second);
    EXPECT_TRUE(currentKodaraScene->exitRequested);

    // Leaving takes several frames, because the pushed editor and the coding scene both have to
    // go. After that the global pointer must be null again.
    engine::HeadlessDirector::stepFrames(3);
    EXPECT_EQ(engine::Director::getInstance()->getRunningScene(), second);
    EXPECT_EQ(currentKodaraScene, nullptr);
}

TEST_F(AppTest, UrlWaitsOnTheWelcomeScreenAndOpensOnTheHomeScreen) {
    useDocuments(scratch);
    addUserFolder("taro");
    runScene(WelcomeStartScene::createScene());
    // Accepted only means queued here; the URL must stay in the queue until a screen can open it.
    EXPECT_TRUE(app->openUrl("makuvo:///kind/123"));
    engine::HeadlessDirector::stepFrames(2);
    auto* welcome = dynamic_cast<WelcomeStartScene*>(runningScreen());
    ASSERT_NE(welcome, nullptr);
    // The mascots are looked up by index, so the tag of the first one is taken off. The speech
    // shows the user that something is waiting.
    engine::Node* green = welcome->getMascot(WelcomeStartScene::GREEN_MASCOT_TAG - WelcomeStartScene::MASCOT_TAG);
    ASSERT_NE(green, nullptr);
    EXPECT_NE(green->getChildByName("speech"), nullptr);
    ASSERT_EQ(app->urlQueue.size(), 1u);

    runScene(HomeScene::createScene());
    auto* home = dynamic_cast<HomeScene*>(runningScreen());
    ASSERT_NE(home, nullptr);
    // The home screen took the URL off the queue.
    EXPECT_TRUE(app->urlQueue.empty());
}

TEST_F(AppTest, UrlsWhileCodingLeaveForANewHomeScreenOneAtATime) {
    useDocuments(scratch);
    addUserFolder("taro");
    runScene(KodaraScene::createScene());
    app->openUrl("makuvo:///a/1");
    app->openUrl("makuvo:///b/2");
    // Enough frames for the coding scene to leave and for the new home screen to take its first
    // URL.
    engine::HeadlessDirector::stepFrames(4);
    auto* home = dynamic_cast<HomeScene*>(runningScreen());
    ASSERT_NE(home, nullptr);
    // It took the first URL; the second waits for the next home screen.
    ASSERT_EQ(app->urlQueue.size(), 1u);
    EXPECT_EQ(app->urlQueue.front(), "makuvo:///b/2");
}

TEST_F(AppTest, OpenedFilesBecomeFileUrls) {
    // A drive path with forward slashes does become a URL here, unlike on the command line, since
    // these entries are known to be files.
    const char* paths[] = {"C:\\a\\b.makuvoproj", "C:/x/y.makuvoproj", "/home/me/c.makuvoproj"};
    app->openFiles(3, paths);
    EXPECT_EQ(app->urlQueue, (std::deque<std::string>{"file:///C:/a/b.makuvoproj", "file:///C:/x/y.makuvoproj",
                                                      "file:///home/me/c.makuvoproj"}));
}

TEST_F(AppTest, BackgroundPausesAndForegroundResumes) {
    useDocuments(scratch);
    app->setUsername("taro");
    KDUsageManager* usage = app->getCurrentUser()->getUsageManager();
    ASSERT_NE(usage, nullptr);
    // The count has to be running beforehand, or the pause and the restart below could not be told
    // apart from doing nothing.
    usage->beginTime();

    app->applicationDidEnterBackground();
    EXPECT_FALSE(engine::Director::getInstance()->isAnimating());
    EXPECT_FALSE(usage->isCounting());
    app->applicationWillEnterForeground();
    EXPECT_TRUE(engine::Director::getInstance()->isAnimating());
    EXPECT_TRUE(usage->isCounting());
}

TEST_F(AppTest, BackgroundDoesNotMakeAUsageStore) {
    useDocuments(scratch);
    app->setUsername("taro");
    app->applicationDidEnterBackground();
    app->applicationWillEnterForeground();
    // Peeking does not create the manager, whereas getUsageManager would and would spoil the
    // check.
    EXPECT_EQ(app->getCurrentUser()->peekUsageManager(), nullptr);
}

TEST_F(AppTest, TimeLimitStopsStudentsWhoUsedMoreThanTheDay) {
    useDocuments(scratch);
    app->setUsername("taro");
    KDUser* user = app->getCurrentUser();
    KDUsageManager* usage = user->getUsageManager();
    ASSERT_NE(usage, nullptr);
    const int64_t now = 1700000000;
    // With the clock fixed, the used seconds are exact, and one second can decide between the
    // first two cases.
    Settings::getInstance()->mockTime = now;

    struct Case {
        const char* name;
        int32_t parental, own, level;
        int64_t used;
        bool counting;
        bool stopped;
    };
    // A parental limit of -1 means none is set and the user's own applies; any other value wins,
    // with 0 meaning unlimited. The limit has to be exceeded, not just reached, and levels above 0
    // are exempt.
    const Case cases[] = {
        {"3600 used of 3600", -1, 3600, 0, 3600, true, false},
        {"3601 used of 3600", -1, 3600, 0, 3601, true, true},
        {"teacher", -1, 3600, 1, 9000, true, false},
        {"developer", -1, 3600, 2, 9000, true, false},
        {"no limit", -1, 0, 0, 9000, true, false},
        {"parental 0 is unlimited", 0, 3600, 0, 9000, true, false},
        {"parental limit wins", 3600, 0, 0, 3601, true, true},
        {"no count running", -1, 3600, 0, 9000, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        runScene(HomeScene::createScene());
        Settings::getInstance()->parentalControl.time_over_in_sec = c.parental;
        user->timeOverInSec = c.own;
        user->level = c.level;
        usage->todaySeconds = 600;
        // The time used is what is stored plus the running period: for 3601 the period began 3001
        // seconds ago, and 600 + 3001 = 3601. With 0 no period runs, so just the 600 stay and the
        // 9000 of the last case are not reached.
        usage->periodBegin = c.counting ? now - (c.used - 600) : 0;
        app->checkTimeLimit();
        engine::HeadlessDirector::stepFrames(1);
        EXPECT_EQ(dynamic_cast<TimeOverScene*>(runningScreen()) != nullptr, c.stopped);
        engine::Director::getInstance()->popToRootScene();
    }
    // No count may go on after the test, since its beginning was taken from the fixed clock.
    usage->periodBegin = 0;
}
