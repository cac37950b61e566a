// Label: a node that shows text set with SDL_ttf, either from a font file (TTF kind) or from a system
// font family found through fontconfig (SYSTEM_FONT kind, falling back to the application font).
// Sizes are pixels of the rendered glyphs, which are also the label's points at scale 1; the program
// renders at size x font scale factor and scales the node by the inverse.
//
// Layout: lines end at "\n" and, with a wrap width, before the word that would pass it (text in
// Chinese or Japanese script may break between any two characters, except that closing brackets,
// punctuation and small kana never begin a line and opening brackets never end one; a word longer than
// the width is cut, the closing marks right after the cut hanging past the width). The wrap width is the dimensions' width, else the maximum line width (TTF kind only). The
// content size is the longest line x (lines x line height) without dimensions; a dimensions width
// replaces the width, a dimensions height the height (the text then aligns vertically inside it).
// An empty label has no lines and is 0 high. Layout follows every change at once; the text is drawn
// into a texture when the label is next drawn.
//
// Letters: getLetter(i) gives the sprite of the i-th character (newlines count), a child of the label
// whose bounding box is the glyph's box in label coordinates (width 0 for blanks and line ends). While
// letters exist they draw the text; setString, removeAllChildrenWithCleanup and a change of font or
// layout drop them, and the next getLetter builds them again. System-font labels have no letters.
// Main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/2d/Node.h"
#include "engine/base/Color4B.h"

struct _TTF_Font;

namespace engine {

class Sprite;
class Texture2D;

enum class TextHAlignment { LEFT, CENTER, RIGHT };
enum class TextVAlignment { TOP, CENTER, BOTTOM };

struct TTFConfig {
    std::string fontFilePath;
    float fontSize = 12.0f;

    TTFConfig() = default;
    TTFConfig(const std::string& filePath, float size) : fontFilePath(filePath), fontSize(size) {}
};

class Label : public Node {
public:
    enum class LabelType { TTF, SYSTEM_FONT };

    static Label* create();   // an empty system-font label
    // Null when the font file cannot be opened.
    static Label* createWithTTF(const std::string& text, const std::string& fontFilePath, float fontSize,
                                const Size& dimensions = Size::ZERO, TextHAlignment hAlignment = TextHAlignment::LEFT,
                                TextVAlignment vAlignment = TextVAlignment::TOP);
    static Label* createWithTTF(const TTFConfig& ttfConfig, const std::string& text,
                                TextHAlignment hAlignment = TextHAlignment::LEFT, int maxLineWidth = 0);
    static Label* createWithSystemFont(const std::string& text, const std::string& font, float fontSize,
                                       const Size& dimensions = Size::ZERO,
                                       TextHAlignment hAlignment = TextHAlignment::LEFT,
                                       TextVAlignment vAlignment = TextVAlignment::TOP);

    LabelType getLabelType() const { return _labelType; }

    virtual void setString(const std::string& text);
    const std::string& getString() const { return _text; }
    int getStringLength() const { return int(_characters.size()); }   // characters
    int getStringNumLines() const { return int(_lines.size()); }

    // A TTF configuration makes the label a TTF label; false (label unchanged) when the font cannot open.
    bool setTTFConfig(const TTFConfig& ttfConfig);
    const TTFConfig& getTTFConfig() const { return _ttfConfig; }
    // A system font name makes the label a system-font label.
    void setSystemFontName(const std::string& fontName);
    const std::string& getSystemFontName() const { return _systemFontName; }
    void setSystemFontSize(float fontSize);
    float getSystemFontSize() const { return _systemFontSize; }
    float getRenderingFontSize() const;

    void setDimensions(float width, float height);
    const Size& getDimensions() const { return _dimensions; }
    void setWidth(float width) { setDimensions(width, _dimensions.height); }
    void setHeight(float height) { setDimensions(_dimensions.width, height); }
    void setMaxLineWidth(float maxLineWidth);   // ignored by system-font labels
    float getMaxLineWidth() const { return _maxLineWidth; }

    void setAlignment(TextHAlignment hAlignment) { setAlignment(hAlignment, _vAlignment); }
    void setAlignment(TextHAlignment hAlignment, TextVAlignment vAlignment);
    void setHorizontalAlignment(TextHAlignment hAlignment) { setAlignment(hAlignment, _vAlignment); }
    void setVerticalAlignment(TextVAlignment vAlignment) { setAlignment(_hAlignment, vAlignment); }
    TextHAlignment getHorizontalAlignment() const { return _hAlignment; }
    TextVAlignment getVerticalAlignment() const { return _vAlignment; }

    // Distance between baselines; 0 (the default) uses the font's own line spacing.
    void setLineHeight(float lineHeight);
    float getLineHeight() const;

    void setTextColor(const Color4B& color);
    const Color4B& getTextColor() const { return _textColor; }
    void enableOutline(const Color4B& outlineColor, int outlineSize = -1);   // size < 1 means 1
    void enableUnderline();
    void disableEffect();                                                     // outline and underline off

    Sprite* getLetter(int letterIndex);   // null for system-font labels and indices outside the text

    void removeAllChildrenWithCleanup(bool cleanup) override;
    void removeChild(Node* child, bool cleanup = true) override;
    void draw(Renderer* renderer, const AffineTransform& transform, uint32_t flags) override;

protected:
    Label();
    ~Label() override;

private:
    struct Line {
        int first = 0;         // index of its first character
        int count = 0;         // characters, without the ending "\n"
        float width = 0.0f;    // without trailing blanks
        float x = 0.0f;        // left edge in label coordinates
    };
    struct Glyph {
        Rect box;              // label coordinates
    };

    _TTF_Font* currentFont() const;
    void updateContent();      // layout, content size, glyph boxes; drops letters and the texture
    void breakLines(_TTF_Font* font, float wrapWidth);
    float measure(_TTF_Font* font, int first, int count) const;
    std::string utf8Of(int first, int count) const;
    bool renderTexture();
    void dropLetters();

    LabelType _labelType = LabelType::SYSTEM_FONT;
    std::string _text;
    std::vector<char32_t> _characters;
    std::vector<size_t> _byteOffsets;   // where each character starts in _text, plus the end
    TTFConfig _ttfConfig;
    std::string _systemFontName;
    float _systemFontSize = 12.0f;
    std::string _fontFile;              // full path of the font in use
    Size _dimensions;
    float _maxLineWidth = 0.0f;
    TextHAlignment _hAlignment = TextHAlignment::LEFT;
    TextVAlignment _vAlignment = TextVAlignment::TOP;
    float _lineHeight = 0.0f;
    Color4B _textColor{255, 255, 255, 255};
    bool _outline = false;
    Color4B _outlineColor{0, 0, 0, 255};
    int _outlineSize = 0;
    bool _underline = false;

    std::vector<Line> _lines;
    std::vector<Glyph> _glyphs;         // one per character
    float _blockTop = 0.0f;             // top of the first line, label coordinates
    float _blockWidth = 0.0f;
    Texture2D* _texture = nullptr;      // retained; null until drawn or after a change
    Rect _textureRect;                  // where the texture lies, label coordinates
    std::vector<Sprite*> _letters;      // children while letters exist
};

}  // namespace engine
