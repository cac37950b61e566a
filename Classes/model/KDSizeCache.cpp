/*
 * Keeps sizes by name in two separate caches, each built on first use and filled through its own
 * measurer or by seeding.
 */
#include "model/KDSizeCache.h"

KDSizeCache& KDSizeCache::labels() {
    static KDSizeCache cache;
    return cache;
}

KDSizeCache& KDSizeCache::images() {
    static KDSizeCache cache;
    return cache;
}

engine::Size KDSizeCache::sizeOf(const std::string& key) {
    auto found = _sizes.find(key);
    if (found != _sizes.end()) return found->second;
    // A zero answer is stored too, so a name asked for before a measurer is installed stays zero
    // until it is seeded or the cache is cleared.
    engine::Size size = _measurer ? _measurer(key) : engine::Size();
    _sizes[key] = size;
    return size;
}

void KDSizeCache::seed(const std::string& key, const engine::Size& size) { _sizes[key] = size; }
void KDSizeCache::setMeasurer(Measurer measurer) { _measurer = std::move(measurer); }
void KDSizeCache::clear() { _sizes.clear(); }
