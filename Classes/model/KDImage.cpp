#include "model/KDImage.h"

#include <algorithm>
#include <exception>
#include <new>
#include <vector>

#include <qrcodegen.hpp>

KDImage* KDImage::createFilled(int width, int height, const engine::Color4B& color) {
    if (width <= 0 || height <= 0) return nullptr;
    size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    std::unique_ptr<unsigned char[]> data(new (std::nothrow) unsigned char[pixels * 4]);
    if (!data) return nullptr;
    for (size_t i = 0; i < pixels; ++i) {
        unsigned char* pixel = data.get() + i * 4;
        pixel[0] = color.r;
        pixel[1] = color.g;
        pixel[2] = color.b;
        pixel[3] = color.a;
    }
    auto* image = new KDImage();
    image->_width = width;
    image->_height = height;
    image->_data = std::move(data);
    return image;
}

KDImage* KDImage::createQRCode(const std::string& text, int size, const engine::Color4B& foreground,
                               const engine::Color4B& background) {
    int modules = 0;
    std::vector<bool> dark;
    try {
        std::vector<qrcodegen::QrSegment> segments = qrcodegen::QrSegment::makeSegments(text.c_str());
        qrcodegen::QrCode code = qrcodegen::QrCode::encodeSegments(segments, qrcodegen::QrCode::Ecc::LOW);
        modules = code.getSize();
        dark.resize(static_cast<size_t>(modules) * static_cast<size_t>(modules));
        for (int row = 0; row < modules; ++row) {
            for (int column = 0; column < modules; ++column) {
                dark[static_cast<size_t>(row) * static_cast<size_t>(modules) + static_cast<size_t>(column)] =
                    code.getModule(column, row);
            }
        }
    } catch (const std::exception&) {
        return nullptr;
    }
    int moduleSize = std::clamp(size / 8, 1, 100);
    int side = (modules + 2) * moduleSize;
    KDImage* image = createFilled(side, side, background);
    if (!image) return nullptr;
    for (int row = 0; row < modules; ++row) {
        for (int column = 0; column < modules; ++column) {
            if (!dark[static_cast<size_t>(row) * static_cast<size_t>(modules) + static_cast<size_t>(column)]) continue;
            for (int y = (row + 1) * moduleSize; y < (row + 2) * moduleSize; ++y) {
                for (int x = (column + 1) * moduleSize; x < (column + 2) * moduleSize; ++x) {
                    image->setPixel(x, y, foreground);
                }
            }
        }
    }
    image->_fontSize = 8 * moduleSize;
    image->setColors(foreground, background);
    image->_text = text;
    return image;
}

engine::Color4B KDImage::getPixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= _width || y >= _height) return engine::Color4B();
    const unsigned char* pixel = _data.get() + (static_cast<size_t>(y) * static_cast<size_t>(_width) + static_cast<size_t>(x)) * 4;
    return engine::Color4B(pixel[0], pixel[1], pixel[2], pixel[3]);
}

void KDImage::setPixel(int x, int y, const engine::Color4B& color) {
    if (x < 0 || y < 0 || x >= _width || y >= _height) return;
    unsigned char* pixel = _data.get() + (static_cast<size_t>(y) * static_cast<size_t>(_width) + static_cast<size_t>(x)) * 4;
    pixel[0] = color.r;
    pixel[1] = color.g;
    pixel[2] = color.b;
    pixel[3] = color.a;
}

void KDImage::setColors(const engine::Color4B& foreground, const engine::Color4B& background) {
    _foreground = foreground;
    _background = background;
}
