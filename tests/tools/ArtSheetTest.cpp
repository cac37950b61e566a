// The generated interface art: both sprite sheets hold every frame the program asks for, at matching
// 1x and 2x sizes inside their textures; nine-slice frames can hold their cap insets; the interface
// sounds decode, are short and audible.
#include "engine/media/AudioDecoder.h"
#include "engine/platform/FileUtils.h"
#include "engine/testing/HeadlessDirector.h"
#include "engine/textures/SpriteFrame.h"
#include "engine/textures/SpriteFrameCache.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A frame's place in its texture, in that texture's own pixels, so the same frame has doubled
// numbers in the 2x sheet.
struct FrameRect {
    int x = 0, y = 0, w = 0, h = 0;
    bool rotated = false;
};

// One parsed sheet. Frames are keyed by name, so a name listed twice keeps its last rectangle;
// width and height are what the metadata claims, to be compared with the image itself.
struct Sheet {
    std::map<std::string, FrameRect> frames;
    std::string texture;
    int width = 0, height = 0;
};

// Gives an empty string when the file cannot be opened. Both callers then fail by themselves:
// readSheet finds no section keys and pngSize sees fewer than 24 bytes.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The text between <tag> and </tag> that starts at or after pos; pos moves past it.
bool nextElement(const std::string& doc, size_t& pos, const std::string& tag, std::string& text) {
    const std::string open = "<" + tag + ">", close = "</" + tag + ">";
    const size_t a = doc.find(open, pos);
    if (a == std::string::npos) return false;
    // Takes the first closing tag, so this works only for elements that do not contain their own
    // kind, such as key and string. On failure neither `pos` nor `text` changes.
    const size_t b = doc.find(close, a);
    if (b == std::string::npos) return false;
    text = doc.substr(a + open.size(), b - a - open.size());
    // For "<key>a</key>" read from 0, the text is "a" and `pos` becomes 12, just past the element.
    pos = b + close.size();
    return true;
}

bool parseRect(const std::string& s, FrameRect& r) {
    // All four numbers must be read: "{{2,4},{30,20}}" gives x 2, y 4, w 30, h 20. A space between
    // the two inner groups would stop the scan after two numbers and give false.
    return std::sscanf(s.c_str(), "{{%d,%d},{%d,%d}}", &r.x, &r.y, &r.w, &r.h) == 4;
}

// A minimal reader of the sheet layout artgen writes (see tools/artgen/README.md).
bool readSheet(const std::string& path, Sheet& sheet) {
    const std::string doc = readFile(path);
    const size_t framesAt = doc.find("<key>frames</key>");
    const size_t metaAt = doc.find("<key>metadata</key>");
    if (framesAt == std::string::npos || metaAt == std::string::npos || metaAt < framesAt) return false;
    const std::string frames = doc.substr(framesAt, metaAt - framesAt);
    // Steps past the 6 characters of the tag that opens the frame table. The search for names
    // starts behind it, otherwise the section's own key "frames" would be taken as the first frame
    // name.
    size_t pos = frames.find("<dict>") + 6;
    std::string name;
    while (nextElement(frames, pos, "key", name)) {
        // An entry runs to the first closing dict tag, so a frame's own dict must not contain
        // another one.
        const size_t end = frames.find("</dict>", pos);
        const std::string entry = frames.substr(pos, end - pos);
        size_t p = 0;
        std::string key, value;
        FrameRect r;
        bool haveFrame = false;
        while (nextElement(entry, p, "key", key)) {
            if (key == "rotated") {
                // The value here is an empty element, not text, so it is compared directly at the
                // next "<". `p` can stay where it is, as the search for the next key skips over
                // the value.
                r.rotated = entry.compare(entry.find('<', p), 7, "<true/>") == 0;
                continue;
            }
            // Every key except "rotated" is read together with the string after it; this keeps
            // keys and values in step.
            if (!nextElement(entry, p, "string", value)) return false;
            if (key == "frame") haveFrame = parseRect(value, r);
        }
        if (!haveFrame) return false;
        sheet.frames[name] = r;
        // Moves past the 7 characters of the closing tag, so that the next key found is the next
        // frame's name and not a key inside this entry.
        pos = end + 7;
    }
    const std::string meta = doc.substr(metaAt);
    size_t p = 0;
    std::string key, value;
    while (nextElement(meta, p, "key", key)) {
        // Skipped without reading a value: when the value is not a string, the search would run on
        // and take the string that belongs to the next key.
        if (key == "format") continue;
        if (!nextElement(meta, p, "string", value)) break;
        if (key == "textureFileName") sheet.texture = value;
        if (key == "size") std::sscanf(value.c_str(), "{%d,%d}", &sheet.width, &sheet.height);
    }
    // A missing size is not refused here. Width and height then stay 0, and
    // TexturesMatchTheirMetadata fails when it compares them with the image.
    return !sheet.frames.empty() && !sheet.texture.empty();
}

// Reads the size without decoding the image. A PNG starts with an 8-byte signature and a 4-byte
// length, then "IHDR" at 12, the width at 16 and the height at 20, which is why 24 bytes are
// enough.
bool pngSize(const std::string& path, int& w, int& h) {
    const std::string d = readFile(path);
    if (d.size() < 24 || d.compare(1, 3, "PNG") != 0 || d.compare(12, 4, "IHDR") != 0) return false;
    auto be32 = [&](size_t at) {
        // The bytes are made unsigned first, because a plain char may be negative and would spread
        // its sign over the higher bytes. 00 00 08 00 gives 2048.
        return int((uint8_t(d[at]) << 24) | (uint8_t(d[at + 1]) << 16) | (uint8_t(d[at + 2]) << 8) | uint8_t(d[at + 3]));
    };
    w = be32(16);
    h = be32(20);
    return true;
}

// Blank lines and lines that start with "#" are left out. A missing file gives an empty list,
// which SetUp refuses.
std::vector<std::string> listedFrames() {
    std::ifstream in(testing_support::sourceDir() + "/tools/artgen/frames.txt");
    std::vector<std::string> names;
    std::string line;
    while (std::getline(in, line))
        if (!line.empty() && line[0] != '#') names.push_back(line);
    return names;
}

class ArtSheet : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string dir = testing_support::sourceDir() + "/resources/spritesheet/";
        // A fatal failure in SetUp keeps the test body from running, so the tests can rely on two
        // parsed sheets.
        ASSERT_TRUE(readSheet(dir + "spritesheet-kuvo.plist", big));
        ASSERT_TRUE(readSheet(dir + "spritesheet-kuvo-1x.plist", small));
        names = listedFrames();
        // With no names, the loops over `names` would check nothing and still pass.
        ASSERT_FALSE(names.empty());
    }
    Sheet big, small;
    std::vector<std::string> names;
};

TEST_F(ArtSheet, TexturesMatchTheirMetadata) {
    const std::string dir = testing_support::sourceDir() + "/resources/spritesheet/";
    for (const Sheet* s : {&big, &small}) {
        int w = 0, h = 0;
        ASSERT_TRUE(pngSize(dir + s->texture, w, h)) << s->texture;
        EXPECT_EQ(w, s->width) << s->texture;
        EXPECT_EQ(h, s->height) << s->texture;
        EXPECT_LE(w, 4096);
        EXPECT_LE(h, 4096);
    }
    EXPECT_EQ(big.texture, "spritesheet-kuvo.png");
    EXPECT_EQ(small.texture, "spritesheet-kuvo-1x.png");
    // Only the widths must be exactly 2 to 1; the heights are compared just with their own
    // metadata.
    EXPECT_EQ(big.width, 2 * small.width);
}

TEST_F(ArtSheet, EveryListedFrameIsInBothSheetsAtDoubleSize) {
    for (const std::string& n : names) {
        auto b = big.frames.find(n);
        auto s = small.frames.find(n);
        // Fatal, because the lines below dereference both iterators.
        ASSERT_NE(b, big.frames.end()) << n << " missing from the 2x sheet";
        ASSERT_NE(s, small.frames.end()) << n << " missing from the 1x sheet";
        EXPECT_EQ(b->second.w, 2 * s->second.w) << n;
        EXPECT_EQ(b->second.h, 2 * s->second.h) << n;
        EXPECT_GT(s->second.w, 0) << n;
        EXPECT_GT(s->second.h, 0) << n;
    }
}

TEST_F(ArtSheet, FramesLieInsideTheTextureWithoutOverlapping) {
    for (const Sheet* s : {&big, &small}) {
        std::vector<std::pair<std::string, FrameRect>> all(s->frames.begin(), s->frames.end());
        for (size_t i = 0; i < all.size(); ++i) {
            const FrameRect& a = all[i].second;
            // The bounds and overlap checks use w and h as they stand, which holds only for
            // unrotated frames; a rotated one lies in the texture with the two exchanged.
            EXPECT_FALSE(a.rotated) << all[i].first;
            EXPECT_GE(a.x, 0) << all[i].first;
            EXPECT_GE(a.y, 0) << all[i].first;
            EXPECT_LE(a.x + a.w, s->width) << all[i].first;
            EXPECT_LE(a.y + a.h, s->height) << all[i].first;
            for (size_t j = i + 1; j < all.size(); ++j) {
                const FrameRect& b = all[j].second;
                // Two rectangles are apart when one ends before the other begins on either axis.
                // Touching edges are allowed: x 0 with width 10 and x 10 are apart, since 10 <=
                // 10.
                const bool apart = a.x + a.w <= b.x || b.x + b.w <= a.x || a.y + a.h <= b.y || b.y + b.h <= a.y;
                EXPECT_TRUE(apart) << all[i].first << " overlaps " << all[j].first;
            }
        }
    }
}

TEST_F(ArtSheet, NineSliceFramesHoldTheirCapInsets) {
    // The inset rectangle, in 1x units. Its far corner must lie within the frame: for
    // block2_action.png 34 + 26 = 60 and 9 + 16 = 25, so the frame must be at least 60 by 25 in
    // the 1x sheet and 120 by 50 in the 2x sheet.
    struct Case {
        const char* name;
        int x, y, w, h;
    };
    const Case cases[] = {
        {"block2_action.png", 34, 9, 26, 16},        {"block2_action2.png", 34, 9, 26, 16},
        {"block2_else.png", 46, 9, 14, 19},          {"block2_event.png", 34, 7, 24, 19},
        {"block2_indent.png", 3, 0, 9, 35},          {"block2_loop.png", 46, 9, 14, 19},
        {"block2_loopend.png", 46, 9, 14, 19},       {"block2_loopend2.png", 46, 8, 13, 18},
        {"block2_value.png", 8, 7, 16, 4},           {"frame_thin.png", 3, 3, 3, 3},
        {"home_status_child.png", 12, 12, 1, 1},     {"keyboard_white.png", 10, 9, 20, 20},
        {"program_button_white.png", 12, 10, 8, 8},  {"program_seek_bar.png", 7, 5, 140, 1},
        {"program_seek_bar_white.png", 7, 5, 140, 1}, {"kuvo_button_radius16.png", 12, 11, 4, 4},
        {"kuvo_frame_project.png", 3, 2, 1, 1},      {"kuvo_frame_selector.png", 6, 5, 8, 8},
        {"kuvo_frame_selector_bottom.png", 6, 0, 8, 4}, {"kuvo_frame_selector_top.png", 6, 5, 8, 4},
        {"kuvo_rect_navi.png", 2, 2, 1, 1},          {"kuvo_rect_radius8.png", 4, 4, 4, 4},
        {"kuvo_rect_radius8_bottom.png", 4, 0, 4, 2}, {"kuvo_rect_radius8_top.png", 4, 4, 4, 2},
        {"kuvo_rect_radius16.png", 8, 8, 8, 8},      {"kuvo_rect_radius16_bottom.png", 8, 0, 8, 4},
        {"kuvo_rect_radius16_top.png", 8, 8, 8, 4},  {"kuvo_rect_radius24.png", 12, 12, 12, 12},
        {"kuvo_rect_radius24_bottom.png", 12, 0, 12, 6}, {"kuvo_rect_radius24_top.png", 12, 12, 12, 6},
    };
    for (const Case& c : cases) {
        auto s = small.frames.find(c.name);
        ASSERT_NE(s, small.frames.end()) << c.name;
        EXPECT_LE(c.x + c.w, s->second.w) << c.name;
        EXPECT_LE(c.y + c.h, s->second.h) << c.name;
        auto b = big.frames.find(c.name);
        ASSERT_NE(b, big.frames.end()) << c.name;
        EXPECT_LE(2 * (c.x + c.w), b->second.w) << c.name;
        EXPECT_LE(2 * (c.y + c.h), b->second.h) << c.name;
    }
}

// The program reads the sheets through the engine's frame cache: every listed frame must resolve there too.
TEST_F(ArtSheet, TheEngineResolvesEveryListedFrameInBothSheets) {
    engine::HeadlessDirector::setUp();
    engine::FileUtils::getInstance()->addSearchPath(testing_support::sourceDir() + "/resources");
    engine::SpriteFrameCache* cache = engine::SpriteFrameCache::getInstance();
    for (const char* sheet : {"spritesheet/spritesheet-kuvo-1x.plist", "spritesheet/spritesheet-kuvo.plist"}) {
        ASSERT_TRUE(cache->addSpriteFramesWithFile(sheet)) << sheet;
        for (const std::string& name : names) {
            engine::SpriteFrame* frame = cache->getSpriteFrameByName(name);
            ASSERT_NE(frame, nullptr) << sheet << ": " << name;
            EXPECT_GT(frame->getRect().size.width, 0) << name;
        }
        // Both sheets use the same frame names, so the first one's frames must leave the cache
        // before the second is loaded; otherwise a name missing from the second could still be
        // found.
        cache->removeSpriteFramesFromFile(sheet);
    }
    engine::HeadlessDirector::reset();
}

TEST(ArtSounds, TheInterfaceSoundsDecodeAndAreShortAndAudible) {
    std::vector<std::vector<int16_t>> decoded;
    for (const char* name : {"connected", "broken", "cancel", "clone", "execute", "put", "star"}) {
        const std::string path = testing_support::sourceDir() + "/resources/se/" + name + ".m4a";
        std::vector<int16_t> samples;
        int rate = 0, channels = 0;
        ASSERT_TRUE(engine::media::AudioDecoder::decodeFile(path, samples, rate, channels)) << name;
        // Rate and channel count are checked with fatal assertions because the length below
        // divides by both.
        ASSERT_GT(rate, 0) << name;
        ASSERT_GT(channels, 0) << name;
        // Samples of all channels are counted together, so the channel count is divided out first:
        // 44100 samples in 2 channels at 44100 Hz last 0.5 s.
        const double seconds = double(samples.size()) / channels / rate;
        EXPECT_GT(seconds, 0.05) << name;
        EXPECT_LT(seconds, 1.0) << name;
        int peak = 0;
        // Widened to int before the absolute value, since 32768, the magnitude of the lowest
        // sample, does not fit in 16 bits.
        for (int16_t v : samples) peak = std::max(peak, std::abs(int(v)));
        EXPECT_GT(peak, 8000) << name << " is too quiet";
        decoded.push_back(std::move(samples));
    }
    // Each sound is its own: no two files decode to the same samples.
    for (size_t i = 0; i < decoded.size(); ++i)
        for (size_t j = i + 1; j < decoded.size(); ++j) EXPECT_NE(decoded[i], decoded[j]) << i << " and " << j;
}

}  // namespace
