// The menu flavour of KDDialogBox: a dialog sized around a KDMenu, which scrolls when the list does not fit
// into 90 % of the parent.
#include <algorithm>

#include "engine/2d/Label.h"
#include "engine/2d/Sprite.h"
#include "engine/actions/DelayTime.h"
#include "engine/actions/FadeTo.h"
#include "engine/actions/RepeatForever.h"
#include "engine/actions/Sequence.h"
#include "ui/KDButton.h"
#include "ui/KDDialogBox.h"
#include "ui/KDLabelFactory.h"
#include "ui/KDMenu.h"
#include "ui/KDScrollingLayer.h"
#include "ui/KDSpriteUtils.h"

using engine::Size;
using engine::Vec2;

namespace {

constexpr float FONT_SIZE = 20.0f;
constexpr float ITEM_SPACING = 10.0f;
constexpr float FRAME_ALLOWANCE = 100.0f;   // the margins and the title around the menu
constexpr float DIALOG_MARGIN = 50.0f;
constexpr float PARENT_SHARE = 0.9f;
constexpr int ARROW_SIZE = 16;
constexpr int ARROW_DISTANCE = 30;
constexpr int ARROW_Z_ORDER = 1000;
constexpr float ARROW_HIT_MARGIN = 30.0f;

// One of the four blinking scroll arrows, pointing i x 90 degrees round; hidden until the menu shows it.
KDButton* createArrow(int i, const std::function<void(KDButton*)>& onTap) {
    engine::Node* face = createSprite("program_icon_arrow.png");
    if (face) {
        // Scaled by width: art 64 wide gets 16 / 64 = 0.25.
        face->setScale(float(ARROW_SIZE) / face->getContentSize().width);
    } else {
        face = engine::Node::create();
        face->setContentSize(Size(ARROW_SIZE, ARROW_SIZE));
    }
    face->setLocalZOrder(ARROW_Z_ORDER);
    face->setRotation(float(i) * 90.0f);
    // One blink takes 0.2 + 0.8 + 0.2 + 0.8 = 2 seconds.
    face->runAction(engine::RepeatForever::create(engine::Sequence::create(
        engine::FadeTo::create(0.2f, 255), engine::DelayTime::create(0.8f), engine::FadeTo::create(0.2f, 0),
        engine::DelayTime::create(0.8f))));
    KDButton* arrow = KDButton::createAnchored(face, Vec2::ANCHOR_MIDDLE);
    arrow->setVisible(false);
    // i = 1 gives tag 1130, ARROW_DOWN, turned 90 degrees, and i = 3 gives 1132, ARROW_UP, turned
    // 270; the menu leaves the other two hidden.
    arrow->setTag(KDMenu::ARROW_HIDDEN_1 + i);
    arrow->hitMargin = ARROW_HIT_MARGIN;
    arrow->tapCallback = onTap;
    return arrow;
}

}  // namespace

// Builds the menu first, derives the wanted dialog size from it, and caps that at 90 % of the
// parent on each axis. The result is null for a missing parent, for a list that yields no menu,
// and when the dialog cannot be created.
KDDialogBox* KDDialogBox::createMenu(engine::Node* parent, void* opener, const std::string& title,
                                     const std::string& message, const std::vector<KDMenuItem>& items,
                                     const std::function<void(engine::Ref*)>& onItem, int columns,
                                     const Size& itemSize) {
    if (!parent) return nullptr;
    KDMenu* menu = KDMenu::create(items, onItem, columns, itemSize, engine::TextHAlignment::LEFT, FONT_SIZE,
                                  ITEM_SPACING);
    if (!menu) return nullptr;
    const Size menuSize = menu->getContentSize();

    float messageHeight = 0;
    if (!message.empty() && message != " ") {
        // This label is not added to a node; it is there to find out how high the message becomes
        // at the menu's width.
        engine::Label* measured = createSizedLabel(message, int(FONT_SIZE), Size(menuSize.width, 0),
                                                   engine::TextHAlignment::LEFT, engine::TextVAlignment::TOP);
        messageHeight = measured->getContentSize().height * measured->getScaleY();
    }

    // Five items in two columns of 410 x 50 cells make a menu of 820 x 150, so without a message
    // 920 x 250 is wanted. A parent of 1000 x 600 allows 900 x 540, the width is cut to 900, and
    // the scrolling branch is taken.
    const Size wanted(menuSize.width + FRAME_ALLOWANCE, menuSize.height + FRAME_ALLOWANCE + messageHeight);
    const Size& parentSize = parent->getContentSize();
    const Size size(std::min(wanted.width, PARENT_SHARE * parentSize.width),
                    std::min(wanted.height, PARENT_SHARE * parentSize.height));

    KDDialogBox* dialog = create(parent, opener, size, title, message, FONT_SIZE, FONT_SIZE, DIALOG_MARGIN);
    if (!dialog) return nullptr;
    dialog->swallowTouches = true;
    const Size area = dialog->content->getContentSize();

    if (wanted.width <= size.width && wanted.height <= size.height) {
        menu->setIgnoreAnchorPointForPosition(false);
        menu->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
        menu->setPosition(area.width / 2, area.height / 2);
        dialog->content->addChild(menu);
    } else {
        // The message stands above the content area, so the scrolled list does not reserve its height again.
        const float listHeight = menuSize.height;
        KDScrollingLayer* scroller = KDScrollingLayer::create(size.width, area.height);
        scroller->setPosition((area.width - size.width) / 2, 0);
        scroller->contentBounds = engine::Rect(0, 0, menuSize.width, listHeight);
        scroller->scrollsHorizontally = area.width < menuSize.width;
        scroller->scrollsVertically = area.height < listHeight;
        // Content hangs down from the container's origin, which starts at the view's top edge. A
        // list of 500 therefore sits with its bottom at -500 and its top at 0, matching bounds
        // that start at 0.
        scroller->container->setPosition(0, scroller->getContentSize().height);
        menu->setIgnoreAnchorPointForPosition(false);
        menu->setAnchorPoint(Vec2::ANCHOR_MIDDLE_BOTTOM);
        menu->setPosition(scroller->getContentSize().width / 2, -listHeight);
        scroller->container->addChild(menu);
        // The scroller needs its parent before the next steps: arrowTapHandler reads the parent's
        // height, and updateScrollArrows looks for the arrows among the parent's children and does
        // nothing without a parent.
        dialog->content->addChild(scroller);

        menu->arrowSize = ARROW_SIZE;
        menu->arrowMargin = ARROW_DISTANCE;
        scroller->delegate = menu;
        const std::function<void(KDButton*)> onArrow = KDMenu::arrowTapHandler(scroller);
        for (int i = 0; i < 4; ++i) dialog->content->addChild(createArrow(i, onArrow));
        // The layer reports when it moves, so the first arrow state is set by hand, once the
        // arrows exist.
        menu->updateScrollArrows(scroller);
        menu->installKeyHandler(scroller);
    }

    dialog->setCloseButton(30);
    if (dialog->messageLabel) {
        dialog->messageLabel->setPositionY(dialog->messageLabel->getPositionY() + (dialog->titleLabel ? 30 : 20));
    }
    // The content node's tree holds the menu in either branch; the dialog just remembers where it
    // is.
    dialog->menu = menu;
    return dialog;
}
