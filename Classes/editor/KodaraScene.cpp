#include "editor/KodaraScene.h"

#include <algorithm>

#include "foundation/KDAppContext.h"
#include "editor/KDProgramEditor.h"
#include "engine/2d/Scene.h"
#include "engine/2d/Sprite.h"
#include "engine/base/Director.h"
#include "engine/physics/PhysicsWorld.h"
#include "foundation/KDLog.h"
#include "foundation/KDObject.h"
#include "runtime/KDTimerManager.h"
#include "foundation/KDValue.h"
#include "model/KDBlock.h"
#include "model/KDInstance.h"
#include "model/KDStage.h"
#include "ui/KDButton.h"
#include "platform/PlatformFunctions.h"
#include "runtime/KDProcessor.h"
#include "store/KDProjectDatabase.h"
#include "store/KDProjectManager.h"
#include "store/KDProjectRef.h"
#include "ui/KDKeyboard.h"
#include "ui/KDTouchOwner.h"

KodaraScene* currentKodaraScene = nullptr;

namespace {

constexpr int kPlayButtonTag = 1102;
constexpr int kStopButtonTag = 1103;
constexpr int kStepButtonTag = 1104;
constexpr int kContinueButtonTag = 1105;

KDProjectManager* currentProjectManager() { return KDProjectManager::current(); }

// The node's content rectangle in world coordinates (the box around its four transformed corners).
engine::Rect worldBox(const engine::Node* node) {
    const engine::Size& size = node->getContentSize();
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    bool first = true;
    for (const engine::Vec2& corner : {engine::Vec2(0, 0), engine::Vec2(size.width, 0), engine::Vec2(0, size.height),
                                       engine::Vec2(size.width, size.height)}) {
        engine::Vec2 p = node->convertToWorldSpace(corner);
        minX = first ? p.x : std::min(minX, p.x);
        minY = first ? p.y : std::min(minY, p.y);
        maxX = first ? p.x : std::max(maxX, p.x);
        maxY = first ? p.y : std::max(maxY, p.y);
        first = false;
    }
    return engine::Rect(minX, minY, maxX - minX, maxY - minY);
}

void installFrameHooks(KodaraScene* scene) {
    engine::Director* director = engine::Director::getInstance();
    director->setOnBeforeDrawScene([] { touchOwner = nullptr; });
    director->setOnAfterDrawScene([scene] { scene->runtimeFrameHook(); });
}

}  // namespace

KodaraScene::KodaraScene(KDProjectRef* openedProject) : project(openedProject) {
    if (project) project->retain();
    currentKodaraScene = this;
    _scriptRunner.setTapBlockToPlay([this] { return editor && editor->isTapBlockToPlay(); });
}

KodaraScene::~KodaraScene() {
    if (currentKodaraScene == this) currentKodaraScene = nullptr;
    if (project) project->release();
    KDAppContext::get().removeMovieDelegate(this);
}

engine::Scene* KodaraScene::createScene(KDProjectRef* project) {
    engine::Scene* scene = engine::Scene::createWithPhysics();
    if (engine::PhysicsWorld* world = scene->getPhysicsWorld()) world->setGravity(engine::Vec2(0, 0));
    if (project) {
        if (KDProjectManager* manager = currentProjectManager()) {
            for (KDProjectDatabase* database : manager->getProjectDatabases("")) {
                database->updateProjectDate(project->id, 0);
            }
        }
    }
    auto* screen = new KodaraScene(project);
    screen->init();   // a project that cannot be loaded has asked to leave at the first frame
    screen->autorelease();
    scene->addChild(screen);
    return scene;
}

const char* KodaraScene::getSceneName() const { return "KodaraScene"; }

engine::Color4B KodaraScene::getWindowColor() const { return getContentColor(); }

engine::Color4B KodaraScene::getContentColor() const { return engine::Color4B(237, 237, 237, 255); }

bool KodaraScene::initWithSize(const engine::Size& size) {
    if (!KDBaseScene::initWithSize(size)) return false;
    bool loaded = !project || openEditor();
    installRunButtons();
    runHighlightTicks().clear();
    installFrameHooks(this);
    KDAppContext::get().addMovieDelegate(this);
    return loaded;
}

bool KodaraScene::openEditor() {
    KDProgramEditor* created = KDProgramEditor::create(project);
    if (!created) return false;
    setEditor(created);
    return created->loadProject(this, getFrameLayer(), getContentLayer());
}

void KodaraScene::installRunButtons() {
    if (!playButton) createRunButtons();
    playButton->setTag(kPlayButtonTag);
    stopButton->setTag(kStopButtonTag);
    stepButton->setTag(kStepButtonTag);
    secondPlayButton->setTag(kContinueButtonTag);
    playButton->setCallback([this](KDButton*) { onRunTapped(); });
    stopButton->setCallback([this](KDButton*) { onStopTapped(); });
    setRunning(false);
}

void KodaraScene::onRunTapped() {
    if (exitRequested || !editor) return;
    if (editor->resetInstancesOnStop) editor->stopPrograms();
    editor->runPrograms(editor->tapBlockToPlay == 0);
}

void KodaraScene::onStopTapped() {
    if (exitRequested || !editor) return;
    KDStage* stage = editor->getStage();
    if (editor->runMode == KDProgramEditor::Idle && stage) {
        // Sprites and the stage compared in world coordinates; a sprite without a node by its stored box.
        const engine::Rect stageBox = worldBox(stage);
        const engine::Vec2 stageOrigin = stage->convertToWorldSpace(engine::Vec2(0, 0));
        std::vector<KDInstance*> live;
        for (const auto& [handle, instance] : liveInstances) live.push_back(instance);
        for (KDInstance* instance : live) {
            if (!instance->isBackdrop()) {
                engine::Rect box = instance->m_sprite
                                       ? worldBox(instance->m_sprite)
                                       : engine::Rect(stageOrigin.x + instance->m_x - instance->m_width / 2,
                                                      stageOrigin.y + instance->m_y - instance->m_height / 2,
                                                      instance->m_width, instance->m_height);
                if (!box.intersectsRect(stageBox)) instance->keepInsideStage(false);
            }
            instance->setVariable("alpha", KDValue::create()->setNumber(false, 255));
        }
    }
    editor->stopPrograms();
    editor->startEvent("~onStop");
}

void KodaraScene::onEnter() {
    installFrameHooks(this);
    KDBaseScene::onEnter();
}

void KodaraScene::onExit() {
    KDBaseScene::onExit();
    engine::Director* director = engine::Director::getInstance();
    director->setOnBeforeDrawScene(nullptr);
    director->setOnAfterDrawScene(nullptr);
}

void KodaraScene::update(float dt) {
    KDBaseScene::update(dt);
    if (!editor) return;
    KDTimerManager::getInstance()->advanceFrame(dt);   // the editor's own update is scheduled by the editor
    KDAppContext::get().checkTimeLimit();
}

void KodaraScene::reloadScene() {
    if (!project) return;
    if (editor && editor->getFrameLayer()) {
        if (engine::Node* covering = editor->getFrameLayer()->getChildByTag(1000)) covering->removeFromParent();
    }
    projectToOpen = project->id;
    runAfterOpen = false;
}

void KodaraScene::setEditor(KDProgramEditor* newEditor) {
    if (newEditor == editor) return;
    if (editor) editor->removeFromParent();
    editor = newEditor;
}

void KodaraScene::runtimeFrameHook() {
    PlatformFunctions::captureScreenFrame();
    _scriptRunner.runFrame();
    if (capturing) return;
    if (projectToOpen != 0) {
        openRequestedProject();
    } else if (exitRequested) {
        KDProcessor::releaseAll();
        exitToHome();
    }
}

void KodaraScene::openRequestedProject() {
    KDKeyboard::hide(0);
    if (editor) {
        editor->stopPrograms();
        setEditor(nullptr);
    }
    KDProcessor::releaseAll();
    runHighlightTicks().clear();
    KDObject::drainAutoreleasePool();
    const bool run = runAfterOpen;
    if (!project || project->id != projectToOpen) {
        KDProjectManager* manager = currentProjectManager();
        KDProjectRef* found = manager ? manager->findProjectRef(projectToOpen) : nullptr;
        if (!found) {
            KDLog("KodaraScene: project %d not found", projectToOpen);
            exitRequested = true;
            projectToOpen = 0;
            runAfterOpen = false;
            return;
        }
        found->retain();
        if (project) project->release();
        project = found;
    }
    projectToOpen = 0;
    runAfterOpen = false;
    if (!openEditor()) {
        exitToHome();
    } else if (run) {
        editor->runPrograms(true);
    }
}

void KodaraScene::exitToHome() {
    engine::Director* director = engine::Director::getInstance();
    KDAppContext& app = KDAppContext::get();
    if (project && project->hidden) {
        if (KDProjectManager* manager = currentProjectManager()) manager->popQuery();
        setNextScene(app.createHomeScene());
    }
    if (nextScene) {
        engine::Scene* next = nextScene;
        next->retain();
        setNextScene(nullptr);
        director->replaceScene(next);
        next->release();
        return;
    }
    if (!project || !KDAppContext::hasApplication()) {
        if (engine::Scene* home = app.createHomeScene()) director->replaceScene(home);
        return;
    }
    std::string key = project->contentKey;
    if (key.empty() && project->content) key = project->content->name;
    app.openContent(key, !backRequested);
}

void KodaraScene::checkShareUpdate(bool, bool) {
    if (exitRequested) return;
    exitRequested = true;
}

void KodaraScene::onMoviesFinished() { KDLog("KodaraScene::onMoviesFinished"); }

void KodaraScene::onMovieStarted(const std::string& movieName) {
    KDLog("KodaraScene::onMovieStarted: %s", movieName.c_str());
}
