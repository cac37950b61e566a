/*
 * Remembers the project list beside the general right panel pointer, so that leaving can stop it
 * before a new home screen replaces the scene.
 */
#include "home/HomeTabProjectScene.h"

#include "engine/base/Director.h"
#include "home/HomeProjectSelector.h"
#include "home/HomeScene.h"

void HomeTabProjectScene::placeProjectList(HomeProjectSelector* list) {
    projectSelector = list;
    placeRightPanel(list);
}

void HomeTabProjectScene::stopListAndGoHome() {
    if (projectSelector) projectSelector->stop();
    if (engine::Scene* home = HomeScene::createScene()) engine::Director::getInstance()->replaceScene(home);
}
