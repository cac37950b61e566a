#include "asseteditors/KDStageEditor.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/2d/Label.h"
#include "engine/2d/Sprite.h"
#include "engine/base/Director.h"
#include "foundation/I18N.h"
#include "foundation/KDFileUtils.h"
#include "foundation/KDLog.h"
#include "foundation/KDTextUtils.h"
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
const Color3B kSelectedToolColor(255, 200, 30);

// The quality a settings text asks for: a number clamped to 1..3, text that is no number reads as 1.
float clampedQuality(const std::string& text) {
    return std::min(std::max(static_cast<float>(std::atof(text.c_str())), 1.0f), 3.0f);
}

std::string qualityText(float quality) {
    char text[32];
    std::snprintf(text, sizeof text, "%f", quality);
    return trimDecimalZeros(text);
}

}  // namespace

KDStageEditor* KDStageEditor::create(KDCharacter* stage, KDPoseImage* backdrop) {
    auto* editor = new KDStageEditor(stage, backdrop);
    if (!editor->init()) {
        delete editor;
        return nullptr;
    }
    editor->autorelease();
    return editor;
}

KDStageEditor::KDStageEditor(KDCharacter* stage, KDPoseImage* backdrop) : character(stage), pose(backdrop) {
    if (pose) pose->retain();
}

KDStageEditor::~KDStageEditor() {
    hideBusy();
    if (imageSprite) imageSprite->removeFromParent();
    if (image) image->release();
    delete pendingRecord;
    if (pose) pose->release();
}

void KDStageEditor::onExit() {
    if (settingsDialog) settingsDialog->close(0);
    settingsDialog = nullptr;
    closeDialog();
    hideBusy();
    CharacterEditorLayer::onExit();
}

KDButton* KDStageEditor::getButtonByTag(int tag) const {
    auto found = buttons.find(tag);
    return found == buttons.end() ? nullptr : found->second;
}

KDButton* KDStageEditor::createToolButton(const std::string& icon, int tag, bool enabled, float size) {
    KDButton* button = KDEditorTools::createToolButton(icon, tag, enabled, size, this);
    buttons[tag] = button;
    return button;
}

void KDStageEditor::setup(Node* frame, Node* content, const Size& size) {
    frameLayer = frame;
    contentLayer = content;
    setContentSize(size);
    const bool locked = pose && pose->isProtected;

    contentNode = Node::create();
    contentNode->setContentSize(Size(CANVAS_WIDTH, kContentHeight));
    contentNode->setAnchorPoint(Vec2(0.0f, 0.5f));
    addChild(contentNode);

    nameBox = KDEditorTools::addNameBox(contentNode, frameLayer, contentLayer, pose, CANVAS_WIDTH, kContentHeight,
                                        pose && !locked, [this] { KDEditorTools::renamePose(pose, nameBox); });

    canvas = KDEditorTools::addCanvas(contentNode, CANVAS_WIDTH, CANVAS_HEIGHT, this);
    canvas->contentBounds = engine::Rect(0, 0, CANVAS_WIDTH, CANVAS_HEIGHT);

    KDButton* ok = KDEditorTools::createOkButton(OK_TAG, this);
    buttons[OK_TAG] = ok;
    addChild(ok);

    if (KDButton* remove = KDEditorTools::createDeleteButton(DELETE_TAG, this)) {
        buttons[DELETE_TAG] = remove;
        addChild(remove);
    }

    Node* gear = Node::create();
    gear->setContentSize(Size(40, 40));
    if (engine::Sprite* blank = createSprite("program_button_blank.png")) {
        blank->setScale(40 / std::max(1.0f, blank->getContentSize().height));
        blank->setColor(Color3B::WHITE);
        blank->setPosition(20, 20);
        gear->addChild(blank);
    }
    if (engine::Sprite* icon = createSprite("program_icon_settings.png")) {
        icon->setScale(20 / std::max(1.0f, icon->getContentSize().height));
        icon->setPosition(20, 22);
        gear->addChild(icon);
    }
    KDButton* settings = KDButton::createAnchored(gear, Vec2(0.5f, 0.5f));
    settings->setTag(SETTINGS_TAG);
    settings->delegate = this;
    buttons[SETTINGS_TAG] = settings;
    addChild(settings);

    picturePanel = Node::create();
    picturePanel->setContentSize(Size(180, 110));
    picturePanel->setAnchorPoint(Vec2(0.5f, 1.0f));
    addChild(picturePanel);
    KDEditorTools::addPanelTitle(picturePanel, translate("Choose a picture"), 14, Vec2(90, 100));
    createToolButton("program_icon_camera.png", CAMERA_TAG, true, 70)->setPosition(45, 40);
    createToolButton("program_icon_picture.png", PICTURE_FILE_TAG, true, 70)->setPosition(135, 40);
    picturePanel->addChild(getButtonByTag(CAMERA_TAG));
    picturePanel->addChild(getButtonByTag(PICTURE_FILE_TAG));

    toolsPanel = Node::create();
    toolsPanel->setContentSize(Size(180, 130));
    toolsPanel->setAnchorPoint(Vec2(0.5f, 1.0f));
    addChild(toolsPanel);
    KDEditorTools::addPanelTitle(toolsPanel, translate("Tools"), 14, Vec2(90, 120));
    const std::pair<const char*, int> tools[] = {
        {"program_icon_move.png", MOVE_TAG},
        {"program_icon_flip.png", FLIP_TAG},
        {"program_icon_rotate.png", ROTATE_TAG}};
    for (int i = 0; i < 3; ++i) {
        KDButton* button = createToolButton(tools[i].first, tools[i].second, true, 56);
        button->setPosition((i % 3) * 60 + 30, (i / 3) * 60 + 70);
        toolsPanel->addChild(button);
    }
    brightnessBar = KDEditorTools::addBrightnessBar(toolsPanel, Vec2(90, 20), [this](float value) { setBrightness(value); });

    placeControls(size);
    setProtected(locked);
    setModified(false);

    imageSprite = engine::Sprite::create();
    canvas->container->addChild(imageSprite, 0);

    if (pose && pose->exists()) {
        brightness = std::min(std::max(pose->brightness, 0.1f), 2.0f);
        quality = std::min(std::max(pose->quality, 1.0f), 3.0f);
        brightnessBar->setValue(brightness);
        std::string path = pose->getOriginalPath();
        if (!KDFileUtils::isFileExist(path)) path = pose->getImagePath();
        if (loadPicture(path)) {
            imageSprite->setRotation(pose->rotation);
            imageSprite->setFlippedX(pose->isFlippedX);
            imageSprite->setFlippedY(pose->isFlippedY);
            canvas->container->setScale(pose->scale * STAGE_SCALE);
            canvas->container->setPosition(pose->scroll);
        }
    }
    selectMove();
}

void KDStageEditor::placeControls(const Size& size) {
    const float W = size.width;
    const float H = size.height;
    contentNode->setPosition(kContentLeft, H / 2);
    const float right = contentNode->getBoundingBox().getMaxX();
    const float top = contentNode->getBoundingBox().getMaxY();
    const float panelX = (right + W) / 2;
    if (KDButton* ok = getButtonByTag(OK_TAG)) ok->setPosition(panelX, 50 / 2 + 10);
    const bool narrow = W <= 800;
    const Vec2 trash(W - (narrow ? 40 : 60), H - (narrow ? 40 : 30));
    if (KDButton* remove = getButtonByTag(DELETE_TAG)) remove->setPosition(trash);
    if (KDButton* settings = getButtonByTag(SETTINGS_TAG)) settings->setPosition(trash.x - 60, trash.y);
    picturePanel->setPosition(panelX, top - 30);
    toolsPanel->setPosition(panelX, top - 150);
}

void KDStageEditor::onResize(const Size& size) {
    setContentSize(size);
    placeControls(size);
}

void KDStageEditor::setDeleteCallback(std::function<void()> callback) {
    setToolButtonEnabled(getButtonByTag(DELETE_TAG), static_cast<bool>(callback));
    deleteCallback = std::move(callback);
}

void KDStageEditor::setModified(bool changed) {
    modified = changed;
    KDEditorTools::setOkButtonEnabled(getButtonByTag(OK_TAG), changed);
}

void KDStageEditor::setProtected(bool isProtected) {
    for (int tag : {CAMERA_TAG, PICTURE_FILE_TAG, FLIP_TAG}) setToolButtonEnabled(getButtonByTag(tag), !isProtected);
    KDEditorTools::setSeekBarEnabled(brightnessBar, !isProtected);
}

void KDStageEditor::selectMove() {
    KDLog("stage_edit_mode=MOVE");
    KDButton* move = getButtonByTag(MOVE_TAG);
    if (move && move->getContent()) move->getContent()->setColor(kSelectedToolColor);
    canvas->scrollsHorizontally = true;
    canvas->scrollsVertically = true;
    canvas->setZoomable(true);
}

void KDStageEditor::onButtonTapped(KDButton* button) {
    if (!button || !button->enabled) return;
    const Size frame = frameLayer ? frameLayer->getContentSize() : Size(800, 431);
    switch (button->getTag()) {
        case CAMERA_TAG:
            importImage(frame.width * quality, frame.height * quality, PlatformFunctions::kSourceCamera);
            break;
        case PICTURE_FILE_TAG:
            importImage(frame.width * quality, frame.height * quality, PlatformFunctions::kSourcePictureFile);
            break;
        case MOVE_TAG: selectMove(); break;
        case FLIP_TAG: flip(); break;
        case ROTATE_TAG: rotate(); break;
        case OK_TAG:
            if (save() && character && character->poses.size() == 1) {
                savedCallback = [] { engine::Director::getInstance()->popScene(); };
            }
            break;
        case SETTINGS_TAG: showSettings(); break;
        case DELETE_TAG: KDEditorTools::askToDeletePose(frameLayer, this); break;
        default: break;
    }
}

void KDStageEditor::flip() {
    KDLog("stage_edit_mode=FLIP");
    const float radians = imageSprite->getRotation() * static_cast<float>(M_PI) / 180.0f;
    if (std::fabs(std::cos(radians)) >= 1.1920929e-07f) {
        imageSprite->setFlippedX(!imageSprite->isFlippedX());
    } else {
        imageSprite->setFlippedY(!imageSprite->isFlippedY());
    }
    setModified(true);
}

void KDStageEditor::rotate() {
    KDLog("stage_edit_mode=ROTATE");
    imageSprite->setRotation(static_cast<float>((static_cast<int>(imageSprite->getRotation()) + 90) % 360));
    setModified(true);
}

void KDStageEditor::setBrightness(float value) {
    brightness = std::min(std::max(value, 0.1f), 2.0f);
    if (imageSprite) imageSprite->setBrightness(brightness);
    setModified(true);
}

bool KDStageEditor::onScrollingLayerTouchBegan(KDScrollingLayer*, engine::Touch*) { return imageSprite == nullptr; }

bool KDStageEditor::onScrollingLayerTouchMoved(KDScrollingLayer*, engine::Touch*) { return imageSprite == nullptr; }

bool KDStageEditor::onScrollingLayerTouchEnded(KDScrollingLayer*, engine::Touch*) {
    if (imageSprite) setModified(true);
    return true;
}

void KDStageEditor::showSettings() {
    KDBaseScene* scene = KDBaseScene::getRunningScene();
    const bool developer = KDModelContext::get().userLevel() == KDUserLevel::Developer;
    KDSettingsDialog form(scene, Size(600, 240), translate("Pose Settings"), developer ? 150 : 90);
    if (!form.isOpen()) return;
    settingsDialog = form.dialog;
    form.addHelpButton("pose-backdrop");
    const bool locked = pose && pose->isProtected;
    form.addLabel(translate("Quality"), Vec2(80, -30));
    KDInputBox* qualityBox =
        form.addInputBox(Size(180, 50), 20, qualityText(quality), Vec2(1.0f, 0.5f), Vec2(480, -30));
    if (qualityBox) {
        qualityBox->maxLength = 4;
        qualityBox->setPlaceholder("1");
        qualityBox->setEditable(!locked, 255);
        qualityBox->setCallback([qualityBox] {
            qualityBox->setText(qualityText(clampedQuality(qualityBox->textLabel->getString())));
        });
    }
    KDInputBox* resourceBox = nullptr;
    if (developer) {
        form.addLabel(translate("Resource"), Vec2(80, -90));
        resourceBox = form.addInputBox(Size(280, 50), 15, pose ? pose->getResourceName() : "", Vec2(1.0f, 0.5f),
                                        Vec2(480, -90));
    }
    settingsDialog->onClose = [this] { settingsDialog = nullptr; };
    form.addOkButton([this, qualityBox, resourceBox](KDButton*) {
        const std::string qualityEntered =
            qualityBox && qualityBox->textLabel ? qualityBox->textLabel->getString() : "";
        std::string resourceEntered;
        if (resourceBox && resourceBox->textLabel) resourceEntered = resourceBox->textLabel->getString();
        applySettings(qualityEntered, resourceBox ? &resourceEntered : nullptr);
        if (settingsDialog) settingsDialog->close(0);
    });
}

void KDStageEditor::applySettings(const std::string& qualityEntered, const std::string* resourceEntered) {
    if (pose && resourceEntered && !resourceEntered->empty() && *resourceEntered != pose->getResourceName() &&
        !customResourceExists(*resourceEntered)) {
        KDLog("KDStageEditor: no resource %s", resourceEntered->c_str());
        showDialog("", translate("There is no resource of that name."), [this](int) { closeDialog(); },
                   {translate("OK")}, 400, 24, 20);
        return;
    }
    const float chosen = clampedQuality(qualityEntered);
    bool changed = chosen != quality;
    quality = chosen;
    if (pose && resourceEntered && *resourceEntered != pose->getResourceName()) {
        if (resourceEntered->empty()) {
            pose->setResource("");
        } else {
            pose->removeFiles();
            if (pose->installResource(*resourceEntered)) loadPicture(pose->getResourcePath());
        }
        changed = true;
    }
    if (changed) setModified(true);
}
