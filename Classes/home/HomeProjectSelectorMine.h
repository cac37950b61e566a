// HomeProjectSelectorMine: the list of the user's own works ("projects"). In mode 0 (the "My stuff" tab) it
// has a header with the sort button, the title search and the page arrows, pages locally through the whole
// list, shows the first two works as large cards and the rest as small ones, each card with its status
// bar, counters and buttons. In mode 1 (the "New work" dialog) it picks the starter projects and opens a
// fresh copy of the chosen one. Sort order, page and search live in the project manager's query, so they
// outlive the list. Owned by the content node it is added to; main thread only.
#pragma once
#include <cstdint>
#include <map>

#include "engine/base/Size.h"
#include "home/HomeProjectSelector.h"

namespace engine {
class Label;
}
class KDInputBox;

class HomeProjectSelectorMine : public HomeProjectSelector {
public:
    static constexpr int MY_STUFF = 0;
    static constexpr int NEW_WORK = 1;
    // The plain starter, and the range of the starters the "New work" dialog offers.
    static constexpr int32_t PLAIN_STARTER_ID = 10000300;
    static constexpr int32_t LAST_STARTER_ID = 10000399;
    static bool isStarter(int32_t id) { return id >= PLAIN_STARTER_ID && id <= LAST_STARTER_ID; }
    // The card sizes before the status bar is added.
    static const engine::Size LARGE_CARD;
    static const engine::Size SMALL_CARD;
    // The header's height above the grid (mode 0).
    static constexpr float HEADER_HEIGHT = 50.0f;

    // Null when the grid cannot be made. Autoreleased.
    static HomeProjectSelectorMine* create(engine::Node* frameLayer, engine::Node* contentLayer, int mode,
                                           const engine::Size& size);

    // Page size max(1, n), back to the first page.
    void setItemsPerPage(int n) override;
    void layoutItem(engine::Node* item, int index) override;
    void onResize(const engine::Size& size) override;
    void saveScrollPosition() override;
    void finishLoading() override;
    // Filters, sorts and pages the whole list, then adds the cells of the current page.
    void addProjects(const std::vector<KDProjectRef*>& projects) override;
    engine::Node* createProjectCell(KDProjectRef* project) override;
    void openProject(KDProjectRef* project) override;

    // The page arrows' steps on the current query; each reloads from the cache.
    void showPreviousPage();
    void showNextPage();
    // The sort order 1 (by date) or 2 (by name) and back to page 1; reloads from the cache on the next turn.
    void chooseSortOrder(int32_t order);

    // Whether the work may be shared now (the share button's state and the counters' light).
    static bool isShareable(KDProjectRef* project);
    // What a Student's work lacks before it may be shared, the first failed check in this order: a
    // title of its own, a sprite's program that runs, (in the program's own app space) a program doing
    // more than playing sounds, talking and waiting, enough change from the work it was remixed from,
    // and the rules lesson completed (when it can be had). Counts and keeps the work's runnable programs
    // on first use.
    enum ShareCheck { SHARE_READY, CHANGE_TITLE, RUN_A_SPRITE, CHANGE_MORE, LEARN_RULES };
    ShareCheck checkShareReadiness(KDProjectRef* project);
    // The share button: a work not shared goes to the share dialog (a Student's after the checks, the
    // first failed one showing its hint instead), a shared one to the unshare question.
    void onShareButton(KDProjectRef* project);
    // The card of the project at the nominal size.
    engine::Node* buildCell(KDProjectRef* project, const engine::Size& size);
    void clearAnalysisTargets();
    // The statistics refresh of a load from the server: asks for what changed on the shared works, applies
    // it to the analysis targets and stores it; the loading run ends (the base's finishLoading) once it
    // has completed, whatever happened.
    void refreshStatistics();
    // A reply of the statistics request applied to the analysis targets, whose cards are redrawn, after its
    // "last_updated" was kept for the next request; the records updated, in the reply's order.
    std::vector<KDProjectRef*> applyStatistics(const std::string& body);

    int newWorkMode = MY_STUFF;
    KDInputBox* searchBox = nullptr;
    std::map<int32_t, KDProjectRef*> analysisTargets;   // each retained
    KDButton* previousPageButton = nullptr;
    KDButton* nextPageButton = nullptr;
    KDButton* sortButton = nullptr;
    engine::Label* sortLabel = nullptr;

private:
    HomeProjectSelectorMine(engine::Node* frameLayer, engine::Node* contentLayer, int mode);
    ~HomeProjectSelectorMine() override;
    void buildHeader();
    void openSortMenu();
    // Moves the header's widgets to the top of the height.
    void placeHeader(float height);
    // Rebuilds a cell's content at the size when its card has the other size.
    void fitCell(engine::Node* item, const engine::Size& size);
    void showOriginalMenu(KDProjectRef* project);
};
