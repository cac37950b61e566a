/*
 * Ties a pose to its picture on disk and turns it into sprites. The picture is the pose's own
 * image file or, failing that, the cached copy of a named resource; getImagePath chooses between
 * them, and _exists remembers whether either was found at the last updateExists. The factories
 * differ only in the paths they pass to the constructor. createSprite loads the texture when first
 * needed and keeps a reference until dropTexture gives it back.
 */
#include "model/KDPoseImage.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/2d/Sprite.h"
#include "engine/textures/Texture2D.h"
#include "engine/textures/TextureCache.h"
#include "foundation/KDFileUtils.h"
#include "foundation/KDGlobals.h"
#include "foundation/KDPathUtils.h"
#include "model/KDCharacter.h"
#include "model/KDCustomResource.h"
#include "ui/KDSpriteUtils.h"

// The highest pose id seen so far, shared by all poses; createNew counts it up before use, so the
// first new id is 10000001.
int32_t poseIdCounter = 10000000;

namespace {

// The box shown while the size of a pose is unknown.
constexpr float kUnknownSizeBox = 24.0f;

}  // namespace

KDPoseImage::KDPoseImage(const std::string& folder, int32_t id, const std::string& name, bool backdrop,
                         const std::string& imagePath, const std::string& originalPath,
                         const std::string& editedPath, const std::string& jsonPath)
    : _folder(folder),
      _id(id),
      _originalPath(originalPath),
      _editedPath(editedPath),
      _imagePath(imagePath),
      _jsonPath(jsonPath),
      _backdrop(backdrop) {
    // An empty name is replaced using _id and _backdrop, so both must be initialised before this
    // call.
    setName(name);
    updateExists();
    // Keeps new ids clear of loaded ones: after a pose with id 10000007, createNew hands out
    // 10000008.
    if (id > poseIdCounter) poseIdCounter = id;
}

KDPoseImage::~KDPoseImage() { dropTexture(); }

KDPoseImage* KDPoseImage::create(const std::string& folder, int32_t id, const std::string& name, bool autorelease) {
    auto* pose = new KDPoseImage(folder, id, name, false, folder + "/image.png", folder + "/original.png",
                                 folder + "/edited.png", folder + "/image.json");
    if (autorelease) pose->autorelease();
    return pose;
}

KDPoseImage* KDPoseImage::createBackdrop(const std::string& folder, int32_t id, const std::string& name,
                                         bool autorelease) {
    // Accepts the folder with or without its final "/": "x" and "x/" both give "x/10000002".
    const std::string base = (!folder.empty() && folder.back() == '/' ? folder : folder + "/") + std::to_string(id);
    const std::string image = base + ".png";
    // A backdrop has one file, which stands for the image, the original and the edited picture
    // alike.
    auto* pose = new KDPoseImage(folder, id, name, true, image, image, image, base + ".json");
    if (autorelease) pose->autorelease();
    return pose;
}

KDPoseImage* KDPoseImage::createNew(const std::string& folderPrefix) {
    ++poseIdCounter;
    return create(folderPrefix + std::to_string(poseIdCounter), poseIdCounter, "", true);
}

KDPoseImage* KDPoseImage::create(int32_t id, const std::string& name, bool backdrop) {
    // Made without folder and paths, for a pose that has no files of its own.
    auto* pose = new KDPoseImage("", id, name, backdrop, "", "", "", "");
    pose->autorelease();
    return pose;
}

std::string KDPoseImage::defaultPoseName(int32_t id) { return KDCharacter::numberedName("Pose", id); }
std::string KDPoseImage::defaultBackdropName(int32_t id) { return KDCharacter::numberedName("Backdrop", id); }

const char* KDPoseImage::getClassName() const { return "KDPoseImage"; }

void KDPoseImage::setName(const std::string& name) {
    if (!name.empty()) {
        _name = name;
    } else {
        _name = _backdrop ? defaultBackdropName(_id) : defaultPoseName(_id);
    }
}

bool KDPoseImage::hasDefaultName() const {
    // Compares texts, so a name typed by hand that equals the generated one counts as default too.
    return _name == (_backdrop ? defaultBackdropName(_id) : defaultPoseName(_id));
}

void KDPoseImage::setBrightness(bool backdrop, float value) {
    _backdrop = backdrop;
    brightness = value;
}

void KDPoseImage::setHitShape(int32_t shape) {
    // The cast turns negative numbers into huge ones, so one comparison refuses both -1 and 6; the
    // old shape then stays.
    if (static_cast<uint32_t>(shape) <= 5) _hitShape = shape;
}

// The pose's own image wins over the resource. When neither file exists the own path is still
// returned, so a result is no proof of a file.
const std::string& KDPoseImage::getImagePath() const {
    if (KDFileUtils::isFileExist(_imagePath)) return _imagePath;
    if (!_resourcePath.empty() && KDFileUtils::isFileExist(_resourcePath)) return _resourcePath;
    return _imagePath;
}

void KDPoseImage::updateExists() {
    _exists = KDFileUtils::isFileExist(_imagePath) ||
              (!_resourcePath.empty() && KDFileUtils::isFileExist(_resourcePath));
}

bool KDPoseImage::setResource(const std::string& name) {
    // Refused names leave before any member changes.
    if (!acceptsResourceName("KDPoseImage", name)) return false;
    _resourceName = name;
    _resourcePath = customResourceCachePath(name);
    // Clearing the name of a pose that has no JSON file has nothing to record.
    if (name.empty() && !KDFileUtils::isFileExist(_jsonPath)) return true;
    return recordResourceName(readJsonObjectFile(_jsonPath), name, _folder, _jsonPath);
}

bool KDPoseImage::installResource(const std::string& name) {
    if (!setResource(name)) return false;
    // Copies only when neither picture is there, so an image of the pose's own or an earlier
    // cached copy is left as it is.
    if (!name.empty() && !KDFileUtils::isFileExist(_imagePath) && !KDFileUtils::isFileExist(_resourcePath)) {
        KDFileUtils::createDirectory(_folder);
        KDFileUtils::createDirectory(directoryOf(_resourcePath));
        KDFileUtils::copyResourceTree(customFolder + name, _resourcePath);
    }
    // setResource does not refresh _exists, and the copy's result is not looked at; checking the
    // disk here settles both. The return value is thus true for an own image as well.
    updateExists();
    return _exists;
}

bool KDPoseImage::copyResourceToImage() {
    if (KDFileUtils::isFileExist(_imagePath)) return true;
    nlohmann::json object = readJsonObjectFile(_jsonPath);
    auto found = object.find("resource");
    if (found == object.end() || !found->is_string()) return false;
    // The name comes from the JSON file, not from _resourceName, and so has to pass the name check
    // again.
    const std::string name = found->get<std::string>();
    if (name.empty() || !acceptsResourceName("KDPoseImage", name)) return false;
    return KDFileUtils::copyResourceTree(customFolder + name, _imagePath);
}

void KDPoseImage::dropTexture() {
    if (!_texture) return;
    // Taking the texture out of the cache makes the next addImage read the file again.
    engine::TextureCache::getInstance()->removeTexture(_texture);
    // Balances the retain made when the texture was loaded, but puts the release off until the
    // autorelease pool is drained.
    _texture->autorelease();
    _texture = nullptr;
}

engine::Texture2D* KDPoseImage::loadTexture() {
    // Dropping first is what makes this a real reload and not a second fetch of the cached
    // picture.
    dropTexture();
    _texture = engine::TextureCache::getInstance()->addImage(getImagePath());
    if (_texture) _texture->retain();
    return _texture;
}

engine::Sprite* KDPoseImage::createSprite(engine::Sprite* reuse) {
    engine::Sprite* sprite = reuse;
    if (!sprite) {
        sprite = engine::Sprite::create();
        // Undoes the picture's extra resolution: quality 2 gives scale 0.5, and 0 or less gives 1.
        // A reused sprite keeps the scale it came with.
        sprite->setScale(quality > 0 ? 1.0f / quality : 1.0f);
    }
    if (!_texture && KDFileUtils::isFileExist(getImagePath())) {
        _texture = engine::TextureCache::getInstance()->addImage(getImagePath());
        if (_texture) _texture->retain();
    }
    if (_texture) {
        // The real texture size replaces the one read from the record.
        _size = _texture->getContentSize();
        sprite->setTexture(_texture);
        sprite->setTextureRect(engine::Rect(0, 0, _size.width, _size.height));
        sprite->setColor(engine::Color3B::WHITE);
    } else {
        sprite->setTexture(nullptr);
        // Without a texture, a known size is drawn as a box in the pose's colour; only when both
        // sides are 0 does the white default box appear.
        const bool unknown = _size.width == 0 && _size.height == 0;
        sprite->setTextureRect(unknown ? engine::Rect(0, 0, kUnknownSizeBox, kUnknownSizeBox)
                                       : engine::Rect(0, 0, _size.width, _size.height));
        sprite->setColor(unknown ? engine::Color3B::WHITE : color);
    }
    sprite->setAnchorPoint(engine::Vec2(anchorX, anchorY));
    applyLook(sprite);
    return sprite;
}

engine::Sprite* KDPoseImage::createThumbnail(float width, float height) {
    engine::Sprite* sprite = _exists ? engine::Sprite::create(getImagePath()) : nullptr;
    // Also reached when the file was found but no sprite could be made from it.
    if (!sprite) {
        sprite = engine::Sprite::create();
        sprite->setTextureRect(engine::Rect(0, 0, width - 2, height - 2));
        sprite->setColor(_size.width == 0 && _size.height == 0 ? engine::Color3B::WHITE : color);
    }
    const engine::Size& content = sprite->getContentSize();
    // Shrinks only, never enlarges, and keeps proportions by taking the smaller factor: 200 x 100
    // in 50 x 50 gives 0.25 for the width against 0.5 for the height, so 0.25.
    float fit = 1.0f;
    if (width < content.width) fit = width / content.width;
    if (height < content.height) fit = std::min(fit, height / content.height);
    sprite->setScale(fit);
    applyLook(sprite);
    return sprite;
}

void KDPoseImage::applyLook(engine::Sprite* sprite) const {
    sprite->setRotation(rotation);
    sprite->setFlippedX(isFlippedX);
    sprite->setFlippedY(isFlippedY);
    // Brightness applies to backdrops alone, and a value of 1 needs no shader.
    if (_backdrop && std::fabs(brightness - 1.0f) > FLT_EPSILON) applyBrightnessShader(sprite, brightness);
}

void KDPoseImage::removeFiles() {
    removeFilesAndEmptiedFolder(_folder, {_imagePath, _editedPath, _originalPath});
    // Cached textures go with the files, or a later load could still show the deleted picture. The
    // existence check comes last, since a cached resource may still provide an image.
    removeTextures();
    updateExists();
}

// Clears cache entries by path; the reference held in _texture is not touched.
void KDPoseImage::removeTextures() {
    engine::TextureCache* cache = engine::TextureCache::getInstance();
    cache->removeTextureForKey(_imagePath);
    cache->removeTextureForKey(_editedPath);
    cache->removeTextureForKey(_originalPath);
}
