// HomeProjectSelectorAssignment: the project list of the classroom assignments tab. A loud load asks the
// server for the user's assignments, has the project manager make their local projects and list them
// (only when the server answered: a failed fetch lists what the stored list holds, so no assignment is
// lost to an offline start), and then filters by title, sorts and pages that list itself. Each cell
// shows the work's picture, its name, the menu gear and a status button that turns the work in,
// reclaims it, or says it is completed. The header controls are made by the tab scene and only kept
// here; sort order, page and search live in the project manager's query, so they outlive the list.
// Owned by the content node it is added to; main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "home/HomeProjectSelector.h"
#include "store/KDProjectManager.h"

namespace engine {
class Label;
}
class KDInputBox;

class HomeProjectSelectorAssignment : public HomeProjectSelector {
public:
    // The cell's size, and the strip at the top that the header controls stand in.
    static const engine::Size CELL_SIZE;
    static constexpr float HEADER_HEIGHT = 50.0f;

    // Null when the grid cannot be made. Autoreleased.
    static HomeProjectSelectorAssignment* create(engine::Node* frameLayer, engine::Node* contentLayer,
                                                 const engine::Size& size);

    // The projects of the query's page: those whose name holds the title (byte-wise, case-sensitive; all
    // for an empty title), sorted by the query's order (1 newest id first, 2 by name, else as delivered),
    // cut into pages of `perPage`. The query takes the total of pages (0 when nothing passes) and its
    // current page, kept within 1..total.
    static std::vector<KDProjectRef*> selectPage(const std::vector<KDProjectRef*>& projects,
                                                 KDProjectManager::Query& query, const std::string& title,
                                                 int perPage);

    // Quiet: lists the stored "assignments" list; loud: fetches the assignments first.
    void startLoading(bool fromCache) override;
    // The page arrows' enabled states and the search box's text.
    void finishLoading() override;
    void addProjects(const std::vector<KDProjectRef*>& projects) override;
    engine::Node* createProjectCell(KDProjectRef* project) override;
    // Page size max(1, n), back to the first page of the first set.
    void setItemsPerPage(int n) override;
    // 100 below the grid once there is more than one row.
    float getFooterHeight() const override;
    void onResize(const engine::Size& size) override;

    // The header's actions; each lists the stored list again.
    void showNextPage();
    void showPreviousPage();
    void openSortMenu();
    // The sort order 1 (by date) or 2 (by name) from page 1; lists again on the next main-thread turn.
    void chooseSortOrder(int32_t order);

    // Set by the tab scene; children of the list.
    KDInputBox* searchBox = nullptr;
    KDButton* sortButton = nullptr;
    engine::Label* sortLabel = nullptr;   // the sort button's label
    KDButton* previousButton = nullptr;
    KDButton* nextButton = nullptr;
    // The loud load is running (from the busy indicator until it closes).
    bool fetching = false;

private:
    HomeProjectSelectorAssignment(engine::Node* frameLayer, engine::Node* contentLayer);
    // The fetch has ended: its assignments made into projects and listed, or the stored list when it failed.
    void onAssignmentsFetched(bool ok);
    void onAssignmentsListed(const std::vector<KDProjectRef*>& projects);
    // The loud load's end: the busy indicator closed and the header brought up to date.
    void endFetch();
    // The status button's action for the state the cell was built with.
    void onStatusTapped(KDProjectRef* project, bool canTurnIn, bool turnedIn);
};
