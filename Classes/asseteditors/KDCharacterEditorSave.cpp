// KDCharacterEditor: saving the edited picture into the pose's files ("image.png" as shown in the program,
// "edited.png" and "original.png" for editing again) and, once all three are written, into its record.
// The three are written as one set: when one cannot be written none is replaced, the record and the
// pose's image stay as they were, the busy indicator closes, the child is told and the OK button stays
// available for another try.
#include <algorithm>
#include <cmath>
#include <vector>

#include "asseteditors/KDCharacterEditor.h"
#include "engine/2d/DrawNode.h"
#include "engine/2d/Sprite.h"
#include "engine/base/Director.h"
#include "engine/base/Scheduler.h"
#include "foundation/KDFileUtils.h"
#include "foundation/KDLog.h"
#include "model/KDCharacter.h"
#include "model/KDModelContext.h"
#include "model/KDPoseImage.h"
#include "ui/KDScrollingLayer.h"

using engine::Size;
using engine::Vec2;

void KDCharacterEditor::writeSave() {
    KDPoseImage* pose = getPose();
    KDScrollingLayer* canvas = getCanvas();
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
    pendingRecord->width = imageWidth;
    pendingRecord->height = imageHeight;
    if (!KDFileUtils::createDirectory(pose->getFolder())) {
        KDLog("%s: cannot make %s", "KDCharacterEditor::writeSave", pose->getFolder().c_str());
    }

    if (KDModelContext::get().userLevel() == KDUserLevel::Developer && !pose->getResourceName().empty()) {
        retain();
        engine::Director::getInstance()->getScheduler()->performFunctionInCocosThread([this] {
            finishSave(true);
            release();
        });
        return;
    }

    // The point under the canvas centre becomes the anchor, in the turned picture's unit square.
    const Vec2 centre = canvas->convertToWorldSpace(Vec2(view.width / 2, view.height / 2));
    const Size box = boundsNode->getContentSize();
    Vec2 anchor = boundsNode->convertToNodeSpace(centre) + Vec2(box.width / 2, box.height / 2);
    anchor = Vec2(anchor.x / box.width, anchor.y / box.height);
    const float radians = -rotation * static_cast<float>(M_PI) / 180.0f;
    const Vec2 d = anchor - Vec2(0.5f, 0.5f);
    pendingRecord->anchor = Vec2(0.5f, 0.5f) + Vec2(d.x * std::cos(radians) - d.y * std::sin(radians),
                                                    d.x * std::sin(radians) + d.y * std::cos(radians));

    // "image.png": the opaque bounds, turned and scaled, re-compressed with a palette.
    KDImage* shown = editedImage->createPoseImage(bounds, static_cast<int>(rotation),
                                                  canvas->container->getScale() * quality);
    if (!shown) {
        KDLog("%s: cannot render %s", "KDCharacterEditor::writeSave", pose->getOwnImagePath().c_str());
        finishSave(false);
        return;
    }
    std::vector<PictureFile> pictures(3);
    pictures[0] = {pose->getOwnImagePath(),
                   std::vector<unsigned char>(shown->getData(), shown->getData() + shown->getDataLen()),
                   shown->getWidth(), shown->getHeight(), true};
    shown->release();
    pictures[1] = {pose->getEditedPath(),
                   std::vector<unsigned char>(editedImage->getData(), editedImage->getData() + editedImage->getDataLen()),
                   imageWidth, imageHeight, false};
    pictures[2] = {pose->getOriginalPath(),
                   std::vector<unsigned char>(originalImage->getData(),
                                              originalImage->getData() + originalImage->getDataLen()),
                   imageWidth, imageHeight, false};
    writePictures(std::move(pictures));
}

bool KDCharacterEditor::commitSave(bool written) {
    SaveRecord* record = pendingRecord;
    pendingRecord = nullptr;
    if (!written || !record) {
        delete record;
        return false;
    }
    KDPoseImage* pose = getPose();
    // A picture brought in here replaces the resource the pose was drawn from.
    if (!getPickedImagePath().empty()) pose->setResource("");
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
    return true;
}
