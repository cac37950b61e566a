// KDPoseTabItem: one pose tab of the pose editor scene: its icon is the pose's thumbnail and its page a
// fresh pose editor for the pose each time the tab is shown. Keeps the pose alive while the tab exists.
// Owned by the tab strip; main thread only.
#pragma once
#include <functional>

#include "ui/KDTabItem.h"

class KDCharacter;
class KDPoseImage;
class KDTabLayer;

class KDPoseTabItem : public KDTabItem {
public:
    // `requestDelete` (may be empty) is what the editor's delete button runs, after its handler returned.
    KDPoseTabItem(KDCharacter* character, KDPoseImage* pose, KDTabLayer* tabLayer, engine::Node* frameLayer,
                  std::function<void(KDPoseTabItem*)> requestDelete);
    ~KDPoseTabItem() override;

    engine::Node* createContent(const engine::Size& size) override;
    engine::Node* createIcon(const engine::Size& size) override;

    KDPoseImage* getPose() const { return pose; }

private:
    KDCharacter* character;     // not retained
    KDPoseImage* pose;          // retained
    KDTabLayer* tabLayer;
    engine::Node* frameLayer;
    std::function<void(KDPoseTabItem*)> requestDelete;
};
