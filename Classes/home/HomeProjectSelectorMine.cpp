/*
 * Shows projects in one of two ways, chosen by newWorkMode: in MY_STUFF the user's local works
 * with sorting, title search and pages, otherwise a set of starters that are copied on opening.
 * addProjects filters, sorts and cuts the incoming refs to one page before the base class gets
 * them; createProjectCell and layoutItem then build and place the cards. In MY_STUFF the first two
 * cards are large and push the rest of the grid down. The header's controls change the manager's
 * current query and load again, and finishLoading brings the header into line with the result.
 */
#include "home/HomeProjectSelectorMine.h"

#include <algorithm>

#include "engine/2d/Label.h"
#include "engine/2d/Sprite.h"
#include "engine/ui/Scale9Sprite.h"
#include "foundation/I18N.h"
#include "foundation/KDTimeUtils.h"
#include "services/KDSession.h"
#include "services/KDUser.h"
#include "store/KDProjectManager.h"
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

// createProjectCell and fitCell tell the two kinds apart by a width above 200, so the large width
// must stay above that value and the small one must not pass it.
const Size HomeProjectSelectorMine::LARGE_CARD(260, 234);
const Size HomeProjectSelectorMine::SMALL_CARD(170, 170);

namespace {

constexpr int headerZ = 101;
// The large cards take the first row; every small card lies this much lower than the plain grid puts it.
constexpr float largeRowExtra = 234.0f - 170.0f;

}  // namespace

HomeProjectSelectorMine::HomeProjectSelectorMine(engine::Node* frameLayer, engine::Node* contentLayer, int mode)
    : HomeProjectSelector(frameLayer, contentLayer), newWorkMode(mode) {
    itemsPerPage = 100;
}

HomeProjectSelectorMine::~HomeProjectSelectorMine() {
    clearAnalysisTargets();
    stop();
}

// Returns an autoreleased list, or null after deleting it if the names could not be set up.
// MY_STUFF gets the header and the user's page size, or 100 without a user. The other modes have
// no search box, so they clear the search title held by the manager.
HomeProjectSelectorMine* HomeProjectSelectorMine::create(engine::Node* frameLayer, engine::Node* contentLayer,
                                                         int mode, const Size& size) {
    auto* list = new HomeProjectSelectorMine(frameLayer, contentLayer, mode);
    if (!list->initWithNames(size, {"projects"})) {
        delete list;
        return nullptr;
    }
    if (mode != MY_STUFF) {
        if (list->projectManager) {
            list->projectManager->setSelector("projects");
            list->projectManager->setSearchTitle("");
        }
    } else {
        list->buildHeader();
        KDUser* user = KDSession::get().getCurrentUser();
        list->setItemsPerPage(user ? user->perPageMyWorks : 100);
    }
    list->autorelease();
    return list;
}

void HomeProjectSelectorMine::buildHeader() {
    const Size& size = getContentSize();
    const float top = size.height - 30;
    scrollLayer->setContentSize(Size(size.width, size.height - HEADER_HEIGHT));
    // The container's origin sits at the top edge of the shortened layer, so cards lie at negative
    // heights, such as the -140 in layoutItem.
    scrollLayer->container->setPosition(0, size.height - HEADER_HEIGHT);

    sortButton = createSortButton(sortLabel, [this] { openSortMenu(); });
    sortButton->setPosition(165, top);
    addChild(sortButton, headerZ);

    searchBox = createTitleSearchBox();
    // The search box is the one header control that may be missing, so later uses test it too.
    if (searchBox) {
        searchBox->setPosition(size.width - 65, top);
        addChild(searchBox, headerZ);
    }

    previousPageButton = createPageButton(Size(40, 40), false);
    previousPageButton->setName("previousPage");   // what window scripts press it by
    previousPageButton->setPosition(35, top);
    previousPageButton->tapCallback = [this](KDButton*) { showPreviousPage(); };
    addChild(previousPageButton, headerZ);
    nextPageButton = createPageButton(Size(40, 40), true);
    nextPageButton->setName("nextPage");
    nextPageButton->setPosition(size.width - 35, top);
    nextPageButton->tapCallback = [this](KDButton*) { showNextPage(); };
    addChild(nextPageButton, headerZ);
}

// At least 1, because addProjects divides by it. The query returns to its first set and page,
// since an old page number would point at different works under a new page size.
void HomeProjectSelectorMine::setItemsPerPage(int n) {
    itemsPerPage = std::max(1, n);
    if (!projectManager) return;
    KDProjectManager::Query& query = projectManager->currentQuery();
    query.reviewIndex = 0;
    query.currentPage[0] = 1;
}

void HomeProjectSelectorMine::openSortMenu() {
    showSortMenu(sortLabel, [this](int32_t order) { chooseSortOrder(order); });
}

void HomeProjectSelectorMine::chooseSortOrder(int32_t order) {
    if (!projectManager) return;
    KDProjectManager::Query& query = projectManager->currentQuery();
    query.sortOrder = order;
    // Under another order the current page would hold other works, so the list starts again from
    // page 1.
    query.currentPage[query.reviewIndex] = 1;
    postToMainThread([this] { startLoading(true); });
}

void HomeProjectSelectorMine::showPreviousPage() {
    if (!projectManager) return;
    projectManager->goToPreviousPage();
    startLoading(true);
}

void HomeProjectSelectorMine::showNextPage() {
    if (!projectManager) return;
    projectManager->goToNextPage();
    startLoading(true);
}

// Gives back the one reference that each slot holds; the map must not be emptied without this.
void HomeProjectSelectorMine::clearAnalysisTargets() {
    for (auto& entry : analysisTargets) entry.second->release();
    analysisTargets.clear();
}

// Filters the whole list before paging, so the page total counts only the works that can be shown.
void HomeProjectSelectorMine::addProjects(const std::vector<KDProjectRef*>& projects) {
    if (projects.empty() || !projectManager) return;
    clearAnalysisTargets();
    const std::string search = projectManager->getSearchTitle();
    const int64_t now = currentTimeSeconds();
    std::vector<KDProjectRef*> passed;
    for (KDProjectRef* project : projects) {
        if (!project) continue;
        if (newWorkMode == MY_STUFF) {
            // Chosen before the local and search tests below, so the statistics also cover works
            // that this page does not show.
            if (project->sharedProjectId > KDProjectRef::SHARED_ID_BASE || project->reviewStatus != -1) {
                project->retain();
                // emplace leaves an existing entry alone. For a repeated id the older ref is
                // released and the newer one takes its slot, so each slot keeps exactly one
                // reference.
                auto [slot, added] = analysisTargets.emplace(project->id, project);
                if (!added) {
                    slot->second->release();
                    slot->second = project;
                }
            }
            if (!KDProjectManager::isLocalProjectId(project->id)) continue;
            // The search text may stand anywhere in the name, but upper and lower case must match.
            if (!search.empty() && project->getName().find(search) == std::string::npos) continue;
        } else {
            if (project->id < PLAIN_STARTER_ID || project->id > LAST_STARTER_ID || project->getName().empty()) continue;
            // Two zeros mean no time limit. Otherwise the present time must lie between startAt
            // and endAt, both included.
            if ((project->startAt != 0 || project->endAt != 0) && (now < project->startAt || now > project->endAt)) {
                continue;
            }
        }
        passed.push_back(project);
    }

    KDProjectManager::Query& query = projectManager->currentQuery();
    // Order 1 puts the highest id first and order 2 sorts by name, with capitals before small
    // letters, so "Zoo" precedes "apple". Other values keep the incoming order, and the stable
    // sort does so for equal names.
    if (query.sortOrder == 1) {
        std::stable_sort(passed.begin(), passed.end(),
                         [](KDProjectRef* a, KDProjectRef* b) { return a->id > b->id; });
    } else if (query.sortOrder == 2) {
        std::stable_sort(passed.begin(), passed.end(),
                         [](KDProjectRef* a, KDProjectRef* b) { return a->getName() < b->getName(); });
    }

    const int count = static_cast<int>(passed.size());
    const int perPage = std::max(1, itemsPerPage);
    // Rounds up: 205 works at 100 a page give (205 + 99) / 100 = 3 pages.
    const int pages = (count + perPage - 1) / perPage;
    const int set = query.reviewIndex;
    query.totalPages[set] = pages;
    // Brings a page past the end back to the last one, for example 5 to 3. With no works there are
    // 0 pages, and the outer max still gives page 1.
    const int page = std::max(1, std::min(query.currentPage[set], pages));
    query.currentPage[set] = page;
    // On page 3 of those 205 works the range runs from 200 up to, but not including, 205.
    const int first = (page - 1) * perPage;
    const int end = std::min(count, page * perPage);
    if (first >= end) return;
    HomeProjectSelector::addProjects(std::vector<KDProjectRef*>(passed.begin() + first, passed.begin() + end));
}

// A cell that is rebuilt keeps the size it has, because its place in the list is not known here. A
// new one is large only while fewer than two items exist.
engine::Node* HomeProjectSelectorMine::createProjectCell(KDProjectRef* project) {
    if (newWorkMode != MY_STUFF) return buildCell(project, SMALL_CARD);
    auto existing = cells.find(project);
    if (existing != cells.end() && existing->second->getContent()) {
        const bool large = existing->second->getContent()->getContentSize().width > 200;
        return buildCell(project, large ? LARGE_CARD : SMALL_CARD);
    }
    return buildCell(project, items.size() < 2 ? LARGE_CARD : SMALL_CARD);
}

// Swaps the card inside the button when an item has moved between the large row and the small
// grid. The button itself stays, and a card of the right kind is not built again.
void HomeProjectSelectorMine::fitCell(engine::Node* item, const Size& size) {
    auto* cell = dynamic_cast<KDButton*>(item);
    if (!cell || !cell->getContent()) return;
    const bool large = cell->getContent()->getContentSize().width > 200;
    if (large == (size.width > 200)) return;
    auto* project = dynamic_cast<KDProjectRef*>(cell->getUserObject());
    if (engine::Node* card = project ? buildCell(project, size) : nullptr) cell->setContent(card);
}

void HomeProjectSelectorMine::layoutItem(engine::Node* item, int index) {
    if (newWorkMode != MY_STUFF) {
        HomeSelector::layoutItem(item, index);
        return;
    }
    if (index < 2) {
        fitCell(item, LARGE_CARD);
        const float width = getContentSize().width;
        // The space that the small cards leave over is shared out between and beside them. At a
        // width of 600 with 3 columns it is (600 - 510) / 4 = 22.5, which puts the large cards'
        // centres at 152.5 and 447.5.
        const float gap = (width - columns * SMALL_CARD.width) / (columns + 1);
        const float halfLarge = LARGE_CARD.width / 2;
        item->setPosition(index == 0 ? gap + halfLarge : width - gap - halfLarge, -140);
        setScrollContentHeight(140);
        if (!item->getParent()) scrollLayer->container->addChild(item);
        return;
    }
    fitCell(item, SMALL_CARD);
    // The two large cards use up three places of the grid, so item 2 takes place 3, which starts
    // the second row when there are three columns. It then moves down by 234 - 170 = 64, the extra
    // height of the large row.
    HomeSelector::layoutItem(item, index + 1);
    item->setPositionY(item->getPositionY() - largeRowExtra);
    setScrollContentHeight(scrollLayer->contentBounds.size.height + largeRowExtra);
}

// Leaves 10 above each control. For a button 40 high this gives height - 30, the same as in
// buildHeader. Controls that were not created are skipped.
void HomeProjectSelectorMine::placeHeader(float height) {
    for (engine::Node* widget : std::initializer_list<engine::Node*>{sortButton, searchBox, previousPageButton, nextPageButton}) {
        if (widget) widget->setPositionY(height - widget->getContentSize().height / 2 - 10);
    }
}

void HomeProjectSelectorMine::onResize(const Size& size) {
    HomeSelector::onResize(size);
    if (newWorkMode != MY_STUFF) return;
    // The layer has to be shortened again for the header after the base class has handled the new
    // size.
    scrollLayer->setContentSize(Size(size.width, size.height - HEADER_HEIGHT));
    setScrollContentHeight(scrollLayer->contentBounds.size.height);
    placeHeader(size.height);
}

// Only MY_STUFF remembers where it was scrolled to; the other modes drop the position.
void HomeProjectSelectorMine::saveScrollPosition() {
    if (newWorkMode == MY_STUFF) {
        HomeProjectSelector::saveScrollPosition();
    } else {
        clearScrollPosition();
    }
}

void HomeProjectSelectorMine::finishLoading() {
    if (newWorkMode == MY_STUFF) {
        if (projectManager) {
            if (previousPageButton) previousPageButton->setEnabled(projectManager->hasPreviousPage());
            if (nextPageButton) nextPageButton->setEnabled(projectManager->hasNextPage());
            if (searchBox) searchBox->setText(projectManager->getSearchTitle());
            KDUser* user = KDSession::get().getCurrentUser();
            // Statistics are fetched only for a signed-in user and a load that did not use the
            // cache. On this path the base class's finishLoading is not called here.
            if (!analysisTargets.empty() && user && user->signedIn && !useCache) {
                refreshStatistics();
                return;
            }
        }
    } else if (items.size() < 3 && projectManager) {
        // The plain starter always among the first cards, but never twice.
        const bool shown = std::any_of(cells.begin(), cells.end(), [](const auto& cell) {
            return cell.first->id == PLAIN_STARTER_ID;
        });
        if (!shown) addProjectCell(projectManager->findProjectRef(PLAIN_STARTER_ID));
    }
    HomeProjectSelector::finishLoading();
}

// Opens the user's own and new projects directly. A starter is copied first and the copy is
// opened, so the starter itself stays as it was.
void HomeProjectSelectorMine::openProject(KDProjectRef* project) {
    if (stopped || !project) return;
    if (newWorkMode == MY_STUFF || project->isNew || !projectManager) {
        HomeProjectSelector::openProject(project);
        return;
    }
    // The plain starter's copy is given an empty name, while the others pass their own name on.
    const std::string name = project->id == PLAIN_STARTER_ID ? std::string() : project->getName();
    // Taken from the starter now, with 1 when it has no content, because the callback sees only
    // the copy.
    const int32_t lesson = project->content ? project->content->lesson : 1;
    projectManager->copyProject(project, name,
                                [this, lesson](KDProjectManager::Result, const std::string&, KDProjectRef* made) {
                                    if (stopped || !made) return;
                                    // The marks are set before opening, so the base class's
                                    // openProject already finds them on the copy.
                                    made->isNew = true;
                                    made->neverSaved = true;
                                    made->lesson = lesson;
                                    HomeProjectSelector::openProject(made);
                                });
}
