/*
 * Chooses a few projects worth suggesting and draws them as cells with a banner on top. The list
 * names are worked out once, at creation, from the stars earned and the days of use, and left in
 * selectorNames for the base class to load. acceptProject then screens the records, and
 * finishLoading fills in fixed projects if none got through. Opening a template gives it stars,
 * and acceptProject refuses starred records, so a template that was used is not suggested again.
 */
#include "home/HomeProjectSelectorRecommend.h"

#include <cstdlib>
#include <ctime>

#include "engine/2d/Label.h"
#include "engine/2d/Sprite.h"
#include "engine/ui/Scale9Sprite.h"
#include "foundation/I18N.h"
#include "foundation/KDFileUtils.h"
#include "foundation/KDTimeUtils.h"
#include "foundation/Settings.h"
#include "services/KDSession.h"
#include "services/KDUsageManager.h"
#include "services/KDUser.h"
#include "store/KDProjectDatabase.h"
#include "store/KDProjectManager.h"
#include "store/KDProjectPaths.h"
#include "store/KDProjectRef.h"
#include "ui/KDLabelFactory.h"
#include "ui/KDScaleFactors.h"
#include "ui/KDSpriteUtils.h"

using engine::Size;
using engine::Vec2;

namespace {

const engine::Color3B ink(30, 40, 34);
const engine::Color3B bannerTint(250, 126, 104);
// A cell is 170 wide and 190 high: the picture takes the lower 150 and the banner the upper 40.
constexpr float cellWidth = 170;
constexpr float pictureHeight = 150;
constexpr float bannerHeight = 40;
// Records with ids in this range, both ends included, are refused by acceptProject.
constexpr int32_t firstLocalId = 20000001;
constexpr int32_t lastLocalId = 29999999;

// Seconds since 1970 of local midnight of a YYYYMMDD date.
int64_t localMidnight(int32_t day) {
    // Starting from zeros leaves hour, minute and second at 0, which makes the result midnight.
    struct tm local {};
    // The date is taken apart by division: 20240315 gives year 124 (counted from 1900), month 2
    // (counted from 0) and day 15.
    local.tm_year = day / 10000 - 1900;
    local.tm_mon = day / 100 % 100 - 1;
    local.tm_mday = day % 100;
    // A negative value lets mktime work out whether daylight saving time applies on that date.
    local.tm_isdst = -1;
    return static_cast<int64_t>(mktime(&local));
}

// Days since the first recorded day of use; 0 without a usage store or a row.
int32_t usedDays() {
    KDUser* user = KDSession::get().getCurrentUser();
    KDUsageManager* usage = user ? user->getUsageManager() : nullptr;
    if (!usage) return 0;
    return HomeProjectSelectorRecommend::daysBetween(usage->getUsedDay(), localDateNumber(currentTimeSeconds()));
}

// The content lists to load: unfinished ones the days of use have unlocked, in catalogue order.
std::vector<std::string> recommendedLists(KDProjectManager* manager) {
    std::vector<std::string> names;
    KDProjectDatabase* database = manager ? manager->projectDatabase : nullptr;
    const int32_t days = usedDays();
    const bool tieUp = HomeProjectSelector::isTieUpAllowed();
    for (const Settings::Content& content : Settings::getInstance()->contents) {
        if (content.type == Settings::COLLABORATION && !tieUp) continue;
        // Without a database no stars count as earned, so a list with a star target above 0 still
        // counts as unfinished.
        const int32_t earned = database ? database->countStarsInSelector(content.name) : 0;
        // With a target of 30 stars, 29 earned keep the list and 30 drop it. A days value below 1
        // means no waiting; a value of 7 lets the list in once usedDays returns 7.
        if (earned < content.stars && (content.days < 1 || content.days <= days)) names.push_back(content.name);
    }
    return names;
}

// Centres the text across the cell at the given height. The result can be null, so callers test it
// before adding it.
engine::Node* centredLabel(const std::string& text, int fontSize, float y) {
    engine::Label* label = createSizedLabel(text, fontSize, Size::ZERO);
    if (!label) return nullptr;
    label->setPosition(cellWidth / 2, y);
    return label;
}

}  // namespace

HomeProjectSelectorRecommend::HomeProjectSelectorRecommend(engine::Node* frameLayer, engine::Node* contentLayer)
    : HomeProjectSelector(frameLayer, contentLayer) {}

HomeProjectSelectorRecommend::~HomeProjectSelectorRecommend() { stop(); }

HomeProjectSelectorRecommend* HomeProjectSelectorRecommend::create(engine::Node* frameLayer, engine::Node* contentLayer,
                                                                   const Size& size) {
    auto* list = new HomeProjectSelectorRecommend(frameLayer, contentLayer);
    // The base class starts with no names, because choosing them needs projectManager, which is
    // read only after this call succeeded. On failure the object is not autoreleased yet and is
    // deleted directly.
    if (!list->initWithNames(size, {})) {
        delete list;
        return nullptr;
    }
    list->selectorNames = recommendedLists(list->projectManager);
    list->autorelease();
    return list;
}

// The difference is taken without its sign, so the order of the dates does not matter: 20240101
// and 20240115 are 14 times 86400 seconds apart and give 14 either way. A first day below 1 is
// caught before it reaches the date arithmetic.
int32_t HomeProjectSelectorRecommend::daysBetween(int32_t firstDay, int32_t today) {
    if (firstDay < 1) return 0;
    return static_cast<int32_t>(std::llabs(localMidnight(today) - localMidnight(firstDay)) / 86400);
}

// The ids are translated by createProjectCell. A kind without a case of its own gets the default
// text.
const char* HomeProjectSelectorRecommend::categoryText(int32_t kind) {
    switch (kind) {
    case Settings::MINE: return "New work";
    case Settings::COURSE: return "Rewards";
    case Settings::SAMPLE: return "Put together";
    case Settings::SCHOOL: return "School";
    case Settings::COLLABORATION: return "Special content";
    case Settings::SHARED: return "Shared works";
    case Settings::QUEST: return "Puzzle";
    default: return "My stuff";
    }
}

// Asked to save its position, this list clears it instead, so nothing is kept for the next time.
void HomeProjectSelectorRecommend::saveScrollPosition() { clearScrollPosition(); }

bool HomeProjectSelectorRecommend::acceptProject(KDProjectRef* project) {
    if (!HomeProjectSelector::acceptProject(project)) return false;
    // Two zeros mean the project has no time window. Otherwise both ends still count as inside:
    // with 100 and 200, the times 100 and 200 pass and 201 is refused.
    if (project->startAt != 0 || project->endAt != 0) {
        const int64_t now = currentTimeSeconds();
        if (now < project->startAt || now > project->endAt) return false;
    }
    if (!project->recommended) return false;
    // Once three cells exist, emptying selectorStack also drops the lists still waiting there, so
    // no more are loaded for nothing.
    if (items.size() >= MAX_CELLS) {
        selectorStack.clear();
        return false;
    }
    // Only records without a star pass, which is what keeps a template away after openProject has
    // set its star to 3. In the id range 29999999 is still refused, 30000000 is not.
    if (project->star != 0 || (project->id >= firstLocalId && project->id <= lastLocalId)) return false;
    // Changed only after all the tests, so a refused record keeps its index.
    project->index = -1;
    return true;
}

void HomeProjectSelectorRecommend::finishLoading() {
    // The fixed projects go in before the base class finishes, so it works with the final set of
    // cells. They are used only when not a single record was accepted.
    if (items.empty() && projectManager) {
        addProjectCell(projectManager->findProjectRef(FALLBACK_FIRST_ID));
        addProjectCell(projectManager->findProjectRef(FALLBACK_SECOND_ID));
    }
    HomeProjectSelector::finishLoading();
}

engine::Node* HomeProjectSelectorRecommend::createProjectCell(KDProjectRef* project) {
    if (!project) return nullptr;
    engine::Node* cell = engine::Node::create();
    cell->setContentSize(Size(cellWidth, pictureHeight + bannerHeight));
    cell->setCascadeOpacityEnabled(true);
    const float s = KDScaleFactors::resourceScaleFactor();
    // The banner's middle lies at 150 + 20 = 170; the category text goes to 176 and the title to
    // 159, one above the other inside it.
    const float bannerY = pictureHeight + bannerHeight / 2;
    if (engine::ui::Scale9Sprite* banner = createScale9Sprite("home_status_child.png")) {
        // The size is multiplied by the resource scale and the node scaled back by the same
        // factor, so it always covers 160 by 40. With a factor of 2 it is laid out as 320 by 80
        // and shown at half size.
        banner->setContentSize(Size(160, bannerHeight) * s);
        banner->setScale(1.0f / s);
        banner->setColor(bannerTint);
        banner->setPosition(cellWidth / 2, bannerY);
        cell->addChild(banner);
    }
    // A record without content gets the banner text of a new work, but no title line below it.
    const int32_t kind = project->content ? project->content->type : Settings::MINE;
    if (engine::Node* category = centredLabel(translate(categoryText(kind)), 14, bannerY + 6)) cell->addChild(category);
    if (project->content) {
        if (engine::Node* title = centredLabel(project->content->title, 12, bannerY - 11)) cell->addChild(title);
    }
    if (engine::ui::Scale9Sprite* frame = createScale9Sprite("kuvo_frame_project.png")) {
        frame->setContentSize(Size(166, 146) * s);
        frame->setScale(1.0f / s);
        frame->setPosition(cellWidth / 2, pictureHeight / 2 - 2);
        cell->addChild(frame);
    }
    const std::string thumbnail = KDProjectPaths::getThumbnailPath(
        KDProjectPaths::getProjectDirectory(project->id, project->getSelectorName()));
    // A project without a thumbnail file still gets its cell, just without the picture.
    if (!thumbnail.empty() && KDFileUtils::isFileExist(thumbnail)) {
        if (engine::Sprite* picture = engine::Sprite::create(thumbnail)) {
            // Fitted by width alone: a picture 340 wide is halved. It hangs from the top edge, so
            // its height only decides how far down it reaches. The test keeps a zero width out of
            // the division.
            if (picture->getContentSize().width > 0) picture->setScale(cellWidth / picture->getContentSize().width);
            picture->setAnchorPoint(Vec2::ANCHOR_MIDDLE_TOP);
            picture->setPosition(cellWidth / 2, pictureHeight);
            cell->addChild(picture);
        }
    }
    // Added after the picture, so the name is drawn over it.
    if (engine::Label* name = createSizedLabel(project->getName(), 14, Size::ZERO)) {
        name->setColor(ink);
        name->setAnchorPoint(Vec2::ANCHOR_BOTTOM_LEFT);
        name->setPosition(3, 3);
        cell->addChild(name);
    }
    return cell;
}

void HomeProjectSelectorRecommend::openProject(KDProjectRef* project) {
    if (stopped || !project || !projectManager) return;
    // The project's list is made current before either way of opening it.
    projectManager->setSelector(project->getSelectorName());
    // Only templates of the MINE kind are copied. Other projects, and records without content,
    // open as they are.
    if (!project->content || project->content->type != Settings::MINE) {
        HomeProjectSelector::openProject(project);
        return;
    }
    // The copy ends in a callback, so the record is held until then. The callback releases it on
    // its last line, whether or not the list has been stopped meanwhile.
    project->retain();
    projectManager->copyProject(project, project->getName(),
                                [this, project](KDProjectManager::Result, const std::string&, KDProjectRef* made) {
                                    if (!stopped) {
                                        // A star other than 0 makes acceptProject refuse this
                                        // template from now on; saving the record makes that last.
                                        project->star = 3;
                                        if (projectManager) projectManager->saveProjectRef(project, nullptr);
                                        // Without a copy there is nothing to open.
                                        if (made) {
                                            made->isNew = true;
                                            // The base version is named on purpose: this class's
                                            // own openProject would make yet another copy of a
                                            // MINE record.
                                            HomeProjectSelector::openProject(made);
                                        }
                                    }
                                    project->release();
                                });
}
