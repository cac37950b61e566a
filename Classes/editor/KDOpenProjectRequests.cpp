/*
 * Carries a script's request to open another project from the question or download to the point
 * where the scene is told which project to open next. requestOpenProject picks the route: a
 * confirmation dialog just after the editor opened, a directory on the device, or a download,
 * preceded by sharing the open project when that is needed. While a dialog or server call is
 * outstanding, the asking script is kept waiting as the pending request, and releasePendingOpen
 * lets it go on. Callbacks can outlive the editor or the request, so they check a shared alive
 * flag and compare the pending pair before acting.
 */
#include "editor/KDOpenProjectRequests.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "editor/KDBlockPickerLayer.h"
#include "editor/KDProgramEditor.h"
#include "editor/KDProgramEditorHost.h"
#include "editor/KDProjectDocument.h"
#include "editor/KDRunControl.h"
#include "editor/KodaraScene.h"
#include "engine/2d/LayerColor.h"
#include "engine/2d/Scene.h"
#include "engine/actions/CallFunc.h"
#include "engine/actions/DelayTime.h"
#include "engine/actions/Sequence.h"
#include "engine/base/Director.h"
#include "engine/base/Scheduler.h"
#include "foundation/I18N.h"
#include "foundation/KDFileUtils.h"
#include "foundation/KDLog.h"
#include "foundation/KDReferenceText.h"
#include "foundation/KDTimeUtils.h"
#include "foundation/Settings.h"
#include "model/KDBlock.h"
#include "model/KDCharacter.h"
#include "model/KDInstance.h"
#include "model/KDModelContext.h"
#include "model/KDPoseImage.h"
#include "runtime/KDProcessor.h"
#include "runtime/KDTimerManager.h"
#include "services/KDSession.h"
#include "services/KDUser.h"
#include "store/KDProjectDatabase.h"
#include "store/KDProjectManager.h"
#include "store/KDProjectPaths.h"
#include "store/KDProjectRef.h"
#include "store/KDStoreServerSide.h"
#include "ui/KDButton.h"
#include "ui/KDDialogBox.h"
#include "ui/KDScrollingLayer.h"

namespace {

// The settings' home tab whose content record the shared works belong to.
constexpr int kSharedWorksTab = 0;
// The kind of query the project manager shows while a project is opened from the editor.
constexpr uint32_t kProjectOpenedQuery = 3;

// One reference to a reference-counted object for as long as a callback keeps the holder.
template <class T>
std::shared_ptr<T> hold(T* object) {
    // A null object gives a holder of null whose deleter does nothing, so callers can pass a
    // missing script straight through.
    if (object) object->retain();
    return std::shared_ptr<T>(object, [](T* held) {
        if (held) held->release();
    });
}

// The current user's project store for the record; null without an application object, a user or a
// project (id 0: an editor opened on a bare folder).
KDProjectManager* projectStore(const KDProjectRef& project) {
    return project.id != 0 ? KDProjectManager::current() : nullptr;
}

// The settings' home tab whose content record the liked works belong to.
constexpr int kLikedWorksTab = 2;

}  // namespace

// The flag is shared with the callbacks handed out below; they hold their own reference to it and
// can read it after this object is gone.
KDOpenProjectRequests::KDOpenProjectRequests(KDProgramEditor& editor)
    : _editor(editor), _alive(std::make_shared<bool>(true)) {}

KDOpenProjectRequests::~KDOpenProjectRequests() {
    *_alive = false;
    // Takes the waiting script out of its wait, as no callback will do so once the flag is false.
    releasePendingOpen();
    for (auto& [id, project] : _projectRefs) project->release();
}

// ---- opening another project

void KDOpenProjectRequests::addProjectRef(KDProjectRef* project) {
    if (!project) return;
    // Retained before the old entry is released, so adding the very object already in the map does
    // not destroy it.
    project->retain();
    KDProjectRef*& entry = _projectRefs[project->id];
    if (entry) entry->release();
    entry = project;
}

std::string KDOpenProjectRequests::projectLabel(int32_t projectId) const {
    auto known = _projectRefs.find(projectId);
    return projectRefLabel(projectId, known == _projectRefs.end() ? std::string() : known->second->getName());
}

// Rebuilds the map from two sources: the projects of the open project's selector, then the liked
// ones. The old entries go first, so without a store the map ends up empty.
void KDOpenProjectRequests::fillProjectRefs() {
    for (auto& [id, project] : _projectRefs) project->release();
    _projectRefs.clear();
    KDProjectManager* store = projectStore(*_editor.document().projectRef());
    KDProjectDatabase* rows = store ? store->projectDatabase : nullptr;
    if (!rows) return;
    const int32_t openId = _editor.document().projectRef()->id;
    auto add = [this](KDProjectRef* project) {
        // The first project with an id wins, so a liked one does not replace one of the selector.
        // Only an inserted project is retained, which matches the one release per entry.
        if (!_projectRefs.emplace(project->id, project).second) return;
        project->retain();
    };
    rows->findProjectsInSelector(_editor.document().projectRef()->getSelectorName(), [&](KDProjectDatabase::Project* row) {
        // Leaves out the open project itself and the ids from 10000300 to 10000399, both ends
        // included.
        if (row->id == openId || (row->id >= 10000300 && row->id <= 10000399)) return;
        KDProjectRef* project = KDProjectRef::create(row->id, row->name);
        project->originalProjectId = row->original_id;
        project->sharedProjectId = row->shared_id;
        project->setContent(_editor.document().projectRef()->content);
        add(project);
    });
    KDUser* user = KDSession::get().getCurrentUser();
    const int32_t allowSharing = Settings::getInstance()->parentalControl.allow_sharing;
    // A parental setting of zero or more decides alone: 0 forbids and anything above allows. Only
    // a negative one leaves the decision to the user's own allowSharing. Without permission or a
    // signed-in user, the liked projects are not listed.
    if (!user || !user->signedIn || !(allowSharing >= 0 ? allowSharing > 0 : user->allowSharing)) return;
    rows->findLikedProjects([&](KDProjectDatabase::Project* row) {
        if (row->id == openId) return;
        KDProjectRef* project = KDProjectRef::create(row->id, row->name);
        project->liked = true;
        project->setContent(&Settings::getInstance()->homeTabs[kLikedWorksTab]);
        add(project);
    });
}

// An id not in the map gets a reference of its own, which the map then owns. For a known id the
// sharedProjectId passed in is not used.
void KDOpenProjectRequests::requestOpenProjectById(int32_t id, int32_t sharedProjectId, KDProcessor* script) {
    if (id == 0) return;
    auto known = _projectRefs.find(id);
    if (known == _projectRefs.end()) {
        KDProjectRef* project = KDProjectRef::create(id);
        project->sharedProjectId = sharedProjectId;
        project->retain();
        known = _projectRefs.emplace(id, project).first;
    }
    requestOpenProject(known->second, script);
}

void KDOpenProjectRequests::requestOpenProject(KDProjectRef* project, KDProcessor* script) {
    if (!project) return;
    // Only one request can be outstanding; a second one is logged and dropped, and its script is
    // not made to wait.
    if (_pendingOpenProject) {
        KDLog("skip open project");
        return;
    }
    const int32_t target = project->id;
    const int32_t current = _editor.document().projectRef() ? _editor.document().projectRef()->id : 0;
    if (currentTimeSeconds() - _openTime <= 0) {
        // Within the editor's first second the program may have started with the project: ask first.
        showOpenDialog(translate("Open"), I18N::format(translate("Are you sure to open %s1?"), {projectLabel(target)}),
                       {translate("Yes"), translate("No")}, project, script, true);
        return;
    }
    // Ids above SHARED_ID_BASE are works on the server. Only when neither project is one does the
    // target's directory on the device decide; otherwise the request needs the project manager and
    // the permission to share.
    if (target <= KDProjectRef::SHARED_ID_BASE && current <= KDProjectRef::SHARED_ID_BASE) {
        std::string directory = KDProjectPaths::getProjectDirectory(target, project->getSelectorName());
        if (_editor.getScene() && !directory.empty() && KDFileUtils::isDirectoryExist(directory)) {
            // Nothing is opened here: the scene is only given the id, and whether to run the
            // project afterwards, which carries a full run over into the next project.
            _editor.getScene()->projectToOpen = target;
            _editor.getScene()->runAfterOpen = _editor.run().mode() == KDRunControl::FullRun;
        } else {
            showOpenFailed(project, script);
        }
        return;
    }
    KDProjectManager* manager = KDProjectManager::current();
    if (!manager || !KDStoreServerSide::hasSharingPermission()) {
        showOpenFailed(project, script);
        return;
    }
    const int32_t sharedCopy = _editor.document().projectRef() ? _editor.document().projectRef()->sharedProjectId : 0;
    // Sharing first is worth it only when the open project needs it and already has a copy on the
    // server; in the other cases the target is downloaded directly.
    if (!_editor.document().needsShare() || sharedCopy <= KDProjectRef::SHARED_ID_BASE) {
        downloadAndOpen(manager, target, current, script);
    } else {
        shareThenOpen(manager, project, script);
    }
}

void KDOpenProjectRequests::downloadAndOpen(KDProjectManager* manager, int32_t target, int32_t current, KDProcessor* script) {
    KDProjectRef* download = KDProjectRef::create(target);
    download->setContent(&Settings::getInstance()->homeTabs[kSharedWorksTab]);
    manager->pushQuery(kProjectOpenedQuery);
    if (KDProjectManager::isLocalProjectId(target)) {
        // The open project is a work on the server and names a local project by its own id: the copy of
        // it on the server is meant.
        download->sharedProjectId = current;
        download->originalProjectId = target;
    }
    setPendingOpen(download, script);
    std::shared_ptr<KDProjectRef> asked = hold(download);
    std::shared_ptr<KDProcessor> asking = hold(script);
    std::shared_ptr<bool> editorAlive = _alive;
    // False when the request did not become the pending one, as happens without a script. The
    // callback then cannot tell a dropped request by the pending pair and skips that check.
    const bool held = _pendingOpenProject == download;
    manager->serverSide().downloadProject(download, [this, editorAlive, asked, asking, held](KDProjectManager::Result result) {
        // A request that a stop let go meanwhile is over: nothing opens and nothing is shown.
        if (!*editorAlive || (held && (_pendingOpenProject != asked.get() || _pendingOpenScript != asking.get()))) return;
        if (result == KDProjectManager::Success && _editor.getScene()) {
            _editor.getScene()->projectToOpen = asked->id;
            _editor.getScene()->runAfterOpen = _editor.run().mode() == KDRunControl::FullRun;
        }
        // Must come before the failure dialog, whose own setPendingOpen does nothing while a
        // request is still pending.
        releasePendingOpen();
        if (result != KDProjectManager::Success) showOpenFailed(asked.get(), asking.get());
    }, true);
}

void KDOpenProjectRequests::shareThenOpen(KDProjectManager* manager, KDProjectRef* project, KDProcessor* script) {
    // Cleared before the request is repeated below, so that the second pass takes the download
    // route instead of sharing again.
    _editor.document().setNeedsShare(false);
    _editor.showBusy(translate("Sharing"));
    setPendingOpen(project, script);
    std::shared_ptr<KDProjectRef> asked = hold(project);
    std::shared_ptr<KDProcessor> asking = hold(script);
    std::shared_ptr<bool> editorAlive = _alive;
    const bool held = _pendingOpenProject == project;
    // The result of sharing is not looked at: the opening goes on even after a failed share.
    manager->serverSide().shareProject(_editor.document().projectRef(), true, [this, editorAlive, asked, asking, held](KDProjectManager::Result,
                                                                                     const std::string&, KDProjectRef*) {
        if (!*editorAlive) return;
        // The overlay goes even when the request was dropped meanwhile, since it was shown for the
        // sharing and not for the script.
        _editor.hideBusy();
        if (held && (_pendingOpenProject != asked.get() || _pendingOpenScript != asking.get())) return;
        // requestOpenProject refuses while something is pending, so the request is released first;
        // the two holders keep project and script alive across that.
        releasePendingOpen();
        requestOpenProject(asked.get(), asking.get());
    });
}

void KDOpenProjectRequests::showOpenFailed(KDProjectRef* project, KDProcessor* script) {
    if (!project) return;
    showOpenDialog(translate("Error"), I18N::format(translate("Failed to open %s1"), {projectLabel(project->id)}),
                   {translate("OK")}, project, script, false);
}

void KDOpenProjectRequests::setPendingOpen(KDProjectRef* project, KDProcessor* script) {
    // The pair is set together or not at all. Without a script nobody has to wait, so nothing
    // becomes pending.
    if (_pendingOpenProject || _pendingOpenScript || !project || !script) return;
    project->retain();
    script->retain();
    _pendingOpenProject = project;
    _pendingOpenScript = script;
    script->setWaiting(true);
}

// Both fields are emptied before the objects are touched, so a call that comes back here finds
// nothing to release. Calling it with nothing pending does no harm.
void KDOpenProjectRequests::releasePendingOpen() {
    KDProjectRef* project = _pendingOpenProject;
    KDProcessor* script = _pendingOpenScript;
    _pendingOpenProject = nullptr;
    _pendingOpenScript = nullptr;
    if (script) {
        script->setWaiting(false);
        script->release();
    }
    if (project) project->release();
}

// Shows a question or an error for a request and keeps the script waiting while the dialog stands.
// Button 0 of a confirming dialog goes on with the opening; other answers just close it.
void KDOpenProjectRequests::showOpenDialog(const std::string& title, const std::string& message,
                                     const std::vector<std::string>& labels, KDProjectRef* project,
                                     KDProcessor* script, bool confirming) {
    std::shared_ptr<KDProjectRef> asked = hold(project);
    std::shared_ptr<KDProcessor> asking = hold(script);
    auto answer = [this, asked, asking, confirming](int button) {
        _editor.closeDialog();   // which lets go of the request
        if (!confirming || button != 0) return;
        // Moves the opening time back by one so that the repeated request gets past the
        // confirmation: a difference of 0 seconds becomes 1, which is no longer <= 0.
        --_openTime;
        requestOpenProject(asked.get(), asking.get());
    };
    // When no dialog appears, the function leaves before the request becomes pending, so the
    // script is not left waiting for an answer that cannot come.
    if (!_editor.showDialog(title, message, answer, labels, 400, 24, 20)) return;
    KDDialogBox* box = _editor.primaryDialog;
    setPendingOpen(project, script);
    std::shared_ptr<bool> editorAlive = _alive;
    // Whatever closes the dialog (an answer, another script's completion closing the editor's dialog)
    // lets the script go on; a request it no longer holds is left alone.
    box->onClose = [this, editorAlive, project, script, closed = std::move(box->onClose)] {
        if (closed) closed();
        if (*editorAlive && _pendingOpenProject == project && _pendingOpenScript == script) releasePendingOpen();
    };
    box->setStopButton([this, editorAlive, box](KDButton*) {
        // The script is let go before the run is stopped. Closing the dialog is posted to the
        // scheduler instead of being done inside its own button's callback.
        releasePendingOpen();
        _editor.run().tapStopButton();
        engine::Director::getInstance()->getScheduler()->performFunctionInCocosThread([this, editorAlive, box] {
            // By the time the posted step runs, the editor may be gone or another dialog may have
            // taken the place of this one, which must then stay open.
            if (*editorAlive && _editor.primaryDialog == box) _editor.closeDialog();
        });
    });
}
