// The tab that stands for a block category in the block palette and in the definition dialog: the
// category's icon and its translated label, alone or wrapped in a button.
#include <map>

#include "engine/2d/Label.h"
#include "engine/2d/Node.h"
#include "engine/2d/Sprite.h"
#include "foundation/I18N.h"
#include "model/KDBlock.h"
#include "ui/KDButton.h"
#include "ui/KDLabelFactory.h"
#include "ui/KDSpriteUtils.h"

namespace {

constexpr float kTabWidth = 92;
constexpr float kTabHeight = 42;
constexpr float kIconHeight = 14.4f;
constexpr float kLabelX = 28.8f;
constexpr float kLabelWidth = 56;
constexpr int kLabelFontSize = 12;
const engine::Color3B kLabelColor(30, 40, 34);

// The message id of a category's tab label; the internal names are not shown.
std::string tabLabel(KDBlock::Group group) {
    static const std::map<KDBlock::Group, std::string> labels = {
        {1, "Events"}, {2, "Control"}, {3, "Motion"},   {4, "Angle"},    {5, "Sprites"}, {6, "Operator"},
        {7, "Sensing"}, {8, "Variable"}, {9, "New"}, {10, "Pen"}, {11, "Music"},
    };
    auto found = labels.find(group);
    return found == labels.end() ? "" : found->second;
}

}  // namespace

engine::Node* KDBlock::createGroupTab(Group group) {
    engine::Node* tab = engine::Node::create();
    tab->setContentSize(engine::Size(kTabWidth, kTabHeight));
    if (engine::Sprite* icon = createSprite("program_tab_" + getGroupName(group) + ".png")) {
        const float height = icon->getContentSize().height;
        if (height > 0) icon->setScale(kIconHeight / height);
        icon->setAnchorPoint(engine::Vec2::ANCHOR_MIDDLE);
        icon->setPosition(kIconHeight, kTabHeight / 2);
        tab->addChild(icon);
    }
    const std::string label = tabLabel(group);
    engine::Label* text = createSizedLabel(label.empty() ? "" : translate(label, "default"), kLabelFontSize,
                                           engine::Size(kLabelWidth, 0), engine::TextHAlignment::LEFT,
                                           engine::TextVAlignment::TOP);
    if (text) {
        text->setColor(kLabelColor);
        text->setAnchorPoint(engine::Vec2::ANCHOR_MIDDLE_LEFT);
        text->setPosition(kLabelX, kTabHeight / 2);
        tab->addChild(text);
    }
    return tab;
}

KDButton* KDBlock::createGroupTabButton(Group group) {
    KDButton* button = KDButton::createAnchored(createGroupTab(group), engine::Vec2::ANCHOR_MIDDLE);
    if (!button) return nullptr;
    button->setName(getGroupName(group));
    button->setLocalZOrder(1);
    return button;
}
