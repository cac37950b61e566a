/*
 * Converts between encoded picture files and a tightly packed pixel buffer. Loading goes from a
 * file to bytes, from the bytes' signature to a decoder, and from the decoded surface to RGBA or
 * RGB rows in _data. Both in-memory initialisers check their input before they set a field, so a
 * refused call leaves the earlier picture in place. Saving runs the other way through a temporary
 * SDL surface and a rename. _data, _width, _height and _hasAlpha must agree, since saving computes
 * its row offsets from them.
 */
#include "engine/textures/Image.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "engine/base/Data.h"
#include "engine/base/Log.h"
#include "engine/platform/FileUtils.h"

namespace engine {

namespace {

constexpr int JPEG_QUALITY = 90;
// Larger pictures are refused rather than decoded into gigabytes.
constexpr int MAX_SIDE = 16384;

// The format comes from the leading bytes, not from a file name. Each length test precedes its
// comparison, so short input is never read past its end; WebP needs 12 bytes because its second
// mark starts at offset 8.
Image::Format sniff(const unsigned char* d, size_t n) {
    if (n >= 8 && std::memcmp(d, "\x89PNG\r\n\x1a\n", 8) == 0) return Image::Format::PNG;
    if (n >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF) return Image::Format::JPG;
    if (n >= 12 && std::memcmp(d, "RIFF", 4) == 0 && std::memcmp(d + 8, "WEBP", 4) == 0) return Image::Format::WEBP;
    return Image::Format::UNKNOWN;
}

std::string lowerExtension(const std::string& path) {
    size_t dot = path.find_last_of('.');
    size_t slash = path.find_last_of('/');
    // A dot before the last slash belongs to a folder: "art.v2/icon" has no extension, while
    // "art/Icon.PNG" gives ".png".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string ext = path.substr(dot);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext;
}

}  // namespace

bool Image::initWithImageFile(const std::string& path) {
    Data data = FileUtils::getInstance()->getDataFromFile(path);
    if (data.isNull()) return false;
    return initWithImageData(data.getBytes(), data.getSize());
}

bool Image::initWithImageData(const unsigned char* data, size_t dataLen) {
    // SDL takes the length as an int, so larger buffers are refused before the cast below can
    // overflow.
    if (!data || dataLen == 0 || dataLen > size_t(INT32_MAX)) return false;
    Format type = sniff(data, dataLen);
    if (type == Format::UNKNOWN) return false;
    SDL_RWops* rw = SDL_RWFromConstMem(data, int(dataLen));
    if (!rw) return false;
    const char* typeName = type == Format::PNG ? "PNG" : type == Format::JPG ? "JPG" : "WEBP";
    // The 1 makes SDL_image close rw whether or not decoding succeeds, so no path here frees it.
    SDL_Surface* decoded = IMG_LoadTyped_RW(rw, 1, typeName);
    if (!decoded) return false;
    if (decoded->w <= 0 || decoded->h <= 0 || decoded->w > MAX_SIDE || decoded->h > MAX_SIDE) {
        SDL_FreeSurface(decoded);
        return false;
    }
    bool alpha = SDL_ISPIXELFORMAT_ALPHA(decoded->format->format) || SDL_HasColorKey(decoded);
    // An indexed picture has no alpha in its pixel format, but its palette may: one entry below
    // 255 is enough to choose RGBA.
    if (decoded->format->palette) {
        for (int i = 0; i < decoded->format->palette->ncolors && !alpha; ++i) {
            alpha = decoded->format->palette->colors[i].a != 255;
        }
    }
    // A picture decoded in the wanted layout is read as it is, without a converted copy.
    const Uint32 wanted = alpha ? SDL_PIXELFORMAT_RGBA32 : SDL_PIXELFORMAT_RGB24;
    // A surface with a colour key is converted even when the layout already fits, because the
    // conversion is what turns the keyed pixels transparent.
    SDL_Surface* converted = decoded->format->format == wanted && !SDL_HasColorKey(decoded)
                                 ? decoded
                                 : SDL_ConvertSurfaceFormat(decoded, wanted, 0);
    // When no copy was made both names point to one surface, which is freed once, after the rows
    // are read. A failed conversion gives null and still frees the decoded surface here.
    if (converted != decoded) SDL_FreeSurface(decoded);
    if (!converted) return false;
    const int bpp = alpha ? 4 : 3;
    _width = converted->w;
    _height = converted->h;
    // Rows appended to reserved room: the buffer is written once, never filled with zeros first.
    const size_t rowBytes = size_t(_width) * bpp;
    _data.clear();
    _data.reserve(rowBytes * size_t(_height));
    SDL_LockSurface(converted);
    for (int y = 0; y < _height; ++y) {
        // Rows are stepped by pitch, which may include padding: 5 RGB pixels take 15 bytes, but a
        // row may span 16. Copying rowBytes from each leaves the padding out of _data.
        const uint8_t* row = static_cast<const uint8_t*>(converted->pixels) + size_t(y) * size_t(converted->pitch);
        _data.insert(_data.end(), row, row + rowBytes);
    }
    SDL_UnlockSurface(converted);
    SDL_FreeSurface(converted);
    _hasAlpha = alpha;
    _premultiplied = false;
    _fileType = type;
    return true;
}

bool Image::initWithRawData(const unsigned char* data, size_t dataLen, int width, int height, int bitsPerComponent,
                            bool preMulti) {
    if (!data || width <= 0 || height <= 0 || bitsPerComponent != 8 || width > MAX_SIDE || height > MAX_SIDE) return false;
    // Four bytes a pixel, so 100x50 needs 20000. Shorter input is refused; bytes beyond the need
    // are ignored.
    const size_t needed = size_t(width) * height * 4;
    if (dataLen < needed) return false;
    _data.assign(data, data + needed);
    _width = width;
    _height = height;
    _hasAlpha = true;
    _premultiplied = preMulti;
    _fileType = Format::RAW_DATA;
    return true;
}

bool Image::saveToFile(const std::string& filename, bool isToRGB) const {
    if (_data.empty() || filename.empty()) return false;
    std::string ext = lowerExtension(filename);
    bool png = ext == ".png";
    bool jpeg = ext == ".jpg" || ext == ".jpeg";
    if (!png && !jpeg) {
        log("Image: cannot save \"%s\": only .png and .jpg are written", filename.c_str());
        return false;
    }
    // Alpha survives only in a PNG whose caller passed isToRGB as false; the default drops it.
    // JPEG has no alpha channel.
    const bool keepAlpha = _hasAlpha && png && !isToRGB;
    const int bpp = _hasAlpha ? 4 : 3;
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, _width, _height, keepAlpha ? 32 : 24,
                                                          keepAlpha ? SDL_PIXELFORMAT_RGBA32 : SDL_PIXELFORMAT_RGB24);
    if (!surface) return false;
    SDL_LockSurface(surface);
    for (int y = 0; y < _height; ++y) {
        auto* row = static_cast<uint8_t*>(surface->pixels) + y * surface->pitch;
        const unsigned char* src = _data.data() + size_t(y) * _width * bpp;
        for (int x = 0; x < _width; ++x) {
            // Source and target pixel sizes can differ: 4 bytes are stepped over and 3 copied when
            // alpha is dropped. The colours are taken as they are, not blended with a background.
            const unsigned char* p = src + x * bpp;
            if (keepAlpha) {
                std::memcpy(row + x * 4, p, 4);
            } else {
                std::memcpy(row + x * 3, p, 3);
            }
        }
    }
    SDL_UnlockSurface(surface);
    const std::string temporary = filename + ".saving";
    // The encoder follows the extension of the requested name, as the temporary one ends in
    // ".saving".
    int rc = png ? IMG_SavePNG(surface, temporary.c_str()) : IMG_SaveJPG(surface, temporary.c_str(), JPEG_QUALITY);
    SDL_FreeSurface(surface);
    if (rc != 0) {
        log("Image: cannot write \"%s\": %s", filename.c_str(), IMG_GetError());
        // A failed encoder may leave a partial file behind; the target itself has not been touched
        // yet.
        std::remove(temporary.c_str());
        return false;
    }
    if (std::rename(temporary.c_str(), filename.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace engine
