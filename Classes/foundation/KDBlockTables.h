// KDBlockTables: the fixed vocabulary of the block language shared by the block model, the project
// reader and writer and the palette: block categories with their names and colours, block kinds, the
// stored names of the input types, user levels and hide levels. Built on first use; a lookup that misses
// adds a default entry (empty name, 0, black) and gives it. Main thread only.
#pragma once
#include <cstdint>
#include <map>
#include <string>

#include "engine/base/Color3B.h"
#include "foundation/KDInputType.h"

// The palette category of a block (the block model's KDBlock::Group).
enum class KDBlockGroup : int32_t {
    Internal = 0,
    Message = 1,
    Flow = 2,
    Motion = 3,
    Angle = 4,
    Character = 5,
    Operator = 6,
    Sensing = 7,
    Variable = 8,
    New = 9,
    Pen = 10,
    Music = 11,
};

enum class KDBlockType : int32_t {
    ACTION = 1,
    FUNCTION = 2,
    VALUE = 3,
    VARIABLE = 4,
    LOOP = 5,
    IF = 6,
    IFELSE = 7,
    DEFINE = 8,
    LISTENER = 9,
    LABEL = 10,
    LABEL_ELSE = 11,
    LABEL_IMG = 12,
    ADD_VALUE = 13,
    NEW = 14,
};

// Also hide levels 0-2; a hide level of 3 (or anything else) hides a block from everybody.
enum class KDUserLevel : int32_t { Student = 0, Teacher = 1, Developer = 2 };

const std::map<int32_t, std::string>& blockCategoryNames();
const std::map<std::string, int32_t>& blockCategoryIds();
const std::map<int32_t, engine::Color3B>& blockCategoryColors();
const std::map<int32_t, std::string>& inputTypeNames();
const std::map<std::string, int32_t>& inputTypeIds();

std::string blockGroupName(int32_t group);               // "" on a miss
int32_t blockGroupByName(const std::string& name);       // 0 (Internal) on a miss
engine::Color3B blockGroupColor(int32_t group);          // black on a miss
std::string inputTypeName(int32_t inputType);            // "" on a miss
int32_t inputTypeByName(const std::string& name);        // 0 ("number") on a miss
// The translated label: "Student", "Teacher", "Developer", else "Hide".
std::string hideLevelLabel(int32_t hideLevel);

// Drops the entries that misses added (tests).
void resetBlockTables();
