// The project menu's "Block or Report": the report menu, the block confirmation and the blocking, the
// report form and the report sent to the server.
#include <memory>

#include "engine/2d/Label.h"
#include "engine/2d/MenuItem.h"
#include "foundation/I18N.h"
#include "home/HomeProjectSelector.h"
#include "services/KDHttpResponse.h"
#include "services/KDSession.h"
#include "services/KDUser.h"
#include "services/KDUserBlockReportManager.h"
#include "store/KDProjectRef.h"
#include "ui/KDButton.h"
#include "ui/KDDialogBox.h"
#include "ui/KDInputBox.h"
#include "ui/KDKeyboard.h"
#include "ui/KDLabelFactory.h"
#include "ui/KDMenuItem.h"

using engine::Size;
using engine::Vec2;

namespace {

const engine::Color3B ink(30, 40, 34);
const engine::Color3B green(2, 182, 135);
const Size formSize(540, 360);
const Size reasonSize(500, 50);
const Size reportButtonSize(230, 60);
constexpr float gap = 16;
constexpr int32_t reasonMaxLength = 255;

// Ties a menu tag to the reason number passed to reportUser and to the message ids of the form's
// title and text, which are translated when used.
struct ReportKind {
    int tag;
    uint32_t reason;
    const char* title;
    const char* message;
};

// A new kind of report needs a row here and an item in showReportMenu. Blocking has no row, and
// that is how the menu callback tells it from a report.
const ReportKind reportKinds[] = {
    {HomeProjectSelector::REPORT_SPAM, 1, "Report as spam",
     "Are you sure to report as spam? Please note that repeated reporting for unknown reasons may result in "
     "refusal to use."},
    {HomeProjectSelector::REPORT_ABUSE, 2, "Report abusive behavior",
     "Are you sure to report abusive behavior? Please note that repeated reporting for unknown reasons may result "
     "in refusal to use."},
};

// The pointer leads into the constant table, so it stays valid for the whole run. A tag without a
// row gives null.
const ReportKind* kindOf(int tag) {
    for (const ReportKind& kind : reportKinds) {
        if (kind.tag == tag) return &kind;
    }
    return nullptr;
}

// Null when there is no current user. It is looked up anew for each use, so no pointer has to be
// kept while a request is under way.
KDUserBlockReportManager* blockedUsers() {
    KDUser* user = KDSession::get().getCurrentUser();
    return user ? user->getUserBlockReportManager() : nullptr;
}

// The tag of a menu's chosen item, or 0 when the sender is no item.
int chosenTag(engine::Ref* sender) {
    auto* item = dynamic_cast<engine::MenuItem*>(sender);
    return item ? item->getTag() : 0;
}

// One reference to the record, given back when the last copy goes.
std::shared_ptr<KDProjectRef> hold(KDProjectRef* project) {
    // The project must not be null here; callers check it first or pass on a record already held.
    project->retain();
    return std::shared_ptr<KDProjectRef>(project, [](KDProjectRef* held) { held->release(); });
}

}  // namespace

// First step of the whole exchange. Blocking goes on through confirmBlock to blockAuthor,
// reporting through showReportForm to sendReport.
void HomeProjectSelector::showReportMenu(KDProjectRef* project) {
    if (!project || stopped) return;
    const engine::Color3B red = engine::Color3B::RED;
    const std::vector<KDMenuItem> items{KDMenuItem{translate("Block this user"), red, BLOCK_USER, nullptr},
                                        KDMenuItem{translate("Report as spam"), red, REPORT_SPAM, nullptr},
                                        KDMenuItem{translate("Report abusive behavior"), red, REPORT_ABUSE, nullptr}};
    // The callback runs after this method has returned. Its copies share this one reference, so
    // the record lives as long as the callback does.
    std::shared_ptr<KDProjectRef> held = hold(project);
    KDDialogBox::createMenu(
        frameLayer, this, "", "", items,
        [this, held](engine::Ref* sender) {
            // Read before the menu closes, since the sender is one of its items.
            const int tag = chosenTag(sender);
            KDDialogBox::closeTopmost();
            if (tag == BLOCK_USER) confirmBlock(held.get());
            // A tag with a row in reportKinds opens the form. If no item was chosen, the menu just
            // closes.
            if (kindOf(tag)) showReportForm(held.get(), tag);
        },
        1, Size::ZERO);
}

void HomeProjectSelector::confirmBlock(KDProjectRef* project) {
    const std::vector<KDMenuItem> items{KDMenuItem{translate("Yes"), engine::Color3B::RED, CONFIRM_YES, nullptr},
                                        KDMenuItem{translate("No"), ink, CONFIRM_NO, nullptr}};
    std::shared_ptr<KDProjectRef> held = hold(project);
    // Any answer closes the question, but only Yes goes on to block.
    KDDialogBox* question = KDDialogBox::createMenu(
        frameLayer, this, "", translate("Are you sure to block this user?"), items,
        [this, held](engine::Ref* sender) {
            const int tag = chosenTag(sender);
            KDDialogBox::closeTopmost();
            if (tag == CONFIRM_YES) blockAuthor(held.get());
        },
        1, Size::ZERO);
    if (question && question->messageLabel) question->messageLabel->setName("question");   // for window scripts
}

void HomeProjectSelector::blockAuthor(KDProjectRef* project) {
    if (KDUserBlockReportManager* blocked = blockedUsers()) {
        // An author who is already blocked is not blocked a second time.
        if (!blocked->isBlockedUser(project->reportToken)) blocked->blockUser(project->reportToken, project->author);
    }
    // The scene is reloaded only when the message has been answered, so the lists are rebuilt
    // after the user has read it.
    showMessage(translate("Block"), translate("Block: done") + "\n" + project->author, [this](int) { reloadScene(); });
}

void HomeProjectSelector::showReportForm(KDProjectRef* project, int kindTag) {
    const ReportKind* kind = kindOf(kindTag);
    // Does nothing for an unknown tag, a stopped list or while another primary dialog is open.
    if (!kind || !project || stopped || primaryDialog) return;
    KDDialogBox* form =
        KDDialogBox::create(frameLayer, this, formSize, translate(kind->title), translate(kind->message), 26, 16, 16);
    if (!form) return;
    primaryDialog = form;
    const uint64_t serial = serialNumber();
    // The form can outlive the list, so isAlive is asked with the serial number before any member
    // is read. Comparing with this form keeps a later dialog's pointer from being cleared; the
    // address is compared, not followed.
    form->onClose = [this, serial, form] {
        if (isAlive(serial) && primaryDialog == form) primaryDialog = nullptr;
    };
    form->swallowTouches = true;
    form->setCloseButton(30);

    const Size area = form->content->getContentSize();
    // Stays 0 when no name label can be made, and the reason box then moves up by that much.
    float nameHeight = 0;
    if (engine::Label* name = fitLabelToWidth(project->getName(), 16, area.width)) {
        name->setColor(ink);
        name->setAnchorPoint(Vec2::ANCHOR_TOP_LEFT);
        name->setPosition(0, area.height - gap);
        form->content->addChild(name);
        nameHeight = getLabelSize(name).height;
    }
    KDInputBox* reason = KDInputBox::create(frameLayer, form->panel, reasonSize, 16, "");
    if (!reason) return;
    reason->setName("reportReason");
    reason->setHorizontalMargins(gap, gap);
    reason->mode = KDKeyboard::TEXT;
    reason->setIgnoreAnchorPointForPosition(false);
    reason->setAnchorPoint(Vec2::ANCHOR_MIDDLE_TOP);
    // The form is laid out from the top down. In an area 300 high with a name 20 high, the box
    // starts at 300 - 16 - 20 - 16 = 248.
    const float reasonTop = area.height - gap - nameHeight - gap;
    reason->setPosition(area.width / 2, reasonTop);
    reason->setPlaceholder(translate("Reason (required)"));
    reason->maxLength = reasonMaxLength;
    form->content->addChild(reason);

    KDButton* report = KDButton::createRoundedButton(reportButtonSize, "project_text_report.png",
                                                     static_cast<int>(reportButtonSize.height / 2), translate("Report"),
                                                     green, engine::Color3B::WHITE);
    report->setName("reportSend");
    report->exclusive = true;
    // The button is placed by its centre, hence half its height: continuing from 248, 248 - 50 -
    // 16 - 30 = 152.
    report->setPosition(area.width / 2, reasonTop - reasonSize.height - gap - reportButtonSize.height / 2);
    form->content->addChild(report);
    std::shared_ptr<KDProjectRef> held = hold(project);
    // The text is read at the tap, not when the form is built. A box without a text label counts
    // as empty, which sendReport turns down.
    report->tapCallback = [this, held, kindTag, reason](KDButton*) {
        sendReport(held.get(), kindTag, reason->textLabel ? reason->textLabel->getString() : std::string());
    };
}

// Accepts 200 up to 299. The caller passes -1 when there is no response, which therefore counts as
// a failure.
bool HomeProjectSelector::reportAccepted(int32_t status) { return status >= 200 && status < 300; }

void HomeProjectSelector::sendReport(KDProjectRef* project, int kindTag, const std::string& reason) {
    const ReportKind* kind = kindOf(kindTag);
    KDUserBlockReportManager* reports = blockedUsers();
    if (!kind || !project || stopped || !reports) return;
    // Tested before the form is closed, so the user can go back to it and type a reason. Only a
    // text of length zero is refused.
    if (reason.empty()) {
        showAlert(translate("Error"), translate("Reason is empty."), [this](int) {
            if (alertDialog) alertDialog->close(0);
        }, {"OK"});
        if (alertDialog && alertDialog->messageLabel) alertDialog->messageLabel->setName("alertMessage");
        return;
    }
    if (primaryDialog) primaryDialog->close(0);
    showBusy(translate("Reporting"));
    // The answer comes later, so the callback carries the serial number, the translated title and
    // the project's id by value instead of going back to the record.
    const uint64_t serial = serialNumber();
    const std::string title = translate(kind->title);
    const int32_t projectId = project->id;
    const bool sent = reports->reportUser(
        project->reportToken, kind->reason, static_cast<uint32_t>(projectId), 0, reason,
        [this, serial, title, projectId](KDHttpResponse* response) {
            // Must come before any use of the list, which may be gone by now. The busy display is
            // then taken down even if the list has been stopped, and only the messages are left
            // out.
            if (!isAlive(serial)) return;
            hideBusy();
            if (stopped) return;
            if (!reportAccepted(response ? response->status : -1)) {
                showMessage(title, translate("Report: failed"), nullptr);
                return;
            }
            // The work leaves the lists at once; the author stays unless blocked.
            if (KDUserBlockReportManager* accepted = blockedUsers()) accepted->hideReportedWork(projectId);
            showMessage(title, translate("Report: done"), [this](int) { reloadScene(); });
        });
    // The request did not start, so the busy display is removed and the failure shown right here.
    if (!sent) {
        hideBusy();
        showMessage(title, translate("Report: failed"), nullptr);
    }
}
