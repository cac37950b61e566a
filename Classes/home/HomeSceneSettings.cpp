// The home scene's way to the settings menu: the Parents/Teachers button's destination and its badge of
// unread notices.
#include <string>
#include <utility>

#include "engine/2d/Scene.h"
#include "engine/actions/DelayTime.h"
#include "engine/actions/EaseElasticOut.h"
#include "engine/actions/RepeatForever.h"
#include "engine/actions/ScaleTo.h"
#include "engine/actions/Sequence.h"
#include "engine/base/Director.h"
#include "foundation/KDTimeUtils.h"
#include "home/HomeScene.h"
#include "services/KDNoticeManager.h"
#include "services/KDSession.h"
#include "services/KDUser.h"
#include "ui/KDSpriteUtils.h"

namespace {

// A badge pulses while the newest notice is younger than two weeks.
constexpr int64_t RECENT_NOTICE_SECONDS = 14 * 24 * 60 * 60;

// The one factory that the setter writes and openSettings reads. Being a local static, it is
// constructed on first use, so it exists however early the setter is called.
HomeScene::SceneFactory& settingsSceneFactory() {
    static HomeScene::SceneFactory factory;
    return factory;
}

}  // namespace

void HomeScene::setSettingsSceneFactory(SceneFactory factory) { settingsSceneFactory() = std::move(factory); }

// Stays on the running scene when no factory has been set or the factory returns null.
void HomeScene::openSettings() {
    engine::Scene* settings = settingsSceneFactory() ? settingsSceneFactory()() : nullptr;
    if (settings) engine::Director::getInstance()->replaceScene(settings);
}

void HomeScene::addNoticeBadge(engine::Node* buttonFace) {
    KDUser* user = KDSession::get().getCurrentUser();
    KDNoticeManager* notices = user ? user->getNoticeManager() : nullptr;
    const int32_t unread = notices ? notices->countUnread() : 0;
    // A positive count also proves that notices is not null, because a missing user or manager
    // gives 0; the use of notices further down relies on this.
    if (unread <= 0 || !buttonFace) return;
    engine::Node* badge = createChildStatusBadge(std::to_string(unread), 8);
    if (!badge) return;
    const engine::Size size = badge->getBoundingBox().size;
    const float side = buttonFace->getContentSize().height;
    // Insets the badge by 2 from the left and top edges of the face, measured to its middle: a 20
    // x 20 badge on a face 60 high goes to (12, 48).
    badge->setPosition(size.width / 2 + 2, side - size.height / 2 - 2);
    badge->setName("noticeBadge");
    buttonFace->addChild(badge);
    if (currentTimeSeconds() - notices->getLastNoticed() < RECENT_NOTICE_SECONDS) {
        // One round lasts 3 seconds: 1.6 waiting, 0.4 growing to 1.25 times the size, 0.1
        // shrinking back and 0.9 waiting.
        badge->runAction(engine::RepeatForever::create(engine::Sequence::create(
            engine::DelayTime::create(1.6f), engine::EaseElasticOut::create(engine::ScaleTo::create(0.4f, 1.25f), 0.4f),
            engine::ScaleTo::create(0.1f, 1.0f), engine::DelayTime::create(0.9f))));
    }
}
