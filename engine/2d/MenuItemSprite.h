// MenuItemSprite: a menu item shown by one of three image nodes: the normal one, the selected one while
// pressed and the disabled one while disabled (the normal image stands in for a missing one). The
// images are its children at its lower-left corner, its content size is the normal image's, and it
// passes its opacity and colour down to them. Main thread only.
#pragma once
#include "engine/2d/MenuItem.h"

namespace engine {

class MenuItemSprite : public MenuItem {
public:
    // Null without a normal image.
    static MenuItemSprite* create(Node* normalSprite, Node* selectedSprite, Node* disabledSprite,
                                  const ccMenuCallback& callback);
    static MenuItemSprite* create(Node* normalSprite, Node* selectedSprite, const ccMenuCallback& callback);
    virtual bool initWithNormalSprite(Node* normalSprite, Node* selectedSprite, Node* disabledSprite,
                                      const ccMenuCallback& callback);

    void setNormalImage(Node* image);
    void setSelectedImage(Node* image);
    void setDisabledImage(Node* image);
    Node* getNormalImage() const { return _normalImage; }
    Node* getSelectedImage() const { return _selectedImage; }
    Node* getDisabledImage() const { return _disabledImage; }

    void selected() override;
    void unselected() override;
    void setEnabled(bool enabled) override;

protected:
    MenuItemSprite() = default;
    void replaceImage(Node*& slot, Node* image, int zOrder);
    void updateImagesVisibility();

    Node* _normalImage = nullptr;      // children
    Node* _selectedImage = nullptr;
    Node* _disabledImage = nullptr;
};

}  // namespace engine
