#include "editor/KDProgramEditor.h"

#include <cmath>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "foundation/KDAppContext.h"
#include "editor/KDProgramEditorHost.h"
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

KDProgramEditor::KDProgramEditor() : host(std::make_unique<KDProgramEditorHost>(this)), alive(std::make_shared<bool>(true)) {}

KDProgramEditor::~KDProgramEditor() {
    *alive = false;
    KDInstance::leaveAll();
    for (KDInstance* copy : snapshotCopies) copy->release();
    snapshotCopies.clear();
    if (libraryCharacter) libraryCharacter->release();
    if (backgroundCharacter) backgroundCharacter->release();
    libraryCharacter = backgroundCharacter = nullptr;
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
    if (!projectRef) return;   // init failed before the record was kept
    int64_t elapsed = currentTimeSeconds() - openTime;
    logUsage(*projectRef, "close_project", &elapsed);
    projectRef->release();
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
    editor->projectRef = project ? project : KDProjectRef::create(0);
    editor->projectRef->retain();
    editor->lock = editor->projectRef->lock;
    editor->disableAllowRemix = editor->projectRef->disableAllowRemix;
    editor->disableShare = editor->projectRef->disableShare;
    editor->initPaths(projectDirectory);
    int32_t kind = editor->contentKind();
    editor->canScrap = kind == Settings::SAMPLE || kind == Settings::COLLABORATION;
    editor->openTime = currentTimeSeconds();
    editor->autorelease();
    logUsage(*editor->projectRef, "open_project", nullptr);
    currentProgramEditor = editor;
    editor->host->install();
    KDProcessor::closeEditorDialog = [editor] { editor->closeDialog(); };
    return editor;
}

void KDProgramEditor::initPaths(const std::string& directory) {
    projectDirectory = directory;
    if (directory.empty()) return;
    projectJsonPath = KDAppContext::get().findProjectJsonPath(directory);
    charactersDirectory = KDAppContext::getCharactersDirectory(directory);
    backgroundsDirectory = KDAppContext::getBackgroundsDirectory(directory);
    soundsDirectory = KDAppContext::getSoundsDirectory(directory);
    KDInstance::mediaFolders = {directory, KDAppContext::getSaveDataDirectory(directory)};
    setProjectDirectory(directory);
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

    KDLog("loadProject=%s", projectJsonPath.c_str());
    if (projectJsonPath.empty() || !KDFileUtils::isFileExist(projectJsonPath)) return failLoad("project not found");
    KDFileUtils::removeStaleTemporaryFiles(projectJsonPath);   // of a save killed before its rename
    std::string text;
    if (!KDFileUtils::readFile(projectJsonPath, text)) return failLoad("project is unreadable");
    if (text.empty()) return failLoad("project is empty");
    nlohmann::json document = parseJson(text);
    if (!document.is_object()) return failLoad("project is null");
    // The raw document keeps the numbers and flags of members the editor does not produce as they were.
    nlohmann::json raw = nlohmann::json::parse(text, nullptr, false);
    loadedDocument = std::make_unique<nlohmann::json>(raw.is_object() ? std::move(raw) : document);

    // The attributes are read even without characters: the writer puts back what they say (the libraries),
    // so a second save gives the same bytes.
    auto attributes = document.find("attributes");
    readProjectAttributes(attributes == document.end() ? nlohmann::json() : *attributes);
    fillEmptyShowBlocks();
    auto characters = document.find("characters");
    if (characters == document.end() || !characters->is_array()) {
        KDLog("project has no character");
    } else {
        if (!libraryCharacter) {
            libraryCharacter = KDCharacter::createFromIncludes({"default"}, projectDirectory + "/include/");
            libraryCharacter->retain();
        }
        if (libraryCharacter->definitions.empty()) return failLoad("project has no library");
        readDocument(document);
    }
    if (!watermark.empty()) stage->setInfoText(watermark);
    if (resetInstancesOnStop) snapshotInstances();
    if (contentKind() == Settings::SCHOOL) {
        if (KDProjectManager* store = KDProjectManager::current()) {
            store->ensureProjectBackup(projectRef);
        }
    }
    characterList.loadBackup(KDAppContext::get().findBackupJsonPath(projectDirectory));
    createChrome();
    createSpriteChrome();
    connectBlockArea();
    followPaletteWidth();
    scheduleUpdate();
    onProjectLoaded();
    loadError.clear();
    return true;
}

void KDProgramEditor::readDocument(const nlohmann::json& document) {
    static const nlohmann::json absent;
    auto entry = [&](const char* key) -> const nlohmann::json& {
        auto found = document.find(key);
        return found == document.end() ? absent : *found;
    };
    readMovies(entry("movies"));
    readBackground(entry("background"));
    readCharacters(entry("characters"));
}

bool KDProgramEditor::failLoad(const char* reason) {
    KDLog("%s", reason);
    loadError = reason;
    if (scene) scene->checkShareUpdate(false, keepReviewStatus);
    return false;
}

int32_t KDProgramEditor::contentKind() const {
    return projectRef->content ? projectRef->content->type : Settings::MINE;
}

KDCharacter* KDProgramEditor::findCharacter(int32_t id) const {
    for (KDCharacter* character : characterList.allCharacters) {
        if (character->getId() == id) return character;
    }
    return nullptr;
}

int64_t KDProgramEditor::framesForSeconds(float seconds) {
    return static_cast<int64_t>(std::llround(KDTimerManager::getInstance()->getFps() * seconds));
}

engine::Node* KDProgramEditor::getContentLayer() { return contentLayer; }

engine::Node* KDProgramEditor::getFrameLayer() { return frameLayer; }
