/*
 * Builds the pose editor's panels and canvas, reopens the saved picture and turns finger strokes
 * into pixel edits. setup loads the picture as first brought in, then lays the edited pixels over
 * it, so both buffers cover the same pixel grid. A stroke runs from touch began, which takes an
 * undo copy and a reference colour, through touch moved to touch ended, which drops the copy and
 * recomputes the bounds. The buffers stay unturned: rotation is kept as an angle, and touches are
 * turned back before they reach a pixel. A second finger cancels the stroke and switches to moving
 * until the touch ends.
 */
#include "asseteditors/KDCharacterEditor.h"

#include <algorithm>
#include <cmath>

#include "engine/2d/DrawNode.h"
#include "engine/2d/Label.h"
#include "engine/2d/Sprite.h"
#include "engine/events/Touch.h"
#include "engine/textures/Texture2D.h"
#include "engine/ui/Scale9Sprite.h"
#include "editor/KDEditorChrome.h"
#include "editor/KDProgramEditor.h"
#include "foundation/I18N.h"
#include "foundation/KDFileUtils.h"
#include "foundation/KDLog.h"
#include "model/KDCharacter.h"
#include "model/KDPoseImage.h"
#include "platform/PlatformFunctions.h"
#include "runtime/KDTimerManager.h"
#include "ui/KDButton.h"
#include "ui/KDInputBox.h"
#include "ui/KDScrollingLayer.h"
#include "ui/KDSeekBar.h"
#include "ui/KDSpriteUtils.h"

using engine::Color3B;
using engine::Node;
using engine::Size;
using engine::Vec2;

KDCharacterEditor* currentCharacterEditor = nullptr;

// The result is autoreleased, so the caller has to add it to a node tree or retain it to keep it.
// When init fails the object is deleted at once, which runs the destructor on an editor that was
// never set up.
KDCharacterEditor* KDCharacterEditor::create(KDCharacter* character, KDPoseImage* pose) {
    auto* editor = new KDCharacterEditor(character, pose);
    if (!editor->init()) {
        delete editor;
        return nullptr;
    }
    editor->autorelease();
    return editor;
}

// The pose's flags are copied here and written back by commitSave, so changes made in the editor
// do not touch the pose until a save succeeds.
KDCharacterEditor::KDCharacterEditor(KDCharacter* owner, KDPoseImage* edited) : KDPictureEditor(owner, edited) {
    if (edited) {
        canFlipX = edited->canFlipX;
        autoRotate = edited->autoRotate;
        hitShape = edited->getHitShape();
    }
    currentCharacterEditor = this;
}

KDCharacterEditor::~KDCharacterEditor() {
    // The global is cleared only when it still points here; an editor created later has already
    // put itself there and must stay registered.
    if (currentCharacterEditor == this) currentCharacterEditor = nullptr;
    if (editedImage) editedImage->release();
    if (originalImage) originalImage->release();
    if (imageTexture) imageTexture->release();
    if (imageSprite) imageSprite->removeFromParent();
    delete pendingRecord;
}

void KDCharacterEditor::setup(Node* frame, Node* content, const Size& size) {
    KDPoseImage* pose = getPose();
    addCommonControls(frame, content, size, Size(CANVAS_WIDTH, 344), Vec2(0.5f, 0.5f), CANVAS_HEIGHT,
                      pose && !pose->isProtected);
    KDScrollingLayer* canvas = getCanvas();
    canvas->contentBounds = engine::Rect(0, CANVAS_HEIGHT, CANVAS_WIDTH, CANVAS_HEIGHT);

    addSettingsButton();

    boundsNode = engine::DrawNode::create(1);
    boundsNode->setContentSize(Size(CANVAS_WIDTH, CANVAS_HEIGHT));
    boundsNode->setPosition(CANVAS_WIDTH / 2, CANVAS_HEIGHT / 2);
    canvas->container->addChild(boundsNode, 10);

    picturePanel = addPanel(Size(160, 144), "Choose a picture", 15, Vec2(80, 124));
    addToolButton(picturePanel, "program_icon_camera.png", CAMERA_TAG, 70, Vec2(40, 60));
    addToolButton(picturePanel, "program_icon_picture.png", PICTURE_FILE_TAG, 70, Vec2(120, 60));

    toolsPanel = addPanel(Size(180, 240), "Tools", 15, Vec2(90, 220));
    const std::pair<const char*, int> tools[] = {
        {"program_icon_eraser.png", ERASER_TAG}, {"program_icon_magic_eraser.png", MAGIC_ERASER_TAG},
        {"program_icon_magic_pen.png", MAGIC_PEN_TAG}, {"program_icon_move.png", MOVE_TAG},
        {"program_icon_flip.png", FLIP_TAG}, {"program_icon_rotate.png", ROTATE_TAG}};
    for (int i = 0; i < 6; ++i) {
        // Fills three columns from the lower row up: tool 4, the flip button, lands at x 30 + 60 *
        // 1 = 90 and y 100 + 60 * 1 = 160.
        addToolButton(toolsPanel, tools[i].first, tools[i].second, 56, Vec2(30 + 60 * (i % 3), 100 + 60 * (i / 3)));
    }
    addBrightnessBar(toolsPanel, Vec2(90, 50));

    // Without the frame picture hintFrame stays null, and showFlipHint then gives up early.
    if (engine::ui::Scale9Sprite* frameSprite = createScale9Sprite("frame_thin.png")) {
        frameSprite->setColor(Color3B(255, 0, 0));
        frameSprite->setVisible(false);
        hintFrame = frameSprite;
        addChild(hintFrame, 10);
    }

    placeControls(size);
    // A protected pose starts with its editing tools disabled; the touch handlers check the same
    // flag again before changing pixels.
    setToolsBusy(pose && pose->isProtected);
    setModified(false);

    if (pose && pose->exists()) {
        std::string path = pose->getOriginalPath();
        if (!KDFileUtils::isFileExist(path)) path = pose->getImagePath();
        // quality has to be set before loadPicture, which uses it for the size limit, the zoom
        // range and the canvas bounds.
        quality = pose->quality;
        if (loadPicture(path)) {
            brightness = pose->brightness;
            getBrightnessBar()->setValue(std::min(std::max(brightness, 0.0f), 2.0f));
            std::string edited = pose->getEditedPath();
            if (KDFileUtils::isFileExist(edited)) {
                // The saved turn, scroll and zoom belong to the edited picture and are restored
                // only when its file exists. They come after loadPicture because that call centres
                // the picture and resets the container's scale.
                rotation = pose->editorRotation;
                imageSprite->setRotation(rotation);
                canvas->container->setPosition(pose->scroll);
                canvas->container->setScale(pose->scale);
            } else {
                edited = pose->getImagePath();
            }
            // The second read is skipped when the picture shown is already the file just loaded.
            // Otherwise it replaces only the edited buffer, leaving the original for the magic pen
            // and the brightness.
            if (edited != path) readPixelsFromFile(edited);
            refreshTexture();
            updateBounds();
        }
    }
    selectTool(MOVE_TAG);
}

void KDCharacterEditor::placeControls(const Size& size) {
    const float W = size.width;
    const float H = size.height;
    Node* contentNode = getContentNode();
    // The node is moved first because the bounding box read below depends on its position. Each
    // panel is centred in the margin beside the content: a box from x 80 to 400 in a width of 480
    // puts the picture panel at 40 and the tools at 440.
    contentNode->setPosition(W / 2, H / 2);
    const float right = contentNode->getBoundingBox().getMaxX();
    const float top = contentNode->getBoundingBox().getMaxY();
    placeOkAndDelete(size, Vec2((right + W) / 2, 45));
    picturePanel->setPosition(contentNode->getBoundingBox().getMinX() / 2, top - 50);
    toolsPanel->setPosition((right + W) / 2, top - 50);
}

void KDCharacterEditor::setToolsBusy(bool busy) {
    // The move and rotate buttons are left out of the list, so this call never changes their
    // state.
    setToolsEnabled({CAMERA_TAG, PICTURE_FILE_TAG, FLIP_TAG, ERASER_TAG, MAGIC_ERASER_TAG, MAGIC_PEN_TAG}, !busy);
}

// Only the move tool lets the canvas scroll; with a drawing tool a dragging finger must paint
// instead of shifting the picture. A tag that is none of the drawing tools selects moving.
void KDCharacterEditor::selectTool(int tag) {
    for (int toolTag : {MOVE_TAG, ERASER_TAG, MAGIC_ERASER_TAG, MAGIC_PEN_TAG}) showToolSelected(toolTag, false);
    KDScrollingLayer* canvas = getCanvas();
    canvas->scrollsHorizontally = false;
    canvas->scrollsVertically = false;
    switch (tag) {
        case ERASER_TAG: tool = ERASER; break;
        case MAGIC_ERASER_TAG: tool = MAGIC_ERASER; break;
        case MAGIC_PEN_TAG: tool = MAGIC_PEN; break;
        default:
            tool = MOVE;
            canvas->scrollsHorizontally = true;
            canvas->scrollsVertically = true;
            canvas->setZoomable(true);
            break;
    }
    showToolSelected(tag, true);
}

void KDCharacterEditor::onToolTapped(int tag) {
    switch (tag) {
        case MOVE_TAG:
        case ERASER_TAG:
        case MAGIC_ERASER_TAG:
        case MAGIC_PEN_TAG: selectTool(tag); break;
        case CAMERA_TAG: importImage(PlatformFunctions::kSourceCamera); break;
        case PICTURE_FILE_TAG: importImage(PlatformFunctions::kSourcePictureFile); break;
        case FLIP_TAG: flip(); break;
        case ROTATE_TAG: rotate(); break;
        case SETTINGS_TAG: showPoseSettings(); break;
        default: break;
    }
}

void KDCharacterEditor::onNameEntered() {
    KDPoseImage* pose = getPose();
    if (!pose || !getNameBox()) return;
    KDPictureEditor::onNameEntered();
    KDCharacter* character = getCharacter();
    const bool firstPose = character && !character->poses.empty() && character->poses.front() == pose;
    const std::string posePrefix = translate("Pose");
    // The character takes over the name of its first pose while it still has a default name
    // itself. A pose name beginning with the translated "Pose", such as "Pose2" in English, is not
    // passed on.
    if (firstPose && pose->getName().compare(0, posePrefix.size(), posePrefix) != 0 && character->hasDefaultName()) {
        character->setName(pose->getName());
        if (currentProgramEditor) currentProgramEditor->chrome().updateCodeTitle();
    }
}

// ---- touches on the canvas

bool KDCharacterEditor::touchToPixel(engine::Touch* touch, int& x, int& y) const {
    Vec2 point = getCanvas()->container->convertToNodeSpace(touch->getLocation());
    // The sprite is shown turned clockwise, so the touch is turned counterclockwise by the same
    // angle. In a 100 by 100 picture turned by 90, a touch 40 to the right of the centre becomes
    // 40 above it, which is column 50, row 10.
    if (rotation != 0) {
        const Vec2 pivot(imageWidth / 2, imageHeight / 2);
        const float radians = rotation * static_cast<float>(M_PI) / 180.0f;
        const Vec2 d = point - pivot;
        point = pivot + Vec2(d.x * std::cos(radians) - d.y * std::sin(radians),
                             d.x * std::sin(radians) + d.y * std::cos(radians));
    }
    x = static_cast<int>(point.x);
    y = static_cast<int>(imageHeight - point.y);
    return x >= 0 && y >= 0 && x < imageWidth && y < imageHeight;
}

Color3B KDCharacterEditor::originalColorAt(int x, int y) const {
    const engine::Color4B pixel = originalImage->getPixel(x, y);
    return Color3B(pixel.r, pixel.g, pixel.b);
}

bool KDCharacterEditor::onScrollingLayerTouchBegan(KDScrollingLayer* layer, engine::Touch* touch) {
    if (!imageSprite) return true;
    if (tool == MOVE || layer->state == KDScrollingLayer::PINCHING) return false;
    if (getPose() && getPose()->isProtected) return true;
    int x = 0;
    int y = 0;
    if (!touchToPixel(touch, x, y)) return true;
    magicEraseActive = true;
    strokeMoveCount = 0;
    // The copy must be taken before the first dab, so that a second finger can put back the pixels
    // as they were before the stroke.
    undoPixels.assign(editedImage->getData(), editedImage->getData() + editedImage->getDataLen());
    toolAtTouchStart = tool;
    referenceColor = originalColorAt(x, y);
    const float scale = getCanvas()->container->getScale();
    // Dividing by the zoom keeps the brush the same size on screen: at scale 2 a radius of 32
    // covers 16 pixels, at scale 0.5 it covers 64.
    const int r32 = static_cast<int>(32 / scale);
    const int r16 = static_cast<int>(16 / scale);
    if (tool == ERASER) {
        editedImage->eraseCircle(x, y, r32);
    } else if (tool == MAGIC_PEN) {
        editedImage->restoreCircle(*originalImage, x, y, r16, brightness);
    } else if (tool == MAGIC_ERASER) {
        editedImage->magicErase(*originalImage, x, y, r32, referenceColor);
    }
    refreshTexture();
    return true;
}

bool KDCharacterEditor::onScrollingLayerExtraTouchBegan(KDScrollingLayer* layer, engine::Touch* touch) {
    if (tool != ERASER && tool != MAGIC_ERASER && tool != MAGIC_PEN) return false;
    // The copy is empty when no stroke is under way, so the size check also keeps the buffer
    // untouched in that case.
    if (editedImage && undoPixels.size() == editedImage->getDataLen()) {
        std::copy(undoPixels.begin(), undoPixels.end(), editedImage->getData());
    }
    refreshTexture();
    updateBounds();
    layer->beginPinch(touch);
    // toolAtTouchStart keeps the drawing tool, which lets onScrollingLayerTouchEnded select it
    // again after the pinch.
    selectTool(MOVE_TAG);
    return true;
}

bool KDCharacterEditor::onScrollingLayerTouchMoved(KDScrollingLayer* layer, engine::Touch* touch) {
    if (!imageSprite) return true;
    if (tool == MOVE || layer->state == KDScrollingLayer::PINCHING) return false;
    if (getPose() && getPose()->isProtected) return true;
    int x = 0;
    int y = 0;
    const bool inside = touchToPixel(touch, x, y);
    const float scale = getCanvas()->container->getScale();
    const int r32 = static_cast<int>(32 / scale);
    const int r16 = static_cast<int>(16 / scale);
    if (tool == ERASER) {
        // Runs even when the finger is outside the picture, since the circle may still reach over
        // its edge.
        editedImage->eraseCircle(x, y, r32);
        refreshTexture();
    } else if (tool == MAGIC_PEN) {
        if (!inside) return true;
        editedImage->restoreCircle(*originalImage, x, y, r16, brightness);
        refreshTexture();
        return true;
    } else if (tool == MAGIC_ERASER) {
        if (!magicEraseActive || !inside) return true;
        const Color3B colour = originalColorAt(x, y);
        // The stroke continues only while each channel stays within 30 of the colour first
        // touched: from a red of 200, 230 still erases and 231 ends it. Comparing with the first
        // colour rather than the previous one keeps the stroke from drifting across a gradient.
        if (std::abs(colour.r - referenceColor.r) < 31 && std::abs(colour.g - referenceColor.g) < 31 &&
            std::abs(colour.b - referenceColor.b) < 31) {
            editedImage->magicErase(*originalImage, x, y, r32, colour);
            refreshTexture();
        } else {
            // Erasing stays off until a new touch begins, even if the finger returns to the first
            // colour.
            magicEraseActive = false;
            return true;
        }
    }
    strokeMoveCount += 1;
    // Recomputing the bounds is spread out to about twice a second's worth of moves: at 60 frames
    // per second it happens on every 30th. The minimum of 1 avoids a remainder by zero at very low
    // rates.
    const int every = std::max(1, static_cast<int>(KDTimerManager::getInstance()->getFps()) / 2);
    if (strokeMoveCount % every == 0) updateBounds();
    cleanEdges();
    return true;
}

// Removing specks can shrink the opaque bounds and bring new ones to the edge, so the bounds are
// recomputed and the removal repeated until it finds nothing. The texture is rebuilt once, after
// the loop.
void KDCharacterEditor::cleanEdges() {
    if (!editedImage->removeEdgeSpecks(bounds)) return;
    do {
        updateBounds();
    } while (editedImage->removeEdgeSpecks(bounds));
    refreshTexture();
}

bool KDCharacterEditor::onScrollingLayerTouchEnded(KDScrollingLayer*, engine::Touch*) {
    undoPixels.clear();
    undoPixels.shrink_to_fit();
    // The tools differ only when a second finger switched to moving during the stroke.
    if (toolAtTouchStart != tool) {
        if (toolAtTouchStart == ERASER) selectTool(ERASER_TAG);
        if (toolAtTouchStart == MAGIC_ERASER) selectTool(MAGIC_ERASER_TAG);
        if (toolAtTouchStart == MAGIC_PEN) selectTool(MAGIC_PEN_TAG);
    }
    toolAtTouchStart = MOVE;
    if (!imageSprite) return true;
    // Moving or zooming alone also counts as a change, because the container's position and scale
    // are saved with the pose.
    setModified(true);
    updateBounds();
    return true;
}
