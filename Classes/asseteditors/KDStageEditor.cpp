/*
 * Builds the backdrop page, restores the stored placement and turns tool taps and dialog entries
 * into changes of the picture. Position and zoom live on the canvas container, while turn, flips
 * and brightness live on imageSprite. setup() must come first, as the tools act on the panels,
 * canvas and sprite it creates. Edits take effect on the canvas at once and mark the editor
 * modified; the pose settings go through applySettings() when the dialog is confirmed.
 */
#include "asseteditors/KDStageEditor.h"

#include <algorithm>
#include <cmath>

#include "asseteditors/KDPoseSettings.h"
#include "engine/2d/Label.h"
#include "engine/2d/Sprite.h"
#include "foundation/I18N.h"
#include "foundation/KDFileUtils.h"
#include "foundation/KDLog.h"
#include "model/KDCharacter.h"
#include "model/KDCustomResource.h"
#include "model/KDImage.h"
#include "model/KDModelContext.h"
#include "model/KDPoseImage.h"
#include "platform/PlatformFunctions.h"
#include "ui/KDBaseScene.h"
#include "ui/KDButton.h"
#include "ui/KDDialogBox.h"
#include "ui/KDInputBox.h"
#include "ui/KDScrollingLayer.h"
#include "ui/KDSeekBar.h"
#include "ui/KDSettingsDialog.h"
#include "ui/KDSpriteUtils.h"

using engine::Color3B;
using engine::Node;
using engine::Size;
using engine::Vec2;

namespace {

constexpr float kContentHeight = KDStageEditor::CANVAS_HEIGHT + 44;
constexpr float kContentLeft = 70;

}  // namespace

KDStageEditor* KDStageEditor::create(KDCharacter* stage, KDPoseImage* backdrop) {
    auto* editor = new KDStageEditor(stage, backdrop);
    // Until autorelease() is called nothing else holds the editor, so a failed init() has to
    // delete it directly.
    if (!editor->init()) {
        delete editor;
        return nullptr;
    }
    editor->autorelease();
    return editor;
}

KDStageEditor::KDStageEditor(KDCharacter* stage, KDPoseImage* backdrop) : KDPictureEditor(stage, backdrop) {}

KDStageEditor::~KDStageEditor() {
    if (imageSprite) imageSprite->removeFromParent();
    if (image) image->release();
    delete pendingRecord;
}

// Builds the page in a fixed order: the canvas and panels first, since placeControls() positions
// them, then the sprite, which has to be in the container before a picture is loaded and its
// stored placement applied.
void KDStageEditor::setup(Node* frame, Node* content, const Size& size) {
    KDPoseImage* pose = getPose();
    const bool locked = pose && pose->isProtected;
    addCommonControls(frame, content, size, Size(CANVAS_WIDTH, kContentHeight), Vec2(0.0f, 0.5f), CANVAS_HEIGHT,
                      pose && !locked);
    KDScrollingLayer* canvas = getCanvas();
    canvas->contentBounds = engine::Rect(0, 0, CANVAS_WIDTH, CANVAS_HEIGHT);

    addSettingsButton();

    picturePanel = addPanel(Size(180, 110), "Choose a picture", 14, Vec2(90, 100));
    addToolButton(picturePanel, "program_icon_camera.png", CAMERA_TAG, 70, Vec2(45, 40));
    addToolButton(picturePanel, "program_icon_picture.png", PICTURE_FILE_TAG, 70, Vec2(135, 40));

    toolsPanel = addPanel(Size(180, 130), "Tools", 14, Vec2(90, 120));
    const std::pair<const char*, int> tools[] = {
        {"program_icon_move.png", MOVE_TAG},
        {"program_icon_flip.png", FLIP_TAG},
        {"program_icon_rotate.png", ROTATE_TAG}};
    for (int i = 0; i < 3; ++i) {
        // Columns are 60 apart, so the three tools sit in one row at x = 30, 90 and 150 across the
        // 180 wide panel; a fourth would start a row 60 higher.
        addToolButton(toolsPanel, tools[i].first, tools[i].second, 56, Vec2((i % 3) * 60 + 30, (i / 3) * 60 + 70));
    }
    addBrightnessBar(toolsPanel, Vec2(90, 20));

    placeControls(size);
    setProtected(locked);
    setModified(false);

    imageSprite = engine::Sprite::create();
    imageSprite->setName("canvasPicture");   // window scripts find the picture's box by it
    canvas->container->addChild(imageSprite, 0);

    if (pose && pose->exists()) {
        // Stored values are forced into the ranges the editor works with: a brightness of 3
        // becomes 2, and a quality of 0 becomes 1.
        brightness = std::min(std::max(pose->brightness, 0.1f), 2.0f);
        quality = std::min(std::max(pose->quality, 1.0f), 3.0f);
        getBrightnessBar()->setValue(brightness);
        // The original picture is preferred; the pose's image file serves when no original was
        // kept.
        std::string path = pose->getOriginalPath();
        if (!KDFileUtils::isFileExist(path)) path = pose->getImagePath();
        // The placement is applied after loading because loadPicture() fits and centres the
        // picture and would overwrite it. If neither file can be read, the sprite keeps its
        // defaults.
        if (loadPicture(path)) {
            imageSprite->setRotation(pose->rotation);
            imageSprite->setFlippedX(pose->isFlippedX);
            imageSprite->setFlippedY(pose->isFlippedY);
            // The record holds the scale for the full stage, the canvas shows it at STAGE_SCALE: a
            // stored 1 gives a container scale of 0.64.
            canvas->container->setScale(pose->scale * STAGE_SCALE);
            canvas->container->setPosition(pose->scroll);
        }
    }
    selectMove();
}

// Arranges the controls for a page size. The content node is moved first, since its bounding box
// then gives the edges that the panels are aligned to.
void KDStageEditor::placeControls(const Size& size) {
    const float W = size.width;
    const float H = size.height;
    Node* contentNode = getContentNode();
    contentNode->setPosition(kContentLeft, H / 2);
    const float right = contentNode->getBoundingBox().getMaxX();
    const float top = contentNode->getBoundingBox().getMaxY();
    // Centres the panels in the space between the canvas and the page's right edge: with the
    // canvas ending at 600 on a page 800 wide, they are centred on 700.
    const float panelX = (right + W) / 2;
    placeOkAndDelete(size, Vec2(panelX, 50 / 2 + 10));
    picturePanel->setPosition(panelX, top - 30);
    toolsPanel->setPosition(panelX, top - 150);
}

void KDStageEditor::setProtected(bool isProtected) {
    setToolsEnabled({CAMERA_TAG, PICTURE_FILE_TAG, FLIP_TAG}, !isProtected);
}

// Also the last step of setup(), so a new page starts with the picture ready to be dragged and
// zoomed.
void KDStageEditor::selectMove() {
    KDLog("stage_edit_mode=MOVE");
    showToolSelected(MOVE_TAG, true);
    KDScrollingLayer* canvas = getCanvas();
    canvas->scrollsHorizontally = true;
    canvas->scrollsVertically = true;
    canvas->setZoomable(true);
}

void KDStageEditor::onToolTapped(int tag) {
    // The picture is requested at the frame's size times the quality; without a frame layer, 800 x
    // 431 is assumed, so quality 2 asks for 1600 x 862.
    const Size frame = getFrameLayer() ? getFrameLayer()->getContentSize() : Size(800, 431);
    switch (tag) {
        case CAMERA_TAG:
            importImage(frame.width * quality, frame.height * quality, PlatformFunctions::kSourceCamera);
            break;
        case PICTURE_FILE_TAG:
            importImage(frame.width * quality, frame.height * quality, PlatformFunctions::kSourcePictureFile);
            break;
        case MOVE_TAG: selectMove(); break;
        case FLIP_TAG: flip(); break;
        case ROTATE_TAG: rotate(); break;
        case SETTINGS_TAG: showSettings(); break;
        default: break;
    }
}

// Mirrors the picture left to right as seen on screen, whatever its turn. A sprite's flips apply
// before its rotation, so after a quarter turn its own vertical axis lies across the screen and
// the Y flip is the one to change.
void KDStageEditor::flip() {
    KDLog("stage_edit_mode=FLIP");
    const float radians = imageSprite->getRotation() * static_cast<float>(M_PI) / 180.0f;
    // The cosine of 90 or 270 degrees does not come out as exactly 0 in float arithmetic, so it is
    // compared with a tiny threshold. At 0 and 180 degrees its size is 1 and the X flip is used.
    if (std::fabs(std::cos(radians)) >= 1.1920929e-07f) {
        imageSprite->setFlippedX(!imageSprite->isFlippedX());
    } else {
        imageSprite->setFlippedY(!imageSprite->isFlippedY());
    }
    setModified(true);
}

void KDStageEditor::rotate() {
    KDLog("stage_edit_mode=ROTATE");
    // The remainder keeps the angle below 360: 270 + 90 becomes 0. The cast drops any fraction, so
    // 45.5 turns into 135.
    imageSprite->setRotation(static_cast<float>((static_cast<int>(imageSprite->getRotation()) + 90) % 360));
    setModified(true);
}

void KDStageEditor::setBrightness(float value) {
    // The limits match those setup() applies to a stored brightness, so an edited value comes back
    // unchanged when the backdrop is opened again.
    brightness = std::min(std::max(value, 0.1f), 2.0f);
    if (imageSprite) imageSprite->setBrightness(brightness);
    setModified(true);
}

// False while there is a sprite leaves the touch to the canvas, which does the dragging and
// zooming.
bool KDStageEditor::onScrollingLayerTouchBegan(KDScrollingLayer*, engine::Touch*) { return imageSprite == nullptr; }

bool KDStageEditor::onScrollingLayerTouchMoved(KDScrollingLayer*, engine::Touch*) { return imageSprite == nullptr; }

bool KDStageEditor::onScrollingLayerTouchEnded(KDScrollingLayer*, engine::Touch*) {
    if (imageSprite) setModified(true);
    return true;
}

void KDStageEditor::showSettings() {
    KDBaseScene* scene = KDBaseScene::getRunningScene();
    const bool developer = KDModelContext::get().userLevel() == KDUserLevel::Developer;
    // Developers get a second row for the resource, placed 60 lower at -90, and the last argument
    // grows by the same 60.
    KDSettingsDialog form(scene, Size(600, 240), translate("Pose Settings"), developer ? 150 : 90);
    if (!form.isOpen()) return;
    // The dialog stays open after this method has returned and form is gone, so the callbacks
    // below capture the input boxes and this, but not form.
    holdSettingsDialog(form.dialog);
    KDPoseImage* pose = getPose();
    form.addHelpButton("pose-backdrop");
    form.dialog->setName("pose-settings-dialog");
    if (form.dialog->helpButton) form.dialog->helpButton->setName("help");
    const bool locked = pose && pose->isProtected;
    form.addLabel(translate("Quality"), Vec2(80, -30));
    KDInputBox* qualityBox =
        form.addInputBox(Size(180, 50), 20, KDPoseSettings::qualityText(quality), Vec2(1.0f, 0.5f), Vec2(480, -30));
    if (qualityBox) {
        qualityBox->mode = KDKeyboard::NUMBER;
        qualityBox->setName("quality");
        qualityBox->maxLength = 4;
        qualityBox->setPlaceholder("1");
        qualityBox->setEditable(!locked, 255);
        qualityBox->setName("quality");
        qualityBox->setCallback(
            [qualityBox] { qualityBox->setText(KDPoseSettings::clampQualityText(qualityBox->textLabel->getString())); });
    }
    KDInputBox* resourceBox = nullptr;
    if (developer) {
        form.addLabel(translate("Resource"), Vec2(80, -90));
        resourceBox = form.addInputBox(Size(280, 50), 15, pose ? pose->getResourceName() : "", Vec2(1.0f, 0.5f),
                                        Vec2(480, -90));
    }
    form.addOkButton([this, qualityBox, resourceBox](KDButton*) {
        const std::string qualityEntered =
            qualityBox && qualityBox->textLabel ? qualityBox->textLabel->getString() : "";
        std::string resourceEntered;
        if (resourceBox && resourceBox->textLabel) resourceEntered = resourceBox->textLabel->getString();
        // Null tells applySettings() that no resource field was offered, which leaves the resource
        // alone; a pointer to an empty text means the field was cleared.
        applySettings(qualityEntered, resourceBox ? &resourceEntered : nullptr);
        closeSettingsDialog();
    });
}

// Checks the resource name before anything is assigned, so a refused name leaves quality and pose
// as they were. A name equal to the current one is not looked up again.
void KDStageEditor::applySettings(const std::string& qualityEntered, const std::string* resourceEntered) {
    KDPoseImage* pose = getPose();
    if (pose && resourceEntered && !resourceEntered->empty() && *resourceEntered != pose->getResourceName() &&
        !customResourceExists(*resourceEntered)) {
        KDLog("KDStageEditor: no resource %s", resourceEntered->c_str());
        tell(translate("There is no resource of that name."));
        return;
    }
    const float chosen = KDPoseSettings::qualityOf(qualityEntered);
    // Confirming the dialog without a different value does not mark the editor modified.
    bool changed = chosen != quality;
    quality = chosen;
    if (pose && resourceEntered && *resourceEntered != pose->getResourceName()) {
        if (resourceEntered->empty()) {
            // Clearing the name only detaches the resource: the pose's files are kept and the
            // canvas goes on showing the same picture.
            pose->setResource("");
        } else {
            pose->removeFiles();
            if (pose->installResource(*resourceEntered)) loadPicture(pose->getResourcePath());
        }
        changed = true;
    }
    if (changed) setModified(true);
}
