// SettingSceneNotice: the notices page of the settings menu. One dialog titled "Notice" holds a
// scrolling column of the current user's notices of this application (target 0) in the interface
// language, newest first: each title (with a red dot while it was unread) and its body, whose web
// addresses are links that open the browser after a confirmation. Opening the page marks every notice
// read, so home's badge stops counting them; the dots show what was new this once. The page and arrow
// keys scroll the column; closing the dialog (close button, Escape, a tap outside) pops the page. Pushed
// by the settings menu; main thread only.
#pragma once
#include <string>
#include <vector>

#include "ui/KDBaseScene.h"

namespace engine {
class EventListenerKeyboard;
class Scene;
}  // namespace engine
class KDScrollingLayer;

class SettingSceneNotice : public KDBaseScene {
public:
    static engine::Scene* createScene();
    // A body cut into text pieces and web addresses, in order, the line break next to each cut dropped.
    static std::vector<std::string> splitBody(const std::string& body);

    ~SettingSceneNotice() override;
    bool init() override;
    const char* getSceneName() const override;
    void relayout() override;
    engine::Color4B getFrameColor() const override;

    engine::EventListenerKeyboard* keyboardListener = nullptr;   // retained
    KDScrollingLayer* scrollLayer = nullptr;

private:
    SettingSceneNotice() = default;
    // One notice's title, dot and body from the running top `y` of the column.
    void addNotice(const std::string& title, const std::string& body, bool unread, float& y);
};
