/*
 * Turns a capture of the screen into a small PNG: cropToAspect trims a box to the picture's shape,
 * and store scales that part onto an off-screen canvas, shrinks the result and writes it.
 */
#include "editor/KDProjectThumbnail.h"

#include <algorithm>

#include "engine/2d/RenderTexture.h"
#include "engine/2d/Sprite.h"
#include "engine/base/AffineTransform.h"
#include "engine/renderer/Renderer.h"
#include "engine/textures/Image.h"
#include "engine/textures/TextureCache.h"
#include "foundation/KDLog.h"
#include "model/KDImage.h"
#include "platform/recompressPng.h"

// A 340 x 120 box is too wide: cut is (340 - 170) / 2 = 85, so the result starts 85 further right
// and is 170 wide. An empty box comes back unchanged, before any division.
engine::Rect KDProjectThumbnail::cropToAspect(const engine::Rect& box) {
    const float w = box.size.width;
    const float h = box.size.height;
    if (w <= 0 || h <= 0) return box;
    const float aspect = static_cast<float>(kWidth) / static_cast<float>(kHeight);
    if (w / h > aspect) {
        const float cut = (w - h * aspect) / 2;
        return engine::Rect(box.origin.x + cut, box.origin.y, w - 2 * cut, h);
    }
    const float cut = (h - w / aspect) / 2;
    return engine::Rect(box.origin.x, box.origin.y + cut, w, h - 2 * cut);
}

bool KDProjectThumbnail::store(engine::RenderTexture* capture, const engine::Rect& crop, const std::string& path) {
    engine::Sprite* picture = capture ? capture->getSprite() : nullptr;
    if (!picture || crop.size.width <= 0 || crop.size.height <= 0 || path.empty()) return false;
    engine::RenderTexture* canvas = engine::RenderTexture::create(2 * kWidth, 2 * kHeight);
    if (!canvas) return false;
    // The larger scale makes the crop cover the whole canvas even if its aspect is off. A 170 x
    // 100 crop gives 2 and 2.4; at 2.4 it is 408 wide and 68 fall past the right edge.
    const float scale = std::max(2 * kWidth / crop.size.width, 2 * kHeight / crop.size.height);
    picture->setAnchorPoint(engine::Vec2(0, 0));
    picture->setScale(scale);
    picture->setPosition(engine::Vec2(-crop.origin.x * scale, -crop.origin.y * scale));
    canvas->beginWithClear(0, 0, 0, 0);
    picture->visit(engine::Renderer::getCurrent(), engine::AffineTransform::IDENTITY, 0);
    canvas->end();
    engine::Image* drawn = canvas->newImage();
    if (!drawn) {
        KDLog("KDProjectThumbnail: nothing was drawn for %s", path.c_str());
        return false;
    }
    KDImage* half = KDImage::createResized(drawn, kWidth, kHeight);
    drawn->release();
    const bool stored = half && half->saveToFile(path, false);
    if (half) half->release();
    if (!stored) {
        KDLog("KDProjectThumbnail: cannot write %s", path.c_str());
        return false;
    }
    recompressPng(path);
    // The path stays the same while the file changes, so a cached texture would still show the old
    // picture.
    engine::TextureCache::getInstance()->removeTextureForKey(path);
    return true;
}
