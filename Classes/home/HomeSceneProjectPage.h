// HomeSceneProjectPage: the home page that lists the projects of named lists: a course's, a quest's, a
// sample set's (with the school and collaboration contents) or the shared works' featured and liked lists.
// Its kind says which; its scene name is the kind's ("HomeSceneCourseProject", "HomeSceneQuestProject",
// "HomeSceneSampleProject", "HomeSceneSharedProject"). The first name is the catalogue entry shown in the
// side panel: a course with its colour, its mascot and a badge of the stars collected, a quest with its
// star (or its picture), a sample set or school subject with its picture. Quiet means that its list loads
// without the loading dialog (the way back from the coding screen). Back stops the list and returns to
// the tab the entry belongs to (a course's and a sample's keep the list's scroll position); a shared
// page goes home. Owned by its engine scene; main thread only.
#pragma once
#include <string>
#include <vector>

#include "foundation/Settings.h"
#include "home/HomeTabProjectScene.h"

namespace engine {
class Node;
class Scene;
}

class HomeSceneProjectPage : public HomeTabProjectScene {
public:
    enum class Kind { Course, Quest, Sample, Shared };

    static engine::Scene* createScene(Kind kind, const std::vector<std::string>& selectors, bool quiet);

    bool init() override;
    const char* getSceneName() const override;
    // A new page with the same lists, loading loudly.
    void reloadScene() override;
    void goBack() override;
    Kind getKind() const { return _kind; }
    // The names of the lists it shows.
    const std::vector<std::string>& getSelectors() const { return _selectors; }
    bool isQuiet() const { return _quiet; }

    // The course badge (170 x 90): the course picture over its shadow, the count "earned/stars" with
    // "Collected", and the medal once every star is collected.
    static engine::Node* createCourseBadge(const Settings::Content& course, int32_t earned);
    // The star badge (170 x 90) of a quest without colour: the star, the last word of a title of several
    // words on it, and the medal once its stars (at least one) are collected.
    static engine::Node* createStarBadge(const Settings::Content& quest, int32_t earned);

private:
    HomeSceneProjectPage(Kind kind, const std::vector<std::string>& selectors, bool quiet);
    // The side panel of the entry: mascot and title card.
    void buildSidePanel(const Settings::Content& entry);

    Kind _kind;
    std::vector<std::string> _selectors;
    bool _quiet;
    Settings::Content _entry;   // the entry the page shows, as it was when the page was made
};
