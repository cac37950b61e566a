// Image: a decoded picture in memory, RGBA8888 (straight alpha) or RGB888, top row first. Decodes PNG,
// JPEG and WebP through SDL2_image; pictures with an alpha channel or a colour key become RGBA8888,
// the others RGB888. saveToFile writes PNG or JPEG (chosen by the file's extension) beside the target
// first and renames it over, so a failed write never replaces a good file. initWithImageData,
// initWithRawData and saveToFile touch no shared state and may run on worker threads;
// initWithImageFile reads through FileUtils (main thread).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/textures/Texture2D.h"

namespace engine {

class Image : public Ref {
public:
    enum class Format { UNKNOWN, PNG, JPG, WEBP, RAW_DATA };

    Image() = default;

    bool initWithImageFile(const std::string& path);               // resolved through FileUtils
    bool initWithImageData(const unsigned char* data, size_t dataLen);
    // Raw RGBA8888 pixels (bitsPerComponent 8); `preMulti` is only remembered.
    bool initWithRawData(const unsigned char* data, size_t dataLen, int width, int height, int bitsPerComponent,
                         bool preMulti = false);

    const unsigned char* getData() const { return _data.empty() ? nullptr : _data.data(); }
    unsigned char* getData() { return _data.empty() ? nullptr : _data.data(); }
    size_t getDataLen() const { return _data.size(); }
    int getWidth() const { return _width; }
    int getHeight() const { return _height; }
    bool hasAlpha() const { return _hasAlpha; }                     // RGBA8888, else RGB888
    Texture2D::PixelFormat getRenderFormat() const {
        return _hasAlpha ? Texture2D::PixelFormat::RGBA8888 : Texture2D::PixelFormat::RGB888;
    }
    bool hasPremultipliedAlpha() const { return _premultiplied; }   // decoded pictures are straight
    int getBitPerPixel() const { return _hasAlpha ? 32 : 24; }
    Format getFileType() const { return _fileType; }

    // PNG for ".png", JPEG (quality 90) for ".jpg"/".jpeg"; `isToRGB` drops alpha (PNG only).
    bool saveToFile(const std::string& filename, bool isToRGB = true) const;

protected:
    // Pictures made in memory by subclasses fill these: _data holds _width x _height pixels of 4 bytes
    // (_hasAlpha) or 3 bytes.
    std::vector<unsigned char> _data;
    int _width = 0;
    int _height = 0;
    bool _hasAlpha = false;
    bool _premultiplied = false;
    Format _fileType = Format::UNKNOWN;
};

}  // namespace engine
