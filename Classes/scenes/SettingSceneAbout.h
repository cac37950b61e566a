// SettingSceneAbout: the text page: one document of "text/" (terms, help pages of the settings and the
// editors) in a scrolling panel with a close button; closing the panel by any path (close button, Escape,
// a tap outside) pops the page. Links of the document are links while the web address setting is on and
// the computer is online, and plain text otherwise (a link without text then shows nothing). Pushed onto
// the scene stack by the screens that offer help; the base of the before-sharing screen. Main thread only.
#pragma once
#include <functional>
#include <string>

#include "ui/KDBaseScene.h"

namespace engine {
class Scene;
}
class KDScrollingLayer;

class SettingSceneAbout : public KDBaseScene {
public:
    // Whether the computer is online; the platform's answer unless a test says otherwise.
    using ConnectivityCheck = std::function<bool()>;

    // A new scene with the page; the scene stays empty when the page cannot be built.
    static engine::Scene* createScene(const std::string& title, const std::string& page, bool showLogo);
    // An empty check puts the platform's back.
    static void setConnectivityCheck(ConnectivityCheck check);
    // The check's answer: whether links can be followed (also what the settings menu offers online).
    static bool isOnline();
    ~SettingSceneAbout() override;

    bool initWithPage(const std::string& title, const std::string& page, bool showLogo);
    const char* getSceneName() const override;
    void relayout() override;
    engine::Color4B getFrameColor() const override;

    // A link indented by the font size with half a line below it; its confirmation stands on
    // `dialogParent` and is as high as its message needs.
    static void addLinkParagraph(const std::string& visibleText, const std::string& url,
                                 KDScrollingLayer* scrollLayer, float& y, engine::Node* dialogParent, float fontSize);
    // The paragraphs of the page's document by the text page's rules, from the running top `y`.
    static void loadDocument(const std::string& name, KDScrollingLayer* scrollLayer, float& y,
                             engine::Node* dialogParent);

    KDScrollingLayer* scrollLayer = nullptr;   // a child of the panel's content layer

protected:
    SettingSceneAbout() = default;
};
