/*
 * Builds the bytes of a multipart/form-data body. getBody first gathers the content of the parts,
 * then picks a boundary that occurs in none of it, and only then writes the fragments and the
 * closing line through append. The bytes go into the same buffer that append grows, so anything
 * appended before the first getBody comes ahead of the parts. boundary and contentType may change
 * together during that call and are final only after it.
 */
#include "services/KDHttpMultipart.h"

#include <new>
#include <string>
#include <vector>

#include "foundation/KDFileUtils.h"
#include "foundation/KDPathUtils.h"

namespace {

constexpr const char* kCrlf = "\r\n";

// A field or file name between quotes: a quote or a line break in it cannot end the header early.
std::string quoted(const std::string& name) {
    // The surrounding quotes are part of the result: a"b comes back as "a%22b".
    std::string text = "\"";
    for (char c : name) {
        if (c == '"') {
            text += "%22";
        } else if (c == '\r') {
            text += "%0D";
        } else if (c == '\n') {
            text += "%0A";
        } else {
            text += c;
        }
    }
    return text + "\"";
}

// A text value on one line: a line break could not be told from the part's end by every server.
std::string withoutLineBreaks(const std::string& text) {
    std::string line;
    for (char c : text) {
        if (c != '\r' && c != '\n') line += c;
    }
    return line;
}

}  // namespace

KDHttpMultipart::KDHttpMultipart() : contentType(std::string("multipart/form-data; boundary=") + kBoundary) {}

KDHttpMultipart::~KDHttpMultipart() = default;

bool KDHttpMultipart::append(const void* bytes, size_t count) {
    // Leaves before the pointer is used, so a null pointer with a count of 0 is fine.
    if (count == 0) return true;
    try {
        // Reserving first means the insert below needs no new memory, so a failure can only happen
        // here, while the buffer is still untouched.
        _buffer.reserve(_buffer.size() + count);
    } catch (const std::exception&) {
        return false;
    }
    const char* from = static_cast<const char*>(bytes);
    _buffer.insert(_buffer.end(), from, from + count);
    return true;
}

const char* KDHttpMultipart::getBody() {
    if (_built) return _buffer.empty() ? nullptr : _buffer.data();
    // Set before the work starts, so a file that cannot be read now is not tried again by a later
    // call.
    _built = true;
    // Each part's content first: the boundary must occur in none of them.
    std::vector<std::string> contents;
    // Entry n belongs to contents[n]. The pointers lead into parts, which must not change while
    // the body is built.
    std::vector<const KDHttpPart*> kept;
    for (const KDHttpPart& part : parts) {
        std::string content;
        if (part.kind == KDHttpPart::FILE) {
            if (!KDFileUtils::readFile(part.value, content)) continue;
        } else {
            content = withoutLineBreaks(part.value);
        }
        contents.push_back(std::move(content));
        kept.push_back(&part);
    }
    auto occurs = [&contents](const std::string& candidate) {
        for (const std::string& content : contents) {
            if (content.find(candidate) != std::string::npos) return true;
        }
        return false;
    };
    // Each try starts from kBoundary again: if the content holds the current boundary, kBoundary
    // followed by 1 is tested, then by 2, until one is absent.
    for (unsigned attempt = 1; occurs(boundary); ++attempt) boundary = kBoundary + std::to_string(attempt);
    contentType = "multipart/form-data; boundary=" + boundary;

    for (size_t index = 0; index < kept.size(); ++index) {
        const KDHttpPart& part = *kept[index];
        std::string fragment = "--" + boundary + kCrlf;
        if (part.kind == KDHttpPart::FILE) {
            fragment += "Content-Disposition: form-data; name=" + quoted(part.name) +
                        "; filename=" + quoted(fileNameOf(part.value)) + kCrlf;
            fragment += std::string("Content-Transfer-Encoding: binary") + kCrlf;
            fragment += std::string("Content-Type: application/octet-stream") + kCrlf + kCrlf;
        } else {
            fragment += "Content-Disposition: form-data; name=" + quoted(part.name) + kCrlf;
            fragment += std::string("Content-Transfer-Encoding: 8bit") + kCrlf;
            fragment += std::string("Content-Type: text/plain;charset=UTF-8") + kCrlf + kCrlf;
        }
        fragment += contents[index];
        fragment += kCrlf;
        // Appended in one piece, so a lack of memory drops the whole part instead of leaving half
        // of it.
        appendText(fragment);
    }
    appendText("--" + boundary + "--" + kCrlf);
    return _buffer.empty() ? nullptr : _buffer.data();
}
