// HomeTabScene: the frame of every home tab and content page: the status panel with the user's name and
// content stars, the side panel (HomeTab) on the left and a selector or project list on the right, both
// following the window (the width capped at the design width). Every frame it also checks the daily time
// limit. The concrete tabs derive from it and add their title, mascot, right panel and buttons. Owned by
// its engine scene; main thread only.
#pragma once
#include <functional>
#include <string>

#include "ui/KDBaseScene.h"

class HomeSelector;
class HomeTab;

class HomeTabScene : public KDBaseScene {
public:
    // The side panel's width for a content width: 200 at the design width.
    static float sidePanelWidth(float width);

    bool init() override;
    void relayout() override;
    engine::Color4B getFrameColor() const override;
    void update(float dt) override;
    // Fills the status panel with the username and the stars earned in content projects.
    virtual bool refreshStatus();

    HomeSelector* selector = nullptr;   // the right panel; a child of the content layer
    HomeTab* homeTab = nullptr;         // a child of the content layer

protected:
    HomeTabScene() = default;
    // Puts the right panel in place beside the side panel and keeps it as `selector`.
    void placeRightPanel(HomeSelector* panel);
    // The right panel's size for the current content layer.
    engine::Size rightPanelSize() const;
    // The side panel of a content tab: the back button with its handler, the mascot (none for an empty
    // name) and the title card in (2,182,135) with the icon and the texts translated.
    void buildContentTab(const std::string& mascot, const std::string& iconFrame, const std::string& title,
                         const std::string& description, const std::function<void()>& back);
    // Replaces the running scene by the scene, when there is one (no transition).
    static void showScene(engine::Scene* scene);
};
