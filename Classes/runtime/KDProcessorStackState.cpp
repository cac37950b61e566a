#include "runtime/KDProcessorStackState.h"

#include "foundation/KDValue.h"
#include "foundation/KDVariable.h"
#include "model/KDBlock.h"

namespace {

KDObjectPool<KDProcessorStackState>& framePool() {
    static KDObjectPool<KDProcessorStackState> pool;
    return pool;
}

}  // namespace

KDProcessorStackState* KDProcessorStackState::obtain(KDProcessor* script, KDBlock* block, Kind kind) {
    KDProcessorStackState* frame = take(script, block, kind);
    frame->autorelease();
    return frame;
}

KDProcessorStackState* KDProcessorStackState::take(KDProcessor* script, KDBlock* block, Kind kind) {
    KDProcessorStackState* frame = framePool().take();
    frame->current = nullptr;
    frame->result = nullptr;
    frame->start(script, block, kind);
    return frame;
}

void KDProcessorStackState::start(KDProcessor* script, KDBlock* first, Kind frameKind) {
    processor = script;
    block = first;
    kind = frameKind;
    index = 0;
    counter = 0;
    called = false;
    hideLevel = 0;
    setCurrentBlock(first);
}

size_t KDProcessorStackState::pooledCount() { return framePool().idleCount(); }

const char* KDProcessorStackState::getClassName() const { return "KDProcessorStackState"; }

KDProcessorStackState::~KDProcessorStackState() { clear(); }

void KDProcessorStackState::clear() {
    setCurrentBlock(nullptr);
    if (result) result->release();
    result = nullptr;
    for (KDValue* value : arguments) value->release();
    arguments.clear();
    for (auto& [index, variable] : locals) variable->release();
    locals.clear();
    processor = nullptr;
    block = nullptr;
    kind = Handler;
    counter = 0;
    called = false;
    hideLevel = 0;
    index = -1;
}

bool KDProcessorStackState::recycle() {
    clear();
    return framePool().put(this);
}

void KDProcessorStackState::setCurrentBlock(KDBlock* next) {
    KDBlock* previous = current;
    current = next;
    if (next) {
        ++next->runningCount;
        next->retain();
        if (next->mainNode) next->updateRunHighlight(false);   // only a block with a view shows it
    }
    if (previous && previous->runningCount > 0) {
        --previous->runningCount;
        previous->release();
    }
}

void KDProcessorStackState::advance() {
    if (current) setCurrentBlock(current->next);
}

void KDProcessorStackState::setResult(KDValue* value) {
    if (value) value->retain();
    if (result) result->release();
    result = value;
}

void KDProcessorStackState::pushArgument(KDValue* value) {
    if (!value) return;
    value->retain();
    arguments.push_back(value);
}

void KDProcessorStackState::adoptResult(KDValue* value) {
    if (result) result->release();
    result = value;
}

void KDProcessorStackState::adoptArgument(KDValue* value) {
    if (value) arguments.push_back(value);
}

KDValue* KDProcessorStackState::freshResult() {
    KDValue* value = KDValue::getPooled();
    value->reset();
    adoptResult(value);
    return value;
}

void KDProcessorStackState::setLocalVariable(KDVariable* variable) {
    if (!variable) return;
    variable->retain();
    const uint32_t index = variable->getNameIndex();
    for (auto& entry : locals) {
        if (entry.first != index) continue;
        entry.second->release();
        entry.second = variable;
        return;
    }
    locals.emplace_back(index, variable);
}

KDVariable* KDProcessorStackState::findLocal(uint32_t nameIndex) const {
    for (const auto& [index, variable] : locals) {
        if (index == nameIndex) return variable;
    }
    return nullptr;
}

KDVariable* KDProcessorStackState::findLocal(const std::string& name) const {
    return locals.empty() ? nullptr : findLocal(KDVariable::indexOfName(name));
}

KDBlock* KDProcessorStackState::getOwnerBlock() const {
    KDBlock* first = block;
    while (first && first->prev) first = first->prev;
    return first ? first->parent : nullptr;
}
