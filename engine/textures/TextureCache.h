// TextureCache: the textures of picture files, keyed by full path, so each file is decoded once.
// removeTextureForKey forgets one (the next addImage reads the file again); textures still held by
// sprites stay alive until they are released. One cache for the program. Main thread only.
#pragma once
#include <map>
#include <string>

namespace engine {

class Image;
class Texture2D;

class TextureCache {
public:
    static TextureCache* getInstance();
    static void destroyInstance();

    // The texture of `path` (resolved through FileUtils), decoded on first use; null when unreadable.
    Texture2D* addImage(const std::string& path);
    // A texture made from `image`, kept under `key`; an existing entry for the key is returned as is.
    Texture2D* addImage(Image* image, const std::string& key);
    Texture2D* getTextureForKey(const std::string& key) const;
    void removeTextureForKey(const std::string& key);
    void removeTexture(Texture2D* texture);
    void removeAllTextures();

private:
    TextureCache() = default;
    ~TextureCache();
    std::string keyFor(const std::string& path) const;

    std::map<std::string, Texture2D*> _textures;   // retained
};

}  // namespace engine
