// KDPoseImage: one pose (costume) of a character, or a backdrop of the stage: the paths of its image
// files, the display settings its pose record stores, and the texture of the image it shows. A pose may
// stand for a resource of the application's "custom/" folder; its image is then a copy of that resource
// in the caches folder until the pose has an "image.png" of its own.
// A sprite pose keeps "image.png", "original.png", "edited.png" and "image.json" in its own folder; a
// backdrop keeps "<id>.png" and "<id>.json" directly in the folder it is given.
// Owned by its character (one reference each); main thread only (textures belong to the engine's thread).
#pragma once
#include <cstdint>
#include <string>

#include "engine/base/Color3B.h"
#include "engine/base/Size.h"
#include "engine/base/Vec2.h"
#include "foundation/KDObject.h"

namespace engine {
class Sprite;
class Texture2D;
}  // namespace engine

// The highest pose id handed out; the program editor sets it to 10000000 before it loads a project.
extern int32_t poseIdCounter;

class KDPoseImage : public KDObject {
public:
    // A sprite pose in `folder`; an empty name gives the default pose name.
    static KDPoseImage* create(const std::string& folder, int32_t id, const std::string& name, bool autorelease);
    // A backdrop whose files lie directly in `folder`; an empty name gives the default backdrop name.
    static KDPoseImage* createBackdrop(const std::string& folder, int32_t id, const std::string& name,
                                       bool autorelease);
    // A sprite pose with the next id of poseIdCounter in folderPrefix + id; autoreleased.
    static KDPoseImage* createNew(const std::string& folderPrefix);
    // A pose or backdrop without files (characters built in memory); autoreleased.
    static KDPoseImage* create(int32_t id, const std::string& name, bool backdrop);

    // The translated "Pose" / "Backdrop" followed by id - 10000000 when that is at least 1.
    static std::string defaultPoseName(int32_t id);
    static std::string defaultBackdropName(int32_t id);

    const char* getClassName() const override;
    int32_t getId() const { return _id; }
    const std::string& getName() const { return _name; }
    void setName(const std::string& name);       // "" stores the default name of the pose's kind
    bool hasDefaultName() const;
    bool isBackdrop() const { return _backdrop; }
    // The pose record reader passes whether the character is the stage.
    void setBrightness(bool backdrop, float brightness);

    const std::string& getFolder() const { return _folder; }
    const std::string& getOriginalPath() const { return _originalPath; }
    const std::string& getEditedPath() const { return _editedPath; }
    const std::string& getJsonPath() const { return _jsonPath; }
    // "image.png" (or the backdrop's file) when it exists, else the resource copy when that exists,
    // else "image.png".
    const std::string& getImagePath() const;
    const std::string& getOwnImagePath() const { return _imagePath; }

    // The resource: a name below "custom/". A name that leaves that folder (absolute, "..", "\",
    // drive prefix) is refused and changes nothing. setResource also records the name in "image.json"
    // unless the file already names one; false when refused or when that write fails (the old file stays).
    const std::string& getResourceName() const { return _resourceName; }
    const std::string& getResourcePath() const { return _resourcePath; }
    bool setResource(const std::string& name);
    // setResource, then copies the resource into the caches folder when the pose has no image file;
    // false when refused or when the pose has no image afterwards.
    bool installResource(const std::string& name);
    // Copies the resource named in "image.json" to "image.png" when the pose has no image of its own.
    bool copyResourceToImage();

    bool exists() const { return _exists; }     // the image or the resource copy is a file
    void updateExists();

    const engine::Size& getSize() const { return _size; }
    void setSize(const engine::Size& size) { _size = size; }
    int32_t getHitShape() const { return _hitShape; }
    void setHitShape(int32_t shape);            // 0 box, 1 circle, 2..5 triangles; others are ignored

    // The texture of getImagePath(), read again through the texture cache (the old one is dropped from
    // the cache); null when the file cannot be loaded.
    engine::Texture2D* loadTexture();
    engine::Texture2D* getTexture() const { return _texture; }
    // A sprite of the image (or `reuse` set up as one; a new sprite is scaled 1 / quality): without an
    // image a box of the pose's size in `color`, white 24 x 24 while the size is unknown. Backdrops show
    // their brightness.
    engine::Sprite* createSprite(engine::Sprite* reuse = nullptr);
    // A sprite of the image shrunk (never enlarged) to fit width x height.
    engine::Sprite* createThumbnail(float width, float height);
    // Deletes the image, original and edited files (not "image.json") and an emptied folder.
    void removeFiles();
    // Forgets the cached textures of the image, edited and original files.
    void removeTextures();

    // Display settings, read and written by the pose record and the editors.
    float brightness = 1.0f;
    float duration = 0.5f;                       // seconds shown when an instance animates its poses
    float rotation = 0.0f;
    float editorRotation = 0.0f;
    engine::Vec2 scroll;                         // the editor's canvas position when saved there
    float scale = 1.0f;                          // the editor's zoom; backdrops are drawn at it
    float anchorX = 0.5f;
    float anchorY = 0.5f;
    bool canFlipX = false;
    bool autoRotate = false;
    bool isFlippedX = false;
    bool isFlippedY = false;
    bool isProtected = false;
    float hitShapeScaleX = 1.0f;
    float hitShapeScaleY = 1.0f;
    float quality = 1.0f;                        // pixels per stage unit
    engine::Color3B color = engine::Color3B::WHITE;   // the box shown while there is no image
    int64_t updatedAt = 0;

protected:
    KDPoseImage(const std::string& folder, int32_t id, const std::string& name, bool backdrop,
                const std::string& imagePath, const std::string& originalPath, const std::string& editedPath,
                const std::string& jsonPath);
    ~KDPoseImage() override;

private:
    // Rotation, flips and the backdrop's brightness.
    void applyLook(engine::Sprite* sprite) const;
    void dropTexture();

    std::string _folder;
    int32_t _id;
    std::string _name;
    std::string _originalPath;
    std::string _editedPath;
    std::string _imagePath;
    std::string _jsonPath;
    std::string _resourceName;
    std::string _resourcePath;
    bool _exists = false;
    bool _backdrop = false;
    engine::Size _size;
    engine::Texture2D* _texture = nullptr;       // retained
    int32_t _hitShape = 0;
};
