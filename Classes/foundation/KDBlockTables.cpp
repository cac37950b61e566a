/*
 * Builds two-way tables between numeric ids and names for block categories and input types, plus a
 * colour per category, and answers lookups from them. All functions except the hide level label
 * share one static instance. Lookups by id or name may insert into it, so the maps returned by the
 * accessors can grow between calls.
 */
#include "foundation/KDBlockTables.h"

#include "foundation/I18N.h"

namespace {

struct BlockTables {
    std::map<int32_t, std::string> categoryNames;
    std::map<std::string, int32_t> categoryIds;
    std::map<int32_t, engine::Color3B> categoryColors;
    std::map<int32_t, std::string> inputNames;
    std::map<std::string, int32_t> inputIds;
};

BlockTables makeBlockTables() {
    struct Category {
        const char* name;
        engine::Color3B color;
    };
    // The position in this list is the category id and has to match KDBlockGroup: "Flow" stands
    // third and gets 2, the value of KDBlockGroup::Flow. Inserting or reordering rows renumbers
    // those after them.
    static const Category categories[] = {
        {"Internal", {255, 255, 255}}, {"Message", {255, 160, 160}}, {"Flow", {255, 160, 22}},
        {"Motion", {255, 255, 60}},    {"Angle", {204, 255, 153}},   {"Character", {77, 173, 50}},
        {"Operator", {255, 96, 96}},   {"Sensing", {44, 220, 255}},  {"Variable", {220, 128, 255}},
        {"New", {220, 128, 255}},      {"Pen", {50, 100, 255}},      {"Music", {18, 189, 140}},
    };
    // Ids again come from the position, so "number" is 0 and "block" is 14; a new name goes at the
    // end to keep the existing ids.
    static const char* const inputs[] = {"number", "text",    "textarea", "message", "character",
                                         "pose",   "variable", "sound",   "project", "select",
                                         "color",  "angle",    "key",     "note",    "block"};
    BlockTables tables;
    int32_t id = 0;
    for (const Category& category : categories) {
        tables.categoryNames[id] = category.name;
        tables.categoryIds[category.name] = id;
        tables.categoryColors[id] = category.color;
        ++id;
    }
    id = 0;
    for (const char* name : inputs) {
        tables.inputNames[id] = name;
        tables.inputIds[name] = id;
        ++id;
    }
    return tables;
}

BlockTables& blockTables() {
    static BlockTables tables = makeBlockTables();
    return tables;
}

// The entry under the key, added with the default value when absent.
template <typename Map>
typename Map::mapped_type lookupOrAdd(Map& table, const typename Map::key_type& key,
                                      const typename Map::mapped_type& missing) {
    // emplace leaves an existing entry alone and otherwise inserts the default, so both cases end
    // at a valid entry. Only the one map is touched: asking for the name of group 12 stores 12
    // with an empty name but adds nothing to the name-to-id map.
    return table.emplace(key, missing).first->second;
}

}  // namespace

const std::map<int32_t, std::string>& blockCategoryNames() { return blockTables().categoryNames; }
const std::map<std::string, int32_t>& blockCategoryIds() { return blockTables().categoryIds; }
const std::map<int32_t, engine::Color3B>& blockCategoryColors() { return blockTables().categoryColors; }
const std::map<int32_t, std::string>& inputTypeNames() { return blockTables().inputNames; }
const std::map<std::string, int32_t>& inputTypeIds() { return blockTables().inputIds; }

std::string blockGroupName(int32_t group) {
    return lookupOrAdd(blockTables().categoryNames, group, std::string());
}

int32_t blockGroupByName(const std::string& name) {
    return lookupOrAdd(blockTables().categoryIds, name, 0);
}

engine::Color3B blockGroupColor(int32_t group) {
    return lookupOrAdd(blockTables().categoryColors, group, engine::Color3B(0, 0, 0));
}

std::string inputTypeName(int32_t inputType) {
    return lookupOrAdd(blockTables().inputNames, inputType, std::string());
}

int32_t inputTypeByName(const std::string& name) {
    return lookupOrAdd(blockTables().inputIds, name, 0);
}

std::string hideLevelLabel(int32_t hideLevel) {
    switch (hideLevel) {
        case 0: return translate("Student");
        case 1: return translate("Teacher");
        case 2: return translate("Developer");
        default: return translate("Hide");
    }
}

void resetBlockTables() {
    // Assigns into the existing instance, so map references from the accessors stay valid, but
    // iterators and references to single entries do not.
    blockTables() = makeBlockTables();
}
