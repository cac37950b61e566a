/*
 * Runs one editing visit, from building the screen around a program editor to handing over to
 * another scene. Button callbacks check the editor's run and panel state first, then start, stop
 * or step scripts through it and adjust the header to match. Leaving and reopening are requests
 * kept in fields: taps and callbacks set them, and runtimeFrameHook acts on them after the frame's
 * scripts have run, so the editor is not torn down underneath a running script. The frame hooks
 * belong to the director and hold a raw pointer to the scene, so installing and removing them must
 * stay paired with the scene's life.
 */
#include "editor/KodaraScene.h"

#include <algorithm>
#include <set>
#include <vector>

#include "editor/KDEditorChrome.h"
#include "editor/KDHintTutorial.h"
#include "editor/KDProgramEditor.h"
#include "editor/KDProjectDocument.h"
#include "editor/KDRunControl.h"
#include "editor/KDScreenOpener.h"
#include "engine/2d/Scene.h"
#include "engine/2d/Sprite.h"
#include "engine/actions/CallFunc.h"
#include "engine/actions/DelayTime.h"
#include "engine/actions/Sequence.h"
#include "engine/base/Director.h"
#include "engine/physics/PhysicsWorld.h"
#include "foundation/I18N.h"
#include "foundation/KDAppContext.h"
#include "foundation/KDLog.h"
#include "foundation/KDObject.h"
#include "foundation/KDValue.h"
#include "foundation/Settings.h"
#include "model/KDBlock.h"
#include "model/KDCharacter.h"
#include "model/KDEditorContext.h"
#include "model/KDInstance.h"
#include "model/KDStage.h"
#include "platform/KDMovieListeners.h"
#include "platform/PlatformFunctions.h"
#include "runtime/KDProcessor.h"
#include "runtime/KDProcessorStackState.h"
#include "runtime/KDSynthesizer.h"
#include "runtime/KDTimerManager.h"
#include "services/KDSession.h"
#include "services/KDUser.h"
#include "store/KDProjectDatabase.h"
#include "store/KDProjectManager.h"
#include "store/KDProjectRef.h"
#include "ui/KDButton.h"
#include "ui/KDKeyboard.h"
#include "ui/KDTouchOwner.h"

// Set by the constructor and cleared by the destructor only if it still points at the dying scene.
// A screen created before the old one is destroyed therefore stays registered.
KodaraScene* currentKodaraScene = nullptr;

namespace {

constexpr int kPlayButtonTag = 1102;
constexpr int kStopButtonTag = 1103;
constexpr int kStepButtonTag = 1104;
constexpr int kContinueButtonTag = 1105;
constexpr int kStarResultTag = 1000;
// Ids above this get the like button; ids up to and including it can get the hint button, so
// 30000000 itself still counts as not shared.
constexpr int32_t kSharedIdBase = 30000000;
constexpr float kBackDelay = 0.1f;
constexpr uint8_t kDimmedOpacity = 60;
constexpr int kHintRunStep = 4;
constexpr int kHintLeaveStep = 6;
constexpr int kHintButtonStep = 0;

// The statement the script stands at: the current block of its innermost frame that runs a list of
// statements (the frames above it evaluate that statement's parts).
KDBlock* statementUnderWay(KDProcessor* script) {
    // Walks from the innermost frame outward. With a statement frame at the bottom, a Condition
    // above it and FunctionArguments on top, both upper frames are skipped and the bottom frame's
    // current block is returned. An empty stack gives null.
    for (auto frame = script->executionStack.rbegin(); frame != script->executionStack.rend(); ++frame) {
        switch ((*frame)->kind) {
        case KDProcessorStackState::ActionArguments:
        case KDProcessorStackState::FunctionArguments:
        case KDProcessorStackState::Condition:
            // Inside the switch, continue moves the for loop on to the next outer frame.
            continue;
        default:
            return (*frame)->current;
        }
    }
    return nullptr;
}

// The block whose list (children, else list, inputs) holds the block: the parent of the list's first block.
KDBlock* ownerOfList(KDBlock* block) {
    while (block->prev) block = block->prev;
    // Null for a list that hangs under no block, which ends the outward walk in onStepTapped. The
    // block passed in must not be null.
    return block->parent;
}

// Shows or hides a header button, dimming and disabling it while hidden when asked.
void showButton(KDButton* button, bool shown, bool dim) {
    if (!button) return;
    button->setVisible(shown);
    // Without dim only the visibility changes, and the enabled flag keeps whatever value it had.
    if (!dim) return;
    button->enabled = shown;
    if (button->getContent()) button->getContent()->setOpacity(shown ? 255 : kDimmedOpacity);
}

KDProjectManager* currentProjectManager() { return KDProjectManager::current(); }

// The node's content rectangle in world coordinates (the box around its four transformed corners).
engine::Rect worldBox(const engine::Node* node) {
    const engine::Size& size = node->getContentSize();
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    // The first corner seeds all four limits. Starting from the zeros instead would stretch the
    // box to the world origin for a node lying far from it.
    bool first = true;
    for (const engine::Vec2& corner : {engine::Vec2(0, 0), engine::Vec2(size.width, 0), engine::Vec2(0, size.height),
                                       engine::Vec2(size.width, size.height)}) {
        // All four corners are needed because a rotated node's extremes can be at any of them: a
        // 10 by 10 node turned by 45 degrees gives a box about 14.1 wide and high.
        engine::Vec2 p = node->convertToWorldSpace(corner);
        minX = first ? p.x : std::min(minX, p.x);
        minY = first ? p.y : std::min(minY, p.y);
        maxX = first ? p.x : std::max(maxX, p.x);
        maxY = first ? p.y : std::max(maxY, p.y);
        first = false;
    }
    return engine::Rect(minX, minY, maxX - minX, maxY - minY);
}

// The scene whose frame hooks the director holds, so that a scene destroyed without leaving the
// screen (replaced while it was still fading in) takes its hooks with it.
KodaraScene* hookedScene = nullptr;

// While the hooks are in, the scene needs every frame: its step loop, its frame timers and the
// editor's countdowns run by frames even when nothing on screen changes.
void installFrameHooks(KodaraScene* scene) {
    engine::Director* director = engine::Director::getInstance();
    // The demand is taken only when no scene holds the hooks, so installing twice, or taking over
    // from another scene, still leaves one demand for removeFrameHooks to give back.
    if (!hookedScene) director->addFrameDemand();
    director->setOnBeforeDrawScene([] { touchOwner = nullptr; });
    // The lambda keeps the bare scene pointer, so the hook has to be gone before that scene is
    // freed; the destructor sees to this when the scene is still the hooked one.
    director->setOnAfterDrawScene([scene] { scene->runtimeFrameHook(); });
    hookedScene = scene;
}

void removeFrameHooks() {
    engine::Director* director = engine::Director::getInstance();
    director->setOnBeforeDrawScene(nullptr);
    director->setOnAfterDrawScene(nullptr);
    if (hookedScene) director->removeFrameDemand();
    hookedScene = nullptr;
}

}  // namespace

KodaraScene::KodaraScene(KDProjectRef* openedProject) : project(openedProject) {
    // This reference is given back in the destructor, or in openRequestedProject when another
    // project takes its place.
    if (project) project->retain();
    currentKodaraScene = this;
    // The runner asks through the scene each time instead of keeping an editor pointer, because
    // the editor is replaced when a project is reopened and can be null.
    _scriptRunner.setTapBlockToPlay([this] { return editor && editor->isTapBlockToPlay(); });
}

KodaraScene::~KodaraScene() {
    if (currentKodaraScene == this) currentKodaraScene = nullptr;
    // Hooks that a newer screen has already taken over are left in place.
    if (hookedScene == this) removeFrameHooks();
    if (project) project->release();
    PlatformFunctions::closeHints();
    KDMovieListeners::get().removeMovieDelegate(this);
    if (screenRecording || PlatformFunctions::isScreenRecording()) {
        PlatformFunctions::stopScreenRecording();
        // The buttons can be missing when the set-up ended early, so their state is reset only if
        // both exist.
        if (recordStartButton && recordStopButton) setScreenRecording(false);
    }
    // A level raised for this visit (a teacher's tools in a lesson) goes back to the one of sign-in.
    if (KDUser* user = KDSession::get().getCurrentUser()) {
        // A serverLevel of 0 falls back to the teacherMode setting: with serverLevel 0,
        // teacherMode 1 and a raised level of 3, the level goes back to 1.
        const int32_t signedIn = user->serverLevel != 0 ? user->serverLevel : Settings::getInstance()->teacherMode;
        if (user->level != signedIn) user->level = signedIn;
    }
    KDSynthesizer::unloadAll();
}

engine::Scene* KodaraScene::createScene(KDProjectRef* project) {
    engine::Scene* scene = engine::Scene::createWithPhysics();
    if (engine::PhysicsWorld* world = scene->getPhysicsWorld()) world->setGravity(engine::Vec2(0, 0));
    if (project) {
        if (KDProjectManager* manager = currentProjectManager()) {
            // The date is written before the screen is built, so it changes even if the project
            // then fails to load.
            for (KDProjectDatabase* database : manager->getProjectDatabases("")) {
                database->updateProjectDate(project->id, 0);
            }
        }
    }
    auto* screen = new KodaraScene(project);
    // A screen that cannot be set up leaves again at its first frame instead of standing there dead.
    if (!screen->init()) screen->exitRequested = true;
    screen->autorelease();
    scene->addChild(screen);
    return scene;
}

const char* KodaraScene::getSceneName() const { return "KodaraScene"; }

engine::Color4B KodaraScene::getWindowColor() const { return getContentColor(); }

engine::Color4B KodaraScene::getContentColor() const { return engine::Color4B(237, 237, 237, 255); }

bool KodaraScene::initWithSize(const engine::Size& size) {
    if (!KDBaseScene::initWithSize(size)) return false;
    addBackButton([this] {
        runAction(engine::Sequence::create(engine::DelayTime::create(kBackDelay),
                                           engine::CallFunc::create([this] { leaveEditor(); })));
    });
    // A failed load does not end the set-up. The frame hooks must still go in, because the exit
    // request createScene sets for a failed screen is carried out by runtimeFrameHook. The editor
    // comes before the header buttons, since those depend on the document's attributes and movies.
    bool loaded = !project || openEditor();
    installHeaderButtons();
    runHighlightTicks().clear();
    installFrameHooks(this);
    KDMovieListeners::get().addMovieDelegate(this);
    return loaded;
}

std::string KodaraScene::getSceneTitle() const {
    std::string title = translate("Kodara");
    if (!project) return title;
    title += "-";
    // A project without content counts as MINE and gets no level part. A basic quest named Maze
    // with the code of sprite Cat open reads "Kodara-Basic-Maze-Cat" when nothing is translated.
    const int32_t kind = project->content ? project->content->type : Settings::MINE;
    if (kind == Settings::QUEST_BASIC) title += translate("Basic") + "-";
    if (kind == Settings::QUEST_ADVANCED) title += translate("Advanced") + "-";
    title += project->getName();
    if (editor && editor->chrome().viewState() == KDEditorChrome::CodePanelOpen && editor->currentCharacter()) {
        title += "-" + editor->currentCharacter()->getName();
    }
    return title;
}

// Leaves nothing by itself; exitToHome reads the flag when it opens the content.
void KodaraScene::goBack() { backRequested = true; }

void KodaraScene::onParentalControlChanged() { parentalControlChanged = true; }

void KodaraScene::onUnlock() {
    if (!editor || editor->run().mode() != KDRunControl::Idle || editor->chrome().viewState() == KDEditorChrome::CodePanelOpen) {
        return;
    }
    KDLog("onUnlock");
    unlockStartTime = 0;
    reloadScene();
}

void KodaraScene::relayout() {
    // The button positions are the record of the run state: a play button below zero is parked out
    // of view, which means a run is on. Both answers must be taken before layoutForFittedSize
    // moves the buttons.
    const bool running = playButton && playButton->getPositionY() < 0;
    const bool atBreak = stepButton && stepButton->getPositionY() >= 0;
    layoutForFittedSize();
    setRunning(running);
    // The break-point buttons are put back after setRunning, from the answer taken before the
    // layout.
    if (atBreak) {
        stepButton->setPosition(stepButton->basePosition);
        secondPlayButton->setPosition(secondPlayButton->basePosition);
    }
    if (editor) editor->chrome().relayoutChrome(getContentLayer()->getContentSize());
}

bool KodaraScene::openEditor() {
    KDProgramEditor* created = KDProgramEditor::create(project);
    if (!created) return false;
    // The editor is stored before it loads, so code reached during loading can already find it
    // through the scene. When loadProject fails it stays stored, and the caller decides how to
    // leave.
    setEditor(created);
    return created->loadProject(this, getFrameLayer(), getContentLayer());
}

void KodaraScene::installRunButtons() {
    // The four run buttons are made together, so checking the play button is enough.
    if (!playButton) createRunButtons();
    playButton->setTag(kPlayButtonTag);
    stopButton->setTag(kStopButtonTag);
    stepButton->setTag(kStepButtonTag);
    secondPlayButton->setTag(kContinueButtonTag);
    playButton->setCallback([this](KDButton*) { onRunTapped(); });
    stopButton->setCallback([this](KDButton*) { onStopTapped(); });
    stepButton->setCallback([this](KDButton*) { onStepTapped(); });
    secondPlayButton->setCallback([this](KDButton*) { onContinueTapped(); });
    setRunning(false);
}

void KodaraScene::installHeaderButtons() {
    if (editor && editor->document().attributes().canScrap) installSeparateAndRestoreButtons();
    installRunButtons();
    // The hint button also needs at least one help movie in the document.
    if (project && editor && project->id <= kSharedIdBase && !editor->document().movies().empty()) {
        createHintButton();
        hintButton->setCallback([this](KDButton*) { onHintTapped(); });
    }
    if (project && project->id > kSharedIdBase) {
        getLikeButton()->setCallback([this](KDButton*) { onLikeTapped(); });
        setLiked(project->liked);
    }
    if (!recordStartButton || !recordStopButton) createScreenRecordButtons();
    recordStartButton->setCallback([this](KDButton*) { onRecordStartTapped(); });
    recordStopButton->setCallback([this](KDButton*) { stopScreenRecording(true); });
    setScreenRecording(false);
}

void KodaraScene::showHeaderForRun(bool running) {
    const bool shown = !running;
    if (hintButton) setHintButtonVisible(shown);
    showButton(likeButton, shown, true);
    for (KDButton* button : {recordStartButton, recordStopButton}) showButton(button, shown, true);
    // showButton has just made both recording buttons visible, so the recording state is applied
    // to the pair again.
    if (recordStartButton && recordStopButton && shown) setScreenRecording(screenRecording);
    KDButton* back = getBackButton();
    // Hiding also moves the button to HIDDEN_Y with its x kept; basePosition holds the place it
    // returns to.
    back->setPosition(shown ? back->basePosition : engine::Vec2(back->basePosition.x, HIDDEN_Y));
    back->setVisible(shown);
    if (scrapButton && buildButton) setScrapAndBuildButtonsVisible(shown);
    if (editor) editor->chrome().placeCodeAreaContents();   // the undo and redo tools keep clear of the corner buttons
}

void KodaraScene::onRunTapped() {
    if (exitRequested || !editor) return;
    // With reset on stop, the stop comes before every start, even when nothing is running.
    if (editor->document().attributes().resetInstancesOnStop) editor->stopPrograms();
    // The argument is true when tapBlockToPlay is 0. If no run starts, the header stays as it is
    // and no hint event is sent.
    if (!editor->runPrograms(editor->document().attributes().tapBlockToPlay == 0)) return;
    KDEditorContext::get().onHintEvent(kHintRunStep);
    showHeaderForRun(true);
}

void KodaraScene::onStopTapped() {
    if (exitRequested || !editor) return;
    KDStage* stage = editor->getStage();
    if (editor->run().mode() == KDRunControl::Idle && stage) {
        // Sprites and the stage compared in world coordinates; a sprite without a node by its stored box.
        const engine::Rect stageBox = worldBox(stage);
        const engine::Vec2 stageOrigin = stage->convertToWorldSpace(engine::Vec2(0, 0));
        // The loop works on a copy of the pointers, so changes made to the instances do not happen
        // while the live map is being walked.
        std::vector<KDInstance*> live;
        for (const auto& [handle, instance] : liveInstances) live.push_back(instance);
        for (KDInstance* instance : live) {
            if (!instance->isBackdrop()) {
                // Without a node, m_x and m_y are taken as the centre, measured from the stage's
                // origin. With the origin at (100, 50), a 40 by 30 sprite at (20, 10) gets a box
                // starting at (100, 45).
                engine::Rect box = instance->m_sprite
                                       ? worldBox(instance->m_sprite)
                                       : engine::Rect(stageOrigin.x + instance->m_x - instance->m_width / 2,
                                                      stageOrigin.y + instance->m_y - instance->m_height / 2,
                                                      instance->m_width, instance->m_height);
                if (!box.intersectsRect(stageBox)) instance->keepInsideStage(false);
            }
            // Outside the backdrop check, so backdrops get full alpha as well.
            instance->setVariable("alpha", KDValue::create()->setNumber(false, 255));
        }
    }
    // Stopping has to come before the event, or the scripts that "~onStop" starts would be ended
    // with the rest.
    editor->stopPrograms();
    editor->startEvent("~onStop");
    if (stopButton && stopButton->touchId >= 0 && editor->hints().hand()) {
        editor->hints().hand()->setPosition(engine::Vec2(-1000, -1000));
    }
    showHeaderForRun(false);
}

void KodaraScene::onStepTapped() {
    KDProcessor* script = editor ? editor->run().breakScript() : nullptr;
    if (!script) return;
    if (editor->chrome().viewState() == KDEditorChrome::CodePanelClosed) {
        script->stepMode = false;
        editor->run().endBreak(script);
        return;
    }
    // A step is accepted only once the script has reported a finished statement or returned
    // command. Resetting lastStep makes a second tap do nothing until the next report.
    if (script->lastStep != KDProcessor::Statement && script->lastStep != KDProcessor::ReturnedCommand) return;
    script->lastStep = KDProcessor::None;
    // The statement may close branches: each IF or IFELSE that it ends the list of, outward, while that
    // block is the last of its own list, costs one more step to pass its end.
    int32_t credits = 0;
    KDBlock* current = statementUnderWay(script);
    // A block with a next block, children or an else list does not end its list here, so it earns
    // no credits.
    if (current && !current->next && !current->children && !current->elses) {
        KDBlock* owner = ownerOfList(current);
        // For a statement ending an IF that ends an IFELSE, the count is 1 if the IFELSE has a
        // block after it, because the walk stops there. It is 2 if the IFELSE is last in its list
        // and that list belongs to a block of another type.
        while (owner && !owner->next && (owner->type == KDBlockType::IF || owner->type == KDBlockType::IFELSE)) {
            ++credits;
            owner = ownerOfList(owner);
        }
    }
    script->stepsAllowed = credits;
}

void KodaraScene::onContinueTapped() {
    KDProcessor* script = editor ? editor->run().breakScript() : nullptr;
    if (!script) return;
    script->stepMode = false;
    editor->run().endBreak(script);
}

void KodaraScene::onHintTapped() {
    if (!editor) return;
    // The viewer may end after this scene: its news goes to whoever listens then.
    PlatformFunctions::showHints(editor->document().movies(), &KDMovieListeners::get());
    KDEditorContext::get().onHintEvent(kHintButtonStep);
}

void KodaraScene::onRecordStartTapped() {
    // The buttons switch before the platform answers and switch back if the start fails. The
    // second callback goes through currentKodaraScene because a recording can end when this screen
    // is gone.
    setScreenRecording(true);
    PlatformFunctions::startScreenRecording(
        [this](bool started) {
            if (!started) setScreenRecording(false);
        },
        [](bool) {
            if (currentKodaraScene && currentKodaraScene->screenRecording) currentKodaraScene->setScreenRecording(false);
        });
}

void KodaraScene::stopScreenRecording(bool showBusyBox) {
    // The busy box is hidden again only if this call managed to show it. The platform is told to
    // stop even when the flag says nothing is recording.
    const bool shown = screenRecording && showBusyBox && showBusy(translate("Loading"));
    PlatformFunctions::stopScreenRecording();
    if (shown) hideBusy();
    setScreenRecording(false);
}

void KodaraScene::leaveEditor() {
    if (!editor) return;
    // Each back action undoes one thing and returns, in this order: help movie, keyboard, run,
    // code panel. Only when none of them applies does the visit end, so several presses may be
    // needed.
    if (editor->hints().isMoviePlaying()) {
        PlatformFunctions::closeHints();
        return;
    }
    if (KDKeyboard::hide(0.1f)) return;
    if (editor->run().mode() != KDRunControl::Idle) {
        if (!stopButton) createRunButtons();
        // Goes through the button so that a back press during a run takes the same path as a tap
        // on stop.
        stopButton->notifyTapped();
        return;
    }
    if (editor->chrome().viewState() == KDEditorChrome::CodePanelOpen) {
        editor->chrome().hideCharacterPicker(0.2f);
        return;
    }
    KDEditorContext::get().onHintEvent(kHintLeaveStep);
    // From here leaving can wait on a capture, a deletion or a question, and a further back press
    // in that time must not save and leave a second time.
    if (editor->run().isLeaving()) return;
    editor->run().beginLeaving();
    if (editor->document().attributes().resetInstancesOnStop || !KDProcessor::getLiveProcessors().empty()) editor->stopPrograms();
    editor->hints().hideHint();
    editor->hints().clearSteps();
    if (editor->getFrameLayer()) {
        if (engine::Node* covering = editor->getFrameLayer()->getChildByTag(kStarResultTag)) covering->removeFromParent();
    }
    editor->chrome().closeCodePanel();
    removeDeletedSpriteFiles();
    // The save runs first, as the argument, after the programs have stopped. Its result helps
    // finishLeaving choose between dropping a new project, leaving it unchanged and renewing the
    // thumbnail.
    finishLeaving(editor->saveProject());
}

void KodaraScene::onEnter() {
    // onExit takes the hooks out, so a screen that enters again must put them back. Right after
    // initWithSize this only repeats the same hooks.
    installFrameHooks(this);
    KDBaseScene::onEnter();
}

void KodaraScene::onExit() {
    KDBaseScene::onExit();
    removeFrameHooks();
}

void KodaraScene::update(float dt) {
    KDBaseScene::update(dt);
    if (!editor) return;
    KDTimerManager::getInstance()->advanceFrame(dt);   // the editor's own update is scheduled by the editor
    KDAppContext::get().checkTimeLimit();
    showSceneTitle();
}

void KodaraScene::reloadScene() {
    if (!project) return;
    if (editor && editor->getFrameLayer()) {
        if (engine::Node* covering = editor->getFrameLayer()->getChildByTag(1000)) covering->removeFromParent();
    }
    // Only records the request. The reopening happens in runtimeFrameHook, and the programs are
    // not started afterwards.
    projectToOpen = project->id;
    runAfterOpen = false;
}

void KodaraScene::setEditor(KDProgramEditor* newEditor) {
    // Without this check, passing the current editor again would remove it from its parent while
    // it is still in use.
    if (newEditor == editor) return;
    if (editor) editor->removeFromParent();
    editor = newEditor;
}

void KodaraScene::runtimeFrameHook() {
    PlatformFunctions::captureScreenFrame();
    _scriptRunner.runFrame();
    // Requests stay recorded and are looked at again each frame until the capture ends, because
    // the capture's callback still uses the editor.
    if (capturing) return;
    // Opening a project goes before leaving; if both are requested, the exit waits for a later
    // frame.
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
        // The order matters: programs stop while their editor still exists, then the editor goes,
        // then the processors, and the pool is drained last so that leftovers of the old project
        // are released before the new one loads.
        editor->stopPrograms();
        setEditor(nullptr);
    }
    KDProcessor::releaseAll();
    runHighlightTicks().clear();
    KDObject::drainAutoreleasePool();
    const bool run = runAfterOpen;
    // Reloading the same project skips the lookup and keeps the record already held.
    if (!project || project->id != projectToOpen) {
        KDProjectManager* manager = currentProjectManager();
        KDProjectRef* found = manager ? manager->findProjectRef(projectToOpen) : nullptr;
        if (!found) {
            KDLog("KodaraScene: project %d not found", projectToOpen);
            // The old editor is already gone, so the screen cannot stay. The old project record is
            // kept, and exitToHome uses it at the next frame to find where to return.
            exitRequested = true;
            projectToOpen = 0;
            runAfterOpen = false;
            return;
        }
        found->retain();
        if (project) project->release();
        project = found;
    }
    // Cleared before loading, so a request recorded while the editor loads is not wiped out.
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
    // A hidden project goes to the home scene whatever next scene was recorded, after the
    // manager's query is popped.
    if (project && project->hidden) {
        if (KDProjectManager* manager = currentProjectManager()) manager->popQuery();
        setNextScene(KDScreenOpener::get().createHomeScene());
    }
    if (nextScene) {
        engine::Scene* next = nextScene;
        // This reference keeps the scene alive while the field lets go of it and until the
        // director has taken it.
        next->retain();
        setNextScene(nullptr);
        director->replaceScene(next);
        next->release();
        return;
    }
    if (!project || !KDAppContext::hasApplication()) {
        if (engine::Scene* home = KDScreenOpener::get().createHomeScene()) director->replaceScene(home);
        return;
    }
    std::string key = project->contentKey;
    // The content's name stands in when the project has no content key of its own.
    if (key.empty() && project->content) key = project->content->name;
    // The last argument is true only if the visit ended neither with the back button nor after a
    // parental-control change.
    KDScreenOpener::get().openContent(key, !backRequested && !parentalControlChanged);
}

void KodaraScene::onMoviesFinished() {
    // The scene listens for movie news until its destructor, so news can arrive while there is no
    // editor.
    if (!editor) return;
    editor->hints().onMoviesFinished();
}

void KodaraScene::onMovieStarted(const std::string&) {
    if (!editor) return;
    editor->hints().onMovieStarted();
}
