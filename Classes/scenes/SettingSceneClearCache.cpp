// The settings menu's "Clear cache": the caches are cleared behind a busy dialog that stays at least a
// second, the main thread's part at once and the files and databases on the store's worker; the fifth tap
// of a signed-in user asks instead to clear the device information on the server (a sign-out that
// announces this computer's device id, then a sign-in).
#include <chrono>
#include <thread>

#include "engine/base/Director.h"
#include "foundation/I18N.h"
#include "foundation/KDAppContext.h"
#include "scenes/KDCacheClearing.h"
#include "scenes/SettingScene.h"
#include "services/KDSession.h"
#include "services/KDUser.h"
#include "store/KDProjectTaskQueue.h"
#include "ui/KDDialogBox.h"

namespace {

constexpr std::chrono::milliseconds kShortestClearing(1000);

}  // namespace

void SettingScene::clearCache() {
    const int32_t tap = clearCacheTapCount++;
    KDUser* user = KDSession::get().getCurrentUser();
    if (tap == kDeviceCacheTap && user && user->signedIn) {
        confirmClearDeviceCache();
        return;
    }
    if (_clearingCache) return;
    _clearingCache = true;
    showBusyOverList(translate("Clearing cache"));
    auto* job = new KDCacheClearing(user);
    job->clearOnMainThread();
    // The scene lives until the worker's result has been shown; the job goes on the main thread.
    retain();
    auto finish = [this, job] {
        delete job;
        _clearingCache = false;
        closeBusyOverList();
        release();
    };
    const auto started = std::chrono::steady_clock::now();
    auto work = [job, finish, started] {
        job->clearFiles();
        const auto spent = std::chrono::steady_clock::now() - started;
        if (spent < kShortestClearing) std::this_thread::sleep_for(kShortestClearing - spent);
        engine::Director::performInMainThread(finish);
    };
    if (!KDProjectTaskQueue::shared().post(work)) work();
}

void SettingScene::confirmClearDeviceCache() {
    KDUser* user = KDSession::get().getCurrentUser();
    showDialog(translate("Clear Cache"), translate("Are you sure you want to clear cache of device information?"),
               [this, user](int button) { onClearDeviceCacheAnswer(user, button); }, {translate("Yes"), translate("No")},
               500, 24, 20, 0);
}

void SettingScene::onClearDeviceCacheAnswer(KDUser* user, int button) {
    closeDialog();
    if (button != 0 || !user) return;
    showBusyOverList(translate("Clearing cache"));
    // The server takes the id this computer's hardware gives as the device's from now on.
    signInAgain(user, KDAppContext::get().getDeviceId(), false,
                [this](bool, const std::string&, const std::string&) { closeBusyOverList(); });
}
