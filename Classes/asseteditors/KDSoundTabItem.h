// KDSoundTabItem: one tab of the sound editor scene: its icon shows the sound (effect or music, a white
// square without a file), and its page is a fresh KDSoundEditor each time the tab is shown, whose saved,
// delete and icon callbacks it fills. Keeps the sound alive while the tab exists (one reference); owned and
// deleted by the tab strip. Main thread only.
#pragma once
#include <functional>

#include "ui/KDTabItem.h"

class KDCharacter;
class KDSound;
class KDTabLayer;

class KDSoundTabItem : public KDTabItem {
public:
    KDSoundTabItem(KDCharacter* character, KDSound* sound, KDTabLayer* tabLayer, engine::Node* frameLayer);
    ~KDSoundTabItem() override;

    engine::Node* createContent(const engine::Size& pageSize) override;
    engine::Node* createIcon(const engine::Size& iconSize) override;
    KDSound* getSound() const { return sound; }

    // Set by the scene: the page asked to delete this tab's sound (run in the next scheduler pass) and
    // the page's sound changed its icon.
    std::function<void(KDSoundTabItem*)> deleteRequested;
    std::function<void()> iconChanged;

private:
    KDCharacter* character;   // not retained: the scene keeps it
    KDSound* sound;           // retained
    KDTabLayer* tabLayer;
    engine::Node* frameLayer;
};
