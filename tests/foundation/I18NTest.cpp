/*
 * Tests the reading of ".mo" message catalogues, the lookup of translations and the filling of
 * numbered placeholders. makeMo builds catalogue bytes in memory, which the tests parse directly,
 * damage or cut short, or install in the shared I18nUtils table under textDomain for translate()
 * to use. The fixture clears that table after each test, so a catalogue does not leak into the
 * next one. The format tests need no catalogue and pass a text and its values straight to
 * format().
 */
#include "foundation/I18N.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "support/TestPaths.h"

namespace {

using Messages = std::vector<std::pair<std::string, std::string>>;

// A ".mo" catalogue of the messages, in the given byte order and revision.
std::string makeMo(const Messages& messages, bool bigEndian = false, uint32_t revision = 0) {
    std::string out;
    // Splits the value by shifts, so the bytes do not depend on the machine's own order. Swapping
    // the outer and the inner pair turns them big-endian.
    auto word = [&](uint32_t v) {
        unsigned char b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
        if (bigEndian) std::swap(b[0], b[3]), std::swap(b[1], b[2]);
        out.append(reinterpret_cast<char*>(b), 4);
    };
    const uint32_t n = static_cast<uint32_t>(messages.size());
    // The header is seven 4-byte words, hence 28. Each table then holds a length and an offset per
    // message, 8 bytes, so with the eight messages of kMessages the strings start at 28 + 64 + 64
    // = 156.
    const uint32_t idTable = 28;
    const uint32_t translationTable = idTable + 8 * n;
    uint32_t data = translationTable + 8 * n;
    std::string strings;
    std::vector<std::pair<uint32_t, uint32_t>> ids;
    std::vector<std::pair<uint32_t, uint32_t>> translations;
    for (const auto& m : messages) {
        // Offsets count from the start of the file, and lengths leave out the closing zero byte.
        ids.emplace_back(m.first.size(), data + strings.size());
        strings += m.first + '\0';
    }
    for (const auto& m : messages) {
        translations.emplace_back(m.second.size(), data + strings.size());
        strings += m.second + '\0';
    }
    word(0x950412de);
    word(revision);
    word(n);
    word(idTable);
    word(translationTable);
    word(0);
    word(0);
    for (auto& d : ids) word(d.first), word(d.second);
    for (auto& d : translations) word(d.first), word(d.second);
    return out + strings;
}

// Covers the special keys: the first empty id holds the header, a byte of value 4 parts the
// context from the id, and a zero byte parts singular from plural. The plural id needs its
// explicit length, 9 + 1 + 10 = 20, because a plain literal would end at the zero byte. The
// repeated "Twice" and the second empty id check how duplicates are treated.
const Messages kMessages = {
    {"", "Content-Type: text/plain; charset=UTF-8\n"},
    {"Save", "ほぞん"},
    {"Empty", ""},
    {std::string("menu\x04Open"), "ひらく"},
    {std::string("%d1 apple\0%d1 apples", 20), std::string("りんご %d1\0りんごたち %d1", 34)},
    {"Twice", "first"},
    {"Twice", "second"},
    {"", "not a header"},
};

std::string lookup(const I18N::MO& mo, const std::string& key) {
    const I18N::TranslateEntry* entry = mo.findEntry(key);
    return entry ? entry->translations().front() : "<none>";
}

class I18NTest : public ::testing::Test {
protected:
    void TearDown() override { I18N::I18nUtils::getInstance()->clear(); }
    void install(const std::string& bytes) {
        I18N::MO mo(std::string(), [](int32_t) { return 0; });
        mo.pluralFormCount = 1;
        mo.parse(bytes);
        (*I18N::I18nUtils::getInstance())[textDomain] = mo;
    }
};

TEST_F(I18NTest, ReadsBothByteOrdersAlike) {
    for (bool bigEndian : {false, true}) {
        I18N::MO mo;
        mo.parse(makeMo(kMessages, bigEndian));
        ASSERT_TRUE(mo.isLoaded()) << bigEndian;
        EXPECT_EQ(mo.getHeader(), "Content-Type: text/plain; charset=UTF-8\n");
        EXPECT_EQ(lookup(mo, "Save"), "ほぞん");
        EXPECT_EQ(lookup(mo, "Empty"), "");
        EXPECT_EQ(lookup(mo, I18N::makeEntryKey("Open", "menu")), "ひらく");
        EXPECT_EQ(lookup(mo, "Open"), "<none>");
        // The later of two equal ids wins, while an empty id after the first entry counts as a
        // normal message and leaves the header alone.
        EXPECT_EQ(lookup(mo, "Twice"), "second");
        EXPECT_EQ(lookup(mo, ""), "not a header");
        const I18N::TranslateEntry* plural = mo.findEntry("%d1 apple");
        ASSERT_NE(plural, nullptr);
        EXPECT_EQ(plural->getMsgidPlural(), "%d1 apples");
        EXPECT_EQ(plural->translations(), (std::vector<std::string>{"りんご %d1", "りんごたち %d1"}));
    }
}

TEST_F(I18NTest, RefusesOtherRevisionsAndMagic) {
    I18N::MO revised;
    revised.parse(makeMo(kMessages, false, 1));
    EXPECT_FALSE(revised.isLoaded());
    EXPECT_EQ(revised.entryCount(), 0u);
    I18N::MO garbage;
    garbage.parse("not a catalogue at all, just text");
    EXPECT_FALSE(garbage.isLoaded());
}

TEST_F(I18NTest, DamagedFileKeepsTheMessagesBeforeTheDamage) {
    std::string bytes = makeMo({{"A", "a"}, {"B", "b"}, {"C", "c"}});
    // Point the second translation's descriptor far outside the data.
    size_t descriptor = 28 + 8 * 3 + 8 * 1 + 4;
    // Byte 64 lies past the header, three id entries, one translation entry and the length of the
    // second, so this overwrites that entry's offset with 0x7f7f7f7f.
    for (int i = 0; i < 4; ++i) bytes[descriptor + i] = '\x7f';
    I18N::MO mo;
    mo.parse(bytes);
    // A catalogue that stops halfway reports itself as not loaded, yet the entries read before the
    // damage stay usable.
    EXPECT_FALSE(mo.isLoaded());
    EXPECT_EQ(lookup(mo, "A"), "a");
    EXPECT_EQ(lookup(mo, "B"), "<none>");

    for (size_t cut : {size_t(3), size_t(20), size_t(40), bytes.size() - 2}) {
        I18N::MO truncated;
        truncated.parse(makeMo(kMessages).substr(0, cut));
        EXPECT_FALSE(truncated.isLoaded()) << cut;
    }
    std::ifstream file(testing_support::sourceDir() + "/tests/data/malformed/huge-count.mo", std::ios::binary);
    std::string huge((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // An empty string would fail to load as well, so an unreadable file must not pass for a
    // refused count.
    ASSERT_FALSE(huge.empty());
    I18N::MO hugeCount;
    hugeCount.parse(huge);
    EXPECT_FALSE(hugeCount.isLoaded());
}

TEST_F(I18NTest, TranslateFallsBackToTheMessageId) {
    EXPECT_EQ(translate("Save"), "Save");
    install(makeMo(kMessages));
    EXPECT_EQ(translate("Save"), "ほぞん");
    // An entry with an empty translation is found and gives an empty text; only an id without an
    // entry falls back to itself.
    EXPECT_EQ(translate("Empty"), "");
    EXPECT_EQ(translate("Open"), "Open");
    EXPECT_EQ(translate("Missing"), "Missing");
    EXPECT_EQ(translate("Save", "other"), "Save");
    EXPECT_EQ(I18N::I18nUtils::getInstance()->lookup("Open", "menu", textDomain), "ひらく");
    I18N::I18nUtils::getInstance()->clear();
    EXPECT_EQ(translate("Save"), "Save");
}

TEST_F(I18NTest, ShippedJapaneseCatalogueLoads) {
    I18N::MO mo(testing_support::sourceDir() + "/resources/lang/ja.mo", [](int32_t) { return 0; });
    ASSERT_TRUE(mo.isLoaded());
    (*I18N::I18nUtils::getInstance())[textDomain] = mo;
    EXPECT_EQ(translate("Cancel"), "キャンセル");
    EXPECT_EQ(translate("OK"), "OK");
}

TEST_F(I18NTest, EntryDescriptions) {
    I18N::MO mo;
    mo.parse(makeMo(kMessages));
    EXPECT_EQ(mo.findEntry("Save")->toString(), "[TranslateEntry]\n\t Singular:\t\t Save\n\t Translation:\t ほぞん");
    EXPECT_EQ(mo.findEntry(I18N::makeEntryKey("Open", "menu"))->toString(),
              "[TranslateEntry]\n\t Singular:\t\t Open\n\t Context:\t\t menu\n\t Translation:\t ひらく");
}

TEST(I18NFormat, FillsNumberedPlaceholders) {
    using I18N::format;
    // A placeholder is a printf conversion followed by the number of its value, counted from 1;
    // without a number it stays as it is.
    EXPECT_EQ(format("100%% done, %s stays", {"x"}), "100%% done, %s stays");
    EXPECT_EQ(format("%s1 and %s1", {"a"}), "a and a");
    EXPECT_EQ(format("%d1/%s1", {7}), "7/7");
    // The digits are read as a whole: this asks for value 12, not for value 1 followed by a 2.
    EXPECT_EQ(format("%s12 %s1", {"a"}), "%s12 a");
    EXPECT_EQ(format("%s2 %s1", {"a", "b"}), "b a");
    EXPECT_EQ(format("%s1 %s3", {"a", "b"}), "a %s3");
    EXPECT_EQ(format("%s0 %s1", {"a"}), "%s0 a");
    EXPECT_EQ(format("%s01 %s1", {"a"}), "a %s1");
    EXPECT_EQ(format("Auto (%.2f1)", {1.5}), "Auto (1.50)");
    // The text that value 1 brings in is still searched for value 2, so the inner %s2 becomes b.
    EXPECT_EQ(format("%s1 then %s2", {"<%s2>", "b"}), "<b> then b");
    EXPECT_EQ(format("%s1 %s2", {"only"}), "only %s2");
    EXPECT_EQ(format("Size is %s1 bytes.", {1024}), "Size is 1024 bytes.");
}

TEST(I18NFormat, ValuesKeepTheirOwnKind) {
    using I18N::format;
    EXPECT_EQ(format("%d1 minutes left", {"ten"}), "ten minutes left");
    EXPECT_EQ(format("[%5d1]", {"ab"}), "[   ab]");
    EXPECT_EQ(format("%d1", {2.9}), "2");
    EXPECT_EQ(format("%.1f1", {3}), "3.0");
    EXPECT_EQ(format("%s1", {0.25}), "0.25");
    EXPECT_EQ(format("%lld1 %x2", {123456789012LL, 255}), "123456789012 ff");
    // A value's own placeholder inside its text is not filled again.
    EXPECT_EQ(format("%s1", {"%s1%s1"}), "%s1%s1");
}

TEST(I18NFormat, HugeWidthsAndPrecisionsGiveTheCappedTextWithoutGrowingBeyondIt) {
    using I18N::format;
    constexpr size_t kCap = 102396;
    struct Case { const char* text; I18N::Arg value; char fill; char last; };
    // Each case asks for more characters than the cap; 99999999999 does not even fit a 32-bit int.
    // The front part is what is kept, so a right-aligned 5 is lost behind its padding and the last
    // character is a space.
    for (const Case& c : {Case{"%999999999d1", 5, ' ', ' '}, Case{"%99999999999d1", 5, ' ', ' '},
                          Case{"%-99999999999s1", "ab", ' ', ' '}, Case{"%.99999999999d1", 7, '0', '0'},
                          Case{"%.99999999999f1", 0.0, '0', '0'}, Case{"%200000s1", "x", ' ', ' '}}) {
        SCOPED_TRACE(c.text);
        const std::string text = format(c.text, {c.value});
        ASSERT_EQ(text.size(), kCap);
        EXPECT_EQ(text[kCap / 2], c.fill);
        EXPECT_EQ(text.back(), c.last);
    }
    EXPECT_EQ(format("%-99999999999s1", {"ab"}).substr(0, 3), "ab ");
    EXPECT_EQ(format("%.99999999999f1", {0.0}).substr(0, 3), "0.0");
}

// A wide value repeated by thousands of placeholders (a 30 kB text that once asked for a gigabyte) gives
// the capped text; a text longer than the cap keeps its length.
TEST(I18NFormat, ARepeatedValueGrowsTheTextToTheCapAtMost) {
    using I18N::format;
    constexpr size_t kCap = 102396;
    std::ifstream file(testing_support::sourceDir() + "/tests/data/malformed/repeated-placeholder.txt");
    const std::string repeated((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_GT(repeated.size(), 30000u);
    const std::string text = format(repeated, {"x"});
    ASSERT_EQ(text.size(), kCap);
    EXPECT_EQ(text[99998], 'x');   // the first placeholder's value, 99999 wide
    EXPECT_EQ(text.substr(99999, 3), "%s1");   // the cap is reached before the next one is filled

    const std::string longText = std::string(kCap + 10, 'a') + "%s1%s1";
    // Filling both placeholders would add 2 * 500 - 6 = 994 characters, but the text is past the
    // cap already, so its length must not change.
    EXPECT_EQ(format(longText, {std::string(500, 'b')}).size(), longText.size());
    EXPECT_EQ(format("%s1-%s1", {"ab"}), "ab-ab");
}

}  // namespace
