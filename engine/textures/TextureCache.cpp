/*
 * Maps resolved file paths, or keys chosen by the caller, to textures and owns one reference to
 * each. Both addImage forms look in the map first and decode or build on a miss. Lookups and
 * removals by key try the key as given, then as a path.
 */
#include "engine/textures/TextureCache.h"

#include "engine/base/Log.h"
#include "engine/platform/FileUtils.h"
#include "engine/textures/Image.h"
#include "engine/textures/Texture2D.h"

namespace engine {

namespace {
TextureCache* g_instance = nullptr;
}

TextureCache* TextureCache::getInstance() {
    if (!g_instance) g_instance = new TextureCache();
    return g_instance;
}

// The destructor releases the cached textures; a later getInstance starts with an empty cache.
void TextureCache::destroyInstance() {
    delete g_instance;
    g_instance = nullptr;
}

TextureCache::~TextureCache() { removeAllTextures(); }

std::string TextureCache::keyFor(const std::string& path) const {
    // One key per file: "a//b" and "a/b" name the same picture.
    std::string full = FileUtils::getInstance()->fullPathForFilename(path);
    std::string key;
    for (char c : full) {
        if (c == '/' && !key.empty() && key.back() == '/') continue;
        key += c;
    }
    return key;
}

// The reference from `new` becomes the cache's own, so callers that keep the texture must retain
// it. A failure is not remembered: the next call tries the file again.
Texture2D* TextureCache::addImage(const std::string& path) {
    if (path.empty()) return nullptr;
    std::string key = keyFor(path);
    if (key.empty()) return nullptr;
    auto found = _textures.find(key);
    if (found != _textures.end()) return found->second;
    Image image;
    if (!image.initWithImageFile(key)) {
        log("TextureCache: cannot read the picture \"%s\"", path.c_str());
        return nullptr;
    }
    auto* texture = new Texture2D();
    if (!texture->initWithImage(&image)) {
        texture->release();
        return nullptr;
    }
    _textures[key] = texture;
    return texture;
}

Texture2D* TextureCache::addImage(Image* image, const std::string& key) {
    if (!image || key.empty()) return nullptr;
    auto found = _textures.find(key);
    if (found != _textures.end()) return found->second;
    auto* texture = new Texture2D();
    if (!texture->initWithImage(image)) {
        texture->release();
        return nullptr;
    }
    _textures[key] = texture;
    return texture;
}

Texture2D* TextureCache::getTextureForKey(const std::string& key) const {
    auto found = _textures.find(key);
    // Keys given with an Image are stored unchanged, so the exact key goes first and the resolved
    // path second.
    if (found == _textures.end()) found = _textures.find(keyFor(key));
    return found == _textures.end() ? nullptr : found->second;
}

void TextureCache::removeTextureForKey(const std::string& key) {
    auto found = _textures.find(key);
    if (found == _textures.end()) found = _textures.find(keyFor(key));
    if (found == _textures.end()) return;
    Texture2D* texture = found->second;
    // Erased before the release, so the map never holds a pointer to a destroyed texture.
    _textures.erase(found);
    texture->release();
}

void TextureCache::removeTexture(Texture2D* texture) {
    for (auto it = _textures.begin(); it != _textures.end(); ++it) {
        if (it->second == texture) {
            _textures.erase(it);
            texture->release();
            return;
        }
    }
}

void TextureCache::removeAllTextures() {
    std::map<std::string, Texture2D*> textures;
    // The map is already empty while the textures are being released.
    textures.swap(_textures);
    for (auto& entry : textures) entry.second->release();
}

}  // namespace engine
