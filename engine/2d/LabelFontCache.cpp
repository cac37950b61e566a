/*
 * Turns system family names into font files and opens font files with SDL_ttf, remembering both
 * results in maps that live as long as the singleton. The path from resolveSystemFont can be
 * passed to getFont, which looks it up by full path and pixel size before opening anything. The
 * fontconfig configuration is separate, process-wide state: destroyInstance leaves it loaded, and
 * an exit handler releases it.
 */
#include "engine/2d/LabelFontCache.h"

#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>
#include <strings.h>

#include <algorithm>
#include <cstdlib>

#include "engine/base/Log.h"
#include "engine/platform/FileUtils.h"

namespace engine {
namespace {

LabelFontCache* instance = nullptr;
FcConfig* fontconfig = nullptr;   // loaded on first use, released when the process ends

void releaseFontconfig() {
    FcConfigDestroy(fontconfig);
    fontconfig = nullptr;
    FcFini();
}

// The file fontconfig picks for `family`, when the pick really is that family.
std::string fontconfigFileFor(const std::string& family) {
    if (family.empty()) return "";
    if (fontconfig == nullptr) {
        fontconfig = FcInitLoadConfigAndFonts();
        if (fontconfig == nullptr) return "";
        std::atexit(releaseFontconfig);
    }
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    // Both substitutions must run before FcFontMatch, which expects a pattern with the
    // configuration's rules and the defaults filled in.
    FcConfigSubstitute(fontconfig, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(fontconfig, pattern, &result);
    FcPatternDestroy(pattern);
    if (match == nullptr) return "";
    std::string file;
    bool sameFamily = false;
    FcChar8* value = nullptr;
    // The match is the nearest font, not necessarily the requested one, and may carry several
    // family names. One name equal to the request, ignoring case, is enough; otherwise the result
    // is "" and the caller falls back.
    for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &value) == FcResultMatch; ++i) {
        if (strcasecmp(reinterpret_cast<const char*>(value), family.c_str()) == 0) sameFamily = true;
    }
    if (sameFamily && FcPatternGetString(match, FC_FILE, 0, &value) == FcResultMatch) {
        // The string belongs to the pattern, so it is copied before FcPatternDestroy.
        file = reinterpret_cast<const char*>(value);
    }
    FcPatternDestroy(match);
    return file;
}

}  // namespace

LabelFontCache* LabelFontCache::getInstance() {
    if (instance == nullptr) instance = new LabelFontCache();
    return instance;
}

void LabelFontCache::destroyInstance() {
    delete instance;
    instance = nullptr;
}

LabelFontCache::LabelFontCache() {
    _ttfStarted = TTF_WasInit() > 0 || TTF_Init() == 0;
    if (!_ttfStarted) log("LabelFontCache: SDL_ttf does not start: %s", TTF_GetError());
}

LabelFontCache::~LabelFontCache() {
    // Fonts have to be closed while SDL_ttf is still running, hence before TTF_Quit.
    for (auto& entry : _fonts) TTF_CloseFont(entry.second);
    if (_ttfStarted) TTF_Quit();
}

_TTF_Font* LabelFontCache::getFont(const std::string& fontFilePath, int pixelSize) {
    if (!_ttfStarted || fontFilePath.empty()) return nullptr;
    // Clamped before the key is built, so sizes 0 and -3 both share the entry for 1.
    pixelSize = std::max(1, pixelSize);
    std::string fullPath = FileUtils::getInstance()->fullPathForFilename(fontFilePath);
    if (fullPath.empty()) return nullptr;
    auto key = std::make_pair(fullPath, pixelSize);
    auto found = _fonts.find(key);
    if (found != _fonts.end()) return found->second;
    TTF_Font* font = TTF_OpenFont(fullPath.c_str(), pixelSize);
    if (font == nullptr) {
        log("LabelFontCache: cannot open %s: %s", fullPath.c_str(), TTF_GetError());
        return nullptr;
    }
    TTF_SetFontHinting(font, TTF_HINTING_LIGHT);
    TTF_SetFontKerning(font, 0);   // glyphs sit at the sum of their advances, as the layout places them
    _fonts[key] = font;
    return font;
}

std::string LabelFontCache::resolveSystemFont(const std::string& familyName) {
    auto found = _families.find(familyName);
    if (found != _families.end()) return found->second;
    std::string file = fontconfigFileFor(familyName);
    if (file.empty()) file = FileUtils::getInstance()->fullPathForFilename(APPLICATION_FONT);
    // The fallback is stored too, even when empty, so each name is looked up once per instance.
    _families[familyName] = file;
    return file;
}

}  // namespace engine
