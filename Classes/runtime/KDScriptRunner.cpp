#include "runtime/KDScriptRunner.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "engine/2d/Sprite.h"
#include "engine/base/Director.h"
#include "foundation/KDObject.h"
#include "foundation/KDVariable.h"
#include "model/KDCharacter.h"
#include "model/KDInstance.h"
#include "model/KDListenerManager.h"
#include "model/KDMessageQueueItem.h"
#include "model/KDStage.h"
#include "runtime/KDProcessor.h"
#include "runtime/KDProcessorStackState.h"
#include "runtime/KDTimerManager.h"

namespace {

const char* const kTapMessage = "~onTap";

// The clock is read about this often (milliseconds); the steps between two readings adapt to it, up to
// a bound that keeps a run of slow steps from overrunning the budget by much.
constexpr double kReadingInterval = 0.05;
constexpr int64_t kMaxReadingStride = 64;

double steadyMilliseconds() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool anyNotWaiting(const KDProcessor::ScriptSet& scripts) {
    for (KDProcessor* script : scripts) {
        if (!script->isWaiting()) return true;
    }
    return false;
}

std::vector<int32_t>& queuedKeyPresses() {
    static std::vector<int32_t> keys;
    return keys;
}

// Presses the queued keys on the current stage, in the order they were asked for.
void pressQueuedKeys() {
    std::vector<int32_t> keys;
    keys.swap(queuedKeyPresses());
    if (!currentStage) return;
    for (int32_t key : keys) currentStage->onKeyPressed(static_cast<engine::EventKeyboard::KeyCode>(key), nullptr);
}

// A queued message's argument variables become argument locals of every script started for it: the very
// objects, under their own names, shared by those scripts. Plain values (not variables) are copied into
// numbered argument variables of each script.
void startHandler(KDInstance* instance, KDBlock* handler, const std::vector<KDValue*>& arguments,
                  KDProcessor** started) {
    std::vector<KDVariable*> named;
    std::vector<KDValue*> plain;
    for (KDValue* argument : arguments) {
        if (auto* variable = argument->asVariable()) {
            named.push_back(variable);
        } else {
            plain.push_back(argument);
        }
    }
    KDProcessor* script = KDProcessor::create(instance, handler, named);
    if (script && !plain.empty()) {
        KDProcessor::bindArguments(nullptr, plain, 0, script->executionStack.front(), handler);
    }
    if (started) *started = script;
}

double directorFrameStart() { return engine::Director::getInstance()->getFrameStartMilliseconds(); }

}  // namespace

KDScriptRunner::KDScriptRunner(Clock clock) {
    if (clock) {
        _clock = std::move(clock);
    } else {
        _clock = steadyMilliseconds;
        _frameStart = directorFrameStart;
    }
}

double KDScriptRunner::budgetStart(double now) const {
    const double began = _frameStart ? _frameStart() : 0;
    return began > 0 && began < now ? began : now;
}

void KDScriptRunner::runFrame() {
    KDTimerManager::getInstance()->tick();
    KDProcessorStackState::beginHighlightFrame();
    const double now = _clock();
    _lastReading = now;
    const double start = budgetStart(now);
    _readingStride = 1;
    pressQueuedKeys();
    deliverMessages();
    _sweepsLastFrame = 0;
    _stepsLastFrame = 0;
    int64_t stepsSinceReading = 0;
    bool runnable = true;
    do {
        if (runLoneScript(start, stepsSinceReading, runnable)) continue;
        ++_sweepsLastFrame;
        const int64_t before = _stepsLastFrame;
        runnable = sweep();
        stepsSinceReading += std::max<int64_t>(_stepsLastFrame - before, 1);
    } while (runnable && frameGoesOn(start, stepsSinceReading));
    KDProcessorStackState::endHighlightFrame();
    const size_t pending = KDObject::pendingAutoreleaseCount();
    const double releaseStart = pending >= kTimedReleaseMinimum ? _clock() : 0;
    KDObject::drainAutoreleasePool();
    if (pending >= kTimedReleaseMinimum) {
        // Half the last figure and half this frame's, never below the floor: one slow release (another
        // program took the core) moves the budget only a little.
        const double perObject = (_clock() - releaseStart) / double(pending);
        _releaseMsPerObject = std::max(kReleaseMsPerObject, (_releaseMsPerObject + perObject) / 2);
    }
}

bool KDScriptRunner::frameGoesOn(double start, int64_t& stepsSinceReading) {
    return _stepBudget > 0 ? _stepsLastFrame < _stepBudget : budgetLeft(start, stepsSinceReading);
}

namespace {

bool onStage(const KDProcessor* script) {
    const KDInstance* instance = script->instance;
    return instance && instance->m_sprite && instance->m_sprite->getParent();
}

// A script that the sweep would step as it is: running, not at a break point, its sprite on the stage.
bool simplyRuns(const KDProcessor* script) {
    return !script->stopped && !script->isWaiting() && !script->stepMode && onStage(script);
}

}  // namespace

bool KDScriptRunner::runLoneScript(double start, int64_t& stepsSinceReading, bool& runnable) {
    const KDProcessor::ScriptSet& live = KDProcessor::getLiveProcessors();
    if (live.size() != 1) return false;
    KDProcessor* script = *live.begin();
    if (!simplyRuns(script)) return false;
    // Each step is the sweep that steps only this script; the steps up to the next look at the budget
    // run in one go. The loop leaves where that sweep's caller would end the frame or a sweep of the
    // general kind is needed.
    script->retain();
    const uint64_t changes = KDProcessor::getLiveSetChanges();
    for (;;) {
        const int64_t most = _stepBudget > 0 ? _stepBudget - _stepsLastFrame
                                             : std::max<int64_t>(_readingStride - stepsSinceReading, 1);
        KDProcessor::StepResult last = KDProcessor::None;
        const int64_t taken = script->runSteps(std::max<int64_t>(most, 1), last);
        _sweepsLastFrame += int32_t(taken);
        _stepsLastFrame += taken;
        stepsSinceReading += taken;
        if (script->stopped) script->finish();
        else if (!script->isWaiting()) afterStep(script, last);
        if (script->isWaiting() || KDProcessor::getLiveSetChanges() != changes) {
            // It waits, ended, or another script started: the general sweeps go on from here.
            runnable = std::any_of(live.begin(), live.end(), [](const KDProcessor* s) { return !s->isWaiting(); });
            break;
        }
        if (!frameGoesOn(start, stepsSinceReading)) {
            runnable = false;   // the frame is over
            break;
        }
        // Still live and not waiting, so not stopped either (a stopped script is finished at once).
        if (script->stepMode || !onStage(script)) break;
    }
    script->release();
    return true;
}

bool KDScriptRunner::budgetLeft(double start, int64_t& stepsSinceReading) {
    if (stepsSinceReading < _readingStride) return true;
    stepsSinceReading = 0;
    const double now = _clock();
    const double interval = now - _lastReading;
    _lastReading = now;
    if (interval < kReadingInterval / 2) _readingStride = std::min(_readingStride * 2, kMaxReadingStride);
    else if (interval > kReadingInterval * 2) _readingStride = std::max<int64_t>(_readingStride / 2, 1);
    const double release = double(KDObject::pendingAutoreleaseCount()) * _releaseMsPerObject;
    // The steps up to the next reading are reckoned to take as long as those since the last one: they
    // run only when they too end within the budget (a sweep over many sprites is one such stretch).
    return now - start + release + interval < double(_budgetMs);
}

void KDScriptRunner::queueKeyPress(int32_t keyCode) { queuedKeyPresses().push_back(keyCode); }

size_t KDScriptRunner::queuedKeyPressCount() { return queuedKeyPresses().size(); }

void KDScriptRunner::deliverMessages() {
    KDListenerManager* bus = KDListenerManager::getInstance();
    while (std::unique_ptr<KDMessageQueueItem> item = bus->popMessage()) deliver(*item);
}

void KDScriptRunner::deliver(const KDMessageQueueItem& item) {
    KDListenerManager* bus = KDListenerManager::getInstance();
    const std::vector<KDValue*>& arguments = item.getArguments();
    if (KDInstance* target = item.getTarget()) {
        if (!target->getCharacter()) return;
        const KDProcessor::Listeners handlers =
            KDProcessor::inStartOrder(bus->findListeners(target->getCharacter(), item.getName()));
        bool followUp = item.getName() == kTapMessage && _tapBlockToPlay && _tapBlockToPlay();
        for (KDBlock* handler : handlers) {
            KDProcessor* script = nullptr;
            startHandler(target, handler, arguments, &script);
            if (script && followUp) script->setFollowUpMessage(item.getName() + "ProcessorEnded");
        }
        return;
    }
    const KDProcessor::ListenersOfCharacters listening = KDProcessor::inStartOrder(bus->findListenersByName(item.getName()));
    for (const auto& [character, handlers] : listening) {
        std::vector<KDInstance*> instances(character->instances.begin(), character->instances.end());
        for (KDInstance* instance : instances) {
            for (KDBlock* handler : handlers) startHandler(instance, handler, arguments, nullptr);
        }
    }
}

bool KDScriptRunner::sweep() {
    const KDProcessor::ScriptSet& live = KDProcessor::getLiveProcessors();
    // One live script that simply runs: its step is the whole sweep, without the list.
    if (live.size() == 1) {
        KDProcessor* script = *live.begin();
        if (simplyRuns(script)) {
            stepScript(script);
            return anyNotWaiting(live);
        }
    }
    std::vector<KDProcessor*>& runnable = _runnable;
    runnable.clear();
    for (KDProcessor* script : live) {
        if (script->isWaiting() && !script->stopped) continue;
        if (!onStage(script)) {
            script->stop();
            runnable.push_back(script);
            continue;
        }
        if (script->stepMode && !script->stopped) {
            if (script->lastStep == KDProcessor::Statement || script->lastStep == KDProcessor::ReturnedCommand) {
                if (script->callDepth != 0) {
                    runnable.push_back(script);
                } else if (script->stepsAllowed > 0) {
                    --script->stepsAllowed;
                    runnable.push_back(script);
                }
                continue;
            }
            if (script->lastStep == KDProcessor::Ended) {
                script->stepMode = false;
                if (script->onBreakEnd) script->onBreakEnd(script);
                continue;
            }
        }
        runnable.push_back(script);
    }
    // A sweep that steps nothing (every script waits, or stands at a break point without a step
    // granted) ends the frame's loop instead of spinning until the budget is spent.
    if (runnable.empty()) return false;
    // Scripts started during the sweep are not in the list: they take their first step in the next one.
    for (KDProcessor* script : runnable) {
        if (script->stopped) {
            script->finish();
            continue;
        }
        stepScript(script);
    }
    return anyNotWaiting(live);
}

void KDScriptRunner::stepScript(KDProcessor* script) {
    KDProcessor::StepResult result = script->step();
    ++_stepsLastFrame;
    if (script->stopped) {
        script->finish();
    } else if (!script->isWaiting()) {
        afterStep(script, result);
    }
}

void KDScriptRunner::afterStep(KDProcessor* script, int32_t result) {
    script->lastStep = result;
    if (!script->stepMode) return;
    if (result == KDProcessor::EnterFunction) ++script->callDepth;
    else if (result == KDProcessor::ReturnedValue || result == KDProcessor::ReturnedCommand) --script->callDepth;
    else if (result == KDProcessor::Ended) {
        script->stepMode = false;
        if (script->onBreakEnd) script->onBreakEnd(script);
    }
}
