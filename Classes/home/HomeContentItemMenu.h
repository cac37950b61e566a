// HomeContentItemMenu: the menu a long press or a right click on a content card opens: "Complete" (every
// project of the content gets three stars; offered when the content has stars to earn and the user's
// level allows it) and "Restore" (the content's projects put back as installed, on the project store's
// worker). Both run behind the selector's busy indicator; when they end, the tab is rebuilt, or for
// "Restore" on a quest only the quest grid. Main thread only.
#pragma once
#include <functional>
#include <vector>

#include "foundation/Settings.h"
#include "ui/KDMenuItem.h"

class HomeSelector;
class KDButton;

class HomeContentItemMenu {
public:
    static constexpr int COMPLETE = 1303;
    static constexpr int RESTORE = 1310;

    // Who may complete: courses and quests from level 1 (teachers), samples and school subjects at level 2.
    enum class CardKind { Course, Quest, Sample, School };

    // The entries, in order: "Complete" when allowed, then "Restore".
    static std::vector<KDMenuItem> items(const Settings::Content& content, CardKind kind, int32_t userLevel);
    // Opens the menu for the card's content on the selector's frame layer; nothing while its list scrolls.
    // `reloadQuests` rebuilds a quest grid in place after "Restore" (empty for the other cards).
    static void open(HomeSelector* selector, KDButton* card, const Settings::Content& content, CardKind kind,
                     const std::function<void()>& reloadQuests = nullptr);
    // Makes the card's long press and right click open the menu.
    static void attach(KDButton* card, HomeSelector* selector, const Settings::Content& content, CardKind kind,
                       const std::function<void()>& reloadQuests = nullptr);
};
