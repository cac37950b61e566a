/*
 * Reads sprite sheets and keeps their frames by name. load() resolves the sheet's path, parses the
 * property list into a tree of values, gets the texture and checks each frame against it before
 * any frame is registered. _frames owns one reference to each registered frame, while
 * _framesOfSheet records, under the sheet's full path, which names it brought in, so that a sheet
 * can be removed as a whole. Frames in turn retain their texture, so dropping them here also drops
 * their hold on it.
 */
#include "engine/textures/SpriteFrameCache.h"

#include <cstdio>
#include <vector>

#include "engine/base/Log.h"
#include "engine/platform/FileUtils.h"
#include "engine/textures/SpriteFrame.h"
#include "engine/textures/Texture2D.h"
#include "engine/textures/TextureCache.h"

namespace engine {

namespace {

// Made by the first getInstance() and deleted by destroyInstance(), after which getInstance()
// starts again with an empty cache.
SpriteFrameCache* g_instance = nullptr;

// A reader for the property lists our sheets are written in: nested <dict>s of <key>s and <string>,
// <integer>, <true/>, <false/> values.
class PlistReader {
public:
    explicit PlistReader(const std::string& text) : _text(text) {}

    struct Value {
        std::string kind;                      // "string", "integer", "true", "false", "dict"
        std::string text;
        std::vector<std::pair<std::string, Value>> entries;   // for dicts
        // Linear search in file order; when a key occurs twice, the first entry wins. Null when
        // the key is absent or the value is no dict, since only dicts have entries.
        const Value* find(const std::string& key) const {
            for (const auto& entry : entries) {
                if (entry.first == key) return &entry.second;
            }
            return nullptr;
        }
    };

    // Whatever precedes <plist is skipped, and so are that tag's attributes. Reading starts behind
    // its closing bracket, and the first value there must be a dict.
    bool readRoot(Value& root) {
        size_t plist = _text.find("<plist");
        if (plist == std::string::npos) return false;
        _pos = _text.find('>', plist);
        if (_pos == std::string::npos) return false;
        ++_pos;
        return readValue(root, 0) && root.kind == "dict";
    }

private:
    // Bounds the recursion, so a deeply nested file fails instead of exhausting the stack. The
    // root is depth 0; dicts with content are accepted down to depth 7.
    static constexpr int MAX_DEPTH = 8;

    // Moves to the next tag, passing over text and comments, and returns what stands between the
    // brackets: "<true/>" gives "true/" and "</dict>" gives "/dict". _pos ends just behind the
    // tag.
    bool nextTag(std::string& tag) {
        size_t open = _text.find('<', _pos);
        while (open != std::string::npos && _text.compare(open, 4, "<!--") == 0) {
            size_t end = _text.find("-->", open);
            if (end == std::string::npos) return false;
            open = _text.find('<', end + 3);
        }
        if (open == std::string::npos) return false;
        size_t close = _text.find('>', open);
        if (close == std::string::npos) return false;
        tag = _text.substr(open + 1, close - open - 1);
        _pos = close + 1;
        return true;
    }

    // Expects _pos just behind the opening tag and takes everything up to the matching end tag.
    bool readText(const std::string& endTag, std::string& out) {
        size_t end = _text.find("</" + endTag + ">", _pos);
        if (end == std::string::npos) return false;
        out = unescape(_text.substr(_pos, end - _pos));
        // The 3 covers "</" and ">": for "key" the end tag is 3 + 3 = 6 characters long.
        _pos = end + endTag.size() + 3;
        return true;
    }

    bool readValue(Value& value, int depth) {
        std::string tag;
        if (!nextTag(tag)) return false;
        return readValueOf(tag, value, depth);
    }

    // Tags are compared whole, so one with attributes or of another type, such as an array, is
    // refused. A refusal passes up through every level and fails the whole read.
    bool readValueOf(const std::string& tag, Value& value, int depth) {
        if (tag == "true/" || tag == "false/") {
            value.kind = tag.substr(0, tag.size() - 1);
            return true;
        }
        if (tag == "string" || tag == "integer" || tag == "real") {
            value.kind = tag;
            return readText(tag, value.text);
        }
        if (tag == "dict/") {
            value.kind = "dict";
            return true;
        }
        if (tag != "dict" || depth >= MAX_DEPTH) return false;
        value.kind = "dict";
        // Keys and values alternate until the closing tag; a value without a key, or text that
        // ends early, is an error.
        for (;;) {
            std::string keyTag;
            if (!nextTag(keyTag)) return false;
            if (keyTag == "/dict") return true;
            if (keyTag != "key") return false;
            std::string key;
            if (!readText("key", key)) return false;
            Value child;
            if (!readValue(child, depth + 1)) return false;
            value.entries.emplace_back(std::move(key), std::move(child));
        }
    }

    // One pass from left to right, so replaced text is not scanned again: "&amp;lt;" becomes
    // "&lt;" and not "<". An unknown entity is kept as written.
    static std::string unescape(const std::string& s) {
        std::string out;
        for (size_t i = 0; i < s.size(); ++i) {
            if (s[i] != '&') {
                out += s[i];
                continue;
            }
            static const std::pair<const char*, char> entities[] = {
                {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
            bool matched = false;
            for (const auto& e : entities) {
                size_t n = std::char_traits<char>::length(e.first);
                if (s.compare(i, n, e.first) == 0) {
                    out += e.second;
                    // The loop's own ++i adds the last step: after "&amp;" at 0, i becomes 4 and
                    // then 5.
                    i += n - 1;
                    matched = true;
                    break;
                }
            }
            if (!matched) out += '&';
        }
        return out;
    }

    // A reference, so the text must outlive the reader; load() declares it first.
    const std::string& _text;
    size_t _pos = 0;
};

bool parseRect(const std::string& s, Rect& rect) {
    float x, y, w, h;
    char tail;
    // "{{2,3},{10,20}}" gives x 2, y 3, width 10, height 20. sscanf does not report whether a
    // literal after the last conversion matched, so the final brace is read as a fifth value and
    // checked.
    if (std::sscanf(s.c_str(), " { { %f , %f } , { %f , %f } %c", &x, &y, &w, &h, &tail) != 5 || tail != '}') {
        return false;
    }
    rect = Rect(x, y, w, h);
    return true;
}

bool parsePair(const std::string& s, float& a, float& b) {
    char tail;
    return std::sscanf(s.c_str(), " { %f , %f %c", &a, &b, &tail) == 3 && tail == '}';
}

// The slash is kept so that a file name can be appended directly; a path without one gives an
// empty folder.
std::string folderOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

}  // namespace

SpriteFrameCache* SpriteFrameCache::getInstance() {
    if (!g_instance) g_instance = new SpriteFrameCache();
    return g_instance;
}

void SpriteFrameCache::destroyInstance() {
    delete g_instance;
    g_instance = nullptr;
}

SpriteFrameCache::~SpriteFrameCache() { removeSpriteFrames(); }

bool SpriteFrameCache::addSpriteFramesWithFile(const std::string& plist, const std::string& textureFile) {
    return load(plist, &textureFile);
}

bool SpriteFrameCache::addSpriteFramesWithFile(const std::string& plist) { return load(plist, nullptr); }

// A null textureFile means that the sheet names its own texture. False is returned before any
// frame is registered, so a failed load leaves the cache's frames as they were.
bool SpriteFrameCache::load(const std::string& plist, const std::string* textureFile) {
    FileUtils* files = FileUtils::getInstance();
    // The resolved path is also the key in _framesOfSheet, so different spellings that resolve to
    // one file count as one sheet.
    std::string fullPath = files->fullPathForFilename(plist);
    if (fullPath.empty()) {
        log("SpriteFrameCache: no sheet \"%s\"", plist.c_str());
        return false;
    }
    std::string text = files->getStringFromFile(fullPath);
    PlistReader::Value root;
    PlistReader reader(text);
    const PlistReader::Value* frames = nullptr;
    if (text.empty() || !reader.readRoot(root) || !(frames = root.find("frames")) || frames->kind != "dict") {
        log("SpriteFrameCache: \"%s\" is not a sprite sheet", plist.c_str());
        return false;
    }
    std::string texturePath;
    if (textureFile) {
        texturePath = *textureFile;
    } else {
        const PlistReader::Value* metadata = root.find("metadata");
        const PlistReader::Value* name = metadata ? metadata->find("textureFileName") : nullptr;
        // A name from inside the sheet must be relative and free of "..", as it is joined to the
        // sheet's own folder. A texture path passed by the caller does not go through this test.
        if (!name || name->kind != "string" || name->text.empty() || name->text.find("..") != std::string::npos ||
            name->text[0] == '/') {
            log("SpriteFrameCache: \"%s\" names no usable texture", plist.c_str());
            return false;
        }
        texturePath = folderOf(fullPath) + name->text;
    }
    Texture2D* texture = TextureCache::getInstance()->addImage(texturePath);
    if (!texture) return false;

    std::vector<std::pair<std::string, SpriteFrame*>> parsed;
    for (const auto& entry : frames->entries) {
        const PlistReader::Value& f = entry.second;
        const PlistReader::Value* frame = f.find("frame");
        const PlistReader::Value* rotated = f.find("rotated");
        const PlistReader::Value* offset = f.find("offset");
        const PlistReader::Value* sourceSize = f.find("sourceSize");
        Rect rect;
        float ox = 0, oy = 0, sw = 0, sh = 0;
        // The rectangle must have a size and lie within the texture: in one 256 pixels wide, x 200
        // with width 60 ends at 260 and is refused. Rotated frames are refused too. offset and
        // sourceSize may be absent, but must parse when given.
        bool ok = frame && frame->kind == "string" && parseRect(frame->text, rect) && rect.origin.x >= 0 &&
                  rect.origin.y >= 0 && rect.size.width > 0 && rect.size.height > 0 &&
                  rect.getMaxX() <= texture->getPixelsWide() && rect.getMaxY() <= texture->getPixelsHigh() &&
                  !(rotated && rotated->kind == "true") && (!offset || parsePair(offset->text, ox, oy)) &&
                  (!sourceSize || parsePair(sourceSize->text, sw, sh));
        if (!ok) {
            log("SpriteFrameCache: \"%s\": frame \"%s\" is malformed", plist.c_str(), entry.first.c_str());
            // One bad frame costs only itself; the others are still loaded and the call returns
            // true.
            continue;
        }
        // Without a recorded source size the picture counts as untrimmed.
        if (!sourceSize) {
            sw = rect.size.width;
            sh = rect.size.height;
        }
        SpriteFrame* sprite = SpriteFrame::createWithTexture(texture, rect, false, Vec2(ox, oy), Size(sw, sh));
        parsed.emplace_back(entry.first, sprite);
    }
    // The entry is made even when no frame passed the checks, so the sheet then still counts as
    // loaded.
    auto& names = _framesOfSheet[fullPath];
    for (auto& p : parsed) {
        addSpriteFrame(p.second, p.first);
        names.insert(p.first);
    }
    return true;
}

bool SpriteFrameCache::isSpriteFramesWithFileLoaded(const std::string& plist) const {
    return _framesOfSheet.count(FileUtils::getInstance()->fullPathForFilename(plist)) != 0;
}

void SpriteFrameCache::removeSpriteFramesFromFile(const std::string& plist) {
    auto sheet = _framesOfSheet.find(FileUtils::getInstance()->fullPathForFilename(plist));
    if (sheet == _framesOfSheet.end()) return;
    // Drops the cache's references only; a frame retained elsewhere lives on.
    for (const std::string& name : sheet->second) removeSpriteFrameByName(name);
    _framesOfSheet.erase(sheet);
}

void SpriteFrameCache::removeSpriteFrames() {
    std::map<std::string, SpriteFrame*> frames;
    // The map is emptied before the releases, so anything they set off finds no frame about to go.
    frames.swap(_frames);
    for (auto& entry : frames) entry.second->release();
    _framesOfSheet.clear();
}

void SpriteFrameCache::addSpriteFrame(SpriteFrame* frame, const std::string& name) {
    if (!frame) return;
    // Retained before the old one is released: when the same frame is added again under its name
    // and the cache holds the last reference, the other order would destroy it.
    frame->retain();
    auto found = _frames.find(name);
    if (found != _frames.end()) {
        found->second->release();
        found->second = frame;
    } else {
        _frames[name] = frame;
    }
}

void SpriteFrameCache::removeSpriteFrameByName(const std::string& name) {
    auto found = _frames.find(name);
    if (found == _frames.end()) return;
    found->second->release();
    _frames.erase(found);
}

// Null for an unknown name. The frame is not retained for the caller, who must do so to keep it
// past its removal from the cache.
SpriteFrame* SpriteFrameCache::getSpriteFrameByName(const std::string& name) const {
    auto found = _frames.find(name);
    return found == _frames.end() ? nullptr : found->second;
}

}  // namespace engine
