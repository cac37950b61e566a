/*
 * Copies bytes into an owned vector; null or zero-size input empties it.
 */
#include "engine/base/Data.h"

#include <cstdlib>

namespace engine {

const Data Data::Null;

void Data::copy(const unsigned char* bytes, size_t size) {
    if (bytes == nullptr || size == 0) {
        _bytes.clear();
        return;
    }
    _bytes.assign(bytes, bytes + size);
}

void Data::fastSet(unsigned char* bytes, size_t size) {
    copy(bytes, size);
    // The bytes are copied by now; the buffer is freed for size 0 too.
    std::free(bytes);
}

}  // namespace engine
