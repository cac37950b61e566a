// KDCharacterEditor: the editor in one pose tab of the pose editor scene. It brings a picture in from the
// camera or a picture file, shows it on a checkerboard canvas that can be moved and zoomed, and edits it
// with the eraser, the magic eraser (a colour-bounded fill around the finger) and the magic pen (which
// paints the picture as it was back), flips and turns it, changes its brightness and its name, and saves
// it into the pose's files and record. Two pixel buffers of the same size are kept: the picture as loaded
// and the edited one. Made by KDPoseTabItem, owned by the tab strip's node tree. Main thread; a save
// re-compresses the main picture on a worker thread, which only writes the file and posts its result back.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "asseteditors/CharacterEditorLayer.h"
#include "asseteditors/KDEditorTools.h"
#include "engine/base/Color3B.h"
#include "engine/base/Vec2.h"
#include "model/KDImage.h"
#include "platform/KDCameraDelegate.h"
#include "ui/KDButtonDelegate.h"
#include "ui/KDDialogHelper.h"
#include "ui/KDScrollingLayerDelegate.h"

namespace engine {
class DrawNode;
class Sprite;
class Texture2D;
class Touch;
}  // namespace engine

class KDButton;
class KDCharacter;
class KDInputBox;
class KDPoseImage;
class KDScrollingLayer;
class KDSeekBar;

class KDCharacterEditor : public CharacterEditorLayer,
                          public KDScrollingLayerDelegate,
                          public KDButtonDelegate,
                          public KDCameraDelegate,
                          public KDDialogHelper {
public:
    enum Tool { MOVE = 1, ERASER = 2, MAGIC_ERASER = 3, MAGIC_PEN = 4 };
    enum ButtonTag {
        DELETE_TAG = 1133,
        CAMERA_TAG = 1201,
        PICTURE_FILE_TAG = 1202,
        MOVE_TAG = 1204,
        FLIP_TAG = 1205,
        ERASER_TAG = 1206,
        MAGIC_ERASER_TAG = 1207,
        MAGIC_PEN_TAG = 1208,
        ROTATE_TAG = 1210,
        OK_TAG = 1212,
        ICON_HOLDER_TAG = KDEditorTools::ICON_HOLDER_TAG,
        YES_TAG = KDEditorTools::YES_TAG,
        NO_TAG = KDEditorTools::NO_TAG,
    };
    static constexpr float CANVAS_WIDTH = 320.0f;
    static constexpr float CANVAS_HEIGHT = 300.0f;

    // Autoreleased; null when the layer cannot be made.
    static KDCharacterEditor* create(KDCharacter* character, KDPoseImage* pose);
    ~KDCharacterEditor() override;

    bool save() override;
    void setup(engine::Node* frameLayer, engine::Node* contentLayer, const engine::Size& size) override;
    void setDeleteCallback(std::function<void()> callback) override;
    bool isModified() override { return modified; }
    bool isIdle() override { return pendingSaves == 0; }

    // Closes the editor's dialogs while the frame layer holding them is still there.
    void onExit() override;
    void onResize(const engine::Size& size) override;
    void onButtonTapped(KDButton* button) override;
    bool onScrollingLayerTouchBegan(KDScrollingLayer* layer, engine::Touch* touch) override;
    bool onScrollingLayerExtraTouchBegan(KDScrollingLayer* layer, engine::Touch* touch) override;
    bool onScrollingLayerTouchMoved(KDScrollingLayer* layer, engine::Touch* touch) override;
    bool onScrollingLayerTouchEnded(KDScrollingLayer* layer, engine::Touch* touch) override;
    // The picker's answer: an empty path when nothing was obtained.
    void onCameraImage(const std::string& path, bool autoLevel) override;
    engine::Node* getContentLayer() override { return contentLayer; }
    engine::Node* getFrameLayer() override { return frameLayer; }

    KDButton* getButtonByTag(int tag) const;
    void setModified(bool modified);
    void setToolsBusy(bool busy);
    void setBrightness(float value);
    // Builds the canvas from a picture file: both buffers (the colours stretched to the full range with
    // `autoLevel`), the texture and the arrangement; false (with a log line) when the file cannot be read.
    // `dropCachedTexture` reads the file afresh rather than from the texture cache.
    bool loadPicture(const std::string& path, bool autoLevel = false, bool dropCachedTexture = false);
    // Replaces the edited buffer by the picture of the file, cut to the original's size when larger.
    bool readPixelsFromFile(const std::string& path, bool dropCachedTexture = false);
    void refreshTexture();
    void updateBounds();
    // The canvas point (content node coordinates) in unrotated picture coordinates, y upward.
    engine::Vec2 canvasToImagePoint(const engine::Vec2& point) const;
    engine::Size getRotatedBoundsSize() const;

    KDCharacter* getCharacter() const { return character; }
    KDPoseImage* getPose() const { return pose; }
    KDImage* getEditedImage() const { return editedImage; }
    KDImage* getOriginalImage() const { return originalImage; }
    KDScrollingLayer* getCanvas() const { return canvas; }
    engine::Sprite* getImageSprite() const { return imageSprite; }
    engine::Node* getContentNode() const { return contentNode; }
    int getTool() const { return tool; }
    float getRotationDegrees() const { return rotation; }
    float getBrightness() const { return brightness; }
    const KDImage::Bounds& getBounds() const { return bounds; }
    int getPendingSaves() const { return pendingSaves; }
    const std::string& getPickedImagePath() const { return pickedImagePath; }
    engine::Node* getHintFrame() const { return hintFrame; }

private:
    KDCharacterEditor(KDCharacter* character, KDPoseImage* pose);

    KDButton* createToolButton(const std::string& icon, int tag, bool enabled, float size);
    void placeButtons(const engine::Size& size);
    void selectTool(int tag);
    void flip();
    void rotate();
    // Picture import: the camera or picture button, asking first when a picture would be replaced.
    void importImage(int source);
    void launchImagePicker();
    void loadPickedImage(bool autoLevel);
    void showFlipHint();
    void onPoseNameEntered();
    // The picture coordinates of a touch (x right, y down from the top row).
    bool touchToPixel(engine::Touch* touch, int& x, int& y) const;
    engine::Color3B originalColorAt(int x, int y) const;
    void cleanEdges();

    // Saving. What the pose record takes once every file of the save is written.
    struct SaveRecord {
        engine::Vec2 anchor{0.5f, 0.5f};
        float width = 0;
        float height = 0;
        float scale = 1.0f;
        engine::Vec2 scroll;
    };
    void renderAndSave();
    void onPoseImageWritten(bool written);
    void onSaveStepFinished(bool succeeded);
    void onSaveFinished();

    KDCharacter* character;
    KDPoseImage* pose;  // retained
    engine::Node* frameLayer = nullptr;
    engine::Node* contentLayer = nullptr;
    KDScrollingLayer* canvas = nullptr;
    engine::Sprite* imageSprite = nullptr;
    engine::Texture2D* imageTexture = nullptr;  // retained
    KDImage* editedImage = nullptr;             // owned
    KDImage* originalImage = nullptr;           // owned
    std::vector<unsigned char> undoPixels;
    int tool = MOVE;
    int toolAtTouchStart = MOVE;
    float brightness = 1.0f;
    float rotation = 0.0f;
    float quality = 1.0f;
    engine::DrawNode* boundsNode = nullptr;
    bool canFlipX = false;
    bool autoRotate = false;
    bool magicEraseActive = false;
    bool imageUnchanged = true;
    bool modified = false;
    engine::Color3B referenceColor;
    int imageWidth = 0;
    int imageHeight = 0;
    KDImage::Bounds bounds{-1, -1, -1, -1};
    int strokeMoveCount = 0;
    int pendingSaves = 0;
    int imageSource = 1;
    std::string pickedImagePath;
    bool saveFailed = false;
    SaveRecord* pendingRecord = nullptr;  // owned while a save runs
    engine::Node* contentNode = nullptr;
    engine::Node* picturePanel = nullptr;
    engine::Node* toolsPanel = nullptr;
    KDInputBox* nameBox = nullptr;
    std::map<int, KDButton*> buttons;
    KDSeekBar* brightnessBar = nullptr;
    engine::Node* hintFrame = nullptr;
    int hitShape = 0;
};

// The editor on screen, or null.
extern KDCharacterEditor* currentCharacterEditor;
