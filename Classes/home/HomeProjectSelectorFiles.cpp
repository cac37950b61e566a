// The project menu's actions on a project's files: the backup (its snapshot), Send (the export archive
// copied where the user saves it), Show size (the size of the whole archive), the restore confirmation
// and the restore itself, and revealing the blocks a project hides.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>

#include <nlohmann/json.hpp>

#include "foundation/I18N.h"
#include "foundation/KDFileUtils.h"
#include "foundation/KDJson.h"
#include "foundation/KDLog.h"
#include "foundation/KDNumberUtils.h"
#include "foundation/Settings.h"
#include "home/HomeProjectSelector.h"
#include "platform/PlatformFunctions.h"
#include "services/KDSession.h"
#include "services/KDUser.h"
#include "store/KDProjectManager.h"
#include "store/KDProjectPaths.h"
#include "store/KDProjectRef.h"
#include "store/KDStoreServerSide.h"
#include "ui/KDButton.h"
#include "ui/KDDialogBox.h"
#include "ui/KDSoundEffects.h"

namespace {

const engine::Color3B green(2, 182, 135);
const engine::Color3B coral(243, 125, 106);

constexpr const char exportModeForSaving[] = "export_project";
constexpr const char exportModeForSize[] = "show_size";
constexpr const char exportFilterLabel[] = "MAKUVO(*.makuvoproj)";
constexpr const char exportExtension[] = "makuvoproj";

// The last part of a path.
std::string lastComponent(const std::string& path) {
    // "a/b.makuvoproj" gives "b.makuvoproj", a path without a slash comes back whole, and one that
    // ends in a slash gives an empty string.
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The size of a file in bytes; false when it cannot be read.
bool fileSize(const std::string& path, uint64_t& bytes) {
    std::error_code error;
    // The overload with an error code reports a missing or unreadable file without throwing; bytes
    // is left untouched in that case.
    const auto size = std::filesystem::file_size(path, error);
    if (error) return false;
    bytes = size;
    return true;
}

// The lesson level that counts: the parental control's when it sets one, else the user's.
int effectiveLessonLevel(const KDUser* user) {
    const int parental = Settings::getInstance()->parentalControl.level;
    // A parental level of 3 beats a user's level of 7. A parental level of 0 means none is set,
    // and without a user the result is then 0.
    return parental > 0 ? parental : (user ? user->lessonNo : 0);
}

}  // namespace

std::string HomeProjectSelector::sizeMessage(uint64_t bytes) {
    // The count is shown as a signed 32-bit number, so larger sizes are capped: 3,000,000,000
    // bytes read as 2,147,483,647 instead of wrapping round to a negative number.
    const auto count = static_cast<int32_t>(std::min<uint64_t>(bytes, std::numeric_limits<int32_t>::max()));
    return I18N::format(translate("Size is %s1 bytes."), {formatCount(count)});
}

void HomeProjectSelector::backupProject(KDProjectRef* project) {
    if (!projectManager || !showBusy(translate("Saving"))) return;
    // Taken only after the early return, so that path has nothing to give back. The callback
    // releases it at its end, whether or not the list still exists.
    project->retain();
    const uint64_t serial = serialNumber();
    projectManager->saveSnapshot(project, [this, serial, project](KDProjectManager::Result result, const std::string&) {
        if (isAlive(serial)) {
            hideBusy();
            if (result != KDProjectManager::Success) {
                // An older snapshot may stay: what the record says of it is left as it was.
                showMessage(translate("Backup"), translate("The work could not be backed up.") + "\n" + project->getName(),
                            nullptr);
            } else if (!stopped) {
                // Set before the cell is refreshed, so whatever is rebuilt from the record sees
                // the new state.
                project->restorable = true;
                showMessage(translate("Backup"), translate("Backup: done") + "\n" + project->getName(), nullptr);
                // The posted turn needs a reference of its own, because the one taken for the
                // snapshot is released as soon as this callback ends.
                project->retain();
                postToMainThread([this, project] {
                    refreshProjectCell(project);
                    project->release();
                });
            }
        }
        project->release();
    });
}

void HomeProjectSelector::exportProjectFile(KDProjectRef* project) {
    if (!projectManager || !showBusy(translate("Loading"))) return;
    const uint64_t serial = serialNumber();
    projectManager->exportProject(project, exportModeForSaving,
                                  [this, serial](KDProjectManager::Result result, const std::string& archive) {
        if (!isAlive(serial)) return;
        // A success result alone is not enough: the archive must also be on disk, since it is
        // copied from there.
        if (result != KDProjectManager::Success || !KDFileUtils::isFileExist(archive)) {
            hideBusy();
            showMessage(translate("Error"), translate("The work could not be sent."), nullptr);
            return;
        }
        // The dialog holds the main thread until it closes; the busy indicator stays meanwhile.
        const std::string chosen = PlatformFunctions::chooseSaveFile(lastComponent(archive), exportFilterLabel,
                                                                     exportExtension);
        hideBusy();
        // An empty path means no place was chosen, so the action ends without a message.
        if (chosen.empty()) return;
        if (!KDFileUtils::copyFile(archive, chosen)) {
            KDLog("HomeProjectSelector::exportProjectFile: cannot write %s", chosen.c_str());
            showMessage(translate("Error"), translate("The work could not be sent."), nullptr);
        }
    });
}

void HomeProjectSelector::showProjectSize(KDProjectRef* project) {
    if (!projectManager || !showBusy(translate("Loading"))) return;
    const uint64_t serial = serialNumber();
    // The size is measured by really exporting the work and asking for the archive's file size, so
    // it can take as long as Send does.
    projectManager->exportProject(project, exportModeForSize,
                                  [this, serial](KDProjectManager::Result result, const std::string& archive) {
        if (!isAlive(serial)) return;
        hideBusy();
        uint64_t bytes = 0;
        // fileSize runs only after a successful export; bytes is used further down only if it
        // could be read.
        if (result != KDProjectManager::Success || !fileSize(archive, bytes)) {
            showMessage(translate("Show size"), translate("The size could not be measured."), nullptr);
            return;
        }
        showMessage(translate("Show size"), sizeMessage(bytes), nullptr);
    });
}

void HomeProjectSelector::restoreProject(KDProjectRef* project, int mode) {
    static const char* const questions[] = {"Are you sure you want to restore this work?",
                                            "Are you sure you want to restore backup?",
                                            "Are you sure you want to restore last shared?"};
    // The mode is the index into the questions, so their order must follow the mode constants. A
    // mode outside the range gives an empty question, and the dialog still opens.
    const std::string question = mode >= RESTORE_WORK && mode <= RESTORE_LAST_SHARED ? translate(questions[mode]) : "";
    KDButton* yes = openProjectConfirmation(project, translate("Restore this work?"), question,
                                            "project_text_yes.png", coral);
    if (!yes) return;
    // Remembered now, so that the tap closes this very dialog and not whatever primaryDialog
    // points to by then.
    KDDialogBox* dialog = primaryDialog;
    yes->tapCallback = [this, dialog, project, mode](KDButton*) {
        project->retain();   // closing lets the dialog's reference go
        dialog->close(0);
        // The dialog is closed before the busy indicator goes up. If the indicator is refused,
        // nothing is restored.
        if (projectManager && showBusy(translate("Restoring"))) {
            playEffect("se/broken.m4a");
            // The last shared state has to be downloaded first; every other mode restores from the
            // snapshot. Both ways end in restoreFinished, which lowers the indicator.
            if (mode == RESTORE_LAST_SHARED) {
                restoreLastShared(project);
            } else {
                projectManager->restoreSnapshot(project, restoreFinished());
            }
        }
        project->release();
    };
}

std::function<void(int32_t)> HomeProjectSelector::restoreFinished() {
    // The serial is taken when the callback is made, not when it runs, so a list that goes away
    // during the restore is noticed.
    const uint64_t serial = serialNumber();
    return [this, serial](int32_t result) {
        if (!isAlive(serial)) return;
        hideBusy();
        if (result == KDProjectManager::Success) {
            // The scene is rebuilt only after a success; after a failure it stays and a message is
            // shown.
            reloadScene();
        } else {
            showMessage(translate("Error"), translate("The work could not be restored."), nullptr);
        }
    };
}

void HomeProjectSelector::restoreLastShared(KDProjectRef* project) {
    // The download may give the record the shared work's id: the local folder is the one asked for now.
    const int32_t id = project->id;
    const std::string selector = project->getSelectorName();
    const uint64_t serial = serialNumber();
    // Holds the record during the download. The callback gives it back on every path, also when
    // the list has gone.
    project->retain();
    auto downloaded = [this, serial, project, id, selector](KDProjectManager::Result result) {
        if (isAlive(serial)) {
            if (result != KDProjectManager::Success) {
                // Only a failure lowers the indicator here. After a good download it stays up
                // through the copy, until restoreFinished runs.
                hideBusy();
                showMessage(translate("Error"),
                            translate(result == KDProjectManager::NotFound ? "Not found" : "Server error"), nullptr);
            } else {
                // Read out now, because the record is released before the posted turn runs. That
                // turn works with plain copies of the ids and the selector.
                const int32_t sharedId = project->sharedProjectId;
                postToMainThread([this, sharedId, id, selector] {
                    // Puts the files of the downloaded work, kept under its shared id in "works",
                    // into the folder of the local id saved at the start.
                    if (projectManager) projectManager->copyProjectFiles(sharedId, "works", id, selector, restoreFinished());
                });
            }
        }
        project->release();
    };
    projectManager->serverSide().downloadProject(project, downloaded, true);
}

void HomeProjectSelector::showRevealDialog(KDProjectRef* project) {
    const std::string thumbnail =
        KDProjectPaths::getThumbnailPath(KDProjectPaths::getProjectDirectory(project->id, project->getSelectorName()));
    // A project without a stored thumbnail gets no dialog; the missing path is only logged.
    if (!KDFileUtils::isFileExist(thumbnail)) {
        KDLog("File does not exist: %s", thumbnail.c_str());
        return;
    }
    KDButton* yes = openProjectConfirmation(project, translate("Show hidden blocks?"),
                                            translate("Are you sure you want to show hidden blocks?"),
                                            "project_text_yes.png", green);
    if (!yes) return;
    // Kept for the tap, which closes the dialog before the document is rewritten and the scene
    // reloaded.
    KDDialogBox* dialog = primaryDialog;
    yes->tapCallback = [this, dialog, project](KDButton*) {
        project->retain();   // closing lets the dialog's reference go
        dialog->close(0);
        revealHiddenBlocks(project);
        project->release();
    };
}

void HomeProjectSelector::revealHiddenBlocks(KDProjectRef* project) {
    if (!showBusy(translate("Loading"))) return;
    const std::string document =
        KDProjectPaths::findProjectJsonPath(KDProjectPaths::getProjectDirectory(project->id, project->getSelectorName()));
    nlohmann::json root = parseJson(KDFileUtils::getStringFromFile(document));
    // A document whose attributes are not an object is left as it is.
    if (root.is_object() && (!root.contains("attributes") || root["attributes"].is_object())) {
        KDProjectManager::resetHideFlags(root);
        // Missing attributes start here as null and turn into an object with the first assignment
        // below, so both cases share the same code.
        nlohmann::json& attributes = root["attributes"];
        attributes["cameraEnabled"] = "1";
        attributes["recorderEnabled"] = "1";
        KDUser* user = KDSession::get().getCurrentUser();
        // The blocks listed are those open to the lesson level that counts and the user's own
        // level; without a user the latter is 0.
        attributes["showblocks"] = Settings::availableBlockIds(effectiveLessonLevel(user), user ? user->level : 0);
        const std::string text = serializeJson(root);
        // An empty text is not written, so a failed serialization leaves the stored document as it
        // was. A failed write is only logged.
        if (!text.empty() && !PlatformFunctions::writeString(document, text)) {
            KDLog("HomeProjectSelector::revealHiddenBlocks: cannot write %s", document.c_str());
        }
    }
    // Reached whether or not the document was changed, so the indicator always comes down before
    // the scene is reloaded.
    hideBusy();
    reloadScene();
}
