// KDBaseScene: the base of every screen. A screen is a layer that its class's createScene puts into a new
// engine scene after the scene's default camera; getRunningScene finds the screen in front. So far it
// offers the hooks the application object calls on the screen in front and drains the model objects'
// autorelease set once per frame. Its first child is the background layer in the window colour. Owned by the engine scene that holds it; main thread only.
#pragma once
#include "engine/2d/Layer.h"
#include "engine/base/Color4B.h"

namespace engine {
class Scene;
}

class KDBaseScene : public engine::Layer {
public:
    // The screen of the director's running scene: its child after the default camera, when that is a
    // KDBaseScene; null otherwise.
    static KDBaseScene* getRunningScene();

    bool init() override;
    virtual bool initWithSize(const engine::Size& size);
    void onEnter() override;
    void update(float dt) override;

    virtual const char* getSceneName() const;
    virtual void reloadScene();
    // Tells the user that a handed-in content waits (for example until a user is chosen).
    virtual void showHint();
    // The parental-control settings changed while this screen was in front.
    virtual void onParentalControlChanged();
    // The colour of the background layer that covers the window; the frame colour unless a screen says.
    virtual engine::Color4B getWindowColor() const;
    virtual engine::Color4B getFrameColor() const;

protected:
    KDBaseScene();
    // Initialises a screen just made with new and puts it into a new engine scene (autoreleased);
    // null when the screen fails to initialise (it is then deleted).
    static engine::Scene* wrapInScene(KDBaseScene* newScreen);
};
