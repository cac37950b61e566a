/*
 * Builds the home screen's content cards as node trees and returns them as buttons. Each create
 * method starts from cardBase, which lays the tinted band, the panel and the title, then adds its
 * own pictures and labels, and ends in wrap, which turns the node into a named button. A picture
 * or label that cannot be made is left out and the card is still returned. Callers pass in the
 * earned stars and the locked or completed state, which the rule methods here can work out. The
 * card gets its tap action only through a separate call to openOnTap.
 */
#include "home/HomeContentCard.h"

#include <algorithm>

#include "engine/2d/Label.h"
#include "engine/2d/Scene.h"
#include "engine/2d/Sprite.h"
#include "engine/base/Director.h"
#include "engine/base/Scheduler.h"
#include "engine/ui/Scale9Sprite.h"
#include "foundation/I18N.h"
#include "foundation/KDInterfaceTables.h"
#include "home/HomeSelector.h"
#include "services/KDSession.h"
#include "store/KDProjectDatabase.h"
#include "store/KDProjectManager.h"
#include "ui/KDButton.h"
#include "ui/KDLabelFactory.h"
#include "ui/KDScaleFactors.h"
#include "ui/KDScrollingLayer.h"
#include "ui/KDSpriteUtils.h"

using engine::Size;
using engine::Vec2;

namespace {

const engine::Color3B ink(30, 40, 34);
const engine::Color3B green(2, 182, 135);
const engine::Color3B shadowTint(229, 229, 229);
// Shared by both slices in cardBase: the panel is the card's height less this, so the two meet
// without a gap or overlap. On a 150 high card the panel takes 115.
constexpr float bandHeight = 35;

// Sizes the nine-slice in resource pixels and then scales it back, so its borders keep the
// resolution of the artwork while it covers the asked size. With a factor of 2, a width of 170
// becomes 340 and the scale 0.5 brings it back to 170. Null when the frame cannot be made, so
// callers must test the result.
engine::ui::Scale9Sprite* slice(const std::string& frame, const Size& size, const Vec2& anchor, const Vec2& at) {
    engine::ui::Scale9Sprite* sprite = createScale9Sprite(frame);
    if (!sprite) return nullptr;
    const float s = KDScaleFactors::resourceScaleFactor();
    sprite->setContentSize(size * s);
    sprite->setScale(1.0f / s);
    sprite->setAnchorPoint(anchor);
    sprite->setPosition(at);
    return sprite;
}

// The plain node of a card with its band (tinted), its white panel and its title.
engine::Node* cardBase(const Size& size, const engine::Color3B& band, const std::string& title, bool withTitle) {
    engine::Node* node = engine::Node::create();
    node->setContentSize(size);
    // Lets an opacity set on the card reach its children; the locked quest card relies on this to
    // fade as a whole.
    node->setCascadeOpacityEnabled(true);
    if (auto* top = slice("kuvo_frame_selector_top.png", Size(size.width, bandHeight), Vec2::ANCHOR_MIDDLE_TOP,
                          Vec2(size.width / 2, size.height))) {
        top->setColor(band);
        top->setName("band");
        node->addChild(top);
    }
    if (auto* bottom = slice("kuvo_frame_selector_bottom.png", Size(size.width, size.height - bandHeight),
                             Vec2::ANCHOR_MIDDLE_BOTTOM, Vec2(size.width / 2, 0))) {
        node->addChild(bottom);
    }
    if (withTitle) {
        if (engine::Label* label = createSizedLabel(title, 14, Size::ZERO)) {
            label->setColor(HomeContentCard::titleColorOn(band));
            label->setAnchorPoint(Vec2::ANCHOR_MIDDLE_TOP);
            label->setPosition(size.width / 2, size.height - 7);
            label->setName("title");
            node->addChild(label);
        }
    }
    return node;
}

// A sprite scaled uniformly to the height (or the width), placed by its anchor.
engine::Sprite* picture(const std::string& frame, float extent, bool byWidth, const Vec2& anchor, const Vec2& at) {
    engine::Sprite* sprite = HomeContentCard::scaledSprite(frame, extent, byWidth);
    if (!sprite) return nullptr;
    sprite->setAnchorPoint(anchor);
    sprite->setPosition(at);
    return sprite;
}


// The last step for every card. Both the node and the button are anchored in the middle, so
// whoever places the card gives the position of its centre, not of a corner.
KDButton* wrap(engine::Node* node, const std::string& name) {
    KDButton::anchorContent(node, Vec2::ANCHOR_MIDDLE);
    KDButton* button = KDButton::create(node);
    button->setIgnoreAnchorPointForPosition(false);
    button->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
    button->longPressMillis = HomeContentCard::LONG_PRESS_MILLIS;
    button->setName("content:" + name);
    return button;
}

}  // namespace

engine::Sprite* HomeContentCard::scaledSprite(const std::string& frame, float extent, bool byWidth) {
    engine::Sprite* sprite = createSprite(frame);
    if (!sprite) return nullptr;
    const Size& size = sprite->getContentSize();
    const float side = byWidth ? size.width : size.height;
    // The side is the unscaled one, so a picture 200 high asked for at 50 gets the scale 0.25. The
    // test avoids dividing by zero for an empty picture, which keeps its own scale.
    if (side > 0) sprite->setScale(extent / side);
    return sprite;
}

void HomeContentCard::addMedal(engine::Node* node, const Vec2& centre) {
    if (engine::Sprite* medal = scaledSprite("quest_icon_medal.png", 24, true)) {
        medal->setPosition(centre);
        medal->setName("medal");
        node->addChild(medal);
    }
}

engine::Color3B HomeContentCard::namedColor(const std::string& name) {
    const auto& table = namedColors();
    // Uses find so that an unknown name falls back to white without needing an entry in the table.
    auto it = table.find(name);
    return it == table.end() ? engine::Color3B::WHITE : it->second;
}

engine::Color3B HomeContentCard::titleColorOn(const engine::Color3B& band) {
    // The comparison is strict and needs all three components: (229, 229, 229) gets the dark
    // title, while a band with one component at exactly 200 gets the white one.
    return band.r > 200 && band.g > 200 && band.b > 200 ? engine::Color3B(82, 91, 91) : engine::Color3B::WHITE;
}

int32_t HomeContentCard::starsEarned(const std::string& contentName) {
    KDProjectManager* manager = KDProjectManager::forUser(KDSession::get().getCurrentUser());
    if (!manager || !manager->projectDatabase) return 0;
    return manager->projectDatabase->countStarsInSelector(contentName);
}

bool HomeContentCard::isCompleted(const Settings::Content& content, int32_t earned) {
    // The first test keeps a content with no stars from counting as completed at 0 of 0.
    return content.stars > 0 && earned >= content.stars;
}

std::string HomeContentCard::lockingDependency(const Settings::Content& quest, int32_t userLevel,
                                               const std::function<int32_t(const std::string&)>& earnedIn) {
    // Any level other than 0 skips the dependencies altogether, so earnedIn is not called.
    if (userLevel != 0) return "";
    for (const Settings::ContentDependency& dependency : quest.dependencies) {
        // Having exactly the asked number is enough: with 5 asked, 5 earned passes and 4 returns
        // this name. Later dependencies are then not looked at, so the list order decides which
        // one is reported.
        if (earnedIn(dependency.name) < dependency.stars) return dependency.name;
    }
    return "";
}

KDButton* HomeContentCard::createCourseCard(const Settings::Content& content, int32_t earned) {
    const Size size(170, 150);
    engine::Node* card = cardBase(size, namedColor(content.color), content.title, true);
    engine::Sprite* icon =
        picture("course_icon_" + content.color + ".png", 50, false, Vec2::ANCHOR_MIDDLE, Vec2(85, 75));
    // Stands in for the icon's bottom edge when there is no icon. It is the same value the icon
    // gives, 50 high and centred at 75, so the shadow starts at 45 either way.
    float below = 50;
    if (icon) {
        card->addChild(icon);
        below = icon->getBoundingBox().getMinY();
    }
    if (engine::Sprite* shade = createSprite("course_icon_shadow.png")) {
        shade->setColor(shadowTint);
        shade->setScale(1.0f / KDScaleFactors::resourceScaleFactor());
        shade->setAnchorPoint(Vec2::ANCHOR_MIDDLE_TOP);
        shade->setPosition(85, below - 5);
        card->addChild(shade);
    }
    if (engine::Sprite* face = createSprite("mascot_face_" + content.color + ".png")) {
        face->setScale(1.0f / KDScaleFactors::resourceScaleFactor());
        face->setAnchorPoint(Vec2::ANCHOR_BOTTOM_LEFT);
        face->setPosition(5, 5);
        card->addChild(face);
    }
    if (engine::Label* count = createSizedLabel(std::to_string(earned) + "/" + std::to_string(content.stars), 14,
                                                Size::ZERO)) {
        count->setColor(ink);
        count->setAnchorPoint(Vec2::ANCHOR_BOTTOM_RIGHT);
        count->setPosition(160, 8);
        count->setName("count");
        card->addChild(count);
        if (engine::Label* caption = createSizedLabel(translate("Collected"), 9, Size::ZERO)) {
            caption->setColor(ink);
            caption->setAnchorPoint(Vec2::ANCHOR_BOTTOM_RIGHT);
            // Placed from the count's left edge, so the caption moves left as the count gets
            // longer; that is why it is made only when the count exists.
            caption->setPosition(count->getBoundingBox().getMinX() - 5, count->getPositionY() + 3);
            card->addChild(caption);
        }
    }
    if (content.stars <= earned) addMedal(card, Vec2(17, 92));
    return wrap(card, content.name);
}

KDButton* HomeContentCard::createQuestCard(const Settings::Content& content, int number, int32_t earned, bool locked) {
    const Size size(170, 170);
    engine::Node* card = cardBase(size, green, content.title, true);
    KDButton* button = nullptr;
    if (locked) {
        // Darkened frames, the lock, and no touch at all.
        for (engine::Node* child : card->getChildren()) {
            // The cast picks out the band and the panel and leaves the title's colour alone. Each
            // component is halved in whole numbers, so the green (2, 182, 135) becomes (1, 91,
            // 67). The lock is added after this loop and keeps its colour.
            if (auto* frame = dynamic_cast<engine::ui::Scale9Sprite*>(child)) {
                const engine::Color3B c = frame->getColor();
                frame->setColor(engine::Color3B(c.r / 2, c.g / 2, c.b / 2));
            }
        }
        if (engine::Sprite* lock = picture("quest_icon_lock.png", 50, true, Vec2::ANCHOR_MIDDLE, Vec2(85, 85))) {
            lock->setName("lock");
            card->addChild(lock);
        }
        button = wrap(card, content.name);
        button->enabled = false;
        card->setOpacity(60);
        // Leaves before the picture, the number and the medal, so a locked quest shows none of
        // them whatever has been earned.
        return button;
    }
    if (content.type == Settings::QUEST_ADVANCED) {
        if (engine::Sprite* icon = createSprite("sample_icon_" + content.color + ".png")) {
            icon->setScale(1.0f / KDScaleFactors::resourceScaleFactor());
            icon->setPosition(85, 72.5f);
            card->addChild(icon);
        }
    } else if (engine::Sprite* star = picture("star.png", 83, false, Vec2::ANCHOR_MIDDLE, Vec2(85, 72.5f))) {
        card->addChild(star);
        // Hung from the star's scaled box: 83 high and centred at 72.5, the star ends at 31, so
        // the shadow's top is at 29.
        if (engine::Sprite* shade = picture("course_icon_shadow.png", 8, false, Vec2::ANCHOR_MIDDLE_TOP,
                                            Vec2(85, star->getBoundingBox().getMinY() - 2))) {
            shade->setColor(shadowTint);
            card->addChild(shade);
        }
        if (engine::Label* label = createSizedLabel(std::to_string(number), 24, Size::ZERO)) {
            label->setPosition(85, 67.5f);
            label->setName("number");
            card->addChild(label);
        }
    }
    // The first test keeps a quest without stars from showing a medal at 0 of 0.
    if (content.stars != 0 && content.stars <= earned) addMedal(card, Vec2(153, 112));
    return wrap(card, content.name);
}

KDButton* HomeContentCard::createSampleCard(const std::string& name, const std::string& title,
                                            const std::string& iconFrame, bool completed, bool special) {
    const Size size(170, 150);
    engine::Node* card = cardBase(size, green, title, true);
    if (engine::Sprite* icon = createSprite(iconFrame)) {
        icon->setScale(1.0f / KDScaleFactors::resourceScaleFactor());
        icon->setPosition(85, 57.5f);
        card->addChild(icon);
    }
    if (completed) addMedal(card, Vec2(153, 92));
    if (special) {
        if (engine::Node* badge = createChildStatusBadge(translate("Special content"), 7)) {
            // The height 150 is the card's top edge. The horizontal position follows the badge's
            // width, which depends on the translated text: a badge 80 wide is placed at 30.
            badge->setPosition(badge->getContentSize().width / 2 - 10, 150);
            badge->setName("specialContent");
            card->addChild(badge);
        }
    }
    return wrap(card, name);
}

void HomeContentCard::openOnTap(KDButton* card, HomeSelector* selector, const std::function<engine::Scene*()>& open,
                                const std::function<void()>& before) {
    // The functions are captured by value because they run long after this call returns. The
    // selector is held as a plain pointer, so it must still exist whenever the card can be tapped.
    card->tapCallback = [selector, open, before](KDButton*) {
        if (selector->scrollLayer && selector->scrollLayer->isScrolling()) return;
        // Keeps the selector alive until the queued function runs, even if it leaves the scene
        // meanwhile. The release at the end of that function balances it on every path, including
        // when nothing is opened.
        selector->retain();
        engine::Director::getInstance()->getScheduler()->performFunctionInCocosThread([selector, open, before] {
            const bool scrolling = selector->scrollLayer && selector->scrollLayer->isScrolling();
            // Checked again because things may have changed since the tap: the list may have
            // started to scroll, or the selector may have been removed from its parent.
            if (!scrolling && selector->getParent()) {
                if (before) before();
                // A null scene leaves the running one in place, but `before` has already run by
                // then, so it must not assume that the page will open.
                if (engine::Scene* scene = open()) engine::Director::getInstance()->replaceScene(scene);
            }
            selector->release();
        });
    };
}
