/*
 * Builds and takes down the application that a test drives. Set-up clears the process-wide
 * settings, texts, language and folder names first, then creates an AppDelegate over the fake
 * host, so nothing from an earlier test reaches the new application. The helpers in between act on
 * that application and on the scratch folder, so they need set-up to have run. Starting as a user
 * also raises a flag that tells tear-down which extra global state to undo.
 */
#include "app/AppTestFixture.h"

#include "editor/KDProgramEditor.h"
#include "editor/KDRunControl.h"
#include "engine/2d/Scene.h"
#include "engine/base/Director.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/GLViewOffscreen.h"
#include "engine/testing/HeadlessDirector.h"
#include "foundation/I18N.h"
#include "foundation/KDFileUtils.h"
#include "foundation/KDGlobals.h"
#include "foundation/Settings.h"
#include "model/KDInstancePropertyTable.h"
#include "runtime/KDBuiltinTable.h"
#include "runtime/KDProcessor.h"
#include "services/KDHttpClient.h"
#include "support/TestPaths.h"
#include "ui/KDBaseScene.h"

bool FakeAppHost::createWindow(const std::string& title, const engine::Size& size) {
    windowTitles.push_back(title);
    // The title is recorded before this check, so windowTitles also counts attempts that fail.
    if (windowFails) return false;
    engine::GLViewOffscreen* view = engine::GLViewOffscreen::create(size);
    if (view == nullptr) return false;
    engine::GLView::setCurrent(view);
    return true;
}

void AppTest::SetUp() {
    engine::HeadlessDirector::setUp();
    Settings::destroyInstance();
    Settings::setDocumentsDirectory("");
    I18N::I18nUtils::getInstance()->clear();
    setInterfaceLanguage(languageCodeEnglish);
    KDHttpClient::getInstance()->clearDefaultHeaders();
    cachesDirectory.clear();
    documentsDirectory.clear();

    scratch = testing_support::scratchDir();
    _writable = scratch + "/data/kodara/";
    engine::FileUtils* files = engine::FileUtils::getInstance();
    files->setDefaultResourceRootPath(testing_support::sourceDir() + "/resources/");
    KDFileUtils::createDirectory(_writable);
    files->setWritablePath(_writable);
    host.base = scratch + "/program/";
    host.executable = host.base;
    KDFileUtils::createDirectory(host.base);

    app = std::make_unique<AppDelegate>(&host);
    appInstance = app.get();
}

void AppTest::TearDown() {
    if (_startedAsUser) KDProcessor::releaseAll();
    engine::Director::getInstance()->popToRootScene();
    // The frame runs while app still exists, so work that the pop leaves for the next frame does
    // not meet a destroyed delegate.
    engine::Director::getInstance()->stepFrame(engine::HeadlessDirector::FRAME);
    app.reset();
    engine::GLView::setCurrent(nullptr);
    engine::HeadlessDirector::reset();
    Settings::destroyInstance();
    Settings::setDocumentsDirectory("");
    I18N::I18nUtils::getInstance()->clear();
    setInterfaceLanguage(languageCodeEnglish);
    if (_startedAsUser) KDRunControl::runServices = KDRunControl::synthesizerServices();
    _startedAsUser = false;
}

void AppTest::useFrame(float width, float height) {
    engine::GLViewOffscreen* view = engine::GLViewOffscreen::create(engine::Size(width, height));
    // A fatal assertion returns from this helper only; the calling test carries on with the
    // previous view unless it checks for the failure.
    ASSERT_NE(view, nullptr);
    engine::GLView::setCurrent(view);
}

void AppTest::useDocuments(const std::string& root) {
    documentsDirectory = root + "/Documents/";
    // With root "/tmp/t", documentsDirectory is "/tmp/t/Documents/" and the path passed here is
    // "/tmp/t/Documents//users".
    app->setUsersDirectory(documentsDirectory + "/users");
    app->setUserDataDirectory(documentsDirectory + "/userdata");
}

void AppTest::addUserFolder(const std::string& name) { KDFileUtils::createDirectory(app->usersDirectory + "/" + name); }

void AppTest::startAsUser(const std::string& name) {
    useDocuments(scratch);
    // Needs useDocuments first, because the folder is made below app->usersDirectory.
    addUserFolder(name);
    app->setUsername(name);
    KDRunControl::runServices = {};
    _startedAsUser = true;
    KDBuiltinTable::registerBuiltins();
    KDInstancePropertyTable::registerProperties();
}

void AppTest::runScene(engine::Scene* scene) {
    engine::Director::getInstance()->runWithScene(scene);
    engine::HeadlessDirector::stepFrames(1);
}

KDBaseScene* AppTest::runningScreen() { return KDBaseScene::getRunningScene(); }
