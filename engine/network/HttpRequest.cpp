/*
 * Replaces a request's body with a copy it owns.
 */
#include "engine/network/HttpRequest.h"

namespace engine {
namespace network {

void HttpRequest::setRequestData(const char* data, size_t size) {
    // Null empties the body, whatever size says.
    if (data == nullptr) size = 0;
    _data.assign(data, data + size);
}

}  // namespace network
}  // namespace engine
