/*
 * Answers the questions and carries out the requests of instances, block views and running
 * programs by passing them on to the open editor and its document, run control, chrome, hints and
 * open requests. Nearly all state stays in the editor and is read anew at each call; the host
 * itself keeps just the limit dialog pointer and the drop overlay flag. install() puts the same
 * object behind two global access points, and uninstall() takes it out of those it still holds.
 * The calls use the editor without a null check, so the editor must be alive for as long as the
 * host is installed.
 */
#include "editor/KDProgramEditorHost.h"

#include "editor/KDHintTutorial.h"
#include "editor/KDBlockBadgeHandler.h"
#include "editor/KDEditorChrome.h"
#include "editor/KDNotePicker.h"
#include "editor/KDOpenProjectRequests.h"
#include "editor/KDProgramEditor.h"
#include "editor/KDProjectDocument.h"
#include "editor/KDRunControl.h"
#include "editor/KDStarDialog.h"
#include "editor/KodaraScene.h"
#include "engine/2d/Node.h"
#include "foundation/KDLog.h"
#include "foundation/KDTimeUtils.h"
#include "runtime/KDProcessor.h"
#include "runtime/KDTimerManager.h"
#include "services/KDKpiManager.h"
#include "services/KDSession.h"
#include "services/KDUser.h"
#include "store/KDProjectRef.h"
#include "ui/KDButton.h"
#include "ui/KDDialogBox.h"

namespace {
// Must match the tag of the limit dialog's "Stop" item; an item with another tag only closes the
// dialog.
constexpr int kStopItemTag = 1103;
}

KDProgramEditorHost::KDProgramEditorHost(KDProgramEditor* editor) : _editor(editor) {}

// Uninstalling a second time does no harm, because uninstall() first checks that this host is
// still the installed one.
KDProgramEditorHost::~KDProgramEditorHost() { uninstall(); }

void KDProgramEditorHost::install() {
    KDEditorContext::install(this);
    KDProgramHost::install(this);
}

void KDProgramEditorHost::uninstall() {
    // The two access points are compared by address and separately, so a host that was installed
    // later in either one is not thrown out by the end of this one.
    if (&KDEditorContext::get() == this) KDEditorContext::install(nullptr);
    if (&KDProgramHost::get() == this) KDProgramHost::install(nullptr);
}

int32_t KDProgramEditorHost::maxInstances() const { return _editor->document().attributes().maxInstances; }

int32_t KDProgramEditorHost::runMode() const { return _editor->run().mode(); }

bool KDProgramEditorHost::isProjectLocked() const { return _editor->document().attributes().lock; }

float KDProgramEditorHost::framesPerSecond() const { return KDTimerManager::getInstance()->getFps(); }

int32_t KDProgramEditorHost::gridSize() const { return _editor->document().attributes().gridSize; }

int32_t KDProgramEditorHost::topZ() const { return _editor->document().topZ(); }

void KDProgramEditorHost::setTopZ(int32_t z) { _editor->document().setTopZ(z); }

engine::Node* KDProgramEditorHost::dialogParent() const { return _editor->getFrameLayer(); }

// The editor goes out as an untyped pointer, so a caller must cast it back to KDProgramEditor and
// not straight to one of its base classes, whose address may differ.
void* KDProgramEditorHost::dialogOpener() const { return _editor; }

void KDProgramEditorHost::onLimitDialogItem(engine::Ref* item) {
    // The dialog closes for whichever item was tapped, and the pointer is cleared so that no later
    // call reaches a closed dialog. A null item also ends here, since the cast below then gives
    // null.
    if (_limitDialog) _limitDialog->close(0);
    _limitDialog = nullptr;
    auto* node = dynamic_cast<engine::Node*>(item);
    if (!node || node->getTag() != kStopItemTag) return;
    // The programs stop before "~onStop" is started; in the other order the stop would also hit
    // whatever the event had just set going.
    _editor->stopPrograms();
    _editor->startEvent("~onStop");
}

void KDProgramEditorHost::startInstanceEvent(const std::string& name, KDInstance* instance) {
    _editor->run().startInstanceEvent(name, instance);
}

KDCharacter* KDProgramEditorHost::openCharacter() const { return _editor->currentCharacter(); }

std::vector<KDCharacter*> KDProgramEditorHost::projectCharacters() const { return _editor->getCharacters(); }

std::string KDProgramEditorHost::noteName(int32_t note) const { return KDNotePicker::noteName(note); }

std::string KDProgramEditorHost::projectName(int32_t projectId) const {
    // An id that the open requests do not know gives an empty name, not an error.
    auto known = _editor->openRequests().projectRefs().find(projectId);
    return known == _editor->openRequests().projectRefs().end() ? std::string() : known->second->getName();
}

int32_t KDProgramEditorHost::star() const { return _editor->document().attributes().star; }

// Changes the attribute in the open document only; writing the project out is the separate
// saveProject() call.
void KDProgramEditorHost::setStar(int32_t star) { _editor->document().attributes().star = star; }

void KDProgramEditorHost::saveProject() { _editor->saveProject(); }

int32_t KDProgramEditorHost::lessonNumber() const { return _editor->getProjectRef()->lesson; }

void KDProgramEditorHost::finishHints() { _editor->hints().finishHints(); }

void KDProgramEditorHost::onHintEvent(int32_t step) { _editor->hints().onHintEvent(step); }

void KDProgramEditorHost::addHintStep(int32_t step) { _editor->hints().addStep(step); }

void KDProgramEditorHost::logStarEvent(int32_t star) {
    KDUser* user = KDSession::get().getCurrentUser();
    // Without a current user, or without that user's KPI manager, the event is dropped silently.
    KDKpiManager* kpi = user ? user->getKpiManager() : nullptr;
    if (!kpi) return;
    kpi->logEvent({{"action", "set_star"},
                   {"project_id", std::to_string(_editor->getProjectRef()->id)},
                   {"star", std::to_string(star)},
                   {"time_elapsed", std::to_string(currentTimeSeconds() - _editor->openRequests().openTime())}});
}

// Looks for the dialog in the frame layer instead of keeping a flag, so there is no second state
// to hold in step.
bool KDProgramEditorHost::isStarDialogShowing() const { return KDStarDialog::find(_editor->getFrameLayer()) != nullptr; }

void KDProgramEditorHost::showStarDialog(int32_t star) {
    if (!_editor->getFrameLayer()) return;
    KodaraScene* scene = _editor->getScene();
    KDStarDialog::show(_editor->getFrameLayer(), _editor, star, _editor->document().contentColor(), [scene] {
        if (!scene) return;
        // The run buttons may not have been built yet when the dialog's button is tapped, so they
        // are created first to have a stop button to notify.
        if (!scene->stopButton) scene->createRunButtons();
        scene->stopButton->notifyTapped();
    });
}

std::string KDProgramEditorHost::projectTitle() const {
    return _editor->getProjectRef()->getName();
}

int32_t KDProgramEditorHost::projectId() const { return _editor->getProjectRef()->id; }

int32_t KDProgramEditorHost::sharedProjectId() const { return _editor->getProjectRef()->sharedProjectId; }

int32_t KDProgramEditorHost::originalProjectId() const { return _editor->getProjectRef()->originalProjectId; }

std::string KDProgramEditorHost::documentPath() const { return _editor->getProjectJsonPath(); }

void KDProgramEditorHost::openProject(int32_t id, int32_t sharedProjectId, KDProcessor* script) {
    _editor->openRequests().requestOpenProjectById(id, sharedProjectId, script);
}

KDDialogHelper* KDProgramEditorHost::dialogHelper() { return _editor; }

void KDProgramEditorHost::stopPrograms() {
    KodaraScene* scene = _editor->getScene();
    // Goes through the stop button where the scene has one, as if it had been tapped; the editor
    // is told directly only without a scene or a button.
    if (scene && scene->stopButton) scene->stopButton->notifyTapped();
    else _editor->stopPrograms();
}

bool KDProgramEditorHost::onBreak(KDProcessor* script, KDBlock* block) { return _editor->run().onBreak(script, block); }

int32_t KDProgramEditorHost::panelState() const { return _editor->chrome().viewState(); }

bool KDProgramEditorHost::isScrapped() const { return _editor->document().attributes().scrapped; }

engine::Node* KDProgramEditorHost::scene() const { return _editor->getScene(); }

engine::Node* KDProgramEditorHost::frameLayer() const { return _editor->getFrameLayer(); }

bool KDProgramEditorHost::offersMovieHint() const {
    const KodaraScene* scene = _editor->getScene();
    // The hint needs a visible hint button and at least one movie in the document. Only the first
    // movie counts: the hint is offered when nobody is signed in or when that movie has no server
    // user id yet.
    if (!scene || !scene->hintButton || !scene->hintButton->isVisible() || _editor->document().movies().empty()) return false;
    KDUser* user = KDSession::get().getCurrentUser();
    return !user || user->getServerUserId(_editor->document().movies().front()).empty();
}

engine::Node* KDProgramEditorHost::hintFrame() const { return _editor->hints().frame(); }

void KDProgramEditorHost::setHintFrame(engine::Node* frame) { _editor->hints().setFrame(frame); }

engine::Node* KDProgramEditorHost::hintHand() const { return _editor->hints().hand(); }

void KDProgramEditorHost::setHintHand(engine::Node* hand) { _editor->hints().setHand(hand); }

void KDProgramEditorHost::addHintSteps(const std::vector<int32_t>& steps, int32_t instanceCount) {
    _editor->hints().addSteps(steps, instanceCount);
}

KDButtonDelegate* KDProgramEditorHost::buttonDelegate() const { return KDBlockBadgeHandler::getInstance(); }
