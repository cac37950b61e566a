/*
 * Creates, tracks, pauses and ends running scripts. A script started on an instance is entered in
 * the live set, the id table and the count of running handlers; finish takes it out of the first
 * two, and the destructor lowers the count. Pauses set _waiting, and timers or callbacks clear it
 * later, finding the script by id so that one already gone is simply ignored. A waiting parent
 * goes on when its last child finishes. The tables are static and have no lock, so other threads
 * must pass through resumeLater.
 */
#include "runtime/KDProcessor.h"

#include <cmath>
#include <map>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "engine/2d/Sprite.h"
#include "engine/actions/CallFunc.h"
#include "engine/actions/DelayTime.h"
#include "engine/actions/Sequence.h"
#include "engine/base/Director.h"
#include "engine/base/Scheduler.h"
#include "model/KDListenerManager.h"
#include "runtime/KDTimerManager.h"
#include "foundation/KDValue.h"
#include "foundation/KDVariable.h"
#include "model/KDBlock.h"
#include "model/KDCharacter.h"
#include "model/KDInstance.h"
#include "model/KDSynthesizerSettings.h"
#include "runtime/KDBuiltinTable.h"
#include "runtime/KDProcessorStackState.h"

namespace {

uint32_t nextProcessorId = 1;
// Counts releaseAll calls: a script released by one no longer counts in the table built after it.
uint32_t registryGeneration = 0;


std::unordered_map<uint32_t, KDProcessor*>& liveById() {
    static std::unordered_map<uint32_t, KDProcessor*> byId;
    return byId;
}

std::map<KDInstance*, std::map<KDBlock*, int32_t>>& runningHandlerCounts() {
    static std::map<KDInstance*, std::map<KDBlock*, int32_t>> counts;
    return counts;
}

bool isOnStage(const KDInstance* instance) {
    return instance && instance->m_sprite && instance->m_sprite->getParent();
}

// Stops the tracked fade or scale sequence when the script started it.
void stopTrackedAction(engine::Action*& slot, int tag) {
    // The instance has one slot for all scripts; the tag is the id of the script that started the
    // action, so another script's fade or scale goes on.
    if (!slot || slot->getTag() != tag) return;
    engine::Action* action = slot;
    slot = nullptr;
    if (action->getTarget()) action->getTarget()->stopAction(action);
    // The slot held a reference, given back last because the action is still used above.
    action->release();
}

}  // namespace

KDProcessor::ScriptSet KDProcessor::liveSet;
uint64_t KDProcessor::liveSetChanges = 0;
std::function<void(double, std::function<void()>)> KDProcessor::musicScheduler;
std::function<void()> KDProcessor::closeEditorDialog;

KDProcessor::KDProcessor() : _id(nextProcessorId++) {
    scopeChain.reserve(10);
    executionStack.reserve(100);
    _spareFrames.reserve(kSpareFrames);
}

// Makes a script without an instance that is not entered in the live set, so findLive does not
// find it and finish returns at once.
KDProcessor* KDProcessor::create() {
    KDProcessor* processor = new KDProcessor();
    processor->autorelease();
    return processor;
}

KDProcessor* KDProcessor::create(KDInstance* instance, KDBlock* handler,
                                 const std::vector<KDVariable*>& arguments) {
    if (!instance || KDInstance::findLive(instance->getHandle()) != instance || !isOnStage(instance)) return nullptr;
    // A handler runs at most once at a time per instance; a second start gives nullptr, which
    // callers must expect.
    if (getRunningHandlerCount(instance, handler) > 0) return nullptr;

    // The reference from new belongs to the live script; finish or releaseAll gives it up through
    // autorelease. The returned pointer therefore carries no reference for the caller.
    KDProcessor* script = new KDProcessor();
    script->instance = instance;
    instance->retain();
    script->handler = handler;
    script->_generation = registryGeneration;
    KDProcessorStackState* bottom = KDProcessorStackState::take(script, handler, KDProcessorStackState::Handler);
    bottom->hideLevel = handler ? handler->hideLevel : 0;
    script->scopeChain.push_back(bottom);
    script->pushFrame(bottom);
    liveSet.insert(script);
    ++liveSetChanges;
    liveById()[script->_id] = script;

    if (handler && handler->type == KDBlockType::LISTENER && handler->hideLevel == 0) script->countCallOf(handler);
    ++runningHandlerCounts()[instance][handler];
    for (KDVariable* argument : arguments) {
        if (!argument) continue;
        // Arguments become locals of the bottom frame whatever kind they were before, and null
        // entries are skipped.
        argument->setName(argument->getName(), KDVariable::LOCAL);
        bottom->setLocalVariable(argument);
    }
    return script;
}

KDProcessor::~KDProcessor() {
    while (!executionStack.empty()) popFrame();
    for (KDProcessorStackState* frame : _spareFrames) frame->release();
    _spareFrames.clear();
    if (_offStackFrame) _offStackFrame->release();
    if (_rowFrame) _rowFrame->release();
    if (parent) parent->children.erase(this);
    for (KDProcessor* child : children) child->parent = nullptr;
    if (instance) {
        // Must come before the instance is released: its lock owner and waiter list hold plain
        // pointers to this script, which would otherwise outlive it.
        releaseExclusiveSection();
        auto& counts = runningHandlerCounts();
        // Example: a script starts in generation 0, releaseAll clears the counts and moves to 1,
        // and the same handler starts anew with count 1. When the old script is destroyed its
        // generation differs, so it does not take away the new script's count.
        auto byInstance = _generation == registryGeneration ? counts.find(instance) : counts.end();
        if (byInstance != counts.end()) {
            auto byHandler = byInstance->second.find(handler);
            if (byHandler != byInstance->second.end() && --byHandler->second <= 0) {
                byInstance->second.erase(byHandler);
                if (byInstance->second.empty()) counts.erase(byInstance);
            }
        }
        instance->release();
    }
    // Finds nothing after finish or releaseAll, which have already removed the script, so the
    // change is not counted twice.
    if (liveSet.erase(this)) {
        liveById().erase(_id);
        ++liveSetChanges;
    }
}

const char* KDProcessor::getClassName() const { return "KDProcessor"; }

bool KDProcessor::recycle() { return false; }


KDProcessor* KDProcessor::findLive(uint32_t id) {
    auto found = liveById().find(id);
    return found == liveById().end() ? nullptr : found->second;
}

bool KDProcessor::isLive() const { return liveSet.count(const_cast<KDProcessor*>(this)) > 0; }

int32_t KDProcessor::getRunningHandlerCount(KDInstance* instance, KDBlock* handler) {
    auto byInstance = runningHandlerCounts().find(instance);
    if (byInstance == runningHandlerCounts().end()) return 0;
    auto byHandler = byInstance->second.find(handler);
    return byHandler == byInstance->second.end() ? 0 : byHandler->second;
}

// The live set is swapped out first, so it is already empty when scripts are destroyed and their
// destructors cannot disturb this loop. Clearing the handler counts lets the same handlers start
// again at once.
void KDProcessor::releaseAll() {
    ScriptSet live;
    live.swap(liveSet);
    ++liveSetChanges;
    liveById().clear();
    runningHandlerCounts().clear();
    ++registryGeneration;
    for (KDProcessor* script : live) script->autorelease();
}

void KDProcessor::registerBuiltins() { KDBuiltinTable::registerBuiltins(); }

void KDProcessor::leaveExclusiveSection() {
    if (!instance || instance->m_lockOwner != this) return;
    // The instance decides which waiting scripts may go on and returns them; waking them is left
    // to this loop.
    for (KDRunningScript* woken : instance->leaveExclusiveSection()) woken->wakeFromExclusiveSection();
}

// Withdraws the script from the waiters and gives up the section if it owns it. The instance must
// not be null; both callers test that first.
void KDProcessor::releaseExclusiveSection() {
    auto& waiters = instance->m_lockWaiters;
    for (auto it = waiters.begin(); it != waiters.end();) {
        if (*it == this) it = waiters.erase(it);
        else ++it;
    }
    if (instance->m_lockOwner != this) return;
    // However deeply the script had entered the section, for example three times, setting the
    // depth to 1 lets the single leave below end it.
    instance->m_lockDepth = 1;
    leaveExclusiveSection();
}

// Cancels what the script has under way on its instance, but leaves it in the live set; removal is
// the work of finish. A second call does nothing.
void KDProcessor::stop() {
    if (stopped) return;
    if (instance) {
        int tag = static_cast<int>(_id);
        stopTrackedAction(instance->m_fadeAction, tag);
        stopTrackedAction(instance->m_scaleAction, tag);
        if (instance->m_sprite) instance->m_sprite->stopAllActionsByTag(tag);
        releaseExclusiveSection();
        if (asking) instance->m_askCompletion = nullptr;
    }
    _waiting = true;
    stopped = true;
}

void KDProcessor::finish() {
    // Makes a second call harmless: the reference is given up only once.
    if (!isLive()) return;
    if (!followUpMessage.empty() && instance && KDInstance::findLive(instance->getHandle()) == instance &&
        instance->getCharacter() && isOnStage(instance)) {
        const Listeners handlers =
            inStartOrder(KDListenerManager::getInstance()->findListeners(instance->getCharacter(), followUpMessage));
        // Follow-ups start while this script is still counted as running, so create refuses a
        // follow-up that is this script's own handler.
        for (KDBlock* followUp : handlers) create(instance, followUp, {});
    }
    if (parent) {
        parent->children.erase(this);
        // Only the last child to finish wakes the parent; children left over from this script run
        // on without one.
        if (parent->children.empty()) parent->setWaiting(false);
        parent = nullptr;
    }
    for (KDProcessor* child : children) child->parent = nullptr;
    children.clear();
    liveSet.erase(this);
    ++liveSetChanges;
    liveById().erase(_id);
    autorelease();
}

// Looks from the innermost scope outward but passes over only frames without a block or with an
// included one. The first other frame settles it: the variable is found there or made there, and
// scopes further out are not searched.
KDVariable* KDProcessor::findOrCreateLocalVariable(const std::string& name) {
    for (auto scope = scopeChain.rbegin(); scope != scopeChain.rend(); ++scope) {
        KDProcessorStackState* frame = *scope;
        if (!frame->block || frame->block->included) continue;
        if (KDVariable* existing = frame->findLocal(name)) return existing;
        KDVariable* made = KDVariable::getPooled();
        made->reset();
        made->setName(name, KDVariable::LOCAL);
        frame->setLocalVariable(made);
        made->release();
        return made;
    }
    return nullptr;
}

// Values from position first on fill the handler's local parameters in order; surplus ones become
// numbered argument variables. With first 1 and one parameter, values[1] goes to the parameter and
// values[2] to argument variable 2. A missing value leaves its place unset without moving the
// others.
void KDProcessor::bindArguments(KDInstance* source, const std::vector<KDValue*>& values, size_t first,
                                KDProcessorStackState* frame, KDBlock* handler) {
    if (!frame) return;
    std::vector<KDVariable*> parameters;
    if (handler && handler->type == KDBlockType::LISTENER) {
        for (KDBlock* part = handler->inputs; part; part = part->next) {
            if (part->type == KDBlockType::VARIABLE && part->variable &&
                part->variable->getKind() == KDVariable::LOCAL) {
                parameters.push_back(part->variable);
            }
        }
    }
    for (size_t i = first; i < values.size(); ++i) {
        size_t j = i - first;
        const KDValue* value = values[i];
        if (!value) continue;
        auto* variable = value->asVariable();
        // An instance variable is read from the source, since the receiving instance may hold a
        // different value under that name.
        if (variable && variable->getKind() == KDVariable::INSTANCE && source) {
            value = source->getVariable(variable->getName());
            if (!value) continue;
        }
        KDVariable* target = nullptr;
        if (j < parameters.size()) {
            target = parameters[j]->clone();
        } else {
            target = makeArgumentVariable(static_cast<int32_t>(j + 1));
        }
        target->setJson(value->finalValue()->getJson());
        frame->setLocalVariable(target);
    }
}

void KDProcessor::sleep(double seconds) {
    if (std::isnan(seconds)) seconds = 0;
    KDTimerManager* timers = KDTimerManager::getInstance();
    float fps = timers->getFps();
    // Short waits are counted in frames: at 60 frames a second this covers up to 0.05 seconds, and
    // 0.03 gives 1.8, rounded to 2 frames. Zero and negative times still wait one frame. Not a
    // number was set to 0 above because it would fail this comparison.
    if (seconds <= 3.0 / static_cast<double>(fps)) {
        float frames = std::round(fps * static_cast<float>(seconds));
        timers->waitUntilFrame(this, timers->getFrame() + (frames < 1.0f ? 1u : static_cast<uint32_t>(frames)));
        return;
    }
    _waiting = true;
    if (!instance || !instance->m_sprite) {
        // Without a sprite nothing can carry the delay action, so the script goes on at once
        // rather than waiting forever.
        _waiting = false;
        return;
    }
    uint32_t id = _id;
    engine::Action* wait = engine::Sequence::create(
        engine::DelayTime::create(static_cast<float>(seconds)), engine::CallFunc::create([id] {
            if (KDProcessor* script = findLive(id)) script->setWaiting(false);
        }),
        nullptr);
    // The tag lets stop cancel the delay together with the script's other actions on the sprite.
    wait->setTag(static_cast<int>(_id));
    instance->m_sprite->runAction(wait);
}

void KDProcessor::sleepByMusic(double seconds) {
    double delay = seconds - KDSynthesizerSettings::shared().leadTime;
    if (musicScheduler && KDSynthesizerSettings::shared().useMusicThread) {
        _waiting = true;
        uint32_t id = _id;
        // The callback carries the id and not the pointer, as the script may be gone by then, and
        // resumeLater does the lookup on the main thread.
        musicScheduler(delay, [id] { resumeLater(id); });
        return;
    }
    sleep(delay);
}

void KDProcessor::resumeLater(uint32_t id) {
    engine::Director::performInMainThread([id] {
        if (KDProcessor* script = findLive(id)) script->setWaiting(false);
    });
}

void KDProcessor::resume() {
    _waiting = false;
    // Gives back a reference that whoever began the wait must have taken. It may be the last one,
    // so nothing of the object is used afterwards; closeEditorDialog is static.
    release();
    if (closeEditorDialog) closeEditorDialog();
}

void KDProcessor::resumeWithResult(KDValue* value) {
    // The result is stored before resuming, because the release in resume may destroy the script.
    // One that is no longer live gets no result but is still released.
    if (isLive()) {
        if (KDProcessorStackState* frame = getCurrentFrame()) frame->setResult(value);
    }
    resume();
}

bool KDProcessor::callBuiltin(KDProcessorStackState* frame, const std::string& name) {
    const KDBuiltinTable::Entry* entry = KDBuiltinTable::findEntry(name);
    // An unknown name or a missing frame gives false without running anything.
    if (!entry || !frame) return false;
    return KDBuiltinTable::dispatch(this, frame, frame->getOwnerBlock(), *entry);
}
