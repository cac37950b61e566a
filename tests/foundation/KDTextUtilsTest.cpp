/*
 * Pins down text helpers for UTF-8 strings: counting and cutting by character, shortening,
 * splitting, trimming, comparing, replacing, tidying numbers and hashing. Positions and lengths
 * are in characters, not bytes. The trim, strip and lower-case helpers change the string passed to
 * them, so those tests use named variables, and trimRight() is checked on what trimLeft() has
 * already cut.
 */
#include "foundation/KDTextUtils.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "foundation/KDBuildSettings.h"

namespace {

const std::string kJapaneseAndEmoji = "あいう\xF0\x9F\x98\x80";

TEST(KDTextUtils, CountsAndCutsUtf8) {
    EXPECT_EQ(utf8Length(kJapaneseAndEmoji), 4u);
    EXPECT_EQ(stripFourByteChars(kJapaneseAndEmoji), "あいう");
    EXPECT_EQ(utf8Substring(kJapaneseAndEmoji, 1, 2), "いう");
    // A start before the text counts as 0 with the length unchanged, while a length of -1 means up
    // to the end.
    EXPECT_EQ(utf8Substring(kJapaneseAndEmoji, -3, 1), "あ");
    EXPECT_EQ(utf8Substring(kJapaneseAndEmoji, 2, -1), "う\xF0\x9F\x98\x80");
    EXPECT_EQ(utf8Substring(kJapaneseAndEmoji, 0, 0), "");
    EXPECT_EQ(splitUtf8Chars("aあ"), nlohmann::json::array({"a", "あ"}));
    // A character cut off by the end of the text, or by a zero byte, ends there.
    EXPECT_EQ(utf8Length("a\xE3\x81"), 2u);
    EXPECT_EQ(utf8Substring("a\xE3\x81", 1, 5), "\xE3\x81");
    EXPECT_EQ(utf8Length(std::string("ab\0cd", 5)), 2u);
}

TEST(KDTextUtils, ShortensAfterTwentyCharacters) {
    std::string twenty;
    for (int i = 0; i < 20; ++i) twenty += "字";
    EXPECT_EQ(shortenText(twenty), twenty);
    // Twenty of these characters take 60 bytes, so the limit has to count characters. The two dots
    // come on top of the twenty that are kept.
    EXPECT_EQ(shortenText(twenty + "x"), twenty + "..");
}

TEST(KDTextUtils, SplitsKeepingTheRest) {
    using Parts = std::vector<std::string>;
    EXPECT_EQ(split("a,b,", ',', 2147483647), (Parts{"a", "b", ""}));
    // The limit is the number of pieces, and the last piece keeps its separators. Limits below 1
    // act as 1.
    EXPECT_EQ(split("a,b,", ',', 2), (Parts{"a", "b,"}));
    EXPECT_EQ(split("a,b", ',', 1), (Parts{"a,b"}));
    EXPECT_EQ(split("a,b", ',', -4), (Parts{"a,b"}));
    EXPECT_EQ(split("", ',', 5), (Parts{""}));
}

TEST(KDTextUtils, TrimsAndStrips) {
    std::string spaced = "\u3000 \t x y \u3000\n";
    EXPECT_EQ(trimLeft(spaced), "x y \u3000\n");
    EXPECT_EQ(trimRight(spaced), "x y");
    std::string blank = "\u3000 \u3000";
    EXPECT_EQ(trimLeft(blank), "");
    std::string pair = "line\r\n";
    EXPECT_EQ(stripTrailingNewline(pair), "line");
    std::string two = "line\n\n";
    EXPECT_EQ(stripTrailingNewline(two), "line\n");
    std::string leading = "\rline";
    EXPECT_EQ(stripLeadingNewline(leading), "line");
    std::string mixed = "AbC-Ä";
    EXPECT_EQ(toLowerInPlace(mixed), "abc-Ä");
}

TEST(KDTextUtils, ComparesAndReplaces) {
    EXPECT_TRUE(startsWith("@color:ff0000", "@color:"));
    EXPECT_FALSE(startsWith("@c", "@color:"));
    EXPECT_TRUE(endsWith("file.png", ".png"));
    EXPECT_FALSE(endsWith("png", ".png"));
    EXPECT_EQ(replaceAll("a-b-c", "-", "--"), "a--b--c");
    // Inserted text isn't searched again; otherwise replacing "a" with "ba" would have no end.
    EXPECT_EQ(replaceAll("aaa", "a", "ba"), "bababa");
}

TEST(KDTextUtils, NumberDisplay) {
    struct Case { const char* in; const char* out; };
    for (const Case& c : {Case{"10.0", "10"}, {"0.50", "0.5"}, {"10", "10"}, {"2.500", "2.5"}, {"1.05", "1.05"},
                          {"100", "100"}}) {
        EXPECT_EQ(trimDecimalZeros(c.in), c.out) << c.in;
    }
    EXPECT_DOUBLE_EQ(roundToDecimals(2, 1.2345), 123 * 0.01);
    // Negative places round to the left of the point: 1250 becomes 12.5, then 13, then 1300.
    // Halves go away from zero, as -2.5 to -3 shows.
    EXPECT_DOUBLE_EQ(roundToDecimals(-2, 1250), 1300);
    EXPECT_DOUBLE_EQ(roundToDecimals(0, -2.5), -3);
}

TEST(KDTextUtils, TokenDigestUsesTheMask) {
    std::string text = "token";
    std::string masked = text;
    // The expected digest is built by hand: XOR each byte with kTokenDigestMask, then hash the
    // result.
    for (char& c : masked) c = static_cast<char>(static_cast<uint8_t>(c) ^ kTokenDigestMask);
    EXPECT_EQ(sha256HexOfText(text), sha256Hex(masked.data(), masked.size()));
    EXPECT_EQ(sha256Hex("abc", 3),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
