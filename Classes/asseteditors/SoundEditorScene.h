// SoundEditorScene: the sound editor screen, opened above the coding scene for one character: a strip of
// one tab per sound (with the character's picture in the corner and "+" for a new sound), each showing a
// KDSoundEditor. A tab switch, "+" or back with unsaved changes first saves, or asks before dropping them.
// It keeps the character (retained) and the folder in which new sounds are made; the character's sound
// list is changed in place. A scene change asked for while it runs is deferred to the coding scene. Main
// thread only.
#pragma once
#include <string>
#include <vector>

#include "ui/KDBaseScene.h"

namespace engine {
class EventListenerTouchOneByOne;
class Scene;
}  // namespace engine
class KDCharacter;
class KDSound;
class KDSoundTabItem;
class KDTabItem;
class KDTabLayer;
class SoundEditorLayer;

class SoundEditorScene : public KDBaseScene {
public:
    // The editor of the character's sounds; new sounds are made in `resourceDirectory` (the project's
    // sounds folder, as KDSound::createNew takes it). Null without a character.
    static engine::Scene* createScene(KDCharacter* character = nullptr,
                                      const std::string& resourceDirectory = std::string());

    bool init() override;
    const char* getSceneName() const override;
    engine::Color4B getFrameColor() const override;
    void update(float dt) override;
    void reloadScene() override;
    void relayout() override;

    KDCharacter* getCharacter() const { return character; }
    const std::string& getResourceDirectory() const { return resourceDirectory; }
    KDTabLayer* getTabLayer() const { return tabLayer; }
    // The page of the selected tab.
    SoundEditorLayer* currentEditor() const;

    // The strip's callbacks: "+" (null when refused or deferred until a save is done), a tapped tab (true:
    // shown at once; false: shown when the save it started is done), a new order of the tabs (the
    // character's sounds take it, a sound whose tab is gone drops out; the open work's blocks follow and
    // the work is saved).
    KDTabItem* addTab();
    bool selectTab();
    void reorderSounds(const std::vector<KDTabItem*>& tabs);
    // The page's requests: its sound deleted (its files, from the character, and the tab), its icon changed.
    void deleteTab(KDSoundTabItem* item);
    void refreshSelectedIcon();
    void onBack();
    void showHelp();

private:
    SoundEditorScene(KDCharacter* character, const std::string& resourceDirectory);
    ~SoundEditorScene() override;
    KDSoundTabItem* createTab(KDSound* sound);

    KDCharacter* character;   // retained
    std::string resourceDirectory;
    engine::EventListenerTouchOneByOne* touchListener = nullptr;
    engine::Node* cornerNode = nullptr;
    KDTabLayer* tabLayer = nullptr;
    float tabSize = 60.0f;
};
