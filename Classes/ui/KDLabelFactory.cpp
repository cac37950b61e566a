/*
 * Makes labels by rendering at a multiple of the asked font size and scaling the node back, and
 * fits them by trial: a candidate is built, measured as content size times scale, and replaced
 * until it fits. createAppLabel picks the font, createSizedLabel searches for a size on top of it,
 * and fitLabelToWidth shortens the text on top of both. Candidates that are not returned are left
 * to autorelease.
 */
#include "ui/KDLabelFactory.h"

#include <algorithm>

#include "engine/2d/Sprite.h"
#include "engine/platform/FileUtils.h"
#include "engine/textures/SpriteFrame.h"
#include "engine/textures/SpriteFrameCache.h"
#include "foundation/KDTextUtils.h"
#include "foundation/Settings.h"
#include "ui/KDScaleFactors.h"

using engine::Label;
using engine::Size;
using engine::TextHAlignment;
using engine::TextVAlignment;

namespace {

// The match is case-sensitive, so a name ending in ".TTF" is taken for a system font name.
bool isFontFileName(const std::string& name) {
    if (name.size() < 4) return false;
    const std::string ending = name.substr(name.size() - 4);
    return ending == ".ttf" || ending == ".ttc" || ending == ".otf";
}

float scaledHeight(const Label* label) { return label->getContentSize().height * label->getScaleY(); }

float scaledWidth(const Label* label) { return label->getContentSize().width * label->getScaleX(); }

}  // namespace

Label* createAppLabel(const std::string& text, int fontSize, const Size& dimensions, TextHAlignment hAlignment,
                      TextVAlignment vAlignment) {
    // With fontSize 20 and f = 2 the glyphs are rendered at 40 inside a box of twice the
    // dimensions, and the final scale of 0.5 brings both back to the asked size.
    const float f = KDScaleFactors::fontScaleFactor();
    const float size = float(fontSize) * f;
    const Size scaledDimensions = dimensions * f;
    const Settings* settings = Settings::getInstance();
    Label* label = nullptr;
    if (settings->parentalControl.allow_change_font && !settings->fontName.empty()) {
        const std::string& name = settings->fontName;
        if (isFontFileName(name)) {
            std::string path = name;
            std::replace(path.begin(), path.end(), '\\', '/');
            if (engine::FileUtils::getInstance()->isFileExist(path)) {
                label = Label::createWithTTF(text, path, size, scaledDimensions, hAlignment, vAlignment);
            }
        }
        // Reached for a plain font name, and also when the named file is absent or gives no label;
        // the name is then tried as a system font.
        if (!label) label = Label::createWithSystemFont(text, name, size, scaledDimensions, hAlignment, vAlignment);
    } else {
        label = Label::createWithTTF(text, appFontFile, size, scaledDimensions, hAlignment, vAlignment);
        // A missing application font still gives a label: the system font's fallback.
        if (!label) label = Label::createWithSystemFont(text, "", size, scaledDimensions, hAlignment, vAlignment);
    }
    if (label) label->setScale(1.0f / f);
    return label;
}

// Halving finds a size that fits in few steps, then single steps climb back until the height
// reaches the box or the size passes fontSize; size - 1 is the last one that stayed below. If
// heights are 1.2 x the size, fontSize 40 and a box of 29 give 40 (48), 20 (24), then 21 up to 25
// (30), so 24 is returned.
Label* createSizedLabel(const std::string& text, int fontSize, const Size& box, TextHAlignment hAlignment,
                        TextVAlignment vAlignment) {
    const Size dimensions(box.width, 0.0f);
    Label* label = createAppLabel(text, fontSize, dimensions, hAlignment, vAlignment);
    if (!label || text.empty() || box.height <= 0.0f) return label;

    int size = fontSize;
    float height = scaledHeight(label);
    while (height > box.height && size > 1) {
        size = std::max(1, size / 2);
        label = createAppLabel(text, size, dimensions, hAlignment, vAlignment);
        if (!label) return nullptr;
        height = scaledHeight(label);
    }
    if (height < box.height) {
        while (true) {
            ++size;
            if (size > fontSize) break;
            label = createAppLabel(text, size, dimensions, hAlignment, vAlignment);
            if (!label || scaledHeight(label) >= box.height) break;
        }
    }
    return createAppLabel(text, std::max(1, size - 1), dimensions, hAlignment, vAlignment);
}

Label* fitLabelToWidth(const std::string& text, int fontSize, float maxWidth) {
    std::string line;
    line.reserve(text.size());
    for (char c : text) {
        if (c != '\r' && c != '\n') line += c;
    }
    Label* label = createSizedLabel(line, fontSize, Size::ZERO, TextHAlignment::LEFT, TextVAlignment::TOP);
    if (!label || scaledWidth(label) <= maxWidth) return label;
    // The cut counts characters, not bytes, so a multi-byte UTF-8 character is not split. At k = 0
    // the text is just "..", which is returned even if it is wider than maxWidth.
    for (int k = int(utf8Length(line)); k >= 0; --k) {
        label = createSizedLabel(utf8Substring(line, 0, k) + "..", fontSize, Size::ZERO, TextHAlignment::LEFT,
                                 TextVAlignment::TOP);
        if (!label || scaledWidth(label) <= maxWidth) return label;
    }
    return label;
}

Label* applyAppFont(Label* label, const std::string& fontName) {
    if (!label) return nullptr;
    // Read before the font is switched, so that both branches put back the size the label had.
    const float renderingSize = label->getRenderingFontSize();
    label->setSystemFontName(fontName);
    if (fontName.empty()) {
        engine::TTFConfig config = label->getTTFConfig();
        config.fontFilePath = appFontFile;
        config.fontSize = renderingSize;
        label->setTTFConfig(config);
    } else {
        label->setSystemFontSize(renderingSize);
    }
    return label;
}

Size getLabelSize(Label* label) {
    if (!label) return Size::ZERO;
    if (!label->getString().empty()) return Size(scaledWidth(label), scaledHeight(label));
    label->setString(" ");
    const Size size(0.0f, scaledHeight(label));
    label->setString("");
    return size;
}

engine::Node* createFrameSpriteOrLabel(const std::string& frameName, int height, const std::string& text,
                                       int fontSize) {
    engine::SpriteFrame* frame =
        frameName.empty() ? nullptr : engine::SpriteFrameCache::getInstance()->getSpriteFrameByName(frameName);
    if (frame) {
        engine::Sprite* sprite = engine::Sprite::createWithSpriteFrame(frame);
        if (sprite) {
            const float frameHeight = sprite->getContentSize().height;
            // One factor for both axes keeps the proportions: a frame 48 high shown at height 24
            // gets 0.5. The test keeps a frame without height from causing a division by zero.
            if (frameHeight > 0.0f) sprite->setScale(float(height) / frameHeight);
            return sprite;
        }
    }
    return createSizedLabel(text, fontSize > 0 ? fontSize : height, Size::ZERO, TextHAlignment::LEFT,
                            TextVAlignment::TOP);
}
