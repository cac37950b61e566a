// The project lists' classroom submissions: turning an assignment in and reclaiming it, and telling
// how it went.
#include "home/HomeProjectSelector.h"

#include <memory>

#include "foundation/I18N.h"
#include "store/KDProjectManager.h"
#include "store/KDProjectRef.h"
#include "store/KDStoreServerSide.h"

namespace {

// The record held until the last copy of the handle goes.
std::shared_ptr<KDProjectRef> hold(KDProjectRef* project) {
    // Takes one reference here and gives it back in the deleter, so one call of hold costs one
    // retain and one release however often the shared pointer is copied.
    project->retain();
    return std::shared_ptr<KDProjectRef>(project, [](KDProjectRef* record) { record->release(); });
}

}  // namespace

void HomeProjectSelector::turnInProject(KDProjectRef* project) {
    // The tests run left to right, so the busy display is asked for last; when showBusy answers
    // false, nothing is sent.
    if (stopped || !project || !showBusy(translate("Sending"))) return;
    // The answer can arrive after this list has gone, so the callback compares the serial before
    // touching a member, and its captured handle keeps the record valid until then.
    const uint64_t serial = serialNumber();
    std::shared_ptr<KDProjectRef> held = hold(project);
    auto done = [this, serial, held](KDProjectManager::Result result, const std::string& message) {
        if (isAlive(serial)) finishSubmission(held.get(), true, result, message);
    };
    // Runs the same callback at once, so finishSubmission takes down the busy display raised
    // above.
    if (!projectManager) {
        done(KDProjectManager::NotSignedIn, std::string());
        return;
    }
    projectManager->serverSide().turnInAssignment(project, done);
}

void HomeProjectSelector::reclaimProject(KDProjectRef* project) {
    if (stopped || !project || !showBusy(translate("Reclaiming"))) return;
    const uint64_t serial = serialNumber();
    std::shared_ptr<KDProjectRef> held = hold(project);
    auto done = [this, serial, held](KDProjectManager::Result result, const std::string& message) {
        if (isAlive(serial)) finishSubmission(held.get(), false, result, message);
    };
    if (!projectManager) {
        done(KDProjectManager::NotSignedIn, std::string());
        return;
    }
    projectManager->serverSide().reclaimAssignment(project, done);
}

void HomeProjectSelector::finishSubmission(KDProjectRef* project, bool turnIn, int32_t result,
                                           const std::string& message) {
    // Comes before the stopped test, so the busy display goes even when no message follows.
    hideBusy();
    if (stopped) return;
    std::string text;
    if (result != KDProjectManager::Success) {
        text = translate(turnIn ? "Turn in: failed" : "Reclaim: failed");
        // A message passed in wins; the size text fills in only when there is none.
        if (!message.empty()) {
            text += "\n" + message;
        } else if (result == KDProjectManager::SizeTooLarge) {
            text += "\n" + translate("Size too large.");
        }
    } else {
        text = translate(turnIn ? "Turn in: done" : "Reclaim: done");
    }
    text += "\n" + project->getName();
    showMessage(translate(turnIn ? "Turn in" : "Reclaim"), text, nullptr);
    if (result != KDProjectManager::Success) return;
    // The refresh runs later, when the caller's handle may be gone, so the posted task needs its
    // own.
    std::shared_ptr<KDProjectRef> held = hold(project);
    postToMainThread([this, held] { refreshProjectCell(held.get()); });
}
