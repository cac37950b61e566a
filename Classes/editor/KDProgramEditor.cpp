/*
 * Creates the editor for a project, builds its screen, drives it frame by frame and takes it down
 * again. createWithFolder opens the document, installs the host hooks and makes the editor
 * current; loadProject then reads the project into a new stage, builds the chrome and palettes
 * around it and starts the load event. From then on update ticks the parts, while many public
 * methods just pass the call to the part that holds the state. The stage and the layers are plain
 * pointers shared by these steps, so code that can run before loadProject must allow for null.
 */
#include "editor/KDProgramEditor.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "editor/KDBlockArea.h"
#include "editor/KDBlockPickerLayer.h"
#include "editor/KDDefinitionEditor.h"
#include "editor/KDEditorChrome.h"
#include "editor/KDEditorPalettes.h"
#include "editor/KDEditorSprites.h"
#include "editor/KDHintTutorial.h"
#include "editor/KDOpenProjectRequests.h"
#include "editor/KDParameterEntry.h"
#include "editor/KDProgramEditorHost.h"
#include "editor/KDProjectDocument.h"
#include "editor/KDRunControl.h"
#include "editor/KodaraScene.h"
#include "engine/2d/LayerColor.h"
#include "foundation/KDTimeUtils.h"
#include "model/KDBlock.h"
#include "model/KDCharacter.h"
#include "model/KDInstance.h"
#include "model/KDListenerManager.h"
#include "model/KDPoseImage.h"
#include "model/KDSound.h"
#include "model/KDStage.h"
#include "runtime/KDProcessor.h"
#include "runtime/KDSynthesizer.h"
#include "runtime/KDTimerManager.h"
#include "services/KDKpiManager.h"
#include "services/KDSession.h"
#include "services/KDUser.h"
#include "store/KDProjectPaths.h"
#include "store/KDProjectRef.h"
#include "ui/KDButton.h"
#include "ui/KDScrollingLayer.h"

// Does not own the editor. A newer editor simply replaces the value, which is why the destructor
// compares it with this before clearing it.
KDProgramEditor* currentProgramEditor = nullptr;

namespace {

// The tag is how applyBrightness finds its previous overlay, as no pointer to it is kept.
constexpr int kBrightnessTag = 2004;
constexpr int kBrightnessZ = 2001;
// Taken off the code panel's height to get the palettes' height: a panel 700 high leaves 640.
constexpr float kTabBarHeight = 60;

// Logs nothing without a current user or a KPI manager. The elapsed time is a pointer so that an
// absent time (null, no field) differs from a time of 0 seconds.
void logUsage(const KDProjectRef& record, const char* action, const int64_t* elapsed) {
    KDUser* user = KDSession::get().getCurrentUser();
    KDKpiManager* kpi = user ? user->getKpiManager() : nullptr;
    if (!kpi) return;
    std::map<std::string, std::string> fields{{"action", action},
                                              {"project_id", std::to_string(record.id)},
                                              {"original_project_id", std::to_string(record.originalProjectId)}};
    if (elapsed) fields["time_elapsed"] = std::to_string(*elapsed);
    kpi->logEvent(fields);
}

}  // namespace

// The parts receive a reference to an editor still under construction. They are built in the order
// the header declares them and destroyed in reverse, so the host goes first and the document last.
KDProgramEditor::KDProgramEditor()
    : _document(std::make_unique<KDProjectDocument>(*this)),
      _run(std::make_unique<KDRunControl>(*this)),
      _blocks(std::make_unique<KDBlockArea>(*this)),
      _parameters(std::make_unique<KDParameterEntry>(*this)),
      _chrome(std::make_unique<KDEditorChrome>(*this)),
      _palettes(std::make_unique<KDEditorPalettes>(*this)),
      _sprites(std::make_unique<KDEditorSprites>(*this)),
      _definitions(std::make_unique<KDDefinitionEditor>(*this)),
      _openRequests(std::make_unique<KDOpenProjectRequests>(*this)),
      _hints(std::make_unique<KDHintTutorial>(*this)),
      _host(std::make_unique<KDProgramEditorHost>(this)) {}

// The parts are members, so they are all still alive while this body runs and can be called in any
// of its steps.
KDProgramEditor::~KDProgramEditor() {
    // The parts' own state goes with them; what they left in the shared registries and the tree goes
    // here first, in this order.
    KDInstance::leaveAll();
    _run->dropSnapshots();
    _openRequests->releasePendingOpen();
    KDSynthesizer::unloadAll();
    _hints->finishHints();
    _chrome->leaveCharacterCode();
    _blocks->releaseDragState();
    _parameters->endParameterEntry();
    removeAllChildren();
    // The child list held the stage, since loadProject autoreleased its own reference; the pointer
    // must not be used once the children are removed.
    _stage = nullptr;
    _host->uninstall();
    // Tested before currentProgramEditor is cleared below. If a newer editor has taken over, the
    // callback is that editor's and stays.
    if (KDProcessor::closeEditorDialog && currentProgramEditor == this) KDProcessor::closeEditorDialog = nullptr;
    KDInstance::mediaFolders.clear();
    if (currentProgramEditor == this) currentProgramEditor = nullptr;
    KDListenerManager::getInstance()->clear();
    KDTimerManager::getInstance()->reset();
    KDProjectRef* record = _document->projectRef();
    if (!record) return;   // init failed before the record was kept
    // Seconds since createWithFolder set the open time: opened at 1000 and closed at 1090 logs 90.
    int64_t elapsed = currentTimeSeconds() - _openRequests->openTime();
    logUsage(*record, "close_project", &elapsed);
}

// Without a record the directory stays empty, and createWithFolder then skips setProjectDirectory.
KDProgramEditor* KDProgramEditor::create(KDProjectRef* project) {
    std::string directory;
    if (project) directory = KDProjectPaths::getProjectDirectory(project->id, project->getSelectorName());
    return createWithFolder(directory, project);
}

KDProgramEditor* KDProgramEditor::createWithFolder(const std::string& projectDirectory, KDProjectRef* project) {
    // Both counters are shared, not per editor, and restart here before the document is opened.
    poseIdCounter = 10000000;
    soundIdCounter = 10000000;
    auto* editor = new KDProgramEditor();
    // On failure the editor is deleted directly, as it is not yet autoreleased, and
    // currentProgramEditor keeps its earlier value.
    if (!editor->init()) {
        delete editor;
        return nullptr;
    }
    editor->_document->open(project, projectDirectory);
    if (!projectDirectory.empty()) editor->setProjectDirectory(projectDirectory);
    editor->_openRequests->setOpenTime(currentTimeSeconds());
    editor->autorelease();
    logUsage(*editor->_document->projectRef(), "open_project", nullptr);
    currentProgramEditor = editor;
    editor->_host->install();
    // The lambda holds a bare pointer to the editor, so the destructor has to remove it.
    KDProcessor::closeEditorDialog = [editor] { editor->closeDialog(); };
    return editor;
}

bool KDProgramEditor::loadProject(KodaraScene* codingScene, engine::Node* frame, engine::Node* content) {
    _scene = codingScene;
    _frameLayer = frame;
    _contentLayer = content;
    engine::Size size = content ? content->getContentSize() : engine::Size(KDStage::kWidth, KDStage::kHeight);
    setContentSize(size);
    setAnchorPoint(engine::Vec2(0, 0));
    setPosition(engine::Vec2(0, 0));
    if (content) content->addChild(this);

    _stage = new KDStage(_frameLayer);
    _stage->autorelease();
    _stage->setAnchorPoint(engine::Vec2(0, 0));
    // Centres the stage vertically: with a content height 100 greater than the stage's, it sits at
    // y 50. A shorter content layer gives a negative y.
    _stage->setPosition(engine::Vec2(0, (size.height - KDStage::kHeight) / 2));
    addChild(_stage);

    // Reading needs the stage to exist. On failure the editor stays a child of the content layer,
    // but without chrome or frame updates.
    if (!_document->read(_stage)) return false;
    // Taken before "~onLoad" starts, so the snapshot holds the instances as loaded, not as scripts
    // have changed them.
    if (_document->attributes().resetInstancesOnStop) _run->snapshotInstances();
    _chrome->createChrome();
    createSpriteChrome();
    _chrome->followPaletteWidth();
    scheduleUpdate();
    _document->markLoaded();
    _openRequests->fillProjectRefs();
    _run->startEvent("~onLoad");
    _document->clearLoadError();
    return true;
}

// Runs after createChrome, which provides the code panel; without a panel the palettes are not
// created and the stage is not fitted.
void KDProgramEditor::createSpriteChrome() {
    _sprites->createCharacterPicker();
    engine::Layer* codePanel = _chrome->codePanel();
    if (codePanel) _palettes->createPalettes(codePanel, codePanel->getContentSize().height - kTabBarHeight);
    if (KDBlockPickerLayer* palette = _palettes->palette()) palette->getBlockList()->delegate = _blocks.get();
    _sprites->connectHeaderButtons();
    if (codePanel) _chrome->fitStage(codePanel->getContentSize());
}

const std::string& KDProgramEditor::getLoadError() const { return _document->loadError(); }

bool KDProgramEditor::saveProject() { return _document->saveProject(); }

std::string KDProgramEditor::writeProjectJson() { return _document->writeProjectJson(); }

const std::vector<KDCharacter*>& KDProgramEditor::getCharacters() const { return _document->characters(); }

KDCharacter* KDProgramEditor::findCharacter(int32_t id) const { return _document->findCharacter(id); }

KDCharacter* KDProgramEditor::currentCharacter() const { return _sprites->currentCharacter(); }

KDProjectRef* KDProgramEditor::getProjectRef() const { return _document->projectRef(); }

const std::string& KDProgramEditor::getProjectDirectory() const { return _document->directory(); }

const std::string& KDProgramEditor::getProjectJsonPath() const { return _document->jsonPath(); }

bool KDProgramEditor::isTapBlockToPlay() const { return _document->isTapBlockToPlay(); }

bool KDProgramEditor::runPrograms(bool hidePicker) { return _run->runPrograms(hidePicker); }

void KDProgramEditor::stopPrograms() { _run->stopPrograms(); }

void KDProgramEditor::startEvent(const std::string& name) { _run->startEvent(name); }

void KDProgramEditor::refreshBlocks() { _chrome->refreshBlocks(); }

int32_t KDProgramEditor::cameraPermission() const { return _document->attributes().cameraEnabled; }

// Rounds to the nearest frame: at 60 frames per second 0.5 s gives 30, and 0.01 s (0.6 frames)
// gives 1.
int64_t KDProgramEditor::framesForSeconds(float seconds) {
    return static_cast<int64_t>(std::llround(KDTimerManager::getInstance()->getFps() * seconds));
}

engine::Node* KDProgramEditor::getContentLayer() { return _contentLayer; }

engine::Node* KDProgramEditor::getFrameLayer() { return _frameLayer; }

// ---- the frame update

void KDProgramEditor::tickRunHighlights() {
    std::map<KDBlock*, int32_t>& ticks = runHighlightTicks();
    if (ticks.empty()) return;
    // A block's tick may add or remove entries: the copy is walked.
    const std::map<KDBlock*, int32_t> highlighted = ticks;
    for (const auto& [block, left] : highlighted) {
        // Looked up again in the live map, so a block that an earlier tick removed is not touched.
        // Blocks added meanwhile wait for the next frame.
        if (ticks.count(block)) block->updateRunHighlight(true);
    }
    for (auto entry = ticks.begin(); entry != ticks.end();) {
        // erase returns the following entry, which keeps the iterator valid while entries are
        // dropped.
        entry = entry->second == 0 ? ticks.erase(entry) : std::next(entry);
    }
}

bool KDProgramEditor::isIdleForAutosave() const {
    return _run->mode() == KDRunControl::Idle && !_palettes->pressedTemplate() && _blocks->isIdle() &&
           !(_stage && _stage->touchedInstance) && !_document->attributes().resetInstancesOnStop;
}

void KDProgramEditor::update(float dt) {
    engine::Layer::update(dt);
    _document->countFrame();
    tickRunHighlights();
    // Checked each frame because a single-event run ends when its last live processor is gone.
    if (_run->mode() == KDRunControl::SingleEvent && KDProcessor::getLiveProcessors().empty()) _run->stopPrograms();
    // A locked project still counts frames, fades highlights and ends single-event runs; hints,
    // autosave and long presses stop here.
    if (_document->attributes().lock) return;
    _hints->advance();
    // A frame in which autosaveWhenIdle returns true does not advance the long press.
    if (!_document->autosaveWhenIdle(isIdleForAutosave())) _blocks->advanceLongPress();
}

// Does nothing without a frame layer. The old overlay goes first, so repeated calls do not stack
// up darkness.
void KDProgramEditor::applyBrightness(float level) {
    if (!_frameLayer) return;
    if (engine::Node* overlay = _frameLayer->getChildByTag(kBrightnessTag)) overlay->removeFromParent();
    // Written this way so that NaN is turned away along with negative levels. The frame rate is
    // then left as it was.
    if (!(level >= 0)) return;
    const engine::Size& size = _frameLayer->getContentSize();
    // Level 0 gives alpha 220, so the screen is never fully black; 0.5 gives 110, and 1 or more
    // gives 0.
    const auto alpha = static_cast<uint8_t>(std::floor((1 - std::min(level, 1.0f)) * 220));
    engine::LayerColor* overlay = engine::LayerColor::create(engine::Color4B(0, 0, 0, alpha), size.width, size.height);
    _frameLayer->addChild(overlay, kBrightnessZ, kBrightnessTag);
    // Level 0 gives 10 frames per second, 0.5 gives 35, and 1 or more gives 60.
    KDTimerManager::getInstance()->setFps(std::max(std::min(level * 50 + 10, 60.0f), 4.0f));
}
