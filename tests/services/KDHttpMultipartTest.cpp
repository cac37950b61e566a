/*
 * Compares multipart bodies with their exact bytes. Parts are gathered on a KDHttpRequest through
 * addPart(), which also sets the Content-Type header, or put straight into a KDHttpMultipart. The
 * first getBody() turns the gathered parts into the body and later calls give the same bytes, so
 * parts have to be in place before it.
 */
#include "services/KDHttpMultipart.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "services/KDHttpRequest.h"
#include "support/TestPaths.h"

namespace {

// Calls getBody() before getLength(), so the length is that of the built body, and uses it so that
// zero bytes inside a file part don't cut the text short.
std::string bodyOf(KDHttpMultipart& multipart) {
    const char* bytes = multipart.getBody();
    return bytes ? std::string(bytes, multipart.getLength()) : std::string();
}

TEST(KDHttpMultipart, WritesTextAndFilePartsInOrderAndClosesWithTheBoundary) {
    const std::string file = testing_support::scratchDir() + "/photo.png";
    // The 7 keeps the zero byte and the line break behind it; built from the literal alone, the
    // string would end after 4 bytes. The temporary stream closes with this statement, so the file
    // is complete before it is read.
    std::ofstream(file, std::ios::binary) << std::string("\x89PNG\0\r\n", 7);

    KDHttpRequest* request = KDHttpRequest::create(KDHttpRequest::POST, "https://example.com/upload");
    request->addPart({KDHttpPart::TEXT, "name", "my map"});
    request->addPart({KDHttpPart::FILE, "file", file});
    EXPECT_EQ(request->headers.at("Content-Type"),
              "multipart/form-data; boundary=----------------------------KDHttpMultipartBoundary");

    const std::string b = "----------------------------KDHttpMultipartBoundary";
    const std::string expected = "--" + b + "\r\n" +
                                 "Content-Disposition: form-data; name=\"name\"\r\n"
                                 "Content-Transfer-Encoding: 8bit\r\n"
                                 "Content-Type: text/plain;charset=UTF-8\r\n\r\n"
                                 "my map\r\n"
                                 "--" + b + "\r\n" +
                                 "Content-Disposition: form-data; name=\"file\"; filename=\"photo.png\"\r\n"
                                 "Content-Transfer-Encoding: binary\r\n"
                                 "Content-Type: application/octet-stream\r\n\r\n" +
                                 std::string("\x89PNG\0\r\n", 7) + "\r\n" +
                                 "--" + b + "--\r\n";
    EXPECT_EQ(bodyOf(request->multipart), expected);

    // Built once: a later part does not change the body.
    request->addPart({KDHttpPart::TEXT, "late", "x"});
    EXPECT_EQ(bodyOf(request->multipart), expected);
}

TEST(KDHttpMultipart, DropsMissingFilesAndUnknownKindsButTheFirstPartStillSetsTheType) {
    KDHttpRequest* request = KDHttpRequest::create(KDHttpRequest::POST, "https://example.com/upload");
    request->addPart({KDHttpPart::FILE, "file", testing_support::scratchDir() + "/missing.bin"});
    EXPECT_EQ(request->headers.count("Content-Type"), 1u);
    request->addPart({7, "odd", "x"});
    // Neither the missing file nor the kind 7 leaves a part behind, so the body is just the
    // closing delimiter.
    EXPECT_TRUE(request->multipart.parts.empty());
    EXPECT_EQ(bodyOf(request->multipart), "------------------------------KDHttpMultipartBoundary--\r\n");
}

TEST(KDHttpMultipart, TextValuesLoseTheirLineBreaks) {
    struct Case { const char* value; const char* sent; };
    for (const Case& c : {Case{"plain", "plain"}, Case{"two\r\nlines", "twolines"}, Case{"\n\r\n", ""},
                          Case{"end\r", "end"}, Case{"tab\tstays", "tab\tstays"}}) {
        KDHttpMultipart multipart;
        multipart.parts.push_back({KDHttpPart::TEXT, "v", c.value});
        const std::string body = bodyOf(multipart);
        // The search takes in the blank line before the value and the delimiter after it, so a
        // break left in the value would make it fail.
        EXPECT_NE(body.find(std::string("\r\n\r\n") + c.sent + "\r\n--"), std::string::npos) << c.value;
        EXPECT_EQ(multipart.boundary, KDHttpMultipart::kBoundary);
    }
}

TEST(KDHttpMultipart, AQuoteOrLineBreakInANameCannotEndItsHeader) {
    KDHttpMultipart multipart;
    multipart.parts.push_back({KDHttpPart::TEXT, "a\"; filename=\"x\r\nX-Evil: 1", "v"});
    const std::string body = bodyOf(multipart);
    // The quote becomes %22, the carriage return %0D and the line feed %0A, so the whole name
    // stays inside one quoted header value.
    EXPECT_NE(body.find("name=\"a%22; filename=%22x%0D%0AX-Evil: 1\"\r\n"), std::string::npos) << body;
}

}  // namespace
