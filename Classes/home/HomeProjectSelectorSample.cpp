/*
 * Shows the projects of the given lists as cards with a picture, the stars earned, the author, the
 * name and a menu button. create passes the list names to the base class and returns an
 * autoreleased list. The class's own part is createProjectCell, which builds a card from a record
 * and keeps no state between calls. Parts are added from back to front, and those with nothing to
 * show are left out.
 */
#include "home/HomeProjectSelectorSample.h"

#include <algorithm>

#include "engine/2d/Label.h"
#include "engine/2d/LayerColor.h"
#include "engine/2d/Sprite.h"
#include "engine/textures/SpriteFrameCache.h"
#include "engine/ui/Scale9Sprite.h"
#include "foundation/KDFileUtils.h"
#include "store/KDProjectPaths.h"
#include "store/KDProjectRef.h"
#include "ui/KDButton.h"
#include "ui/KDLabelFactory.h"
#include "ui/KDScaleFactors.h"
#include "ui/KDSpriteUtils.h"

using engine::Size;
using engine::Vec2;

namespace {

const engine::Color3B ink(30, 40, 34);

// A sprite scaled to fit the box, centred at the point.
engine::Sprite* fitted(const std::string& frame, const Size& box, const Vec2& at) {
    engine::Sprite* sprite = createSprite(frame);
    if (!sprite) return nullptr;
    const Size& size = sprite->getContentSize();
    // The smaller ratio wins, so the whole picture fits and keeps its shape: 40 by 20 in a box of
    // 20 by 20 is scaled by 0.5 to 20 by 10. An empty size is left unscaled to avoid dividing by
    // zero.
    if (size.width > 0 && size.height > 0) sprite->setScale(std::min(box.width / size.width, box.height / size.height));
    sprite->setPosition(at);
    return sprite;
}

}  // namespace

HomeProjectSelectorSample* HomeProjectSelectorSample::create(engine::Node* frameLayer, engine::Node* contentLayer,
                                                             const Size& size,
                                                             const std::vector<std::string>& selectors) {
    auto* list = new HomeProjectSelectorSample(frameLayer, contentLayer);
    // A list that failed to start has not been autoreleased yet, so it is deleted directly.
    if (!list->initWithNames(size, selectors)) {
        delete list;
        return nullptr;
    }
    list->autorelease();
    return list;
}

engine::Node* HomeProjectSelectorSample::createProjectCell(KDProjectRef* project) {
    if (!project) return nullptr;
    const bool withAuthor = !project->author.empty();
    const float w = 170;
    const float h = withAuthor ? 170 : 150;
    // An author line makes the card 20 higher and lifts what stands above it by 21: the name goes
    // from 14 to 35 and the menu button from 46 to 67.
    const float a = withAuthor ? 21 : 0;
    engine::Node* card = engine::Node::create();
    card->setContentSize(Size(w, h));
    card->setCascadeOpacityEnabled(true);
    if (engine::ui::Scale9Sprite* frame = createScale9Sprite("kuvo_frame_project.png")) {
        const float s = KDScaleFactors::resourceScaleFactor();
        // Laid out at the resource scale and shrunk back by it, so the frame keeps its size on the
        // card, 2 wider than the card on each side.
        frame->setContentSize(Size(w + 4, h + 4) * s);
        frame->setScale(1.0f / s);
        frame->setPosition(w / 2, h / 2 - 2);
        card->addChild(frame);
    }
    const std::string kind = project->getSelectorName();
    const std::string thumbnail = KDProjectPaths::getProjectDirectory(project->id, kind) + "/thumbnail.png";
    if (KDFileUtils::isFileExist(thumbnail)) {
        if (engine::Sprite* picture = engine::Sprite::create(thumbnail)) {
            const float width = picture->getContentSize().width;
            // Scaled to the card's full width and hung from its top edge; the height follows from
            // the picture's own shape.
            if (width > 0) picture->setScale(w / width);
            picture->setAnchorPoint(Vec2::ANCHOR_MIDDLE_TOP);
            picture->setPosition(w / 2, h);
            card->addChild(picture);
        }
    }
    const Settings::Content* content = project->content;
    // Only lists with a star target get the row, so a record without content has none.
    if (content && content->stars > 0) {
        std::string icon = "star_small.png";
        const std::string courseIcon = "course_small_icon_" + content->color + ".png";
        // The coloured icon is used only if its frame is in the cache: the colour "red" looks for
        // "course_small_icon_red.png". Otherwise the plain star stays.
        if (!content->color.empty() && engine::SpriteFrameCache::getInstance()->getSpriteFrameByName(courseIcon)) {
            icon = courseIcon;
        }
        // A fully transparent layer that only groups the stars. It is 40 high and starts at h -
        // 45, which leaves 5 free above it.
        engine::LayerColor* row = engine::LayerColor::create(engine::Color4B(0, 0, 0, 0), w, 40);
        row->setPosition(0, h - 45);
        row->setName("stars");
        if (engine::Sprite* band = createSprite("home_frame_star.png")) {
            band->setScale(40 / band->getContentSize().height);
            band->setPosition(w / 2, 20);
            row->addChild(band);
        }
        for (int i = 0; i < 3; ++i) {
            // The three places divide the width into quarters: 42.5, 85 and 127.5.
            const Vec2 at(w * (i + 1) / 4, 25);
            // A project with 2 stars shows two icons and one grey dot. More than 3 stars still
            // fill just the three places.
            if (i < project->star) {
                if (engine::Sprite* star = fitted(icon, Size(20, 20), at)) {
                    star->setName("earned");
                    addTwinkles(star, 0.4f, 0.5f);
                    row->addChild(star);
                }
            } else if (engine::Sprite* dot = createSprite("program_icon_record.png")) {
                dot->setColor(engine::Color3B(128, 128, 128));
                dot->setScale(6 / dot->getContentSize().width);
                dot->setPosition(at);
                row->addChild(dot);
            }
        }
        card->addChild(row);
    }
    if (withAuthor) {
        // Shortened to 150, which leaves 10 free on either side.
        if (engine::Label* author = fitLabelToWidth(project->author, 11, w - 20)) {
            author->setColor(engine::Color3B(160, 160, 160));
            author->setAnchorPoint(Vec2::ANCHOR_MIDDLE_LEFT);
            author->setPosition(10, 13.5f);
            card->addChild(author);
        }
    }
    if (engine::Label* name = createSizedLabel(project->getName(), 14, Size::ZERO)) {
        name->setColor(ink);
        name->setAnchorPoint(Vec2::ANCHOR_MIDDLE_LEFT);
        name->setPosition(10, a + 14);
        card->addChild(name);
    }
    // Added last, so the button lies above the picture and the texts.
    addProjectMenuButton(card, project, Vec2(w - 16, a + 46));
    return card;
}
