/*
 * Tests texts that start with @ and a kind, such as @pose:3, and the functions that classify,
 * parse, label and expand them. Tables of input and expected output drive much of it, so a new
 * case is one more row. Barcodes take two stages: barcodeDigits makes 13 digits and ean13Modules
 * turns 13 digits into bars. Expanding an instance needs the function given to setReferenceLookup,
 * which stays in force after the call.
 */
#include "foundation/KDReferenceText.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/base/AutoreleasePool.h"
#include "foundation/KDObject.h"

namespace {

class KDReferenceTextTest : public ::testing::Test {
protected:
    void TearDown() override {
        KDObject::drainAutoreleasePool();
        engine::AutoreleasePool::getInstance()->clear();   // project records and select rows
    }
};

TEST_F(KDReferenceTextTest, PrefixesGiveTheReferenceKind) {
    struct Case { const char* text; KDValue::RefKind kind; };
    // The prefix is case-sensitive and includes the colon, so @tag is no reference, but @tag: with
    // nothing after it is one.
    for (const Case& c : {Case{"@instance:12", KDValue::REF_INSTANCE}, Case{"@Instance:12", KDValue::REF_NONE},
                          Case{"@character:10000001", KDValue::REF_CHARACTER}, Case{"@pose:3", KDValue::REF_POSE},
                          Case{"@sound:4", KDValue::REF_SOUND}, Case{"@project:5", KDValue::REF_PROJECT},
                          Case{"@color:ff0000", KDValue::REF_COLOR}, Case{"@colar:ff0000", KDValue::REF_NONE},
                          Case{"@qrcode:hi", KDValue::REF_QRCODE}, Case{"@barcode:1", KDValue::REF_BARCODE},
                          Case{"@keycode:a", KDValue::REF_KEYCODE}, Case{"@tag:", KDValue::REF_TAG},
                          Case{"@tag", KDValue::REF_NONE}, Case{"tag:x", KDValue::REF_NONE}, Case{"", KDValue::REF_NONE}}) {
        EXPECT_EQ(referenceKindOf(c.text), c.kind) << c.text;
        // A KDValue given the same text must report the same kind.
        EXPECT_EQ(KDValue::create()->setString(c.text)->getRefKind(), c.kind) << c.text;
    }
    EXPECT_TRUE(isTagRef("@tag:"));
    EXPECT_FALSE(isColorRef("@color"));
}

TEST_F(KDReferenceTextTest, IdReferences) {
    struct Case { int32_t (*parse)(const std::string&); const char* text; int32_t id; };
    // Ids are read leniently: a leading space is skipped, reading stops at the first character
    // that does not fit, no digits give 0, and 99999999999 is held at INT32_MAX. A wrong prefix
    // also gives 0. For projects the part after the second colon is ignored.
    for (const Case& c : {Case{parseCharacterRef, "@character:10000001", 10000001},
                          Case{parseCharacterRef, "@character: -5x", -5}, Case{parseCharacterRef, "@character:", 0},
                          Case{parseCharacterRef, "@pose:7", 0}, Case{parsePoseRef, "@pose:99999999999", INT32_MAX},
                          Case{parseSoundRef, "@sound:42", 42},
                          Case{parseProjectRef, "@project:20000005:30000012", 20000005},
                          Case{parseProjectRef, "@project:20000005", 20000005}, Case{parseProjectRef, "@project:", 0},
                          Case{parseProjectRef, "project:7", 0}}) {
        EXPECT_EQ(c.parse(c.text), c.id) << c.text;
    }
}

TEST_F(KDReferenceTextTest, ProjectLabels) {
    struct Case { int32_t id; const char* name; const char* label; };
    // Without a name the label uses the id less its leading 20000000 or 30000000, so 30000012
    // becomes project12. Names are trimmed, including the wide space E3 80 80, and 25 letters are
    // cut to 20 plus two dots.
    for (const Case& c : {Case{20000005, "", "My \"project5\""}, Case{30000012, "Rocket", "Shared \"Rocket\""},
                          Case{30000012, "", "Shared \"project12\""}, Case{7, "", "My \"project7\""},
                          Case{20000001, "  Cat\xE3\x80\x80", "My \"Cat\""},
                          Case{20000001, "abcdefghijklmnopqrstuvwxy", "My \"abcdefghijklmnopqrst..\""}}) {
        EXPECT_EQ(projectRefLabel(c.id, c.name), c.label) << c.id << " " << c.name;
    }
}

TEST_F(KDReferenceTextTest, BarcodeDigitsAndCheckDigit) {
    struct Case { const char* text; const char* digits; };
    // Digits are padded on the left to 12 and a check digit is added: for 123 the weighted sum is
    // 1*3 + 2*1 + 3*3 = 14, so 6 brings it to 20. A 13th digit is replaced, so 4901234567890 ends
    // in 4.
    for (const Case& c : {Case{"@barcode:123", "0000000001236"}, Case{"@barcode:4901234567890", "4901234567894"},
                          Case{"@barcode:490123456789", "4901234567894"}, Case{"@barcode:", "0000000000000"},
                          Case{"@barcode:12a", ""}, Case{"barcode:123", ""}}) {
        EXPECT_EQ(barcodeDigits(c.text), c.digits) << c.text;
    }
}

TEST_F(KDReferenceTextTest, Ean13Layout) {
    std::vector<bool> modules = ean13Modules("4901234567894");
    // Margins, guards and two halves of six 7-module digits add up to 9+3+42+5+42+3+9 = 113. The
    // first digit is not drawn; it chooses the L and G pattern of the left half.
    ASSERT_EQ(modules.size(), 113u);
    auto bits = [&](size_t from, size_t count) {
        std::string text;
        for (size_t i = from; i < from + count; ++i) text += modules[i] ? '1' : '0';
        return text;
    };
    EXPECT_EQ(bits(0, 9), "000000000");
    EXPECT_EQ(bits(9, 3), "101");
    EXPECT_EQ(bits(12, 7), "0001011");   // 9 in L code: the first digit 4 starts with L
    EXPECT_EQ(bits(19, 7), "0100111");   // 0 in G code (pattern L G L L G G)
    EXPECT_EQ(bits(54, 5), "01010");
    EXPECT_EQ(bits(59, 7), "1001110");   // 5 in R code
    EXPECT_EQ(bits(101, 3), "101");
    EXPECT_EQ(bits(104, 9), "000000000");
    EXPECT_TRUE(ean13Modules("123").empty());
}

TEST_F(KDReferenceTextTest, KeyLabels) {
    EXPECT_EQ(keyDisplayName("a"), "a");
    EXPECT_EQ(keyDisplayName("Space"), "Space");
    EXPECT_EQ(keycodeRefLabel("@keycode:a"), "a");
    EXPECT_EQ(keycodeRefLabel("@keycode:Space"), "Space");
    // Key names are case-sensitive, so A is unknown and falls back to Any, as does a text without
    // the prefix.
    EXPECT_EQ(keycodeRefLabel("@keycode:A"), "Any");
    EXPECT_EQ(keycodeRefLabel("a"), "Any");
    EXPECT_EQ(keyCodeLabel(124), "a");
    EXPECT_EQ(keyCodeLabel(59), "Space");
    EXPECT_EQ(keyCodeLabel(999), "Any");
    EXPECT_EQ(makeKeycodeRef(76), "@keycode:0");
    EXPECT_EQ(makeKeycodeRef(26), "@keycode:LeftArrow");
    EXPECT_EQ(makeKeycodeRef(999), "@keycode:Any");
}

// An object a handle names, as the model's instances are named.
class NamedThing : public KDObject {
public:
    const char* getClassName() const override { return "NamedThing"; }
    std::string describe() const override { return "Cat"; }
};

NamedThing namedThing;
KDObject* lookUpSeven(uint64_t handle) { return handle == 7 ? &namedThing : nullptr; }

TEST_F(KDReferenceTextTest, ExpandReferences) {
    setReferenceLookup(&lookUpSeven);
    struct Case { std::string text; const char* shown; };
    // An instance that is not found leaves no text, but its digits are still consumed, even when
    // there are too many for a handle. An @ without a kind stays, as in mail@home, and
    // @barcode:123 stays whole.
    for (const Case& c : {Case{"Hi @instance:7!", "Hi Cat!"}, Case{"Hi @instance:8!", "Hi !"},
                          Case{"@tag:x", "x"}, Case{"a@b c", "a@b c"}, Case{"@@qrcode:abc", "@qrcode:abc"},
                          Case{"@barcode:123", "@barcode:123"}, Case{"@color:ff0000", "ff0000"},
                          Case{"mail@home", "mail@home"}, Case{"@@@", "@@@"}, Case{"@a@tag:b", "@ab"},
                          Case{"@instance:99999999999999999999999x", "x"}, Case{"@:x", "x"},
                          Case{"no references", "no references"}, Case{"", ""}}) {
        EXPECT_EQ(expandReferences(c.text), c.shown) << c.text;
    }
    // The lookup outlasts this test unless it is taken away; without one, an instance expands to
    // nothing.
    setReferenceLookup(nullptr);
    EXPECT_EQ(expandReferences("Hi @instance:7!"), "Hi !");
}

}  // namespace
