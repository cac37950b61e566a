/*
 * Shows the characters of a KDCharacterList as a scrolling column of icons and turns touches into
 * selections, drags out of the column and menu actions. Selection and pressed sprite live in the
 * shared list; the layout lives in each character's listPosition, which hit tests, the selection
 * frame and the next item's placement read. A touch goes through began, moved and ended, and the
 * delegate hears of a tap or a drop at the end. The pressed sprite must outlast the touch, because
 * the menu and confirmation handlers act on it and then clear it.
 */
#include "editor/KDCharacterPickerLayer.h"

#include <cmath>
#include <initializer_list>

#include <nlohmann/json.hpp>

#include "editor/KDBlockArea.h"
#include "editor/KDCharacterList.h"
#include "editor/KDCharacterPickerLayerDelegate.h"
#include "editor/KDEditorChrome.h"
#include "editor/KDEditorPalettes.h"
#include "editor/KDEditorSprites.h"
#include "editor/KDProgramEditor.h"
#include "editor/KDRunControl.h"
#include "editor/KDSpriteSettingsDialog.h"
#include "engine/2d/Label.h"
#include "engine/2d/LayerColor.h"
#include "engine/2d/MenuItem.h"
#include "engine/2d/Sprite.h"
#include "engine/base/Director.h"
#include "engine/base/Scheduler.h"
#include "engine/events/Touch.h"
#include "engine/ui/Scale9Sprite.h"
#include "foundation/I18N.h"
#include "foundation/KDFileUtils.h"
#include "foundation/KDLog.h"
#include "foundation/KDPathUtils.h"
#include "foundation/KDTimeUtils.h"
#include "model/KDBlock.h"
#include "model/KDCharacter.h"
#include "model/KDModelContext.h"
#include "model/KDPoseImage.h"
#include "model/KDSound.h"
#include "platform/PlatformFunctions.h"
#include "store/KDProjectRef.h"
#include "ui/KDButton.h"
#include "ui/KDDialogBox.h"
#include "ui/KDLabelFactory.h"
#include "ui/KDMenuItem.h"
#include "ui/KDScaleFactors.h"
#include "ui/KDSoundEffects.h"
#include "ui/KDSpriteUtils.h"

namespace {

constexpr int kYesTag = 1322;
constexpr int kNoTag = 1323;
constexpr int kMaxTextLength = 50;
constexpr float kSlideSeconds = 0.2f;

// The name window scripts find an item of the list by.
std::string itemName(const KDCharacter* character) {
    // Two sprites with the same name get the same node name, so a lookup by name cannot tell them
    // apart.
    return character->isStage ? std::string("backdrop") : "sprite:" + character->getName();
}
const engine::Color3B kDark(30, 40, 34);
const engine::Color3B kAccent(2, 182, 135);

// What a pose record stores besides the name and the resource.
void copyPoseSettings(const KDPoseImage& from, KDPoseImage& to) {
    // The settings are copied one by one: a new field of KDPoseImage reaches copied sprites only
    // when a line for it is added here.
    to.setSize(from.getSize());
    to.setHitShape(from.getHitShape());
    to.brightness = from.brightness;
    to.duration = from.duration;
    to.rotation = from.rotation;
    to.editorRotation = from.editorRotation;
    to.scroll = from.scroll;
    to.scale = from.scale;
    to.anchorX = from.anchorX;
    to.anchorY = from.anchorY;
    to.canFlipX = from.canFlipX;
    to.autoRotate = from.autoRotate;
    to.isFlippedX = from.isFlippedX;
    to.isFlippedY = from.isFlippedY;
    to.isProtected = from.isProtected;
    to.hitShapeScaleX = from.hitShapeScaleX;
    to.hitShapeScaleY = from.hitShapeScaleY;
    to.quality = from.quality;
    to.color = from.color;
    to.updatedAt = from.updatedAt;
}

// A new pose or sound in the folder that holds the original's, with copies of the original's three files
// (a missing one copies nothing), its name and its resource.
template <class Asset>
Asset* copyAssetFiles(const Asset& original, std::initializer_list<const std::string& (Asset::*)() const> files) {
    // The new asset is created under the parent of the original's folder, so the two lie side by
    // side and each has its own files.
    Asset* copied = Asset::createNew(directoryOf(original.getFolder()) + "/");
    KDFileUtils::createDirectory(copied->getFolder());
    // Each entry is a getter: called on the original it gives the source path, called on the copy
    // the destination. The copy's folder has to exist by now.
    for (auto path : files) PlatformFunctions::copyFile((original.*path)(), (copied->*path)());
    copied->setName(original.getName());
    if (!original.getResourceName().empty()) copied->setResource(original.getResourceName());
    return copied;
}

int menuTag(engine::Ref* sender) {
    // A null sender or one that is not a menu item gives -1, which matches no action and does not
    // count as a Yes.
    auto* item = dynamic_cast<engine::MenuItem*>(sender);
    return item ? item->getTag() : -1;
}

}  // namespace

// Only a reference is kept, so the list has to outlive this layer.
KDCharacterPickerLayer::KDCharacterPickerLayer(KDCharacterList& list) : characters(list) {}

// The drag sprite and the overlay belong to the host layer and go with it: the list is destroyed while its
// host takes its children down, when they must not be taken out of it.
KDCharacterPickerLayer::~KDCharacterPickerLayer() = default;

KDCharacterPickerLayer* KDCharacterPickerLayer::create(KDCharacterList& characters, const engine::Size& size,
                                                       engine::Node* dialogParent, engine::Node* hostLayer,
                                                       float margin) {
    // Autoreleased before any init step, so the early null returns need no delete.
    auto* layer = new KDCharacterPickerLayer(characters);
    layer->autorelease();
    if (!layer->engine::Layer::init()) return nullptr;
    layer->setContentSize(size);
    // The size is set before this step because the layer's own init derives the item size from it,
    // and the scrolling base is initialised first because the own init adds children to the
    // container.
    if (!layer->KDScrollingLayer::init() || !layer->init(dialogParent, hostLayer, margin)) return nullptr;
    return layer;
}

bool KDCharacterPickerLayer::init(engine::Node* dialogs, engine::Node* host, float itemMargin) {
    dialogParent = dialogs;
    hostLayer = host;
    const engine::Size size = getContentSize();
    contentBounds = engine::Rect(0, 0, size.width, size.height);
    KDScrollingLayer::delegate = this;
    scrollsHorizontally = false;
    scrollsVertically = true;
    margin = itemMargin;
    // An item is a square that leaves the margin free on both sides: a width of 100 with a margin
    // of 10 gives 80.
    itemSize = size.width - 2 * margin;

    engine::Node* plus = engine::Node::create();
    plus->setContentSize(engine::Size(itemSize, itemSize));
    if (engine::Sprite* white = createSprite("kuvo_button_white.png")) {
        // An image that reports no width keeps its scale, which avoids a division by zero.
        const float whiteWidth = white->getContentSize().width;
        if (whiteWidth > 0) white->setScale(itemSize / whiteWidth);
        white->setPosition(itemSize / 2, itemSize / 2);
        plus->addChild(white);
    }
    // The plus sign takes seven tenths of the item, rounded down: 56 for an item of 80.
    const int plusFontSize = static_cast<int>(std::floor(itemSize * 0.7f));
    if (engine::Label* label = createSizedLabel("+", plusFontSize, engine::Size(0, 0))) {
        label->setColor(kAccent);
        label->setPosition(itemSize / 2 - 1, itemSize / 2 + 2);
        plus->addChild(label);
    }
    addButton = KDButton::createAnchored(plus, engine::Vec2::ANCHOR_MIDDLE);
    addButton->delegate = this;
    addButton->setTag(kAddButtonTag);
    addButton->setName("addSprite");
    // Items run downwards from the container's y of 0, so positions are negative. This place holds
    // only until addItem moves the button below the last item.
    addButton->setPosition(size.width / 2, -size.width / 2);
    addButton->setVisible(false);
    // The button starts hidden and inactive; setAddButtonVisible turns it on.
    addButton->enabled = false;
    addButton->setOpacity(60);
    container->addChild(addButton);

    // Without a host layer there is no overlay, and later uses check for null.
    if (hostLayer) {
        const float r = KDScaleFactors::resourceScaleFactor();
        overlay = engine::LayerColor::create(engine::Color4B(51, 57, 54, 200), size.width,
                                             hostLayer->getContentSize().height);
        overlay->setVisible(false);
        if ((overlayIcon = createSprite("ic_home_white_36dp.png"))) {
            overlayIcon->setScale(1.6f / r);
            overlayIcon->setColor(engine::Color3B(237, 232, 219));
            overlayIcon->setPosition(size.width / 2, hostLayer->getContentSize().height / 2);
            overlay->addChild(overlayIcon);
        }
        // One level below the drag sprite, which enters the same host at 104, so a dragged sprite
        // stays visible over the overlay.
        hostLayer->addChild(overlay, 103);
    }
    return true;
}

KDCharacter* KDCharacterPickerLayer::getSelected() const { return characters.selected; }

void KDCharacterPickerLayer::addHeaderBar(const char* text, float y) {
    const float w = getContentSize().width;
    // The bar is as tall as the margin and y is its lower edge: a y of -margin puts its top at 0.
    engine::LayerColor* bar = engine::LayerColor::create(engine::Color4B(102, 102, 102, 255), w, margin);
    bar->setPosition(0, y);
    const int fontSize = static_cast<int>(std::floor(2 * margin / 3));
    if (engine::Label* label = createSizedLabel(translate(text, "default"), fontSize, engine::Size(0, 0))) {
        label->setPosition(w / 2, margin / 2);
        bar->addChild(label);
    }
    container->addChild(bar);
}

engine::Node* KDCharacterPickerLayer::itemNode(const KDCharacter* character) const {
    // The name is built from the sprite's current name, while the icon carries the name it was
    // given when it was made. After a rename the two match again once refreshIcon or rebuild has
    // run.
    return character ? container->getChildByName(itemName(character)) : nullptr;
}

void KDCharacterPickerLayer::addItem(KDCharacter* character, int32_t index) {
    if (!character) return;
    const float w = getContentSize().width;
    // Positions are worked out from the item before, so items have to be added in list order, each
    // one already standing in characters.items at its index.
    engine::Sprite* icon = character->createIconSprite(itemSize, itemSize);
    float y = 0;
    const std::vector<KDCharacter*>& items = characters.items;
    if (index <= 0) {
        addHeaderBar(character->isStage ? "Backdrop" : "Sprite", -margin);
        // Header, a margin, then the icon: with a margin of 10 and an item of 80 the centre is at
        // -60, so the icon spans -20 to -100 below a header that ends at -10.
        y = -(itemSize / 2 + 2 * margin);
    } else {
        y = items[index - 1]->listPosition.y - w;
        // Leaves room for the "Sprite" header under the stage. With a width of 100 and the stage
        // at -60 the first sprite is at -170. Later sprites inherit the shift through the position
        // of the one before, so only index 1 adds it.
        if (index == 1 && items[0]->isStage) y -= margin;
    }
    icon->setPosition(w / 2, y);
    icon->setName(itemName(character));
    container->addChild(icon);
    // Stored before y is shifted below, because it has to be the icon's real centre, and before
    // the selection at the end, which places the frame by it.
    character->listPosition = engine::Vec2(w / 2, y);
    if (index <= 0 && character->isStage) {
        addHeaderBar("Sprite", y - 2 * margin - itemSize / 2);
        // Shifts only what is computed from here on: the add button then takes the place of the
        // first sprite, -170 in the example, instead of overlapping the header.
        y -= margin;
    }
    addButton->setPosition(w / 2, y - w);
    // The height reaches past the add button whether or not it is shown. With the stage alone y is
    // -70, so it is 100 + 70 + 40 + 20 = 230: the button ends at 210 and two margins follow.
    const float contentHeight = w - y + itemSize / 2 + 2 * margin;
    contentBounds = engine::Rect(0, 0, 0, contentHeight);
    scrollsVertically = contentHeight > getContentSize().height;
    // Lets the first sprite take over from the stage. Once a sprite is selected, further items
    // leave the selection alone.
    if (!characters.selected || characters.selected->isStage) selectCharacter(character);
}

void KDCharacterPickerLayer::setContentSize(const engine::Size& size) {
    KDScrollingLayer::setContentSize(size);
    // The content has not changed, but whether it fits depends on the new height, so the flag is
    // worked out again.
    scrollsVertically = contentBounds.size.height > size.height;
}

void KDCharacterPickerLayer::selectCharacter(KDCharacter* character) {
    characters.selectCharacter(character);
    // The old frame goes first in every case, so selecting null just removes it.
    container->removeChildByTag(kSelectionTag);
    if (!character) return;
    const float r = KDScaleFactors::resourceScaleFactor();
    engine::ui::Scale9Sprite* frame = createScale9Sprite("kuvo_rect_radius8.png");
    if (!frame) return;
    frame->setColor(engine::Color3B(235, 235, 235));
    frame->setScale(1 / r);
    // The frame is sized in image pixels and scaled back by the same factor. With a factor of 2,
    // an item of 80 and a margin of 10 it is 180 wide at scale 0.5, which shows as 90.
    frame->setContentSize(engine::Size(itemSize + margin, itemSize + margin) * r);
    frame->setPosition(character->listPosition);
    container->addChild(frame, 1, kSelectionTag);
}

void KDCharacterPickerLayer::rebuild() {
    // With the selection cleared, addItem picks it anew: a rebuild ends with the first sprite
    // selected, or the stage when there are no sprites. A caller that wants another selection has
    // to set it afterwards.
    selectCharacter(nullptr);
    // A copy, because removing a child changes the container's own list during the loop.
    std::vector<engine::Node*> children = container->getChildren();
    for (engine::Node* child : children) {
        // The add button survives, since addButton keeps pointing to it and addItem only moves it.
        if (child->getTag() != kAddButtonTag) child->removeFromParent();
    }
    const std::vector<KDCharacter*> items = characters.items;
    for (size_t i = 0; i < items.size(); ++i) addItem(items[i], static_cast<int32_t>(i));
}

void KDCharacterPickerLayer::refreshIcon(KDCharacter* character) {
    if (!character) return;
    // Found by the sprite's id as the tag and not by name, so the icon is still found after a
    // rename.
    engine::Node* old = container->getChildByTag(character->getId());
    // An id equal to one of the reserved tags would otherwise replace the frame or the add button.
    if (!old || old->getTag() == kSelectionTag || old->getTag() == kAddButtonTag) return;
    engine::Sprite* icon = character->createIconSprite(itemSize, itemSize);
    icon->setPosition(old->getPosition());
    // Position and opacity come from the old icon, so the layout stays as it is and an icon in a
    // dimmed list stays dimmed.
    icon->setOpacity(old->getOpacity());
    icon->setName(itemName(character));
    old->removeFromParent();
    container->addChild(icon);
}

void KDCharacterPickerLayer::setEnabled(bool on) {
    // Only new presses are refused while this is false. The moved and ended handlers do not check
    // it, so a touch already under way runs to its end.
    enabled = on;
    for (engine::Node* child : container->getChildren()) child->setOpacity(on ? 255 : 60);
    if (addButton->isVisible()) {
        addButton->enabled = on;
        addButton->setOpacity(on ? 255 : 60);
    }
}

void KDCharacterPickerLayer::setAddButtonVisible(bool visible) {
    addButton->setVisible(visible);
    if (visible) {
        // The button follows the state of the list: shown in a disabled list, it appears dimmed
        // and does not react.
        addButton->enabled = enabled;
        addButton->setOpacity(enabled ? 255 : 60);
    }
    rebuild();
}

// Also answers before init has made the button.
bool KDCharacterPickerLayer::isAddButtonVisible() const { return addButton && addButton->isVisible(); }

void KDCharacterPickerLayer::setOverlayVisible(bool visible) {
    if (visible == overlayVisible) return;
    // The state is recorded even when there is no overlay to show.
    overlayVisible = visible;
    if (overlay) overlay->setVisible(visible);
}

// ---- touches

bool KDCharacterPickerLayer::onScrollingLayerTouchBegan(KDScrollingLayer*, engine::Touch* touch) {
    // A second finger must not replace the sprite being dragged. This handler returns false on
    // every path; a press is only noted here.
    if (draggedCharacter || !touch) return false;
    tapCandidate = false;
    // Cleared before the enabled check, so a touch on a disabled list or between two items also
    // forgets the previous press.
    characters.pressedCharacter = nullptr;
    if (!enabled) return false;
    // listPosition is in container coordinates, so converting the touch to them takes scrolling
    // into account.
    const engine::Vec2 point = container->convertTouchToNodeSpace(touch);
    for (KDCharacter* character : characters.items) {
        const engine::Vec2 offset = character->listPosition - point;
        // The hit area is the item's square without its edge: for an item of 80 an offset of 39
        // hits and 40 does not.
        if (std::fabs(offset.x) >= itemSize / 2 || std::fabs(offset.y) >= itemSize / 2) continue;
        playEffect("se/connected.m4a");
        characters.pressedCharacter = character;
        touchStartPoint = lastTouchPoint = point;
        tapCandidate = true;
        // Later events are matched against this id, so other fingers neither move nor end this
        // touch.
        touchId = touch->getID();
        break;
    }
    return false;
}

bool KDCharacterPickerLayer::onScrollingLayerTouchMoved(KDScrollingLayer*, engine::Touch* touch) {
    KDProgramEditor* editor = currentProgramEditor;
    KDCharacter* pressed = characters.pressedCharacter;
    // Moves are ignored while the project is locked, when nothing was pressed, or for another
    // finger.
    if (!touch || (editor && editor->getProjectRef()->lock) || (!pressed && !draggedCharacter) ||
        touch->getID() != touchId) {
        return false;
    }
    const engine::Vec2 point = container->convertTouchToNodeSpace(touch);
    // Measured in the layer's own space, because the right edge belongs to the visible column and
    // not to the scrolled content.
    const bool rightOfList = convertTouchToNodeSpace(touch).x > getContentSize().width;
    const bool idle = !editor || editor->run().mode() == KDRunControl::Idle;
    // A drag starts once the finger has left the column to the right and the program is not
    // running. The stage cannot be dragged, a Student cannot drag a sprite marked noManualMove,
    // and a first pose is needed to make the picture that follows the finger.
    if (rightOfList && !draggedCharacter && pressed && idle && !pressed->isStage &&
        (!pressed->noManualMove || !KDModelContext::get().userIsStudent()) && !pressed->poses.empty() &&
        pressed->poses.front()) {
        draggedCharacter = pressed;
        // From here on the touch is a drag: with no pressed sprite the end handler reports a drop
        // and not a tap.
        characters.pressedCharacter = nullptr;
        dragSprite = pressed->poses.front()->createSprite();
        if (dragSprite && hostLayer) {
            dragSprite->setPosition(hostLayer->convertTouchToNodeSpace(touch));
            hostLayer->addChild(dragSprite, 104);
        }
        if (delegate) delegate->onCharacterDragStarted(pressed);
        selectCharacter(pressed);
        return false;
    }
    if (!draggedCharacter) {
        // Only vertical travel of more than one item height, in container coordinates, cancels the
        // tap; small movements and sideways ones still count as one.
        if (std::fabs(touchStartPoint.y - point.y) > itemSize) tapCandidate = false;
        return false;
    }
    if (dragSprite && hostLayer) dragSprite->setPosition(hostLayer->convertTouchToNodeSpace(touch));
    lastTouchPoint = point;
    return true;
}

bool KDCharacterPickerLayer::onScrollingLayerTouchEnded(KDScrollingLayer*, engine::Touch* touch) {
    // A null touch is let through and ends whatever is in progress.
    if (touch && touch->getID() != touchId) return false;
    KDCharacter* pressed = characters.pressedCharacter;
    // pressedCharacter is left set after a tap, because the sprite menu's handler reads it later.
    if (pressed && tapCandidate && delegate) {
        selectCharacter(pressed);
        delegate->onCharacterTapped(characters.selected);
    }
    if (KDCharacter* dropped = draggedCharacter) {
        // Stays at the origin when there is no drag sprite or no host to convert from.
        engine::Vec2 worldPoint;
        if (dragSprite && hostLayer) worldPoint = hostLayer->convertToWorldSpace(dragSprite->getPosition());
        // The drag state is cleared before the delegate is called, so code running in the callback
        // finds no drag in progress.
        draggedCharacter = nullptr;
        if (dragSprite) dragSprite->removeFromParent();
        dragSprite = nullptr;
        if (delegate) delegate->onCharacterDropped(dropped, worldPoint);
    }
    touchId = -1;
    tapCandidate = false;
    return false;
}

void KDCharacterPickerLayer::onScrollingLayerScrolled(KDScrollingLayer*) {
    if (delegate) delegate->onCharacterListScrolled(characters.selected);
}

void KDCharacterPickerLayer::onButtonTapped(KDButton* button) {
    if (button && button->getTag() == kAddButtonTag && currentProgramEditor) currentProgramEditor->sprites().addCharacter(nullptr);
}

// ---- the sprite menu's actions

void KDCharacterPickerLayer::onSpriteMenuItem(engine::Ref* sender) {
    KDDialogBox::closeTopmost();
    KDCharacter* sprite = characters.pressedCharacter;
    KDProgramEditor* editor = currentProgramEditor;
    const int tag = menuTag(sender);
    if (sprite && editor) {
        // Read up front for the log lines. The name pointer refers to the sprite's own string, so
        // it must not be used after a rename; the callbacks below do not capture it.
        const int32_t id = sprite->getId();
        const char* name = sprite->getName().c_str();
        switch (tag) {
        case KDEditorSprites::kMenuEditName:
            editor->showInputDialog(translate("Edit name"), translate("Choose a name for this sprite"),
                                    sprite->getName(), translate("Name"),
                                    [this](const std::string& text) {
                                        // Acts on the selection and not on the pressed sprite,
                                        // which is cleared at the end of this handler. The tap
                                        // that noted the press has selected the same sprite.
                                        if (KDCharacter* named = characters.selected) named->setName(text);
                                        if (currentProgramEditor) currentProgramEditor->chrome().updateCodeTitle();
                                    },
                                    kMaxTextLength);
            break;
        case KDEditorSprites::kMenuSweepSprite:
            playEffect("se/put.m4a");
            KDLog("leave_character=%d(%s)", id, name);
            sprite->removeAllInstances();
            break;
        case KDEditorSprites::kMenuCopySprite:
            copySprite(sprite);
            break;
        case KDEditorSprites::kMenuDeleteSprite:
            askToConfirm(translate("Are you sure you want to delete this sprite?"),
                         &KDCharacterPickerLayer::onDeleteConfirmed);
            return;   // the confirmation acts on the sprite
        case KDEditorSprites::kMenuSaveToAlbum:
            saveToAlbum(sprite);
            break;
        case KDEditorSprites::kMenuRestorePrograms:
            askToConfirm(translate("Are you sure?"), &KDCharacterPickerLayer::onRestoreConfirmed);
            return;
        case KDEditorSprites::kMenuAlignPrograms:
            playEffect("se/put.m4a");
            KDLog("rearrange_program=%d(%s)", id, name);
            editor->sprites().rearrangePrograms(sprite);
            break;
        case KDEditorSprites::kMenuClearPrograms:
            playEffect("se/cancel.m4a");
            KDLog("clear_program=%d(%s)", id, name);
            editor->sprites().clearPrograms(sprite);
            break;
        case KDEditorSprites::kMenuExportPrograms:
            exportPrograms(sprite);
            break;
        case KDEditorSprites::kMenuSpriteSettings:
            playEffect("se/put.m4a");
            queueSpriteSettings(sprite);
            break;
        case KDEditorSprites::kMenuEditShowBlocks:
            playEffect("se/put.m4a");
            editor->palettes().showChooserForEditing();
            break;
        case KDEditorSprites::kMenuChangeEditorColor:
            editor->blocks().toggleEditorColor();
            break;
        case KDEditorSprites::kMenuEditTag:
            editor->showInputDialog(translate("Edit tag"), translate("Choose a tag for this sprite"), sprite->tag,
                                    translate("Tag"),
                                    [this](const std::string& text) {
                                        // Uses the selection for the same reason as the name
                                        // callback.
                                        if (KDCharacter* tagged = characters.selected) tagged->tag = text;
                                        if (currentProgramEditor) currentProgramEditor->chrome().updateCodeTitle();
                                    },
                                    kMaxTextLength);
            break;
        default:
            break;
        }
    }
    // Reached by every action except the two that ask for confirmation; those leave the sprite set
    // for takeConfirmedSprite.
    characters.pressedCharacter = nullptr;
    draggedCharacter = nullptr;
}

void KDCharacterPickerLayer::queueSpriteSettings(KDCharacter* sprite) {
    // The menu closes first: the dialog opens at the next turn of the main loop.
    sprite->retain();
    // Sprite and layer are both held until the queued function has run, since either could be
    // released in between. The layer's own release comes last there because it may destroy the
    // layer.
    retain();
    engine::Director::getInstance()->getScheduler()->performFunctionInCocosThread([this, sprite] {
        showSpriteSettings(sprite);
        sprite->release();
        release();
    });
}

KDDialogBox* KDCharacterPickerLayer::showSpriteSettings(KDCharacter* sprite) {
    KDProgramEditor* editor = currentProgramEditor;
    // Without an editor, a sprite or a parent for the dialog nothing opens and the result is null.
    if (!editor || !sprite || !dialogParent) return nullptr;
    return KDSpriteSettingsDialog::show(dialogParent, this, editor, sprite);
}

void KDCharacterPickerLayer::askToConfirm(const std::string& message,
                                          void (KDCharacterPickerLayer::*handler)(engine::Ref*)) {
    const std::vector<KDMenuItem> items{{translate("Yes"), engine::Color3B(255, 0, 0), kYesTag, nullptr},
                                        {translate("No"), kDark, kNoTag, nullptr}};
    // Yes and No lead to the same handler, which tells them apart by the tag of the chosen item.
    KDDialogBox::createMenu(dialogParent, this, "", message, items,
                            [this, handler](engine::Ref* chosen) { (this->*handler)(chosen); }, 1,
                            engine::Size(300, 40));
}

KDCharacter* KDCharacterPickerLayer::takeConfirmedSprite(engine::Ref* sender) {
    KDDialogBox::closeTopmost();
    KDCharacter* sprite = characters.pressedCharacter;
    // Cleared for either answer, so a No leaves no sprite behind for a later handler. The sound
    // plays only for a confirmed Yes.
    characters.pressedCharacter = nullptr;
    draggedCharacter = nullptr;
    if (!sprite || menuTag(sender) != kYesTag) return nullptr;
    playEffect("se/broken.m4a");
    return sprite;
}

void KDCharacterPickerLayer::onDeleteConfirmed(engine::Ref* sender) {
    KDCharacter* sprite = takeConfirmedSprite(sender);
    if (!sprite) return;
    if (currentProgramEditor) currentProgramEditor->chrome().hideCharacterPicker(kSlideSeconds);
    KDLog("delete_character=%d(%s)", sprite->getId(), sprite->getName().c_str());
    // Held while it is taken out of the list and its instances are removed. The list also keeps it
    // among the removed characters, which reserves its id.
    sprite->retain();
    characters.removeCharacter(sprite);
    sprite->removeAllInstances();
    sprite->release();
    // Items below the gap have to move up, and the rebuild also chooses a new selection.
    rebuild();
}

void KDCharacterPickerLayer::onRestoreConfirmed(engine::Ref* sender) {
    KDCharacter* sprite = takeConfirmedSprite(sender);
    if (!sprite) return;
    const nlohmann::json* backup = characters.findBackup(sprite->getId());
    // Checked before anything is hidden or cleared, so a sprite that the backup does not know
    // keeps its programs.
    if (!backup) return;
    KDProgramEditor* editor = currentProgramEditor;
    if (editor) editor->chrome().hideCharacterPicker(kSlideSeconds);
    KDLog("restore_character_program=%d(%s)", sprite->getId(), sprite->getName().c_str());
    // The programs shown go with the code panel; their views must not stay behind in the block area.
    if (editor && editor->currentCharacter() == sprite) {
        for (KDBlock* program : sprite->programs) {
            if (!program->included) program->destroyViewTree();
        }
    }
    sprite->clearBlocks(false);
    if (!backup->is_array()) return;
    const bool student = KDModelContext::get().userIsStudent();
    // Two passes over the same records: all definitions are in place before the first program is
    // read, whatever their order in the array. Records for which a reader returns null are skipped
    // in that pass.
    for (const nlohmann::json& record : *backup) {
        KDBlock* definition = sprite->readDefinition(record);
        if (!definition) continue;
        // For a Student, a definition with a hideLevel other than 0 is not made deletable here.
        if (definition->hideLevel == 0 || !student) definition->setDeletable(true);
        sprite->addDefinition(definition, true);
    }
    for (const nlohmann::json& record : *backup) {
        if (KDBlock* program = sprite->readProgram(record)) sprite->addProgram(program);
    }
}

KDCharacter* KDCharacterPickerLayer::copySprite(KDCharacter* sprite) {
    playEffect("se/clone.m4a");
    // Taken before the copy joins the list; deleted sprites count too, so the id is new to the
    // project.
    const int32_t id = characters.nextSpriteId();
    KDLog("copy_character=%d(%s)", sprite->getId(), sprite->getName().c_str());
    KDCharacter* copy =
        KDCharacter::create(id, sprite->hasDefaultName() ? KDCharacter::getDefaultName(id) : sprite->getName());

    for (KDPoseImage* pose : sprite->poses) {
        // The copy gets image files of its own, so the two sprites do not share them.
        KDPoseImage* copied = copyAssetFiles(
            *pose, {&KDPoseImage::getOwnImagePath, &KDPoseImage::getOriginalPath, &KDPoseImage::getEditedPath});
        copyPoseSettings(*pose, *copied);
        // Runs after the files were copied, so the check can find them.
        copied->updateExists();
        copy->addPose(copied);
    }
    for (KDSound* sound : sprite->sounds) {
        KDSound* copied = copyAssetFiles(
            *sound, {&KDSound::getVoicePath, &KDSound::getEditedVoicePath, &KDSound::getJsonPath});
        copied->startTime = sound->startTime;
        copied->endTime = sound->endTime;
        copied->isBGM = sound->isBGM;
        copied->loop = sound->loop;
        copied->isProtected = sound->isProtected;
        copied->updatedAt = sound->updatedAt;
        copy->addSound(copied);
    }
    for (const KDCharacter* library : sprite->includedLibraries) copy->addIncludedBlocks(library);
    for (KDBlock* definition : sprite->definitions) {
        // Included definitions come in with the libraries above; cloning them as well would add
        // them twice.
        if (definition->included) continue;
        KDBlock* cloned = KDBlock::cloneTree(definition);
        copy->addDefinition(cloned, false);
    }
    for (KDBlock* program : sprite->programs) {
        if (program->included) continue;
        KDBlock* cloned = KDBlock::cloneTree(program);
        // The copied program stands at the same place in the block area as the original.
        cloned->position = program->position;
        cloned->hasPosition = program->hasPosition;
        copy->addProgram(cloned);
    }
    copy->manualPose = sprite->manualPose;
    copy->manualScale = sprite->manualScale;
    // A new object with the same values, because each character owns its geometry alone.
    if (sprite->editorGeometry) copy->editorGeometry = std::make_unique<KDCharacter::EditorGeometry>(*sprite->editorGeometry);

    characters.addCharacter(copy, true);
    // addCharacter has to run first: addItem takes the index of the new last entry and reads the
    // entry before it for the position.
    addItem(copy, static_cast<int32_t>(characters.items.size()) - 1);
    return copy;
}

void KDCharacterPickerLayer::saveToAlbum(KDCharacter* sprite) {
    playEffect("se/clone.m4a");
    KDLog("export_pose=%d(%s)", sprite->getId(), sprite->getName().c_str());
    const bool developer = KDModelContext::get().userLevel() == KDUserLevel::Developer;
    for (KDPoseImage* pose : sprite->poses) {
        // Protected poses are left out for everyone but a Developer.
        if (pose->isProtected && !developer) continue;
        KDLog("export_pose: saveToAlbum: %s", pose->getImagePath().c_str());
        // The whole name is made safe for a file before the extension is added, so the dot of
        // ".png" is not touched.
        PlatformFunctions::exportToPictures(
            pose->getImagePath(), makeSafeFileName(makeDateStamp() + "_" + sprite->getName() + "_" + pose->getName()) + ".png");
    }
}

void KDCharacterPickerLayer::exportPrograms(KDCharacter* sprite) {
    KDProgramEditor* editor = currentProgramEditor;
    // The export goes into the project's own directory; without one nothing is written and no
    // sound plays.
    if (!editor || editor->getProjectDirectory().empty()) return;
    playEffect("se/clone.m4a");
    KDLog("export_program=%d(%s)", sprite->getId(), sprite->getName().c_str());
    const std::string folder = editor->getProjectDirectory() + "/export";
    KDFileUtils::createDirectory(folder);
    // The sprite's name is the child's text: it names a file in that folder and nothing else.
    PlatformFunctions::writeString(folder + "/" + makeSafeFileName(sprite->getName()) + ".json",
                                   sprite->exportProgramsJson().dump());
}
