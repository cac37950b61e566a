// The launch URLs of the home screen: HomeScene::handleLaunchUrl takes one queued text and opens what it
// names, and the shared works tab it may lead to.
#include <memory>
#include <thread>
#include <vector>

#include "engine/2d/Scene.h"
#include "engine/base/Director.h"
#include "engine/base/Scheduler.h"
#include "foundation/I18N.h"
#include "foundation/KDAppContext.h"
#include "foundation/KDGlobals.h"
#include "foundation/KDLog.h"
#include "foundation/KDNumberUtils.h"
#include "foundation/KDTimeUtils.h"
#include "foundation/KDUrl.h"
#include "foundation/Settings.h"
#include "home/HomeLaunchUrl.h"
#include "home/HomeScene.h"
#include "home/HomeSceneShared.h"
#include "services/KDSession.h"
#include "services/KDUser.h"
#include "store/KDProjectManager.h"
#include "store/KDProjectDatabase.h"
#include "store/KDProjectRef.h"
#include "store/KDSharedProjects.h"
#include "store/KDSharedWorksCache.h"
#include "store/KDStoreServerSide.h"
#include "ui/KDDialogBox.h"

namespace {


// The home screen in front, when it is one; completions find their screen through it.
HomeScene* runningHome() { return dynamic_cast<HomeScene*>(KDBaseScene::getRunningScene()); }

// Hands the function to the scheduler, which runs it in a later pass of the main loop and not
// inside the caller's own call stack.
void onNextTurn(std::function<void()> function) {
    engine::Director::getInstance()->getScheduler()->performFunctionInCocosThread(std::move(function));
}

// When the tab cannot be made, the running scene stays in place.
void showSharedTab() {
    if (engine::Scene* shared = HomeSceneShared::createScene(false, "", "", "", {})) {
        engine::Director::getInstance()->replaceScene(shared);
    }
}

// For completions that may arrive after the user has left: without a home screen in front the
// message is dropped. The button's callback captures nothing and looks the screen up again,
// because the scene may have changed while the alert was open.
void reportAndReload(const std::string& title, const std::string& message) {
    HomeScene* home = runningHome();
    if (!home) return;
    home->showAlert(title, message,
                    [](int) {
                        HomeScene* current = runningHome();
                        if (!current) return;
                        if (current->alertDialog) current->alertDialog->close(0);
                        current->reloadSceneOnMainThread();
                    },
                    {"OK"});
}

}  // namespace

// Whatever button index is reported, the dialog just closes; unlike reportAndReload, the scene
// stays as it is.
void HomeScene::showError(const std::string& title, const std::string& message) {
    showDialog(title, message, [this](int) { closeDialog(); }, {"OK"}, 400, 26, 20, 0);
}

// The plan decides the path: Open shows the tab at once on the calling thread, while the other
// steps do their cache work on a worker thread behind a busy dialog. The list of expired ids is
// filled by the plan and used for Trim alone.
void HomeScene::openSharedWorks() {
    const Settings* settings = Settings::getInstance();
    std::vector<int32_t> expired;
    const KDSharedWorksCache::Step step = KDSharedWorksCache::plan(settings->cacheDays, settings->cacheMbytes, expired);
    if (step == KDSharedWorksCache::Step::Open) {
        showSharedTab();
        return;
    }
    KDProjectDatabase* database = KDSharedProjects::get().getSharedProjectDatabase();
    showBusy(translate(step == KDSharedWorksCache::Step::Trim ? "Loading" : "Clearing cache"));
    // The busy dialog covers the home screen until the tab replaces it, so nothing else uses the
    // shared database meanwhile; the tab is made on the main thread afterwards.
    std::thread([step, database, expired] {
        // The thread is detached and works on its own copies of the step, the database pointer and
        // the id list, so it needs neither this call's frame nor the home scene.
        if (step == KDSharedWorksCache::Step::Trim) {
            KDSharedWorksCache::removeWorks(database, expired);
        } else {
            KDSharedWorksCache::clearAll(database);
        }
        engine::Director::performInMainThread(showSharedTab);
    }).detach();
}

// True means that something was started or a question put, not that a work has opened; false means
// that nothing was queued, the URL was refused or a condition such as a missing user stopped it.
// Each kind returns from its own branch, so the code at the end is reached by shared works alone.
bool HomeScene::handleLaunchUrl() {
    std::string text;
    if (!KDAppContext::get().takeQueuedUrl(text) || text.empty()) return false;
    KDUser* user = KDSession::get().getCurrentUser();
    KDProjectManager* manager = KDProjectManager::forUser(user);
    // The catalogue's contents and the built-in shared lists.
    const HomeLaunchUrl launch(text, [manager](const std::string& name) {
        // The test for an empty name keeps a tab without a name from matching it. Without a
        // manager, the tabs alone decide.
        for (const Settings::Content& tab : Settings::getInstance()->homeTabs) {
            if (!name.empty() && tab.name == name) return true;
        }
        return manager && manager->contents.count(name) > 0;
    });
    if (launch.kind == HomeLaunchUrl::Kind::Refused) {
        showError(translate("Error"), translate("Failed to start the content"));
        return false;
    }
    // The log gets logText(), not the queued text itself, and a refused URL has already returned.
    KDLog("url=%s", launch.logText().c_str());
    if (launch.kind == HomeLaunchUrl::Kind::Archive) return importProjectArchive(launch.path);
    // A copy of its own, because the dialog callbacks below run after this function and its launch
    // object are gone.
    const std::string argument = launch.argument;

    if (launch.kind == HomeLaunchUrl::Kind::DeviceRegistration) {
        if (!user) return false;
        // Joining a parental group changes what the child may do: the child's side says yes first.
        const bool asked = showDialog(
            translate("Device registration"),
            I18N::format(translate("Register this device with the code %s1?"), {argument}),
            [this, argument](int button) {
                // Both answers close the dialog; only button 0, the first in the list ("Yes"),
                // goes on. The user is fetched again, since the session may have changed while the
                // question was open.
                closeDialog();
                KDUser* current = KDSession::get().getCurrentUser();
                if (button != 0 || !current) return;
                showBusy(translate("Sending"));
                current->registerDevice(argument, current->name, [](bool ok, const std::string& message) {
                    // The answer comes later, so the screen is looked up anew and not captured.
                    if (HomeScene* home = runningHome()) home->hideBusy();
                    const std::string title = translate(ok ? "Registered" : "Error");
                    // A message from the server wins over this text: success with an empty message
                    // shows "Your device is registered successfully".
                    const std::string fallback =
                        translate(ok ? "Your device is registered successfully" : "Server error");
                    reportAndReload(title, message.empty() ? fallback : message);
                });
            },
            {translate("Yes"), translate("No")}, 400, 26, 20, 0);
        // This is showDialog's own result, not the user's answer, which reaches the callback.
        return asked;
    }
    if (launch.kind == HomeLaunchUrl::Kind::AppSpace) {
        // A switch is offered only while the parental control names no app space of its own, and
        // not for the space already in use.
        if (!user || !Settings::getInstance()->parentalControl.app_id.empty()) return false;
        if (user->getAppId() == argument) return false;
        const bool asked = showDialog(
            translate("App space"), I18N::format(translate("Switch to the app space %s1?"), {argument}),
            [this, argument](int button) {
                closeDialog();
                KDUser* current = KDSession::get().getCurrentUser();
                if (button != 0 || !current) return;
                // The order matters: the new id is set first, then the user signs out, and signing
                // in starts only from the sign-out's completion.
                current->setAppId(argument);
                showBusy(translate("Loading"));
                current->signOut(
                    [] {
                        KDUser* signedOut = KDSession::get().getCurrentUser();
                        if (!signedOut) return;
                        signedOut->signIn([](bool ok, const std::string&, const std::string& error) {
                            if (HomeScene* home = runningHome()) home->hideBusy();
                            if (!ok) {
                                reportAndReload(translate("Error"), error.empty() ? translate("Server error") : error);
                                return;
                            }
                            // Put off to a later turn, so that the scene is not replaced from
                            // within the sign-in's completion.
                            onNextTurn([] {
                                if (HomeScene* home = runningHome()) home->openSharedWorks();
                            });
                        });
                    },
                    "");
            },
            {translate("Yes"), translate("No")}, 400, 26, 20, 0);
        return asked;
    }

    // Despite its name this is the list to load, not the Kind value; it becomes the manager's
    // selector.
    const std::string kind = launch.list;
    const int32_t id = launch.projectId;
    if (!manager) return false;
    if (launch.kind != HomeLaunchUrl::Kind::SharedWork) {
        const bool lesson = launch.kind == HomeLaunchUrl::Kind::LessonProject;
        showBusy(translate("Loading"));
        // Must come before loadProjects, which is not told the list's name.
        manager->setSelector(kind);
        manager->loadProjects(
            [id, lesson](KDProjectManager::Result, const std::vector<KDProjectRef*>& projects) {
                HomeScene* home = runningHome();
                if (!home) return;
                home->hideBusy();
                KDProjectRef* found = nullptr;
                // The first work with the id wins and null entries are skipped; with no match,
                // found stays null.
                for (KDProjectRef* project : projects) {
                    if (project && project->id == id) {
                        found = project;
                        break;
                    }
                }
                if (!lesson) {
                    if (!openProject(found, createScene())) {
                        home->showError(translate("Error"), translate("Failed to start the content"));
                    }
                    return;
                }
                const int64_t now = currentTimeSeconds();
                // Two zeros mean no time limit. Otherwise both ends count as inside: with startAt
                // 1000 and endAt 2000, the lesson opens at 1000 and at 2000 but not at 999 or
                // 2001.
                const bool timed = found && (found->startAt != 0 || found->endAt != 0);
                if (!found || (timed && (now < found->startAt || now > found->endAt))) {
                    home->showError(translate("Error"), translate("Failed to start the content"));
                    return;
                }
                KDProjectManager* current = KDProjectManager::current();
                if (!current) return;
                // A lesson opens as a copy, so the user works on that and not on the listed
                // project; the mark neverSaved is set before the copy opens.
                current->copyProject(found, "", [](KDProjectManager::Result, const std::string&, KDProjectRef* copy) {
                    if (!copy) return;
                    copy->neverSaved = true;
                    openProject(copy, createScene());
                });
            },
            false);
        return true;
    }
    // A shared work, by its id or (with a text argument) its project token: downloaded, counted as
    // viewed, then opened.
    KDProjectRef* work = KDProjectRef::create(id);
    // Id 0 means that the URL gave a token instead of a number.
    if (id == 0) work->projectToken = argument;
    work->setContent(&manager->getContent(worksKind));
    // Keeps the work alive across two asynchronous calls, the download and the view; the matching
    // release is at the end of the completion named opened.
    work->retain();
    showBusy(translate("Loading"));
    manager->setSelector(worksKind);
    manager->serverSide().downloadProject(
        work,
        [work](KDProjectManager::Result) {
            // The view completion runs also when the view cannot be asked for.
            auto opened = [work](KDProjectManager::Result result, const std::string&, KDProjectRef*) {
                if (HomeScene* home = runningHome()) {
                    home->hideBusy();
                    if (result != KDProjectManager::Success || !openProject(work, createScene())) {
                        home->showError(translate("Error"), translate("Failed to start the content"));
                    }
                }
                // Stands outside the check for the home screen, so the reference is given back
                // even when the user has moved on.
                work->release();
            };
            KDProjectManager* current = KDProjectManager::current();
            if (current) {
                current->serverSide().viewProject(work, opened);
            } else {
                // Any result but Success takes the error path, and the call also brings about the
                // release.
                opened(KDProjectManager::NotSignedIn, std::string(), work);
            }
        },
        true);
    return true;
}
