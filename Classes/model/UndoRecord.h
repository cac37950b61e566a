// UndoRecord: one edit of a sprite's programs in the coding screen, by block ids (the sprite's program
// ids), never by pointers: a move of a chain (copies from the palette, deletions, chains shaken loose
// included) or a change of a VALUE block's value. After each replay the program editor rewrites it to
// describe the opposite step, so one record serves undo and redo in turn. Kept by value in the
// sprite's history (KDCharacter::undoRecords). A record whose srcValue is null is a move record.
#pragma once
#include <cstdint>

#include <nlohmann/json.hpp>

#include "engine/base/Vec2.h"

struct UndoRecord {
    engine::Vec2 fromPoint;   // the chain's top-left where the move began, drag-layer coordinates
    int32_t place = 0;        // KDBlock::AttachPlace of where the chain came from
    int64_t src = 0;          // the block the chain came from (previous, parent, slot left behind); the VALUE
    engine::Vec2 toPoint;     // the chain's top-left where the move ended, drag-layer coordinates
    int64_t dstTop = 0;       // first block of the moved chain
    int64_t dstEnd = 0;       // last block of the moved chain
    int64_t dstOut = 0;       // the slot block that a reporter dropped into a slot covered
    nlohmann::json srcValue;  // value before the change; null in a move record
    nlohmann::json dstValue;  // value after the change; null until an editor writes it

    bool isMove() const { return srcValue.is_null(); }
};
