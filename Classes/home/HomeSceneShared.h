// HomeSceneShared: the home tab of the shared works ("works"), with an optional search by title, nickname and
// report token or by project ids; quiet means that its list loads without the loading dialog. So far the
// tab frame with its back button home, keeping what it was made with; a later issue adds its list. Main
// thread only.
#pragma once
#include <string>
#include <vector>

#include "home/HomeTabProjectScene.h"

namespace engine {
class Scene;
}

class HomeSceneShared : public HomeTabProjectScene {
public:
    static engine::Scene* createScene(bool quiet, const std::string& title, const std::string& nickname,
                                      const std::string& reportToken, const std::vector<int>& projectIds);

    bool init() override;
    const char* getSceneName() const override;
    bool isQuiet() const { return _quiet; }
    // The search: by title, author nickname and report token, or (with ids) those works.
    const std::string& getTitle() const { return _title; }
    const std::string& getNickname() const { return _nickname; }
    const std::string& getReportToken() const { return _reportToken; }
    const std::vector<int>& getProjectIds() const { return _projectIds; }

private:
    HomeSceneShared(bool quiet, const std::string& title, const std::string& nickname, const std::string& reportToken,
                    const std::vector<int>& projectIds);

    bool _quiet;
    std::string _title;
    std::string _nickname;
    std::string _reportToken;
    std::vector<int> _projectIds;
};
