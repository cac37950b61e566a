/*
 * Lays out UTF-8 text and draws it as one texture. Setters store their value and, where it matters
 * to the current kind of font, call updateContent(), which breaks lines, places a box for each
 * character and sets the content size at once. The texture is rendered later, when draw() or
 * getLetter() first needs it. getLetter() cuts it into one sprite per character, and while such
 * sprites exist draw() leaves the drawing to them. A new layout drops texture and letters, so
 * letters fetched earlier no longer belong to the label. _characters and _glyphs share one index,
 * the character's place in the text.
 */
#include "engine/2d/Label.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>

#include "engine/2d/LabelFontCache.h"
#include "engine/2d/Sprite.h"
#include "engine/renderer/Renderer.h"
#include "engine/textures/Texture2D.h"

namespace engine {
namespace {

constexpr char32_t REPLACEMENT = 0xFFFD;

// Decodes UTF-8; a malformed sequence counts as one replacement character per byte.
void decodeUtf8(const std::string& text, std::vector<char32_t>& characters, std::vector<size_t>& offsets) {
    characters.clear();
    offsets.clear();
    size_t i = 0;
    while (i < text.size()) {
        offsets.push_back(i);
        unsigned char lead = static_cast<unsigned char>(text[i]);
        // The high bits of the lead byte give the length, and a stray continuation byte gives 0.
        // For 0xC3 0xA9 the length is 2 and the code becomes (0x03 << 6) | 0x29 = 0xE9.
        int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        char32_t code = length == 1 ? lead : length == 2 ? (lead & 0x1F) : length == 3 ? (lead & 0x0F) : (lead & 0x07);
        // The length check keeps the loop below from reading past the end of a text cut off inside
        // a character.
        bool valid = length > 0 && i + size_t(length) <= text.size();
        for (int k = 1; valid && k < length; ++k) {
            unsigned char next = static_cast<unsigned char>(text[i + size_t(k)]);
            if ((next & 0xC0) != 0x80) valid = false;
            code = (code << 6) | (next & 0x3F);
        }
        if (!valid) {
            characters.push_back(REPLACEMENT);
            i += 1;
            continue;
        }
        characters.push_back(code);
        i += size_t(length);
    }
    // The closing entry lets character i span offsets[i] to offsets[i + 1] even for the last one:
    // "aé" gives 0, 1, 3. utf8Of() relies on it.
    offsets.push_back(text.size());
}

bool isBlank(char32_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == 0x3000 || c == 0xA0; }

// Scripts written without spaces between words: a line may break between any two of their characters.
bool breaksAnywhere(char32_t c) {
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x2FFFF);
}

// Japanese line breaking: closing brackets, punctuation, iteration marks and small kana never begin a
// line; opening brackets never end one.
bool neverBeginsALine(char32_t c) {
    static const std::u32string closing =
        U"、。，．,.・：；:;？！?!‼⁇⁈⁉)）]］}｝〕〉》」』】〙〗〟’”｠»ヽヾゝゞ々〻ー゛゜"
        U"ぁぃぅぇぉっゃゅょゎゕゖァィゥェォッャュョヮヵヶㇰㇱㇲㇳㇴㇵㇶㇷㇸㇹㇺㇻㇼㇽㇾㇿ～〜‐゠–";
    return closing.find(c) != std::u32string::npos;
}

bool neverEndsALine(char32_t c) {
    static const std::u32string opening = U"(（[［{｛〔〈《「『【〘〖〝‘“｟«";
    return opening.find(c) != std::u32string::npos;
}

struct GlyphMetrics {
    float advance = 0.0f;
    float inkLeft = 0.0f;
    float inkWidth = 0.0f;
};

// Line ends, and glyphs the font cannot measure, come out zero wide; a tab is measured as a space.
// Blanks keep their advance but have no ink, so their boxes get zero width.
GlyphMetrics metricsOf(TTF_Font* font, char32_t c) {
    GlyphMetrics metrics;
    if (c == '\n' || c == '\r') return metrics;
    Uint32 glyph = c == '\t' ? ' ' : Uint32(c);
    int minX = 0, maxX = 0, minY = 0, maxY = 0, advance = 0;
    if (TTF_GlyphMetrics32(font, glyph, &minX, &maxX, &minY, &maxY, &advance) != 0) return metrics;
    metrics.advance = float(advance);
    if (!isBlank(c)) {
        metrics.inkLeft = float(minX);
        metrics.inkWidth = float(std::max(0, maxX - minX));
    }
    return metrics;
}

// Straight-alpha "over" of an RGBA32 surface onto an RGBA buffer at (left, top).
void composite(SDL_Surface* line, std::vector<uint8_t>& pixels, int width, int height, int left, int top) {
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(line, SDL_PIXELFORMAT_RGBA32, 0);
    if (rgba == nullptr) return;
    SDL_LockSurface(rgba);
    for (int y = 0; y < rgba->h; ++y) {
        int ty = top + y;
        if (ty < 0 || ty >= height) continue;
        const uint8_t* src = static_cast<const uint8_t*>(rgba->pixels) + size_t(y) * size_t(rgba->pitch);
        for (int x = 0; x < rgba->w; ++x) {
            int tx = left + x;
            if (tx < 0 || tx >= width) continue;
            const uint8_t* s = src + size_t(x) * 4;
            uint8_t* d = &pixels[(size_t(ty) * size_t(width) + size_t(tx)) * 4];
            float sa = s[3] / 255.0f;
            float da = d[3] / 255.0f;
            // The colours are not premultiplied, so the mix is divided by the resulting alpha.
            // White at alpha 128 over opaque black gives outA 1 and channels of 128. Where both
            // are fully transparent the pixel is skipped, which also avoids dividing by zero.
            float outA = sa + da * (1.0f - sa);
            if (outA <= 0.0f) continue;
            for (int k = 0; k < 3; ++k) {
                d[k] = uint8_t(std::lround((s[k] * sa + d[k] * da * (1.0f - sa)) / outA));
            }
            d[3] = uint8_t(std::lround(outA * 255.0f));
        }
    }
    SDL_UnlockSurface(rgba);
    SDL_FreeSurface(rgba);
}

}  // namespace

Label::Label() {
    setAnchorPoint(Vec2(0.5f, 0.5f));
    // Letters draw the text while they exist, so they take the label's colour and opacity.
    setCascadeOpacityEnabled(true);
    setCascadeColorEnabled(true);
}

Label::~Label() {
    if (_texture) _texture->release();
}

Label* Label::create() { return createWithSystemFont("", "", 12.0f); }

Label* Label::createWithTTF(const std::string& text, const std::string& fontFilePath, float fontSize,
                            const Size& dimensions, TextHAlignment hAlignment, TextVAlignment vAlignment) {
    auto* label = new Label();
    if (!label->init() || !label->setTTFConfig(TTFConfig(fontFilePath, fontSize))) {
        // The label is not in the autorelease pool yet, so it is deleted directly.
        delete label;
        return nullptr;
    }
    // These fields are set without their setters because setString() below lays the label out with
    // them in place.
    label->_dimensions = dimensions;
    label->_hAlignment = hAlignment;
    label->_vAlignment = vAlignment;
    label->setString(text);
    label->updateContent();
    label->autorelease();
    return label;
}

Label* Label::createWithTTF(const TTFConfig& ttfConfig, const std::string& text, TextHAlignment hAlignment,
                            int maxLineWidth) {
    Label* label = createWithTTF(text, ttfConfig.fontFilePath, ttfConfig.fontSize, Size::ZERO, hAlignment);
    if (label && maxLineWidth > 0) label->setMaxLineWidth(float(maxLineWidth));
    return label;
}

Label* Label::createWithSystemFont(const std::string& text, const std::string& font, float fontSize,
                                   const Size& dimensions, TextHAlignment hAlignment, TextVAlignment vAlignment) {
    auto* label = new Label();
    if (!label->init()) {
        delete label;
        return nullptr;
    }
    label->_systemFontSize = fontSize;
    label->_dimensions = dimensions;
    label->_hAlignment = hAlignment;
    label->_vAlignment = vAlignment;
    label->_text = text;
    // Decoding happens here rather than through setString(), so the one layout runs in
    // setSystemFontName(), after the other fields are set.
    decodeUtf8(label->_text, label->_characters, label->_byteOffsets);
    label->setSystemFontName(font);
    label->autorelease();
    return label;
}

void Label::setString(const std::string& text) {
    // The offsets are empty only before the first decoding, which adds at least the closing entry.
    // A new label therefore gets past this test even when its text is empty.
    if (text == _text && !_byteOffsets.empty()) return;
    _text = text;
    decodeUtf8(_text, _characters, _byteOffsets);
    updateContent();
}

bool Label::setTTFConfig(const TTFConfig& ttfConfig) {
    // The font is tried before anything is stored, so a failure leaves the label as it was. Sizes
    // round to whole numbers: 12.5 asks for 13.
    if (LabelFontCache::getInstance()->getFont(ttfConfig.fontFilePath, int(std::lround(ttfConfig.fontSize))) ==
        nullptr) {
        return false;
    }
    _ttfConfig = ttfConfig;
    _labelType = LabelType::TTF;
    updateContent();
    return true;
}

void Label::setSystemFontName(const std::string& fontName) {
    _systemFontName = fontName;
    _fontFile = LabelFontCache::getInstance()->resolveSystemFont(fontName);
    _labelType = LabelType::SYSTEM_FONT;
    updateContent();
}

void Label::setSystemFontSize(float fontSize) {
    _systemFontSize = fontSize;
    if (_labelType == LabelType::SYSTEM_FONT) updateContent();
}

float Label::getRenderingFontSize() const {
    return _labelType == LabelType::TTF ? _ttfConfig.fontSize : _systemFontSize;
}

void Label::setDimensions(float width, float height) {
    // Zero means that the side is not fixed and follows the text; negative values are treated the
    // same way.
    _dimensions = Size(std::max(0.0f, width), std::max(0.0f, height));
    updateContent();
}

void Label::setMaxLineWidth(float maxLineWidth) {
    _maxLineWidth = std::max(0.0f, maxLineWidth);
    // Layout reads this limit for TTF labels alone, so for a system font it is just stored.
    if (_labelType == LabelType::TTF) updateContent();
}

void Label::setAlignment(TextHAlignment hAlignment, TextVAlignment vAlignment) {
    _hAlignment = hAlignment;
    _vAlignment = vAlignment;
    updateContent();
}

void Label::setLineHeight(float lineHeight) {
    _lineHeight = std::max(0.0f, lineHeight);
    updateContent();
}

float Label::getLineHeight() const {
    if (_lineHeight > 0.0f) return _lineHeight;
    TTF_Font* font = currentFont();
    return font ? float(TTF_FontLineSkip(font)) : 0.0f;
}

void Label::setTextColor(const Color4B& color) {
    _textColor = color;
    updateContent();
}

void Label::enableOutline(const Color4B& outlineColor, int outlineSize) {
    _outline = true;
    _outlineColor = outlineColor;
    _outlineSize = std::max(1, outlineSize);
    updateContent();
}

void Label::enableUnderline() {
    _underline = true;
    updateContent();
}

void Label::disableEffect() {
    _outline = false;
    _outlineSize = 0;
    _underline = false;
    updateContent();
}

TTF_Font* Label::currentFont() const {
    LabelFontCache* cache = LabelFontCache::getInstance();
    if (_labelType == LabelType::TTF) return cache->getFont(_ttfConfig.fontFilePath, int(std::lround(_ttfConfig.fontSize)));
    return cache->getFont(_fontFile, int(std::lround(_systemFontSize)));
}

std::string Label::utf8Of(int first, int count) const {
    size_t begin = _byteOffsets[size_t(first)];
    size_t end = _byteOffsets[size_t(first + count)];
    return _text.substr(begin, end - begin);
}

float Label::measure(TTF_Font* font, int first, int count) const {
    float width = 0.0f;
    // Plain advances are added up, as in the placing of glyph boxes, so line widths and boxes
    // agree.
    for (int i = first; i < first + count; ++i) width += metricsOf(font, _characters[size_t(i)]).advance;
    return width;
}

// Splits the text into paragraphs at "\n" and fills lines greedily within each. The lines together
// cover each character except the "\n" itself. Empty text gives no lines, while "a\n" gives two,
// the second of them empty.
void Label::breakLines(TTF_Font* font, float wrapWidth) {
    _lines.clear();
    const int n = int(_characters.size());
    if (n == 0) return;
    auto addLine = [this, font](int first, int count) {
        Line line;
        line.first = first;
        line.count = count;
        // Trailing blanks stay in the line's count but not in its width, so centred and
        // right-aligned lines are placed by their visible part.
        int visible = count;
        while (visible > 0 && isBlank(_characters[size_t(first + visible - 1)])) --visible;
        line.width = measure(font, first, visible);
        _lines.push_back(line);
    };
    int paragraphStart = 0;
    while (true) {
        int paragraphEnd = paragraphStart;
        while (paragraphEnd < n && _characters[size_t(paragraphEnd)] != '\n') ++paragraphEnd;
        int lineStart = paragraphStart;
        if (wrapWidth > 0.0f) {
            int lastBreak = -1;   // the last place before which the line may end
            float width = 0.0f;
            for (int i = paragraphStart; i < paragraphEnd; ++i) {
                char32_t c = _characters[size_t(i)];
                if (i > lineStart) {
                    char32_t before = _characters[size_t(i - 1)];
                    bool between = isBlank(before) || breaksAnywhere(before) || breaksAnywhere(c);
                    // A break is noted before a visible character, which leaves blanks on the line
                    // they follow: in "ab cd" the only break is at index 3.
                    if (between && !isBlank(c) && !neverBeginsALine(c) && !neverEndsALine(before)) lastBreak = i;
                }
                float advance = metricsOf(font, c).advance;
                // A blank adds to the width but does not start a new line, so blanks may run past
                // the wrap width.
                if (isBlank(c)) {
                    width += advance;
                    continue;
                }
                // A line takes at least one character however narrow the wrap width is; without
                // that test the loop would cut empty lines forever.
                if (width + advance > wrapWidth && i > lineStart) {
                    // Without a place to break the line is cut here; marks that never begin a line hang.
                    int breakAt = lastBreak > lineStart ? lastBreak : i;
                    if (breakAt == i) {
                        while (breakAt < paragraphEnd && neverBeginsALine(_characters[size_t(breakAt)])) ++breakAt;
                    }
                    addLine(lineStart, breakAt - lineStart);
                    lineStart = breakAt;
                    lastBreak = -1;
                    width = 0.0f;
                    // The loop's ++i resumes at breakAt, so characters moved to the new line are
                    // measured again. With advances of 10 and wrap width 45, "ab cde" overflows at
                    // "d" (40 + 10); the break at 3 ends the line after the blank, and measuring
                    // restarts at "c".
                    i = breakAt - 1;
                    continue;
                }
                width += advance;
            }
        }
        // An empty paragraph still gets a line, which keeps its row. When hanging marks carried
        // the last cut to the paragraph's end, nothing is left to add.
        if (lineStart < paragraphEnd || lineStart == paragraphStart) addLine(lineStart, paragraphEnd - lineStart);
        if (paragraphEnd >= n) break;
        paragraphStart = paragraphEnd + 1;
    }
}

void Label::updateContent() {
    // Letters show parts of the old texture, so they go before it is released.
    dropLetters();
    if (_texture) {
        _texture->release();
        _texture = nullptr;
    }
    // There is one box per character even when no font is found, so _glyphs can be indexed like
    // _characters.
    _glyphs.assign(_characters.size(), Glyph());
    TTF_Font* font = currentFont();
    if (font == nullptr) {
        _lines.clear();
        setContentSize(_dimensions);
        return;
    }
    // A fixed width wraps both kinds of font. The maximum line width steps in for TTF labels
    // without one, and zero turns wrapping off.
    float wrapWidth = _dimensions.width > 0.0f ? _dimensions.width
                      : _labelType == LabelType::TTF ? _maxLineWidth
                                                     : 0.0f;
    breakLines(font, wrapWidth);

    float lineHeight = getLineHeight();
    float textHeight = float(_lines.size()) * lineHeight;
    float natural = 0.0f;
    for (const Line& line : _lines) natural = std::max(natural, line.width);
    float boxWidth = _dimensions.width > 0.0f ? _dimensions.width : natural;
    float height = _dimensions.height > 0.0f ? _dimensions.height : textHeight;
    // Text taller than a fixed height gets a negative offset when centred or at the bottom. Three
    // lines of 20 centred in 40 give -10, so the block runs from y = 50 down to -10.
    float topOffset = 0.0f;
    if (_dimensions.height > 0.0f) {
        if (_vAlignment == TextVAlignment::CENTER) topOffset = std::floor((height - textHeight) / 2.0f);
        if (_vAlignment == TextVAlignment::BOTTOM) topOffset = height - textHeight;
    }
    _blockTop = height - topOffset;
    _blockWidth = std::max(boxWidth, natural);

    for (size_t index = 0; index < _lines.size(); ++index) {
        Line& line = _lines[index];
        if (_hAlignment == TextHAlignment::CENTER) line.x = std::floor((boxWidth - line.width) / 2.0f);
        if (_hAlignment == TextHAlignment::RIGHT) line.x = std::floor(boxWidth - line.width);
        float bottom = _blockTop - float(index + 1) * lineHeight;
        float pen = line.x;
        for (int i = line.first; i < line.first + line.count; ++i) {
            GlyphMetrics metrics = metricsOf(font, _characters[size_t(i)]);
            _glyphs[size_t(i)].box = Rect(pen + metrics.inkLeft, bottom, metrics.inkWidth, lineHeight);
            pen += metrics.advance;
        }
        // The line's "\n" sits where the line ends.
        int end = line.first + line.count;
        // After a wrapped line this index is the next line's first character, whose box is written
        // again when that line is placed. The bound covers the last line, which has no character
        // after it.
        if (end < int(_characters.size())) _glyphs[size_t(end)].box = Rect(pen, bottom, 0.0f, lineHeight);
    }
    setContentSize(Size(boxWidth, height));
}

bool Label::renderTexture() {
    // The texture is kept until the next updateContent(), so repeated frames do not render the
    // text again.
    if (_texture) return true;
    TTF_Font* font = currentFont();
    if (font == nullptr || _lines.empty()) return false;
    int outline = _outline ? _outlineSize : 0;
    float lineHeight = getLineHeight();
    int fontHeight = TTF_FontHeight(font);
    int width = int(std::ceil(_blockWidth)) + 2 * outline + 2;
    // Each line but the last takes one line height; the last takes the larger of font height and
    // line height so its glyphs are not cut off. Two lines at line height 20 with font height 24
    // need 44, plus the outline above and below.
    int height = int(std::ceil(float(_lines.size() - 1) * lineHeight)) + std::max(fontHeight, int(std::ceil(lineHeight))) +
                 2 * outline;
    width = std::max(1, width);
    height = std::max(1, height);
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4, 0);
    SDL_Color fill{_textColor.r, _textColor.g, _textColor.b, _textColor.a};
    SDL_Color edge{_outlineColor.r, _outlineColor.g, _outlineColor.b, _outlineColor.a};
    // Style and outline are settings of the font itself, which comes from the cache. Both are put
    // back after use, or they would carry over to whatever measures or renders with that font
    // next.
    TTF_SetFontStyle(font, _underline ? TTF_STYLE_UNDERLINE : TTF_STYLE_NORMAL);
    for (size_t index = 0; index < _lines.size(); ++index) {
        const Line& line = _lines[index];
        // An empty line has nothing to render but still counts in index, so the rows below keep
        // their places.
        if (line.count == 0) continue;
        std::string text = utf8Of(line.first, line.count);
        int left = int(line.x) + outline;
        int top = int(std::lround(float(index) * lineHeight)) + outline;
        // The outline goes down first and the fill over it. An outlined surface is larger by the
        // outline on each side, so it starts that much further left and up: with line.x 0 and
        // outline 2, the fill starts at 2 and the edge at 0.
        if (outline > 0) {
            TTF_SetFontOutline(font, outline);
            if (SDL_Surface* surface = TTF_RenderUTF8_Blended(font, text.c_str(), edge)) {
                composite(surface, pixels, width, height, left - outline, top - outline);
                SDL_FreeSurface(surface);
            }
            TTF_SetFontOutline(font, 0);
        }
        if (SDL_Surface* surface = TTF_RenderUTF8_Blended(font, text.c_str(), fill)) {
            composite(surface, pixels, width, height, left, top);
            SDL_FreeSurface(surface);
        }
    }
    TTF_SetFontStyle(font, TTF_STYLE_NORMAL);
    auto* texture = new Texture2D();
    if (!texture->initWithData(pixels.data(), pixels.size(), Texture2D::PixelFormat::RGBA8888, width, height,
                               Size(float(width), float(height)))) {
        texture->release();
        return false;
    }
    _texture = texture;
    // The rectangle is in label coordinates with y upward. A _blockTop of 50, outline 2 and height
    // 64 put its top at 52 and its bottom at -12.
    _textureRect = Rect(-float(outline), _blockTop + float(outline) - float(height), float(width), float(height));
    return true;
}

Sprite* Label::getLetter(int letterIndex) {
    if (_labelType != LabelType::TTF || letterIndex < 0 || letterIndex >= int(_characters.size())) return nullptr;
    // The first request builds sprites for the whole text, blanks included, so that a letter's
    // place in _letters matches its character index.
    if (_letters.empty()) {
        if (!renderTexture()) return nullptr;
        float textureTop = _textureRect.getMaxY();
        for (const Glyph& glyph : _glyphs) {
            // Texture rows count down from the top while label y goes up, so the row is the
            // distance from the texture's top to the box's top: 52 and 50 give row 2.
            Rect rect(glyph.box.origin.x - _textureRect.origin.x, textureTop - glyph.box.getMaxY(), glyph.box.size.width,
                      glyph.box.size.height);
            Sprite* letter = Sprite::createWithTexture(_texture, rect);
            if (letter == nullptr) {
                // A partly filled list would pass for a finished one on the next call, so the
                // letters made so far are removed.
                dropLetters();
                return nullptr;
            }
            // The box origin is its lower left corner, so the anchor must be there too.
            letter->setAnchorPoint(Vec2::ZERO);
            letter->setPosition(glyph.box.origin);
            Node::addChild(letter);
            _letters.push_back(letter);
        }
    }
    return _letters[size_t(letterIndex)];
}

void Label::dropLetters() {
    std::vector<Sprite*> letters;
    // The list is emptied before the children go, so it holds no pointer to a removed letter. The
    // base class call skips the override's search of _letters.
    letters.swap(_letters);
    for (Sprite* letter : letters) Node::removeChild(letter, true);
}

void Label::removeAllChildrenWithCleanup(bool cleanup) {
    // The base class removes the letters along with the other children, so the list must forget
    // them first or it would keep stale pointers.
    _letters.clear();
    Node::removeAllChildrenWithCleanup(cleanup);
}

void Label::removeChild(Node* child, bool cleanup) {
    // A letter removed from outside leaves the list too; otherwise dropLetters() would later use
    // its pointer.
    auto found = std::find(_letters.begin(), _letters.end(), child);
    if (found != _letters.end()) _letters.erase(found);
    Node::removeChild(child, cleanup);
}

void Label::draw(Renderer* renderer, const AffineTransform& transform, uint32_t) {
    // The order of the tests matters: without a renderer, or while letters stand in for the text,
    // no texture is rendered here.
    if (renderer == nullptr || !_letters.empty() || !renderTexture()) return;
    // The text colour is already in the pixels; the vertices carry the node's displayed colour and
    // opacity.
    Color4B color(getDisplayedColor(), getDisplayedOpacity());
    const Rect& r = _textureRect;
    Vec2 bl = transform.apply(Vec2(r.getMinX(), r.getMinY()));
    Vec2 br = transform.apply(Vec2(r.getMaxX(), r.getMinY()));
    Vec2 tl = transform.apply(Vec2(r.getMinX(), r.getMaxY()));
    Vec2 tr = transform.apply(Vec2(r.getMaxX(), r.getMaxY()));
    // Texture v runs downward, so the bottom corners take 1 and the top ones 0. The two triangles
    // share the diagonal from tl to br.
    Renderer::Vertex vertices[6] = {
        {bl, color, Vec2(0.0f, 1.0f)}, {br, color, Vec2(1.0f, 1.0f)}, {tl, color, Vec2(0.0f, 0.0f)},
        {tl, color, Vec2(0.0f, 0.0f)}, {br, color, Vec2(1.0f, 1.0f)}, {tr, color, Vec2(1.0f, 0.0f)},
    };
    renderer->drawTriangles(_texture, vertices, 6, BlendMode::NORMAL);
}

}  // namespace engine
