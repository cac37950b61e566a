// The on-screen keyboard's resource files: the five key layouts, the three kana conversion maps and the
// language list, read the way the keyboard and the language menu read them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "foundation/KDJson.h"
#include "foundation/KDKeyTables.h"
#include "foundation/KDTextUtils.h"
#include "support/TestPaths.h"

namespace {

using nlohmann::json;

json readResource(const std::string& relativePath) {
    std::ifstream in(testing_support::sourceDir() + "/resources/" + relativePath, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return parseJson(text.str());
}

// Hiragana U+3041-U+3096 and katakana U+30A1-U+30F6 are the same syllables 0x60 apart; other characters
// ("ー", "。") are shared by both pages and stay as they are. Only three-byte UTF-8 characters are kana.
std::string toKatakana(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if ((byte & 0xF0) == 0xE0 && i + 2 < text.size()) {
            char32_t c = ((byte & 0x0F) << 12) | ((static_cast<unsigned char>(text[i + 1]) & 0x3F) << 6) |
                         (static_cast<unsigned char>(text[i + 2]) & 0x3F);
            if (c >= 0x3041 && c <= 0x3096) c += 0x60;
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
            i += 3;
        } else {
            out += text[i++];
        }
    }
    return out;
}

std::vector<std::string> characters(const std::string& text) {
    std::vector<std::string> out;
    for (const auto& c : splitUtf8Chars(text)) out.push_back(c.get<std::string>());
    return out;
}

// A column of function keys: its left edge and its key types from the top row down.
struct KeyColumn {
    float x;
    std::vector<int> types;
};

struct PageCase {
    const char* file;
    int maxRows;
    float x0;
    std::vector<KeyColumn> columns;
};

// The pages' function-key columns on an 800-wide band. Where a column differs between pages or languages
// (the first column of the digit page, the page keys of the kana and letter pages) the union is taken, and
// the return key (5) is counted as shown, as it is for multi-line text.
const std::vector<PageCase>& pageCases() {
    static const std::vector<PageCase> cases = {
        {"keyboard/number.json", 2, 45, {{8, {6, 7}}, {549, {0, 2}}, {632, {5, 14}}, {714, {4, 15}}}},
        {"keyboard/ja_hiragana.json", 5, 45, {{8, {8, 9, 10, 7, 13}}, {714, {4, 5, 2, 14, 15}}}},
        {"keyboard/ja_katakana.json", 5, 45, {{8, {8, 9, 10, 6, 13}}, {714, {4, 5, 2, 14, 15}}}},
        {"keyboard/en_lower.json", 4, 90, {{8, {12, 13, 2, 14}}, {714, {4, 5, 0, 15}}}},
        {"keyboard/en_upper.json", 4, 90, {{8, {11, 13, 2, 14}}, {714, {4, 5, 0, 15}}}},
    };
    return cases;
}

// The slots of each row as texts ("" for an empty slot); fails the test when the file is not an array of
// rows holding only texts.
std::vector<std::vector<std::string>> readLayout(const std::string& file) {
    std::vector<std::vector<std::string>> rows;
    const json layout = readResource(file);
    EXPECT_TRUE(layout.is_array()) << file;
    if (!layout.is_array()) return rows;
    for (const auto& row : layout) {
        EXPECT_TRUE(row.is_array()) << file << ": every element is a row";
        if (!row.is_array()) continue;
        rows.emplace_back();
        for (const auto& slot : row) {
            EXPECT_TRUE(slot.is_string()) << file << ": a nested value in row " << rows.size() - 1;
            rows.back().push_back(slot.is_string() ? slot.get<std::string>() : std::string());
        }
    }
    return rows;
}

std::vector<std::string> keysOf(const std::vector<std::vector<std::string>>& rows) {
    std::vector<std::string> keys;
    for (const auto& row : rows)
        for (const auto& text : row)
            if (!text.empty()) keys.push_back(text);
    return keys;
}

TEST(KeyboardResourcesTest, LayoutsFitTheirPagesBesideTheFunctionKeys) {
    const auto& sizes = keyboardKeySizes();
    const float keyWidth = sizes.at(1).width;
    for (const auto& page : pageCases()) {
        SCOPED_TRACE(page.file);
        const auto rows = readLayout(page.file);
        ASSERT_FALSE(rows.empty());
        EXPECT_LE(static_cast<int>(rows.size()), page.maxRows);
        std::set<std::string> seen;
        for (size_t r = 0; r < rows.size(); ++r) {
            EXPECT_FALSE(keysOf({rows[r]}).empty()) << "row " << r << " has no key";
            for (size_t i = 0; i < rows[r].size(); ++i) {
                const std::string& text = rows[r][i];
                if (text.empty()) continue;
                EXPECT_EQ(utf8Length(text), 1u) << "row " << r << " slot " << i << " types \"" << text << "\"";
                EXPECT_FALSE(endsWith(text, ".png")) << text;
                EXPECT_TRUE(seen.insert(text).second) << "\"" << text << "\" appears twice";
                const float left = page.x0 + 26.5f + 53.0f * static_cast<float>(i);
                const float right = left + keyWidth;
                EXPECT_LE(right, 800.0f) << "\"" << text << "\" leaves the band";
                for (const auto& column : page.columns) {
                    if (r >= column.types.size() || column.types[r] == 0) continue;
                    const int type = column.types[r];
                    // The caret-left key has the caret-right key beside it.
                    const float width = type == 2 ? sizes.at(2).width + sizes.at(3).width : sizes.at(type).width;
                    EXPECT_TRUE(right <= column.x || left >= column.x + width)
                        << "\"" << text << "\" (row " << r << ", slot " << i << ") covers the key of type " << type
                        << " at x " << column.x;
                }
            }
        }
    }
}

TEST(KeyboardResourcesTest, KanaPagesHoldTheSyllabaryAndMirrorEachOther) {
    const auto hiragana = readLayout("keyboard/ja_hiragana.json");
    const auto katakana = readLayout("keyboard/ja_katakana.json");
    const auto keys = keysOf(hiragana);
    const std::set<std::string> keySet(keys.begin(), keys.end());
    for (const auto& kana : characters("あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほまみむめも"
                                       "やゆよらりるれろわをんー")) {
        EXPECT_EQ(keySet.count(kana), 1u) << "missing " << kana;
    }
    ASSERT_EQ(hiragana.size(), katakana.size());
    for (size_t r = 0; r < hiragana.size(); ++r) {
        ASSERT_EQ(hiragana[r].size(), katakana[r].size()) << "row " << r;
        for (size_t i = 0; i < hiragana[r].size(); ++i)
            EXPECT_EQ(toKatakana(hiragana[r][i]), katakana[r][i]) << "row " << r << " slot " << i;
    }
}

TEST(KeyboardResourcesTest, LetterAndDigitPagesHoldEveryCharacterOnce) {
    const auto lower = readLayout("keyboard/en_lower.json");
    const auto upper = readLayout("keyboard/en_upper.json");
    const auto lowerKeys = keysOf(lower);
    const std::set<std::string> lowerSet(lowerKeys.begin(), lowerKeys.end());
    for (char c = 'a'; c <= 'z'; ++c) EXPECT_EQ(lowerSet.count(std::string(1, c)), 1u) << c;
    ASSERT_EQ(lower.size(), upper.size());
    for (size_t r = 0; r < lower.size(); ++r) {
        ASSERT_EQ(lower[r].size(), upper[r].size()) << "row " << r;
        for (size_t i = 0; i < lower[r].size(); ++i) {
            std::string expected = lower[r][i];
            for (auto& c : expected)
                if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            EXPECT_EQ(upper[r][i], expected) << "row " << r << " slot " << i;
        }
    }

    const auto digitKeys = keysOf(readLayout("keyboard/number.json"));
    const std::set<std::string> digitSet(digitKeys.begin(), digitKeys.end());
    for (char c = '0'; c <= '9'; ++c) EXPECT_EQ(digitSet.count(std::string(1, c)), 1u) << c;
}

// A conversion map as the keyboard uses it: one character before the caret to the one that replaces it.
std::map<std::string, std::string> readConversion(const std::string& file) {
    std::map<std::string, std::string> map;
    const json table = readResource(file);
    EXPECT_TRUE(table.is_object()) << file;
    if (!table.is_object()) return map;
    for (const auto& [name, value] : table.items()) {
        EXPECT_TRUE(value.is_string()) << file << ": " << name;
        if (!value.is_string()) continue;
        const std::string text = value.get<std::string>();
        EXPECT_EQ(utf8Length(name), 1u) << file << ": \"" << name << "\"";
        EXPECT_EQ(utf8Length(text), 1u) << file << ": \"" << name << "\" to \"" << text << "\"";
        EXPECT_NE(name, text) << file;
        map[name] = text;
    }
    return map;
}

// Characters at the same place of two texts.
void addPairs(const char* from, const char* to, bool bothWays, std::map<std::string, std::string>& pairs) {
    const auto a = characters(from);
    const auto b = characters(to);
    ASSERT_EQ(a.size(), b.size()) << from;
    for (size_t i = 0; i < a.size(); ++i) {
        pairs[a[i]] = b[i];
        if (bothWays) pairs[b[i]] = a[i];
    }
}

struct ConversionCase {
    const char* file;
    const char* plain;  // hiragana converting to the characters of `marked` and back again
    const char* marked;
    const char* oneWayFrom;  // hiragana converting to the characters of `oneWayTo`
    const char* oneWayTo;
    const char* katakanaOnlyPlain;  // katakana without a hiragana pair, converting to `katakanaOnlyMarked` and back
    const char* katakanaOnlyMarked;
};

TEST(KeyboardResourcesTest, ConversionMapsHoldEveryKanaBothWaysOnBothPages) {
    // A semi-voiced kana takes the voiced mark in place of its own and the other way round. The small ka and
    // ke are katakana only: the application's font has no small hiragana ka or ke.
    const std::vector<ConversionCase> cases = {
        {"keyboard/ja_dakuten.json", "かきくけこさしすせそたちつてとはひふへほう",
         "がぎぐげござじずぜぞだぢづでどばびぶべぼゔ", "ぱぴぷぺぽ", "ばびぶべぼ", "", ""},
        {"keyboard/ja_handakuten.json", "はひふへほ", "ぱぴぷぺぽ", "ばびぶべぼ", "ぱぴぷぺぽ", "", ""},
        {"keyboard/ja_komoji.json", "あいうえおつやゆよわ", "ぁぃぅぇぉっゃゅょゎ", "", "", "カケ", "ヵヶ"},
    };
    for (const auto& conversion : cases) {
        SCOPED_TRACE(conversion.file);
        std::map<std::string, std::string> hiragana;
        addPairs(conversion.plain, conversion.marked, true, hiragana);
        addPairs(conversion.oneWayFrom, conversion.oneWayTo, false, hiragana);
        std::map<std::string, std::string> expected = hiragana;
        for (const auto& [name, value] : hiragana) expected[toKatakana(name)] = toKatakana(value);
        addPairs(conversion.katakanaOnlyPlain, conversion.katakanaOnlyMarked, true, expected);
        EXPECT_EQ(readConversion(conversion.file), expected);
    }
}

TEST(KeyboardResourcesTest, LanguageListOffersEnglishAndJapanese) {
    const json languages = readResource("text/languages.json");
    ASSERT_TRUE(languages.is_array());
    std::map<std::string, long> codes;
    for (const auto& entry : languages) {
        ASSERT_TRUE(entry.is_array() && entry.size() >= 2 && entry[0].is_string() && entry[1].is_string())
            << entry.dump();
        codes[entry[0].get<std::string>()] = std::strtol(entry[1].get<std::string>().c_str(), nullptr, 10);
    }
    EXPECT_EQ(codes, (std::map<std::string, long>{{"English", 0}, {"日本語", 9}}));
}

}  // namespace
