/*
 * Puts a scan button beside a text box and runs the scan it asks for. The overload taking a screen
 * only wraps startScan in a callback and leaves the building to the other one.
 */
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

KDButton* KDScanButton::addBeside(KDInputBox* box, const std::string& name, std::function<void()> onTap) {
    if (!box || !box->getParent()) return nullptr;
    engine::Sprite* icon = KDInstance::createSpriteOfImage(
        KDImage::createQRCode("QR", 24, engine::Color4B(0, 0, 0, 255), engine::Color4B(255, 255, 255, 255)));
    if (!icon) return nullptr;
    // The bounding box is in the coordinates of the box's parent, so the button must be added to
    // that same parent. A box 40 high ending at x 300 puts the button at x 300 + 10 + 20 = 330.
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

KDButton* KDScanButton::addBeside(KDInputBox* box, const std::string& name, KDBaseScene* screen,
                                  KDBarcodeDelegate* delegate) {
    return addBeside(box, name, [screen, delegate] { startScan(screen, delegate); });
}

void KDScanButton::startScan(KDBaseScene* screen, KDBarcodeDelegate* delegate) {
    if (!screen || !screen->showBusy(translate("Launching Camera"))) return;
    // The delay lets the busy box be drawn before the platform is called. The delegate is a bare
    // pointer and must still exist then.
    screen->runAction(engine::Sequence::createWithTwoActions(
        engine::DelayTime::create(0.1f),
        engine::CallFunc::create([delegate] { PlatformFunctions::scanBarcode(delegate); })));
}
