// KDCharacterEditor: the "Pose Settings" dialog. Its values wait in the editor and reach the pose record when
// the pose is saved; a changed resource acts on the pose at once.
#include "asseteditors/KDCharacterEditor.h"
#include "asseteditors/KDPoseSettings.h"
#include "engine/2d/Label.h"
#include "foundation/I18N.h"
#include "foundation/KDLog.h"
#include "model/KDCustomResource.h"
#include "model/KDModelContext.h"
#include "model/KDPoseImage.h"
#include "ui/KDBaseScene.h"
#include "ui/KDButton.h"
#include "ui/KDDialogBox.h"
#include "ui/KDInputBox.h"
#include "ui/KDSettingsDialog.h"

using engine::Size;
using engine::Vec2;

namespace {

constexpr float kLabelX = 80;
constexpr float kBoxRight = 480;
// The middle of the right edge, so a box's x is its right side: the 180-wide boxes run from 300 to
// 480 and the 280-wide resource box from 200 to 480.
const Vec2 kBoxAnchor(1.0f, 0.5f);

// A box that was not made, or has no label, reads as empty text, so the OK handler can pass each
// row through here unchecked.
std::string textOf(const KDInputBox* box) { return box && box->textLabel ? box->textLabel->getString() : ""; }

// A box of fixed answers: a tap lists them instead of opening the keyboard.
KDInputBox* addChoiceRow(KDSettingsDialog& form, const std::string& label, float y, const std::string& name,
                         const std::string& shown, const std::vector<std::string>& choices) {
    form.addLabel(label, Vec2(kLabelX, y));
    KDInputBox* box = form.addInputBox(Size(180, 50), 20, shown, kBoxAnchor, Vec2(kBoxRight, y));
    if (!box) return nullptr;
    box->setName(name);
    // Copied out because the tap comes after showPoseSettings has returned and its local form is
    // gone; a lambda holding the form by reference would dangle.
    KDDialogBox* dialog = form.dialog;
    box->setTapCallback([dialog, box, choices] { KDSettingsDialog::showChoices(dialog, box, choices); });
    return box;
}

}  // namespace

void KDCharacterEditor::showPoseSettings() {
    KDPoseImage* pose = getPose();
    const bool developer = KDModelContext::get().userLevel() == KDUserLevel::Developer;
    // The last argument grows by 60, the step between two rows: the common rows sit at -30, -90
    // and -150, and a developer gets one more at -210.
    KDSettingsDialog form(KDBaseScene::getRunningScene(), Size(600, 370), translate("Pose Settings"),
                          developer ? 270 : 210);
    if (!form.isOpen()) return;
    holdSettingsDialog(form.dialog);
    form.dialog->setName("pose-settings-dialog");
    form.addHelpButton("pose");
    if (form.dialog->helpButton) form.dialog->helpButton->setName("help");

    KDInputBox* rotateBox = addChoiceRow(form, translate("Auto rotate"), -30, "auto-rotate",
                                         KDPoseSettings::autoRotateName(canFlipX, autoRotate),
                                         KDPoseSettings::autoRotateNames());
    KDInputBox* shapeBox = addChoiceRow(form, translate("Collision shape"), -90, "collision-shape",
                                        KDPoseSettings::collisionShapeName(hitShape),
                                        KDPoseSettings::collisionShapeNames());

    form.addLabel(translate("Quality"), Vec2(kLabelX, -150));
    KDInputBox* qualityBox =
        form.addInputBox(Size(180, 50), 20, KDPoseSettings::qualityText(quality), kBoxAnchor, Vec2(kBoxRight, -150));
    if (qualityBox) {
        qualityBox->setName("quality");
        qualityBox->mode = KDKeyboard::NUMBER;
        qualityBox->maxLength = 4;
        qualityBox->setPlaceholder("1");
        // A protected pose locks the quality alone; the choice rows above stay open. Without a
        // pose the box can be edited.
        qualityBox->setEditable(!(pose && pose->isProtected), 255);
        qualityBox->setCallback(
            [qualityBox] { qualityBox->setText(KDPoseSettings::clampQualityText(textOf(qualityBox))); });
    }

    KDInputBox* resourceBox = nullptr;
    if (developer) {
        form.addLabel(translate("Resource"), Vec2(kLabelX, -210));
        resourceBox = form.addInputBox(Size(280, 50), 15, pose ? pose->getResourceName() : "", kBoxAnchor,
                                        Vec2(kBoxRight, -210));
        if (resourceBox) resourceBox->setName("resource");
    }

    // A null resource pointer means the row was not there and leaves the resource alone, while an
    // empty text clears it. The texts are read before the dialog closes, and it closes whatever
    // applyPoseSettings answers.
    form.addOkButton([this, rotateBox, shapeBox, qualityBox, resourceBox](KDButton*) {
        const std::string resource = textOf(resourceBox);
        applyPoseSettings(textOf(rotateBox), textOf(shapeBox), textOf(qualityBox), resourceBox ? &resource : nullptr);
        closeSettingsDialog();
    });
}

// Compares each text with the editor's present value and returns true when at least one differed.
// False means that nothing changed or that the resource name was refused.
bool KDCharacterEditor::applyPoseSettings(const std::string& autoRotateText, const std::string& collisionText,
                                          const std::string& qualityEntered, const std::string* resourceText) {
    KDPoseImage* pose = getPose();
    const bool newResource = pose && resourceText && *resourceText != pose->getResourceName();
    // The name is checked before any value is stored, so an unknown one leaves the quality, the
    // two flags and the shape as they were too.
    if (newResource && !resourceText->empty() && !customResourceExists(*resourceText)) {
        KDLog("KDCharacterEditor: no resource %s", resourceText->c_str());
        tell(translate("There is no resource of that name."));
        return false;
    }

    bool changed = false;
    const float chosenQuality = KDPoseSettings::qualityOf(qualityEntered);
    if (chosenQuality != quality) {
        quality = chosenQuality;
        changed = true;
    }
    bool flips = false;
    bool turns = false;
    // One chosen text carries both flags, which come back through the reference arguments.
    KDPoseSettings::flagsOf(autoRotateText, flips, turns);
    changed = changed || flips != canFlipX || turns != autoRotate;
    canFlipX = flips;
    autoRotate = turns;
    const int shape = KDPoseSettings::collisionShapeOf(collisionText, hitShape);
    changed = changed || shape != hitShape;
    hitShape = shape;

    if (newResource) {
        if (resourceText->empty()) {
            pose->setResource("");
        } else {
            pose->removeFiles();
            if (pose->installResource(*resourceText)) loadPicture(pose->getResourcePath());
        }
        changed = true;
    }
    // With nothing changed the modified mark stays as it was, so confirming an untouched dialog
    // does not by itself call for a save.
    if (!changed) return false;
    setModified(true);
    updateBounds();
    return true;
}
