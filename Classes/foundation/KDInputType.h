// KDInputType: the kind of a block input and of the value that fills it. The names under which the
// project document stores each kind are in KDBlockTables.
#pragma once
#include <cstdint>

enum class KDInputType : int32_t {
    NUMBER = 0,
    TEXT = 1,
    TEXTAREA = 2,
    MESSAGE = 3,
    CHARACTER = 4,
    POSE = 5,
    VARIABLE = 6,
    SOUND = 7,
    PROJECT = 8,
    SELECT = 9,
    COLOR = 10,
    ANGLE = 11,
    KEY = 12,
    NOTE = 13,
    BLOCK = 14,
};
