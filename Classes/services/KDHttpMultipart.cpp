#include "services/KDHttpMultipart.h"

#include <new>

#include "foundation/KDFileUtils.h"
#include "foundation/KDPathUtils.h"

namespace {

constexpr const char* kCrlf = "\r\n";

// A field or file name between quotes: a quote or a line break in it cannot end the header early.
std::string quoted(const std::string& name) {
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

}  // namespace

KDHttpMultipart::KDHttpMultipart() : contentType(std::string("multipart/form-data; boundary=") + kBoundary) {}

KDHttpMultipart::~KDHttpMultipart() = default;

bool KDHttpMultipart::append(const void* bytes, size_t count) {
    if (count == 0) return true;
    try {
        _buffer.reserve(_buffer.size() + count);
    } catch (const std::exception&) {
        return false;
    }
    const char* from = static_cast<const char*>(bytes);
    _buffer.insert(_buffer.end(), from, from + count);
    return true;
}

const char* KDHttpMultipart::getBody() {
    if (!_built) {
        _built = true;
        for (const KDHttpPart& part : parts) {
            std::string fragment = "--" + boundary + kCrlf;
            if (part.kind == KDHttpPart::FILE) {
                std::string content;
                if (!KDFileUtils::readFile(part.value, content)) continue;
                fragment += "Content-Disposition: form-data; name=" + quoted(part.name) +
                            "; filename=" + quoted(fileNameOf(part.value)) + kCrlf;
                fragment += std::string("Content-Transfer-Encoding: binary") + kCrlf;
                fragment += std::string("Content-Type: application/octet-stream") + kCrlf + kCrlf;
                fragment += content;
            } else {
                fragment += "Content-Disposition: form-data; name=" + quoted(part.name) + kCrlf;
                fragment += std::string("Content-Transfer-Encoding: 8bit") + kCrlf;
                fragment += std::string("Content-Type: text/plain;charset=UTF-8") + kCrlf + kCrlf;
                fragment += part.value;
            }
            fragment += kCrlf;
            appendText(fragment);
        }
        appendText("--" + boundary + "--" + kCrlf);
    }
    return _buffer.empty() ? nullptr : _buffer.data();
}
