// SceneCapture: the test kit's eyes. Makes a software renderer of the given pixel size showing the
// design area with the show-all fit, installs it as the director's renderer, and reads back what the
// last frame drew: pixels by pixel or design coordinates, PNG files, comparisons with a tolerance.
// Destroying it removes the renderer (the director then traverses without drawing) and empties the
// texture and sprite-frame caches. Main thread only.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/Color4B.h"
#include "engine/base/Size.h"
#include "engine/base/Vec2.h"

namespace engine {

class Renderer;

class SceneCapture {
public:
    SceneCapture(int pixelWidth, int pixelHeight, const Size& designSize = Size(800.0f, 431.0f));
    ~SceneCapture();
    SceneCapture(const SceneCapture&) = delete;
    SceneCapture& operator=(const SceneCapture&) = delete;

    bool isValid() const { return _renderer != nullptr; }
    Renderer* getRenderer() const { return _renderer.get(); }

    // Reads the frame drawn last (call after a director frame); false when nothing can be read.
    bool grab();
    int getWidth() const { return _width; }
    int getHeight() const { return _height; }
    const std::vector<uint8_t>& getPixels() const { return _pixels; }   // RGBA8888, top row first
    Color4B pixelAt(int x, int y) const;                 // pixels from the top-left; zero outside
    Color4B pixelAtPoint(const Vec2& designPoint) const; // the pixel covering a design point (y up)
    bool writePNG(const std::string& path) const;

    // Largest per-channel difference between two RGBA buffers of one size (256 when sizes differ).
    static int maxDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);
    // Whether the grabbed frame matches the PNG at `path` within `tolerance` per channel.
    bool matchesFile(const std::string& path, int tolerance) const;
    static bool near(const Color4B& a, const Color4B& b, int tolerance);

private:
    std::unique_ptr<Renderer> _renderer;
    std::vector<uint8_t> _pixels;
    int _width = 0;
    int _height = 0;
};

}  // namespace engine
