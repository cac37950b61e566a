/*
 * Supplies the evaluation frames of scripts from one shared pool, keeps each frame's local
 * variables, and limits how often a running block's highlight is refreshed. A frame is drawn and
 * started by take, whose caller owns the reference, or by obtain, which autoreleases it; recycle
 * clears it and offers it back to the pool. Locals are a short list searched by name index. The
 * highlight memo is shared by all frames and skips repeats only between beginHighlightFrame and
 * endHighlightFrame.
 */
#include "runtime/KDProcessorStackState.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "foundation/KDValue.h"
#include "foundation/KDVariable.h"
#include "model/KDBlock.h"

namespace {

KDObjectPool<KDProcessorStackState>& framePool() {
    static KDObjectPool<KDProcessorStackState> pool;
    return pool;
}

// The blocks whose run highlight was refreshed in the current frame, by their address; a block that
// lands on a taken place is refreshed again.
struct HighlightedThisFrame {
    static constexpr size_t kPlaces = 64;
    bool active = false;
    const KDBlock* places[kPlaces] = {};

    // Drops the low four address bits and takes the rest modulo 64: 0x1230 gives 291, so place 35.
    // A block 1024 bytes further on shares that place, and the two then displace each other.
    const KDBlock*& placeOf(const KDBlock* block) {
        return places[(reinterpret_cast<uintptr_t>(block) >> 4) % kPlaces];
    }
};

HighlightedThisFrame& highlighted() {
    static HighlightedThisFrame memo;
    return memo;
}

}  // namespace

void KDProcessorStackState::beginHighlightFrame() {
    HighlightedThisFrame& memo = highlighted();
    // Without this, blocks remembered from the previous frame would count as already refreshed in
    // the new one.
    std::fill(std::begin(memo.places), std::end(memo.places), nullptr);
    memo.active = true;
}

void KDProcessorStackState::endHighlightFrame() { highlighted().active = false; }

KDProcessorStackState* KDProcessorStackState::obtain(KDProcessor* script, KDBlock* block, Kind kind) {
    KDProcessorStackState* frame = take(script, block, kind);
    frame->autorelease();
    return frame;
}

KDProcessorStackState* KDProcessorStackState::take(KDProcessor* script, KDBlock* block, Kind kind) {
    return take(script, block, kind, block);
}

KDProcessorStackState* KDProcessorStackState::take(KDProcessor* script, KDBlock* block, Kind kind,
                                                   KDBlock* current) {
    KDProcessorStackState* frame = framePool().take();
    // Both pointers are overwritten without a release, so a frame must come out of the pool owning
    // neither; clearing it in recycle is what provides for that.
    frame->current = nullptr;
    frame->result = nullptr;
    frame->start(script, block, kind, current);
    return frame;
}

size_t KDProcessorStackState::pooledCount() { return framePool().idleCount(); }

const char* KDProcessorStackState::getClassName() const { return "KDProcessorStackState"; }

KDProcessorStackState::~KDProcessorStackState() { clear(); }

bool KDProcessorStackState::recycle() {
    clear();
    return framePool().put(this);
}

void KDProcessorStackState::showRunning(KDBlock* block) {
    HighlightedThisFrame& memo = highlighted();
    if (!memo.active) {
        block->updateRunHighlight(false);
        return;
    }
    const KDBlock*& place = memo.placeOf(block);
    if (place == block) return;
    block->updateRunHighlight(false);
    place = block;
}

KDValue* KDProcessorStackState::freshResult() {
    KDValue* value = KDValue::takeEmpty();
    adoptResult(value);
    return value;
}

void KDProcessorStackState::setLocalVariable(KDVariable* variable) {
    if (!variable) return;
    // Retained before the old entry is released: setting the same variable again could otherwise
    // drop its last reference.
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
    // A frame without locals answers at once, sparing the lookup of the name's index.
    return locals.empty() ? nullptr : findLocal(KDVariable::indexOfName(name));
}
