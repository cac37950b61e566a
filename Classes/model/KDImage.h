// KDImage: a picture in memory as RGBA8888 pixels (4 bytes per pixel, rows from the top), with the caption
// that QR code and barcode pictures carry: the encoded text, its font size and the code's two colours.
// So far it is made from pixels or from a QR code text; loading, textures and captioned sprites come with
// the image readers. Reference counted by the engine; the maker's caller owns one reference. Main thread.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "engine/base/Color4B.h"
#include "engine/base/Ref.h"

class KDImage : public engine::Ref {
public:
    // An image of width x height pixels, all of one colour; null when the size is not positive or the
    // memory cannot be had.
    static KDImage* createFilled(int width, int height, const engine::Color4B& color);
    // The QR code of the text: modules of size / 8 pixels (1 to 100) with a one-module light border;
    // null when the text does not fit a QR code.
    static KDImage* createQRCode(const std::string& text, int size, const engine::Color4B& foreground,
                                 const engine::Color4B& background);

    int getWidth() const { return _width; }
    int getHeight() const { return _height; }
    unsigned char* getData() { return _data.get(); }
    const unsigned char* getData() const { return _data.get(); }
    size_t getDataLen() const { return static_cast<size_t>(_width) * static_cast<size_t>(_height) * 4; }
    engine::Color4B getPixel(int x, int y) const;
    void setPixel(int x, int y, const engine::Color4B& color);

    // The caption.
    const std::string& getText() const { return _text; }
    void setText(const std::string& text) { _text = text; }
    int32_t getFontSize() const { return _fontSize; }
    void setFontSize(int32_t fontSize) { _fontSize = fontSize; }
    const engine::Color4B& getForeground() const { return _foreground; }
    const engine::Color4B& getBackground() const { return _background; }
    void setColors(const engine::Color4B& foreground, const engine::Color4B& background);

protected:
    KDImage() = default;

private:
    int _width = 0;
    int _height = 0;
    std::unique_ptr<unsigned char[]> _data;
    int32_t _fontSize = 24;
    engine::Color4B _foreground = engine::Color4B::BLACK;
    engine::Color4B _background = engine::Color4B::WHITE;
    std::string _text;
};
