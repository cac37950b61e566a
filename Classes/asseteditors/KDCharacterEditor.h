// KDCharacterEditor: the editor in one pose tab of the pose editor scene. It brings a picture in from the
// camera or a picture file, shows it on the checkerboard canvas that can be moved and zoomed, and edits it
// with the eraser, the magic eraser (a colour-bounded fill around the finger) and the magic pen (which
// paints the picture as it was back), flips and turns it, changes its brightness, and saves it into the
// pose's files and record. Two pixel buffers of the same size are kept: the picture as loaded and the
// edited one. What it shares with the backdrop editor is KDPictureEditor's. Made by KDPoseTabItem, owned by
// the tab strip's node tree. Main thread; a save writes its three pictures on a worker thread.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "asseteditors/KDPictureEditor.h"
#include "engine/base/Color3B.h"
#include "engine/base/Vec2.h"
#include "model/KDImage.h"

namespace engine {
class DrawNode;
class Sprite;
class Texture2D;
class Touch;
}  // namespace engine

class KDCharacter;
class KDPoseImage;

class KDCharacterEditor : public KDPictureEditor {
public:
    enum Tool { MOVE = 1, ERASER = 2, MAGIC_ERASER = 3, MAGIC_PEN = 4 };
    static constexpr int ERASER_TAG = 1206;
    static constexpr int MAGIC_ERASER_TAG = 1207;
    static constexpr int MAGIC_PEN_TAG = 1208;
    static constexpr float CANVAS_WIDTH = 320.0f;
    static constexpr float CANVAS_HEIGHT = 300.0f;

    // Autoreleased; null when the layer cannot be made.
    static KDCharacterEditor* create(KDCharacter* character, KDPoseImage* pose);
    ~KDCharacterEditor() override;

    void setup(engine::Node* frameLayer, engine::Node* contentLayer, const engine::Size& size) override;
    bool onScrollingLayerTouchBegan(KDScrollingLayer* layer, engine::Touch* touch) override;
    bool onScrollingLayerExtraTouchBegan(KDScrollingLayer* layer, engine::Touch* touch) override;
    bool onScrollingLayerTouchMoved(KDScrollingLayer* layer, engine::Touch* touch) override;
    bool onScrollingLayerTouchEnded(KDScrollingLayer* layer, engine::Touch* touch) override;
    // The picker's answer: an empty path when nothing was obtained.
    void onCameraImage(const std::string& path, bool autoLevel) override;

    void setToolsBusy(bool busy);
    // The "Pose Settings" dialog: how the sprite turns with its direction, its collision shape, the quality
    // and, for developers, the resource the pose is drawn from.
    void showPoseSettings();
    // What the dialog's OK applies, the texts of its boxes (no resource text without the Resource row); true
    // when anything changed, the pose is then to be saved. A resource name the application has no resource
    // of changes nothing and a message says so.
    bool applyPoseSettings(const std::string& autoRotateText, const std::string& collisionText,
                           const std::string& qualityText, const std::string* resourceText);
    void setBrightness(float value) override;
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

    KDImage* getEditedImage() const { return editedImage; }
    KDImage* getOriginalImage() const { return originalImage; }
    engine::Sprite* getImageSprite() const { return imageSprite; }
    int getTool() const { return tool; }
    float getRotationDegrees() const { return rotation; }
    float getBrightness() const { return brightness; }
    const KDImage::Bounds& getBounds() const { return bounds; }
    engine::Node* getHintFrame() const { return hintFrame; }
    bool getCanFlipX() const { return canFlipX; }
    bool getAutoRotate() const { return autoRotate; }
    int getHitShape() const { return hitShape; }
    float getQuality() const { return quality; }

private:
    KDCharacterEditor(KDCharacter* character, KDPoseImage* pose);

    void placeControls(const engine::Size& size) override;
    void onToolTapped(int tag) override;
    void onNameEntered() override;
    void selectTool(int tag);
    void flip();
    void rotate();
    // Picture import: the camera or picture button, asking first when a picture would be replaced.
    void importImage(int source);
    void loadPickedImage(bool autoLevel);
    void showFlipHint();
    // The picture coordinates of a touch (x right, y down from the top row).
    bool touchToPixel(engine::Touch* touch, int& x, int& y) const;
    engine::Color3B originalColorAt(int x, int y) const;
    void cleanEdges();

    // Saving. What the pose record takes once every picture of the save is written.
    struct SaveRecord {
        engine::Vec2 anchor{0.5f, 0.5f};
        float width = 0;
        float height = 0;
        float scale = 1.0f;
        engine::Vec2 scroll;
    };
    bool hasPicture() const override { return imageSprite != nullptr; }
    void writeSave() override;
    bool commitSave(bool written) override;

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
    engine::Color3B referenceColor;
    int imageWidth = 0;
    int imageHeight = 0;
    KDImage::Bounds bounds{-1, -1, -1, -1};
    int strokeMoveCount = 0;
    SaveRecord* pendingRecord = nullptr;  // owned while a save runs
    engine::Node* picturePanel = nullptr;
    engine::Node* toolsPanel = nullptr;
    engine::Node* hintFrame = nullptr;
    int hitShape = 0;
};

// The editor on screen, or null.
extern KDCharacterEditor* currentCharacterEditor;
