// SettingSceneBlockedUsers: the blocked users page of the settings menu: the title "Blocked Users" over
// the grid of the authors the current user blocked (SettingSelectorBlockedUsers), where each can be
// unblocked after a confirmation; an unblock replaces the page with a new one read from the store, so
// the works of the author show in the lists again. The back button and Escape pop the page. Pushed by the
// settings menu; main thread only.
#pragma once
#include "ui/KDBaseScene.h"

namespace engine {
class Label;
class Scene;
}  // namespace engine
class SettingSelectorBlockedUsers;

class SettingSceneBlockedUsers : public KDBaseScene {
public:
    static engine::Scene* createScene();

    bool init() override;
    const char* getSceneName() const override;
    void reloadScene() override;
    void relayout() override;
    engine::Color4B getFrameColor() const override;

    engine::Label* titleLabel = nullptr;
    SettingSelectorBlockedUsers* selector = nullptr;

private:
    SettingSceneBlockedUsers() = default;
    void placeTitle(float topGap);
};
