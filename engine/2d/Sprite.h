// Sprite: a node that draws a rectangle of a texture (or, without a texture, a box in its colour) over
// its content size, tinted by its displayed colour and opacity, optionally mirrored. Brightness works
// without shaders: b <= 1 multiplies the colour by b; 1 < b <= 2 draws once normally and once more
// additively with colour (b - 1). The anchor point defaults to the middle. Main thread only.
#pragma once
#include <string>

#include "engine/2d/Node.h"
#include "engine/renderer/Renderer.h"

namespace engine {

class SpriteFrame;
class Texture2D;

class Sprite : public Node {
public:
    static Sprite* create();                                        // no texture, size zero
    static Sprite* create(const std::string& filename);            // through the texture cache; null if unreadable
    static Sprite* create(const std::string& filename, const Rect& rect);
    static Sprite* createWithTexture(Texture2D* texture);
    static Sprite* createWithTexture(Texture2D* texture, const Rect& rect, bool rotated = false);
    static Sprite* createWithSpriteFrame(SpriteFrame* frame);
    static Sprite* createWithSpriteFrameName(const std::string& name);   // null when the frame is unknown

    ~Sprite() override;
    bool init() override;
    virtual bool initWithTexture(Texture2D* texture);
    virtual bool initWithTexture(Texture2D* texture, const Rect& rect, bool rotated = false);
    virtual bool initWithSpriteFrame(SpriteFrame* frame);
    virtual bool initWithFile(const std::string& filename);

    virtual void setTexture(Texture2D* texture);                    // keeps the rect; null = untextured
    void setTexture(const std::string& filename);
    Texture2D* getTexture() const { return _texture; }
    // The part of the texture shown, in texture pixels from its top-left corner; also the content size.
    // Without a texture it only sets the size of the coloured box.
    virtual void setTextureRect(const Rect& rect);
    virtual void setTextureRect(const Rect& rect, bool rotated, const Size& untrimmedSize);
    const Rect& getTextureRect() const { return _rect; }
    bool isTextureRectRotated() const { return _rectRotated; }
    virtual void setSpriteFrame(SpriteFrame* frame);
    void setSpriteFrame(const std::string& frameName);
    SpriteFrame* getSpriteFrame() const;                            // a new autoreleased frame of the current rect

    void setFlippedX(bool flipped) { _flippedX = flipped; }
    void setFlippedY(bool flipped) { _flippedY = flipped; }
    bool isFlippedX() const { return _flippedX; }
    bool isFlippedY() const { return _flippedY; }

    void setBlendFunc(BlendMode blend) { _blend = blend; }
    BlendMode getBlendFunc() const { return _blend; }
    // Brightness factor 0..2 (1 = unchanged); setting it marks the sprite as having the brightness state.
    void setBrightness(float brightness);
    float getBrightness() const { return _brightness; }
    bool hasBrightness() const { return _hasBrightness; }

    void draw(Renderer* renderer, const AffineTransform& transform, uint32_t flags) override;

protected:
    Sprite();
    // Submits the sprite's triangles in one colour and blend mode; draw() calls it once per pass
    // (twice when brightening). Subclasses with other geometry override it.
    virtual void drawGeometry(Renderer* renderer, const AffineTransform& transform, const Color4B& color,
                              BlendMode blend);

    Texture2D* _texture = nullptr;                                  // retained
    Rect _rect;
    bool _rectRotated = false;
    Vec2 _offsetPosition;                                           // trimmed frames: where the rect sits
    bool _flippedX = false;
    bool _flippedY = false;
    BlendMode _blend = BlendMode::NORMAL;
    float _brightness = 1.0f;
    bool _hasBrightness = false;
};

}  // namespace engine
