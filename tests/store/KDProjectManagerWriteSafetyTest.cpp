// What the store writes never costs the file it replaces: a list that does not parse is left byte for byte
// and its operation fails, and a write killed between its temporary file and the rename leaves the old
// file whole. The kill is real: a child process writes and is killed at its rename, which this test program
// routes through the function below.
#include "store/KDProjectManager.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "StoreFixture.h"
#include "foundation/KDPathUtils.h"
#include "store/KDProjectPaths.h"
#include "store/KDProjectRef.h"
#include "store/KDStoreServerSide.h"

namespace {

// The path whose rename kills the process; empty for none. Set only in the child processes.
std::string killedRenameTarget;

}  // namespace

// Every rename of this program (the atomic writes of the engine among them) comes here.
extern "C" int rename(const char* from, const char* to) noexcept {
    if (!killedRenameTarget.empty() && to != nullptr && killedRenameTarget == to) raise(SIGKILL);
    return renameat(AT_FDCWD, from, AT_FDCWD, to);
}

namespace {

class ListWriteSafetyTest : public store_test::StoreFixture {
protected:
    std::string listPath(const std::string& name) { return userDirectory + "/" + name + ".json"; }

    // The temporary files that a write of the path left beside it.
    static std::vector<std::string> leftovers(const std::string& path) {
        std::vector<std::string> found;
        const std::string prefix = "." + fileNameOf(path) + ".tmp-";
        for (const std::string& name : KDFileUtils::listDirectory(directoryOf(path))) {
            if (name.compare(0, prefix.size(), prefix) == 0) found.push_back(directoryOf(path) + "/" + name);
        }
        return found;
    }
};

}  // namespace

TEST_F(ListWriteSafetyTest, AListThatDoesNotParseFailsEveryOperationAndKeepsItsBytes) {
    makeProject(20000001, "projects", R"({"attributes":{"star":"1"}})");
    const std::string broken = std::string(R"([{"id":"20000001","name":"cut)") + "\x00\xff" + "\n";
    auto record = [] { return KDProjectRef::create(20000001, "Mine"); };
    struct Case {
        const char* label;
        std::function<bool()> failed;   // true when the operation reported its failure
    };
    const Case cases[] = {
        {"load", [this] {
             KDProjectManager::Result result = KDProjectManager::Success;
             manager->loadProjects([&result](KDProjectManager::Result r, const std::vector<KDProjectRef*>&) { result = r; },
                                   true);
             return result == KDProjectManager::Error;
         }},
        {"prepend", [this] { return !manager->prependListEntry(20000002, "projects", nullptr); }},
        {"edit", [this] { return !manager->editListEntry(20000001, "projects", [](nlohmann::json&) { return true; }); }},
        {"save to the list", [this, &record] {
             KDProjectManager::Result result = KDProjectManager::Success;
             manager->saveRefToList(record(), [&result](KDProjectManager::Result r) { result = r; });
             return result == KDProjectManager::Error;
         }},
        {"save the record", [this, &record] {
             KDProjectManager::Result result = KDProjectManager::Success;
             manager->saveProjectRef(record(), [&result](KDProjectManager::Result r) { result = r; });
             return result == KDProjectManager::Error;
         }},
        {"every attribute", [this] {
             KDProjectManager::Result result = KDProjectManager::Success;
             const bool written =
                 manager->setAllProjectsAttribute("star", "0", [&result](KDProjectManager::Result r) { result = r; });
             return !written && result == KDProjectManager::Error;
         }},
        {"search", [this] { return !manager->setSearchTitle("cat"); }},
        {"rebuild", [this] { return !manager->rebuildMyProjects(); }},
        {"mirror", [this] { return !manager->projectDatabase->syncContent({"projects"}); }},
    };
    for (const Case& c : cases) {
        write(listPath("projects"), broken);
        manager->setSelector("course1");
        manager->setSelector("projects");
        EXPECT_TRUE(c.failed()) << c.label;
        EXPECT_EQ(read(listPath("projects")), broken) << c.label;
    }
    EXPECT_EQ(read(KDProjectPaths::getProjectDirectory(20000001, "projects") + "/project.json"), R"({"attributes":{"star":"1"}})");
}

TEST_F(ListWriteSafetyTest, AWriteKilledBetweenItsTemporaryFileAndTheRenameLeavesTheOldFileWhole) {
    const std::string document = makeProject(20000001, "projects", R"({"attributes":{"star":"1"}})") + "/project.json";
    const std::string stamp = scratch + "/works/thumbnail.png";
    struct Case {
        const char* label;
        std::string path;
        std::string before;
        std::function<void()> write;
        std::string after;
    };
    const Case cases[] = {
        {"a new entry", listPath("projects"), R"([{"id":"20000001","name":"Old"}])",
         [this] { manager->prependListEntry(20000002, "projects", [](nlohmann::json& e) { e["name"] = "New"; }); },
         R"([{"id":"20000002","name":"New"},{"id":"20000001","name":"Old"}])"},
        {"a search", listPath("projects"), R"([{"id":"20000001","name":"Old"}])", [this] { manager->setSearchTitle("cat"); },
         R"({"projects":[{"id":"20000001","name":"Old"}],"title":"cat"})"},
        {"a cleaned list", listPath("projects"), R"([{"id":"20000001","name":"Old"},{"id":"20000009","name":"Gone"}])",
         [this] { manager->loadProjects(nullptr, true); }, R"([{"id":"20000001","name":"Old"}])"},
        {"an attribute", document, R"({"attributes":{"star":"1"}})",
         [this] { manager->writeProjectAttribute(20000001, "star", "3"); }, R"({"attributes":{"star":"3"}})"},
        {"a staged stamp", stamp + ".time.tmp", "5", [stamp] { KDStoreServerSide::stageTimeStamp(stamp, "7"); }, "7"},
    };
    for (const Case& c : cases) {
        write(c.path, c.before);
        manager->currentQuery().searchParameters.clear();
        const pid_t child = fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            killedRenameTarget = c.path;
            c.write();
            _exit(0);   // the write never reached its rename
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << c.label;
        EXPECT_EQ(read(c.path), c.before) << c.label;
        const std::vector<std::string> temporary = leftovers(c.path);
        ASSERT_EQ(temporary.size(), 1u) << c.label;
        EXPECT_EQ(read(temporary[0]), c.after) << c.label;   // it was killed with the new text ready

        // The next write is not hindered by what the killed one left.
        manager->currentQuery().searchParameters.clear();
        c.write();
        EXPECT_EQ(read(c.path), c.after) << c.label;
        std::filesystem::remove(temporary[0]);
    }
}
