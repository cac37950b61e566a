// KDCharacterPickerLayer: the column of sprite icons at the left of the coding screen: the stage's
// character (the backdrop) first under a "Backdrop" bar, then the sprites under a "Sprite" bar, each as
// the icon of its first pose, and a "+" button below the last one. A tap selects a sprite and tells the
// delegate; pulling a sprite out of the column to the right drags its picture, and releasing it tells the
// delegate where it was dropped. The sprite menu's choices are carried out here. The characters
// themselves and the selection live in the program editor's KDCharacterList, which this layer shows.
// Owned by the program editor (a child of its content layer); main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "engine/base/Vec2.h"
#include "ui/KDButtonDelegate.h"
#include "ui/KDScrollingLayer.h"
#include "ui/KDScrollingLayerDelegate.h"

namespace engine {
class LayerColor;
class Ref;
class Sprite;
}  // namespace engine
class KDCharacter;
class KDCharacterList;
class KDCharacterPickerLayerDelegate;
class KDDialogBox;

class KDCharacterPickerLayer : public KDScrollingLayer, public KDScrollingLayerDelegate, public KDButtonDelegate {
public:
    static constexpr int kAddButtonTag = 1107;
    static constexpr int kSelectionTag = 1000;

    // A list of that size over the characters; dialogs open in `dialogParent`, the drag sprite and the
    // overlay go to `hostLayer`. Autoreleased; null when init fails.
    static KDCharacterPickerLayer* create(KDCharacterList& characters, const engine::Size& size,
                                          engine::Node* dialogParent, engine::Node* hostLayer, float margin);
    using KDScrollingLayer::init;
    virtual bool init(engine::Node* dialogParent, engine::Node* hostLayer, float margin);

    // Adds the icon of the character at that list index (the characters' list already holds it).
    void addItem(KDCharacter* character, int32_t index);
    // Every icon again from the shown characters.
    void rebuild();
    // The character's icon again from its first pose, where it stands (after its pictures changed).
    void refreshIcon(KDCharacter* character);
    void selectCharacter(KDCharacter* character);
    // The icon of the character in the list; null when it is not listed.
    engine::Node* itemNode(const KDCharacter* character) const;
    void setAddButtonVisible(bool visible);
    bool isAddButtonVisible() const;
    void setEnabled(bool enabled);
    bool isEnabled() const { return enabled; }
    void setOverlayVisible(bool visible);
    // The sprite menu's choice: its tag names the action on `pressedCharacter`, which is cleared after.
    void onSpriteMenuItem(engine::Ref* sender);
    // The "Sprite Settings" dialog of the sprite in the dialog parent; null without an open editor.
    KDDialogBox* showSpriteSettings(KDCharacter* sprite);

    // The list scrolls exactly when its icons and the "+" are taller than itself.
    void setContentSize(const engine::Size& size) override;

    void onScrollingLayerScrolled(KDScrollingLayer* layer) override;
    bool onScrollingLayerTouchBegan(KDScrollingLayer* layer, engine::Touch* touch) override;
    bool onScrollingLayerTouchMoved(KDScrollingLayer* layer, engine::Touch* touch) override;
    bool onScrollingLayerTouchEnded(KDScrollingLayer* layer, engine::Touch* touch) override;
    void onButtonTapped(KDButton* button) override;

    KDCharacterList& getCharacters() const { return characters; }
    KDCharacter* getSelected() const;
    KDCharacter* getDraggedCharacter() const { return draggedCharacter; }
    float getItemSize() const { return itemSize; }

    engine::Node* dialogParent = nullptr;
    engine::Node* hostLayer = nullptr;
    KDButton* addButton = nullptr;
    KDCharacterPickerLayerDelegate* delegate = nullptr;

protected:
    explicit KDCharacterPickerLayer(KDCharacterList& characters);
    ~KDCharacterPickerLayer() override;

private:
    void addHeaderBar(const char* text, float y);
    // A "Yes" / "No" question about the menu's sprite; the handler gets the chosen item.
    void askToConfirm(const std::string& message, void (KDCharacterPickerLayer::*handler)(engine::Ref*));
    // The settings dialog of the sprite, opened once the menu that asked for it has gone.
    void queueSpriteSettings(KDCharacter* sprite);
    // The answer to a Yes/No about the pressed sprite: the dialog closes and the press is forgotten; with Yes
    // the breaking sound plays and the sprite comes back, otherwise null.
    KDCharacter* takeConfirmedSprite(engine::Ref* sender);
    void onDeleteConfirmed(engine::Ref* sender);
    void onRestoreConfirmed(engine::Ref* sender);
    // A copy of the sprite with copies of its picture and sound files, its own blocks cloned and the
    // libraries' shared, joined to the end of the list.
    KDCharacter* copySprite(KDCharacter* sprite);
    // The sprite's pictures offered to the user's picture folder ("protected" ones only to a Developer).
    void saveToAlbum(KDCharacter* sprite);
    // The sprite's programs as one file in the project's "export" folder, named after the sprite.
    void exportPrograms(KDCharacter* sprite);

    KDCharacterList& characters;
    KDCharacter* draggedCharacter = nullptr;
    engine::Sprite* dragSprite = nullptr;
    engine::Vec2 touchStartPoint;
    engine::Vec2 lastTouchPoint;
    int32_t touchId = -1;
    bool tapCandidate = false;
    bool enabled = true;
    float itemSize = 50;
    float margin = 15;
    bool overlayVisible = false;
    engine::LayerColor* overlay = nullptr;
    engine::Sprite* overlayIcon = nullptr;
};
