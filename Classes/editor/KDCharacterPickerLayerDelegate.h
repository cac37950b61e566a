// KDCharacterPickerLayerDelegate: what the sprite list tells its owner (the program editor): a sprite was
// pulled out of the list, the pulled sprite was released at a world point, a sprite was tapped, the list
// scrolled. Every operation does nothing by default; the list keeps a plain pointer. Main thread only.
#pragma once
#include "engine/base/Vec2.h"

class KDCharacter;

class KDCharacterPickerLayerDelegate {
public:
    virtual ~KDCharacterPickerLayerDelegate() = default;
    virtual void onCharacterDragStarted(KDCharacter* /*character*/) {}
    // The point is the drag sprite's position in world coordinates.
    virtual void onCharacterDropped(KDCharacter* /*character*/, const engine::Vec2& /*worldPoint*/) {}
    // After the tapped sprite was selected.
    virtual void onCharacterTapped(KDCharacter* /*character*/) {}
    virtual void onCharacterListScrolled(KDCharacter* /*selected*/) {}
};
