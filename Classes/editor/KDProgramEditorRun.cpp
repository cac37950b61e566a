// Running and stopping the programs of KDProgramEditor: the run modes, the start checks, the instance
// resets and snapshots, the start and stop events and the sound preloading of a run.
#include "editor/KDProgramEditor.h"
#include "editor/KDProjectDocument.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <thread>

#include "editor/KodaraScene.h"
#include "engine/2d/DrawNode.h"
#include "engine/2d/Sprite.h"
#include "engine/actions/RemoveSelf.h"
#include "engine/base/Director.h"
#include "engine/base/Rect.h"
#include "engine/base/Scheduler.h"
#include "foundation/I18N.h"
#include "foundation/KDFileUtils.h"
#include "model/KDListenerManager.h"
#include "foundation/KDLog.h"
#include "foundation/KDTimeUtils.h"
#include "runtime/KDTimerManager.h"
#include "foundation/KDValue.h"
#include "model/KDBlock.h"
#include "model/KDCharacter.h"
#include "model/KDInstance.h"
#include "model/KDModelContext.h"
#include "model/KDSound.h"
#include "model/KDStage.h"
#include "runtime/KDProcessor.h"
#include "runtime/KDSynthesizer.h"
#include "engine/platform/FileUtils.h"
#include "engine/audio/SimpleAudioEngine.h"

namespace {

void setNumber(KDInstance* instance, const char* name, double number) {
    KDValue* value = KDValue::create();
    value->setNumber(false, number);
    instance->setVariable(name, value);
}

// Callers loop over this copy because their work on an instance may add to or remove from
// liveInstances, which would break an iteration over the map itself. The pointers are not
// retained, so the list is meant for immediate use.
std::vector<KDInstance*> liveInstanceList() {
    std::vector<KDInstance*> list;
    list.reserve(liveInstances.size());
    for (auto& [handle, instance] : liveInstances) list.push_back(instance);
    return list;
}

std::vector<engine::Node*> askNodesBelow(engine::Node* root) {
    std::vector<engine::Node*> found;
    if (!root) return found;
    // Returning false tells the search to go on to the next match. The nodes are gathered first
    // and acted on afterwards, so the tree is not changed during the walk.
    root->enumerateChildren("//ask", [&found](engine::Node* node) {
        found.push_back(node);
        return false;
    });
    return found;
}

}  // namespace

// Setting this up at program start only stores lambdas. The synthesizer itself is first touched
// when a run calls one of them.
KDProgramEditor::RunServices KDProgramEditor::runServices = KDProgramEditor::synthesizerServices();

KDProgramEditor::RunServices KDProgramEditor::synthesizerServices() {
    RunServices services;
    services.startSynthesizer = [] { KDSynthesizer::shared()->start(); };
    services.stopSynthesizer = [] { KDSynthesizer::shared()->stop(); };
    services.isPrepared = [] { return KDSynthesizer::isPrepared(); };
    services.isNoteCached = [](const std::string& instrument, float pitch, float seconds) {
        return KDSynthesizer::isNoteCached(instrument, pitch, seconds);
    };
    // Drums are known to the synthesizer by the path of their sample file, so the name is
    // translated before the lookup, just as it is when preloading.
    services.isDrumLoaded = [](const std::string& drum) {
        return KDSynthesizer::loadedEffects().count(KDSynthesizer::getDrumSamplePath(drum)) > 0;
    };
    services.prepare = [] { KDSynthesizer::prepare(); };
    services.renderNote = [](const std::string& instrument, float pitch, float seconds) {
        KDSynthesizer::renderNote(instrument, pitch, seconds);
    };
    services.preloadDrum = [](const std::string& drum) {
        std::string path = KDSynthesizer::getDrumSamplePath(drum);
        // A drum whose sample file cannot be found is passed over, so it does not hold up the rest
        // of the preloading.
        if (!engine::FileUtils::getInstance()->fullPathForFilename(path).empty()) KDSynthesizer::preloadSample(path);
    };
    return services;
}

bool KDProgramEditor::canStartPrograms() {
    if (runMode != Idle) {
        KDLog("Now playing");
        return false;
    }
    // The checks below concern students; other users may start as soon as nothing is running.
    if (KDModelContext::get().userLevel() != KDUserLevel::Student) return true;
    std::vector<KDCharacter*> sprites = _document->characterList().items;
    if (_document->attributes().tapBlockToPlay == 1) {
        // Hidden programs do not count. A project with one hidden program of five blocks and no
        // visible one has a total of 0 and is refused.
        int32_t visible = 0;
        for (KDCharacter* character : sprites) {
            for (KDBlock* program : character->programs) {
                if (program->hideLevel == 0) visible += KDBlock::countBlocks(program);
            }
        }
        if (visible == 0) {
            KDLog("No available block");
            hintIdleFrames += framesForSeconds(3.0f);
            return false;
        }
    }
    for (KDCharacter* character : sprites) {
        std::map<std::string, int32_t> exceeded = character->findExceededLimits();
        if (exceeded.empty()) continue;
        // One limit is reported per attempt: that of the first sprite in the list that exceeds
        // any, and there the first in the map's name order. The start is refused before the
        // question is answered; "Yes" is button 0 and leads to aligning.
        const auto& [limited, limit] = *exceeded.begin();
        std::string title = I18N::format(translate("The Code of \"%s1\""), {character->getName()});
        std::string message = I18N::format(translate("\"%s1\" must be at most %d2.\nAlign programs?"), {limited, limit});
        showDialog(title, message, [this, character](int button) {
            closeDialog();
            if (button == 0) alignProgramsAndSelect(character);
        }, {translate("Yes"), translate("No")}, 600, 24, 20);
        return false;
    }
    return true;
}

void KDProgramEditor::enterRunMode(RunMode mode) {
    // Saving comes first, so the stored project shows the state before any program has moved
    // something.
    saveProject();
    if (runServices.startSynthesizer) runServices.startSynthesizer();
    runMode = mode;
    if (stage) stage->running = true;
    if (scene) scene->setRunning(true);
    showRunChrome(mode);
    for (KDInstance* instance : liveInstanceList()) {
        instance->updatePhysicsBody();
        // Calls are counted per run, so the counts of the previous run must not carry over.
        instance->m_callCounts.clear();
    }
}

bool KDProgramEditor::runPrograms(bool hidePicker) {
    if (!canStartPrograms()) return false;
    enterRunMode(FullRun);
    if (stage) stage->startTimeMs = currentTimeMillis();
    // The reset comes before the snapshot, so the copies hold the starting values of angle, speed
    // and the rest. With resetInstancesOnStop no new snapshot is taken here, and the stop goes
    // back to the copies that already exist.
    resetInstanceProperties(true);
    if (!_document->attributes().resetInstancesOnStop) snapshotInstances();
    // The start event waits until the sounds are ready. If something has to be rendered, this
    // method returns true while "~onStart" is still to come.
    preloadSounds(_document->characterList().allCharacters, [this] { startEvent("~onStart"); });
    if (hidePicker) hideCharacterPicker(0);
    return true;
}

void KDProgramEditor::tapToRun(KDBlock* program) {
    // A tap during a run just adds the program to it; the mode, the snapshot and the sounds stay
    // as they are.
    if (runMode != Idle) {
        runTappedProgram(program);
        return;
    }
    enterRunMode(TappedProgram);
    if (!currentCharacter || currentCharacter->noManualMove) {
        resetInstanceProperties(true);
        if (!_document->attributes().resetInstancesOnStop) snapshotInstances();
    }
    std::vector<KDCharacter*> sprites;
    if (currentCharacter) sprites.push_back(currentCharacter);
    program->retain();   // let go with the completion, also when it is never called
    // The release sits in the pointer's deleter, because std::function needs a copyable capture
    // and the reference must be given back once, when the last copy goes.
    std::shared_ptr<KDBlock> held(program, [](KDBlock* block) { block->release(); });
    preloadSounds(sprites, [this, held] { runTappedProgram(held.get()); });
}

void KDProgramEditor::runTappedProgram(KDBlock* program) {
    startEvent("~onTapBlock");
    if (!currentCharacter) return;
    // The processors run over a copy of the set, since a started script may create or remove
    // instances of the sprite.
    std::vector<KDInstance*> instances(currentCharacter->instances.begin(), currentCharacter->instances.end());
    for (KDInstance* instance : instances) KDProcessor::create(instance, program, {});
}

void KDProgramEditor::startEvent(const std::string& name) {
    KDListenerManager::ListenersByCharacter listening = KDListenerManager::getInstance()->findListenersByName(name);
    for (auto& [character, handlers] : listening) {
        std::vector<KDInstance*> instances(character->instances.begin(), character->instances.end());
        // Each instance gets its own processor for each handler: two instances and three handlers
        // start six scripts. Instances that appear while the scripts are being created are not
        // part of the copied list.
        for (KDInstance* instance : instances) {
            for (KDBlock* handler : handlers) KDProcessor::create(instance, handler, {});
        }
    }
}

bool KDProgramEditor::startInstanceEvent(const std::string& name, KDInstance* instance) {
    if (!instance || !canStartPrograms()) return false;
    KDListenerManager::ListenerSet handlers =
        KDListenerManager::getInstance()->findListeners(instance->getCharacter(), name);
    // Without a handler the mode stays as it was, so an event nobody listens to does not switch
    // the editor into a run. Once entered, SingleEvent is ended by update when no processor is
    // left.
    if (handlers.empty()) return false;
    if (runMode == Idle) enterRunMode(SingleEvent);
    for (KDBlock* handler : handlers) KDProcessor::create(instance, handler, {});
    return true;
}

void KDProgramEditor::resetInstanceProperties(bool running) {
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

void KDProgramEditor::snapshotInstances() {
    // The copies of the previous snapshot are still owned here and have to be released before the
    // list is filled again.
    for (KDInstance* copy : snapshotCopies) copy->release();
    snapshotCopies.clear();
    for (KDInstance* instance : liveInstanceList()) {
        // An instance without a sprite on the stage has nothing to be put back, so it gets no
        // copy.
        if (!instance->m_sprite || !instance->m_sprite->getParent()) continue;
        if (instance->m_penNode) {
            instance->m_penNode->removeFromParent();
            instance->m_penNode->release();
            instance->m_penNode = nullptr;
            instance->m_penSegments = 0;
        }
        KDInstance* copy = KDInstance::duplicate(*instance);
        instance->setSnapshot(copy);
        snapshotCopies.push_back(copy);   // takes the duplicate's own reference
    }
}

void KDProgramEditor::preloadSounds(const std::vector<KDCharacter*>& characters, std::function<void()> completion) {
    std::vector<PreloadJob> jobs;
    engine::audio::SimpleAudioEngine* audio = engine::audio::SimpleAudioEngine::getInstance();
    for (KDCharacter* character : characters) {
        std::set<int32_t> soundIds;
        for (KDBlock* program : character->programs) program->collectSoundIds(soundIds);
        for (KDSound* sound : character->sounds) {
            // Only sounds that a block of the sprite refers to are loaded, and the flag set below
            // keeps later runs from loading them again.
            if (sound->loaded || !soundIds.count(sound->getId())) continue;
            const std::string& path = sound->getPlayablePath();
            if (sound->isBGM) {
                audio->preloadBackgroundMusic(path.c_str());
            } else {
                audio->preloadEffect(path.c_str());
            }
            sound->loaded = true;
        }
        // The default tempo and instrument are there from the start, so notes in programs that set
        // neither are still prepared.
        std::set<float> tempos{120};
        std::set<std::string> instruments{"01-piano"};
        std::map<float, float> notes;
        std::set<std::string> drums;
        for (KDBlock* program : character->programs) {
            if (!program->included) program->collectMusicUsage(tempos, instruments, notes, drums);
        }
        if (notes.empty() && drums.empty()) continue;
        for (const std::string& instrument : instruments) {
            // One job arises for each combination of instrument, pitch and tempo that is not
            // cached: two instruments, three pitches and two tempos make up to twelve.
            for (const auto& [pitch, beats] : notes) {
                for (float tempo : tempos) {
                    // Beats become seconds: 2 beats at tempo 120 last 2 * 60 / 120 = 1 second. A
                    // tempo of 10 is raised to 20 first, which gives 6 seconds, and the lower
                    // bound also rules out a division by zero.
                    float duration = std::clamp(beats, 0.0f, 100.0f) * 60.0f / std::clamp(tempo, 20.0f, 500.0f);
                    if (!runServices.isNoteCached || !runServices.isNoteCached(instrument, pitch, duration)) {
                        jobs.push_back({instrument, pitch, duration});
                    }
                }
            }
        }
        for (const std::string& drum : drums) {
            // The pitch of -1 marks the job as a drum; the worker tells the two kinds apart by the
            // sign.
            if (!runServices.isDrumLoaded || !runServices.isDrumLoaded(drum)) jobs.push_back({drum, -1.0f, 0.0f});
        }
    }
    // A missing service counts as prepared. With nothing to render the completion runs right here,
    // before this method returns; an unprepared synthesizer goes through the thread even when
    // there are no jobs.
    bool prepared = !runServices.isPrepared || runServices.isPrepared();
    if (prepared && jobs.empty()) {
        if (completion) completion();
        return;
    }
    showBusy(translate("Loading"));
    // The completion stays with the editor instead of travelling into the thread, so the worker
    // never touches the blocks it may hold.
    preloadCompletion = std::move(completion);
    std::shared_ptr<bool> editorAlive = alive;
    // The thread works with its own copy of the services and does not read the shared static while
    // it runs.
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
            // The editor may have been destroyed during the rendering. The shared flag outlives it
            // and is looked at before any member is used.
            if (!*editorAlive) return;
            hideBusy();
            std::function<void()> completion = std::move(preloadCompletion);
            // The member is emptied before the call, so a completion that starts another preload
            // does not have its new entry wiped afterwards.
            preloadCompletion = nullptr;
            if (completion) completion();
        });
    }).detach();
}

void KDProgramEditor::stopPrograms() {
    KDTimerManager::getInstance()->restoreFrameRate();
    if (runServices.stopSynthesizer) runServices.stopSynthesizer();
    stopDeviceOperations();
    if (scene) scene->stopAllActionsByTag(kThrottleActionTag);
    for (KDInstance* instance : liveInstanceList()) instance->cancelInput(true);
    releasePendingOpen();   // a request to open another project is forgotten; its script goes on
    if (pausedScriptId != 0) endBreak(nullptr);

    // The mode is remembered because it decides further down whether the snapshots go back, while
    // runMode itself is set to Idle only near the end.
    RunMode before = runMode;
    // Stopping a script can change the set of live processors, so the loop uses a copy and skips
    // scripts that have stopped in the meantime.
    std::vector<KDProcessor*> scripts(KDProcessor::getLiveProcessors().begin(), KDProcessor::getLiveProcessors().end());
    for (KDProcessor* script : scripts) {
        if (!script->stopped) script->stop();
    }
    if (stage) {
        stage->running = false;
        for (engine::Node* ask : askNodesBelow(stage)) ask->runAction(engine::RemoveSelf::create());
    }
    if (scene) scene->setRunning(false);

    bool student = KDModelContext::get().userIsStudent();
    // After a full run the instances go back to their snapshots. A stop while idle does the same
    // for a student if the project resets on stop. Tapped programs and single events leave the
    // instances where they ended up.
    if (before == FullRun || (before == Idle && student && _document->attributes().resetInstancesOnStop)) {
        if (before == FullRun) resetInstanceProperties(false);
        putSnapshotsBack();
    }
    settleInstancesAfterStop();
    runMode = Idle;
    showIdleChrome();
    // The save waits until the snapshots are back, so after a full run it does not store the
    // positions the scripts left behind. It is skipped while an instance is being touched or when
    // the last save is less than ten seconds of frames ago.
    if (framesSinceSave >= framesForSeconds(10.0f) && !(stage && stage->touchedInstance)) {
        framesSinceSave = 0;
        saveProject();
    }
    stopAllSounds();
}

void KDProgramEditor::stopAllSounds() {
    for (KDCharacter* character : _document->characterList().allCharacters) {
        for (KDSound* sound : character->sounds) sound->stop();
    }
    if (runServices.stopAllSounds) runServices.stopAllSounds();
}

void KDProgramEditor::putSnapshotsBack() {
    KDInstance::leaveAll();
    // The copies are moved out first, because snapshotInstances releases and refills the member.
    // After addToStage the list's own reference is given up.
    std::vector<KDInstance*> copies = std::move(snapshotCopies);
    snapshotCopies.clear();
    for (KDInstance* copy : copies) {
        copy->addToStage();
        copy->release();
    }
    // The old copies are now the instances on the stage, so a fresh set is needed for the next
    // stop. On leaving the editor there is no next stop.
    if (!leaving) snapshotInstances();
}

void KDProgramEditor::settleInstancesAfterStop() {
    const engine::Rect stageBox(0, 0, KDStage::kWidth, KDStage::kHeight);
    for (KDInstance* instance : liveInstanceList()) {
        instance->clearPen();
        if (instance->isBackdrop()) continue;
        // Without a sprite the box comes from the stored bounds: a minX of 10 and a maxX of 50
        // give a width of 40. Only an instance entirely outside the stage is brought back; one
        // that still overlaps it stays where it is.
        engine::Rect box = instance->m_sprite
                               ? instance->m_sprite->getBoundingBox()
                               : engine::Rect(instance->m_bounds.minX, instance->m_bounds.minY,
                                              instance->m_bounds.maxX - instance->m_bounds.minX,
                                              instance->m_bounds.maxY - instance->m_bounds.minY);
        if (!box.intersectsRect(stageBox)) instance->keepInsideStage(false);
    }
}

void KDProgramEditor::update(float dt) {
    engine::Layer::update(dt);
    ++framesSinceSave;
    tickRunHighlights();
    // A single event has no stop of its own, so the run ends in the first frame that finds no live
    // processor. A tapped or full run stays on until it is stopped.
    if (runMode == SingleEvent && KDProcessor::getLiveProcessors().empty()) stopPrograms();
    // A locked project is neither autosaved from here nor edited by a long press. Otherwise the
    // long press advances only in frames where no autosave took place.
    if (_document->attributes().lock) return;
    if (!autosaveWhenIdle()) advanceLongPress();
}
