// AgreementScene: the terms agreement screen, shown first until the terms have been agreed. It keeps the
// title and the names of the documents it shows ("tos", "privacy"); so far a plain screen with the logo,
// kept in the middle of the window when it is resized. Main thread.
#pragma once
#include <string>
#include <vector>

#include "ui/KDBaseScene.h"

namespace engine {
class Scene;
class Sprite;
}  // namespace engine

class AgreementScene : public KDBaseScene {
public:
    static engine::Scene* createScene(const std::string& title, const std::vector<std::string>& documents);

    bool init() override;
    // The base layout, then the logo in the middle of the window again.
    void relayout() override;
    const char* getSceneName() const override;
    engine::Color4B getFrameColor() const override;
    const std::string& getTitle() const { return _title; }
    const std::vector<std::string>& getDocuments() const { return _documents; }

private:
    AgreementScene(const std::string& title, const std::vector<std::string>& documents);

    void centreLogo();

    std::string _title;
    std::vector<std::string> _documents;
    engine::Sprite* _logo = nullptr;   // a child of the scene
};
