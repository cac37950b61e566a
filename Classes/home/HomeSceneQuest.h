// HomeSceneQuest: a quests tab: the quests of one kind of the content catalogue as numbered cards (QUEST
// as "Puzzle", QUEST_BASIC as "Basic", QUEST_ADVANCED as "Advanced"), the grid where the user left it;
// a card opens its quest page, whose back returns to the tab of the same kind; back goes home. Every
// visit builds a new tab; owned by its engine scene; main thread only.
#pragma once
#include <string>

#include "home/HomeTabScene.h"

namespace engine {
class Scene;
}

class HomeSceneQuest : public HomeTabScene {
public:
    // `selectedKey` names the quest the user comes from; the grid shows every quest of the kind whatever it is.
    static engine::Scene* createScene(int type, const std::string& selectedKey);

    const char* getSceneName() const override;
    // Replaces the running scene by a new tab of the same kind.
    void reloadScene() override;

    int questType = 6;

private:
    explicit HomeSceneQuest(int type) : questType(type) {}
    bool init() override;
};
