/*
 * Sets a callback on the label cache and the image cache; each callback builds a node just to read
 * its size and keeps no hold on it. A node that cannot be made measures as Size::ZERO.
 * Uninstalling takes both callbacks away before it clears both caches.
 */
#include "model/KDBlockMeasurers.h"

#include "engine/2d/Sprite.h"
#include "model/KDSizeCache.h"
#include "ui/KDLabelFactory.h"
#include "ui/KDSpriteUtils.h"

namespace {
constexpr int kBlockFontSize = 12;
}  // namespace

void KDBlockMeasurers::install() {
    KDSizeCache::labels().setMeasurer([](const std::string& text) {
        engine::Label* label = createSizedLabel(text, kBlockFontSize, engine::Size::ZERO);
        return label ? getLabelSize(label) : engine::Size::ZERO;
    });
    KDSizeCache::images().setMeasurer([](const std::string& name) {
        engine::Sprite* sprite = createSprite(name);
        return sprite ? sprite->getContentSize() : engine::Size::ZERO;
    });
}

// Sizes the measurers found go with them: a later user of the caches measures again.
void KDBlockMeasurers::uninstall() {
    KDSizeCache::labels().setMeasurer(nullptr);
    KDSizeCache::images().setMeasurer(nullptr);
    KDSizeCache::labels().clear();
    KDSizeCache::images().clear();
}
