// The character record of the project document: its attributes, palette list, block limits, programs,
// poses, sounds and instances, the exported programs and the library character of the include files.
#include <algorithm>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/platform/FileUtils.h"
#include "foundation/KDJson.h"
#include "foundation/KDTimeUtils.h"
#include "model/KDCharacter.h"
#include "model/KDInstance.h"
#include "model/KDMediaRecords.h"
#include "model/KDModelContext.h"
#include "model/KDPoseImage.h"
#include "model/KDRecordRules.h"
#include "model/KDSound.h"

using nlohmann::json;

namespace {

// Ties a record key to the member that holds it, so that reading and writing run over the same
// table. A new geometry value needs only a member and an entry here.
struct GeometryKey {
    const char* key;
    float KDCharacter::EditorGeometry::*field;
};

// The groups of geometry keys that are read only together.
const std::vector<std::vector<GeometryKey>>& geometryGroups() {
    using G = KDCharacter::EditorGeometry;
    static const std::vector<std::vector<GeometryKey>> groups = {
        {{"editorPaletX", &G::paletteX}, {"editorPaletY", &G::paletteY}},
        {{"editorScrollX", &G::scrollX}, {"editorScrollY", &G::scrollY}},
        {{"editorOriginX", &G::originX}, {"editorOriginY", &G::originY}, {"editorWidth", &G::width},
         {"editorHeight", &G::height}},
        {{"editorScale", &G::scale}},
    };
    return groups;
}

// The same pairing for the character's own on/off members.
struct FlagKey {
    const char* key;
    bool KDCharacter::*field;
};

const FlagKey kNumberFlags[] = {
    {"noManualMove", &KDCharacter::noManualMove},
    {"noSpriteFrame", &KDCharacter::noSpriteFrame},
    {"invisibleOnPalet", &KDCharacter::invisibleOnPalet},
    {"manualPose", &KDCharacter::manualPose},
};

// The character's own definitions (not from a library), one per block id, in ascending id.
std::vector<KDBlock*> ownDefinitions(const KDCharacter& character) {
    std::vector<KDBlock*> own;
    for (KDBlock* definition : character.definitions) {
        if (!definition->included) own.push_back(definition);
    }
    // std::unique removes only neighbours, so equal ids have to be brought together first. The
    // stable sort keeps their list order, which makes the earliest definition survive: ids 7, 3, 7
    // become 3, 7 with the first of the two 7s.
    std::stable_sort(own.begin(), own.end(), [](const KDBlock* a, const KDBlock* b) { return a->id < b->id; });
    own.erase(std::unique(own.begin(), own.end(), [](const KDBlock* a, const KDBlock* b) { return a->id == b->id; }),
              own.end());
    return own;
}

json definitionRecords(KDCharacter& character) {
    json records = json::array();
    for (KDBlock* definition : ownDefinitions(character)) {
        json record = definition->toJson(&character, true);
        if (record.is_object()) records.push_back(std::move(record));
    }
    return records;
}

}  // namespace

// ---- attributes

void KDCharacter::readAttributes(const json& attributes) {
    // Values that are absent leave their members as they are, so defaults set before this call
    // survive.
    if (!attributes.is_object()) return;
    if (const std::string* text = recordText(attributes, "tag")) tag = *text;
    for (const auto& group : geometryGroups()) {
        // A group with a missing key is skipped whole: "editorScrollX" without "editorScrollY"
        // changes neither value. The geometry object is created only once some group is complete.
        bool complete = std::all_of(group.begin(), group.end(),
                                    [&](const GeometryKey& each) { return recordText(attributes, each.key); });
        if (!complete) continue;
        if (!editorGeometry) editorGeometry = std::make_unique<EditorGeometry>();
        for (const GeometryKey& each : group) {
            (*editorGeometry).*each.field = recordReal(*recordText(attributes, each.key));
        }
    }
    for (const FlagKey& flag : kNumberFlags) {
        if (const std::string* text = recordText(attributes, flag.key)) this->*flag.field = recordInteger(*text) != 0;
    }
    if (const std::string* text = recordText(attributes, "manualScale")) manualScale = recordInteger(*text);
    if (const std::string* text = recordText(attributes, "enableCallCounts")) enableCallCounts = *text == "1";
    auto pickable = attributes.find("pickableCharacters");
    if (pickable != attributes.end() && pickable->is_array()) {
        pickableCharacters.clear();
        for (const json& element : *pickable) {
            if (element.is_string()) pickableCharacters.push_back(recordInteger(element.get<std::string>()));
        }
    }
    if (const std::string* text = recordText(attributes, "updatedAt")) {
        updatedAt = static_cast<uint64_t>(recordLong(*text));
    }
}

// ---- block lists

void KDCharacter::readPrograms(const json& records, bool fromInclude) {
    // Takes two passes over the same list. All definitions are added first, so a program may call
    // a block whose definition stands further down. The second pass offers every record again,
    // since one "define" record can supply both a definition and its body.
    if (!records.is_array()) return;
    bool student = KDModelContext::get().userIsStudent();
    for (const json& record : records) {
        KDBlock* definition = readDefinition(record);
        if (!definition) continue;
        if (fromInclude) KDBlock::walk(definition, markIncludedDefinitionBlock(true));
        // For a student, a definition with a hide level other than 0 keeps the deletable state it
        // was created with. In the other cases, the character's own definitions become deletable
        // and included ones do not.
        if (definition->hideLevel == 0 || !student) definition->setDeletable(!fromInclude);
        addDefinition(definition, true);
    }
    for (const json& record : records) {
        KDBlock* program = readProgram(record);
        if (!program) continue;
        if (fromInclude) KDBlock::walk(program, markIncludedProgramBlock(true));
        addProgram(program);
    }
}

void KDCharacter::readShowBlocks(const json& list) {
    if (!list.is_array()) return;
    showBlocks.clear();
    for (const json& element : list) {
        if (!element.is_string()) continue;
        // Ids are resolved at once, so this has to run after the programs are read; an id without
        // a definition is dropped from the list.
        if (KDBlock* definition = findDefinition(element.get<std::string>())) showBlocks.push_back(definition);
    }
}

void KDCharacter::readMaxBlocks(const json& limits) {
    if (!limits.is_object()) return;
    // An object replaces the earlier limits completely, even when it is empty; any other value
    // leaves them untouched.
    maxBlocks.clear();
    for (auto entry = limits.begin(); entry != limits.end(); ++entry) {
        if (entry->is_string()) maxBlocks[entry.key()] = recordInteger(entry->get<std::string>());
    }
}

json KDCharacter::maxBlocksToJson() const {
    json limits = json::object();
    // Limits are written as text because readMaxBlocks skips everything that is not a string: 5
    // becomes "5".
    for (const auto& [definitionId, limit] : maxBlocks) limits[definitionId] = std::to_string(limit);
    return limits;
}

// Exports the character's own definitions only, without the programs that stand on their own and
// without library blocks.
json KDCharacter::exportProgramsJson() { return definitionRecords(*this); }

// ---- the record

json& KDCharacter::toJson(json& out, bool omitMissingAssets) {
    // Fills the caller's object in place: keys that are not written here survive, and a value that
    // is no object is replaced by an empty one first.
    if (!out.is_object()) out = json::object();
    bool student = KDModelContext::get().userIsStudent();

    json attributes = json::object();
    attributes["id"] = _id;
    attributes["name"] = hasDefaultName() ? "" : _name;
    if (!tag.empty()) attributes["tag"] = tag;
    if (editorGeometry) {
        for (const auto& group : geometryGroups()) {
            for (const GeometryKey& each : group) attributes[each.key] = recordNumber((*editorGeometry).*each.field);
        }
    }
    for (const FlagKey& flag : kNumberFlags) {
        if (this->*flag.field) attributes[flag.key] = 1;
    }
    attributes["manualScale"] = std::to_string(manualScale);   // absent reads as 1, so 0 is written too
    if (enableCallCounts) attributes["enableCallCounts"] = 1;
    json pickable = json::array();
    for (int32_t characterId : pickableCharacters) {
        // Ids of 0 or below are not written. The others become text, the only form readAttributes
        // accepts in this list.
        if (characterId > 0) pickable.push_back(std::to_string(characterId));
    }
    if (!pickable.empty()) attributes["pickableCharacters"] = std::move(pickable);
    if (student) {
        // The first write for a student without a time stamp also stores the new one in the
        // character, so later writes repeat the same value.
        if (updatedAt == 0) updatedAt = static_cast<uint64_t>(currentTimeSeconds());
        attributes["updatedAt"] = std::to_string(updatedAt);
    }
    out["attributes"] = std::move(attributes);

    json images = json::array();
    for (KDPoseImage* pose : poses) {
        // With omitMissingAssets, a pose whose image does not exist gets no record; the sounds
        // below are filtered by the same rule.
        if (!omitMissingAssets || pose->exists()) images.push_back(poseRecordJson(*this, *pose, student));
    }
    out["images"] = std::move(images);
    json soundRecords = json::array();
    for (KDSound* sound : sounds) {
        if (!omitMissingAssets || sound->hasFile()) soundRecords.push_back(soundRecordJson(*sound, student));
    }
    out["sounds"] = std::move(soundRecords);

    json shown = json::array();
    for (const KDBlock* definition : showBlocks) shown.push_back(definition->getDefinitionId());
    out["showblocks"] = std::move(shown);
    if (!maxBlocks.empty()) out["maxblocks"] = maxBlocksToJson();

    json records = definitionRecords(*this);
    for (KDBlock* top : programs) {
        // Included programs stay out because they come from the library. DEFINE heads stay out as
        // well: the records of the character's own definitions are already in the list.
        if (top->included || top->type == KDBlockType::DEFINE) continue;
        records.push_back(top->toJson(this, false));
    }
    out["programs"] = std::move(records);

    json instanceRecords = json::array();
    for (const KDInstance* instance : instances) instanceRecords.push_back(instance->toJson());
    out["instances"] = std::move(instanceRecords);
    return out;
}

// ---- library sprites

KDCharacter* KDCharacter::createFromIncludes(const std::vector<std::string>& names, const std::string& folder) {
    // Without names there is no library, and the caller gets null.
    if (names.empty()) return nullptr;
    KDCharacter* library = create(kLibraryId, names.front());
    // The files are read in path order into one character. Since readDefinition lets the first
    // definition of an id win in the library, an earlier file takes precedence over a later one. A
    // file whose content is no array adds nothing.
    for (const std::string& path : includeFilePaths(names, folder)) {
        library->readPrograms(parseJson(engine::FileUtils::getInstance()->getStringFromFile(path)), true);
    }
    return library;
}
