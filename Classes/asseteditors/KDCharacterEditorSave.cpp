// KDCharacterEditor: saving the edited picture into the pose's files ("image.png" as shown in the program,
// "edited.png" and "original.png" for editing again) and, once every file is written, into its record.
// Every write is checked: when one fails the record and the pose's image stay as they were, the busy
// indicator closes, the child is told and the OK button stays available for another try.
#include <algorithm>
#include <cmath>
#include <vector>

#include "asseteditors/KDCharacterEditor.h"
#include "engine/2d/DrawNode.h"
#include "engine/2d/Sprite.h"
#include "engine/base/Director.h"
#include "engine/base/Scheduler.h"
#include "foundation/I18N.h"
#include "foundation/KDFileUtils.h"
#include "foundation/KDLog.h"
#include "model/KDCharacter.h"
#include "model/KDModelContext.h"
#include "model/KDPoseImage.h"
#include "platform/PlatformFunctions.h"
#include "ui/KDScrollingLayer.h"

using engine::Size;
using engine::Vec2;

bool KDCharacterEditor::save() {
    if (!imageSprite || pendingSaves > 0 || !modified) return false;
    setModified(false);
    showBusy(translate("Saving"));
    pendingSaves = 1;
    saveFailed = false;
    KDEditorTools::runAfterDrawing(this, [this] { renderAndSave(); });
    return true;
}

void KDCharacterEditor::renderAndSave() {
    // Content moved out of the canvas is cut away, except on a side whose edge line crosses the figure.
    const Size view = canvas->getContentSize();
    const Vec2 origin = canvas->getPosition();
    float left = 1e9f, right = -1e9f, bottom = 1e9f, top = -1e9f;
    for (const Vec2& corner : {origin, origin + Vec2(view.width, 0), origin + Vec2(0, view.height),
                               origin + Vec2(view.width, view.height)}) {
        const Vec2 p = canvasToImagePoint(corner);
        left = std::min(left, p.x);
        right = std::max(right, p.x);
        bottom = std::min(bottom, p.y);
        top = std::max(top, p.y);
    }
    if (editedImage->clearBeyondView(static_cast<int>(left), static_cast<int>(bottom), static_cast<int>(right),
                                     static_cast<int>(top))) {
        refreshTexture();
        updateBounds();
    }

    delete pendingRecord;
    pendingRecord = new SaveRecord();
    pendingRecord->scale = canvas->container->getScale();
    pendingRecord->scroll = canvas->container->getPosition();
    if (!KDFileUtils::createDirectory(pose->getFolder())) {
        KDLog("%s: cannot make %s", "KDCharacterEditor::renderAndSave", pose->getFolder().c_str());
    }

    if (KDModelContext::get().userLevel() == KDUserLevel::Developer && !pose->getResourceName().empty()) {
        pendingSaves = 1;
        pendingRecord->width = imageWidth;
        pendingRecord->height = imageHeight;
        retain();
        engine::Director::getInstance()->getScheduler()->performFunctionInCocosThread([this] {
            onSaveStepFinished(true);
            release();
        });
        return;
    }

    pendingSaves = 0;
    const float s = canvas->container->getScale() * quality;

    // "image.png" is encoded and re-compressed on a worker, which renames it into place when whole.
    pendingSaves += 1;
    KDImage* shown = editedImage->createPoseImage(bounds, static_cast<int>(rotation), s);
    if (!shown) {
        KDLog("%s: cannot render %s", "KDCharacterEditor::renderAndSave", pose->getOwnImagePath().c_str());
        onSaveStepFinished(false);
    } else {
        std::vector<unsigned char> pixels(shown->getData(), shown->getData() + shown->getDataLen());
        const int width = shown->getWidth();
        const int height = shown->getHeight();
        shown->release();
        KDEditorTools::writePictureInBackground(this, pose->getOwnImagePath(), std::move(pixels), width, height,
                                                [this](bool written) { onPoseImageWritten(written); });
    }

    pendingSaves += 1;
    const bool editedWritten = PlatformFunctions::writePng(pose->getEditedPath(), editedImage->getData(), imageWidth,
                                                           imageHeight);
    retain();
    engine::Director::getInstance()->getScheduler()->performFunctionInCocosThread([this, editedWritten] {
        onSaveStepFinished(editedWritten);
        release();
    });

    pendingSaves += 1;
    onSaveStepFinished(PlatformFunctions::writePng(pose->getOriginalPath(), originalImage->getData(), imageWidth,
                                                   imageHeight));

    // The point under the canvas centre becomes the anchor, in the turned picture's unit square.
    const Vec2 centre = canvas->convertToWorldSpace(Vec2(view.width / 2, view.height / 2));
    const Size box = boundsNode->getContentSize();
    Vec2 anchor = boundsNode->convertToNodeSpace(centre) + Vec2(box.width / 2, box.height / 2);
    anchor = Vec2(anchor.x / box.width, anchor.y / box.height);
    const float radians = -rotation * static_cast<float>(M_PI) / 180.0f;
    const Vec2 d = anchor - Vec2(0.5f, 0.5f);
    pendingRecord->anchor = Vec2(0.5f, 0.5f) + Vec2(d.x * std::cos(radians) - d.y * std::sin(radians),
                                                    d.x * std::sin(radians) + d.y * std::cos(radians));
    pendingRecord->width = imageWidth;
    pendingRecord->height = imageHeight;
}

void KDCharacterEditor::onPoseImageWritten(bool written) {
    if (!written) KDLog("%s: cannot store %s", "KDCharacterEditor::savePoseThread", pose->getOwnImagePath().c_str());
    onSaveStepFinished(written);
}

void KDCharacterEditor::onSaveStepFinished(bool succeeded) {
    if (!succeeded) saveFailed = true;
    pendingSaves -= 1;
    if (pendingSaves > 0) return;
    onSaveFinished();
}

void KDCharacterEditor::onSaveFinished() {
    SaveRecord* record = pendingRecord;
    pendingRecord = nullptr;
    if (saveFailed || !record) {
        delete record;
        hideBusy();
        setModified(true);
        KDEditorTools::showSaveFailed(this);
        return;
    }
    // A picture brought in here replaces the resource the pose was drawn from.
    if (!pickedImagePath.empty()) pose->setResource("");
    pose->anchorX = record->anchor.x;
    pose->anchorY = record->anchor.y;
    pose->setSize(Size(record->width, record->height));
    pose->scale = record->scale;
    pose->scroll = record->scroll;
    pose->setBrightness(false, brightness);
    pose->rotation = 0;
    pose->editorRotation = rotation;
    pose->canFlipX = canFlipX;
    pose->autoRotate = autoRotate;
    if (hitShape < 6) pose->setHitShape(hitShape);
    pose->quality = quality;
    delete record;
    pose->updateExists();

    pose->removeTextures();
    pose->loadTexture();
    KDEditorTools::applySavedPose(character, pose, imageUnchanged);
    hideBusy();
    // The host's reaction may replace this editor: nothing of it is touched afterwards.
    std::function<void()> callback = savedCallback;
    if (callback) callback();
}
