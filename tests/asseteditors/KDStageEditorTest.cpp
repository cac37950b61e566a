// The backdrop editor as a child uses it from the stage's Picture: a stage-shaped canvas with the
// backdrop's picture, a picture file brought in through the file dialog, flips, turns and brightness,
// saving into the backdrop's file and record, a save whose file cannot be written, and the settings.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "asseteditors/KDStageEditor.h"
#include "asseteditors/PoseEditorFixture.h"
#include "foundation/KDFileUtils.h"
#include "support/FileFixtures.h"
#include "ui/KDInputBox.h"
#include "ui/KDSeekBar.h"

namespace {

using engine::Color4B;

const Color4B kBlue(40, 60, 220, 255);

// Backdrop records, their files and the scene all use one folder under the scratch directory.
// Helpers drive the editor through real taps and stepped frames, so a test never holds a result
// before the frames that produce it have run. A successful save can rebuild or close the editor,
// so a pointer from stageEditor() must be fetched again afterwards.
class KDStageEditorTest : public PoseEditorFixture {
protected:
    void SetUp() override {
        PoseEditorFixture::SetUp();
        // This has to be set before openStage() builds the scene: stageEditor() casts the current
        // editor to KDStageEditor and gives null for another kind.
        character->isStage = true;
        backgroundsFolder = scratch + "/backgrounds";
        std::filesystem::create_directories(backgroundsFolder);
        // The caches directory is a static setting that outlives the test object, so TearDown has
        // to undo it or a later test would inherit this scratch path.
        PlatformFunctions::setCachesDirectory(scratch + "/caches/");
        std::filesystem::create_directories(scratch + "/caches");
    }
    void TearDown() override {
        PlatformFunctions::setCachesDirectory("");
        PoseEditorFixture::TearDown();
    }

    // A backdrop of the stage; with a size, its file is a picture of that size in one colour.
    KDPoseImage* addBackdrop(int width = 0, int height = 0) {
        // The base SetUp leaves the counter at 10000001, which is also the character's id, so
        // counting up first gives the first backdrop 10000002.
        ++poseIdCounter;
        KDPoseImage* pose = KDPoseImage::createBackdrop(backgroundsFolder, poseIdCounter, "", true);
        if (width > 0) writePicture(pose->getOwnImagePath(), width, height);
        // This comes after the picture is written so that the pose's exists() reflects the file.
        // With the default width of 0 no file is made.
        pose->updateExists();
        character->addPose(pose);
        return pose;
    }
    static void writePicture(const std::string& path, int width, int height) {
        KDImage* picture = KDImage::createFilled(width, height, kBlue);
        // An EXPECT does not return from the function, so the picture is released even when the
        // write fails.
        EXPECT_TRUE(PlatformFunctions::writePng(path, picture->getData(), width, height));
        picture->release();
    }
    CharacterEditorScene* openStage() {
        engine::Director::getInstance()->pushScene(
            CharacterEditorScene::createScene(character, backgroundsFolder, true));
        // The pushed scene has to become the running one before running() is asked for it.
        frames(2);
        return running<CharacterEditorScene>();
    }
    // Looks the editor up anew on each call, and gives null when the character editor scene is not
    // running or shows another kind of editor.
    KDStageEditor* stageEditor() {
        CharacterEditorScene* scene = running<CharacterEditorScene>();
        return scene ? dynamic_cast<KDStageEditor*>(scene->currentEditor()) : nullptr;
    }
    void tap(KDStageEditor* shown, int tag) {
        KDButton* button = shown->getButtonByTag(tag);
        // A failed ASSERT returns only from this helper; the calling test carries on with its next
        // statement.
        ASSERT_NE(button, nullptr) << tag;
        // A node's position is in its parent's coordinates, so the parent does the conversion to
        // world space.
        input.tap(button->getParent()->convertToWorldSpace(button->getPosition()));
        frames(1);
    }
    // Takes a point in the canvas's own space, not in its scrolled and scaled container, so (256,
    // 137) is the middle of the canvas wherever the picture lies.
    engine::Vec2 canvasPoint(KDStageEditor* shown, float x, float y) {
        return shown->getCanvas()->convertToWorldSpace(engine::Vec2(x, y));
    }
    // Brings the chosen file in with the picture button, answering "Yes" when asked first.
    void bringIn(KDStageEditor* shown, const std::string& file, bool asked) {
        // The answer must be in place before the tap, because the fake file dialog gives it back
        // as soon as the editor asks. `asked` has to be true when the backdrop already has a
        // picture; otherwise tapMenuItem would look for a question that is not there.
        dialogs.chosen = file;
        tap(shown, KDStageEditor::PICTURE_FILE_TAG);
        if (asked) tapMenuItem(KDStageEditor::YES_TAG);
        // This wait also ends at once if no busy dialog is up yet. Twelve more frames and a second
        // check make sure that none appears late.
        ASSERT_TRUE(testing_support::stepFramesUntil([shown] { return !shown->busyDialog; }));
        frames(12);
        ASSERT_EQ(shown->busyDialog, nullptr);
    }
    bool saved(KDStageEditor* shown) {
        // The condition reads `shown` on each frame, so a caller whose save replaces the editor
        // must retain it first.
        return testing_support::stepFramesUntil([shown] { return shown->isIdle(); });
    }
    static int colourType(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // In a PNG the colour type is byte 25: 8 bytes of signature, 4 of chunk length, 4 of chunk
        // type, 4 of width, 4 of height and 1 of bit depth come before it. A file that is missing
        // or too short gives -1.
        return bytes.size() > 25 ? bytes[25] : -1;
    }

    std::string backgroundsFolder;
};

}  // namespace

TEST_F(KDStageEditorTest, TheStageOpensABackdropEditorOnItsPictureAtTheStagesScale) {
    KDPoseImage* backdrop = addBackdrop(800, 431);
    addBackdrop(800, 431);
    openStage();
    KDStageEditor* shown = stageEditor();
    ASSERT_NE(shown, nullptr);
    // The 800 pixel width shown in 512 points gives the scale 0.64, and 431 * 0.64 = 275.84 loses
    // its fraction to become 275.
    EXPECT_EQ(shown->getCanvas()->getContentSize(), engine::Size(512, 275));
    ASSERT_NE(shown->getImage(), nullptr);
    EXPECT_EQ(shown->getImage()->getWidth(), 800);
    // The sprite keeps the picture's pixel size; the container alone carries the 0.64.
    EXPECT_EQ(shown->getImageSprite()->getContentSize(), engine::Size(800, 431));
    EXPECT_FLOAT_EQ(shown->getCanvas()->container->getScale(), 0.64f);
    EXPECT_EQ(shown->getCanvas()->container->getPosition(), backdrop->scroll);
    EXPECT_FALSE(shown->isModified());
    EXPECT_FALSE(shown->getButtonByTag(KDStageEditor::OK_TAG)->enabled);
    EXPECT_TRUE(shown->getCanvas()->scrollsHorizontally);
    EXPECT_TRUE(shown->getButtonByTag(KDStageEditor::DELETE_TAG)->enabled);
    for (int tag : {KDStageEditor::CAMERA_TAG, KDStageEditor::PICTURE_FILE_TAG, KDStageEditor::MOVE_TAG,
                    KDStageEditor::FLIP_TAG, KDStageEditor::ROTATE_TAG, KDStageEditor::SETTINGS_TAG}) {
        ASSERT_NE(shown->getButtonByTag(tag), nullptr) << tag;
        EXPECT_TRUE(shown->getButtonByTag(tag)->enabled) << tag;
    }

    // A drag on the canvas moves the picture and counts as a change.
    const engine::Vec2 before = shown->getCanvas()->container->getPosition();
    // The drag covers 60 by 20 points. Only the fact that the container moved is checked, not how
    // far.
    input.drag(canvasPoint(shown, 200, 130), canvasPoint(shown, 260, 150), 6);
    frames(2);
    EXPECT_NE(shown->getCanvas()->container->getPosition(), before);
    EXPECT_TRUE(shown->isModified());
    EXPECT_TRUE(shown->getButtonByTag(KDStageEditor::OK_TAG)->enabled);
}

TEST_F(KDStageEditorTest, AStageWithoutBackdropsOpensAnEmptyCheckerAndATapLightsOk) {
    openStage();
    // No backdrop was added here, so the single pose was made while the stage was being opened.
    ASSERT_EQ(character->poses.size(), 1u);
    KDStageEditor* shown = stageEditor();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->getImage(), nullptr);
    EXPECT_FALSE(shown->getButtonByTag(KDStageEditor::OK_TAG)->enabled);
    // A tap in the middle of the 512 x 275 canvas counts as a change even though there is no
    // picture.
    input.tap(canvasPoint(shown, 256, 137));
    frames(1);
    EXPECT_TRUE(shown->isModified());
}

TEST_F(KDStageEditorTest, FlipMirrorsLeftToRightOnScreenAndFourTurnsComeBackUpright) {
    addBackdrop(400, 200);
    openStage();
    KDStageEditor* shown = stageEditor();
    ASSERT_NE(shown, nullptr);
    // One sprite is kept through the whole test: flips, turns and brightness alter it in place.
    engine::Sprite* picture = shown->getImageSprite();
    tap(shown, KDStageEditor::FLIP_TAG);
    EXPECT_TRUE(picture->isFlippedX());
    EXPECT_FALSE(picture->isFlippedY());
    tap(shown, KDStageEditor::ROTATE_TAG);
    EXPECT_FLOAT_EQ(picture->getRotation(), 90.0f);
    tap(shown, KDStageEditor::FLIP_TAG);   // turned: the sprite's vertical flip mirrors it on screen
    EXPECT_TRUE(picture->isFlippedX());
    EXPECT_TRUE(picture->isFlippedY());
    // With the turn above these make four, 4 * 90 = 360, and the rotation reads 0 again, not 360.
    for (int turn = 0; turn < 3; ++turn) tap(shown, KDStageEditor::ROTATE_TAG);
    EXPECT_FLOAT_EQ(picture->getRotation(), 0.0f);
    EXPECT_TRUE(shown->isModified());

    // The brightness slider never goes below 0.1 and reaches the sprite's shader.
    shown->setBrightness(0.0f);
    EXPECT_FLOAT_EQ(shown->getBrightness(), 0.1f);
    shown->setBrightness(1.5f);
    // Values above 1 are passed on as they are; 1.5 brightens the picture.
    EXPECT_FLOAT_EQ(picture->getBrightness(), 1.5f);
}

TEST_F(KDStageEditorTest, APictureFileIsPlacedAtTheStagesScaleAndSavedIntoTheBackdrop) {
    KDPoseImage* backdrop = addBackdrop(800, 431);
    addBackdrop(800, 431);
    // Gives the backdrop a resource name first, so that the empty name checked after the save
    // shows that saving its own picture clears it.
    ASSERT_TRUE(backdrop->setResource("field.png"));
    const std::string photo = scratch + "/photo.png";
    writePicture(photo, 1600, 1200);
    openStage();
    KDStageEditor* shown = stageEditor();
    ASSERT_NE(shown, nullptr);

    bringIn(shown, photo, true);
    ASSERT_NE(shown->getImage(), nullptr);
    // At the starting quality of 1 the picture is brought down to 800 pixels wide: 1600 x 1200 is
    // halved to 800 x 600.
    EXPECT_EQ(shown->getImage()->getWidth(), 800);
    EXPECT_EQ(shown->getImage()->getHeight(), 600);
    KDScrollingLayer* canvas = shown->getCanvas();
    EXPECT_FLOAT_EQ(canvas->container->getScale(), 0.64f);
    EXPECT_FLOAT_EQ(canvas->container->getPositionX(), 0.0f);
    // The picture is centred. Its height on the canvas is 600 * 0.64 = 384 against 275, so it
    // starts at -54.5; its width is 800 * 0.64 = 512, exactly the canvas, so x is 0.
    EXPECT_FLOAT_EQ(canvas->container->getPositionY(), (275 - 384) / 2.0f);
    EXPECT_TRUE(shown->isModified());
    tap(shown, KDStageEditor::ROTATE_TAG);
    shown->setBrightness(0.5f);

    // The scene builds a new editor once the save is done. Without this reference saved() could go
    // on polling an editor that has been destroyed.
    shown->retain();
    tap(shown, KDStageEditor::OK_TAG);
    EXPECT_NE(shown->busyDialog, nullptr);
    EXPECT_FALSE(shown->isIdle());
    // Saving takes several frames, and a second save is refused while the first is under way.
    EXPECT_FALSE(shown->save());
    ASSERT_TRUE(saved(shown));
    shown->release();
    frames(1);

    // The file holds the picture as loaded, re-encoded with a palette; the placement is in the record.
    EXPECT_EQ(colourType(backdrop->getOwnImagePath()), 3);
    KDImage* written = KDImage::readImageFromFile(backdrop->getOwnImagePath(), true, nullptr);
    ASSERT_NE(written, nullptr);
    // Still 800 x 600 and not 600 x 800: the quarter turn is kept in the record and not drawn into
    // the pixels.
    EXPECT_EQ(written->getWidth(), 800);
    EXPECT_EQ(written->getHeight(), 600);
    written->release();
    EXPECT_TRUE(backdrop->exists());
    EXPECT_TRUE(backdrop->getResourceName().empty());
    // The middle of the canvas, (256, 137.5), lies over picture point (256 / 0.64, (137.5 + 54.5)
    // / 0.64) = (400, 300), the centre of 800 x 600, hence 0.5 for both anchors.
    EXPECT_NEAR(backdrop->anchorX, 0.5f, 0.001f);
    EXPECT_NEAR(backdrop->anchorY, 0.5f, 0.001f);
    // The recorded scale is relative to the stage's own, so a container scale of 0.64 is stored as
    // 1.
    EXPECT_FLOAT_EQ(backdrop->scale, 1.0f);
    EXPECT_FLOAT_EQ(backdrop->rotation, 90.0f);
    EXPECT_FLOAT_EQ(backdrop->editorRotation, 90.0f);
    EXPECT_FLOAT_EQ(backdrop->brightness, 0.5f);
    EXPECT_TRUE(backdrop->canFlipX);
    ASSERT_NE(backdrop->getTexture(), nullptr);
    EXPECT_EQ(backdrop->getTexture()->getContentSize(), engine::Size(800, 600));
    EXPECT_EQ(backdrop->getSize(), engine::Size(800, 600));
    // A name containing ".saving-" would be a working file left behind by the save.
    for (const std::string& name : KDFileUtils::listDirectory(backgroundsFolder)) {
        EXPECT_EQ(name.find(".saving-"), std::string::npos) << name;
    }

    // With two backdrops the scene stays, and the editor is built again from what was saved.
    ASSERT_NE(running<CharacterEditorScene>(), nullptr);
    // `shown` was released above and must not be used again, so it is replaced before the checks
    // that follow.
    shown = stageEditor();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->busyDialog, nullptr);
    EXPECT_FALSE(shown->isModified());
    EXPECT_FLOAT_EQ(shown->getImageSprite()->getRotation(), 90.0f);
    EXPECT_FLOAT_EQ(shown->getBrightness(), 0.5f);
    EXPECT_EQ(shown->getImage()->getHeight(), 600);
}

TEST_F(KDStageEditorTest, SavingOnlyThePlacementWritesTheRecordAndNoFile) {
    KDPoseImage* backdrop = addBackdrop(800, 431);
    // Moving the file's time an hour back makes a rewrite visible even where file times are
    // coarse.
    std::filesystem::last_write_time(backdrop->getOwnImagePath(),
                                     std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    // The time is read back because the file system may have rounded the value just set.
    const auto stamped = std::filesystem::last_write_time(backdrop->getOwnImagePath());
    openStage();
    KDStageEditor* shown = stageEditor();
    ASSERT_NE(shown, nullptr);
    tap(shown, KDStageEditor::ROTATE_TAG);
    tap(shown, KDStageEditor::FLIP_TAG);
    tap(shown, KDStageEditor::OK_TAG);
    // The only backdrop: OK saves and then leaves the editor.
    ASSERT_TRUE(testing_support::stepFramesUntil([] { return running<CharacterEditorScene>() == nullptr; }));
    EXPECT_EQ(std::filesystem::last_write_time(backdrop->getOwnImagePath()), stamped);
    EXPECT_FLOAT_EQ(backdrop->rotation, 90.0f);
    // The flip came after the quarter turn, so mirroring on screen is recorded as the vertical
    // flip and the horizontal one stays off.
    EXPECT_TRUE(backdrop->isFlippedY);
    EXPECT_FALSE(backdrop->isFlippedX);
    EXPECT_TRUE(backdrop->exists());
}

TEST_F(KDStageEditorTest, AFailedWriteLeavesTheBackdropAsItWasAndTellsTheChild) {
    // The backdrop's file cannot be replaced: a folder stands where it goes.
    KDPoseImage* backdrop = addBackdrop();
    addBackdrop(800, 431);
    // The backdrop was added without a size, so no file occupies this path and the folder can be
    // created there.
    std::filesystem::create_directories(backdrop->getOwnImagePath());
    const std::string photo = scratch + "/photo.png";
    writePicture(photo, 300, 200);
    openStage();
    KDStageEditor* shown = stageEditor();
    ASSERT_NE(shown, nullptr);
    // There is no picture to replace, so the editor does not ask first.
    bringIn(shown, photo, false);
    ASSERT_NE(shown->getImage(), nullptr);
    tap(shown, KDStageEditor::ROTATE_TAG);
    tap(shown, KDStageEditor::OK_TAG);
    // No retain is needed here: after a failed save the scene keeps this same editor, as the check
    // below confirms.
    ASSERT_TRUE(saved(shown));
    frames(2);
    EXPECT_EQ(stageEditor(), shown);
    EXPECT_EQ(shown->busyDialog, nullptr);
    EXPECT_NE(shown->primaryDialog, nullptr);
    EXPECT_FALSE(backdrop->exists());
    // The turn made in the editor has not reached the record; the record changes only when the
    // file could be written.
    EXPECT_FLOAT_EQ(backdrop->rotation, 0.0f);
    EXPECT_FALSE(backdrop->canFlipX);
    // The unsaved work stays in the editor with OK still lit, so the child can try again.
    EXPECT_TRUE(shown->isModified());
    EXPECT_TRUE(shown->getButtonByTag(KDStageEditor::OK_TAG)->enabled);
    EXPECT_EQ(shown->getPickedImagePath(), photo);
    EXPECT_NE(running<CharacterEditorScene>(), nullptr);
}

TEST_F(KDStageEditorTest, ReplacingAPictureAsksFirstAndWhatCannotBeReadKeepsTheUnsavedOne) {
    addBackdrop(800, 431);
    addBackdrop(800, 431);
    const std::string photo = scratch + "/photo.png";
    writePicture(photo, 400, 300);
    openStage();
    KDStageEditor* shown = stageEditor();
    ASSERT_NE(shown, nullptr);
    // Dialogs are counted against this starting number, so the checks do not depend on what was
    // already open.
    const size_t dialogsBefore = openDialogs.size();

    // "No" only closes the question.
    tap(shown, KDStageEditor::PICTURE_FILE_TAG);
    ASSERT_EQ(openDialogs.size(), dialogsBefore + 1);
    tapMenuItem(KDStageEditor::NO_TAG);
    frames(10);
    EXPECT_EQ(openDialogs.size(), dialogsBefore);
    // The question comes before the file dialog, so after "No" no folder has been opened for
    // choosing.
    EXPECT_TRUE(dialogs.openFolders.empty());
    EXPECT_EQ(shown->getImage()->getWidth(), 800);

    bringIn(shown, photo, true);
    // A picture narrower than 800 pixels is not enlarged.
    EXPECT_EQ(shown->getImage()->getWidth(), 400);
    tap(shown, KDStageEditor::ROTATE_TAG);

    // A cancelled dialog and an unreadable file: the unsaved picture, its turn and its path stay.
    const std::string broken = scratch + "/broken.png";
    testing_support::writeFile(broken, "not a picture");
    // Both rounds answer "Yes" first, so agreeing to replace the picture does not discard it until
    // a new one has really been read.
    for (const std::string& answer : {std::string(), broken}) {
        bringIn(shown, answer, true);
        EXPECT_EQ(shown->getImage()->getWidth(), 400) << answer;
        EXPECT_EQ(shown->getPickedImagePath(), photo) << answer;
        EXPECT_FLOAT_EQ(shown->getImageSprite()->getRotation(), 90.0f) << answer;
        EXPECT_TRUE(shown->isModified()) << answer;
        EXPECT_EQ(openDialogs.size(), dialogsBefore) << answer;
    }
}

TEST_F(KDStageEditorTest, EachPhotoOfTheCameraReplacesTheLastThoughItComesUnderTheSameName) {
    addBackdrop(800, 431);
    addBackdrop(800, 431);
    // The camera program writes its photo where it is told, in the colour of the turn.
    std::vector<Color4B> colours = {Color4B(200, 30, 30, 255), Color4B(30, 200, 30, 255)};
    size_t shots = 0;
    // The lambda holds `colours` and `shots` by reference, so both must outlive the launches. It
    // expects the photo's path at index 1 and the size at 2 and 3, and fails with -1 when they are
    // missing.
    launcher.answer = [&](const std::vector<std::string>& arguments, std::string*) {
        if (arguments.size() < 4) return -1;
        // The photo is 1000 x 500 and not the size asked for, which lets the width of 800 below
        // show that the editor scales it.
        KDImage* photo = KDImage::createFilled(1000, 500, colours[shots++ % colours.size()]);
        PlatformFunctions::writePng(arguments[1], photo->getData(), 1000, 500);
        photo->release();
        return 0;
    };
    openStage();
    KDStageEditor* shown = stageEditor();
    ASSERT_NE(shown, nullptr);
    for (size_t turn = 0; turn < colours.size(); ++turn) {
        SCOPED_TRACE(turn);
        tap(shown, KDStageEditor::CAMERA_TAG);
        tapMenuItem(KDStageEditor::YES_TAG);
        // Waiting for the shot count as well keeps the wait from ending before the camera has run,
        // when no busy dialog is open either.
        ASSERT_TRUE(testing_support::stepFramesUntil([&] { return shots == turn + 1 && !shown->busyDialog; }));
        frames(12);
        ASSERT_EQ(shown->busyDialog, nullptr);
        ASSERT_NE(shown->getImage(), nullptr);
        EXPECT_EQ(shown->getImage()->getWidth(), 800);
        // The pixel tells the two photos apart: a picture reused because of its unchanged name
        // would still show the first colour in the second round.
        EXPECT_EQ(shown->getImage()->getPixel(10, 10), colours[turn]);
        EXPECT_TRUE(shown->isModified());
    }
    // The camera was asked for the stage's size.
    const std::vector<std::vector<std::string>> runs = launcher.ran();
    ASSERT_FALSE(runs.empty());
    const std::vector<std::string> request = runs.back();
    ASSERT_GE(request.size(), 4u);
    EXPECT_EQ(request[2], "800");
    EXPECT_EQ(request[3], "431");
}

TEST_F(KDStageEditorTest, TheSettingsClampTheQualityAndTheNextPictureFollowsIt) {
    addBackdrop(800, 431);
    addBackdrop(800, 431);
    openStage();
    KDStageEditor* shown = stageEditor();
    ASSERT_NE(shown, nullptr);
    tap(shown, KDStageEditor::SETTINGS_TAG);
    ASSERT_NE(shown->getSettingsDialog(), nullptr);
    EXPECT_TRUE(shown->getSettingsDialog()->modal);

    // Quality is held between 1 and 3, and fractions are kept. "abc" comes right after a case that
    // leaves 3, which shows that unreadable text gives 1 and does not keep the previous value.
    const struct {
        const char* text;
        float quality;
    } cases[] = {{"5", 3.0f}, {"abc", 1.0f}, {"2", 2.0f}, {"0.5", 1.0f}, {"2.5", 2.5f}};
    for (const auto& entry : cases) {
        // A null second argument means that the resource name is not being set.
        shown->applySettings(entry.text, nullptr);
        EXPECT_FLOAT_EQ(shown->getQuality(), entry.quality) << entry.text;
    }
    EXPECT_TRUE(shown->isModified());

    // At quality 2 a 1600 x 1200 photo keeps its pixels and shows at half the scale, the same size.
    shown->applySettings("2", nullptr);
    const std::string photo = scratch + "/photo.png";
    writePicture(photo, 1600, 1200);
    ASSERT_TRUE(shown->loadPicture(photo));
    EXPECT_EQ(shown->getImage()->getWidth(), 1600);
    // The width on the canvas is the same as at quality 1: 1600 * 0.32 = 512 = 800 * 0.64.
    EXPECT_FLOAT_EQ(shown->getCanvas()->container->getScale(), 0.32f);
    EXPECT_FLOAT_EQ(shown->getCanvas()->minScale, 0.15f);
}

TEST_F(KDStageEditorTest, AResourceNameWithoutAResourceChangesNothingAndSaysSo) {
    KDPoseImage* backdrop = addBackdrop(800, 431);
    addBackdrop(800, 431);
    // The whole content is kept, so the later comparison would notice a rewritten file as well as
    // a deleted one.
    const std::string picture = KDFileUtils::getStringFromFile(backdrop->getOwnImagePath());
    openStage();
    KDStageEditor* shown = stageEditor();
    ASSERT_NE(shown, nullptr);

    const std::string missing = "sprites/no-such-picture.png";
    // A valid quality goes along with the bad name to show that the call is refused as a whole:
    // the quality stays 1.
    shown->applySettings("2", &missing);
    EXPECT_EQ(KDFileUtils::getStringFromFile(backdrop->getOwnImagePath()), picture);   // the picture stays
    EXPECT_TRUE(backdrop->getResourceName().empty());
    EXPECT_FALSE(KDFileUtils::isFileExist(backdrop->getJsonPath()));   // the bad name is not recorded
    EXPECT_FLOAT_EQ(shown->getQuality(), 1.0f);
    EXPECT_FALSE(shown->isModified());
    EXPECT_NE(shown->primaryDialog, nullptr);   // the child is told
    // The message has to be closed here, or the last check could not tell that the second call
    // raises none.
    shown->closeDialog();

    // A resource the application has replaces the picture.
    const std::string logo = "sprites/logo-en.png";
    shown->applySettings("1", &logo);
    EXPECT_EQ(backdrop->getResourceName(), logo);
    // The backdrop's own file is removed when a resource takes over; exists() stays true through
    // the resource.
    EXPECT_FALSE(KDFileUtils::isFileExist(backdrop->getOwnImagePath()));
    EXPECT_TRUE(backdrop->exists());
    EXPECT_TRUE(shown->isModified());
    EXPECT_EQ(shown->primaryDialog, nullptr);
}
