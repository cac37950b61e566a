// HomeProjectSelectorRecommend: the small list of the home screen's "Recommended" dialog. At creation it
// picks the content lists the user has not finished (fewer stars earned than the list's "stars") that the
// days of use have unlocked, loads them in catalogue order and keeps at most three of their unstarred,
// recommended projects; when none qualifies it shows the two built-in projects. Each cell has a banner
// naming the content's kind. Opening a "New work" template opens a fresh copy and stars the template.
// Owned by the dialog's content panel; main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "home/HomeProjectSelector.h"

class HomeProjectSelectorRecommend : public HomeProjectSelector {
public:
    // The built-in projects shown when nothing qualifies, in this order.
    static constexpr int32_t FALLBACK_FIRST_ID = 10000302;
    static constexpr int32_t FALLBACK_SECOND_ID = 10000300;
    static constexpr size_t MAX_CELLS = 3;

    // Null when the grid cannot be made. Autoreleased.
    static HomeProjectSelectorRecommend* create(engine::Node* frameLayer, engine::Node* contentLayer,
                                                const engine::Size& size);

    // Whole days between two local dates given as YYYYMMDD; 0 when the first is not a date above 0.
    static int32_t daysBetween(int32_t firstDay, int32_t today);
    // The banner text (a message id) of a content kind.
    static const char* categoryText(int32_t kind);

    void saveScrollPosition() override;
    bool acceptProject(KDProjectRef* project) override;
    void finishLoading() override;
    engine::Node* createProjectCell(KDProjectRef* project) override;
    void openProject(KDProjectRef* project) override;

private:
    HomeProjectSelectorRecommend(engine::Node* frameLayer, engine::Node* contentLayer);
    ~HomeProjectSelectorRecommend() override;
};
