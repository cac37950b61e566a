// Leaving the coding screen over an application with a local user: a work made for this visit and left
// without a change is deleted again and its id handed back; a changed work is saved and gets a
// thumbnail of its stage, also when the autosave wrote the change; an unchanged older work stays as it
// was; the files of sprites deleted during the visit go.
#include "editor/KDProjectDocument.h"
#include "editor/KodaraScene.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "app/AppTestFixture.h"
#include "editor/KDProgramEditor.h"
#include "editor/KDProjectDocument.h"
#include "engine/2d/LayerColor.h"
#include "engine/2d/Scene.h"
#include "engine/testing/HeadlessDirector.h"
#include "engine/testing/SceneCapture.h"
#include "engine/textures/Image.h"
#include "foundation/KDFileUtils.h"
#include "model/KDCharacter.h"
#include "model/KDInstance.h"
#include "model/KDPoseImage.h"
#include "model/KDSound.h"
#include "model/KDStage.h"
#include "store/KDProjectDatabase.h"
#include "store/KDProjectManager.h"
#include "store/KDProjectPaths.h"
#include "store/KDProjectRef.h"
#include "support/FileFixtures.h"

namespace {

// Each test makes a work on disk and in the database, opens it, and lets leaveAndWait carry the
// exit through before it looks at files and rows. The neverSaved flag on the record is what sets a
// work made for this visit apart from an older one.
class KodaraSceneLeaveTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        startAsUser("taro");
        manager = app->getProjectManager();
        // A failed ASSERT in SetUp keeps the test body from running, so the helpers below use
        // manager and its database without checking them again.
        ASSERT_NE(manager, nullptr);
        ASSERT_NE(manager->projectDatabase, nullptr);
    }

    // A work under the next local id, with its folder and row, as New work leaves it.
    int32_t makeWork() {
        const int32_t id = KDProjectManager::newLocalProjectId(KDProjectPaths::getProjectsDirectory("projects"));
        testing_support::writeFile(folderOf(id) + "/project.json", kOneCatDocument);
        KDProjectDatabase::Project row;
        // Folder and row must carry the same id, because folderOf and hasRow each look the work up
        // by that number alone.
        row.id = id;
        row.name = "work";
        manager->projectDatabase->insertProject(row);
        return id;
    }

    std::string folderOf(int32_t id) { return KDProjectPaths::getProjectDirectory(id, "projects"); }
    // The lookup hands back a record in either case, so comparing its id with the one asked for
    // tells a hit from a miss.
    bool hasRow(int32_t id) { return manager->projectDatabase->findProjectById(id).id == id; }

    KodaraScene* open(int32_t id, bool neverSaved) {
        KDProjectRef* record = KDProjectRef::create(id, "work");
        // The flag has to be on the record before createScene receives it. The returned scene can
        // be null, so callers assert on it first.
        record->neverSaved = neverSaved;
        runScene(KodaraScene::createScene(record));
        return currentKodaraScene;
    }

    // Steps frames (the project store's worker reports between them) until the coding screen is gone.
    static bool leaveAndWait(KodaraScene* coding) {
        // leaveEditor only starts the exit; the loop steps frames until currentKodaraScene is
        // null. The deadline of 20 seconds turns an exit that never finishes into a failed test
        // instead of a hang. After a true result the coding pointer must not be used any more.
        coding->leaveEditor();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (currentKodaraScene) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            engine::HeadlessDirector::stepFrames(1);
            std::this_thread::yield();
        }
        return true;
    }

    static KDInstance* cat(KodaraScene* coding) {
        // 10000001 is the sprite's id in the one-cat document. A missing sprite or one without
        // instances gives null, so a test can assert on it instead of dereferencing begin() of an
        // empty container.
        KDCharacter* sprite = coding->editor->findCharacter(10000001);
        return sprite && !sprite->instances.empty() ? *sprite->instances.begin() : nullptr;
    }

    KDProjectManager* manager = nullptr;
};

TEST_F(KodaraSceneLeaveTest, ANewWorkLeftWithoutAChangeIsDeletedAndItsIdComesAgain) {
    const int32_t id = makeWork();
    KodaraScene* coding = open(id, true);
    ASSERT_NE(coding, nullptr);
    ASSERT_NE(coding->editor, nullptr);

    ASSERT_TRUE(leaveAndWait(coding));
    EXPECT_FALSE(KDFileUtils::isDirectoryExist(folderOf(id)));
    EXPECT_FALSE(hasRow(id));
    // The id is worked out from the projects directory, so getting the same number again shows
    // that the abandoned work no longer takes it up.
    EXPECT_EQ(KDProjectManager::newLocalProjectId(KDProjectPaths::getProjectsDirectory("projects")), id);
}

TEST_F(KodaraSceneLeaveTest, AnOlderWorkLeftWithoutAChangeStaysAsItWas) {
    const int32_t id = makeWork();
    KodaraScene* coding = open(id, false);
    ASSERT_NE(coding, nullptr);

    ASSERT_TRUE(leaveAndWait(coding));
    // The whole text is compared, so even a save that wrote the same content in another layout
    // would fail here.
    EXPECT_EQ(KDFileUtils::getStringFromFile(folderOf(id) + "/project.json"), kOneCatDocument);
    EXPECT_TRUE(hasRow(id));
    // makeWork writes no thumbnail, so a file at this path could only have come from opening or
    // leaving the work.
    EXPECT_FALSE(KDFileUtils::isFileExist(KDProjectPaths::getThumbnailPath(folderOf(id))));
}

TEST_F(KodaraSceneLeaveTest, AWorkWhoseChangeTheAutosaveWroteStillRenewsItsThumbnail) {
    engine::SceneCapture capture(1600, 862);
    ASSERT_TRUE(capture.isValid());
    const int32_t id = makeWork();
    KodaraScene* coding = open(id, true);
    ASSERT_NE(coding, nullptr);
    ASSERT_NE(cat(coding), nullptr);
    cat(coding)->setPosition(engine::Vec2(120, 90));
    // The change is on disk before the exit begins. A leave that looked only for unsaved changes
    // would skip the thumbnail or, as neverSaved is set, take the work for an untouched one and
    // delete it.
    ASSERT_TRUE(coding->editor->saveProject());   // as the idle autosave does

    ASSERT_TRUE(leaveAndWait(coding));
    EXPECT_TRUE(KDFileUtils::isDirectoryExist(folderOf(id)));
    EXPECT_TRUE(hasRow(id));
    EXPECT_TRUE(KDFileUtils::isFileExist(KDProjectPaths::getThumbnailPath(folderOf(id))));
}

TEST_F(KodaraSceneLeaveTest, AChangedNewWorkIsSavedAndShowsItsStageAsThumbnail) {
    engine::SceneCapture capture(1600, 862);
    ASSERT_TRUE(capture.isValid());
    const int32_t id = makeWork();
    KodaraScene* coding = open(id, true);
    ASSERT_NE(coding, nullptr);
    KDInstance* sprite = cat(coding);
    ASSERT_NE(sprite, nullptr);
    sprite->setPosition(engine::Vec2(120, 90));
    // The wide stage loses strips of 95 points on the left and right; a red patch at the top-left of
    // what is kept shows where the picture's top-left lies.
    KDStage* stage = coding->editor->getStage();
    engine::LayerColor* patch = engine::LayerColor::create(engine::Color4B(255, 0, 0, 255), 150, 60);
    // On a stage 800 points wide, 610 remain after the strips go, and 170 pixels show them: about
    // 0.28 pixels a point. The patch spans x 100 to 250, so it begins 5 points inside the kept
    // part and lands at about pixels 1 to 43, in the top 17 rows.
    patch->setPosition(engine::Vec2(100, KDStage::kHeight - 60));
    stage->addChild(patch, 10000);
    engine::HeadlessDirector::stepFrames(1);

    ASSERT_TRUE(leaveAndWait(coding));
    EXPECT_TRUE(hasRow(id));
    EXPECT_NE(KDFileUtils::getStringFromFile(folderOf(id) + "/project.json"), kOneCatDocument);
    const std::string thumbnail = KDProjectPaths::getThumbnailPath(folderOf(id));
    ASSERT_TRUE(KDFileUtils::isFileExist(thumbnail));
    auto* picture = new engine::Image();
    ASSERT_TRUE(picture->initWithImageFile(thumbnail));
    EXPECT_EQ(picture->getWidth(), 170);
    EXPECT_EQ(picture->getHeight(), 120);
    // Pixels lie row after row with 3 or 4 bytes each, depending on alpha. In a picture 170 wide,
    // pixel (10, 5) is number 5 * 170 + 10 = 860 and starts at byte 3440 with alpha, 2580 without.
    auto pixel = [picture](int x, int y) {
        const int bpp = picture->hasAlpha() ? 4 : 3;
        const unsigned char* p = picture->getData() + (static_cast<size_t>(y) * picture->getWidth() + x) * bpp;
        return engine::Color4B(p[0], p[1], p[2], 255);
    };
    const engine::Color4B red(255, 0, 0, 255);
    // The first point lies inside the patch. A picture upside down would show red at the second, a
    // mirrored one at the third; without the cropping, the patch would begin too far right for the
    // first.
    EXPECT_TRUE(engine::SceneCapture::near(pixel(10, 5), red, 40));
    EXPECT_FALSE(engine::SceneCapture::near(pixel(10, 110), red, 40));
    EXPECT_FALSE(engine::SceneCapture::near(pixel(160, 5), red, 40));
    // Gives back the reference that new created.
    picture->release();
}

TEST_F(KodaraSceneLeaveTest, TheFilesOfSpritesDeletedDuringTheVisitGoWhenItIsLeft) {
    const int32_t id = makeWork();
    const std::string folder = folderOf(id);
    testing_support::writeFile(
        folder + "/project.json",
        R"({"attributes":{"include":["default"]},)"
        R"("background":{"attributes":{"id":"1","name":""},"id":"10000001","instances":[{"x":"0","y":"0","z":"0"}]},)"
        R"("characters":[{"attributes":{"id":"10000001","name":"Cat"},)"
        R"("images":[{"id":"10000001","sizeX":"40","sizeY":"30"}],"programs":[],)"
        R"("instances":[{"x":"400","y":"200","z":"1"}]},)"
        R"({"attributes":{"id":"10000002","name":"Dog"},)"
        R"("images":[{"id":"10000002","sizeX":"40","sizeY":"30"}],"sounds":[{"id":"10000003"}],"programs":[],)"
        R"("instances":[{"x":"200","y":"200","z":"2"}]}]})");
    const std::string catPose = folder + "/characters/10000001/image.png";
    const std::string dogPose = folder + "/characters/10000002/image.png";
    const std::string dogVoice = folder + "/sounds/10000003/voice.m4a";
    // The contents need not be real pictures or sound, as the test only asks whether each file
    // exists.
    for (const std::string& file : {catPose, dogPose, dogVoice}) testing_support::writeFile(file, "data");
    KodaraScene* coding = open(id, false);
    ASSERT_NE(coding, nullptr);
    KDCharacter* dog = coding->editor->findCharacter(10000002);
    ASSERT_NE(dog, nullptr);
    ASSERT_EQ(dog->poses.size(), 1u);
    ASSERT_EQ(dog->sounds.size(), 1u);
    // Proves that the paths written by hand above are the ones the model uses, so a later failure
    // points to the cleanup and not to the setup.
    EXPECT_EQ(dog->poses[0]->getOwnImagePath(), dogPose);
    EXPECT_EQ(dog->sounds[0]->getVoicePath(), dogVoice);

    // As the sprite menu's Delete sprite does: the sprite leaves the list and the stage, its files stay
    // while the visit lasts.
    coding->editor->document().characterList().removeCharacter(dog);
    dog->removeAllInstances();
    engine::HeadlessDirector::stepFrames(1);
    EXPECT_TRUE(KDFileUtils::isFileExist(dogPose));

    ASSERT_TRUE(leaveAndWait(coding));
    EXPECT_FALSE(KDFileUtils::isFileExist(dogPose));
    EXPECT_FALSE(KDFileUtils::isDirectoryExist(folder + "/characters/10000002"));
    EXPECT_FALSE(KDFileUtils::isFileExist(dogVoice));
    // The cat was not deleted, so its pose shows that the cleanup takes only the files of removed
    // sprites.
    EXPECT_TRUE(KDFileUtils::isFileExist(catPose));
    const std::string saved = KDFileUtils::getStringFromFile(folder + "/project.json");
    EXPECT_NE(saved.find("Cat"), std::string::npos);
    EXPECT_EQ(saved.find("Dog"), std::string::npos);
}

}  // namespace
