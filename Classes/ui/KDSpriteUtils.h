// KDSpriteUtils: the small nodes the screens share: sprites found by name in the sprite sheet or the
// custom sprite folder ("custom/sprites-1x" at resource scale 1, else "custom/sprites"), tiled fills,
// the localised logo, nine-slice frames with their stored cap insets, blinking decorations, the speech
// balloon of a speaker, the status badge, brightness, outline shapes and the touch hit test. No state; main thread only. Nodes come
// back autoreleased.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "engine/base/Color3B.h"
#include "engine/base/Size.h"

namespace engine {
class DrawNode;
class Node;
class Sprite;
class Touch;
namespace ui {
class Scale9Sprite;
}
}  // namespace engine

// Whether the touch lies in the node's rectangle in world space, edges included.
bool isTouchInside(const engine::Node* node, const engine::Touch* touch);
// The sprite-sheet frame of that name, else the file of that name in the custom sprite folder; null
// when neither exists.
engine::Sprite* createSprite(const std::string& name);
// The sprite of that name (createSprite) scaled to `height` points; null when it is missing.
engine::Sprite* createSpriteOfHeight(const std::string& name, float height);
// A "kuvo_button_radius16.png" nine-slice face of `size` points, placed to fill a node of that size.
engine::ui::Scale9Sprite* createRoundedFace(const engine::Size& size);
// Tiles of the image (drawn at 1 / resource scale) tinted and laid from the bottom-left corner until they
// cover `size`; the node's size is the whole tiles'. Null when the image is missing.
engine::Node* createTiledSprite(const std::string& name, const engine::Size& size, const engine::Color3B& tint);
// "logo-ja.png" or "logo-en.png" of the custom sprite folder by the interface language, else "logo.png".
engine::Sprite* createLogoSprite();
// The nine-slice sprite of the frame with its insets from the table (doubled at resource scale 2); null
// for an image the table does not know.
engine::ui::Scale9Sprite* createScale9Sprite(const std::string& name);
// Four "twinkle.png" sprites that shine in turns, pair by pair, with a period of 10 d; returns `node`.
engine::Node* addTwinkles(engine::Node* node, float d, float relativeSize);
// What a speech balloon may show besides text. A text naming an image or text file is shown as that
// file only when the file lies in one of `folders` (the project and its saved data), the caches folder
// or the resources; any other path is shown as the text itself. `codeImage` draws the "@qrcode:" and
// "@barcode:" texts at a size in pixels (null result: no content); without it they are shown as text.
struct KDSpeechBalloonSources {
    std::vector<std::string> folders;
    std::function<engine::Node*(const std::string& text, int size)> codeImage;
};
constexpr int SPEECH_BALLOON_TAG = 999;
// The full path of the file that `text` names when it lies (links followed) in one of the folders, the
// caches folder or the resources; "" otherwise, also for a text without "/".
std::string confinedMediaFile(const std::string& text, const std::vector<std::string>& folders);
// The balloon (tag 999) to add to the speaker as a child: the content in a rounded frame with a tail,
// above the speaker, or below, right or left of it where it would leave the stage (the speaker's
// parent); it replaces a balloon the speaker already has. Null without a speaker.
engine::Node* createSpeechBalloon(engine::Node* speaker, const std::string& text, int fontSize, float scale,
                                  const KDSpeechBalloonSources& sources = {});
// A red rounded badge around the text.
engine::Node* createChildStatusBadge(const std::string& text, float fontSize);
// Gives the sprite the brightness state with factor `brightness` (1 unchanged, 0 black, 2 twice as bright).
void applyBrightnessShader(engine::Sprite* sprite, float brightness);
// Changes the factor of a sprite that has the brightness state; any other node ignores it.
void setBrightness(engine::Node* node, float brightness);
// Clears the draw node and draws a black outline centred on its origin: 0 rectangle, 1 circle, 2 to 5
// triangles pointing up, down, right and left. Any other kind leaves the node empty.
void drawShape(engine::DrawNode* drawNode, int kind, float width, float height);
