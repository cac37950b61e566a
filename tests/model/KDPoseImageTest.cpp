/*
 * Checks how a pose image turns its id into file paths and a default name, how it records and
 * installs a resource, and how it makes textures, sprites and thumbnails from what is on disk. The
 * tests create poses below a scratch folder, write pictures or image.json at the paths the pose
 * reports, and then ask the pose again. Poses share the global poseIdCounter and the texture
 * cache, so ids and paths matter across objects. A file written behind a pose's back is noticed by
 * exists() after updateExists, which tests call where it matters.
 */
#include "model/KDPoseImage.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/2d/Scene.h"
#include "engine/2d/Sprite.h"
#include "engine/base/Director.h"
#include "engine/testing/SceneCapture.h"
#include "engine/textures/Texture2D.h"
#include "engine/textures/TextureCache.h"
#include "foundation/I18N.h"
#include "foundation/KDFileUtils.h"
#include "model/MediaModelFixture.h"
#include "support/FileFixtures.h"

namespace {

namespace fs = std::filesystem;
using testing_support::writeFile;

// Keeps the poses a test owns alive until TearDown and starts the id counter from a known value.
class KDPoseImageTest : public MediaModelFixture {
protected:
    void SetUp() override {
        MediaModelFixture::SetUp();
        // Creating a pose can raise this global counter, so without the reset the exact ids
        // expected from createNew would depend on the tests run before.
        poseIdCounter = 10000000;
    }
    // A retained sprite pose in scratch/poses/<id>.
    KDPoseImage* pose(int32_t id = 10000001) {
        // With false as the last argument the caller has a reference to give back, which is why
        // the pose goes into held. Poses made with true are not put there.
        KDPoseImage* made = KDPoseImage::create(scratch + "/poses/" + std::to_string(id), id, "", false);
        held.push_back(made);
        return made;
    }
    void TearDown() override {
        // The poses go before the base fixture takes down what it set up.
        for (KDPoseImage* each : held) each->release();
        MediaModelFixture::TearDown();
    }
    // One reference for each entry. A pose created with false outside pose() has to be added by
    // the test, or it leaks.
    std::vector<KDPoseImage*> held;
};

TEST_F(KDPoseImageTest, SpritePosesAndBackdropsLayTheirFilesOut) {
    KDPoseImage* sprite = pose(10000003);
    const std::string folder = scratch + "/poses/10000003";
    EXPECT_EQ(sprite->getFolder(), folder);
    EXPECT_EQ(sprite->getOwnImagePath(), folder + "/image.png");
    EXPECT_EQ(sprite->getOriginalPath(), folder + "/original.png");
    EXPECT_EQ(sprite->getEditedPath(), folder + "/edited.png");
    EXPECT_EQ(sprite->getJsonPath(), folder + "/image.json");
    EXPECT_FALSE(sprite->isBackdrop());
    EXPECT_FALSE(sprite->exists());

    const std::string stage = scratch + "/stage";
    KDPoseImage* backdrop = KDPoseImage::createBackdrop(stage, 10000005, "", false);
    held.push_back(backdrop);
    EXPECT_TRUE(backdrop->isBackdrop());
    // A backdrop has a single picture, so its own, original and edited paths all name the same
    // file.
    for (const std::string* path : {&backdrop->getOwnImagePath(), &backdrop->getOriginalPath(),
                                    &backdrop->getEditedPath()}) {
        EXPECT_EQ(*path, stage + "/10000005.png");
    }
    EXPECT_EQ(backdrop->getJsonPath(), stage + "/10000005.json");
    EXPECT_EQ(KDPoseImage::createBackdrop(stage + "/", 10000005, "", true)->getOwnImagePath(),
              stage + "/10000005.png");   // a folder given with its slash gets no second one
    // An empty file is enough, since existence is checked and not whether the picture can be
    // decoded.
    writeFile(stage + "/10000005.png", "");
    backdrop->updateExists();
    EXPECT_TRUE(backdrop->exists());
}

TEST_F(KDPoseImageTest, DefaultNamesCountFromTenMillion) {
    struct Case { int32_t id; bool backdrop; std::string name; };
    // The number is the id minus 10000000: 10000012 gives 12. At 10000000 itself, and for an id
    // below it such as 5, no number is added.
    for (const Case& c : {Case{10000000, false, translate("Pose")}, Case{10000012, false, translate("Pose") + "12"},
                          Case{10000001, true, translate("Backdrop") + "1"}, Case{5, true, translate("Backdrop")}}) {
        KDPoseImage* made = c.backdrop ? KDPoseImage::createBackdrop(scratch, c.id, "", true)
                                       : KDPoseImage::create(scratch, c.id, "", true);
        EXPECT_EQ(made->getName(), c.name) << c.id;
        EXPECT_TRUE(made->hasDefaultName());
        made->setName("Cat");
        EXPECT_FALSE(made->hasDefaultName());
        // Setting an empty name returns the pose to its default, built from the id again.
        made->setName("");
        EXPECT_EQ(made->getName(), c.name);
    }
}

TEST_F(KDPoseImageTest, IdsRaiseTheCounterAndNewPosesTakeTheNext) {
    pose(10000020);
    // A pose created with a given id lifts the counter to that id, so later new poses cannot
    // collide with it.
    EXPECT_EQ(poseIdCounter, 10000020);
    pose(10000004);
    EXPECT_EQ(poseIdCounter, 10000020);   // a smaller id never lowers it
    // The new id is the counter plus one, 10000020 + 1, and the counter moves along with it.
    KDPoseImage* next = KDPoseImage::createNew(scratch + "/poses/");
    EXPECT_EQ(next->getId(), 10000021);
    EXPECT_EQ(poseIdCounter, 10000021);
    EXPECT_EQ(next->getFolder(), scratch + "/poses/10000021");
    EXPECT_EQ(next->getName(), translate("Pose") + "21");
    // One release is already pending in the pool, so this pose must not be put in held, which
    // would release it twice.
    EXPECT_EQ(next->getAutoreleaseCount(), 1u);
}

TEST_F(KDPoseImageTest, HitShapesOutsideTheSixKindsAreIgnored) {
    KDPoseImage* p = pose();
    // Only 3 is accepted here; the values after it lie just below, just above and far above the
    // range 0 to 5 and leave it in place. Both ends of the range are set below.
    for (int shape : {3, -1, 6, 1000}) p->setHitShape(shape);
    EXPECT_EQ(p->getHitShape(), 3);
    p->setHitShape(5);
    EXPECT_EQ(p->getHitShape(), 5);
    p->setHitShape(0);
    EXPECT_EQ(p->getHitShape(), 0);
}

TEST_F(KDPoseImageTest, SetResourceRecordsTheNameOnlyWhereNoneIsRecorded) {
    KDPoseImage* p = pose();
    const std::string json = p->getJsonPath();

    EXPECT_TRUE(p->setResource(""));
    EXPECT_FALSE(fs::exists(json));   // nothing to record and no file: nothing written
    EXPECT_TRUE(p->getResourcePath().empty());

    writeFile(json, R"({"author":"kim","size":{"w":"3"}})");
    // With a file that lacks the key, even an empty name is recorded. The other members, nested
    // ones included, survive, and the keys come out sorted.
    EXPECT_TRUE(p->setResource(""));
    EXPECT_EQ(KDFileUtils::getStringFromFile(json), R"({"author":"kim","resource":"","size":{"w":"3"}})");

    writeFile(json, R"({"resource":"chars/dog.png"})");
    // The name already in the file stays, but the pose itself takes the new one, so the two can
    // differ from here on.
    EXPECT_TRUE(p->setResource("chars/cat.png"));
    EXPECT_EQ(KDFileUtils::getStringFromFile(json), R"({"resource":"chars/dog.png"})");
    EXPECT_EQ(p->getResourceName(), "chars/cat.png");
    EXPECT_EQ(p->getResourcePath(), caches + "custom/chars/cat.png");

    // Text that cannot be parsed counts as an empty record, so it is replaced by one holding only
    // the resource.
    writeFile(json, "not json");
    EXPECT_TRUE(p->setResource("chars/cat.png"));
    EXPECT_EQ(KDFileUtils::getStringFromFile(json), R"({"resource":"chars/cat.png"})");
}

TEST_F(KDPoseImageTest, ResourceNamesThatLeaveTheCustomFolderAreRefused) {
    KDPoseImage* p = pose();
    ASSERT_TRUE(p->setResource("chars/cat.png"));
    // With the file gone, the check after the loop shows that no refused name caused it to be
    // written again.
    fs::remove(p->getJsonPath());
    // Covers absolute paths, climbing at once or after a subfolder, a bare "..", a backslash and
    // drive letters in either case. After each refusal the earlier name must still be set.
    for (const char* name : {"/etc/passwd", "../secret.png", "chars/../../secret.png", "..", "chars\\cat.png",
                             "C:cat.png", "c:/cat.png"}) {
        EXPECT_FALSE(p->setResource(name)) << name;
        EXPECT_FALSE(p->installResource(name)) << name;
        EXPECT_EQ(p->getResourceName(), "chars/cat.png") << name;
    }
    EXPECT_FALSE(fs::exists(p->getJsonPath()));

    // A name read back from image.json is checked as well.
    writePicture(resources + "secret.png", 4, 4, engine::Color4B::RED);
    // The picture really exists one level above the custom folder, so the copy fails because of
    // its name and not for want of a file.
    writeFile(p->getJsonPath(), R"({"resource":"../secret.png"})");
    EXPECT_FALSE(p->copyResourceToImage());
    EXPECT_FALSE(fs::exists(p->getOwnImagePath()));
}

TEST_F(KDPoseImageTest, AFailedWriteOfImageJsonIsReportedAndKeepsWhatIsThere) {
    KDPoseImage* p = pose();
    // A file cannot be opened for writing where a folder stands, which makes the write fail
    // without touching permissions.
    fs::create_directories(p->getJsonPath());   // a folder where the file should be
    EXPECT_FALSE(p->setResource("chars/cat.png"));
    EXPECT_TRUE(fs::is_directory(p->getJsonPath()));
}

TEST_F(KDPoseImageTest, InstallResourceCopiesTheResourceUntilThePoseHasItsOwnImage) {
    ASSERT_TRUE(writePicture(resources + "custom/chars/cat.png", 40, 30, engine::Color4B::BLUE));
    KDPoseImage* p = pose();
    // One call copies the file from the resources to the caches, writes the name into image.json
    // and updates exists().
    EXPECT_TRUE(p->installResource("chars/cat.png"));
    EXPECT_TRUE(p->exists());
    EXPECT_TRUE(fs::exists(caches + "custom/chars/cat.png"));
    EXPECT_EQ(p->getImagePath(), caches + "custom/chars/cat.png");
    EXPECT_EQ(KDFileUtils::getStringFromFile(p->getJsonPath()), R"({"resource":"chars/cat.png"})");

    engine::Sprite* sprite = p->createSprite();
    EXPECT_EQ(sprite->getContentSize(), engine::Size(40, 30));
    // Making the sprite also gave the pose its size, taken from the 40 by 30 texture.
    EXPECT_EQ(p->getSize(), engine::Size(40, 30));
    EXPECT_EQ(p->createThumbnail(100, 100)->getContentSize(), engine::Size(40, 30));

    // Its own image wins once it exists.
    ASSERT_TRUE(writePicture(p->getOwnImagePath(), 20, 10, engine::Color4B::RED));
    // The path is looked up again on each call, so the new file is preferred without another
    // install or updateExists.
    EXPECT_EQ(p->getImagePath(), p->getOwnImagePath());
    EXPECT_EQ(p->loadTexture()->getContentSize(), engine::Size(20, 10));
    EXPECT_EQ(p->createThumbnail(100, 100)->getContentSize(), engine::Size(20, 10));

    // A missing resource leaves the pose without an image.
    KDPoseImage* other = pose(10000002);
    // The name itself is acceptable; the call fails because no such file is in the resources.
    EXPECT_FALSE(other->installResource("chars/none.png"));
    EXPECT_FALSE(other->exists());
}

TEST_F(KDPoseImageTest, CopyResourceToImageTakesTheNameFromImageJson) {
    ASSERT_TRUE(writePicture(resources + "custom/chars/cat.png", 8, 8, engine::Color4B::BLUE));
    KDPoseImage* p = pose();
    EXPECT_FALSE(p->copyResourceToImage());   // no image.json
    writeFile(p->getJsonPath(), R"({"resource":"chars/cat.png"})");
    // setResource was never called, so the name can only have come from the file.
    EXPECT_TRUE(p->copyResourceToImage());
    EXPECT_TRUE(fs::exists(p->getOwnImagePath()));
}

TEST_F(KDPoseImageTest, SpritesWithoutAnImageAreBoxes) {
    KDPoseImage* p = pose();
    p->anchorX = 0.25f;
    p->anchorY = 1.0f;
    p->rotation = 30;
    p->isFlippedX = true;
    p->quality = 2;
    // With neither picture nor size, the sprite is a white box of 24 by 24. Anchor, rotation and
    // flips still apply, and the scale is 1 / quality, here 1 / 2 = 0.5.
    engine::Sprite* unknown = p->createSprite();
    EXPECT_EQ(unknown->getTexture(), nullptr);
    EXPECT_EQ(unknown->getContentSize(), engine::Size(24, 24));
    EXPECT_EQ(unknown->getColor(), engine::Color3B::WHITE);
    EXPECT_FLOAT_EQ(unknown->getScale(), 0.5f);
    EXPECT_EQ(unknown->getAnchorPoint(), engine::Vec2(0.25f, 1.0f));
    EXPECT_FLOAT_EQ(unknown->getRotation(), 30);
    EXPECT_TRUE(unknown->isFlippedX());
    EXPECT_FALSE(unknown->isFlippedY());

    // Once a size is set, the box takes it along with the pose's color.
    p->setSize(engine::Size(30, 20));
    p->color = engine::Color3B::RED;
    // Passing a sprite fills it in and returns the same object. Its scale stays 1 although quality
    // 2 would give a new sprite 0.5.
    engine::Sprite* reused = engine::Sprite::create();
    EXPECT_EQ(p->createSprite(reused), reused);
    EXPECT_EQ(reused->getContentSize(), engine::Size(30, 20));
    EXPECT_EQ(reused->getColor(), engine::Color3B::RED);
    EXPECT_FLOAT_EQ(reused->getScale(), 1.0f);   // a reused sprite keeps its scale
    p->quality = 0;
    EXPECT_FLOAT_EQ(p->createSprite()->getScale(), 1.0f);   // no infinite scale from a zero quality
}

TEST_F(KDPoseImageTest, ThumbnailsOnlyShrink) {
    struct Case { int width; int height; float scale; };
    // The scale is the smallest of 100 / width, 100 / height and 1. For 400 by 200 that is 0.25,
    // for 100 by 300 a third, and 50 by 50 stays at 1 instead of growing.
    for (const Case& c : {Case{400, 200, 0.25f}, Case{50, 50, 1.0f}, Case{100, 300, 1.0f / 3}, Case{100, 100, 1.0f}}) {
        // The sums of the sides differ (600, 100, 400, 200), so each case has its own id, folder
        // and texture path.
        KDPoseImage* p = pose(10000100 + c.width + c.height);
        ASSERT_TRUE(writePicture(p->getOwnImagePath(), c.width, c.height, engine::Color4B::GREEN));
        p->updateExists();
        engine::Sprite* thumbnail = p->createThumbnail(100, 100);
        EXPECT_FLOAT_EQ(thumbnail->getScale(), c.scale) << c.width << "x" << c.height;
    }
    KDPoseImage* empty = pose();
    engine::Sprite* box = empty->createThumbnail(60, 40);
    // Without a picture the box is two units smaller than the room given: 60 by 40 becomes 58 by
    // 38. It stays white until the pose has a size.
    EXPECT_EQ(box->getContentSize(), engine::Size(58, 38));
    EXPECT_EQ(box->getColor(), engine::Color3B::WHITE);
    empty->setSize(engine::Size(10, 10));
    empty->color = engine::Color3B::BLUE;
    EXPECT_EQ(empty->createThumbnail(60, 40)->getColor(), engine::Color3B::BLUE);
}

TEST_F(KDPoseImageTest, OnlyBackdropsShowTheirBrightness) {
    struct Case { bool backdrop; float brightness; bool shaded; };
    for (const Case& c : {Case{true, 0.5f, true}, Case{false, 0.5f, false}, Case{true, 1.0f, false}}) {
        KDPoseImage* p = pose();
        // The first argument also decides whether the pose is a backdrop, so pose() can start from
        // a sprite pose in every case.
        p->setBrightness(c.backdrop, c.brightness);
        EXPECT_EQ(p->isBackdrop(), c.backdrop);
        // Sprites and thumbnails have to agree. Brightness 1 changes nothing, so even a backdrop
        // gets no shading then.
        for (engine::Sprite* sprite : {p->createSprite(), p->createThumbnail(50, 50)}) {
            EXPECT_EQ(sprite->hasBrightness(), c.shaded) << c.backdrop << " " << c.brightness;
            if (c.shaded) {
                EXPECT_FLOAT_EQ(sprite->getBrightness(), c.brightness);
            }
        }
    }
}

TEST_F(KDPoseImageTest, RemoveFilesKeepsImageJsonAndDropsTheCachedTextures) {
    KDPoseImage* p = pose();
    for (const std::string* path : {&p->getOwnImagePath(), &p->getOriginalPath(), &p->getEditedPath()}) {
        ASSERT_TRUE(writePicture(*path, 4, 4, engine::Color4B::RED));
    }
    p->updateExists();
    // Loading the own and the edited picture puts both into the shared cache, so the null results
    // below show that removal dropped them.
    ASSERT_NE(p->loadTexture(), nullptr);
    engine::TextureCache* cache = engine::TextureCache::getInstance();
    ASSERT_NE(cache->addImage(p->getEditedPath()), nullptr);
    p->removeFiles();
    EXPECT_FALSE(p->exists());
    EXPECT_FALSE(fs::exists(p->getFolder()));   // emptied, so removed
    EXPECT_EQ(cache->getTextureForKey(p->getOwnImagePath()), nullptr);
    EXPECT_EQ(cache->getTextureForKey(p->getEditedPath()), nullptr);

    KDPoseImage* withJson = pose(10000002);
    ASSERT_TRUE(writePicture(withJson->getOwnImagePath(), 4, 4, engine::Color4B::RED));
    // image.json is not among the files removed, and as it remains, the folder is not empty and
    // stays too.
    writeFile(withJson->getJsonPath(), "{}");
    withJson->removeFiles();
    EXPECT_FALSE(fs::exists(withJson->getOwnImagePath()));
    EXPECT_TRUE(fs::exists(withJson->getJsonPath()));
}

TEST_F(KDPoseImageTest, LoadTextureReadsAnEditedFileAgain) {
    KDPoseImage* p = pose();
    EXPECT_EQ(p->loadTexture(), nullptr);
    ASSERT_TRUE(writePicture(p->getOwnImagePath(), 12, 6, engine::Color4B::RED));
    engine::Texture2D* first = p->loadTexture();
    ASSERT_NE(first, nullptr);
    // The path is the same but the content is new. The 16 by 8 size below shows that loading does
    // not hand back the cached 12 by 6 texture.
    ASSERT_TRUE(writePicture(p->getOwnImagePath(), 16, 8, engine::Color4B::BLUE));
    engine::Texture2D* second = p->loadTexture();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->getContentSize(), engine::Size(16, 8));
    EXPECT_EQ(p->getTexture(), second);
}

TEST_F(KDPoseImageTest, ABackdropAtHalfBrightnessDrawsDarker) {
    // The picture is 400 by 216 pixels for a view of 800 by 431 points, about two points to a
    // pixel. Positions below are in points.
    engine::SceneCapture capture(400, 216, engine::Size(800, 431));
    ASSERT_TRUE(capture.isValid());
    KDPoseImage* sprite = pose(10000001);
    KDPoseImage* backdrop = KDPoseImage::createBackdrop(scratch + "/stage", 10000002, "", false);
    held.push_back(backdrop);
    for (KDPoseImage* each : {sprite, backdrop}) {
        ASSERT_TRUE(writePicture(each->getOwnImagePath(), 200, 200, engine::Color4B(200, 160, 80, 255)));
        each->updateExists();
        // Both poses get brightness 0.5 and the same picture, so a difference on screen comes only
        // from being a backdrop. The comparison as first argument keeps each pose the kind it was.
        each->setBrightness(each == backdrop, 0.5f);
    }
    engine::Scene* scene = engine::Scene::create();
    engine::Sprite* left = sprite->createSprite();
    left->setPosition(200, 215);
    engine::Sprite* right = backdrop->createSprite();
    right->setPosition(600, 215);
    scene->addChild(left);
    scene->addChild(right);
    engine::Director::getInstance()->runWithScene(scene);
    // One frame has to be drawn before there is anything to grab.
    engine::HeadlessDirector::stepFrames(1);
    ASSERT_TRUE(capture.grab());
    capture.writePNG(scratch + "/poses.png");
    EXPECT_TRUE(engine::SceneCapture::near(capture.pixelAtPoint(engine::Vec2(200, 215)),
                                           engine::Color4B(200, 160, 80, 255), 2));
    // Half of 200, 160, 80 is 100, 80, 40, with alpha unchanged. The 2 leaves room for rounding;
    // the left sprite keeps the full values.
    EXPECT_TRUE(engine::SceneCapture::near(capture.pixelAtPoint(engine::Vec2(600, 215)),
                                           engine::Color4B(100, 80, 40, 255), 2));
}

}  // namespace
