/*
 * Checks how a URL text is cut into scheme, host, port, path, query and fragment, and how text is
 * encoded for a form. KDUrl does its work in the constructor, and the tests then read its fields.
 * The pieces stay as written, with percent signs and plus signs untouched, except that the scheme
 * becomes lower case. A text that can't be read leaves valid false and the pieces empty.
 */
#include "foundation/KDUrl.h"

#include <gtest/gtest.h>

namespace {

using Segments = std::vector<std::string>;

struct UrlCase {
    const char* text;
    bool valid;
    const char* scheme;
    const char* host;
    const char* path;
    Segments segments;
};

}  // namespace

TEST(KDUrl, SplitsThePartsWithoutDecoding) {
    const UrlCase cases[] = {
        {"makuvo://open/abc?from=home#top", true, "makuvo", "open", "/abc", {"abc"}},
        {"MAKUVO:///kind/123", true, "makuvo", "", "/kind/123", {"kind", "123"}},
        {"file:///C:/Users/me/a.makuvoproj", true, "file", "", "C:/Users/me/a.makuvoproj",
         {"C:", "Users", "me", "a.makuvoproj"}},
        {"file:///C:/My Works/a.makuvoproj", true, "file", "", "C:/My Works/a.makuvoproj",
         {"", "C:", "My Works", "a.makuvoproj"}},
        {"FILE:///C:/My Works/a", false, "", "", "", {}},
        {"file://server/share/a", true, "file", "server", "/share/a", {"share", "a"}},
        {"C:\\dir\\a.makuvoproj", false, "", "", "", {}},
        {"abc/def", true, "", "", "/abc/def", {"abc", "def"}},
        {"https://example.invalid/works/", true, "https", "example.invalid", "/works/", {"works", ""}},
        {"http://h/a%20b", true, "http", "h", "/a%20b", {"a%20b"}},
        // Linux file URLs keep their leading "/": only a drive letter loses it.
        {"file:///home/u/a.makuvoproj", true, "file", "", "/home/u/a.makuvoproj", {"home", "u", "a.makuvoproj"}},
        {"file:///home/u/my works/a", true, "file", "", "/home/u/my works/a", {"", "home", "u", "my works", "a"}},
        {"file:///C:", true, "file", "", "C:", {"C:"}},
        {"file:///Cx/a", true, "file", "", "/Cx/a", {"Cx", "a"}},
        {"file://", true, "file", "", "", {}},
    };
    for (const UrlCase& c : cases) {
        SCOPED_TRACE(c.text);
        KDUrl url(c.text);
        EXPECT_EQ(url.text, c.text);
        EXPECT_EQ(url.valid, c.valid);
        EXPECT_EQ(url.scheme, c.scheme);
        EXPECT_EQ(url.host, c.host);
        EXPECT_EQ(url.path, c.path);
        EXPECT_EQ(url.pathSegments, c.segments);
    }
}

TEST(KDUrl, RefusedTextLeavesEveryPieceEmpty) {
    // The part after "?" is readable by itself, yet it must not survive when the text as a whole
    // is refused.
    KDUrl url("C:\\dir\\a.makuvoproj?x=1");
    EXPECT_FALSE(url.valid);
    EXPECT_TRUE(url.port.empty());
    EXPECT_TRUE(url.query.empty());
    EXPECT_TRUE(url.fragment.empty());
    EXPECT_TRUE(url.queryParameters.empty());
}

TEST(KDUrl, PortQueryAndFragmentAsWritten) {
    KDUrl url("makuvo://open/abc?from=home#top");
    EXPECT_EQ(url.query, "from=home");
    EXPECT_EQ(url.fragment, "top");
    EXPECT_EQ(url.queryParameters, (std::map<std::string, std::string>{{"from", "home"}}));

    KDUrl withPort("http://Host.Example:8080/p?q=a%20b+c");
    EXPECT_EQ(withPort.host, "Host.Example");
    EXPECT_EQ(withPort.port, "8080");
    EXPECT_EQ(withPort.queryParameters.at("q"), "a%20b+c");
}

TEST(KDUrl, QueryParametersLaterKeyWinsAndPiecesWithoutEqualsAreIgnored) {
    // For "a" the later 3 replaces 1. "c" has no equals sign and is dropped, "=4" is kept under an
    // empty key, and "k=" gives an empty value. "d=5=6" keeps just the 5 between the first two
    // equals signs.
    KDUrl url("x:?a=1&b=2&a=3&c&=4&d=5=6&k=");
    EXPECT_TRUE(url.valid);
    EXPECT_EQ(url.queryParameters,
              (std::map<std::string, std::string>{{"a", "3"}, {"b", "2"}, {"", "4"}, {"d", "5"}, {"k", ""}}));
}

TEST(KDUrl, FileFallbackKeepsQueryAndHostEmpty) {
    KDUrl url("file:///C:/My Works/a?x=1#f");
    EXPECT_TRUE(url.valid);
    // The route for file URLs with spaces doesn't look for a query or fragment, so "?x=1#f" stays
    // part of the path.
    EXPECT_EQ(url.path, "C:/My Works/a?x=1#f");
    EXPECT_TRUE(url.host.empty());
    EXPECT_TRUE(url.query.empty());
    EXPECT_TRUE(url.queryParameters.empty());
}

TEST(UrlEncode, FormEncodesBytes) {
    struct Case {
        // This is a std::string, not a char pointer, so that the case with a zero byte reaches
        // urlEncode() with its full length of 5. The encoder itself then stops at the zero and
        // gives "ab".
        std::string text;
        const char* encoded;
    };
    const Case cases[] = {
        {"a b&c/d", "a+b%26c%2Fd"},
        {"AZaz09-._~", "AZaz09-._~"},
        {"\xC3\xA9", "%C3%A9"},
        {"line\nbreak\r", "line%0Abreak%0D"},
        {"", ""},
        {std::string("ab\0cd", 5), "ab"},
        {"100%+", "100%25%2B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.encoded);
        EXPECT_EQ(urlEncode(c.text), c.encoded);
    }
}
