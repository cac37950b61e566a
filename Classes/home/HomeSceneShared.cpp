#include "home/HomeSceneShared.h"

#include "engine/2d/Scene.h"

HomeSceneShared::HomeSceneShared(bool quiet, const std::string& title, const std::string& nickname,
                                 const std::string& reportToken, const std::vector<int>& projectIds)
    : _quiet(quiet), _title(title), _nickname(nickname), _reportToken(reportToken), _projectIds(projectIds) {}

engine::Scene* HomeSceneShared::createScene(bool quiet, const std::string& title, const std::string& nickname,
                                            const std::string& reportToken, const std::vector<int>& projectIds) {
    return wrapInScene(new HomeSceneShared(quiet, title, nickname, reportToken, projectIds));
}

const char* HomeSceneShared::getSceneName() const { return "HomeSceneShared"; }

bool HomeSceneShared::init() {
    if (!HomeTabScene::init()) return false;
    addBackButton([this] { stopListAndGoHome(); });
    return true;
}
