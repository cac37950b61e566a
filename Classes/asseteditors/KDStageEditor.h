// KDStageEditor: the editor in one backdrop tab of the pose editor scene, for the stage. It has no pixel tools:
// a photo or a picture file is placed on a canvas shaped like the stage (dragged and zoomed), mirrored, turned
// in quarter turns and brightened; the backdrop is named, its quality (and, for developers, its resource) set in
// the "Pose Settings" dialog, deleted, and saved. The picture file keeps the picture as loaded; the placement,
// turn, flips and brightness go into the pose record and are applied when the backdrop is drawn. What it shares
// with the pose editor is KDPictureEditor's. Made by KDPoseTabItem, owned by the tab strip's node tree. Main
// thread; a save writes a newly brought-in picture on a worker thread, which only writes the file and posts its
// result back.
#pragma once
#include <string>

#include "asseteditors/KDPictureEditor.h"
#include "engine/base/Vec2.h"

namespace engine {
class Sprite;
class Touch;
}  // namespace engine

class KDCharacter;
class KDImage;
class KDPoseImage;

class KDStageEditor : public KDPictureEditor {
public:
    // The stage's proportions at 64 %.
    static constexpr float STAGE_SCALE = 0.64f;
    static constexpr float CANVAS_WIDTH = 512.0f;
    static constexpr float CANVAS_HEIGHT = 275.0f;

    // Autoreleased; null when the layer cannot be made.
    static KDStageEditor* create(KDCharacter* stage, KDPoseImage* backdrop);
    ~KDStageEditor() override;

    void setup(engine::Node* frameLayer, engine::Node* contentLayer, const engine::Size& size) override;
    // The canvas drags and zooms the picture itself; every finished touch on it counts as a change.
    bool onScrollingLayerTouchBegan(KDScrollingLayer* layer, engine::Touch* touch) override;
    bool onScrollingLayerTouchMoved(KDScrollingLayer* layer, engine::Touch* touch) override;
    bool onScrollingLayerTouchEnded(KDScrollingLayer* layer, engine::Touch* touch) override;
    // The picker's answer: an empty path when nothing was obtained.
    void onCameraImage(const std::string& path, bool autoLevel) override;

    // Locks the picture sources, flip and brightness of a protected backdrop.
    void setProtected(bool isProtected);
    void setBrightness(float value) override;
    // Puts a picture file on the canvas, scaled down to fit 800 x 800 times the quality and centred; false
    // (with a log line) when it cannot be read, the picture shown before then stays.
    bool loadPicture(const std::string& path, bool autoLevel = false, bool dropCachedTexture = false);
    // The "Pose Settings" dialog, and what its OK applies. A resource name the application has no
    // resource of changes nothing (neither the quality nor the pose's files) and a message says so.
    void showSettings();
    void applySettings(const std::string& qualityText, const std::string* resourceText);

    KDImage* getImage() const { return image; }
    engine::Sprite* getImageSprite() const { return imageSprite; }
    float getBrightness() const { return brightness; }
    float getQuality() const { return quality; }

private:
    KDStageEditor(KDCharacter* stage, KDPoseImage* backdrop);

    void placeControls(const engine::Size& size) override;
    void onToolTapped(int tag) override;
    void selectMove();
    void flip();
    void rotate();
    // Picture import.
    void importImage(float width, float height, int source);
    void loadPickedImage(const std::string& path, bool autoLevel);
    // Saving.
    void writeSave() override;
    bool commitSave(bool written) override;

    // What the pose record takes once the save has succeeded.
    struct SaveRecord {
        engine::Vec2 anchor{0.5f, 0.5f};
        float scale = 1.0f;
        engine::Vec2 scroll;
        float rotation = 0.0f;
        bool flippedX = false;
        bool flippedY = false;
    };

    engine::Sprite* imageSprite = nullptr;
    float brightness = 1.0f;
    KDImage* image = nullptr;  // owned
    engine::Node* picturePanel = nullptr;
    engine::Node* toolsPanel = nullptr;
    float quality = 1.0f;
    SaveRecord* pendingRecord = nullptr;  // owned while a save runs
};
