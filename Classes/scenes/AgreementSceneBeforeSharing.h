// AgreementSceneBeforeSharing: the terms screen of sharing: the text page "before-sharing" titled "Terms",
// with two buttons below the text that push the terms of service (an agreement screen in reading mode)
// and the rules (the text page "guideline"). Left like every text page. Pushed by the share confirmation;
// main thread only.
#pragma once
#include "scenes/SettingSceneAbout.h"

namespace engine {
class Scene;
}

class AgreementSceneBeforeSharing : public SettingSceneAbout {
public:
    static engine::Scene* createScene();

    bool init() override;

private:
    AgreementSceneBeforeSharing() = default;
};
