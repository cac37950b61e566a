// LabelFontCache: the open fonts of the labels, one per file and pixel size, and the lookup of system
// font families through fontconfig. A family that the system does not have (fontconfig substitutes
// another) resolves to the application font. Opens SDL_ttf on first use. Singleton of the label
// module; destroyInstance() closes every font (tests). Main thread only.
#pragma once
#include <map>
#include <string>
#include <utility>

struct _TTF_Font;

namespace engine {

class LabelFontCache {
public:
    static constexpr const char* APPLICATION_FONT = "font/rounded-x-mplus-1p-bold.ttf";

    static LabelFontCache* getInstance();
    static void destroyInstance();

    // The font of `fontFilePath` (found through FileUtils) at `pixelSize` (at least 1); null when the
    // file is missing or not a font.
    _TTF_Font* getFont(const std::string& fontFilePath, int pixelSize);
    // The file of the system family `familyName`, or the application font's full path when the
    // system has no such family ("" when neither exists).
    std::string resolveSystemFont(const std::string& familyName);

private:
    LabelFontCache();
    ~LabelFontCache();

    bool _ttfStarted = false;
    std::map<std::pair<std::string, int>, _TTF_Font*> _fonts;   // (full path, size) -> font; owned
    std::map<std::string, std::string> _families;              // family -> file
};

}  // namespace engine
