// The pose editor layer as a child uses it: pictures brought in through the file dialog, strokes of the
// tools, flip and turn, saving into the pose's files and record, and a save whose files cannot be written.
#include <SDL.h>
#include <SDL_image.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "asseteditors/PoseEditorFixture.h"
#include "engine/2d/Label.h"
#include "engine/testing/SceneCapture.h"
#include "engine/textures/Texture2D.h"
#include "foundation/KDFileUtils.h"
#include "support/FileFixtures.h"
#include "ui/KDDialogBox.h"
#include "ui/KDInputBox.h"

namespace {

using engine::Color4B;

// Most tests put pictures on disk, open the scene and work the editor by button taps and by
// strokes given in picture pixels, then compare the edited buffer, the pose's record and the
// files. The editor keeps an edited and an original buffer of its own, and the pose changes only
// when a save succeeds. Saves and file dialogs finish over later frames, so they are waited for. A
// successful save replaces the editor or leaves the scene, which is why an editor pointer must be
// retained or fetched again across it, while a failed save keeps the same editor.
const Color4B kRed(255, 0, 0, 255);

class KDCharacterEditorTest : public PoseEditorFixture {};

// A pixel with the slightest alpha counts. For addPictured(40, 30, 5, kRed) the result is 30 * 20
// = 600, because the margin of 5 is clear on all four sides.
int opaqueCount(const KDImage* image) {
    int count = 0;
    for (int y = 0; y < image->getHeight(); ++y) {
        for (int x = 0; x < image->getWidth(); ++x) count += image->getPixel(x, y).a != 0;
    }
    return count;
}

// The pixels of a PNG file, or an empty image.
struct FilePicture {
    // If loading or converting fails, both sizes stay 0 and the pixels stay empty, so a size check
    // fails cleanly in the test. Each surface is freed on the path that created it.
    explicit FilePicture(const std::string& path) {
        if (SDL_Surface* read = IMG_Load(path.c_str())) {
            // Converting first lets a palette PNG and a full-colour one be read alike, as four
            // bytes per pixel in the order red, green, blue, alpha.
            if (SDL_Surface* rgba = SDL_ConvertSurfaceFormat(read, SDL_PIXELFORMAT_RGBA32, 0)) {
                width = rgba->w;
                height = rgba->h;
                const auto* bytes = static_cast<const uint8_t*>(rgba->pixels);
                // Rows are copied one by one because a surface's pitch may be larger than width *
                // 4; the padding must not get into the pixels, or at() would compute wrong
                // offsets.
                for (int y = 0; y < height; ++y) pixels.insert(pixels.end(), bytes + y * rgba->pitch, bytes + y * rgba->pitch + width * 4);
                SDL_FreeSurface(rgba);
            }
            SDL_FreeSurface(read);
        }
    }
    // Rows lie without gaps, so in a picture 40 wide the pixel (34, 5) starts at byte (5 * 40 +
    // 34) * 4 = 936. There is no range check: x and y must lie inside a picture that was loaded.
    Color4B at(int x, int y) const {
        const uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
        return Color4B(p[0], p[1], p[2], p[3]);
    }
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
};

}  // namespace

TEST_F(KDCharacterEditorTest, OpensOnThePicturesPixelsWithTheMoveTool) {
    addPictured(40, 30, 5, kRed);
    open();
    KDCharacterEditor* shown = editor();
    ASSERT_NE(shown, nullptr);
    ASSERT_NE(shown->getImageSprite(), nullptr);
    EXPECT_EQ(shown->getTool(), KDCharacterEditor::MOVE);
    EXPECT_FALSE(shown->isModified());
    EXPECT_FALSE(shown->getButtonByTag(KDCharacterEditor::OK_TAG)->enabled);
    EXPECT_EQ(shown->getEditedImage()->getWidth(), 40);
    // Bounds are inclusive. With a margin of 5 in a picture 30 high, the last opaque row is 30 - 5
    // - 1 = 24.
    EXPECT_EQ(shown->getBounds().minX, 5);
    EXPECT_EQ(shown->getBounds().maxY, 24);
    // A drag with the move tool moves the picture and changes no pixel.
    const engine::Vec2 before = shown->getCanvas()->container->getPosition();
    stroke(shown, 20, 15, 30, 15);
    EXPECT_NE(shown->getCanvas()->container->getPosition().x, before.x);
    EXPECT_EQ(opaqueCount(shown->getEditedImage()), 30 * 20);
}

TEST_F(KDCharacterEditorTest, AnEmptyPoseOpensWithoutPictureAndStrokesDoNothing) {
    character->addPose(KDPoseImage::createNew(charactersFolder));
    open();
    KDCharacterEditor* shown = editor();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->getImageSprite(), nullptr);
    tapButton(shown, KDCharacterEditor::ERASER_TAG);
    // The tap is aimed in the content node's own coordinates, since there is no picture whose
    // pixels could be aimed at.
    input.tap(shown->getContentNode()->convertToWorldSpace(engine::Vec2(160, 150)));
    frames(1);
    EXPECT_FALSE(shown->isModified());
    // With nothing to save, OK must not start a save: the editor stays idle and no busy box comes
    // up.
    tapButton(shown, KDCharacterEditor::OK_TAG);
    EXPECT_TRUE(shown->isIdle());
    EXPECT_EQ(shown->busyDialog, nullptr);
}

TEST_F(KDCharacterEditorTest, EraserAndMagicPenStrokesChangeThePixelsUnderTheFinger) {
    addPictured(200, 150, 0, kRed);
    open();
    KDCharacterEditor* shown = editor();
    ASSERT_NE(shown, nullptr);
    // Shown at scale 1 the eraser's radius is 32 pixels and the magic pen's 16.
    ASSERT_FLOAT_EQ(shown->getCanvas()->container->getScale(), 1.0f);
    tapButton(shown, KDCharacterEditor::ERASER_TAG);
    EXPECT_EQ(shown->getTool(), KDCharacterEditor::ERASER);
    // Start and end are the same point, so the stroke leaves a single disc whose rim can be
    // checked pixel by pixel.
    stroke(shown, 100, 75, 100, 75);
    // The pointer is used again after the magic pen's stroke: the tools change this buffer in
    // place.
    KDImage* edited = shown->getEditedImage();
    EXPECT_EQ(edited->getPixel(100, 75).a, 0);
    // The eraser's rim belongs to the disc: 132 is 32 away from the centre and is cleared, while
    // 133 to the side and 108 below are 33 away and stay.
    EXPECT_EQ(edited->getPixel(132, 75).a, 0);
    EXPECT_EQ(edited->getPixel(133, 75).a, 255);
    EXPECT_EQ(edited->getPixel(100, 108).a, 255);
    EXPECT_TRUE(shown->isModified());
    EXPECT_TRUE(shown->getButtonByTag(KDCharacterEditor::OK_TAG)->enabled);

    tapButton(shown, KDCharacterEditor::MAGIC_PEN_TAG);
    // The pen works on the same centre with half the radius, so a ring of erased pixels remains
    // around what it brings back. Its rim is left out: 115 is 15 away and turns red again, but 116
    // and, below the centre, 91 are 16 away and stay clear.
    stroke(shown, 100, 75, 100, 75);
    EXPECT_EQ(edited->getPixel(100, 75), kRed);
    EXPECT_EQ(edited->getPixel(115, 75), kRed);
    EXPECT_EQ(edited->getPixel(116, 75).a, 0);
    EXPECT_EQ(edited->getPixel(100, 91).a, 0);
}

TEST_F(KDCharacterEditorTest, TheMagicEraserStopsForTheStrokeOnceTheFingerLeavesTheColour) {
    KDPoseImage* pose = KDPoseImage::createNew(charactersFolder);
    // The picture is drawn by hand because it needs two colours: red in columns 0 to 99, blue in
    // 100 to 199 and red again in 200 to 239. The folder has to exist before the PNG can be
    // written into it.
    std::filesystem::create_directories(pose->getFolder());
    KDImage* picture = KDImage::createFilled(240, 100, Color4B(0, 0, 255, 255));
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 100; ++x) picture->setPixel(x, y, kRed);
        for (int x = 200; x < 240; ++x) picture->setPixel(x, y, kRed);
    }
    ASSERT_TRUE(PlatformFunctions::writePng(pose->getOwnImagePath(), picture->getData(), 240, 100));
    picture->release();
    // The file was written without the pose taking part, so its record of having a picture must be
    // refreshed before the scene opens.
    pose->updateExists();
    character->addPose(pose);
    open();
    KDCharacterEditor* shown = editor();
    ASSERT_NE(shown, nullptr);
    tapButton(shown, KDCharacterEditor::MAGIC_ERASER_TAG);
    // The touch is sent in separate steps rather than through stroke(), because the path has to
    // stop on blue before it reaches the second red area.
    input.touchBegan(1, pixelPoint(shown, 50, 50));
    input.touchMoved(1, pixelPoint(shown, 150, 50));   // blue: the stroke stops erasing
    input.touchMoved(1, pixelPoint(shown, 220, 50));   // red again, but too late
    input.touchEnded(1, pixelPoint(shown, 220, 50));
    frames(1);
    KDImage* edited = shown->getEditedImage();
    EXPECT_EQ(edited->getPixel(50, 50).a, 0);
    // The disc still limits what the colour match may clear: row 80 is 30 from the seed and goes,
    // row 90 is 40 away and stays, although both are red.
    EXPECT_EQ(edited->getPixel(50, 80).a, 0);      // within 32 of the seed
    EXPECT_EQ(edited->getPixel(50, 90).a, 255);    // beyond the disc
    EXPECT_EQ(edited->getPixel(150, 50).a, 255);   // blue stays
    EXPECT_EQ(edited->getPixel(220, 50).a, 255);
}

TEST_F(KDCharacterEditorTest, FlipMirrorsAsSeenOnScreenAndTurningOnlyTurnsTheSprite) {
    addPictured(4, 2, 0, kRed);
    open();
    KDCharacterEditor* shown = editor();
    ASSERT_NE(shown, nullptr);
    // One blue pixel marks a corner so that each flip can be followed. It is set in the edited
    // buffer alone, which is why the original is still red at the mirrored place.
    shown->getEditedImage()->setPixel(0, 0, Color4B(0, 0, 255, 255));
    tapButton(shown, KDCharacterEditor::FLIP_TAG);
    // Columns are mirrored within a width of 4, so x 0 goes to 4 - 1 - 0 = 3.
    EXPECT_EQ(shown->getEditedImage()->getPixel(3, 0), Color4B(0, 0, 255, 255));
    EXPECT_EQ(shown->getOriginalImage()->getPixel(3, 0), kRed);
    EXPECT_TRUE(shown->isModified());
    tapButton(shown, KDCharacterEditor::ROTATE_TAG);
    EXPECT_FLOAT_EQ(shown->getRotationDegrees(), 90.0f);
    EXPECT_FLOAT_EQ(shown->getImageSprite()->getRotation(), 90.0f);
    // At 90 degrees the flip mirrors the rows, which is left-right on screen.
    tapButton(shown, KDCharacterEditor::FLIP_TAG);
    // Now the row changes and the column stays: within a height of 2, y 0 goes to 2 - 1 - 0 = 1.
    EXPECT_EQ(shown->getEditedImage()->getPixel(3, 1), Color4B(0, 0, 255, 255));
    // Three more turns after the first make 360 degrees, which must be held as 0.
    for (int turn = 0; turn < 3; ++turn) tapButton(shown, KDCharacterEditor::ROTATE_TAG);
    EXPECT_FLOAT_EQ(shown->getRotationDegrees(), 0.0f);
}

TEST_F(KDCharacterEditorTest, SavingWritesThePoseFilesAndRecordAndReopensTheEdit) {
    KDPoseImage* pose = addPictured(40, 30, 5, kRed);
    // The second pose keeps the scene open after the save. With a single pose, OK would leave the
    // scene and no rebuilt editor could be looked at.
    addPictured(10, 10, 0, kRed);
    open();
    KDCharacterEditor* shown = editor();
    ASSERT_NE(shown, nullptr);
    tapButton(shown, KDCharacterEditor::ERASER_TAG);
    stroke(shown, 0, 0, 0, 0);             // clears the top-left corner of the figure
    tapButton(shown, KDCharacterEditor::FLIP_TAG);
    tapButton(shown, KDCharacterEditor::ROTATE_TAG);
    const int remaining = opaqueCount(shown->getEditedImage());
    ASSERT_LT(remaining, 30 * 20);
    ASSERT_GT(remaining, 0);
    // Count and bounds are taken now, from the edited pixels before the save, because the editor
    // that holds them is gone afterwards.
    const KDImage::Bounds bounds = shown->getBounds();

    // The strip replaces the editor when the save completes; the test keeps it until then.
    shown->retain();
    tapButton(shown, KDCharacterEditor::OK_TAG);
    EXPECT_NE(shown->busyDialog, nullptr);
    EXPECT_FALSE(shown->isIdle());
    // While one save is running, a second is refused.
    EXPECT_FALSE(shown->save());
    EXPECT_TRUE(waitForSave(shown));
    shown->release();
    frames(1);
    // With two poses the scene stays; the strip rebuilt the editor from the saved files.
    ASSERT_NE(running<CharacterEditorScene>(), nullptr);
    shown = editor();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->busyDialog, nullptr);

    // "image.png": the opaque bounds turned by 90 degrees, as a palette PNG.
    const FilePicture image(pose->getOwnImagePath());
    // The quarter turn swaps the sides, and the + 1 is there because bounds are inclusive. A whole
    // figure spanning 5 to 34 by 5 to 24 would come out 20 wide and 30 high.
    EXPECT_EQ(image.width, bounds.maxY - bounds.minY + 1);
    EXPECT_EQ(image.height, bounds.maxX - bounds.minX + 1);
    std::ifstream in(pose->getOwnImagePath(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // In a PNG, 8 signature bytes, 8 bytes of chunk length and type, 8 of width and height and 1
    // of bit depth come before the colour type, which puts it at byte 25; the value 3 means a
    // palette. The size check keeps that read inside the string.
    ASSERT_GT(bytes.size(), 26u);
    EXPECT_EQ(bytes[25], 3);
    const FilePicture edited(pose->getEditedPath());
    const FilePicture original(pose->getOriginalPath());
    EXPECT_EQ(edited.width, 40);
    EXPECT_EQ(original.width, 40);
    // The flip is in both buffers: the figure's cleared corner is now at the top right.
    EXPECT_EQ(edited.at(34, 5).a, 0);
    EXPECT_EQ(edited.at(5, 5), kRed);
    EXPECT_EQ(original.at(34, 5), kRed);

    EXPECT_TRUE(pose->exists());
    // The turn is already in the pixels of the pose's own image, so the pose's rotation stays 0; a
    // 90 there would turn the figure twice. The editor's angle is kept apart so that it can reopen
    // the unturned edit as it was shown.
    EXPECT_FLOAT_EQ(pose->editorRotation, 90.0f);
    EXPECT_FLOAT_EQ(pose->rotation, 0.0f);
    EXPECT_FLOAT_EQ(pose->scale, 1.0f);
    ASSERT_NE(pose->getTexture(), nullptr);
    // The pose's texture must come from the new file, not from the picture it had before the save.
    EXPECT_EQ(static_cast<int>(pose->getTexture()->getContentSize().width), image.width);

    // The new editor shows the saved edit, turned as it was.
    EXPECT_EQ(opaqueCount(shown->getEditedImage()), remaining);
    EXPECT_FLOAT_EQ(shown->getRotationDegrees(), 90.0f);
    EXPECT_FALSE(shown->isModified());
    // Files with ".saving-" in their names may exist only while a save runs; none may stay in the
    // folder after it.
    for (const std::string& name : KDFileUtils::listDirectory(pose->getFolder())) {
        EXPECT_EQ(name.find(".saving-"), std::string::npos) << name;
    }
}

TEST_F(KDCharacterEditorTest, OkOnTheOnlyPoseSavesAndLeavesTheScene) {
    KDPoseImage* pose = addPictured(20, 20, 2, kRed);
    open();
    KDCharacterEditor* shown = editor();
    ASSERT_NE(shown, nullptr);
    tapButton(shown, KDCharacterEditor::FLIP_TAG);
    tapButton(shown, KDCharacterEditor::OK_TAG);
    // The scene takes the editor with it, so from here on only the pose is looked at.
    ASSERT_TRUE(testing_support::stepFramesUntil([] { return running<CharacterEditorScene>() == nullptr; }));
    EXPECT_TRUE(KDFileUtils::isFileExist(pose->getEditedPath()));
}

TEST_F(KDCharacterEditorTest, AFailedWriteLeavesThePoseAsItWasAndTellsTheChild) {
    // A picture that was shown from elsewhere: the pose's own folder cannot be made, a file stands there.
    KDPoseImage* pose = KDPoseImage::createNew(charactersFolder);
    const std::string elsewhere = scratch + "/elsewhere.png";
    KDImage* picture = KDImage::createFilled(16, 16, kRed);
    ASSERT_TRUE(PlatformFunctions::writePng(elsewhere, picture->getData(), 16, 16));
    picture->release();
    // An ordinary file now has the very path of the pose's folder, so the folder cannot be created
    // and nothing can be written into it.
    testing_support::writeFile(pose->getFolder(), "not a folder");
    character->addPose(pose);
    addPictured(10, 10, 0, kRed);
    open();
    KDCharacterEditor* shown = editor();
    ASSERT_NE(shown, nullptr);
    // The pose has no picture of its own to open with, so one is loaded directly and the editor is
    // marked as changed by hand, which gives save() something to write.
    ASSERT_TRUE(shown->loadPicture(elsewhere));
    shown->setModified(true);
    const float anchorX = pose->anchorX;
    ASSERT_TRUE(shown->save());
    // True here means only that the save has ended, not that it succeeded. No retain is needed,
    // because a failed save leaves this editor in place.
    ASSERT_TRUE(waitForSave(shown));
    EXPECT_EQ(editor(), shown);
    EXPECT_EQ(shown->busyDialog, nullptr);
    ASSERT_NE(shown->primaryDialog, nullptr);
    // The record must be untouched as well as the files: anchor and angle keep their values, and
    // the editor stays modified with OK enabled, so the child can try again.
    EXPECT_FALSE(pose->exists());
    EXPECT_FLOAT_EQ(pose->anchorX, anchorX);
    EXPECT_FLOAT_EQ(pose->editorRotation, 0.0f);
    EXPECT_TRUE(shown->isModified());
    EXPECT_TRUE(shown->getButtonByTag(KDCharacterEditor::OK_TAG)->enabled);
    EXPECT_NE(running<CharacterEditorScene>(), nullptr);
}

namespace {

// Each of the pose's three pictures in turn cannot be written (a folder stands in its place).
using PosePath = const std::string& (KDPoseImage::*)() const;
// The parameter is a pointer to one of the pose's path getters, called as (pose->*GetParam())(),
// so one test body serves all three files.
class KDCharacterEditorUnwritableTest : public PoseEditorFixture, public ::testing::WithParamInterface<PosePath> {
protected:
    // The bytes of every file in the folder by name.
    static std::map<std::string, std::string> filesIn(const std::string& folder) {
        std::map<std::string, std::string> files;
        for (const std::string& name : KDFileUtils::listDirectory(folder)) {
            const std::string path = folder + "/" + name;
            // Folders are skipped, so the one put in place of a picture is not counted: of three
            // pictures, two remain in the map.
            if (!KDFileUtils::isFileExist(path)) continue;
            std::ifstream in(path, std::ios::binary);
            files[name] = std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        }
        return files;
    }
};

// The names are picked by index and must keep the order of the getters in INSTANTIATE_TEST_SUITE_P
// below. A further getter there needs a further name here, or the index runs past the array.
std::string pictureName(const ::testing::TestParamInfo<PosePath>& info) {
    const char* const names[] = {"image", "edited", "original"};
    return names[info.index];
}

}  // namespace

TEST_P(KDCharacterEditorUnwritableTest, APictureThatCannotBeWrittenLeavesEveryFileOfThePoseAsItWas) {
    // The save fails as a whole and the other two files keep their bytes: the pose never mixes an old
    // file with a new one.
    KDPoseImage* pose = KDPoseImage::createNew(charactersFolder);
    std::filesystem::create_directories(pose->getFolder());
    KDImage* picture = KDImage::createFilled(24, 16, Color4B(0, 0, 0, 0));
    for (int y = 0; y < 16; ++y) {
        // Mirrored in a width of 24, columns 0 to 11 become 12 to 23. A picture filled evenly
        // would look the same after the flip, and a replaced file could go unnoticed.
        for (int x = 0; x < 12; ++x) picture->setPixel(x, y, kRed);   // the left half, so that a flip shows
    }
    for (const std::string& path : {pose->getOwnImagePath(), pose->getEditedPath(), pose->getOriginalPath()}) {
        ASSERT_TRUE(PlatformFunctions::writePng(path, picture->getData(), 24, 16));
    }
    picture->release();
    const std::string failing = (pose->*GetParam())();
    // The picture has to go first, since a folder cannot be created where a file stands.
    std::filesystem::remove(failing);
    std::filesystem::create_directories(failing);
    // Called after the swap, so that the pose is judged by what is on disk now and not by the
    // three files written before.
    pose->updateExists();
    character->addPose(pose);
    addPictured(10, 10, 0, kRed);
    const std::map<std::string, std::string> before = filesIn(pose->getFolder());
    ASSERT_EQ(before.size(), 2u);
    open();
    KDCharacterEditor* shown = editor();
    ASSERT_NE(shown, nullptr);
    // If the editor opened without a picture, the edited file is loaded directly, so that the flip
    // below has pixels to change and the save has work to do.
    if (!shown->getImageSprite()) ASSERT_TRUE(shown->loadPicture(pose->getEditedPath()));
    tapButton(shown, KDCharacterEditor::FLIP_TAG);
    ASSERT_TRUE(shown->save());
    ASSERT_TRUE(waitForSave(shown));
    EXPECT_EQ(editor(), shown);
    EXPECT_NE(shown->primaryDialog, nullptr);
    EXPECT_TRUE(shown->isModified());
    const std::map<std::string, std::string> after = filesIn(pose->getFolder());
    // A greater count would show temporary files left behind, a smaller one a file that was lost.
    EXPECT_EQ(after.size(), before.size()) << "files were left beside " << failing;
    for (const auto& [name, bytes] : before) {
        // The name is looked up first because at() throws for a missing key; this way a lost file
        // is reported as a failure like a changed one.
        EXPECT_TRUE(after.count(name) && after.at(name) == bytes) << name << " was replaced";
    }
}

INSTANTIATE_TEST_SUITE_P(EachPicture, KDCharacterEditorUnwritableTest,
                         ::testing::Values(&KDPoseImage::getOwnImagePath, &KDPoseImage::getEditedPath,
                                           &KDPoseImage::getOriginalPath),
                         pictureName);

TEST_F(KDCharacterEditorTest, TheCanvasShowsTheEditedPixelsOverTheChecker) {
    engine::SceneCapture capture(1600, 862);
    ASSERT_TRUE(capture.isValid());
    addPictured(200, 150, 0, kRed);
    open();
    KDCharacterEditor* shown = editor();
    ASSERT_NE(shown, nullptr);
    frames(1);
    ASSERT_TRUE(capture.grab());
    // Both points are worked out once and serve for both captures, as erasing does not move the
    // picture. The edge lies 80 pixels from the middle, well outside the eraser's disc.
    const engine::Vec2 middle = pixelPoint(shown, 100, 75);
    const engine::Vec2 edge = pixelPoint(shown, 180, 75);
    EXPECT_EQ(capture.pixelAtPoint(middle), Color4B(255, 0, 0, 255));
    // The two PNGs are written for a person to look at; no check reads them back.
    capture.writePNG(scratch + "/before.png");

    tapButton(shown, KDCharacterEditor::ERASER_TAG);
    stroke(shown, 100, 75, 100, 75);
    frames(1);
    ASSERT_TRUE(capture.grab());
    capture.writePNG(scratch + "/erased.png");
    const Color4B cleared = capture.pixelAtPoint(middle);
    EXPECT_NE(cleared, Color4B(255, 0, 0, 255));
    // Equal red and green rule out the red picture without tying the test to an exact shade of
    // grey.
    EXPECT_EQ(cleared.r, cleared.g);   // the grey checker shows through
    EXPECT_EQ(capture.pixelAtPoint(edge), Color4B(255, 0, 0, 255));
}

TEST_F(KDCharacterEditorTest, APictureFileComesOntoAnEmptyPoseAndTheFlipButtonIsPointedAt) {
    KDPoseImage* pose = KDPoseImage::createNew(charactersFolder);
    character->addPose(pose);
    // This is the path the file dialog will answer with, so it must be set before the button is
    // tapped. Note the two names: dialogs is the file dialog, openDialogs the list of boxes shown
    // by the program itself.
    dialogs.chosen = scratch + "/kite.png";
    KDImage* picture = KDImage::createFilled(60, 40, kRed);
    ASSERT_TRUE(PlatformFunctions::writePng(dialogs.chosen, picture->getData(), 60, 40));
    picture->release();
    open();
    KDCharacterEditor* shown = editor();
    ASSERT_NE(shown, nullptr);
    ASSERT_TRUE(shown->getButtonByTag(KDCharacterEditor::PICTURE_FILE_TAG)->enabled);
    const size_t dialogsBefore = openDialogs.size();
    tapButton(shown, KDCharacterEditor::PICTURE_FILE_TAG);
    EXPECT_NE(shown->busyDialog, nullptr);
    // Both conditions are needed: the picture has to be there and the busy box has to be gone
    // before the buffers and buttons are checked.
    ASSERT_TRUE(testing_support::stepFramesUntil([shown] { return shown->getImageSprite() && !shown->busyDialog; }));
    EXPECT_EQ(dialogs.openFolders.size(), 1u);   // no question before the first picture
    EXPECT_EQ(openDialogs.size(), dialogsBefore);
    EXPECT_EQ(shown->getPickedImagePath(), dialogs.chosen);
    EXPECT_EQ(shown->getEditedImage()->getWidth(), 60);
    EXPECT_EQ(shown->getOriginalImage()->getHeight(), 40);
    EXPECT_TRUE(shown->isModified());
    EXPECT_TRUE(shown->getButtonByTag(KDCharacterEditor::OK_TAG)->enabled);
    // An early learner is shown the flip button a moment later.
    ASSERT_TRUE(testing_support::stepFramesUntil([shown] { return shown->getHintFrame()->isVisible(); }));

    tapButton(shown, KDCharacterEditor::OK_TAG);
    ASSERT_TRUE(testing_support::stepFramesUntil([] { return running<CharacterEditorScene>() == nullptr; }));
    EXPECT_TRUE(pose->exists());
    EXPECT_TRUE(KDFileUtils::isFileExist(pose->getOwnImagePath()));
}

TEST_F(KDCharacterEditorTest, ReplacingAPictureAsksFirstAndAnUnreadableFileKeepsTheOldOne) {
    addPictured(40, 30, 5, kRed);
    dialogs.chosen = scratch + "/broken.png";
    // The name ends in .png but the content is plain text, so the choice succeeds and only the
    // reading fails.
    testing_support::writeFile(dialogs.chosen, "not a picture");
    open();
    KDCharacterEditor* shown = editor();
    ASSERT_NE(shown, nullptr);
    const size_t dialogsBefore = openDialogs.size();

    // "No" only closes the question.
    tapButton(shown, KDCharacterEditor::PICTURE_FILE_TAG);
    ASSERT_EQ(openDialogs.size(), dialogsBefore + 1);
    tapMenuItem(KDCharacterEditor::NO_TAG);
    // Several frames pass so that a file dialog opened late, in spite of "No", would be noticed in
    // openFolders.
    frames(10);
    EXPECT_EQ(openDialogs.size(), dialogsBefore);
    EXPECT_TRUE(dialogs.openFolders.empty());

    // "Yes" opens the file dialog; the file cannot be read, so the picture and both buffers stay and the
    // tools still work on them.
    tapButton(shown, KDCharacterEditor::PICTURE_FILE_TAG);
    tapMenuItem(KDCharacterEditor::YES_TAG);
    // The waits must come in this order: before the file dialog has opened there may be no busy
    // box yet, and the second condition alone could hold too early.
    ASSERT_TRUE(testing_support::stepFramesUntil([this] { return !dialogs.openFolders.empty(); }));
    ASSERT_TRUE(testing_support::stepFramesUntil([shown] { return !shown->busyDialog; }));
    frames(10);
    EXPECT_EQ(shown->busyDialog, nullptr);
    EXPECT_EQ(openDialogs.size(), dialogsBefore);
    ASSERT_NE(shown->getImageSprite(), nullptr);
    ASSERT_NE(shown->getOriginalImage(), nullptr);
    EXPECT_EQ(shown->getEditedImage()->getWidth(), 40);
    // Checked before the strokes below, which change pixels themselves.
    EXPECT_FALSE(shown->isModified());
    tapButton(shown, KDCharacterEditor::ERASER_TAG);
    // The eraser needs the edited buffer, and the pen must bring the red back at the same spot, so
    // the final colour shows that the tools still have a picture to work on.
    stroke(shown, 20, 15, 20, 15);
    tapButton(shown, KDCharacterEditor::MAGIC_PEN_TAG);
    stroke(shown, 20, 15, 20, 15);
    EXPECT_EQ(shown->getEditedImage()->getPixel(20, 15), kRed);
}

TEST_F(KDCharacterEditorTest, NoOnTheDeleteQuestionKeepsThePoseAndClosesTheQuestion) {
    addPictured(20, 20, 0, kRed);
    addPictured(20, 20, 0, kRed);
    open();
    KDCharacterEditor* shown = editor();
    ASSERT_NE(shown, nullptr);
    ASSERT_TRUE(shown->getButtonByTag(KDCharacterEditor::DELETE_TAG)->enabled);
    const size_t dialogsBefore = openDialogs.size();
    tapButton(shown, KDCharacterEditor::DELETE_TAG);
    ASSERT_EQ(openDialogs.size(), dialogsBefore + 1);
    tapMenuItem(KDCharacterEditor::NO_TAG);
    frames(2);
    // The question is gone and both poses remain, so "No" has closed the box without deleting.
    EXPECT_EQ(openDialogs.size(), dialogsBefore);
    EXPECT_EQ(character->poses.size(), 2u);
}

namespace {

// Searches depth first: a child is compared before its own children, and the first match in child
// order wins. The starting node itself is not compared, and a null start gives null.
engine::Node* findNamed(engine::Node* node, const std::string& name) {
    if (!node) return nullptr;
    for (engine::Node* child : node->getChildren()) {
        if (child->getName() == name) return child;
        if (engine::Node* found = findNamed(child, name)) return found;
    }
    return nullptr;
}

// When the box or its label is missing, the result is a text such as "<no quality>", so the
// comparison fails with a readable message instead of a crash on a null pointer.
std::string boxText(KDDialogBox* dialog, const std::string& name) {
    auto* box = dynamic_cast<KDInputBox*>(findNamed(dialog, name));
    return box && box->textLabel ? box->textLabel->getString() : "<no " + name + ">";
}

}  // namespace

TEST_F(KDCharacterEditorTest, PoseSettingsShowThePoseAndGoIntoItWhenItIsSaved) {
    KDPoseImage* pose = addPictured(40, 30, 5, kRed);
    addPictured(10, 10, 0, kRed);
    // Both values are set before open() because the editor works on its own copy of the settings.
    // canFlipX shows as "left-right" and hit shape 1 as "Circle".
    pose->canFlipX = true;
    pose->setHitShape(1);
    open();
    KDCharacterEditor* shown = editor();
    ASSERT_NE(shown, nullptr);
    tapButton(shown, KDCharacterEditor::SETTINGS_TAG);
    KDDialogBox* dialog = shown->getSettingsDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->modal);
    EXPECT_EQ(boxText(dialog, "auto-rotate"), "left-right");
    EXPECT_EQ(boxText(dialog, "collision-shape"), "Circle");
    EXPECT_EQ(boxText(dialog, "quality"), "1");
    EXPECT_EQ(findNamed(dialog, "resource"), nullptr);   // a student has no Resource row

    // The auto-rotate box lists the three choices; the third is taken.
    engine::Node* rotateBox = findNamed(dialog, "auto-rotate");
    // A node's position is relative to its parent, so the parent converts it to world space. Half
    // the box's width is taken off along x to move the tap along the box.
    input.tap(rotateBox->getParent()->convertToWorldSpace(rotateBox->getPosition() -
                                                           engine::Vec2(rotateBox->getContentSize().width / 2, 0)));
    frames(2);
    // The list is searched for from the running scene, so it does not matter whether it hangs
    // below the dialog. Choices are numbered from 0, which makes "choice-2" the third.
    engine::Node* third = findNamed(engine::Director::getInstance()->getRunningScene(), "choice-2");
    ASSERT_NE(third, nullptr);
    input.tap(third->convertToWorldSpace(engine::Vec2(40, 15)));
    frames(2);
    EXPECT_EQ(boxText(dialog, "auto-rotate"), "don't rotate");

    // OK with what the boxes hold: the flags change, the editor has something to save.
    engine::Node* ok = findNamed(dialog, "ok");
    ASSERT_NE(ok, nullptr);
    input.tap(ok->getParent()->convertToWorldSpace(ok->getPosition()));
    frames(2);
    EXPECT_EQ(shown->getSettingsDialog(), nullptr);
    // "don't rotate" stands for both flags off. "left-right" is canFlipX, and "all around", chosen
    // below, is autoRotate without canFlipX.
    EXPECT_FALSE(shown->getCanFlipX());
    EXPECT_FALSE(shown->getAutoRotate());
    EXPECT_TRUE(shown->isModified());
    EXPECT_TRUE(pose->canFlipX);   // only saving writes the pose

    // The result tells whether a setting changed. A repeated choice gives false, and so does an
    // unknown shape name, which leaves the hit shape at the 4 that "Triangle 3" gave it.
    EXPECT_TRUE(shown->applyPoseSettings("all around", "Triangle 3", "5", nullptr));
    EXPECT_FALSE(shown->applyPoseSettings("all around", "Triangle 3", "3", nullptr));   // nothing more changes
    EXPECT_FALSE(shown->applyPoseSettings("all around", "no such shape", "3", nullptr));
    EXPECT_EQ(shown->getHitShape(), 4);
    EXPECT_FLOAT_EQ(shown->getQuality(), 3.0f);

    // As in the other saving test with two poses, the finished save replaces this editor, so it is
    // held until waitForSave() has returned.
    shown->retain();
    tapButton(shown, KDCharacterEditor::OK_TAG);
    EXPECT_TRUE(waitForSave(shown));
    shown->release();
    frames(1);
    EXPECT_FALSE(pose->canFlipX);
    EXPECT_TRUE(pose->autoRotate);
    EXPECT_EQ(pose->getHitShape(), 4);
    EXPECT_FLOAT_EQ(pose->quality, 3.0f);

    // The editor made again from the saved pose shows what was chosen.
    shown = editor();
    ASSERT_NE(shown, nullptr);
    tapButton(shown, KDCharacterEditor::SETTINGS_TAG);
    dialog = shown->getSettingsDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(boxText(dialog, "auto-rotate"), "all around");
    EXPECT_EQ(boxText(dialog, "collision-shape"), "Triangle 3");
    EXPECT_EQ(boxText(dialog, "quality"), "3");
}

TEST_F(KDCharacterEditorTest, OkInTheSettingsWithoutAChangeLeavesThePoseUnmodified) {
    addPictured(40, 30, 5, kRed);
    addPictured(10, 10, 0, kRed);
    open();
    KDCharacterEditor* shown = editor();
    ASSERT_NE(shown, nullptr);
    tapButton(shown, KDCharacterEditor::SETTINGS_TAG);
    KDDialogBox* dialog = shown->getSettingsDialog();
    ASSERT_NE(dialog, nullptr);
    // These are the texts for a pose whose settings nobody has touched. OK hands the same values
    // back, and that must not count as a change, or leaving would ask about nothing.
    EXPECT_EQ(boxText(dialog, "auto-rotate"), "don't rotate");
    EXPECT_EQ(boxText(dialog, "collision-shape"), "Rectangle");
    engine::Node* ok = findNamed(dialog, "ok");
    ASSERT_NE(ok, nullptr);
    input.tap(ok->getParent()->convertToWorldSpace(ok->getPosition()));
    frames(2);
    EXPECT_EQ(shown->getSettingsDialog(), nullptr);
    EXPECT_FALSE(shown->isModified());
}

TEST_F(KDCharacterEditorTest, TheCameraButtonWithoutACameraSaysSoAndKeepsThePicture) {
    addPictured(40, 30, 5, kRed);
    open();
    KDCharacterEditor* shown = editor();
    ASSERT_NE(shown, nullptr);
    const size_t dialogsBefore = openDialogs.size();
    tapButton(shown, KDCharacterEditor::CAMERA_TAG);
    // The message may take some frames to come, so time is given before the boxes are counted.
    frames(12);
    // No question about replacing the pose: a message that there is no camera.
    ASSERT_EQ(openDialogs.size(), dialogsBefore + 1);
    // A question would have a "Yes" item; its absence tells a plain message from the question
    // about replacing the picture.
    EXPECT_EQ(findTagged(openDialogs.back()->content, KDCharacterEditor::YES_TAG), nullptr);
    EXPECT_NE(shown->primaryDialog, nullptr);
    // No outside program may have been started, and no busy box may stay behind to block the
    // editor.
    EXPECT_TRUE(launcher.ran().empty());
    EXPECT_EQ(shown->busyDialog, nullptr);
    EXPECT_EQ(shown->getEditedImage()->getWidth(), 40);
    EXPECT_FALSE(shown->isModified());
}
