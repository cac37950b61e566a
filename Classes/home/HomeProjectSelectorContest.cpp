// The project menu's contest actions: the barcode dialog (typed or scanned), the status check, the entry
// form with its checks and the submission, and withdrawing an entry. The form's rows are HomeContestForm's.
#include <memory>

#include <nlohmann/json.hpp>

#include "engine/2d/Label.h"
#include "engine/2d/MenuItem.h"
#include "engine/2d/Sprite.h"
#include "engine/base/Director.h"
#include "foundation/I18N.h"
#include "foundation/KDGlobals.h"
#include "foundation/KDLog.h"
#include "home/HomeContestForm.h"
#include "home/HomeProjectSelector.h"
#include "platform/PlatformFunctions.h"
#include "store/KDProjectManager.h"
#include "store/KDProjectRef.h"
#include "store/KDStoreServerSide.h"
#include "ui/KDButton.h"
#include "ui/KDDialogBox.h"
#include "ui/KDInputBox.h"
#include "ui/KDMenuItem.h"
#include "ui/KDSettingsHost.h"
#include "ui/KDSpriteUtils.h"

namespace {

const engine::Color3B ink(30, 40, 34);
// These two tags tell the answers of the withdrawal menu apart; only the first one leads to a
// request.
constexpr int kYes = 1322;
constexpr int kNo = 1323;
constexpr const char* kBarcodePlaceholder = "0000000000000";
// Equal to the number of digits in the placeholder; applyForContest hands both to the input
// dialog.
constexpr int kBarcodeLength = 13;

// The record held for as long as the dialog is open.
void holdWhileOpen(KDDialogBox* dialog, KDProjectRef* project) {
    project->retain();
    auto closed = dialog->onClose;
    dialog->onClose = [closed, project] {
        if (closed) closed();
        project->release();
    };
}

// An error over whatever stands, its OK closing only it.
void showError(HomeProjectSelector& list, const std::string& message) {
    HomeProjectSelector* self = &list;
    if (!list.showAlert(translate("Error"), message, [self](int) {
            // The alert may have gone by the time OK is pressed, so the member is looked up again
            // here and not captured.
            if (self->alertDialog) self->alertDialog->close(0);
        }, {translate("OK")})) {
        return;
    }
    // What window scripts press and read it by.
    if (!list.alertDialog) return;
    list.alertDialog->setName("contestAlert");
    if (list.alertDialog->messageLabel) list.alertDialog->messageLabel->setName("message");
}

}  // namespace

void HomeProjectSelector::applyForContest(KDProjectRef* project) {
    if (!project) return;
    // An original id above the base marks a remix of a shared work; an id equal to the base still
    // passes.
    if (project->originalProjectId > kSharedProjectIdBase) {
        showMessage(translate("Error"), translate("Cannot apply a remix work."), nullptr);
        return;
    }
    if (project->sharedProjectId != 0) {
        showMessage(translate("Error"), translate("Cannot apply a shared work."), nullptr);
        return;
    }
    // The dialog opens with the barcode kept in the record, which finishContestCheck stores once a
    // code has passed its check.
    const bool shown = showInputDialog(
        translate("Find a contest"),
        translate("Scan or input barcode of a contest.\nYou cannot apply for a contest without barcode."),
        project->contestBarcode, kBarcodePlaceholder,
        [this, project](const std::string& entered) {
            // Any other length is let go: the dialog closes and nothing is asked.
            if (KDStoreServerSide::isContestBarcode(entered)) checkContest(project, entered);
        },
        kBarcodeLength);
    if (!shown || !primaryDialog || !inputBox) return;
    holdWhileOpen(primaryDialog, project);
    inputBox->setName("contestBarcode");   // what window scripts press it by
    engine::Node* parent = inputBox->getParent();
    engine::Sprite* camera = createSprite("program_icon_camera.png");
    // Without the camera picture the dialog stays as it is and the barcode can still be typed.
    if (!parent || !camera) return;
    const engine::Rect box = inputBox->getBoundingBox();
    KDButton* scan = KDButton::createIconButton(camera, box.size.height);
    if (!scan) return;
    scan->setName("contestScan");
    // The button is as tall as the box and stands 10 to its right: a box ending at 300 with height
    // 40 puts the centre at 330.
    scan->setPosition(box.getMaxX() + 10 + box.size.height / 2, box.getMidY());
    scan->tapCallback = [this](KDButton*) { scanContestBarcode(); };
    parent->addChild(scan);
}

void HomeProjectSelector::scanContestBarcode() {
    if (!PlatformFunctions::hasCamera()) {
        KDLog("%s: no camera", "HomeProjectSelector::scanContestBarcode");
        showError(*this, translate("No camera was found."));
        return;
    }
    PlatformFunctions::scanBarcode(this);
}

// Only fills the box; the code is checked when the user confirms the dialog, as if it had been
// typed. The dialog may have closed during the scan, so a missing box is ignored, and an empty
// code leaves the text alone.
void HomeProjectSelector::onBarcode(const std::string& code) {
    if (!inputBox || code.empty()) return;
    inputBox->setText(code);
}

void HomeProjectSelector::checkContest(KDProjectRef* project, const std::string& barcode) {
    if (!project || !projectManager) return;
    const uint64_t serial = serialNumber();
    // Pairs with the release at the end of the callback, which stands outside the test there so
    // that a canceled check or a vanished list gives the reference back too.
    project->retain();
    projectManager->serverSide().checkContestStatus(
        project, barcode,
        [this, serial, project, barcode](KDProjectManager::Result result, const std::string& text) {
            // isAlive has to come first: stopped is a member and may be read only while the list
            // exists.
            if (isAlive(serial) && !stopped && result != KDProjectManager::Canceled) {
                finishContestCheck(project, barcode, result, text);
            }
            project->release();
        });
}

void HomeProjectSelector::finishContestCheck(KDProjectRef* project, const std::string& barcode, int32_t result,
                                             const std::string& text) {
    std::string error;
    // Only this result, and only with a text, is shown word for word. Any other outcome is judged
    // by what readStatus makes of the reply.
    if (result == KDProjectManager::InvalidParameters && !text.empty()) {
        error = text;   // the check's own reason ("Barcode is required.")
    } else {
        error = HomeContestForm::readStatus(text).error;
    }
    if (!error.empty()) {
        showError(*this, error);
        return;
    }
    // Stored only after the check has passed, so a mistyped code never replaces the one that
    // withdrawing an entry sends.
    project->contestBarcode = barcode;
    // Parsing with exceptions off yields a discarded value for bad text instead of throwing.
    showContestForm(project, barcode, nlohmann::json::parse(text, nullptr, false));
}

void HomeProjectSelector::showContestForm(KDProjectRef* project, const std::string& barcode,
                                          const nlohmann::json& reply) {
    if (!project) return;
    const HomeContestForm::Status status = HomeContestForm::readStatus(reply.dump());
    const std::string title = translate(status.canEntry ? "Apply for the contest" : "Contest information");
    std::vector<std::string> labels;
    // Submit must stay first, because the callback knows it as index 0. When no entry is possible,
    // index 0 is Cancel, which is why the callback tests canEntry as well.
    if (status.canEntry) labels.push_back(translate("Submit"));
    labels.push_back(translate("Cancel"));
    // The form, once made, is what Submit reads; the dialog holds it.
    auto form = std::make_shared<std::shared_ptr<HomeContestForm>>();
    const bool canEntry = status.canEntry;
    const bool shown = showDialog(
        title, HomeContestForm::message(status),
        [this, form, project, barcode, canEntry](int index) {
            // Cancel, a contest that takes no entry and a form that was not made all just close
            // the dialog.
            if (!canEntry || index != 0 || !*form) {
                closeDialog();
                return;
            }
            // Must be read before closeDialog, since the dialog's onClose resets the form.
            const auto values = (*form)->values();
            if (const char* problem = HomeContestForm::checkEntry(values)) {
                // The form stays open under the alert, so the user can correct the entry and
                // submit again.
                showError(*this, translate(problem));
                return;
            }
            // Closing lets go of this callback and of the dialog's reference: what runs after is held here.
            HomeProjectSelector* self = this;
            KDProjectRef* work = project;
            const std::string code = barcode;
            work->retain();
            closeDialog();
            self->submitContestEntry(work, code, HomeContestForm::entryRecord(values));
            work->release();
        },
        labels, 720, 24, 18, 0);
    if (!shown || !primaryDialog) return;
    KDDialogBox* dialog = primaryDialog;
    dialog->setName("contestForm");
    dialog->setCloseButton(30);
    // The dialog's callback has only a bare pointer to the project; this reference keeps it valid
    // until the dialog closes.
    holdWhileOpen(dialog, project);
    if (!status.canEntry) return;
    *form = HomeContestForm::addRows(dialog, messageScrollLayer, getFrameLayer(), status, [] {
        KDSettingsHost* host = KDSettingsHost::getInstance();
        // Without a host or a page nothing is pushed and the form stays in view.
        if (engine::Scene* page = host ? host->createTextPage("contest") : nullptr) {
            engine::Director::getInstance()->pushScene(page);
        }
    });
    // The rows go when the dialog goes.
    auto closed = dialog->onClose;
    // Wraps the handler that holdWhileOpen installed: the rows are dropped first, then the older
    // handler runs and the project is released.
    dialog->onClose = [closed, form] {
        form->reset();
        if (closed) closed();
    };
}

void HomeProjectSelector::submitContestEntry(KDProjectRef* project, const std::string& barcode,
                                             const std::vector<std::string>& entry) {
    if (!projectManager || !showBusy(translate("Submitting"))) return;
    KDStoreServerSide::ContestEntry entrant;
    // The fields are taken by position, so this order must match what entryRecord builds, and
    // entry must hold at least six strings.
    entrant.email = entry[0];
    entrant.fullName = entry[1];
    entrant.school = entry[2];
    entrant.grade = entry[3];
    entrant.responsibleName = entry[4];
    entrant.division = entry[5];
    const uint64_t serial = serialNumber();
    projectManager->serverSide().submitContest(
        project, barcode, entrant, [this, serial](KDProjectManager::Result result, const std::string&) {
            if (!isAlive(serial)) return;
            // Lowered before the next test, so a stopped list or a canceled submission does not
            // leave the indicator up.
            hideBusy();
            if (stopped || result == KDProjectManager::Canceled) return;
            if (result == KDProjectManager::Success) {
                // The scene is reloaded from the message's own callback, not as soon as the server
                // answers.
                showMessage(translate("Confirmation"),
                            translate("You will receive an email with instructions on completing the contest submission."),
                            [this](int) { reloadScene(); });
                return;
            }
            std::string message = translate("Apply for a contest: failed");
            // A size failure adds its reason in brackets on a second line; other failures show the
            // general text alone.
            if (result == KDProjectManager::SizeTooLarge) message += "\n(" + translate("Size too large.") + ")";
            showMessage(translate("Apply for a contest"), message, nullptr);
        });
}

void HomeProjectSelector::cancelContestEntry(KDProjectRef* project) {
    if (!project) return;
    const std::vector<KDMenuItem> items{KDMenuItem{translate("Yes"), engine::Color3B::RED, kYes, nullptr},
                                        KDMenuItem{translate("No"), ink, kNo, nullptr}};
    // Taken before the menu is made, because its callback uses the bare pointer. If no menu comes,
    // the reference is given back below; otherwise onClose gives it back.
    project->retain();
    KDDialogBox* menu = KDDialogBox::createMenu(
        frameLayer, this, "", translate("Are you sure to cancel the contest?"), items,
        [this, project](engine::Ref* sender) {
            // Closing lets the menu's reference go.
            project->retain();
            KDDialogBox::closeTopmost();
            // autorelease, not release, keeps the record valid for the rest of this handler, and
            // the early return below needs no clean-up of its own.
            project->autorelease();
            auto* item = dynamic_cast<engine::MenuItem*>(sender);
            if (!item || item->getTag() != kYes || !projectManager) return;
            // Copied now, because the answer's callback holds no reference to the project and
            // still has to name it.
            const std::string name = project->getName();
            const uint64_t serial = serialNumber();
            projectManager->serverSide().cancelContest(
                project, project->contestBarcode,
                [this, serial, name](KDProjectManager::Result result, const std::string&) {
                    if (!isAlive(serial) || stopped || result == KDProjectManager::Canceled) return;
                    if (result == KDProjectManager::Success) {
                        showMessage(translate("Cancel the contest"), translate("Cancel: done") + "\n" + name,
                                    [this](int) { reloadScene(); });
                    } else {
                        showMessage(translate("Cancel the contest"), translate("Cancel: failed") + "\n", nullptr);
                    }
                });
        },
        1, engine::Size::ZERO);
    if (!menu) {
        project->release();
        return;
    }
    // From here on the close handler owns the reference taken before the menu was made.
    menu->onClose = [project] { project->release(); };
}
