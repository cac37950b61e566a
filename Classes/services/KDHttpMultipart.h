// KDHttpMultipart: the multipart/form-data body of a KDHttpRequest: its parts in the order they were
// added, the boundary and content type, and the body bytes, built from the parts on first need and
// kept (later parts do not change a built body). Text values are sent without their CR and LF; when a
// part's content holds the boundary, the body is built with another one (and the content type names
// it). Part of every request; main thread.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One part of a multipart body (KDHttpRequest::Part).
struct KDHttpPart {
    enum Kind : uint32_t { FILE = 0, TEXT = 1 };

    uint32_t kind = TEXT;
    std::string name;    // the form-field name
    std::string value;   // the file path (FILE) or the text itself (TEXT)
};

class KDHttpMultipart {
public:
    static constexpr const char* kBoundary = "----------------------------KDHttpMultipartBoundary";

    KDHttpMultipart();
    virtual ~KDHttpMultipart();

    // The body bytes, built once from the parts; the count is then getLength(). A file that cannot be
    // read (or memory that cannot be had) leaves its fragment out.
    const char* getBody();
    size_t getLength() const { return _buffer.size(); }
    // Grows the buffer by the bytes; false, with the buffer as it was, when memory cannot be had.
    bool append(const void* bytes, size_t count);

    std::string boundary = kBoundary;
    std::string contentType;
    std::vector<KDHttpPart> parts;

private:
    bool appendText(const std::string& text) { return append(text.data(), text.size()); }

    std::vector<char> _buffer;
    bool _built = false;
};
