#include "engine/demo/Demo.h"

#include "engine/2d/LayerColor.h"
#include "engine/2d/Scene.h"
#include "engine/actions/CallFunc.h"
#include "engine/actions/MoveTo.h"
#include "engine/actions/Sequence.h"
#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/base/Scheduler.h"

namespace engine {
namespace demo {

// Until the window exists the demo runs headless: a box slides across a scene for one second.
int run(int, char**) {
    Director* director = Director::getInstance();
    Scene* scene = Scene::create();
    LayerColor* box = LayerColor::create(Color4B::RED, 40.0f, 40.0f);
    scene->addChild(box);
    bool arrived = false;
    box->runAction(Sequence::create(MoveTo::create(1.0f, Vec2(760.0f, 0.0f)),
                                    CallFunc::create([&arrived] { arrived = true; }), nullptr));
    director->runWithScene(scene);
    const float dt = director->getAnimationInterval();
    for (int frame = 0; frame <= 62 && !arrived; ++frame) {
        director->stepFrame(dt);
        if (frame % 15 == 0) log("frame %d: box at (%.1f, %.1f)", frame, box->getPositionX(), box->getPositionY());
    }
    log("Kodara engine demo: box %s at x=%.1f", arrived ? "arrived" : "did not arrive", box->getPositionX());
    Director::destroyInstance();
    return arrived ? 0 : 1;
}

}  // namespace demo
}  // namespace engine
