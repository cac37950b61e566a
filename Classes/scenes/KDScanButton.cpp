#include "scenes/KDScanButton.h"

#include "engine/2d/Sprite.h"
#include "engine/textures/Texture2D.h"
#include "model/KDImage.h"
#include "ui/KDButton.h"
#include "ui/KDInputBox.h"

namespace {

engine::Sprite* createCodeIcon() {
    KDImage* image = KDImage::createQRCode("QR", 24, engine::Color4B(0, 0, 0, 255), engine::Color4B(255, 255, 255, 255));
    if (!image) return nullptr;
    engine::Texture2D* texture = image->createTexture();
    image->release();
    if (!texture) return nullptr;
    engine::Sprite* sprite = engine::Sprite::createWithTexture(texture);
    texture->release();
    return sprite;
}

}  // namespace

KDButton* KDScanButton::addBeside(KDInputBox* box, const std::string& name, std::function<void()> onTap) {
    if (!box || !box->getParent()) return nullptr;
    engine::Sprite* icon = createCodeIcon();
    if (!icon) return nullptr;
    const engine::Rect r = box->getBoundingBox();
    KDButton* button = KDButton::createIconButton(icon, r.size.height * 0.9f);
    if (!button) return nullptr;
    button->setName(name);
    button->setPosition(r.getMaxX() + 10 + r.size.height * 0.5f, r.getMidY());
    button->tapCallback = [onTap = std::move(onTap)](KDButton*) {
        if (onTap) onTap();
    };
    box->getParent()->addChild(button);
    return button;
}
