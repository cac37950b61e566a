/*
 * Takes a URL apart with uriparser and copies the pieces into plain strings, and escapes text for
 * use in URLs. The constructor does all the parsing; `valid` stays false and the parts stay empty
 * when neither the parser nor the file fallback accepts the text.
 */
#include "foundation/KDUrl.h"

#include <uriparser/Uri.h>

#include <cctype>
#include <climits>
#include <cstring>

#include "foundation/KDTextUtils.h"

namespace {

std::string rangeText(const UriTextRangeA& range) {
    // A component that the URL lacks has null pointers and becomes "".
    if (range.first == nullptr || range.afterLast == nullptr || range.afterLast < range.first) return "";
    return std::string(range.first, range.afterLast);
}

// "/C:" or "/C:/..." names a drive; any other absolute path (such as "/home/u/a") keeps its "/".
bool isDrivePath(const std::string& path) {
    return path.size() >= 3 && path[0] == '/' && std::isalpha(static_cast<unsigned char>(path[1])) &&
           path[2] == ':' && (path.size() == 3 || path[3] == '/');
}

}  // namespace

KDUrl::KDUrl(const std::string& text) : text(text) {
    UriUriA uri;
    const char* errorPos = nullptr;
    // The parser's ranges point into this buffer, so it must be the member and stay unchanged
    // until they are copied.
    const char* first = this->text.c_str();
    const char* afterLast = first + this->text.size();
    if (uriParseSingleUriExA(&uri, first, afterLast, &errorPos) == URI_SUCCESS) {
        valid = true;
        scheme = rangeText(uri.scheme);
        toLowerInPlace(scheme);
        host = rangeText(uri.hostText);
        port = rangeText(uri.portText);
        for (UriPathSegmentA* segment = uri.pathHead; segment != nullptr; segment = segment->next) {
            pathSegments.push_back(rangeText(segment->text));
            path += "/" + pathSegments.back();
        }
        query = rangeText(uri.query);
        fragment = rangeText(uri.fragment);
        uriFreeUriMembersA(&uri);
        for (const std::string& piece : split(query, '&', INT_MAX)) {
            std::vector<std::string> pair = split(piece, '=', INT_MAX);
            // Pieces without "=" are dropped, a repeated name keeps its last value, and "a=b=c"
            // stores "b".
            if (pair.size() >= 2) queryParameters[pair[0]] = pair[1];
        }
    } else if (this->text.compare(0, 7, "file://") == 0) {
        // File addresses that the parser rejects, for example with blanks in them, are cut by
        // hand. Here pathSegments starts with "" for a path that begins with "/".
        valid = true;
        scheme = "file";
        path = this->text.substr(7);
        pathSegments = split(path, '/', INT_MAX);
    } else {
        return;
    }
    if (scheme == "file" && host.empty() && isDrivePath(path)) path.erase(0, 1);
}

KDUrl::~KDUrl() = default;

namespace {

std::string escaped(const std::string& text, bool spaceToPlus) {
    size_t length = std::strlen(text.c_str());
    // A byte grows to three characters at most ("%XX"), and one more is needed for the closing
    // zero.
    std::string buffer(length * 3 + 1, '\0');
    const char* end = uriEscapeExA(text.c_str(), text.c_str() + length, &buffer[0], spaceToPlus ? URI_TRUE : URI_FALSE,
                                   URI_FALSE);
    buffer.resize(static_cast<size_t>(end - buffer.c_str()));
    return buffer;
}

}  // namespace

std::string urlEncode(const std::string& text) { return escaped(text, true); }

std::string urlEncodePathSegment(const std::string& text) { return escaped(text, false); }

bool isWebAddress(const std::string& text) {
    const KDUrl url(text);
    return url.valid && (url.scheme == "http" || url.scheme == "https") && !url.host.empty();
}
