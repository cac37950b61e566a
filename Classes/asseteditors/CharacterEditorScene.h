// CharacterEditorScene: the pose and backdrop editor screen, opened above the coding scene for one
// character. A strip of tabs shows one tab per pose in the character's order, with the first pose in a
// corner square; the selected tab shows an editor of that pose. The scene adds (when allowed), selects,
// reorders and deletes poses, keeps the character's pose list in the tabs' order and tells the program
// editor when poses were reordered or deleted; saving a picture is the editor's job. Leaving never saves:
// unsaved changes are dropped after a question. It keeps the character (retained) and the folder new
// poses are made in. A scene change asked for while it runs is deferred to the coding scene.
// Main thread only.
#pragma once
#include <string>
#include <vector>

#include "ui/KDBaseScene.h"

namespace engine {
class EventListenerTouchOneByOne;
class Node;
class Scene;
}  // namespace engine
class CharacterEditorLayer;
class KDCharacter;
class KDPoseTabItem;
class KDTabItem;
class KDTabLayer;

class CharacterEditorScene : public KDBaseScene {
public:
    // The editor of the character's images in `directory` (backdrops for the stage, else poses).
    static engine::Scene* createScene(KDCharacter* character = nullptr, const std::string& directory = std::string(),
                                      bool poseEditingAllowed = true);

    const char* getSceneName() const override;
    void update(float dt) override;
    void reloadScene() override;
    void relayout() override;

    KDCharacter* getCharacter() const { return character; }
    const std::string& getDirectory() const { return directory; }
    bool isPoseEditingAllowed() const { return poseEditingAllowed; }
    KDTabLayer* getTabLayer() const { return tabLayer; }
    engine::Node* getCornerNode() const { return cornerNode; }
    // The editor of the selected tab, or null.
    CharacterEditorLayer* currentEditor() const;

    // What the strip's callbacks do.
    KDTabItem* addPose();
    bool selectTab(KDTabItem* item);
    void reorderTabs(const std::vector<KDTabItem*>& items);
    void deletePose(KDPoseTabItem* item);
    void refreshCorner();
    void goBack() override;

private:
    CharacterEditorScene(KDCharacter* character, const std::string& directory, bool poseEditingAllowed);
    ~CharacterEditorScene() override;

    bool init() override;
    void showHelp();
    KDPoseTabItem* makeItem(class KDPoseImage* pose);

    KDCharacter* character;   // retained
    std::string directory;
    bool poseEditingAllowed;
    engine::EventListenerTouchOneByOne* touchListener = nullptr;
    engine::Node* cornerNode = nullptr;
    KDTabLayer* tabLayer = nullptr;
};
