/*
 * Shows a user's assignment projects as a paged grid, filled from the server or from the stored
 * list. A loud load is a chain: startLoading raises the busy indicator and fetches,
 * onAssignmentsFetched has the project manager sync, onAssignmentsListed adds the cells, and
 * endFetch lowers the indicator and refreshes the header. Without a user or a good answer the
 * chain ends early and a quiet load takes over. The manager's query is the shared state: the
 * header's actions change it and list again, and selectPage reads it and writes back page and
 * totals.
 */
#include "home/HomeProjectSelectorAssignment.h"

#include <algorithm>

#include "engine/2d/Label.h"
#include "engine/2d/Sprite.h"
#include "engine/ui/Scale9Sprite.h"
#include "foundation/I18N.h"
#include "foundation/KDFileUtils.h"
#include "foundation/KDGlobals.h"
#include "foundation/KDLog.h"
#include "services/KDSession.h"
#include "services/KDUser.h"
#include "store/KDProjectPaths.h"
#include "store/KDProjectRef.h"
#include "ui/KDButton.h"
#include "ui/KDInputBox.h"
#include "ui/KDLabelFactory.h"
#include "ui/KDScaleFactors.h"
#include "ui/KDScrollingLayer.h"
#include "ui/KDSoundEffects.h"
#include "ui/KDSpriteUtils.h"

using engine::Size;
using engine::Vec2;

const Size HomeProjectSelectorAssignment::CELL_SIZE(170, 188);

namespace {

const engine::Color3B ink(30, 40, 34);
const engine::Color3B green(2, 182, 135);

}  // namespace

HomeProjectSelectorAssignment::HomeProjectSelectorAssignment(engine::Node* frameLayer, engine::Node* contentLayer)
    : HomeProjectSelector(frameLayer, contentLayer) {
    itemsPerPage = 100;
}

HomeProjectSelectorAssignment* HomeProjectSelectorAssignment::create(engine::Node* frameLayer,
                                                                     engine::Node* contentLayer, const Size& size) {
    auto* list = new HomeProjectSelectorAssignment(frameLayer, contentLayer);
    // The scroll layer is touched only after this succeeds. On failure the list is not yet
    // autoreleased, so it is deleted directly.
    if (!list->initWithNames(size, {assignmentsKind})) {
        delete list;
        return nullptr;
    }
    list->scrollLayer->setContentSize(Size(size.width, size.height - HEADER_HEIGHT));
    // The container's origin lies on the top edge of the scroll area: a height of 600 gives 550.
    // onResize repeats this sum, so the two must change together.
    list->scrollLayer->container->setPosition(0, size.height - HEADER_HEIGHT);
    list->autorelease();
    return list;
}

std::vector<KDProjectRef*> HomeProjectSelectorAssignment::selectPage(const std::vector<KDProjectRef*>& projects,
                                                                     KDProjectManager::Query& query,
                                                                     const std::string& title, int perPage) {
    std::vector<KDProjectRef*> passed;
    for (KDProjectRef* project : projects) {
        if (project && (title.empty() || project->getName().find(title) != std::string::npos)) passed.push_back(project);
    }
    if (query.sortOrder == 1) {
        // The sort is stable, so projects that compare equal keep the order they were delivered
        // in, and paging does not shuffle them between loads.
        std::stable_sort(passed.begin(), passed.end(), [](KDProjectRef* a, KDProjectRef* b) { return a->id > b->id; });
    } else if (query.sortOrder == 2) {
        std::stable_sort(passed.begin(), passed.end(),
                         [](KDProjectRef* a, KDProjectRef* b) { return a->getName() < b->getName(); });
    }
    const int count = static_cast<int>(passed.size());
    const int size = std::max(1, perPage);
    // Rounds up: 201 projects at 100 a page make 3 pages, and 0 projects make 0.
    const int pages = (count + size - 1) / size;
    // The query keeps separate page counters for two sets; any reviewIndex other than 1 counts as
    // set 0.
    const int set = query.reviewIndex == 1 ? 1 : 0;
    query.totalPages[set] = pages;
    // The lower bound is applied last on purpose: with 0 pages the inner min gives 0, and max
    // lifts it to 1. A current page of 5 out of 3 becomes 3.
    const int page = std::max(1, std::min(query.currentPage[set], pages));
    query.currentPage[set] = page;
    const int first = (page - 1) * size;
    const int end = std::min(count, page * size);
    // With 250 projects at 100 a page, page 3 runs from 200 to 250. Only an empty list ends here,
    // with both bounds at 0.
    if (first >= end) return {};
    return std::vector<KDProjectRef*>(passed.begin() + first, passed.begin() + end);
}

void HomeProjectSelectorAssignment::startLoading(bool fromCache) {
    if (fromCache) {
        HomeProjectSelector::startLoading(true);
        return;
    }
    // Only the loud load is held back by this test. fetching stays true until endFetch, so two
    // fetches cannot overlap.
    if (stopped || !selectorStack.empty() || fetching) {
        KDLog("%s: busy", "HomeProjectSelectorAssignment::startLoading");
        return;
    }
    clearScrollPosition();
    if (!showBusy(translate("Loading"))) return;
    // Set only once the busy indicator is up. Set earlier, it would stay true after the return
    // above and every later loud load would be refused.
    fetching = true;
    scrollLayer->reset();
    removeAllCells();
    KDUser* user = KDSession::get().getCurrentUser();
    if (!user) {
        // No user is handled like a failed fetch, which also lowers the indicator raised above.
        onAssignmentsFetched(false);
        return;
    }
    const uint64_t serial = serialNumber();
    user->fetchAssignments([this, serial](bool ok, const std::string&) {
        // The answer may come after the list has gone, so the serial is checked before any member
        // is used.
        if (isAlive(serial)) onAssignmentsFetched(ok);
    });
}

void HomeProjectSelectorAssignment::onAssignmentsFetched(bool ok) {
    if (stopped) return;
    if (!ok || !projectManager) {
        // Nothing is made from a fetch that did not arrive: the stored list stays, and so does the
        // classroom's stored update time, so the next visit asks the server again.
        KDLog("HomeProjectSelectorAssignment: the assignments could not be fetched; the stored list is shown");
        // The fetch is ended first, so that finishLoading resets useCache before the quiet run
        // starts and not during it.
        endFetch();
        HomeProjectSelector::startLoading(true);
        return;
    }
    projectManager->setSelector(assignmentsKind);
    const uint64_t serial = serialNumber();
    // The sync's result code is not looked at: whatever projects it delivers are listed, and an
    // empty list still goes on to end the fetch.
    projectManager->syncAssignmentProjects(
        [this, serial](KDProjectManager::Result, const std::vector<KDProjectRef*>& projects) {
            if (isAlive(serial)) onAssignmentsListed(projects);
        });
}

void HomeProjectSelectorAssignment::onAssignmentsListed(const std::vector<KDProjectRef*>& projects) {
    if (stopped) return;
    addProjects(projects);
    // fetching stays true until this posted turn runs, so a loud load asked for in between is
    // still refused.
    postToMainThread([this] { endFetch(); });
}

void HomeProjectSelectorAssignment::endFetch() {
    fetching = false;
    hideBusy();
    finishLoading();
}

void HomeProjectSelectorAssignment::addProjects(const std::vector<KDProjectRef*>& projects) {
    if (projects.empty() || !projectManager) return;
    KDProjectManager::Query& query = projectManager->currentQuery();
    // Filters, sorts and cuts the whole delivered list. When no name holds the title the base
    // class is not called, but the query has already taken its total of 0.
    const std::vector<KDProjectRef*> page =
        selectPage(projects, query, projectManager->getSearchTitle(), itemsPerPage);
    if (!page.empty()) HomeProjectSelector::addProjects(page);
}

void HomeProjectSelectorAssignment::finishLoading() {
    // A quiet run ends here; the loud one closes its busy indicator itself.
    useCache = false;
    if (!projectManager) return;
    // The header controls are set from outside after create, so each may still be null here.
    if (previousButton) previousButton->setEnabled(projectManager->hasPreviousPage());
    if (nextButton) nextButton->setEnabled(projectManager->hasNextPage());
    if (searchBox) searchBox->setText(projectManager->getSearchTitle());
}

engine::Node* HomeProjectSelectorAssignment::createProjectCell(KDProjectRef* project) {
    if (!project) return nullptr;
    const float w = CELL_SIZE.width;
    const float h = CELL_SIZE.height;
    engine::Node* cell = engine::Node::create();
    cell->setContentSize(CELL_SIZE);
    cell->setCascadeOpacityEnabled(true);
    if (engine::ui::Scale9Sprite* frame = createScale9Sprite("kuvo_frame_project.png")) {
        const float s = KDScaleFactors::resourceScaleFactor();
        // The frame is laid out s times too large and scaled back by 1/s, so it measures 166 x 184
        // in the cell whatever the resource scale. With s = 2 it is 332 x 368 at scale 0.5.
        frame->setContentSize(Size(w - 4, h - 4) * s);
        frame->setScale(1.0f / s);
        frame->setPosition(w / 2, h / 2 - 2);
        cell->addChild(frame);
    }
    const std::string thumbnail =
        KDProjectPaths::getThumbnailPath(KDProjectPaths::getProjectDirectory(project->id, project->getSelectorName()));
    if (!thumbnail.empty() && KDFileUtils::isFileExist(thumbnail)) {
        if (engine::Sprite* picture = engine::Sprite::create(thumbnail)) {
            const Size& size = picture->getContentSize();
            // Fits the picture to the cell's width and lets the height follow: 340 wide gives 0.5.
            // The test keeps a zero width out of the division.
            if (size.width > 0) picture->setScale(w / size.width);
            picture->setAnchorPoint(Vec2::ANCHOR_MIDDLE_TOP);
            picture->setPosition(w / 2, h);
            picture->setName("thumbnail");
            cell->addChild(picture);
        }
    }

    const bool canTurnIn = project->canTurnIn();
    const bool turnedIn = project->isTurnedIn();
    // canTurnIn is asked first, so it wins when both flags are set. The button's name below
    // follows the same order.
    const char* text = canTurnIn ? "Turn in" : turnedIn ? "Reclaim" : "Completed";
    const float rowWidth = 150;
    KDButton* status = KDButton::createRoundedButton(Size(rowWidth >= 200 ? 130 : 110, 28 * 1.2f), "", 14,
                                                     translate(text), canTurnIn ? green : engine::Color3B::WHITE,
                                                     canTurnIn ? engine::Color3B::WHITE : green);
    if (status) {
        // What window scripts press it by: the action it stands for.
        status->setName(canTurnIn ? "turnIn" : turnedIn ? "reclaim" : "completed");
        engine::Node* row = engine::Node::create();
        row->setContentSize(Size(rowWidth, 28));
        row->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
        row->setIgnoreAnchorPointForPosition(false);
        row->setPosition(w / 2, 28.0f / 2 + 10 - 2);
        status->setPosition(status->getContentSize().width / 2, 14);
        const bool active = canTurnIn || turnedIn;
        status->setEnabled(active);
        project->retain();
        // All copies of the tap callback share this one reference, and the record is released when
        // the last copy goes. The retain above is its counterpart.
        std::shared_ptr<KDProjectRef> held(project, [](KDProjectRef* record) { record->release(); });
        // Both flags are captured as they were when the cell was built, so a tap does what the
        // label says even if the record has changed since.
        status->tapCallback = [this, held, canTurnIn, turnedIn](KDButton*) {
            onStatusTapped(held.get(), canTurnIn, turnedIn);
        };
        row->addChild(status);
        cell->addChild(row);
    }
    if (engine::Label* name = fitLabelToWidth(project->getName(), 14, w - 40)) {
        name->setColor(ink);
        name->setAnchorPoint(Vec2::ANCHOR_MIDDLE_LEFT);
        name->setPosition(10, 28 + 10 + 12);
        cell->addChild(name);
    }
    if (engine::Sprite* gear = createSprite("project_icon_settings.png")) {
        gear->setScale(22.0f / gear->getContentSize().width);
        KDButton* menu = KDButton::createAnchored(gear, Vec2::ANCHOR_MIDDLE);
        menu->setName("projectMenu");
        // Centre at 154, 72: 16 in from the right edge and 22 above the name's line.
        menu->setPosition(w - 11 - 5, 28 + 10 + 12 + 22);
        menu->hitMargin = 10;
        menu->setUserObject(project);
        // The project is read back from the button's user object, and a tap does nothing if that
        // is not a project.
        menu->tapCallback = [this](KDButton* button) {
            if (auto* owner = dynamic_cast<KDProjectRef*>(button->getUserObject())) showProjectMenu(owner);
        };
        cell->addChild(menu);
    }
    return cell;
}

void HomeProjectSelectorAssignment::onStatusTapped(KDProjectRef* project, bool canTurnIn, bool turnedIn) {
    if (stopped || !project) return;
    if (canTurnIn) {
        turnInProject(project);
    } else if (turnedIn) {
        reclaimProject(project);
    }
}

void HomeProjectSelectorAssignment::setItemsPerPage(int n) {
    itemsPerPage = std::max(1, n);
    if (!projectManager) return;
    KDProjectManager::Query& query = projectManager->currentQuery();
    // A page number counted in the old page size would point at other projects, so paging starts
    // over. The caller has to start the load itself.
    query.reviewIndex = 0;
    query.currentPage[0] = 1;
}

float HomeProjectSelectorAssignment::getFooterHeight() const {
    return static_cast<int>(cells.size()) > columns ? 100.0f : 0.0f;
}

void HomeProjectSelectorAssignment::onResize(const Size& size) {
    HomeSelector::onResize(size);
    scrollLayer->setContentSize(Size(size.width, size.height - HEADER_HEIGHT));
    // Read after the base class has handled the new size; scrolling is allowed only when the
    // content is taller than the area below the header.
    scrollLayer->scrollsVertically = scrollLayer->contentBounds.size.height > size.height - HEADER_HEIGHT;
    scrollLayer->container->setPosition(0, size.height - HEADER_HEIGHT);
    for (engine::Node* control : std::initializer_list<engine::Node*>{sortButton, searchBox, previousButton, nextButton}) {
        // Keeps 10 above each control: a control 30 tall in a height of 600 is centred at 575.
        if (control) control->setPositionY(size.height - control->getContentSize().height / 2 - 10);
    }
}

void HomeProjectSelectorAssignment::showNextPage() {
    if (!projectManager) return;
    KDProjectManager::Query& query = projectManager->currentQuery();
    const int set = query.reviewIndex == 1 ? 1 : 0;
    if (query.currentPage[set] < query.totalPages[set]) {
        ++query.currentPage[set];
    } else if (set == 0) {
        query.reviewIndex = 1;
        query.currentPage[1] = 1;
    }
    startLoading(true);
}

void HomeProjectSelectorAssignment::showPreviousPage() {
    if (!projectManager) return;
    KDProjectManager::Query& query = projectManager->currentQuery();
    const int set = query.reviewIndex == 1 ? 1 : 0;
    if (query.currentPage[set] >= 2) {
        --query.currentPage[set];
    } else if (set == 1) {
        query.reviewIndex = 0;
        // Going back from page 1 of set 1 lands on the last page of set 0. Its total may be 0,
        // hence the lower bound of 1.
        query.currentPage[0] = std::max(1, query.totalPages[0]);
    }
    startLoading(true);
}

void HomeProjectSelectorAssignment::openSortMenu() {
    showSortMenu(sortLabel, [this](int32_t order) { chooseSortOrder(order); });
}

void HomeProjectSelectorAssignment::chooseSortOrder(int32_t order) {
    if (!projectManager) return;
    KDProjectManager::Query& query = projectManager->currentQuery();
    query.sortOrder = order;
    // Only the set being shown goes back to page 1; the other set keeps its page.
    query.currentPage[query.reviewIndex == 1 ? 1 : 0] = 1;
    postToMainThread([this] { startLoading(true); });
}
