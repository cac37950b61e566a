// A project archive handed to the program as a launch URL: the home screen imports it as a new own work
// and opens it; an archive that cannot be imported is told and adds no work.
#include "home/HomeScene.h"

#include <gtest/gtest.h>

#include "editor/KodaraScene.h"
#include "engine/2d/Label.h"
#include "home/HomeFixture.h"
#include "store/KDProjectPaths.h"
#include "store/KDProjectRef.h"
#include "store/KDZip.h"
#include "ui/KDDialogBox.h"

namespace {

class HomeSceneImportTest : public HomeFixture {
protected:
    // An archive of a one-document project, under a folder and file name with blanks.
    std::string writeArchive() {
        const std::string project = scratch + "/exported";
        testing_support::writeFile(project + "/project.json",
                                   R"({"attributes":{"include":["default"],"name":"From Afar"},"characters":[],)"
                                   R"("background":{"attributes":{"id":"1","name":""},)"
                                   R"("images":[{"id":"10000001","name":"Field","sizeX":"800","sizeY":"431"}],)"
                                   R"("instances":[{"x":"0","y":"0","z":"0"}]}})");
        // The blocks come with it, as the test has no user library to prepare them from.
        KDFileUtils::createDirectory(project + "/include");
        KDFileUtils::copyFile(testing_support::sourceDir() + "/resources/include/default.json",
                              project + "/include/default.json");
        const std::string archive = scratch + "/My Works/a game.makuvoproj";
        EXPECT_TRUE(KDZip::zip(archive, project, {"project.json", "include"}));
        return archive;
    }
    static std::string escaped(std::string path) {
        for (size_t at = path.find(' '); at != std::string::npos; at = path.find(' ', at)) path.replace(at, 1, "%20");
        return path;
    }
};

TEST_F(HomeSceneImportTest, AnArchiveBecomesANewOwnWorkThatOpens) {
    app->urlQueue.push_back("file://" + escaped(writeArchive()));
    show(HomeScene::createScene());
    ASSERT_TRUE(runUntil([] { return running<KodaraScene>() != nullptr; }));
    KodaraScene* coding = running<KodaraScene>();
    ASSERT_NE(coding->project, nullptr);
    EXPECT_TRUE(KDProjectManager::isLocalProjectId(coding->project->id));
    EXPECT_EQ(coding->project->getName(), "From Afar");
    const std::string folder = KDProjectPaths::getProjectDirectory(coding->project->id, "projects");
    EXPECT_TRUE(KDFileUtils::isFileExist(folder + "/project_backup.json"));
}

TEST_F(HomeSceneImportTest, AnArchiveThatCannotBeImportedIsToldAndAddsNoWork) {
    const std::string archive = writeArchive();
    testing_support::writeFile(archive, "not an archive");
    app->urlQueue.push_back("file://" + escaped(archive));
    show(HomeScene::createScene());
    HomeScene* home = running<HomeScene>();
    ASSERT_NE(home, nullptr);
    ASSERT_TRUE(runUntil([home] { return !home->busyDialog && home->primaryDialog; }));
    EXPECT_EQ(home->primaryDialog->messageLabel->getString(), "Failed to import the content");
    EXPECT_EQ(running<KodaraScene>(), nullptr);
    for (const std::string& name : KDFileUtils::listDirectory(KDProjectPaths::getProjectsDirectory("projects"))) {
        EXPECT_FALSE(KDFileUtils::isFileExist(KDProjectPaths::getProjectsDirectory("projects") + "/" + name + "/project.json") &&
                     KDFileUtils::getStringFromFile(KDProjectPaths::getProjectsDirectory("projects") + "/" + name + "/project.json")
                             .find("From Afar") != std::string::npos)
            << name;
    }
}

}  // namespace
