// SettingSceneAbout: the text page: one document of "text/" (terms, help pages of the settings and the
// editors) in a scrolling panel with a close button; closing the panel by any path pops the page. The
// document is a JSON array of paragraph objects with "text", "fontSize" and "link". Links show as their
// text for now. Pushed onto the scene stack by the screens that offer help; main thread only.
#pragma once
#include <string>

#include "ui/KDBaseScene.h"

namespace engine {
class Scene;
}
class KDScrollingLayer;

class SettingSceneAbout : public KDBaseScene {
public:
    // A new scene with the page; the scene stays empty when the page cannot be built.
    static engine::Scene* createScene(const std::string& title, const std::string& page, bool showLogo);
    ~SettingSceneAbout() override;

    bool initWithPage(const std::string& title, const std::string& page, bool showLogo);
    const char* getSceneName() const override;
    void relayout() override;
    engine::Color4B getFrameColor() const override;

    // Adds one paragraph of text at the running top `y` (growing negative downward), wrapped to the
    // layer's width, and lowers y by its height.
    static void addTextParagraph(const std::string& text, KDScrollingLayer* scrollLayer, float& y, float fontSize);
    // The paragraphs of "text/<name>-<language>.json" ("ja" or "en"); nothing for a missing document or
    // one that is no array.
    static void loadDocument(const std::string& name, KDScrollingLayer* scrollLayer, float& y);

    KDScrollingLayer* scrollLayer = nullptr;   // a child of the panel's content layer

protected:
    SettingSceneAbout() = default;
};
