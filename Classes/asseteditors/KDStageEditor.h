// KDStageEditor: the editor in one backdrop tab of the pose editor scene, for the stage. It has no pixel
// tools: a photo or a picture file is placed on a canvas shaped like the stage (dragged and zoomed), mirrored,
// turned in quarter turns and brightened; the backdrop is named, its quality (and, for developers, its
// resource) set in the "Pose Settings" dialog, deleted, and saved. The picture file keeps the picture as
// loaded; the placement, turn, flips and brightness go into the pose record and are applied when the
// backdrop is drawn. Made by KDPoseTabItem, owned by the tab strip's node tree. Main thread; a save writes
// a newly brought-in picture on a worker thread, which only writes the file and posts its result back.
#pragma once
#include <map>
#include <string>

#include "asseteditors/CharacterEditorLayer.h"
#include "asseteditors/KDEditorTools.h"
#include "engine/base/Vec2.h"
#include "platform/KDCameraDelegate.h"
#include "ui/KDButtonDelegate.h"
#include "ui/KDDialogHelper.h"
#include "ui/KDScrollingLayerDelegate.h"

namespace engine {
class Sprite;
class Touch;
}  // namespace engine

class KDButton;
class KDCharacter;
class KDDialogBox;
class KDImage;
class KDInputBox;
class KDPoseImage;
class KDScrollingLayer;
class KDSeekBar;

class KDStageEditor : public CharacterEditorLayer,
                      public KDScrollingLayerDelegate,
                      public KDButtonDelegate,
                      public KDCameraDelegate,
                      public KDDialogHelper {
public:
    enum ButtonTag {
        DELETE_TAG = 1133,
        CAMERA_TAG = 1201,
        PICTURE_FILE_TAG = 1202,
        MOVE_TAG = 1204,
        FLIP_TAG = 1205,
        ROTATE_TAG = 1210,
        OK_TAG = 1212,
        SETTINGS_TAG = 1349,
        YES_TAG = KDEditorTools::YES_TAG,
        NO_TAG = KDEditorTools::NO_TAG,
    };
    // The stage's proportions at 64 %.
    static constexpr float STAGE_SCALE = 0.64f;
    static constexpr float CANVAS_WIDTH = 512.0f;
    static constexpr float CANVAS_HEIGHT = 275.0f;

    // Autoreleased; null when the layer cannot be made.
    static KDStageEditor* create(KDCharacter* stage, KDPoseImage* backdrop);
    ~KDStageEditor() override;

    bool save() override;
    void setup(engine::Node* frameLayer, engine::Node* contentLayer, const engine::Size& size) override;
    void setDeleteCallback(std::function<void()> callback) override;
    bool isModified() override { return modified; }
    bool isIdle() override { return pendingSaves == 0; }

    // Closes the editor's dialogs while the frame layer holding them is still there.
    void onExit() override;
    void onResize(const engine::Size& size) override;
    void onButtonTapped(KDButton* button) override;
    // The canvas drags and zooms the picture itself; every finished touch on it counts as a change.
    bool onScrollingLayerTouchBegan(KDScrollingLayer* layer, engine::Touch* touch) override;
    bool onScrollingLayerTouchMoved(KDScrollingLayer* layer, engine::Touch* touch) override;
    bool onScrollingLayerTouchEnded(KDScrollingLayer* layer, engine::Touch* touch) override;
    // The picker's answer: an empty path when nothing was obtained.
    void onCameraImage(const std::string& path, bool autoLevel) override;
    engine::Node* getContentLayer() override { return contentLayer; }
    engine::Node* getFrameLayer() override { return frameLayer; }

    KDButton* getButtonByTag(int tag) const;
    // Locks the picture sources, flip and brightness of a protected backdrop.
    void setProtected(bool isProtected);
    void setBrightness(float value);
    // Puts a picture file on the canvas, scaled down to fit 800 x 800 times the quality and centred; false
    // (with a log line) when it cannot be read, the picture shown before then stays.
    bool loadPicture(const std::string& path, bool autoLevel = false, bool dropCachedTexture = false);
    // The "Pose Settings" dialog, and what its OK applies. A resource name the application has no
    // resource of changes nothing (neither the quality nor the pose's files) and a message says so.
    void showSettings();
    void applySettings(const std::string& qualityText, const std::string* resourceText);

    KDCharacter* getCharacter() const { return character; }
    KDPoseImage* getPose() const { return pose; }
    KDImage* getImage() const { return image; }
    KDScrollingLayer* getCanvas() const { return canvas; }
    engine::Sprite* getImageSprite() const { return imageSprite; }
    engine::Node* getContentNode() const { return contentNode; }
    KDSeekBar* getBrightnessBar() const { return brightnessBar; }
    KDInputBox* getNameBox() const { return nameBox; }
    float getBrightness() const { return brightness; }
    float getQuality() const { return quality; }
    int getPendingSaves() const { return pendingSaves; }
    const std::string& getPickedImagePath() const { return pickedImagePath; }
    KDDialogBox* getSettingsDialog() const { return settingsDialog; }

private:
    KDStageEditor(KDCharacter* stage, KDPoseImage* backdrop);

    KDButton* createToolButton(const std::string& icon, int tag, bool enabled, float size);
    void placeControls(const engine::Size& size);
    void setModified(bool changed);
    void selectMove();
    void flip();
    void rotate();
    // Picture import.
    void importImage(float width, float height, int source);
    void launchImagePicker(float width, float height);
    void loadPickedImage(const std::string& path, bool autoLevel);
    // Saving.
    void saveImage();
    void onImageWritten(bool written);
    void onSaveFinished();

    // What the pose record takes once the save has succeeded.
    struct SaveRecord {
        engine::Vec2 anchor{0.5f, 0.5f};
        float scale = 1.0f;
        engine::Vec2 scroll;
        float rotation = 0.0f;
        bool flippedX = false;
        bool flippedY = false;
    };

    KDCharacter* character;
    KDPoseImage* pose;  // retained
    engine::Node* frameLayer = nullptr;
    engine::Node* contentLayer = nullptr;
    KDScrollingLayer* canvas = nullptr;
    engine::Sprite* imageSprite = nullptr;
    float brightness = 1.0f;
    bool imageUnchanged = true;
    bool modified = false;
    int pendingSaves = 0;
    std::string pickedImagePath;
    KDImage* image = nullptr;  // owned
    int imageSource = 1;
    engine::Node* contentNode = nullptr;
    engine::Node* picturePanel = nullptr;
    engine::Node* toolsPanel = nullptr;
    std::map<int, KDButton*> buttons;
    KDSeekBar* brightnessBar = nullptr;
    float quality = 1.0f;
    KDInputBox* nameBox = nullptr;
    KDDialogBox* settingsDialog = nullptr;
    bool saveFailed = false;
    SaveRecord* pendingRecord = nullptr;  // owned while a save runs
};
