// HomeContentCard: the cards of the content tabs (courses, quests, samples, school subjects): a coloured
// top band with the content's title over a white panel with its picture and how far the user has got
// (stars collected, a medal when all are), and the rules they share: the colour of a colour name, the
// title colour on a band, the stars a user has earned in a content, whether it is completed, which
// dependency locks a quest. A card is a KDButton named "content:" + the content's name, which window
// scripts press it by; a tap opens the content's page through HomeContentCard::openOnTap. Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "engine/base/Color3B.h"
#include "foundation/Settings.h"

#include "engine/base/Vec2.h"

namespace engine {
class Node;
class Scene;
class Sprite;
}
class HomeSelector;
class KDButton;

class HomeContentCard {
public:
    static constexpr int64_t LONG_PRESS_MILLIS = 1500;

    // The named colour of the catalogue's colour table; white for a name not in it.
    static engine::Color3B namedColor(const std::string& name);
    // The title's colour on a band of the colour: dark (82,91,91) when every component is above 200.
    static engine::Color3B titleColorOn(const engine::Color3B& band);
    // The stars the current user has earned in the content's projects; 0 without a user.
    static int32_t starsEarned(const std::string& contentName);
    // Completed: the content has stars to earn and the user has earned at least that many.
    static bool isCompleted(const Settings::Content& content, int32_t earned);
    // The first dependency with fewer stars earned than it asks, which locks the quest for a student;
    // empty when none does or the level is above 0.
    static std::string lockingDependency(const Settings::Content& quest, int32_t userLevel,
                                         const std::function<int32_t(const std::string&)>& earnedIn);

    // The course card (170 x 150): band in the course colour, its picture, the face, the count and the medal.
    static KDButton* createCourseCard(const Settings::Content& content, int32_t earned);
    // The quest card (170 x 170): the star with its number, or the picture of an advanced quest, or the
    // lock (darkened, disabled) when `locked`.
    static KDButton* createQuestCard(const Settings::Content& content, int number, int32_t earned, bool locked);
    // The sample card (170 x 150): the picture when the sheet has it, the medal when completed, the
    // special-content badge when special.
    static KDButton* createSampleCard(const std::string& name, const std::string& title, const std::string& iconFrame,
                                      bool completed, bool special);

    // A sprite of the sheet scaled uniformly to the height (or the width when `byWidth`); null when the
    // sheet lacks it.
    static engine::Sprite* scaledSprite(const std::string& frame, float extent, bool byWidth);
    // The medal, 24 wide, centred at the point and named "medal".
    static void addMedal(engine::Node* node, const engine::Vec2& centre);

    // Makes a tap on the card open the scene that `open` makes, replacing the running scene on the next
    // main-thread turn; a tap while the selector's list scrolls (then or when it runs) does nothing.
    // `before` runs first when set.
    static void openOnTap(KDButton* card, HomeSelector* selector, const std::function<engine::Scene*()>& open,
                          const std::function<void()>& before = nullptr);
};
