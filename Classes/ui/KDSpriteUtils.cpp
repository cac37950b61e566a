/*
 * Builds the small drawn pieces of the interface: sprites looked up by name, nine-slice faces,
 * tiled areas, twinkles, speech balloons, badges and outline shapes. Named images go through
 * createSprite or createScale9Sprite, and both can give null, so the builders check before using a
 * piece. Art is drawn at the resource scale factor, which is why several functions size a piece up
 * by that factor and scale it back down. Balloon text that names a file passes through
 * confinedMediaFile before the file is opened. Builders return their node without adding it to a
 * parent; that is left to the caller.
 */
#include "ui/KDSpriteUtils.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "engine/2d/DrawNode.h"
#include "engine/2d/Label.h"
#include "engine/2d/Sprite.h"
#include "engine/actions/DelayTime.h"
#include "engine/actions/FadeTo.h"
#include "engine/actions/RepeatForever.h"
#include "engine/actions/Sequence.h"
#include "engine/base/Color4F.h"
#include "engine/base/Rect.h"
#include "engine/events/Touch.h"
#include "engine/platform/FileUtils.h"
#include "engine/textures/SpriteFrameCache.h"
#include "engine/ui/Scale9Sprite.h"
#include "foundation/KDGlobals.h"
#include "foundation/KDInterfaceTables.h"
#include "platform/PlatformFunctions.h"
#include "ui/KDLabelFactory.h"
#include "ui/KDScaleFactors.h"

using engine::Node;
using engine::Size;
using engine::Sprite;
using engine::Vec2;

namespace {

std::string customSpriteFolder() {
    // The comparison is exact: a factor of 1 selects the 1x folder, and any other value selects
    // the full-size one.
    return KDScaleFactors::resourceScaleFactor() == 1.0f ? "custom/sprites-1x" : "custom/sprites";
}

const engine::Color3B BALLOON_TEXT_COLOR(30, 40, 34);
constexpr float BALLOON_TAIL_INSET = 32.0f;

// Searching backwards from position 0 can match at the start alone, so a long text is not scanned.
bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

bool liesInside(const std::filesystem::path& file, const std::string& folder) {
    if (folder.empty()) return false;
    std::error_code error;
    const std::filesystem::path root = std::filesystem::weakly_canonical(folder, error);
    if (error || root.empty()) return false;
    const std::filesystem::path relative = file.lexically_relative(root);
    return !relative.empty() && *relative.begin() != ".." && relative != ".";
}

}  // namespace

// Returns the canonical path of a regular file that lies under one of the given folders, the
// caches directory, the resource root or a search path, and "" in every other case. Text without a
// slash, such as a plain word, is turned down before the disk is touched.
std::string confinedMediaFile(const std::string& text, const std::vector<std::string>& folders) {
    if (text.find('/') == std::string::npos) return "";
    engine::FileUtils* files = engine::FileUtils::getInstance();
    const std::string fullPath = files->fullPathForFilename(text);
    if (fullPath.empty() || !files->isFileExist(fullPath)) return "";
    std::error_code error;
    // Links and ".." are resolved before the folder test, so a link inside an allowed folder is
    // judged by where it leads.
    const std::filesystem::path file = std::filesystem::canonical(fullPath, error);
    if (error || !std::filesystem::is_regular_file(file, error)) return "";

    std::vector<std::string> roots = folders;
    roots.push_back(PlatformFunctions::cachesDirectory());
    roots.push_back(files->getDefaultResourceRootPath());
    for (const std::string& searchPath : files->getSearchPaths()) roots.push_back(searchPath);
    for (const std::string& root : roots) {
        if (liesInside(file, root)) return file.string();
    }
    return "";
}

namespace {

// The balloon's content for the text, or null for none; `size` receives its content size.
Node* createBalloonContent(const std::string& text, int fontSize, float scale,
                           const KDSpeechBalloonSources& sources, Size& size) {
    if (startsWith(text, "@qrcode:") || startsWith(text, "@barcode:")) {
        // Without a codeImage function the code text goes on to the steps below and is shown like
        // other text. With one, a null result means a balloon without content, and `size` keeps
        // the caller's value.
        if (sources.codeImage) {
            Node* code = sources.codeImage(text, int(float(fontSize) * scale));
            if (code) size = code->getContentSize();
            return code;
        }
    }
    std::string shown = text;
    const std::string file = confinedMediaFile(text, sources.folders);
    if (!file.empty()) {
        // A file that does not load as a picture is read as text, and its content is shown in
        // place of its path.
        if (Sprite* picture = Sprite::create(file)) {
            size = picture->getContentSize();
            return picture;
        }
        shown = engine::FileUtils::getInstance()->getStringFromFile(file);
    }
    engine::Label* label = createSizedLabel(shown, fontSize, Size::ZERO);
    if (!label) return nullptr;
    label->setColor(BALLOON_TEXT_COLOR);
    // Multiplied, not replaced, so that a scale already set by createSizedLabel stays in effect.
    label->setScale(label->getScale() * scale);
    const float f = float(fontSize);
    // Both sides are at least the font size, so an empty or very short text still leaves a balloon
    // of usable size.
    size = Size(std::max(label->getContentSize().width * label->getScaleX(), f),
                std::max(label->getContentSize().height * label->getScaleY(), f));
    return label;
}

}  // namespace

// The rectangle is spanned by two opposite corners in world space, so it matches the node's
// outline as long as neither the node nor its ancestors are rotated or mirrored.
bool isTouchInside(const Node* node, const engine::Touch* touch) {
    if (!node || !touch) return false;
    const Vec2 lowerLeft = node->convertToWorldSpace(Vec2(0, 0));
    const Size& size = node->getContentSize();
    const Vec2 upperRight = node->convertToWorldSpace(Vec2(size.width, size.height));
    const engine::Rect rect(lowerLeft, Size(upperRight.x - lowerLeft.x, upperRight.y - lowerLeft.y));
    return rect.containsPoint(touch->getLocation());
}

Sprite* createSprite(const std::string& name) {
    // A frame from the loaded sheets wins over a file of the same name in the custom folder; the
    // result is null when neither exists.
    if (engine::SpriteFrame* frame = engine::SpriteFrameCache::getInstance()->getSpriteFrameByName(name)) {
        return Sprite::createWithSpriteFrame(frame);
    }
    return Sprite::create(customSpriteFolder() + "/" + name);
}

engine::Sprite* createSpriteOfHeight(const std::string& name, float height) {
    engine::Sprite* sprite = createSprite(name);
    // An image 80 high asked for at 40 gets scale 0.5, its width shrinking along with it; a zero
    // height is not divided by.
    if (sprite && sprite->getContentSize().height > 0) sprite->setScale(height / sprite->getContentSize().height);
    return sprite;
}

engine::ui::Scale9Sprite* createRoundedFace(const Size& size) {
    engine::ui::Scale9Sprite* face = createScale9Sprite("kuvo_button_radius16.png");
    if (!face) return nullptr;
    const float s = KDScaleFactors::resourceScaleFactor();
    // Enlarging the content and shrinking the node cancel out in size, but the corners are cut at
    // the art's own resolution. With factor 2, a 260x60 face is laid out as 520x120 and drawn at
    // 0.5.
    face->setContentSize(size * s);
    face->setScale(1.0f / s);
    face->setPosition(size.width / 2, size.height / 2);
    return face;
}

// Covers at least `size` with whole tiles and may reach past it: 100x50 with 40x40 tiles takes 3
// columns and 2 rows, and the node becomes 120x80. Nothing is clipped, so callers should read the
// size from the node.
Node* createTiledSprite(const std::string& name, const Size& size, const engine::Color3B& tint) {
    Sprite* base = createSprite(name);
    if (!base) return nullptr;
    const float s = 1.0f / KDScaleFactors::resourceScaleFactor();
    const Size tile = base->getContentSize() * s;
    // An empty tile would make the divisions below run to infinity.
    if (tile.width <= 0.0f || tile.height <= 0.0f) return nullptr;
    const int rows = int(std::ceil(size.height / tile.height));
    const int cols = int(std::ceil(size.width / tile.width));
    Node* node = Node::create();
    engine::SpriteFrame* frame = base->getSpriteFrame();
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            Sprite* sprite = Sprite::createWithSpriteFrame(frame);
            if (!sprite) continue;
            sprite->setAnchorPoint(Vec2(0, 0));
            sprite->setColor(tint);
            sprite->setOpacity(255);
            sprite->setScale(s);
            sprite->setPosition(c * tile.width, r * tile.height);
            node->addChild(sprite);
        }
    }
    node->setContentSize(Size(cols * tile.width, rows * tile.height));
    return node;
}

Sprite* createLogoSprite() {
    const std::string language = interfaceIsJapanese() ? "ja" : "en";
    // The logo of the interface language comes first, the neutral one when that file does not
    // load.
    if (Sprite* logo = Sprite::create(customSpriteFolder() + "/logo-" + language + ".png")) return logo;
    return Sprite::create(customSpriteFolder() + "/logo.png");
}

engine::ui::Scale9Sprite* createScale9Sprite(const std::string& name) {
    engine::Rect insets;
    // A name without an entry in the inset table gives null even if its image exists, so a new
    // nine-slice image needs an entry there.
    if (!nineSliceInsetsFor(name, KDScaleFactors::resourceScaleFactor(), insets)) return nullptr;
    return engine::ui::Scale9Sprite::createWithSpriteFrameName(name, insets);
}

Node* addTwinkles(Node* node, float d, float relativeSize) {
    if (!node) return nullptr;
    const Size& size = node->getContentSize();
    // The twinkle's width follows the longer side: on a 100x50 node, relativeSize 0.3 gives 30
    // points.
    const float m = std::max(size.width, size.height) * relativeSize;
    for (float fy : {0.2f, 0.8f}) {
        for (float fx : {0.2f, 0.8f}) {
            Sprite* twinkle = createSprite("twinkle.png");
            if (!twinkle) continue;
            twinkle->setAnchorPoint(Vec2(0.5f, 0.5f));
            twinkle->setPosition(fx * size.width, fy * size.height);
            if (twinkle->getContentSize().width > 0.0f) twinkle->setScale(m / twinkle->getContentSize().width);
            twinkle->setOpacity(0);
            // Both sequences last 10 d, and the pairs take turns. The corners where fx equals fy
            // stay dark for 5 d and then shine until 10 d; the other two shine from 0 to 5 d.
            // Changing one delay alone would make the pairs drift apart. The starting opacity of 0
            // hides the waiting pair.
            engine::ActionInterval* shine =
                fx == fy ? static_cast<engine::ActionInterval*>(engine::Sequence::create(
                               engine::DelayTime::create(5 * d), engine::FadeTo::create(d, 255),
                               engine::DelayTime::create(3 * d), engine::FadeTo::create(d, 0)))
                         : static_cast<engine::ActionInterval*>(engine::Sequence::create(
                               engine::FadeTo::create(d, 255), engine::DelayTime::create(3 * d),
                               engine::FadeTo::create(d, 0), engine::DelayTime::create(5 * d)));
            twinkle->runAction(engine::RepeatForever::create(shine));
            node->addChild(twinkle);
        }
    }
    return node;
}

// Lays out a balloon in the speaker's own coordinates, so it must be added as a child of the
// speaker. The speaker should already have its parent, scale and position, because the fit to the
// stage is worked out once, here; without a parent the balloon simply stands above. A balloon left
// from an earlier call is removed first, even if the new one ends up without content.
Node* createSpeechBalloon(Node* speaker, const std::string& text, int fontSize, float scale,
                          const KDSpeechBalloonSources& sources) {
    if (!speaker) return nullptr;
    if (Node* old = speaker->getChildByTag(SPEECH_BALLOON_TAG)) speaker->removeChild(old);

    Node* balloon = Node::create();
    balloon->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
    balloon->setTag(SPEECH_BALLOON_TAG);
    const float sx = speaker->getScaleX();
    const float sy = speaker->getScaleY();
    const Node* stageNode = speaker->getParent();
    const Size stage = stageNode ? stageNode->getContentSize() : Size::ZERO;
    const engine::Rect bb = speaker->getBoundingBox();

    const float S = scale;
    const float k = S / KDScaleFactors::resourceScaleFactor();
    Sprite* tail = createSprite("kuvo_balloon_say.png");
    engine::ui::Scale9Sprite* frame = createScale9Sprite("kuvo_button_radius16.png");
    if (tail) tail->setScale(k);
    if (frame) frame->setScale(k);

    Size c = Size::ZERO;
    Node* content = createBalloonContent(text, fontSize, S, sources, c);

    // Padding is half the font size, held between 10 and 20 and then scaled: font 16 gives 10,
    // font 30 gives 15, font 50 gives 20. At scale 1, content 100 wide in font 16 makes a box 120
    // wide.
    const float p = float(std::clamp(fontSize / 2, 10, 20)) * S;
    const float boxW = std::max(60 * S, 2 * p + c.width);
    const float boxH = std::max(30 * S, 2 * p + c.height);
    if (frame) {
        frame->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
        // Divided by k because the frame is itself scaled by k: with k = 0.5, a 120-wide box needs
        // a content width of 240.
        frame->setContentSize(Size(boxW / k, boxH / k));
        frame->setPosition(boxW / 2, boxH / 2);
        balloon->addChild(frame);
    }
    balloon->setContentSize(Size(boxW, boxH));
    if (content) {
        content->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
        content->setPosition(boxW / 2, boxH / 2);
        balloon->addChild(content);
    }
    if (tail) {
        tail->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
        balloon->addChild(tail);
    }
    // A speaker stretched unevenly would distort the text, so its scale is undone here; an even
    // scale is left to enlarge the balloon along with the speaker. Zero has no inverse.
    if (sx != sy && sx != 0 && sy != 0) {
        balloon->setScaleX(1 / sx);
        balloon->setScaleY(1 / sy);
    }

    // `b` is the balloon's size in the speaker's units and `w` the same size in the stage's. With
    // sx = 2, sy = 1 and a 120x40 box, b is 60x40 and w is 120x40. Comparisons with the stage use
    // `w`, positions use `b`.
    const Size b(boxW * balloon->getScaleX(), boxH * balloon->getScaleY());
    const Size& own = speaker->getContentSize();
    const Size w(b.width * sx, b.height * sy);
    const float inset = BALLOON_TAIL_INSET * S;
    // The starting place is above the speaker with the left edges aligned and the tail just under
    // the box.
    Vec2 position(b.width / 2, own.height + b.height / 2);
    Vec2 tailPosition(inset, -S);
    bool beside = false;

    if (stageNode && sx != 0 && sy != 0) {
        if (stage.width <= bb.size.width) {
            position.x = (stage.width / 2 - w.width / 2) / sx + b.width / 2;
        } else if (bb.getMinX() + w.width > stage.width) {
            // Shifts left by the overhang, converted to the speaker's units: left edge 250, width
            // 120 and stage 320 overhang by 50, so at sx = 1 x goes from 60 to 10. A balloon as
            // wide as the stage or wider is not shifted, as no shift would make it fit.
            if (w.width < stage.width) position.x = b.width / 2 - (bb.getMinX() + w.width - stage.width) / sx;
        } else if (bb.getMinX() < 0) {
            position.x = b.width / 2 - bb.getMinX() / sx;
        }

        if (stage.height <= bb.size.height) {
            position.y = stage.height / (2 * sy) + b.height / 2;
        } else if (bb.getMaxY() + w.height <= stage.height) {
            // room above
        } else if (bb.getMinY() >= w.height) {
            // Below the speaker the frame and tail are turned upside down, and the tail moves to
            // the box's top edge.
            position.y = -b.height / 2;
            if (frame) frame->setRotation(180);
            if (tail) tail->setRotation(180);
            tailPosition.y = boxH;
        } else if (stage.width - bb.getMaxX() > w.width) {
            // Replaces x as well, dropping the sideways shift found above, since the balloon now
            // stands next to the speaker.
            position = Vec2(b.width / 2 + own.width, own.height / 2);
            if (tail) tail->setRotation(90);
            tailPosition = Vec2(-S, boxH / 2);
            beside = true;
        } else if (w.width < bb.getMinX()) {
            position = Vec2(-b.width / 2, own.height / 2);
            if (tail) tail->setRotation(-90);
            tailPosition = Vec2(boxW + S, boxH / 2);
            beside = true;
        }
    }
    if (!beside) {
        // The tail moves against the balloon's shift to keep pointing at the same spot: the
        // 120-wide box shifted left by 50 gets 32 + 50 = 82, within 32 to 88. In a 60-wide box the
        // limits swap to 28 and 32, hence min and max, because std::clamp requires low not to
        // exceed high.
        const float low = std::min(inset, boxW - inset);
        const float high = std::max(inset, boxW - inset);
        tailPosition.x = std::clamp(b.width / 2 + inset - position.x, low, high);
    }
    if (tail) tail->setPosition(tailPosition);
    balloon->setPosition(position);
    return balloon;
}

Node* createChildStatusBadge(const std::string& text, float fontSize) {
    float k = KDScaleFactors::resourceScaleFactor();
    // Below font size 12 the background is laid out larger and scaled down further, so its corners
    // shrink with the small text: font 8 multiplies k by 1.5. The badge's own size is unaffected.
    if (fontSize < 12.0f && fontSize > 0.0f) k *= 12.0f / fontSize;
    engine::Label* label = createSizedLabel(text, int(fontSize), Size::ZERO);
    const float w = getLabelSize(label).width;
    Node* badge = Node::create();
    // One font size of space on either side of the text: a 30-wide label in font 10 gives a 50x20
    // badge.
    badge->setContentSize(Size(w + 2 * fontSize, 2 * fontSize));
    badge->setAnchorPoint(Vec2(0.5f, 0.5f));
    const Vec2 centre(badge->getContentSize().width / 2, badge->getContentSize().height / 2);
    if (engine::ui::Scale9Sprite* background = createScale9Sprite("home_status_child.png")) {
        background->setContentSize(badge->getContentSize() * k);
        background->setColor(engine::Color3B(244, 47, 90));
        background->setScale(1.0f / k);
        background->setPosition(centre);
        badge->addChild(background);
    }
    if (label) {
        label->setAnchorPoint(Vec2(0.5f, 0.5f));
        label->setPosition(centre);
        badge->addChild(label);
    }
    return badge;
}

void applyBrightnessShader(Sprite* sprite, float brightness) {
    if (sprite) sprite->setBrightness(brightness);
}

void setBrightness(Node* node, float brightness) {
    auto* sprite = dynamic_cast<Sprite*>(node);
    // Unlike applyBrightnessShader, this leaves alone a sprite for which hasBrightness() is false.
    // The cast gives null for a null node or one that is not a sprite, and both are ignored.
    if (sprite && sprite->hasBrightness()) sprite->setBrightness(brightness);
}

// Replaces the node's drawing with a black outline centred on its origin. The old drawing is
// cleared first, so an unknown kind leaves the node empty.
void drawShape(engine::DrawNode* drawNode, int kind, float width, float height) {
    if (!drawNode) return;
    drawNode->clear();
    const float hw = width / 2, hh = height / 2;
    const engine::Color4F& black = engine::Color4F::BLACK;
    auto triangle = [&](Vec2 a, Vec2 b, Vec2 c) {
        drawNode->drawLine(a, b, black);
        drawNode->drawLine(b, c, black);
        drawNode->drawLine(c, a, black);
    };
    switch (kind) {
        case 0: drawNode->drawRect(Vec2(-hw, -hh), Vec2(hw, hh), black); break;
        // The circle fits the shorter side: 40x20 gives radius 10.
        case 1: drawNode->drawCircle(Vec2(0, 0), std::min(width, height) / 2, 0.0f, 60, false, black); break;
        // Kinds 2 to 5 are triangles pointing up, down, right and left, in that order.
        case 2: triangle(Vec2(0, hh), Vec2(-hw, -hh), Vec2(hw, -hh)); break;
        case 3: triangle(Vec2(0, -hh), Vec2(-hw, hh), Vec2(hw, hh)); break;
        case 4: triangle(Vec2(hw, 0), Vec2(-hw, hh), Vec2(-hw, -hh)); break;
        case 5: triangle(Vec2(-hw, 0), Vec2(hw, hh), Vec2(hw, -hh)); break;
        default: break;
    }
}
