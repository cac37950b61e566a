// HomeScene: the home screen (the main menu). When its entry has finished it takes the oldest URL that
// waits in the application object's queue and opens it as a launch URL, one per call. So far a plain
// screen that records the URL it took. Main thread only.
#pragma once
#include <string>

#include "ui/KDBaseScene.h"

namespace engine {
class Scene;
}

class HomeScene : public KDBaseScene {
public:
    static engine::Scene* createScene();

    const char* getSceneName() const override;
    engine::Color4B getFrameColor() const override;
    void onEnterTransitionDidFinish() override;

    // Removes the oldest queued URL, when there is one, and opens it.
    void openLaunchUrl();
    // The URL last taken from the queue, "" before any.
    const std::string& getLaunchUrl() const { return _launchUrl; }

private:
    HomeScene();

    std::string _launchUrl;
};
