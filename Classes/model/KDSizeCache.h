// KDSizeCache: measured sizes by name, so that a layout pass over an unchanged block tree makes no engine
// node. Two caches exist: `labels()` holds the size of a label of a text at font size 12, `images()` the
// content size of a sprite made from an image name. The label and sprite factories install the measurers
// that make the node on a miss; tests seed sizes instead. Never evicted; the program editor clears both
// when it goes. Main thread only.
#pragma once
#include <functional>
#include <string>
#include <unordered_map>

#include "engine/base/Size.h"

class KDSizeCache {
public:
    using Measurer = std::function<engine::Size(const std::string& key)>;

    static KDSizeCache& labels();
    static KDSizeCache& images();

    // The cached size; on a miss the measurer's answer (zero without a measurer), which is then kept.
    engine::Size sizeOf(const std::string& key);
    void seed(const std::string& key, const engine::Size& size);
    void setMeasurer(Measurer measurer);
    void clear();
    size_t count() const { return _sizes.size(); }

private:
    std::unordered_map<std::string, engine::Size> _sizes;
    Measurer _measurer;
};
