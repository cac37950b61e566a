#include "editor/KDProgramEditor.h"

#include <cmath>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "foundation/KDAppContext.h"
#include "editor/KDProgramEditorHost.h"
#include "editor/KDProjectDocument.h"
#include "editor/KodaraScene.h"
#include "foundation/KDFileUtils.h"
#include "foundation/KDJson.h"
#include "model/KDListenerManager.h"
#include "foundation/KDLog.h"
#include "foundation/KDReferenceText.h"
#include "foundation/KDTimeUtils.h"
#include "runtime/KDTimerManager.h"
#include "model/KDCharacter.h"
#include "model/KDInstance.h"
#include "model/KDPoseImage.h"
#include "model/KDSound.h"
#include "model/KDStage.h"
#include "runtime/KDProcessor.h"
#include "runtime/KDSynthesizer.h"
#include "services/KDKpiManager.h"
#include "services/KDUser.h"
#include "store/KDProjectManager.h"
#include "store/KDProjectRef.h"

KDProgramEditor* currentProgramEditor = nullptr;

namespace {

void logUsage(const KDProjectRef& record, const char* action, const int64_t* elapsed) {
    KDUser* user = KDAppContext::get().getCurrentUser();
    KDKpiManager* kpi = user ? user->getKpiManager() : nullptr;
    if (!kpi) return;
    std::map<std::string, std::string> fields{{"action", action},
                                              {"project_id", std::to_string(record.id)},
                                              {"original_project_id", std::to_string(record.originalProjectId)}};
    if (elapsed) fields["time_elapsed"] = std::to_string(*elapsed);
    kpi->logEvent(fields);
}

}  // namespace

KDProgramEditor::KDProgramEditor()
    : _document(std::make_unique<KDProjectDocument>(*this)),
      host(std::make_unique<KDProgramEditorHost>(this)),
      alive(std::make_shared<bool>(true)) {}

KDProgramEditor::~KDProgramEditor() {
    *alive = false;
    KDInstance::leaveAll();
    for (KDInstance* copy : snapshotCopies) copy->release();
    snapshotCopies.clear();
    releasePendingOpen();
    for (auto& [id, project] : projectRefs) project->release();
    projectRefs.clear();
    KDSynthesizer::unloadAll();
    leaveCharacterCode();
    releaseDragState();
    endParameterEntry();
    removeAllChildren();
    stage = nullptr;
    host->uninstall();
    if (KDProcessor::closeEditorDialog && currentProgramEditor == this) KDProcessor::closeEditorDialog = nullptr;
    KDInstance::mediaFolders.clear();
    if (currentProgramEditor == this) currentProgramEditor = nullptr;
    KDListenerManager::getInstance()->clear();
    KDTimerManager::getInstance()->reset();
    KDProjectRef* record = _document->projectRef();
    if (!record) return;   // init failed before the record was kept
    int64_t elapsed = currentTimeSeconds() - openTime;
    logUsage(*record, "close_project", &elapsed);
}

KDProgramEditor* KDProgramEditor::create(KDProjectRef* project) {
    std::string directory;
    if (project) directory = KDAppContext::get().getProjectDirectory(project->id, project->getSelectorName());
    return createWithFolder(directory, project);
}

KDProgramEditor* KDProgramEditor::createWithFolder(const std::string& projectDirectory, KDProjectRef* project) {
    poseIdCounter = 10000000;
    soundIdCounter = 10000000;
    auto* editor = new KDProgramEditor();
    if (!editor->init()) {
        delete editor;
        return nullptr;
    }
    editor->_document->open(project, projectDirectory);
    if (!projectDirectory.empty()) editor->setProjectDirectory(projectDirectory);
    editor->openTime = currentTimeSeconds();
    editor->autorelease();
    logUsage(*editor->_document->projectRef(), "open_project", nullptr);
    currentProgramEditor = editor;
    editor->host->install();
    KDProcessor::closeEditorDialog = [editor] { editor->closeDialog(); };
    return editor;
}

bool KDProgramEditor::loadProject(KodaraScene* codingScene, engine::Node* frame, engine::Node* content) {
    scene = codingScene;
    frameLayer = frame;
    contentLayer = content;
    engine::Size size = content ? content->getContentSize() : engine::Size(KDStage::kWidth, KDStage::kHeight);
    setContentSize(size);
    setAnchorPoint(engine::Vec2(0, 0));
    setPosition(engine::Vec2(0, 0));
    if (content) content->addChild(this);

    stage = new KDStage(frameLayer);
    stage->autorelease();
    stage->setAnchorPoint(engine::Vec2(0, 0));
    stage->setPosition(engine::Vec2(0, (size.height - KDStage::kHeight) / 2));
    addChild(stage);

    if (!_document->read(stage)) return false;
    if (_document->attributes().resetInstancesOnStop) snapshotInstances();
    createChrome();
    createSpriteChrome();
    connectBlockArea();
    followPaletteWidth();
    scheduleUpdate();
    _document->markLoaded();
    fillProjectRefs();
    startEvent("~onLoad");
    _document->clearLoadError();
    return true;
}

const std::string& KDProgramEditor::getLoadError() const { return _document->loadError(); }

bool KDProgramEditor::saveProject() { return _document->saveProject(); }

std::string KDProgramEditor::writeProjectJson() { return _document->writeProjectJson(); }

const std::vector<KDCharacter*>& KDProgramEditor::getCharacters() const { return _document->characters(); }

KDCharacter* KDProgramEditor::findCharacter(int32_t id) const { return _document->findCharacter(id); }

KDProjectRef* KDProgramEditor::getProjectRef() const { return _document->projectRef(); }

const std::string& KDProgramEditor::getProjectDirectory() const { return _document->directory(); }

const std::string& KDProgramEditor::getProjectJsonPath() const { return _document->jsonPath(); }

bool KDProgramEditor::isTapBlockToPlay() const { return _document->isTapBlockToPlay(); }

int32_t KDProgramEditor::cameraPermission() const { return _document->attributes().cameraEnabled; }

int64_t KDProgramEditor::framesForSeconds(float seconds) {
    return static_cast<int64_t>(std::llround(KDTimerManager::getInstance()->getFps() * seconds));
}

engine::Node* KDProgramEditor::getContentLayer() { return contentLayer; }

engine::Node* KDProgramEditor::getFrameLayer() { return frameLayer; }
