// The project lists' sharing: the share dialog and the upload it starts, the unshare question and the
// unshare, and the messages in which they and the delete (which takes a shared work off the server
// first) end.
#include "engine/2d/Label.h"
#include "foundation/I18N.h"
#include "foundation/KDFileUtils.h"
#include "foundation/KDLog.h"
#include "home/HomeProjectSelector.h"
#include "home/HomeShareDialog.h"
#include "store/KDProjectManager.h"
#include "store/KDProjectPaths.h"
#include "store/KDProjectRef.h"
#include "store/KDStoreServerSide.h"
#include "ui/KDButton.h"
#include "ui/KDDialogBox.h"

using engine::Size;

namespace {

// Sharing and unsharing both check that this picture exists before they ask anything.
std::string thumbnailOf(const KDProjectRef* project) {
    return KDProjectPaths::getThumbnailPath(KDProjectPaths::getProjectDirectory(project->id, project->getSelectorName()));
}

}  // namespace

// A message from the server takes precedence over the size text, which appears only when the
// server sent none. SizeTooLarge with an empty message gives three lines: the failure, "Size too
// large." and the name.
std::string HomeProjectSelector::shareOutcome(int32_t result, const std::string& serverMessage, const std::string& name) {
    if (result == KDProjectManager::Success) return translate("Share: done") + "\n" + name;
    std::string message = translate("Share: failed");
    if (!serverMessage.empty()) {
        message += "\n" + serverMessage;
    } else if (result == KDProjectManager::SizeTooLarge) {
        message += "\n" + translate("Size too large.");
    }
    return message + "\n" + name;
}

// The reason for a failure is read from the state the record is left in, not from the result code.
// A work that is still shared and also has a contest entry reports only the sharing, as that is
// tested first; with neither, only the failure and the name are shown.
std::string HomeProjectSelector::deleteOutcome(int32_t result, const KDProjectRef& project, const std::string& name) {
    if (result == KDProjectManager::Success) return translate("Delete: done") + "\n" + name;
    std::string message = translate("Delete: failed") + "\n";
    // The server still has the work: it was kept here too, and the child must know why.
    if (project.sharedProjectId > KDProjectRef::SHARED_ID_BASE) {
        message += translate("It could not be taken off the server, so it is still shared and was not deleted.") + "\n";
    } else if (!project.contestBarcode.empty()) {
        message += translate("Its contest entry could not be cancelled, so it was not deleted.") + "\n";
    }
    return message + name;
}

// Nothing is uploaded here: the function given to the dialog's form starts the upload. A work
// without a thumbnail ends in the failure message before a dialog opens.
void HomeProjectSelector::shareProject(KDProjectRef* project) {
    if (!project || stopped) return;
    if (!KDFileUtils::isFileExist(thumbnailOf(project))) {
        showMessage(translate("Share"), translate("Share: failed") + "\n" + project->getName(), nullptr);
        return;
    }
    // Set before the form is filled, since fill receives the same record.
    HomeShareDialog::applyDefaultRemixChoice(project);
    KDDialogBox* dialog = openFormDialog(Size(580, 400), translate("Share this work?"));
    if (!dialog) return;
    const uint64_t serial = serialNumber();
    const bool filled = HomeShareDialog::fill(dialog, frameLayer, project, [this, serial, project] {
        // The serial is tested first, because the list may be gone by the time the form calls
        // back; the `||` chain then stops before any member is read.
        if (!isAlive(serial) || stopped || !projectManager || !showBusy(translate("Sharing"))) return;
        // Keeps the record for the length of the upload; the answer gives it back.
        project->retain();
        projectManager->serverSide().shareProject(
            project, false, [this, serial, project](KDProjectManager::Result result, const std::string& message, KDProjectRef*) {
                if (isAlive(serial)) {
                    hideBusy();
                    if (!stopped) {
                        showMessage(translate("Share"), shareOutcome(result, message, project->getName()), nullptr);
                        if (result == KDProjectManager::Success) {
                            // A second reference for the posted refresh: the upload's own is
                            // released at the end of this callback, before the posted function
                            // runs.
                            project->retain();
                            postToMainThread([this, project] {
                                refreshProjectCell(project);
                                project->release();
                            });
                        }
                    }
                }
                // Outside the isAlive test, so the record is given back even when the list has
                // gone.
                project->release();
            });
    });
    // A form that could not be filled has nothing to offer, so the empty dialog is closed.
    if (!filled) dialog->close(0);
}

// Asks first and contacts the server only from the yes button. A missing thumbnail ends it with a
// log entry and no message.
void HomeProjectSelector::unshareProject(KDProjectRef* project) {
    if (!project || stopped) return;
    const std::string picture = thumbnailOf(project);
    if (!KDFileUtils::isFileExist(picture)) {
        KDLog("File does not exist: %s", picture.c_str());
        return;
    }
    KDButton* yes = openProjectConfirmation(project, translate("Unshare this work?"),
                                            translate("Are you sure you want to unshare this work?"),
                                            "welcome_text_yes.png", engine::Color3B(2, 182, 135));
    if (!yes) return;
    // The confirmation returns just its button, so the dialog is taken from primaryDialog right
    // away and captured, in case that member changes before the tap.
    KDDialogBox* dialog = primaryDialog;
    for (engine::Node* child : dialog->content->getChildren()) {
        if (auto* button = dynamic_cast<KDButton*>(child)) button->exclusive = true;
    }
    const uint64_t serial = serialNumber();
    yes->tapCallback = [this, dialog, project, serial](KDButton*) {
        KDProjectRef* work = project;
        work->retain();   // closing lets the dialog's reference go
        dialog->close(0);
        if (isAlive(serial) && projectManager && showBusy(translate("Unsharing"))) {
            // The request's own reference, released in its answer. The one taken before closing
            // ends with this tap, usually long before the server replies.
            work->retain();
            projectManager->serverSide().unshareProject(work, [this, serial, work](KDProjectManager::Result result) {
                if (isAlive(serial)) {
                    hideBusy();
                    if (!stopped) {
                        const bool done = result == KDProjectManager::Success;
                        showMessage(translate("Unshare"),
                                    translate(done ? "Unshare: done" : "Unshare: failed") + "\n" + work->getName(), nullptr);
                        if (done) {
                            // Held for the posted refresh, which runs after the answer has
                            // released its reference.
                            work->retain();
                            postToMainThread([this, work] {
                                refreshProjectCell(work);
                                work->release();
                            });
                        }
                    }
                }
                work->release();
            });
        }
        work->release();
    };
}
