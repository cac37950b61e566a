/*
 * Makes autoreleased cameras and finds the running scene's default one through the director,
 * giving null while no scene is running.
 */
#include "engine/2d/Camera.h"

#include "engine/2d/Scene.h"
#include "engine/base/Director.h"

namespace engine {

Camera* Camera::create() {
    auto* camera = new Camera();
    camera->init();
    camera->autorelease();
    return camera;
}

Camera* Camera::getDefaultCamera() {
    Scene* scene = Director::getInstance()->getRunningScene();
    return scene ? scene->getDefaultCamera() : nullptr;
}

}  // namespace engine
