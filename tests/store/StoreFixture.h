// StoreFixture: the fixture of the project store's tests: an application context over a scratch
// documents folder with the current user "alice", a content catalogue of the user's own works, the
// shared works, a course and a collaboration, and the user's project manager made on that user's folder.
// StoreTaskFixture adds a headless director for the work that reaches the main thread through the engine.
#pragma once
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/base/AutoreleasePool.h"
#include "engine/platform/FileUtils.h"
#include "engine/testing/HeadlessDirector.h"
#include "foundation/KDFileUtils.h"
#include "foundation/KDGlobals.h"
#include "foundation/KDJson.h"
#include "foundation/KDObject.h"
#include "foundation/Settings.h"
#include "store/KDProjectDatabase.h"
#include "store/KDProjectManager.h"
#include "store/KDProjectPaths.h"
#include "store/KDProjectTaskQueue.h"
#include "store/KDSharedProjects.h"
#include "support/FileFixtures.h"
#include "support/FrameStepping.h"
#include "support/TestAppContext.h"
#include "support/TestPaths.h"

namespace store_test {

// The test context with the shared projects database of downloaded works, as the application has it.
class StoreAppContext : public TestAppContext {
public:
    StoreAppContext() { KDSharedProjects::install(&sharedProjects); }
    KDProjectDatabase* getSharedProjectDatabase() { return sharedProjects.getSharedProjectDatabase(); }
    KDSharedProjects sharedProjects;
};

constexpr const char* kCatalogue = R"([
{"name":"projects","type":"MINE","title":{"en":"Mine","ja":"Mine"},"unzip":[]},
{"name":"works","type":"SHARED","title":{"en":"Works","ja":"Works"},"unzip":[]},
{"name":"course1","type":"COURSE","title":{"en":"Course","ja":"Course"},"unzip":[],"lesson":"3"},
{"name":"together","type":"COLLABORATION","title":{"en":"Together","ja":"Together"},"unzip":[]}
])";

class StoreFixture : public ::testing::Test {
public:
    static std::string read(const std::string& path) { return KDFileUtils::getStringFromFile(path); }
    static nlohmann::json readJson(const std::string& path) { return parseJson(read(path)); }
    static void write(const std::string& path, const std::string& text) { testing_support::writeFile(path, text); }

    // The first column of the first row of the query, as text ("" without a row or for NULL).
    static std::string queryText(KDDatabase* database, const std::string& sql) {
        std::string text;
        KDDatabase::exec("test", database->db, sql, nullptr, [&text](sqlite3_stmt* statement) {
            const unsigned char* value = sqlite3_column_text(statement, 0);
            text = value ? reinterpret_cast<const char*>(value) : "";
            return true;
        });
        return text;
    }

protected:
    void SetUp() override {
        scratch = testing_support::scratchDir();
        documents = scratch + "/Documents/";
        KDFileUtils::createDirectory(scratch + "/resources");
        KDFileUtils::createDirectory(scratch + "/writable");
        engine::FileUtils* files = engine::FileUtils::getInstance();
        files->setDefaultResourceRootPath(scratch + "/resources/");
        files->setWritablePath(scratch + "/writable/");
        setInterfaceLanguage(languageCodeEnglish);
        Settings::destroyInstance();
        Settings::setDocumentsDirectory(documents);
        testing_support::writeFile(documents + "contents.json", kCatalogue);
        Settings::getInstance()->loadContents();

        app = std::make_unique<StoreAppContext>();
        app->setUsersDirectory(documents + "users");
        app->setUserDataDirectory(documents + "userdata");
        app->setUsername("alice");
        userDirectory = app->getUserDirectory("alice");
        manager = new KDProjectManager(userDirectory);
    }

    void TearDown() override {
        if (manager) manager->release();
        engine::AutoreleasePool::getInstance()->clear();
        KDObject::drainAutoreleasePool();
        app.reset();
        Settings::destroyInstance();
        Settings::setDocumentsDirectory("");
        engine::FileUtils::destroyInstance();
        setInterfaceLanguage(languageCodeEnglish);
    }

    // Makes the project's folder in the list's place, with a document when one is given.
    std::string makeProject(int32_t id, const std::string& kind, const std::string& document = "") {
        std::string folder = KDProjectPaths::getProjectDirectory(id, kind);
        KDFileUtils::createDirectory(folder);
        if (!document.empty()) testing_support::writeFile(folder + "/project.json", document);
        return folder;
    }

    std::string scratch;
    std::string documents;
    std::string userDirectory;
    std::unique_ptr<StoreAppContext> app;
    KDProjectManager* manager = nullptr;
};

// Tasks on worker threads and calls posted to the main thread: a headless director whose frames run them.
class StoreTaskFixture : public StoreFixture {
protected:
    void SetUp() override {
        engine::HeadlessDirector::setUp();
        StoreFixture::SetUp();
    }
    void TearDown() override {
        finishTasks();
        StoreFixture::TearDown();
        engine::HeadlessDirector::reset();
    }

    // Lets every queued task run and its finish reach the main thread (a finish may queue another task).
    static void finishTasks() {
        for (int round = 0; round < 3; ++round) {
            KDProjectTaskQueue::shared().waitUntilIdle();
            engine::HeadlessDirector::stepFrames(2);
        }
    }

    // Runs frames until the condition holds; false when it does not within 20 seconds.
    static bool runFramesUntil(const std::function<bool()>& done) { return testing_support::stepFramesUntil(done); }
};

}  // namespace store_test
