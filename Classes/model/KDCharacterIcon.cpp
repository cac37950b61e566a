// The icon of a character: what the sprite list, the code title and character values inside blocks show.
#include "engine/2d/Sprite.h"
#include "engine/base/Rect.h"
#include "model/KDCharacter.h"
#include "model/KDPoseImage.h"

engine::Sprite* KDCharacter::createIconSprite(float width, float height) {
    engine::Sprite* icon = nullptr;
    if (!poses.empty() && poses.front()) icon = poses.front()->createThumbnail(width, height);
    if (!icon) {
        icon = engine::Sprite::create();
        icon->setColor(engine::Color3B(255, 255, 255));
        icon->setTextureRect(engine::Rect(0, 0, width, height));
    }
    icon->setTag(_id);
    icon->setLocalZOrder(100);
    return icon;
}
