/*
 * Checks that a size is measured on the first request, then answered from the shared cache.
 */
#include "model/KDSizeCache.h"

#include <gtest/gtest.h>

namespace {

TEST(KDSizeCache, AMissIsMeasuredOnceAndKept) {
    KDSizeCache& cache = KDSizeCache::images();
    cache.clear();
    int measured = 0;
    cache.setMeasurer([&](const std::string& key) {
        ++measured;
        return engine::Size(static_cast<float>(key.size()), 10);
    });
    EXPECT_EQ(cache.sizeOf("abc"), engine::Size(3, 10));
    EXPECT_EQ(cache.sizeOf("abc"), engine::Size(3, 10));
    EXPECT_EQ(measured, 1);
    cache.seed("seeded", engine::Size(1, 2));
    EXPECT_EQ(cache.sizeOf("seeded"), engine::Size(1, 2));
    EXPECT_EQ(measured, 1);
    // The measurer refers to a local variable and the cache outlives this test, so it must be
    // taken out here.
    cache.setMeasurer(nullptr);
    EXPECT_EQ(cache.sizeOf("unmeasured"), engine::Size());
    cache.clear();
    EXPECT_EQ(cache.count(), 0u);
}

}  // namespace
