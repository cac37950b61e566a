#include "asseteditors/KDStageEditor.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/2d/Label.h"
#include "engine/2d/Sprite.h"
#include "engine/base/Director.h"
#include "engine/ui/Scale9Sprite.h"
#include "foundation/I18N.h"
#include "foundation/KDFileUtils.h"
#include "foundation/KDLog.h"
#include "foundation/KDTextUtils.h"
#include "model/KDCharacter.h"
#include "model/KDImage.h"
#include "model/KDModelContext.h"
#include "model/KDPoseImage.h"
#include "platform/PlatformFunctions.h"
#include "ui/KDBaseScene.h"
#include "ui/KDButton.h"
#include "ui/KDDialogBox.h"
#include "ui/KDInputBox.h"
#include "ui/KDScaleFactors.h"
#include "ui/KDScrollingLayer.h"
#include "ui/KDSeekBar.h"
#include "ui/KDSettingsDialog.h"
#include "ui/KDSoundEffects.h"
#include "ui/KDSpriteUtils.h"

using engine::Color3B;
using engine::Node;
using engine::Size;
using engine::Vec2;

namespace {

constexpr uint8_t kDisabledOpacity = 60;
constexpr uint8_t kEnabledOpacity = 255;
constexpr float kContentHeight = KDStageEditor::CANVAS_HEIGHT + 44;
constexpr float kContentLeft = 70;
const Color3B kTextColor(30, 40, 34);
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
    const float r = KDScaleFactors::resourceScaleFactor();
    const bool locked = pose && pose->isProtected;

    contentNode = Node::create();
    contentNode->setContentSize(Size(CANVAS_WIDTH, kContentHeight));
    contentNode->setAnchorPoint(Vec2(0.0f, 0.5f));
    addChild(contentNode);

    nameBox = KDInputBox::create(frameLayer, contentLayer, Size(CANVAS_WIDTH, 36), 14, pose ? pose->getName() : "");
    if (nameBox) {
        nameBox->setHorizontalMargins(10, 10);
        nameBox->setAnchorPoint(Vec2(0.0f, 1.0f));
        nameBox->setPosition(0, kContentHeight);
        nameBox->maxLength = 50;
        nameBox->setCallback([this] { onNameEntered(); });
        nameBox->setEditable(pose && !locked, 255);
        contentNode->addChild(nameBox);
    }

    if (engine::ui::Scale9Sprite* frameSprite = createScale9Sprite("kuvo_frame_project.png")) {
        frameSprite->setScale(1 / r);
        frameSprite->setContentSize(Size((CANVAS_WIDTH + 4) * r, (CANVAS_HEIGHT + 4) * r));
        frameSprite->setAnchorPoint(Vec2::ZERO);
        frameSprite->setPosition(-2, -3);
        contentNode->addChild(frameSprite);
    }

    canvas = KDScrollingLayer::create(CANVAS_WIDTH, CANVAS_HEIGHT);
    canvas->delegate = this;
    canvas->unbounded = true;
    canvas->contentBounds = engine::Rect(0, 0, CANVAS_WIDTH, CANVAS_HEIGHT);
    if (Node* checker = createTiledSprite("bg_checker_16x16.png", Size(CANVAS_WIDTH, CANVAS_HEIGHT), Color3B::WHITE)) {
        canvas->addChild(checker, -1);
    }
    contentNode->addChild(canvas);

    for (const Size& line : {Size(1, CANVAS_HEIGHT), Size(CANVAS_WIDTH, 1)}) {
        engine::Sprite* bar = engine::Sprite::create();
        bar->setTextureRect(engine::Rect(0, 0, line.width, line.height));
        bar->setColor(kTextColor);
        bar->setOpacity(80);
        bar->setPosition(CANVAS_WIDTH / 2, CANVAS_HEIGHT / 2);
        contentNode->addChild(bar);
    }

    KDButton* ok = KDButton::createRoundedButton(Size(140, 50), "", 24, translate("OK"), Color3B(2, 182, 135),
                                                 Color3B::WHITE);
    ok->setTag(OK_TAG);
    ok->delegate = this;
    buttons[OK_TAG] = ok;
    addChild(ok);

    if (engine::Sprite* trash = createSprite("program_button_trash.png")) {
        trash->setScale(40 / trash->getContentSize().width);
        KDButton* remove = KDButton::createAnchored(trash, Vec2(0.5f, 0.5f));
        remove->setTag(DELETE_TAG);
        remove->delegate = this;
        buttons[DELETE_TAG] = remove;
        setToolButtonEnabled(remove, false);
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
    brightnessBar = KDSeekBar::create(Size(150, 24), "");
    brightnessBar->setAnchorPoint(Vec2(0.5f, 0.5f));
    brightnessBar->setPosition(90, 20);
    brightnessBar->maxValue = 2;
    brightnessBar->setValue(1);
    brightnessBar->setCallback([this](float value) { setBrightness(value); });
    toolsPanel->addChild(brightnessBar);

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
    if (KDButton* ok = getButtonByTag(OK_TAG)) {
        ok->enabled = changed;
        if (ok->getContent()) ok->getContent()->setOpacity(changed ? kEnabledOpacity : kDisabledOpacity);
    }
}

void KDStageEditor::setProtected(bool isProtected) {
    for (int tag : {CAMERA_TAG, PICTURE_FILE_TAG, FLIP_TAG}) setToolButtonEnabled(getButtonByTag(tag), !isProtected);
    if (!brightnessBar) return;
    brightnessBar->enabled = !isProtected;
    const uint8_t opacity = isProtected ? kDisabledOpacity : kEnabledOpacity;
    if (brightnessBar->bar) brightnessBar->bar->setOpacity(opacity);
    if (brightnessBar->knob) brightnessBar->knob->setOpacity(opacity);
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
        case DELETE_TAG:
            KDEditorTools::askYesNo(frameLayer, this, translate("Are you sure you want to delete this pose?"), [this] {
                playEffect("se/broken.m4a");
                if (deleteCallback) deleteCallback();
            });
            break;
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

void KDStageEditor::onNameEntered() {
    if (!pose || !nameBox) return;
    pose->setName(nameBox->textLabel ? nameBox->textLabel->getString() : "");
    nameBox->setText(pose->getName());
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
