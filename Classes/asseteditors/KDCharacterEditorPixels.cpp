// KDCharacterEditor: loading the picture, the flips, turns and brightness, the bounds of the opaque pixels
// with the hit-shape outline, and the displayed texture.
#include <cmath>

#include "asseteditors/KDCharacterEditor.h"
#include "engine/2d/DrawNode.h"
#include "engine/2d/Sprite.h"
#include "engine/textures/Texture2D.h"
#include "foundation/KDColorUtils.h"
#include "foundation/KDFileUtils.h"
#include "foundation/KDLog.h"
#include "ui/KDButton.h"
#include "ui/KDScrollingLayer.h"
#include "ui/KDSpriteUtils.h"

using engine::Size;
using engine::Vec2;

namespace {

// The point turned clockwise by `degrees` about the pivot.
Vec2 rotateAround(const Vec2& point, const Vec2& pivot, float degrees) {
    // The formula below turns counterclockwise with y upward, so the angle is taken from 360: for
    // 90 degrees, a point 10 to the right of the pivot ends up 10 below it.
    const float radians = (360.0f - degrees) * static_cast<float>(M_PI) / 180.0f;
    const Vec2 d = point - pivot;
    return pivot + Vec2(d.x * std::cos(radians) - d.y * std::sin(radians),
                        d.x * std::sin(radians) + d.y * std::cos(radians));
}

}  // namespace

// The current edited buffer is released only after the new picture has been read and accepted, so
// a failure leaves it in place.
bool KDCharacterEditor::readPixelsFromFile(const std::string& path, bool dropCachedTexture) {
    const Size limit(CANVAS_WIDTH * quality, CANVAS_HEIGHT * quality);
    KDImage* image = KDImage::readImageFromFile(path, dropCachedTexture, &limit);
    if (!image) {
        KDLog("cannot read pixels from %s", path.c_str());
        return false;
    }
    // The magic pen, magic eraser and brightness use both buffers together, so a picture of
    // another size is refused while an original is present.
    if (originalImage && (image->getWidth() != originalImage->getWidth() ||
                          image->getHeight() != originalImage->getHeight())) {
        KDLog("%s: %s does not match the original's size", "KDCharacterEditor::readPixelsFromFile", path.c_str());
        image->release();
        return false;
    }
    if (editedImage) editedImage->release();
    editedImage = image;
    imageWidth = image->getWidth();
    imageHeight = image->getHeight();
    return true;
}

bool KDCharacterEditor::loadPicture(const std::string& path, bool autoLevel, bool dropCachedTexture) {
    const char* where = "KDCharacterEditor::onCameraImage_";
    if (path.empty() || !KDFileUtils::isFileExist(path)) {
        KDLog("%s: cannot find %s", where, path.c_str());
        return false;
    }
    // An unreadable file leaves the picture on the canvas as it was, both buffers included.
    KDImage* previousOriginal = originalImage;
    // With no original the size check in readPixelsFromFile is skipped, which lets a picture of
    // different dimensions in. The previous one is held aside until the read has succeeded.
    originalImage = nullptr;
    if (!readPixelsFromFile(path, dropCachedTexture)) {
        originalImage = previousOriginal;
        KDLog("%s: readPixelsFromFile failed ", where);
        return false;
    }
    if (previousOriginal) previousOriginal->release();
    // From here on the canvas's sprite no longer matches the buffers: it goes, and with it every tool,
    // until a picture has been built whole.
    if (imageSprite) imageSprite->removeFromParent();
    imageSprite = nullptr;
    // Levelling comes before the copy, so the original holds the levelled colours too and the
    // magic pen paints back matching ones.
    if (autoLevel) autoLevelImage(editedImage->getData(), imageWidth, imageHeight);
    originalImage = editedImage->createCopy();
    if (!originalImage) {
        KDLog("%s: malloc(%d) failed ", where, static_cast<int>(editedImage->getDataLen()));
        return false;
    }
    engine::Texture2D* texture = editedImage->createTexture();
    if (!texture) {
        KDLog("%s: initWithData failed", where);
        return false;
    }
    // The editor owns one reference to the texture it shows and gives up the old one when it takes
    // the new.
    if (imageTexture) imageTexture->release();
    imageTexture = texture;
    const float q = quality;
    KDScrollingLayer* canvas = getCanvas();
    imageSprite = engine::Sprite::createWithTexture(imageTexture);
    imageSprite->setName("canvasPicture");   // window scripts find the picture's box by it
    const Size& size = imageSprite->getContentSize();
    imageSprite->setPosition(size.width / 2, size.height / 2);
    // The container's units are picture pixels, so the limits shrink as quality grows: at quality
    // 2 the scale runs from 0.15 to 2, which looks the same on screen as 0.3 to 4 at quality 1.
    canvas->minScale = 0.3f / q;
    canvas->maxScale = 4.0f / q;
    canvas->contentBounds = engine::Rect(0, CANVAS_HEIGHT * q, CANVAS_WIDTH * q, CANVAS_HEIGHT * q);
    canvas->container->addChild(imageSprite, 0);
    // Centres the picture in the canvas: 400 pixels wide at quality 2 gives (640 - 400) / 4 = 60,
    // the same margin as 200 pixels at quality 1.
    canvas->container->setPosition((CANVAS_WIDTH * q - size.width) / (2 * q),
                                   (CANVAS_HEIGHT * q - size.height) / (2 * q));
    canvas->container->setScale(1 / q);
    updateBounds();
    return true;
}

// Has to be called after each change to the edited buffer, as the sprite shows a texture made from
// a snapshot of it. If no texture can be made, the old one stays on screen.
void KDCharacterEditor::refreshTexture() {
    if (!imageSprite || !editedImage) return;
    engine::Texture2D* texture = editedImage->createTexture();
    if (!texture) return;
    if (imageTexture) imageTexture->release();
    imageTexture = texture;
    imageSprite->setTexture(imageTexture);
    imageSprite->setTextureRect(engine::Rect(0, 0, imageWidth, imageHeight));
}

void KDCharacterEditor::updateBounds() {
    if (!editedImage) return;
    bounds = editedImage->opaqueBounds();
    // Both limits are inclusive, hence the 1: columns 10 to 19 are 10 wide.
    const float width = bounds.maxX - bounds.minX + 1;
    const float height = bounds.maxY - bounds.minY + 1;
    boundsNode->setContentSize(Size(width, height));
    // Rows count downward while node coordinates go up, so y is mirrored: rows 10 to 30 of a
    // picture 100 high have their centre at (200 - 40) / 2 = 80. That point is then turned with
    // the picture.
    const Vec2 centre((bounds.maxX + bounds.minX) / 2, (2 * imageHeight - bounds.maxY - bounds.minY) / 2);
    boundsNode->setPosition(rotateAround(centre, Vec2(imageWidth / 2, imageHeight / 2), rotation));
    boundsNode->setRotation(rotation);
    int kind = hitShape;
    // Shapes 2, 5, 3 and 4 stand for base angles 0, 90, 180 and 270, and the picture's turn is
    // added to choose the one drawn. Shape 4 turned by 180 gives 450, wraps to 90 and is drawn as
    // 5. hitShape itself is not changed.
    if (kind >= 2 && kind <= 5) {
        const float base = kind == 2 ? 0 : kind == 3 ? 180 : kind == 4 ? 270 : 90;
        float a = std::fmod(base + rotation, 360.0f);
        if (a < 0) a += 360;
        kind = a < 90 ? 2 : a < 180 ? 5 : a < 270 ? 3 : 4;
    }
    boundsNode->clear();
    drawShape(boundsNode, kind, width, height);
}

void KDCharacterEditor::flip() {
    if (!imageSprite) return;
    // The flip is left to right as seen on screen. At 90 or 270 degrees the cosine is zero apart
    // from rounding, and the picture's vertical axis lies across the screen, so the other
    // mirroring is used. Both buffers are mirrored to keep their pixels aligned.
    if (std::fabs(std::cos(rotation * static_cast<float>(M_PI) / 180.0f)) >= 1.1920929e-7f) {
        editedImage->mirrorRows();
        originalImage->mirrorRows();
    } else {
        editedImage->mirrorColumns();
        originalImage->mirrorColumns();
    }
    refreshTexture();
    setModified(true);
    updateBounds();
}

// Only the angle changes and the pixels stay as they are, so repeated turns lose nothing. From 270
// the next turn wraps to 0.
void KDCharacterEditor::rotate() {
    if (!imageSprite) return;
    rotation = std::fmod(rotation + 90.0f, 360.0f);
    if (rotation < 0) rotation += 360;
    imageSprite->setRotation(rotation);
    setModified(true);
    updateBounds();
}

// Steps of 0.01 or less are ignored, and the stored value is held between 0.1 and 2. Without a
// picture the value is still remembered.
void KDCharacterEditor::setBrightness(float value) {
    if (std::fabs(brightness - value) <= 0.01f) return;
    brightness = std::min(std::max(0.1f, value), 2.0f);
    if (!imageSprite) return;
    // Computed from the original each time, so moving the bar back and forth does not add up
    // rounding or clipping losses.
    editedImage->applyBrightness(*originalImage, brightness);
    refreshTexture();
    setModified(true);
}

Vec2 KDCharacterEditor::canvasToImagePoint(const Vec2& point) const {
    Vec2 inContainer = getCanvas()->container->convertToNodeSpace(getContentNode()->convertToWorldSpace(point));
    if (rotation != 0) {
        // Turning by the rest of the full circle undoes the picture's clockwise turn. Unlike
        // touchToPixel, the result keeps y upward and may lie outside the picture.
        inContainer = rotateAround(inContainer, Vec2(imageWidth / 2, imageHeight / 2), 360.0f - rotation);
    }
    return inContainer;
}

// Gives the upright box around the turned bounds: 40 by 20 at 90 degrees becomes 20 by 40.
// Absolute values are needed because sine and cosine change sign with the quadrant.
Size KDCharacterEditor::getRotatedBoundsSize() const {
    const float w = bounds.maxX - bounds.minX + 1;
    const float h = bounds.maxY - bounds.minY + 1;
    const float a = (360.0f - (imageSprite ? imageSprite->getRotation() : 0.0f)) * static_cast<float>(M_PI) / 180.0f;
    return Size(std::fabs(std::cos(a) * w) + std::fabs(std::sin(a) * h),
                std::fabs(std::cos(a) * h) + std::fabs(std::sin(a) * w));
}
