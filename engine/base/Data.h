// Data: an owned block of bytes (file contents, encoded images). Copyable and movable.
#pragma once
#include <cstddef>
#include <vector>

namespace engine {

class Data {
public:
    Data() = default;
    Data(const unsigned char* bytes, size_t size) { copy(bytes, size); }

    unsigned char* getBytes() { return _bytes.empty() ? nullptr : _bytes.data(); }
    const unsigned char* getBytes() const { return _bytes.empty() ? nullptr : _bytes.data(); }
    size_t getSize() const { return _bytes.size(); }
    bool isNull() const { return _bytes.empty(); }
    void copy(const unsigned char* bytes, size_t size);
    // Takes a buffer obtained from malloc: its bytes become this Data's and the buffer is freed.
    void fastSet(unsigned char* bytes, size_t size);
    void clear() { _bytes.clear(); }

    static const Data Null;

private:
    std::vector<unsigned char> _bytes;
};

}  // namespace engine
