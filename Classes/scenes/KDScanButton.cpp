#include "scenes/KDScanButton.h"

#include "engine/2d/Sprite.h"
#include "engine/actions/CallFunc.h"
#include "engine/actions/DelayTime.h"
#include "engine/actions/Sequence.h"
#include "foundation/I18N.h"
#include "model/KDImage.h"
#include "model/KDInstance.h"
#include "platform/PlatformFunctions.h"
#include "ui/KDBaseScene.h"
#include "ui/KDButton.h"
#include "ui/KDInputBox.h"


KDButton* KDScanButton::addBeside(KDInputBox* box, KDBaseScene* screen, KDBarcodeDelegate* delegate) {
    if (!box || !box->getParent()) return nullptr;
    engine::Sprite* picture = KDInstance::createSpriteOfImage(
        KDImage::createQRCode("QR", 24, engine::Color4B(0, 0, 0, 255), engine::Color4B(255, 255, 255, 255)));
    if (!picture) return nullptr;
    const float height = box->getContentSize().height;
    KDButton* button = KDButton::createIconButton(picture, height * 0.9f);
    if (!button) return nullptr;
    button->setName("scanCode");
    const engine::Rect frame = box->getBoundingBox();
    button->setPosition(frame.getMaxX() + 10 + height / 2, frame.getMidY());
    button->tapCallback = [screen, delegate](KDButton*) { startScan(screen, delegate); };
    box->getParent()->addChild(button);
    return button;
}

void KDScanButton::startScan(KDBaseScene* screen, KDBarcodeDelegate* delegate) {
    if (!screen || !screen->showBusy(translate("Launching Camera"))) return;
    screen->runAction(engine::Sequence::createWithTwoActions(
        engine::DelayTime::create(0.1f),
        engine::CallFunc::create([delegate] { PlatformFunctions::scanBarcode(delegate); })));
}
