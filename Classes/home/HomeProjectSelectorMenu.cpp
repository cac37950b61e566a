// The project menu of the lists' cells (a long press, a right click or a card's menu button) and the
// actions it starts here: the title, description and remix dialogs, marking a lesson complete, the
// project confirmation and the delete dialog built on it, and the classroom page; with them remixProject
// and updateProject. The actions on a project's files are in HomeProjectSelectorFiles.cpp.
#include <algorithm>
#include <set>

#include "engine/2d/Label.h"
#include "engine/2d/MenuItem.h"
#include "engine/2d/Sprite.h"
#include "engine/ui/Scale9Sprite.h"
#include "foundation/I18N.h"
#include "foundation/KDFileUtils.h"
#include "foundation/KDUrl.h"
#include "foundation/Settings.h"
#include "foundation/KDNumberUtils.h"
#include "home/HomeProjectSelector.h"
#include "home/HomeProjectSettingsDialog.h"
#include "platform/PlatformFunctions.h"
#include "services/KDSession.h"
#include "services/KDUser.h"
#include "store/KDProjectManager.h"
#include "store/KDProjectPaths.h"
#include "store/KDProjectRef.h"
#include "ui/KDButton.h"
#include "ui/KDDialogBox.h"
#include "ui/KDInputBox.h"
#include "ui/KDLabelFactory.h"
#include "ui/KDMenuItem.h"
#include "ui/KDScaleFactors.h"
#include "ui/KDSoundEffects.h"
#include "ui/KDSpriteUtils.h"

using engine::Size;
using engine::Vec2;

namespace {

// ink is for plain menu entries and dialog labels, green for the OK buttons, and coral for the
// confirmation's question and the delete dialog's Yes button.
const engine::Color3B ink(30, 40, 34);
const engine::Color3B green(2, 182, 135);
const engine::Color3B coral(243, 125, 106);

// The actions this menu can start in this build; the menu offers no entry without one.
const std::set<int> builtActions{
    HomeProjectSelector::RESUBMIT,
    HomeProjectSelector::EDIT_TITLE,     HomeProjectSelector::EDIT_DESCRIPTION, HomeProjectSelector::COMPLETE,
    HomeProjectSelector::REMIX,          HomeProjectSelector::DELETE_WORK,      HomeProjectSelector::VIEW_IN_CLASSROOM,
    HomeProjectSelector::BACKUP,         HomeProjectSelector::SEND,             HomeProjectSelector::SHOW_SIZE,
    HomeProjectSelector::RESTORE,        HomeProjectSelector::RESTORE_BACKUP,   HomeProjectSelector::RESTORE_SHARED,
    HomeProjectSelector::SHOW_HIDDEN_BLOCKS, HomeProjectSelector::ADJUST_LEVEL,   HomeProjectSelector::PROJECT_SETTINGS,
    HomeProjectSelector::SHOW_QR_CODE, HomeProjectSelector::SHARE,     HomeProjectSelector::SAVED_DATA,
    HomeProjectSelector::APPLY_FOR_CONTEST, HomeProjectSelector::UPDATE_CONTEST, HomeProjectSelector::CANCEL_CONTEST,
    HomeProjectSelector::BLOCK_OR_REPORT};

// The answer rests on the id alone; no other field of the project is consulted.
bool isLocal(const KDProjectRef* project) { return KDProjectManager::isLocalProjectId(project->id); }

// A path by itself does not mean that there is a picture, so both callers test it with
// isFileExist.
std::string thumbnailOf(const KDProjectRef* project) {
    return KDProjectPaths::getThumbnailPath(KDProjectPaths::getProjectDirectory(project->id, project->getSelectorName()));
}

// Takes the line breaks out of a one-line text.
std::string withoutLineBreaks(std::string text) {
    // std::remove moves the kept characters to the front and returns their new end, and erase cuts
    // off what is left behind it. No space is put in, so "Big\nMaze" becomes "BigMaze".
    text.erase(std::remove(text.begin(), text.end(), '\n'), text.end());
    return text;
}

}  // namespace

// Builds the menu by testing one condition per entry, in the order in which the entries are to
// appear. It only reads the project. A null project gives an empty list, which showProjectMenu
// takes as a reason to open nothing. The entries carry no callback of their own; a tap is
// recognised by its tag in onProjectMenuItem.
std::vector<KDMenuItem> HomeProjectSelector::projectMenuItems(KDProjectRef* project) {
    std::vector<KDMenuItem> entries;
    if (!project) return entries;
    KDUser* user = KDSession::get().getCurrentUser();
    // Without a current user the level is 0, so the entries that ask for level 1 fall away and the
    // others are still judged by the project.
    const int level = user ? user->level : 0;
    const Settings* settings = Settings::getInstance();
    // A parental control level above 0 replaces the user's own lesson number. With a control level
    // of 50 and a lessonNo of 999 the result is 50, and "Show hidden blocks", which needs 999, is
    // not offered.
    const int effectiveLesson = settings->parentalControl.level > 0 ? settings->parentalControl.level
                                                                     : (user ? user->lessonNo : 0);
    // An assignment counts like an editable project for title, description, backup and sending.
    // Deleting is stricter: it needs editable itself and no assignment.
    const bool editableOrAssigned = project->editable || !project->assignmentId.empty();
    const bool shared = project->content && project->content->type == Settings::SHARED;
    // An entry needs both its condition and a tag listed in builtActions; otherwise it is dropped
    // without notice. A new action therefore needs three things: its tag in that set, a line here
    // and a case in onProjectMenuItem. The text passed in is the translation key, not the
    // translated text.
    auto add = [&entries](bool when, const char* text, int tag, const engine::Color3B& colour) {
        if (when && builtActions.count(tag)) entries.push_back(KDMenuItem{translate(text), colour, tag, nullptr});
    };
    const engine::Color3B red = engine::Color3B::RED;
    add(editableOrAssigned, "Edit title", EDIT_TITLE, ink);
    add(editableOrAssigned, "Edit description", EDIT_DESCRIPTION, ink);
    // Disabled sharing changes only the wording here and does not prevent the remix; remixProject
    // repeats the note once the copy is made.
    add(project->hasMineContent, project->disableShare ? "Remix (can't share)" : "Remix", REMIX, ink);
    add(isLocal(project), "Project Settings", PROJECT_SETTINGS, ink);
    add(isLocal(project) && !project->lock, "Adjust level", ADJUST_LEVEL, ink);
    // In the partner edition this needs level 1 or more; elsewhere it is enough that the project
    // is local.
    add(isLocal(project) && (!settings->isPartnerEdition() || level >= 1), "Show size", SHOW_SIZE, ink);
    add(project->sharedProjectId != 0, "Share", SHARE, ink);
    add(project->reviewStatus == 3, "Show QR code", SHOW_QR_CODE, ink);
    add(editableOrAssigned, "Backup", BACKUP, ink);
    // From level 1 on, an editable or assigned project can be sent. At level 0 it also needs
    // sharing not to be disabled and the edition not to be the partner one.
    add(editableOrAssigned && (level >= 1 || (!project->disableShare && !settings->isPartnerEdition())), "Send", SEND,
        ink);
    add(project->hasSaveData, "Saved data", SAVED_DATA, ink);
    add(!project->reportToken.empty(), "Find this users's work", 1314, ink);
    add(project->allowPeel && effectiveLesson >= 999, "Show hidden blocks", SHOW_HIDDEN_BLOCKS, ink);
    // A lock takes away both completing and restoring, even when the project itself is restorable.
    const bool restorable = project->restorable && !project->lock;
    add(restorable && level >= 1 && !shared, "Complete", COMPLETE, red);
    // One place in the menu stands for two actions. An editable project gets RESTORE_BACKUP, the
    // others RESTORE, so the text and the tag must switch on the same test.
    add(restorable, project->editable ? "Restore last backup" : "Restore", project->editable ? RESTORE_BACKUP : RESTORE,
        red);
    // Besides being editable, the project needs a trace of sharing, either a shared id or a token.
    // Then either its thumbnail must be missing or the user must have a backup token. A shared
    // project with its thumbnail on disk and a user without that token gets no entry. The file is
    // looked up only when the tests before it hold.
    add(project->editable && (project->sharedProjectId != 0 || !project->projectToken.empty()) &&
            (!KDFileUtils::isFileExist(thumbnailOf(project)) || (user && !user->backupToken.empty())),
        "Restore last shared", RESTORE_SHARED, red);
    add(project->editable && !project->lock && project->assignmentId.empty(), "Delete", DELETE_WORK, red);
    add(!project->reportToken.empty(), "Block or Report", BLOCK_OR_REPORT, red);
    // The connection is asked about last, so the question is skipped whenever one of the cheaper
    // tests has already failed.
    const bool contests = project->editable && user && user->contest && settings->hasContestUrl() &&
                          PlatformFunctions::isInternetConnected();
    // An empty contestBarcode means that there is no entry in a contest yet. It separates applying
    // from updating and cancelling, so the menu does not show both kinds together.
    add(contests && project->contestBarcode.empty(), "Apply for a contest", APPLY_FOR_CONTEST, ink);
    add(contests && !project->contestBarcode.empty(), "Update the contest", UPDATE_CONTEST, ink);
    add(contests && !project->contestBarcode.empty(), "Cancel the contest", CANCEL_CONTEST, red);
    add(!project->assignmentId.empty() && isWebAddress(project->submissionUrl), "View in Google Classroom",
        VIEW_IN_CLASSROOM, ink);
    // Having an assignment is not enough: there must also be a submission, and its state must be
    // exactly "RETURNED".
    add(!project->assignmentId.empty() && !project->submissionId.empty() && project->submissionState == "RETURNED",
        "Resubmit", 1343, ink);
    return entries;
}

// Opens the menu for one project and holds a reference to it for as long as the menu is open. The
// reference is given back by onClose, or at once when no menu could be created.
void HomeProjectSelector::showProjectMenu(KDProjectRef* project) {
    const std::vector<KDMenuItem> entries = projectMenuItems(project);
    if (entries.empty()) return;
    // Six entries still make one column with a width of 400; the seventh switches to two columns
    // with a width of 320.
    const bool twoColumns = entries.size() >= 7;
    // The callback below captures a bare pointer, which does not keep the project alive by itself.
    project->retain();
    KDDialogBox* menu = KDDialogBox::createMenu(
        frameLayer, this, "", "", entries,
        [this, project](engine::Ref* sender) {
            // The menu must go before the action starts. Most actions open a dialog of their own,
            // and closing the topmost one afterwards would hit that dialog instead of the menu.
            KDDialogBox::closeTopmost();
            if (auto* item = dynamic_cast<engine::MenuItem*>(sender)) onProjectMenuItem(project, item->getTag());
        },
        twoColumns ? 2 : 1, Size(twoColumns ? 320 : 400, 0));
    if (!menu) {
        project->release();
        return;
    }
    menu->onClose = [project] { project->release(); };
}

// Maps a menu tag to its action. True means that the tag has a case here, not that the action
// succeeded: VIEW_IN_CLASSROOM returns true even if no page was opened. The scroll position is
// saved first because actions such as deleting and remixing end by loading the list again.
bool HomeProjectSelector::onProjectMenuItem(KDProjectRef* project, int tag) {
    saveScrollPosition();
    if (!project) return false;
    switch (tag) {
    case EDIT_TITLE:
        showTitleDialog(project, false);
        return true;
    case EDIT_DESCRIPTION:
        showDescriptionDialog(project);
        return true;
    case COMPLETE:
        // Completion is recorded as three stars on the ref; updateProject then saves the ref and
        // reports the result.
        project->star = 3;
        updateProject(project);
        return true;
    case REMIX:
        showTitleDialog(project, true);
        return true;
    case DELETE_WORK:
        showDeleteDialog(project);
        return true;
    case RESUBMIT:
        turnInProject(project);
        return true;
    case SHARE:
        shareProject(project);
        return true;
    case VIEW_IN_CLASSROOM:
        // The tag does not prove that the address was tested, so the check behind the menu entry
        // is repeated before anything is opened.
        if (isWebAddress(project->submissionUrl)) PlatformFunctions::openUrl(project->submissionUrl);
        return true;
    case BACKUP:
        backupProject(project);
        return true;
    case RESTORE:
        // The three restore tags share one method and differ only in the source that they name.
        restoreProject(project, RESTORE_WORK);
        return true;
    case RESTORE_BACKUP:
        restoreProject(project, RESTORE_LAST_BACKUP);
        return true;
    case RESTORE_SHARED:
        restoreProject(project, RESTORE_LAST_SHARED);
        return true;
    case SEND:
        exportProjectFile(project);
        return true;
    case SHOW_HIDDEN_BLOCKS:
        showRevealDialog(project);
        return true;
    case SHOW_SIZE:
        showProjectSize(project);
        return true;
    case ADJUST_LEVEL:
        adjustLevel(project);
        return true;
    case PROJECT_SETTINGS:
        showProjectSettings(project);
        return true;
    case SHOW_QR_CODE:
        showProjectQrCode(project);
        return true;
    case SAVED_DATA:
        showSavedData(project);
        return true;
    case APPLY_FOR_CONTEST:
        applyForContest(project);
        return true;
    case UPDATE_CONTEST:
        checkContest(project, project->contestBarcode);
        return true;
    case CANCEL_CONTEST:
        cancelContestEntry(project);
        return true;
    case BLOCK_OR_REPORT:
        showReportMenu(project);
        return true;
    default:
        return false;
    }
}

// Creates the modal dialog that the forms of this class are built on. primaryDialog also serves as
// the lock: while it is set, a second call returns null and the caller has to give up. The onClose
// set here frees the lock, so a caller with its own clean-up must wrap this handler and not
// replace it.
KDDialogBox* HomeProjectSelector::openFormDialog(const Size& size, const std::string& title) {
    if (primaryDialog) return nullptr;
    KDDialogBox* dialog = KDDialogBox::create(frameLayer, this, size, title, "", 26, 14, 16);
    if (!dialog) return nullptr;
    primaryDialog = dialog;
    dialog->modal = true;
    dialog->swallowTouches = true;
    dialog->setCloseButton(30);
    const uint64_t serial = serialNumber();
    // The dialog can close after the selector has gone. The serial number is copied into the
    // handler, so isAlive can be asked before primaryDialog is touched.
    dialog->onClose = [this, serial] {
        if (isAlive(serial)) primaryDialog = nullptr;
    };
    return dialog;
}

// The button comes back already added to the dialog's content but without a tapCallback, which is
// left to the caller.
KDButton* HomeProjectSelector::addDialogButton(KDDialogBox* dialog, const std::string& icon, const std::string& text,
                                               const engine::Color3B& colour, const Vec2& at) {
    KDButton* button = KDButton::createRoundedButton(Size(230, 60), icon, 30, text, colour, engine::Color3B::WHITE);
    button->setPosition(at);
    dialog->content->addChild(button);
    return button;
}

// Serves both renaming and remixing. For a remix the field starts with a title from makeRemixTitle
// and OK copies the project; otherwise it starts with the present name and OK saves the new one.
void HomeProjectSelector::showTitleDialog(KDProjectRef* project, bool remix) {
    KDDialogBox* dialog = openFormDialog(Size(512, 320), translate(remix ? "Remix" : "Edit title"));
    if (!dialog) return;
    const Size area = dialog->content->getContentSize();
    engine::Label* label = createSizedLabel(translate(remix ? "New title for remix" : "Title"), 20, Size::ZERO);
    label->setColor(ink);
    label->setAnchorPoint(Vec2::ANCHOR_MIDDLE_TOP);
    label->setPosition(area.width / 2, area.height - 40);
    dialog->content->addChild(label);
    const std::string text = remix ? KDProjectManager::makeRemixTitle(project->getName()) : project->getName();
    KDInputBox* field = KDInputBox::create(frameLayer, dialog->panel, Size(320, 60), 20, text);
    if (!field) return;
    field->maxLength = 50;
    field->setHorizontalMargins(20, 20);
    field->setPlaceholder(translate(remix ? "New title for remix" : "Title"));
    field->setIgnoreAnchorPointForPosition(false);
    field->setAnchorPoint(Vec2::ANCHOR_TOP_LEFT);
    // With its anchor at the top left, the field is centred by halving the free width: in an area
    // 512 wide it starts at (512 - 320) / 2 = 96. Its top lies 20 below the label, so the label
    // has to be placed first.
    field->setPosition((area.width - 320) / 2, label->getBoundingBox().getMinY() - 20);
    dialog->content->addChild(field);
    project->retain();
    KDButton* ok = addDialogButton(dialog, "welcome_text_ok.png", translate("OK"), green, Vec2(area.width / 2, 40));
    ok->tapCallback = [this, dialog, field, project, remix](KDButton*) {
        // The text is read before close, because the field belongs to the dialog and may go with
        // it.
        const std::string entered = field->textLabel ? field->textLabel->getString() : std::string();
        dialog->close(0);
        if (remix) {
            remixProject(project, entered);
            return;
        }
        project->setName(withoutLineBreaks(entered));
        updateProject(project);
        // The name is kept in two places, the ref that updateProject saves and the project's own
        // attributes. This write does not wait for the outcome of that save.
        if (projectManager) projectManager->writeProjectAttribute(project->id, "name", project->getName());
    };
    // The handler from openFormDialog is kept and called first. If it were lost, primaryDialog
    // would stay set and openFormDialog would refuse each later dialog.
    auto forget = dialog->onClose;
    dialog->onClose = [forget, project] {
        if (forget) forget();
        project->release();
    };
}

// Edits a text that is kept in the project's attributes and not taken from the ref. The field
// starts empty when there is no manager or no "description" attribute.
void HomeProjectSelector::showDescriptionDialog(KDProjectRef* project) {
    KDDialogBox* dialog = openFormDialog(Size(640, 320), translate("Edit description"));
    if (!dialog) return;
    const Size area = dialog->content->getContentSize();
    std::string description;
    if (projectManager) {
        const auto attributes = projectManager->readProjectAttributes(project->id, project->getSelectorName());
        auto found = attributes.find("description");
        if (found != attributes.end()) description = found->second;
    }
    KDInputBox* field = KDInputBox::create(frameLayer, dialog->panel, Size(600, 140), 14, description);
    if (!field) return;
    field->maxLength = 255;
    // A description may have several lines, so its line breaks are kept, unlike those of an edited
    // title.
    field->mode = KDKeyboard::MULTI_LINE;
    field->setHorizontalMargins(14, 14);
    field->setVerticalAlignment(0);
    field->setPlaceholder(translate("Description"));
    field->setIgnoreAnchorPointForPosition(false);
    field->setAnchorPoint(Vec2::ANCHOR_TOP_LEFT);
    field->setPosition((area.width - 600) / 2, area.height);
    dialog->content->addChild(field);
    // The callback needs only the id, so this dialog takes no reference to the project.
    const int32_t id = project->id;
    KDButton* ok = addDialogButton(dialog, "welcome_text_ok.png", translate("OK"), green, Vec2(area.width / 2, 37));
    ok->tapCallback = [this, dialog, field, id](KDButton*) {
        const std::string entered = field->textLabel ? field->textLabel->getString() : std::string();
        dialog->close(0);
        // Without a manager nothing is written, and the message reports a failure just as it does
        // for a write that failed.
        const bool saved = projectManager && projectManager->writeProjectAttribute(id, "description", entered);
        showMessage(translate("Save"), translate(saved ? "Update: done" : "Update: failed"), nullptr);
    };
}

// Builds a Yes/Cancel dialog with the project's picture on the left and the question on the right.
// It returns the Yes button, whose tapCallback the caller must set, or null when the dialog could
// not be opened. Cancel is already wired to close. The dialog's reference to the project ends on
// closing, so an action that goes on after that needs one of its own.
KDButton* HomeProjectSelector::openProjectConfirmation(KDProjectRef* project, const std::string& title,
                                                       const std::string& question, const std::string& yesIcon,
                                                       const engine::Color3B& yesColour) {
    KDDialogBox* dialog = openFormDialog(Size(580, 360), title);
    if (!dialog) return nullptr;
    const Size area = dialog->content->getContentSize();
    // The two columns are centred at a quarter and three quarters of the width: 145 and 435 in an
    // area 580 wide.
    const float left = area.width / 4;
    const float right = area.width * 3 / 4;
    KDButton* yes = addDialogButton(dialog, yesIcon, translate("Yes"), yesColour, Vec2(left, 40));
    KDButton* cancel = addDialogButton(dialog, "project_text_cancel.png", translate("Cancel"),
                                       engine::Color3B(83, 95, 96), Vec2(right, 40));
    cancel->tapCallback = [dialog](KDButton*) { dialog->close(0); };

    const std::string path = thumbnailOf(project);
    engine::Sprite* picture = KDFileUtils::isFileExist(path) ? engine::Sprite::create(path) : nullptr;
    // A plain white card of 170 by 120 stands in for the picture, so the sizes worked out below
    // always have something to measure.
    if (!picture) {
        picture = engine::Sprite::create();
        picture->setTextureRect(engine::Rect(0, 0, 170, 120));
        picture->setColor(engine::Color3B::WHITE);
    }
    picture->setAnchorPoint(Vec2::ANCHOR_MIDDLE_BOTTOM);
    // Brings the picture to a width of 230, the width of the Yes button under it. The white card
    // is scaled by 230 / 170, about 1.35, and becomes about 162 high. The lower bound of 1 keeps
    // an empty picture from causing a division by zero.
    picture->setScale(230 / std::max(1.0f, picture->getContentSize().width));
    picture->setPosition(left, 100);
    // The content size leaves the node's own scale out, so the size on screen has to be multiplied
    // out for the frame.
    const Size shown(picture->getContentSize().width * picture->getScaleX(),
                     picture->getContentSize().height * picture->getScaleY());
    if (engine::ui::Scale9Sprite* frame = createScale9Sprite("kuvo_frame_project.png")) {
        const float s = KDScaleFactors::resourceScaleFactor();
        frame->setScale(1.0f / s);
        // The factor s here and the scale of 1 / s cancel out for the size on screen, while the
        // frame's fixed corners shrink by s. For a picture of 230 by 162 and s = 2 the content
        // size is 468 by 332, shown as 234 by 166.
        frame->setContentSize(Size(shown.width + 4, shown.height + 4) * s);
        frame->setAnchorPoint(Vec2::ANCHOR_MIDDLE_BOTTOM);
        frame->setPosition(left, 100 - 3);
        dialog->content->addChild(frame);
    }
    // Added after the frame so that the picture is drawn over it.
    dialog->content->addChild(picture);
    engine::Label* label = createSizedLabel(question, 20, Size(230, 0), engine::TextHAlignment::CENTER);
    label->setColor(coral);
    // The bounding box is right only once the picture has its anchor, scale and position, so the
    // label comes after them.
    label->setPosition(right, picture->getBoundingBox().getMidY());
    dialog->content->addChild(label);

    project->retain();
    auto forget = dialog->onClose;
    dialog->onClose = [forget, project] {
        if (forget) forget();
        project->release();
    };
    return yes;
}

// Takes the general confirmation and gives its Yes button the deletion. Nothing is deleted on any
// other way out of the dialog.
void HomeProjectSelector::showDeleteDialog(KDProjectRef* project) {
    KDButton* yes = openProjectConfirmation(project, translate("Delete this work?"),
                                            translate("Are you sure you want to delete this work?"),
                                            "welcome_text_yes.png", coral);
    if (!yes) return;
    // A non-null Yes button means that openFormDialog has just stored this very dialog in
    // primaryDialog.
    KDDialogBox* dialog = primaryDialog;
    yes->tapCallback = [this, dialog, project](KDButton*) {
        project->retain();   // closing lets the dialog's reference go
        dialog->close(0);
        deleteProject(project);
        project->release();
    };
}

// Deletes through the manager while the busy sign is up, then reports the outcome and loads the
// list again. It does nothing if there is no manager or if showBusy refuses.
void HomeProjectSelector::deleteProject(KDProjectRef* project) {
    if (!projectManager || !showBusy(translate("Deleting"))) return;
    playEffect("se/broken.m4a");
    // The name is copied beforehand so that the closing message does not depend on what the
    // deletion does to the ref.
    const std::string name = project->getName();
    const uint64_t serial = serialNumber();
    project->retain();
    // A shared or contest-entered work leaves the server first; one the server keeps is kept here.
    projectManager->unshareAndDeleteProject(project, [this, serial, name, project](KDProjectManager::Result result) {
        if (isAlive(serial)) {
            hideBusy();
            // A stopped selector still takes its busy sign down, but shows no message and starts
            // no loading.
            if (!stopped) {
                showMessage(translate("Delete"), deleteOutcome(result, *project, name), nullptr);
                postToMainThread([this] { startLoading(true); });
            }
        }
        // Stands outside the isAlive test on purpose: the reference taken before the call must be
        // given back even if the selector has gone.
        project->release();
    });
}

// Saves the ref as it stands, so callers change its fields first, as the title dialog and COMPLETE
// do. Afterwards it redraws that one cell instead of loading the whole list.
void HomeProjectSelector::updateProject(KDProjectRef* project) {
    if (!projectManager || !showBusy(translate("Saving"))) return;
    project->retain();
    const uint64_t serial = serialNumber();
    projectManager->saveProjectRef(project, [this, serial, project](KDProjectManager::Result result) {
        if (isAlive(serial)) {
            hideBusy();
            if (!stopped) {
                const bool saved = result == KDProjectManager::Success;
                showMessage(translate("Save"), translate(saved ? "Update: done" : "Update: failed") + "\n" + project->getName(),
                            nullptr);
                // The posted refresh needs its own reference, since the callback releases the
                // first one as it ends, possibly before the refresh runs. Two are taken, one here
                // and one before the save, and each has its own release.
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

// Copies the project under the given title and loads the list again to bring in the copy. The
// callback uses only the copy and values taken beforehand, so the original is not retained.
void HomeProjectSelector::remixProject(KDProjectRef* project, const std::string& title) {
    if (!projectManager || !showBusy(translate("Remixing"))) return;
    playEffect("se/clone.m4a");
    // Read before the copy starts, so the callback need not reach back to the original.
    const bool noSharing = project->disableShare;
    const uint64_t serial = serialNumber();
    const bool started = projectManager->copyProject(
        project, title, [this, serial, noSharing](KDProjectManager::Result, const std::string&, KDProjectRef* made) {
            if (!isAlive(serial)) return;
            hideBusy();
            // The result code is not looked at; a null copy is what marks a remix with nothing to
            // announce.
            if (stopped || !made) return;
            std::string message = translate("Remix: done") + "\n";
            if (noSharing) message += translate("Note this remix can't be shared.") + "\n";
            const std::string list = made->content ? made->content->title : std::string();
            // Tells the user where the copy went: a copy named "Maze 2" in a list titled
            // "Projects" reads "Projects > Maze 2".
            message += list + " > " + made->getName();
            showMessage(translate("Remix"), message, nullptr);
            postToMainThread([this] { startLoading(true); });
        });
    // The callback normally hides the busy sign; when the copy was not started, it has to be done
    // here.
    if (!started) hideBusy();
}

// Keeps the level within 0 to 999: "1200" gives 999 and "-5" gives 0.
int HomeProjectSelector::enteredLessonLevel(const std::string& text) { return std::clamp(toInt(text), 0, 999); }

// Works in three steps: the dialog asks for a level, a snapshot of the project is saved, and
// finishAdjustLevel rewrites the work only if that snapshot succeeded. The field starts with the
// level from lessonLevelNow, not with one read from the project.
void HomeProjectSelector::adjustLevel(KDProjectRef* project) {
    const std::string level = std::to_string(KDProjectManager::lessonLevelNow());
    project->retain();
    const bool shown = showInputDialog(
        translate("Adjust level"), "", level, level,
        [this, project](const std::string& entered) {
            const int chosen = enteredLessonLevel(entered);
            if (!projectManager || !showBusy(translate("Saving"))) return;
            const uint64_t serial = serialNumber();
            // This reference belongs to the snapshot and is released in its callback. It is
            // separate from the dialog's, which ends when the dialog closes.
            project->retain();
            projectManager->saveSnapshot(project, [this, serial, project, chosen](KDProjectManager::Result backedUp,
                                                                                  const std::string&) {
                if (isAlive(serial)) finishAdjustLevel(project, chosen, backedUp == KDProjectManager::Success);
                project->release();
            });
        },
        3);
    // Without a dialog no onClose will ever run, so the reference taken above is given back here.
    if (!shown || !primaryDialog) {
        project->release();
        return;
    }
    if (inputBox) inputBox->setName("level");   // what window scripts press it by
    // The dialog's existing handler is wrapped, as in the title dialog, so that its own clean-up
    // still runs.
    auto closed = primaryDialog->onClose;
    primaryDialog->onClose = [closed, project] {
        if (closed) closed();
        project->release();
    };
}

// Second half of adjustLevel, called from the snapshot's callback once the selector is known to be
// alive and with the busy sign still up. The cell is redrawn whatever the outcome was.
void HomeProjectSelector::finishAdjustLevel(KDProjectRef* project, int level, bool backedUp) {
    hideBusy();
    if (stopped) return;
    const char* outcome = "Adjust level: done";
    if (!backedUp) {
        // Without a backup to go back to, the work is not rewritten.
        outcome = "The work could not be backed up, so its level was not changed.";
    } else {
        // Success needs both the return value and this flag. It starts as true, so a call that
        // leaves it alone is judged by its return value only.
        bool written = true;
        if (!projectManager->upgradeLessonProject(project, level, &written) || !written) outcome = "Adjust level: failed";
    }
    showMessage(translate("Adjust level"), translate(outcome) + "\n" + project->getName(), nullptr);
    // The caller releases its reference as soon as this method returns, so the posted refresh
    // takes another.
    project->retain();
    postToMainThread([this, project] {
        refreshProjectCell(project);
        project->release();
    });
}

// Leaves the editing to the dialog and acts only on its two answers, which are independent. A
// failed save shows a message and a good one is silent, while changed flags redraw the cell in
// either case.
void HomeProjectSelector::showProjectSettings(KDProjectRef* project) {
    if (!projectManager) return;
    const uint64_t serial = serialNumber();
    // The dialog holds the project until it has called back.
    HomeProjectSettingsDialog::show(frameLayer, this, projectManager, project, [this, serial, project](bool saved, bool flagsChanged) {
        if (!isAlive(serial)) return;
        if (!saved) showMessage(translate("Project Settings"), translate("The settings could not be saved."), nullptr);
        if (!flagsChanged) return;
        project->retain();
        postToMainThread([this, project] {
            refreshProjectCell(project);
            project->release();
        });
    });
}
