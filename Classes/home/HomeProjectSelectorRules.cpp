// The rules question of the project lists: before a work under review opens, the child may take the
// rules lesson first. Yes opens the lesson (restored onto this computer first when it is not here yet),
// No goes on with the work the question was asked for.
#include "engine/2d/Label.h"
#include "foundation/I18N.h"
#include "foundation/KDFileUtils.h"
#include "home/HomeProjectSelector.h"
#include "store/KDProjectManager.h"
#include "store/KDProjectPaths.h"
#include "store/KDProjectRef.h"
#include "ui/KDButton.h"
#include "ui/KDDialogBox.h"
#include "ui/KDLabelFactory.h"

using engine::Size;
using engine::Vec2;

namespace {

// The lesson's id and the list it belongs to; both are needed to find its folder.
constexpr int32_t kRulesProjectId = 10000002;
constexpr const char kRulesList[] = "projects1";

}  // namespace

// Only the review states 2 and 4 ask, and only while sharing is not disabled. A null project never
// asks.
bool HomeProjectSelector::asksRulesFirst(const KDProjectRef* project) {
    return project && (project->reviewStatus == 2 || project->reviewStatus == 4) && !project->disableShare;
}

// The project may be null, in which case No merely closes the question. Nothing happens when the
// list is stopped or another primary dialog is open.
void HomeProjectSelector::showRulesQuestion(KDProjectRef* project, const std::string& title, const std::string& message,
                                            const std::string& listName) {
    if (stopped || primaryDialog) return;
    KDDialogBox* dialog = KDDialogBox::create(frameLayer, this, Size(550, 250), title, "", 26, 14, 16);
    if (!dialog) return;
    primaryDialog = dialog;
    dialog->swallowTouches = true;   // not modal: a touch beside the panel closes the question
    dialog->setCloseButton(30);
    // This reference belongs to the dialog and is given back in onClose, however the question is
    // closed. The release there does not depend on the list still being alive; clearing
    // primaryDialog does.
    if (project) project->retain();
    const uint64_t serial = serialNumber();
    dialog->onClose = [this, serial, project] {
        if (isAlive(serial)) primaryDialog = nullptr;
        if (project) project->release();
    };
    const Size area = dialog->content->getContentSize();
    engine::Label* question = createSizedLabel(message, 20, Size::ZERO);
    question->setColor(engine::Color3B(30, 40, 34));
    question->setAnchorPoint(Vec2::ANCHOR_MIDDLE_TOP);
    question->setPosition(area.width / 2, area.height - 20);
    dialog->content->addChild(question);

    KDButton* yes = addDialogButton(dialog, "welcome_text_yes.png", translate("Yes"), engine::Color3B(2, 182, 135),
                                    Vec2(area.width / 4, 40));
    KDButton* no = addDialogButton(dialog, "welcome_text_no.png", translate("No"), engine::Color3B(83, 95, 96),
                                   Vec2(area.width * 3 / 4, 40));
    yes->exclusive = no->exclusive = true;
    no->tapCallback = [this, dialog, project](KDButton*) {
        // This second reference spans both the closing and the opening, and goes back once the
        // opening has been started.
        if (project) project->retain();   // closing lets the dialog's reference go
        dialog->close(0);
        if (project) {
            chooseLevelAndOpenProject(project);
            project->release();
        }
    };
    yes->tapCallback = [this, dialog, listName](KDButton*) {
        dialog->close(0);
        openRulesLesson(listName);
    };
}

// True if the catalogue has the lesson's list, even when the lesson itself has not been restored
// yet. Otherwise its project file must already be on disk; an empty folder path counts as absent.
bool HomeProjectSelector::hasRulesLesson() {
    if (!projectManager) return false;
    if (projectManager->contents.count(kRulesList)) return true;
    const std::string folder = KDProjectPaths::getProjectDirectory(kRulesProjectId, kRulesList);
    return !folder.empty() && KDFileUtils::isFileExist(KDProjectPaths::findProjectJsonPath(folder));
}

void HomeProjectSelector::openRulesLesson(const std::string& listName) {
    if (!projectManager) return;
    auto content = projectManager->contents.find(kRulesList);
    // Points into the manager's map, or is null when the list is not in the catalogue; the lesson
    // is then opened without content.
    const Settings::Content* rules = content == projectManager->contents.end() ? nullptr : &content->second;
    // A lesson that is already known opens at once. The list the user came from is noted in it
    // before opening.
    if (KDProjectRef* lesson = projectManager->findProjectRef(kRulesProjectId)) {
        lesson->setContent(rules);
        lesson->originSelector = listName;
        chooseLevelAndOpenProject(lesson);
        return;
    }
    KDProjectRef* lesson = KDProjectRef::create(kRulesProjectId);
    lesson->setContent(rules);
    // Tested before the record is retained, so this return has no reference to give back.
    if (!showBusy(translate("Loading"))) return;
    // Keeps the new record alive until the restore has ended; the callback releases it even when
    // the list has gone.
    lesson->retain();
    const uint64_t serial = serialNumber();
    projectManager->restoreSnapshot(lesson, [this, serial, lesson, listName](int32_t result) {
        if (isAlive(serial)) {
            hideBusy();
            // Any other result only removes the busy display, and no lesson opens.
            if (result == KDProjectManager::Success) {
                lesson->originSelector = listName;
                chooseLevelAndOpenProject(lesson);
            }
        }
        lesson->release();
    });
}
