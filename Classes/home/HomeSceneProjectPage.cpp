/*
 * Shows the projects of one catalogue entry beside a card with its picture, title and stars. One
 * class serves several kinds of page, and _kind picks the card in buildSidePanel and the way back
 * in goBack. init looks up the entry of the first selector and keeps it in _entry, which goBack
 * reads later to choose the parent scene. Shared pages and pages without selectors get neither
 * card nor list here, just a back button to the home screen.
 */
#include "home/HomeSceneProjectPage.h"

#include "engine/2d/Label.h"
#include "engine/2d/LayerColor.h"
#include "engine/2d/Scene.h"
#include "engine/2d/Sprite.h"
#include "foundation/I18N.h"
#include "home/HomeContentCard.h"
#include "home/HomeProjectSelectorSample.h"
#include "home/HomeScene.h"
#include "home/HomeSceneCourse.h"
#include "home/HomeSceneQuest.h"
#include "home/HomeSceneSample.h"
#include "home/HomeSceneSchool.h"
#include "home/HomeTab.h"
#include "store/KDProjectManager.h"
#include "ui/KDLabelFactory.h"
#include "ui/KDScaleFactors.h"
#include "ui/KDSpriteUtils.h"

using engine::Size;
using engine::Vec2;

namespace {

const engine::Color3B ink(30, 40, 34);
const engine::Color3B green(2, 182, 135);
const engine::Color3B shadowTint(229, 229, 229);

// The picture of the entry's colour, at the sheet's size; null when the sheet lacks it.
engine::Node* samplePicture(const std::string& color) {
    engine::Sprite* icon = createSprite("sample_icon_" + color + ".png");
    // Undoes the scale of the loaded resources: with a factor of 2 the sprite is drawn at 0.5.
    if (icon) icon->setScale(1.0f / KDScaleFactors::resourceScaleFactor());
    return icon;
}

}  // namespace

HomeSceneProjectPage::HomeSceneProjectPage(Kind kind, const std::vector<std::string>& selectors, bool quiet)
    : _kind(kind), _selectors(selectors), _quiet(quiet) {}

engine::Scene* HomeSceneProjectPage::createScene(Kind kind, const std::vector<std::string>& selectors, bool quiet) {
    return wrapInScene(new HomeSceneProjectPage(kind, selectors, quiet));
}

const char* HomeSceneProjectPage::getSceneName() const {
    switch (_kind) {
    case Kind::Course: return "HomeSceneCourseProject";
    case Kind::Quest: return "HomeSceneQuestProject";
    case Kind::Sample: return "HomeSceneSampleProject";
    case Kind::Shared: return "HomeSceneSharedProject";
    }
    // Each kind has returned above; this covers a value outside the enumeration.
    return "HomeSceneProjectPage";
}

bool HomeSceneProjectPage::init() {
    if (!HomeTabScene::init()) return false;
    // Has to come before _selectors.front(), which must not be called on an empty vector.
    if (_kind == Kind::Shared || _selectors.empty()) {
        addBackButton([this] { stopListAndGoHome(); });
        return true;
    }
    KDProjectManager* manager = KDProjectManager::current();
    if (!manager) return false;
    // The first selector names the entry for the card, while the list receives all the selectors.
    _entry = manager->getContent(_selectors.front());
    buildSidePanel(_entry);
    HomeProjectSelectorSample* list =
        HomeProjectSelectorSample::create(frameLayer, contentLayer, rightPanelSize(), _selectors);
    if (!list) return false;
    placeProjectList(list);
    list->startLoading(_quiet);
    addBackButton([this] { goBack(); });
    return true;
}

void HomeSceneProjectPage::buildSidePanel(const Settings::Content& entry) {
    const int32_t earned = HomeContentCard::starsEarned(entry.name);
    switch (_kind) {
    case Kind::Course:
        homeTab->setMascot("mascot_" + entry.color + ".png");
        homeTab->setTitle(HomeContentCard::namedColor(entry.color), createCourseBadge(entry, earned), entry.title,
                          entry.description);
        break;
    case Kind::Quest:
        homeTab->setMascot("mascot_green.png");
        // A quest without a colour gets the star badge with the last word of its title; one with a
        // colour gets the picture of that colour.
        if (entry.color.empty()) {
            homeTab->setTitle(green, createStarBadge(entry, earned), entry.title, entry.description);
        } else if (engine::Node* icon = samplePicture(entry.color)) {
            homeTab->setTitle(green, icon, entry.title, entry.description);
        }
        break;
    case Kind::Sample:
        // Collaboration entries are the one sample type for which no mascot is set here.
        if (entry.type != Settings::COLLABORATION) homeTab->setMascot("mascot_green.png");
        if (engine::Node* icon = samplePicture(entry.color)) {
            homeTab->setTitle(green, icon, entry.title, entry.description);
        }
        break;
    case Kind::Shared:
        break;
    }
}

void HomeSceneProjectPage::goBack() {
    if (_kind == Kind::Shared) {
        stopListAndGoHome();
        return;
    }
    // The list is stopped before the scene is replaced. Its scroll position is kept for every kind
    // that gets here except Quest.
    if (projectSelector) {
        projectSelector->stop();
        if (_kind != Kind::Quest) projectSelector->saveScrollPosition();
    }
    switch (_kind) {
    case Kind::Course:
        showScene(HomeSceneCourse::createScene());
        break;
    case Kind::Quest:
        // The quest scene needs the type and name of the entry to show the place the user came
        // from.
        showScene(HomeSceneQuest::createScene(_entry.type, _entry.name));
        break;
    // Only Sample arrives here, as Shared returned at the top; the entry's type tells a school
    // page from a sample page.
    default:
        showScene(_entry.type == Settings::SCHOOL ? HomeSceneSchool::createScene()
                                                            : HomeSceneSample::createScene());
        break;
    }
}

// Builds a new page from the same kind and selectors, with quiet off whatever this page was made
// with.
void HomeSceneProjectPage::reloadScene() { showScene(createScene(_kind, _selectors, false)); }

// The parts are stacked downwards, each placed from the lower edge of the one above, so a missing
// sprite leaves the rest in a sensible place. The icon stands on y 35, the shadow's top lies at
// 30, and the count hangs from the shadow's lower edge, or from 30 without a shadow.
engine::Node* HomeSceneProjectPage::createCourseBadge(const Settings::Content& course, int32_t earned) {
    engine::Node* badge = engine::Node::create();
    badge->setContentSize(Size(170, 90));
    badge->setAnchorPoint(Vec2::ANCHOR_MIDDLE_TOP);
    // Equals the icon's lower edge, so the layout below is the same when the icon is missing.
    float below = 35;
    if (engine::Sprite* icon = HomeContentCard::scaledSprite("course_icon_" + course.color + ".png", 50, false)) {
        icon->setAnchorPoint(Vec2::ANCHOR_MIDDLE_BOTTOM);
        icon->setPosition(85, 35);
        badge->addChild(icon);
        below = icon->getBoundingBox().getMinY();
    }
    float shadowBottom = below - 5;
    if (engine::Sprite* shade = HomeContentCard::scaledSprite("course_icon_shadow.png", 8, false)) {
        shade->setColor(shadowTint);
        shade->setAnchorPoint(Vec2::ANCHOR_MIDDLE_TOP);
        shade->setPosition(85, below - 5);
        badge->addChild(shade);
        shadowBottom = shade->getBoundingBox().getMinY();
    }
    if (engine::Label* count = createSizedLabel(std::to_string(earned) + "/" + std::to_string(course.stars), 14,
                                                Size::ZERO)) {
        count->setColor(ink);
        count->setAnchorPoint(Vec2::ANCHOR_TOP_RIGHT);
        count->setPosition(170 - 15, shadowBottom);
        count->setName("count");
        badge->addChild(count);
        if (engine::Label* caption = createSizedLabel(translate("Collected"), 9, Size::ZERO)) {
            caption->setColor(ink);
            caption->setAnchorPoint(Vec2::ANCHOR_TOP_RIGHT);
            // The count is anchored at its top right, so its y is its top edge: the caption ends 5
            // to the left of the count and starts 5 lower.
            caption->setPosition(count->getBoundingBox().getMinX() - 5, count->getPositionY() - 5);
            badge->addChild(caption);
        }
    }
    if (earned >= course.stars) HomeContentCard::addMedal(badge, Vec2(17, 77));
    return badge;
}

// The word is placed by the star's box, so without the star sprite the badge has neither shadow
// nor word.
engine::Node* HomeSceneProjectPage::createStarBadge(const Settings::Content& quest, int32_t earned) {
    engine::Node* badge = engine::Node::create();
    badge->setContentSize(Size(170, 90));
    badge->setAnchorPoint(Vec2::ANCHOR_MIDDLE_TOP);
    if (engine::Sprite* star = HomeContentCard::scaledSprite("star.png", 83, false)) {
        star->setAnchorPoint(Vec2::ANCHOR_MIDDLE_BOTTOM);
        star->setPosition(85, 2);
        badge->addChild(star);
        const engine::Rect box = star->getBoundingBox();
        if (engine::Sprite* shade = HomeContentCard::scaledSprite("course_icon_shadow.png", 8, false)) {
            shade->setColor(shadowTint);
            shade->setAnchorPoint(Vec2::ANCHOR_MIDDLE_TOP);
            shade->setPosition(85, box.getMinY() - 2);
            badge->addChild(shade);
        }
        // Takes the last word of the title: in "Quest One" the space is at 5 and "One" is shown. A
        // title without a space, or with its last space at the very end, shows no word.
        const size_t space = quest.title.rfind(' ');
        if (space != std::string::npos && space + 1 < quest.title.size()) {
            if (engine::Label* word = createSizedLabel(quest.title.substr(space + 1), 24, Size::ZERO)) {
                word->setPosition(85, box.getMidY() - 5);
                word->setName("word");
                badge->addChild(word);
            }
        }
    }
    // The test for more than 0 keeps a quest with no stars to collect, 0 of 0, from showing a
    // medal.
    if (earned > 0 && earned >= quest.stars) HomeContentCard::addMedal(badge, Vec2(153, 77));
    return badge;
}
