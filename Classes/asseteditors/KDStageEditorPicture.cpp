// KDStageEditor: bringing a picture onto the canvas from the camera or a picture file, and saving: the
// placement goes into the backdrop's record, a newly brought-in picture into its image file (written on a
// worker thread through a temporary file). When the write fails the record and the backdrop's image stay
// as they were, the busy indicator closes, the child is told and OK stays lit.
#include <vector>

#include "asseteditors/KDStageEditor.h"
#include "engine/2d/Sprite.h"
#include "engine/textures/Texture2D.h"
#include "foundation/I18N.h"
#include "foundation/KDColorUtils.h"
#include "foundation/KDFileUtils.h"
#include "foundation/KDLog.h"
#include "model/KDCharacter.h"
#include "model/KDImage.h"
#include "model/KDPoseImage.h"
#include "platform/PlatformFunctions.h"
#include "ui/KDScrollingLayer.h"
#include "ui/KDSpriteUtils.h"

using engine::Size;
using engine::Vec2;

namespace {

// The longest side of a picture brought in, at quality 1: the stage's width.
constexpr float kPictureLimit = 800;

}  // namespace

void KDStageEditor::importImage(float width, float height, int source) {
    KDLog("open_%s=%.0fx%.0f", source == PlatformFunctions::kSourceCamera ? "camera" : "album", width, height);
    pickPicture(source, image != nullptr, static_cast<int>(width), static_cast<int>(height));
}

void KDStageEditor::onCameraImage(const std::string& path, bool autoLevel) {
    hideBusy();
    KDLog("@@@ %s(%s,%d)", "KDStageEditor::onCameraImage", path.c_str(), autoLevel ? 1 : 0);
    // Nothing obtained: the canvas, an unsaved picture and its path stay as they were.
    if (path.empty() || !KDFileUtils::isFileExist(path)) return;
    showBusy(translate("Loading"));
    runAfterDrawing([this, path, autoLevel] { loadPickedImage(path, autoLevel); });
}

void KDStageEditor::loadPickedImage(const std::string& path, bool autoLevel) {
    const bool loaded = loadPicture(path, autoLevel, pickedFromCamera());
    hideBusy();
    if (!loaded) return;
    // Only a picture that came in whole replaces the one whose file a save would write.
    setPickedImagePath(path);
    imageSprite->setRotation(0);
    imageSprite->setFlippedX(false);
    imageSprite->setFlippedY(false);
    setModified(true);
    setPictureReplaced(true);
    setProtected(false);
}

bool KDStageEditor::loadPicture(const std::string& path, bool autoLevel, bool dropCachedTexture) {
    const char* where = "KDStageEditor::onCameraImage_";
    if (path.empty() || !KDFileUtils::isFileExist(path)) {
        KDLog("%s: cannot find %s", where, path.c_str());
        return false;
    }
    const Size limit(kPictureLimit * quality, kPictureLimit * quality);
    KDImage* read = KDImage::readImageFromFile(path, dropCachedTexture, &limit);
    if (!read) {
        KDLog("%s: cannot create an image from %s", where, path.c_str());
        return false;
    }
    if (autoLevel) autoLevelImage(read->getData(), read->getWidth(), read->getHeight());
    engine::Texture2D* texture = read->createTexture();
    if (!texture) {
        KDLog("%s: initWithTexture failed", where);
        read->release();
        return false;
    }
    if (image) image->release();
    image = read;
    imageSprite->setTexture(texture);
    imageSprite->setTextureRect(engine::Rect(0, 0, image->getWidth(), image->getHeight()));
    texture->release();

    const Size& size = imageSprite->getContentSize();
    imageSprite->setPosition(size.width / 2, size.height / 2);
    imageSprite->setLocalZOrder(0);
    const float s = STAGE_SCALE / quality;
    KDScrollingLayer* canvas = getCanvas();
    canvas->minScale = 0.3f / quality;
    canvas->maxScale = 4.0f;
    canvas->contentBounds = engine::Rect(0, CANVAS_HEIGHT, CANVAS_WIDTH, CANVAS_HEIGHT);
    canvas->container->setScale(s);
    canvas->container->setPosition((CANVAS_WIDTH - s * size.width) / 2, (CANVAS_HEIGHT - s * size.height) / 2);
    applyBrightnessShader(imageSprite, brightness);
    return true;
}

void KDStageEditor::writeSave() {
    KDLog("stage_edit_mode=SAVE");
    KDPoseImage* pose = getPose();
    if (!KDFileUtils::createDirectory(pose->getFolder())) {
        KDLog("%s: cannot make %s", "KDStageEditor::writeSave", pose->getFolder().c_str());
    }
    pose->removeTextures();

    // The point of the picture under the canvas centre becomes the anchor, in the picture's unit square.
    KDScrollingLayer* canvas = getCanvas();
    delete pendingRecord;
    pendingRecord = new SaveRecord();
    const Size view = canvas->getContentSize();
    const Vec2 centre = canvas->convertToWorldSpace(Vec2(view.width / 2, view.height / 2));
    const Vec2 onPicture = imageSprite->convertToNodeSpace(centre);
    const Size& size = imageSprite->getContentSize();
    if (size.width > 0 && size.height > 0) {
        pendingRecord->anchor = Vec2(onPicture.x / size.width, onPicture.y / size.height);
    }
    pendingRecord->scale = canvas->container->getScale() / STAGE_SCALE;
    pendingRecord->scroll = canvas->container->getPosition();
    pendingRecord->rotation = imageSprite->getRotation();
    pendingRecord->flippedX = imageSprite->isFlippedX();
    pendingRecord->flippedY = imageSprite->isFlippedY();

    if (getPickedImagePath().empty() || !image) {
        finishSave(true);
        return;
    }
    PictureFile picture{pose->getOwnImagePath(),
                        std::vector<unsigned char>(image->getData(), image->getData() + image->getDataLen()),
                        image->getWidth(), image->getHeight(), true};
    std::vector<PictureFile> pictures;
    pictures.push_back(std::move(picture));
    writePictures(std::move(pictures));
}

bool KDStageEditor::commitSave(bool written) {
    SaveRecord* record = pendingRecord;
    pendingRecord = nullptr;
    if (!written || !record) {
        delete record;
        return false;
    }
    KDPoseImage* pose = getPose();
    // A picture brought in here replaces the resource the backdrop was drawn from.
    if (!getPickedImagePath().empty()) pose->setResource("");
    setPickedImagePath("");
    pose->anchorX = record->anchor.x;
    pose->anchorY = record->anchor.y;
    pose->scale = record->scale;
    pose->scroll = record->scroll;
    pose->canFlipX = true;
    pose->setBrightness(true, brightness);
    pose->rotation = record->rotation;
    pose->editorRotation = record->rotation;
    pose->isFlippedX = record->flippedX;
    pose->isFlippedY = record->flippedY;
    pose->quality = quality;
    delete record;
    pose->updateExists();

    if (engine::Texture2D* texture = pose->loadTexture()) pose->setSize(texture->getContentSize());
    return true;
}
