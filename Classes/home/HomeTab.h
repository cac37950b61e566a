// HomeTab: the side panel on the left of every home tab: a coloured title card with an icon and a
// description, an optional gear button on the card and a mascot picture at the bottom. Each part is made
// once. Made by HomeTabScene::init and owned by the scene's content layer; main thread only.
#pragma once
#include <string>

#include "engine/base/Color3B.h"
#include "ui/KDBaseLayer.h"

namespace engine {
class Sprite;
}
class KDButton;

class HomeTab : public KDBaseLayer {
public:
    // The card's icon carries this tag.
    static constexpr int ICON_TAG = 1000;

    // Null when the layer cannot be made.
    static HomeTab* create(engine::Node* frameLayer, engine::Node* contentLayer, const engine::Size& size);

    // The title card (texts already translated), once; its top 90 points below the panel's top.
    void setTitle(const engine::Color3B& color, engine::Node* icon, const std::string& title,
                  const std::string& description);
    // The same with the icon of the frame name; nothing when the sprite sheet lacks it.
    void setTitle(const engine::Color3B& color, const std::string& iconFrame, const std::string& title,
                  const std::string& description);
    // The mascot picture at the bottom, once.
    void setMascot(const std::string& frameName);
    // The gear button on the title card, made once; null without a card. The caller sets its callback.
    KDButton* addSettingsButton();

    void onResize(const engine::Size& size) override;

    engine::Node* titleCard = nullptr;
    engine::Sprite* mascot = nullptr;
    KDButton* settingsButton = nullptr;

private:
    HomeTab(engine::Node* frameLayer, engine::Node* contentLayer);
    // 30 points above the bottom while the frame is centred in a wider window, else 60.
    float mascotY() const;
};
