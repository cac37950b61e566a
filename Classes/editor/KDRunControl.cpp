/*
 * Starts and stops the project's scripts inside the editor and rearranges the screen around them.
 * A full run or a single event must first pass canStartPrograms, while a tapped program only looks
 * at the mode; enterRunMode then saves and switches the mode. Full runs and tapped programs create
 * their processors in the completion of preloadSounds, whose rendering is the one part that leaves
 * the main thread. stopPrograms is the way back to Idle and, after a full run, replaces the
 * instances with the snapshot copies. The mode, the paused script's id and those copies tie the
 * steps together.
 */
#include "editor/KDRunControl.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <thread>

#include "editor/KDBlockArea.h"
#include "editor/KDBlockPickerLayer.h"
#include "editor/KDCharacterPickerLayer.h"
#include "editor/KDEditorChrome.h"
#include "editor/KDEditorPalettes.h"
#include "editor/KDEditorSprites.h"
#include "editor/KDHintTutorial.h"
#include "editor/KDOpenProjectRequests.h"
#include "editor/KDProgramEditor.h"
#include "editor/KDProgramEditorHost.h"
#include "editor/KDProjectDocument.h"
#include "editor/KDUndoHistory.h"
#include "editor/KodaraScene.h"
#include "engine/2d/DrawNode.h"
#include "engine/2d/LayerColor.h"
#include "engine/2d/Scene.h"
#include "engine/2d/Sprite.h"
#include "engine/actions/CallFunc.h"
#include "engine/actions/DelayTime.h"
#include "engine/actions/RemoveSelf.h"
#include "engine/actions/Sequence.h"
#include "engine/audio/SimpleAudioEngine.h"
#include "engine/base/Director.h"
#include "engine/base/Rect.h"
#include "engine/base/Scheduler.h"
#include "engine/platform/FileUtils.h"
#include "foundation/I18N.h"
#include "foundation/KDFileUtils.h"
#include "foundation/KDLog.h"
#include "foundation/KDReferenceText.h"
#include "foundation/KDTimeUtils.h"
#include "foundation/KDValue.h"
#include "foundation/Settings.h"
#include "model/KDBlock.h"
#include "model/KDCharacter.h"
#include "model/KDInstance.h"
#include "model/KDListenerManager.h"
#include "model/KDModelContext.h"
#include "model/KDPoseImage.h"
#include "model/KDSound.h"
#include "model/KDStage.h"
#include "runtime/KDProcessor.h"
#include "runtime/KDSynthesizer.h"
#include "runtime/KDTimerManager.h"
#include "services/KDUser.h"
#include "store/KDProjectDatabase.h"
#include "store/KDProjectManager.h"
#include "store/KDProjectRef.h"
#include "ui/KDButton.h"
#include "ui/KDClippingLayer.h"
#include "ui/KDDialogBox.h"
#include "ui/KDScrollingLayer.h"

namespace {

// One reference to a reference-counted object for as long as a callback keeps the holder.
template <class T>
std::shared_ptr<T> hold(T* object) {
    if (object) object->retain();
    return std::shared_ptr<T>(object, [](T* held) {
        if (held) held->release();
    });
}

}  // namespace

namespace {

void setNumber(KDInstance* instance, const char* name, double number) {
    KDValue* value = KDValue::create();
    value->setNumber(false, number);
    instance->setVariable(name, value);
}

// Copies the pointers out of liveInstances, so a loop over the result is not disturbed when its
// body adds or removes instances. The list takes no references.
std::vector<KDInstance*> liveInstanceList() {
    std::vector<KDInstance*> list;
    list.reserve(liveInstances.size());
    for (auto& [handle, instance] : liveInstances) list.push_back(instance);
    return list;
}

// Collects the nodes first and leaves acting on them to the caller, so that the tree is not
// changed while it is being enumerated. A null root gives an empty list.
std::vector<engine::Node*> askNodesBelow(engine::Node* root) {
    std::vector<engine::Node*> found;
    if (!root) return found;
    root->enumerateChildren("//ask", [&found](engine::Node* node) {
        found.push_back(node);
        return false;
    });
    return found;
}

}  // namespace

namespace {

// These positions push the panels out to the left while programs run; showIdleChrome brings them
// back to x 0.
constexpr float kSpriteListAwayX = -160;
constexpr float kTabBarAwayX = -1000;
constexpr uint8_t kRunningListOpacity = 128;

}  // namespace

KDRunControl::KDRunControl(KDProgramEditor& editor) : _editor(editor), _alive(std::make_shared<bool>(true)) {}

// The flag is shared with a preload that may still be under way: its main-thread part reads it
// before touching this object, so a late finish does nothing once the flag is false.
KDRunControl::~KDRunControl() {
    *_alive = false;
    dropSnapshots();
}

void KDRunControl::dropSnapshots() {
    for (KDInstance* copy : _snapshotCopies) copy->release();
    _snapshotCopies.clear();
}

// With a button in the scene the stop goes through the button's own tap handling; without a scene
// or button the programs are stopped directly.
void KDRunControl::tapStopButton() {
    KodaraScene* scene = _editor.getScene();
    if (scene && scene->stopButton) scene->stopButton->notifyTapped();
    else stopPrograms();
}

// ---- break points

bool KDRunControl::onBreak(KDProcessor* script, KDBlock*) {
    // One script can be paused at a time. A second one is refused while the first is still live,
    // but the same script may break again, and an id whose script is no longer found does not
    // block a new break.
    if (!script) return false;
    if (breakScript() && _pausedScriptId != script->getId()) {
        KDLog("onBreak is busy");
        return false;
    }
    _pausedScriptId = script->getId();
    // The callback captures nothing and looks up the current editor when it is called, so it does
    // not depend on the editor that set it still being there.
    script->onBreakEnd = [](KDProcessor* ended) {
        if (currentProgramEditor) currentProgramEditor->run().endBreak(ended);
    };
    // The paused script's own character is brought into view, and further down the code panel is
    // opened, because the panel may be closed or showing another sprite when the break happens.
    if (script->instance) _editor.chrome().showCharacterCode(script->instance->getCharacter());
    _editor.chrome().setButtonEnabled(_editor.blocks().undo().undoButton(), false);
    _editor.chrome().setButtonEnabled(_editor.blocks().undo().redoButton(), false);
    if (_editor.getScene()) {
        if (!_editor.getScene()->playButton) _editor.getScene()->createRunButtons();
        _editor.getScene()->stepButton->setPosition(_editor.getScene()->stepButton->basePosition);
        _editor.getScene()->secondPlayButton->setPosition(_editor.getScene()->secondPlayButton->basePosition);
    }
    if (_editor.chrome().codePanel()) _editor.chrome().codePanel()->stopAllActions();
    if (_editor.blocks().layer() && _editor.blocks().layer()->background) _editor.blocks().layer()->background->setVisible(false);
    if (_editor.palettes().palette()) {
        _editor.palettes().palette()->setVisible(false);
        _editor.palettes().palette()->updateLayout();
    }
    _editor.chrome().setViewState(KDEditorChrome::CodePanelOpen);
    _editor.chrome().applyPanelLayout();
    _editor.chrome().followPaletteWidth();
    return true;
}

// The argument is not used, which lets stopPrograms end a break with null. The id is cleared
// before the scene is checked, so the break is over even without a scene; the two buttons are only
// moved out of sight and are reused by the next break.
void KDRunControl::endBreak(KDProcessor*) {
    if (_pausedScriptId == 0) {
        KDLog("onBreak is not called");
        return;
    }
    _pausedScriptId = 0;
    if (!_editor.getScene()) return;
    for (KDButton* button : {_editor.getScene()->stepButton, _editor.getScene()->secondPlayButton}) {
        if (button) button->setPositionY(KDBaseScene::HIDDEN_Y);
    }
}

// The pause is remembered as an id and not as a pointer, and the script is looked up again on each
// call, so a script that has ended gives null here.
KDProcessor* KDRunControl::breakScript() const {
    return _pausedScriptId == 0 ? nullptr : KDProcessor::findLive(_pausedScriptId);
}

// The functions a run needs from the sound engine, kept replaceable as a set. Callers test each
// entry before using it, so an empty one is skipped; an empty isNoteCached or isDrumLoaded counts
// as not loaded, an empty isPrepared as prepared. Building the default set only creates the
// lambdas, and the synthesizer is first touched when one of them is called.
KDRunControl::RunServices KDRunControl::runServices = KDRunControl::synthesizerServices();

KDRunControl::RunServices KDRunControl::synthesizerServices() {
    RunServices services;
    services.startSynthesizer = [] { KDSynthesizer::shared()->start(); };
    services.stopSynthesizer = [] { KDSynthesizer::shared()->stop(); };
    services.isPrepared = [] { return KDSynthesizer::isPrepared(); };
    services.isNoteCached = [](const std::string& instrument, float pitch, float seconds) {
        return KDSynthesizer::isNoteCached(instrument, pitch, seconds);
    };
    services.isDrumLoaded = [](const std::string& drum) {
        return KDSynthesizer::loadedEffects().count(KDSynthesizer::getDrumSamplePath(drum)) > 0;
    };
    services.prepare = [] { KDSynthesizer::prepare(); };
    services.renderNote = [](const std::string& instrument, float pitch, float seconds) {
        KDSynthesizer::renderNote(instrument, pitch, seconds);
    };
    services.preloadDrum = [](const std::string& drum) {
        std::string path = KDSynthesizer::getDrumSamplePath(drum);
        // A drum whose sample cannot be found is left out here, so one missing file does not reach
        // the sample loader.
        if (!engine::FileUtils::getInstance()->fullPathForFilename(path).empty()) KDSynthesizer::preloadSample(path);
    };
    return services;
}

// Beyond the check that nothing is running, the conditions apply to the Student level alone. A
// refusal may open a dialog or advance the hints, so this is more than a plain query and should be
// asked once per attempt to start.
bool KDRunControl::canStartPrograms() {
    if (_runMode != Idle) {
        KDLog("Now playing");
        return false;
    }
    if (KDModelContext::get().userLevel() != KDUserLevel::Student) return true;
    std::vector<KDCharacter*> sprites = _editor.document().characterList().items;
    // In this mode there must be something to tap: blocks are counted only in programs with
    // hideLevel 0, over all listed sprites. With none, the start is refused and the hint counter
    // moves ahead by three seconds' worth of frames.
    if (_editor.document().attributes().tapBlockToPlay == 1) {
        int32_t visible = 0;
        for (KDCharacter* character : sprites) {
            for (KDBlock* program : character->programs) {
                if (program->hideLevel == 0) visible += KDBlock::countBlocks(program);
            }
        }
        if (visible == 0) {
            KDLog("No available block");
            _editor.hints().setIdleFrames(_editor.hints().idleFrames() + _editor.framesForSeconds(3.0f));
            return false;
        }
    }
    for (KDCharacter* character : sprites) {
        std::map<std::string, int32_t> exceeded = character->findExceededLimits();
        if (exceeded.empty()) continue;
        // Only one exceeded limit is reported per attempt: the first in the map's key order, for
        // the first sprite that has any. The start is refused whichever button is chosen; Yes
        // aligns that sprite's programs, and the user then has to start again.
        const auto& [limited, limit] = *exceeded.begin();
        std::string title = I18N::format(translate("The Code of \"%s1\""), {character->getName()});
        std::string message = I18N::format(translate("\"%s1\" must be at most %d2.\nAlign programs?"), {limited, limit});
        _editor.showDialog(title, message, [this, character](int button) {
            _editor.closeDialog();
            if (button == 0) _editor.sprites().alignProgramsAndSelect(character);
        }, {translate("Yes"), translate("No")}, 600, 24, 20);
        return false;
    }
    return true;
}

void KDRunControl::enterRunMode(RunMode mode) {
    // Saving comes before the mode changes and before any script can move or alter an instance, so
    // the document is stored as it was edited.
    _editor.saveProject();
    if (runServices.startSynthesizer) runServices.startSynthesizer();
    _runMode = mode;
    if (_editor.getStage()) _editor.getStage()->running = true;
    if (_editor.getScene()) _editor.getScene()->setRunning(true);
    showRunChrome(mode);
    // Bodies are brought up to date with what was edited since the last run, and the call counts
    // are emptied so that the previous run's counts do not carry over.
    for (KDInstance* instance : liveInstanceList()) {
        instance->updatePhysicsBody();
        instance->m_callCounts.clear();
    }
}

// The scripts may start before this returns: when nothing has to be loaded, preloadSounds calls
// its completion at once, otherwise a later main-thread call does. True therefore means that the
// run was accepted, not that scripts are already running.
bool KDRunControl::runPrograms(bool hidePicker) {
    if (!canStartPrograms()) return false;
    enterRunMode(FullRun);
    if (_editor.getStage()) _editor.getStage()->startTimeMs = currentTimeMillis();
    // The reset precedes the snapshot, so the copies are taken from instances that already have
    // their starting values. With resetInstancesOnStop set no new copies are made here, and the
    // stop puts back those already held, such as the ones putSnapshotsBack took after the last
    // restore.
    resetInstanceProperties(true);
    if (!_editor.document().attributes().resetInstancesOnStop) snapshotInstances();
    preloadSounds(_editor.document().characterList().allCharacters, [this] { startEvent("~onStart"); });
    if (hidePicker) _editor.chrome().hideCharacterPicker(0);
    return true;
}

void KDRunControl::tapToRun(KDBlock* program) {
    // During a run the program joins it directly: no save, no mode change and no preload, and the
    // mode stays what it was.
    if (_runMode != Idle) {
        runTappedProgram(program);
        return;
    }
    enterRunMode(TappedProgram);
    if (!_editor.sprites().currentCharacter() || _editor.sprites().currentCharacter()->noManualMove) {
        resetInstanceProperties(true);
        if (!_editor.document().attributes().resetInstancesOnStop) snapshotInstances();
    }
    // Only the current character's sounds are loaded, since the tapped program runs on that
    // character's instances alone. Without a current character the list is empty.
    std::vector<KDCharacter*> sprites;
    if (_editor.sprites().currentCharacter()) sprites.push_back(_editor.sprites().currentCharacter());
    program->retain();   // let go with the completion, also when it is never called
    std::shared_ptr<KDBlock> held(program, [](KDBlock* block) { block->release(); });
    preloadSounds(sprites, [this, held] { runTappedProgram(held.get()); });
}

// Scripts listening for "~onTapBlock" are created before the tapped program, and they start even
// when there is no current character. The program itself then gets one processor per instance of
// the current character.
void KDRunControl::runTappedProgram(KDBlock* program) {
    startEvent("~onTapBlock");
    if (!_editor.sprites().currentCharacter()) return;
    std::vector<KDInstance*> instances(_editor.sprites().currentCharacter()->instances.begin(), _editor.sprites().currentCharacter()->instances.end());
    for (KDInstance* instance : instances) KDProcessor::create(instance, program, {});
}

void KDRunControl::startEvent(const std::string& name) {
    // In the message bus's order, so that every run of the project starts its scripts alike.
    const KDProcessor::ListenersOfCharacters listening =
        KDProcessor::inStartOrder(KDListenerManager::getInstance()->findListenersByName(name));
    for (const auto& [character, handlers] : listening) {
        // The instances are copied so that the loop does not depend on the character's own
        // container while processors are created. Each instance gets every handler: with 2
        // instances and 3 handlers there are 6 processors, the first instance's three before the
        // second's.
        std::vector<KDInstance*> instances(character->instances.begin(), character->instances.end());
        for (KDInstance* instance : instances) {
            for (KDBlock* handler : handlers) KDProcessor::create(instance, handler, {});
        }
    }
}

bool KDRunControl::startInstanceEvent(const std::string& name, KDInstance* instance) {
    if (!instance || !canStartPrograms()) return false;
    const KDProcessor::Listeners handlers =
        KDProcessor::inStartOrder(KDListenerManager::getInstance()->findListeners(instance->getCharacter(), name));
    // The handlers are looked up before the mode changes, so an event nobody listens to returns
    // false without saving the project or rearranging the screen.
    if (handlers.empty()) return false;
    if (_runMode == Idle) enterRunMode(SingleEvent);
    for (KDBlock* handler : handlers) KDProcessor::create(instance, handler, {});
    return true;
}

// Gives every live instance, the backdrop included, the same starting variables and drops contacts
// and input left from before. The flag affects only the frame outline, which is hidden for a run
// and shown again for editing.
void KDRunControl::resetInstanceProperties(bool running) {
    for (KDInstance* instance : liveInstanceList()) {
        setNumber(instance, "angle", 0);
        setNumber(instance, "rotation", 0);
        setNumber(instance, "speed", 4);
        setNumber(instance, "alpha", 255);
        if (instance->m_frameOutline) instance->m_frameOutline->setVisible(!running);
        instance->m_contacts.clear();
        instance->cancelInput(false);
    }
}

// The copies held so far are released first, so there is one set at a time. Instances whose sprite
// is missing or not attached to a parent get no copy and so do not come back with a restore.
void KDRunControl::snapshotInstances() {
    for (KDInstance* copy : _snapshotCopies) copy->release();
    _snapshotCopies.clear();
    for (KDInstance* instance : liveInstanceList()) {
        if (!instance->m_sprite || !instance->m_sprite->getParent()) continue;
        // The pen drawing is removed before duplicating, so it is not part of what gets copied.
        // The node's reference is given back and the pointer cleared together with the segment
        // count, leaving the live instance without old lines too.
        if (instance->m_penNode) {
            instance->m_penNode->removeFromParent();
            instance->m_penNode->release();
            instance->m_penNode = nullptr;
            instance->m_penSegments = 0;
        }
        KDInstance* copy = KDInstance::duplicate(*instance);
        instance->setSnapshot(copy);
        _snapshotCopies.push_back(copy);   // takes the duplicate's own reference
    }
}

// Sound files are preloaded here at once, while notes and drums that are not ready become jobs for
// a worker thread. The completion runs on the main thread in both cases, directly when there is
// nothing to wait for.
void KDRunControl::preloadSounds(const std::vector<KDCharacter*>& characters, std::function<void()> completion) {
    std::vector<PreloadJob> jobs;
    engine::audio::SimpleAudioEngine* audio = engine::audio::SimpleAudioEngine::getInstance();
    for (KDCharacter* character : characters) {
        std::set<int32_t> soundIds;
        for (KDBlock* program : character->programs) program->collectSoundIds(soundIds);
        for (KDSound* sound : character->sounds) {
            // Files already loaded are skipped, and so are sounds that none of the character's
            // programs refers to. The flag set below spares the next run the same work.
            if (sound->loaded || !soundIds.count(sound->getId())) continue;
            const std::string& path = sound->getPlayablePath();
            if (sound->isBGM) {
                audio->preloadBackgroundMusic(path.c_str());
            } else {
                audio->preloadEffect(path.c_str());
            }
            sound->loaded = true;
        }
        // The sets start with tempo 120 and a piano, so notes in programs that name neither still
        // produce jobs. These defaults alone cause no work, because a character with no notes and
        // no drums is skipped below.
        std::set<float> tempos{120};
        std::set<std::string> instruments{"01-piano"};
        std::map<float, float> notes;
        std::set<std::string> drums;
        for (KDBlock* program : character->programs) {
            // Included programs are left out of the music search, although their sound ids were
            // collected above.
            if (!program->included) program->collectMusicUsage(tempos, instruments, notes, drums);
        }
        if (notes.empty() && drums.empty()) continue;
        for (const std::string& instrument : instruments) {
            for (const auto& [pitch, beats] : notes) {
                for (float tempo : tempos) {
                    // Beats become seconds: 2 beats at tempo 120 last 2 * 60 / 120 = 1 second. The
                    // clamps keep the divisor at 20 or more and the length finite, so 150 beats at
                    // tempo 10 count as 100 at 20, which is 300 seconds. Every instrument is
                    // combined with every pitch and tempo, so the number of jobs is the product of
                    // the three.
                    float duration = std::clamp(beats, 0.0f, 100.0f) * 60.0f / std::clamp(tempo, 20.0f, 500.0f);
                    if (!runServices.isNoteCached || !runServices.isNoteCached(instrument, pitch, duration)) {
                        jobs.push_back({instrument, pitch, duration});
                    }
                }
            }
        }
        for (const std::string& drum : drums) {
            // A pitch of -1 marks a drum job; the worker tells the two kinds apart by pitch >= 0.
            if (!runServices.isDrumLoaded || !runServices.isDrumLoaded(drum)) jobs.push_back({drum, -1.0f, 0.0f});
        }
    }
    bool prepared = !runServices.isPrepared || runServices.isPrepared();
    if (prepared && jobs.empty()) {
        if (completion) completion();
        return;
    }
    _editor.showBusy(translate("Loading"));
    _preloadCompletion = std::move(completion);
    std::shared_ptr<bool> editorAlive = _alive;
    // The worker gets its own copy of the functions, so replacing the shared set during the load
    // does not affect it. The jobs are moved into the thread as well, which leaves this object's
    // members to the main thread.
    RunServices services = runServices;
    std::thread([this, jobs = std::move(jobs), editorAlive, services] {
        if (services.prepare) services.prepare();
        for (const PreloadJob& job : jobs) {
            if (job.pitch >= 0) {
                if (services.renderNote) services.renderNote(job.name, job.pitch, job.duration);
            } else if (services.preloadDrum) {
                services.preloadDrum(job.name);
            }
        }
        engine::Director::performInMainThread([this, editorAlive] {
            // The flag has to be read before anything else here, as the object behind this may be
            // gone by now. The shared pointer keeps the flag itself alive for the test.
            if (!*editorAlive) return;
            _editor.hideBusy();
            // The completion is moved out of the member before it is called, so it can start
            // another preload without overwriting the function being executed.
            std::function<void()> completion = std::move(_preloadCompletion);
            _preloadCompletion = nullptr;
            if (completion) completion();
        });
    }).detach();
}

// Also works when nothing is running, as a general clean-up. The order matters: input, pending
// requests and a break are ended first, then the scripts, and only then are instances restored and
// the editing screen shown, so no script acts on the restored instances.
void KDRunControl::stopPrograms() {
    KDTimerManager::getInstance()->restoreFrameRate();
    if (runServices.stopSynthesizer) runServices.stopSynthesizer();
    _editor.stopDeviceOperations();
    if (_editor.getScene()) _editor.getScene()->stopAllActionsByTag(KDProgramHelper::kThrottleActionTag);
    for (KDInstance* instance : liveInstanceList()) instance->cancelInput(true);
    _editor.openRequests().releasePendingOpen();   // a request to open another project is forgotten; its script goes on
    // Tested here because endBreak logs a complaint when no script is paused.
    if (_pausedScriptId != 0) endBreak(nullptr);

    RunMode before = _runMode;
    // The list is copied because stopping a script may change the set of live ones, and each is
    // checked again because an earlier stop may already have ended it.
    std::vector<KDProcessor*> scripts(KDProcessor::getLiveProcessors().begin(), KDProcessor::getLiveProcessors().end());
    for (KDProcessor* script : scripts) {
        if (!script->stopped) script->stop();
    }
    if (_editor.getStage()) {
        _editor.getStage()->running = false;
        // The question nodes are removed through an action, not torn out of the tree on the spot.
        for (engine::Node* ask : askNodesBelow(_editor.getStage())) ask->runAction(engine::RemoveSelf::create());
    }
    if (_editor.getScene()) _editor.getScene()->setRunning(false);

    bool student = KDModelContext::get().userIsStudent();
    // A full run always ends with the snapshots put back. A stop while already Idle does the same
    // for a student when resetInstancesOnStop is set, but without resetting the variables first.
    // After a tapped program or a single event the instances stay where the scripts left them.
    if (before == FullRun || (before == Idle && student && _editor.document().attributes().resetInstancesOnStop)) {
        if (before == FullRun) resetInstanceProperties(false);
        putSnapshotsBack();
    }
    // This follows the restore, so it works on the instances that remain on the stage. The mode is
    // then set to Idle before the idle screen is laid out.
    settleInstancesAfterStop();
    _runMode = Idle;
    showIdleChrome();
    // A held block stands outside its program: the save waits for the drop.
    const bool held = _editor.palettes().pressedTemplate() || !_editor.blocks().isIdle() ||
                      (_editor.getStage() && _editor.getStage()->touchedInstance);
    _editor.document().autosaveWhenIdle(!held);
    stopAllSounds();
}

void KDRunControl::stopAllSounds() {
    for (KDCharacter* character : _editor.document().characterList().allCharacters) {
        for (KDSound* sound : character->sounds) sound->stop();
    }
    if (runServices.stopAllSounds) runServices.stopAllSounds();
}

void KDRunControl::putSnapshotsBack() {
    KDInstance::leaveAll();
    // The copies are moved into a local list because snapshotInstances, called at the end,
    // releases and refills the member. Each is added to the stage before its reference is
    // released, as that may be the last one holding it.
    std::vector<KDInstance*> copies = std::move(_snapshotCopies);
    _snapshotCopies.clear();
    for (KDInstance* copy : copies) {
        copy->addToStage();
        copy->release();
    }
    // The copies have now become the live instances, so a fresh set is taken for the next restore.
    // When the editor is being left there is none to come.
    if (!_leaving) snapshotInstances();
}

// Pen lines are cleared on all instances, the backdrop's too, but the backdrop is never moved.
// Without a sprite the box is built from the stored bounds. Only an instance wholly outside is
// brought back: a box from x -50 to -10 is moved, one from -50 to 5 still overlaps at the same
// height and stays.
void KDRunControl::settleInstancesAfterStop() {
    const engine::Rect stageBox(0, 0, KDStage::kWidth, KDStage::kHeight);
    for (KDInstance* instance : liveInstanceList()) {
        instance->clearPen();
        if (instance->isBackdrop()) continue;
        engine::Rect box = instance->m_sprite
                               ? instance->m_sprite->getBoundingBox()
                               : engine::Rect(instance->m_bounds.minX, instance->m_bounds.minY,
                                              instance->m_bounds.maxX - instance->m_bounds.minX,
                                              instance->m_bounds.maxY - instance->m_bounds.minY);
        if (!box.intersectsRect(stageBox)) instance->keepInsideStage(false);
    }
}

void KDRunControl::showRunChrome(RunMode mode) {
    // Only a full run with tapBlockToPlay 0 gives the stage the whole editor and slides the sprite
    // list and side column away. In other runs they stay in place and are merely dimmed.
    const bool stageFillsEditor = mode == FullRun && _editor.document().attributes().tapBlockToPlay == 0;
    if (stageFillsEditor) {
        if (_editor.sprites().characterPicker()) {
            _editor.sprites().characterPicker()->setEnabled(false);
            _editor.sprites().characterPicker()->setPositionX(kSpriteListAwayX);
        }
        if (_editor.chrome().sideColumn()) _editor.chrome().sideColumn()->setPositionX(kSpriteListAwayX);
    }
    if (mode == FullRun && _editor.chrome().titlePanel()) _editor.chrome().titlePanel()->setVisible(false);
    if (_editor.chrome().assetTabBar()) {
        _editor.chrome().assetTabBar()->setVisible(false);
        _editor.chrome().assetTabBar()->setPositionX(kTabBarAwayX);
    }
    if (_editor.chrome().pullTab()) _editor.chrome().pullTab()->setVisible(false);
    if (_editor.sprites().characterPicker()) {
        if (_editor.sprites().characterPicker()->addButton && _editor.sprites().characterPicker()->isAddButtonVisible()) {
            _editor.sprites().characterPicker()->addButton->enabled = false;
            _editor.sprites().characterPicker()->addButton->setOpacity(60);
        }
        _editor.sprites().characterPicker()->setOpacity(kRunningListOpacity);
    }
    if (_editor.chrome().sideColumn()) _editor.chrome().sideColumn()->setOpacity(kRunningListOpacity);
    if (_editor.blocks().layer() && _editor.blocks().layer()->background) _editor.blocks().layer()->background->setVisible(false);
    if (_editor.palettes().palette()) {
        _editor.palettes().palette()->setVisible(false);
        _editor.palettes().palette()->updateLayout();
    }
    if (_editor.blocks().layer()) _editor.blocks().updateScrollArrows();
    _editor.chrome().placeCodeAreaContents();
    // The stage is fitted last, once the panels and the code area have their places for the run.
    fitStageToView(mode);
}

// Restores position, opacity and visibility whatever mode was left, so it needs no record of what
// showRunChrome changed and can be called repeatedly.
void KDRunControl::showIdleChrome() {
    if (_editor.sprites().characterPicker()) {
        _editor.sprites().characterPicker()->setEnabled(true);
        _editor.sprites().characterPicker()->setOpacity(255);
        _editor.sprites().characterPicker()->setPositionX(0);
    }
    if (_editor.chrome().sideColumn()) {
        _editor.chrome().sideColumn()->setOpacity(255);
        _editor.chrome().sideColumn()->setPositionX(0);
    }
    // The title panel returns only while the code panel is closed; a break, for instance, may have
    // opened it during the run.
    if (_editor.chrome().titlePanel()) _editor.chrome().titlePanel()->setVisible(_editor.chrome().viewState() == KDEditorChrome::CodePanelClosed);
    if (_editor.chrome().assetTabBar()) {
        _editor.chrome().assetTabBar()->setVisible(true);
        _editor.chrome().assetTabBar()->setPositionX(0);
    }
    if (_editor.chrome().pullTab()) _editor.chrome().pullTab()->setVisible(true);
    if (_editor.blocks().layer() && _editor.blocks().layer()->background) _editor.blocks().layer()->background->setVisible(true);
    if (_editor.palettes().palette()) {
        _editor.palettes().palette()->setVisible(true);
        _editor.palettes().palette()->updateLayout();
    }
    if (_editor.blocks().layer()) _editor.blocks().updateScrollArrows();
    _editor.chrome().followPaletteWidth();
    fitStageToView(Idle);
    // The buttons are worked out afresh for the current character, since the run or a break may
    // have changed which one is shown. The settings button stays disabled in a locked project.
    if (_editor.sprites().currentCharacter()) {
        _editor.chrome().setButtonEnabled(_editor.chrome().pictureButton(), _editor.sprites().canUsePictures(_editor.sprites().currentCharacter()));
        _editor.chrome().setButtonEnabled(_editor.chrome().soundButton(), _editor.sprites().canUseSounds(_editor.sprites().currentCharacter()));
        _editor.chrome().setButtonEnabled(_editor.chrome().settingsButton(), !_editor.document().attributes().lock);
    }
}

// The first matching case decides. A full run with tapBlockToPlay 1 falls through to the code
// panel's size, and so does a tapped program with the panel open, because the block layer's size
// is used only when Idle. With neither layer nor panel the stage keeps its current fit.
void KDRunControl::fitStageToView(RunMode mode) {
    if (mode == FullRun && _editor.document().attributes().tapBlockToPlay == 0) {
        _editor.chrome().fitStageToEditor();
    } else if (_editor.chrome().viewState() == KDEditorChrome::CodePanelOpen && mode == Idle && _editor.blocks().layer()) {
        _editor.chrome().fitStage(_editor.blocks().layer()->getContentSize());
    } else if (_editor.chrome().codePanel()) {
        _editor.chrome().fitStage(_editor.chrome().codePanel()->getContentSize());
    }
}
