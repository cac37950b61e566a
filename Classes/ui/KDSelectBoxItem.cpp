/*
 * Builds list rows as nodes whose box encloses what they draw. The create functions make a row and
 * hand it to the engine's autorelease pool, while initWithRow lays icons and then the label from
 * left to right along one running x, which finally gives the row's width. The key rows go through
 * the same path, so an entry that cannot be built is left out of the list.
 */
#include "ui/KDSelectBoxItem.h"

#include <algorithm>

#include "engine/2d/Label.h"
#include "foundation/KDReferenceText.h"
#include "ui/KDLabelFactory.h"

using engine::Size;
using engine::Vec2;

namespace {

constexpr float GAP = 6.0f;
constexpr float ICON_INSET = 4.0f;
const engine::Color3B TEXT_COLOR(30, 40, 34);

}  // namespace

KDSelectBoxItem* KDSelectBoxItem::create(const std::string& value, const std::vector<engine::Node*>& icons,
                                         const std::string& text, float height, float fontSize) {
    auto* item = new KDSelectBoxItem();
    if (!item->initWithRow(value, icons, text, height, fontSize)) {
        // The row is not in the autorelease pool yet, so a plain delete is its one release.
        delete item;
        return nullptr;
    }
    item->autorelease();
    return item;
}

KDSelectBoxItem* KDSelectBoxItem::createWithText(const std::string& value, const std::string& text, float height,
                                                 float fontSize) {
    // The lone null entry is skipped by the icon loop, so the text starts at GAP.
    return create(value, {nullptr}, text, height, fontSize);
}

bool KDSelectBoxItem::initWithRow(const std::string& rowValue, const std::vector<engine::Node*>& icons,
                                  const std::string& text, float height, float fontSize) {
    if (!Node::init()) return false;
    value = rowValue;
    _text = text;
    _rowHeight = height;
    _fontSize = fontSize;

    float x = GAP;
    for (engine::Node* icon : icons) {
        if (!icon) continue;
        const Size& size = icon->getContentSize();
        // Beside text, an icon larger than the row is shrunk by its longer side: at height 30, a
        // 60x40 icon gets k = 26 / 60 and is 26 wide in a slot of 30. Without text k depends on
        // the height alone (26 / 30), so a wide picture stays wide and its slot grows with it.
        const float fitted = text.empty() ? height : std::max(height, std::max(size.width, size.height));
        const float k = fitted > 0 ? (height - ICON_INSET) / fitted : 1.0f;
        const float slot = std::max(size.width * k, height);
        icon->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
        icon->setScale(k);
        icon->setPosition(x + slot / 2, height / 2);
        addChild(icon);
        x += slot + GAP;
    }
    label = createSizedLabel(text, int(fontSize), Size::ZERO);
    float labelWidth = 0;
    if (label) {
        label->setAnchorPoint(Vec2::ANCHOR_MIDDLE_LEFT);
        label->setPosition(x, height / 2);
        label->setColor(TEXT_COLOR);
        addChild(label);
        labelWidth = label->getContentSize().width * label->getScaleX();
    }
    // Placed by its top-left corner, with its content inside its own box: whatever finds the row by its
    // box (a tap, a window script) finds it where it is drawn.
    setIgnoreAnchorPointForPosition(false);
    setAnchorPoint(Vec2::ANCHOR_TOP_LEFT);
    // x already includes the left gap and the icon slots. Without icons, a 50-point label at
    // height 30 gives 50 + 6 + 6 = 62; a shorter label still counts as 30, which keeps the row
    // wide enough to tap.
    setContentSize(Size(std::max(labelWidth, height) + x + GAP, height));
    return true;
}

std::vector<KDSelectBoxItem*> makeKeySelectItems(float rowHeight, float fontSize) {
    std::vector<KDSelectBoxItem*> items;
    for (const std::string& name : keyChoiceNames()) {
        // The row shows the display name but answers with the prefixed key name, so the chosen
        // value does not depend on the wording shown.
        KDSelectBoxItem* item =
            KDSelectBoxItem::create(kKeycodeRefPrefix + name, {}, keyDisplayName(name), rowHeight, fontSize);
        if (item) items.push_back(item);
    }
    return items;
}
