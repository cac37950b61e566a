/*
 * Builds a character from its record in steps that depend on one another. Attributes come first
 * and blocks next, by way of a helper shared by sprites and the stage. Poses and sounds follow,
 * then the palette list, which can only name definitions already read, and finally the instances.
 * Missing entries reach the readers as a null JSON value, which they pass over.
 */
#include "model/KDCharacterLoader.h"

#include <nlohmann/json.hpp>

#include "foundation/I18N.h"
#include "foundation/KDGlobals.h"
#include "model/KDCharacter.h"
#include "model/KDInstance.h"
#include "model/KDPoseImage.h"
#include "model/KDRecordRules.h"

using nlohmann::json;

namespace {

constexpr int32_t kDefaultBackdropId = 10000001;

// A missing key gives a reference to one shared null value, so callers need only test the type
// they expect.
const json& entryOf(const json& record, const char* key) {
    static const json absent;
    auto found = record.find(key);
    return found == record.end() ? absent : *found;
}

// The order matters: library definitions must be there for the programs to call or replace, and
// the limits must be known because readProgram counts blocks only when there are some.
void readBlocks(KDCharacter* character, const json& record, const KDCharacter* library) {
    if (library) character->addIncludedBlocks(library);
    character->readMaxBlocks(entryOf(record, "maxblocks"));
    character->readPrograms(entryOf(record, "programs"), false);
}

}  // namespace

KDCharacter* KDCharacterLoader::readSprite(const json& record, const KDCharacter* library,
                                           const std::string& projectFolder, KDStage* stage) {
    if (!record.is_object()) return nullptr;
    const json& attributes = entryOf(record, "attributes");
    const std::string* idText = recordText(attributes, "id");
    if (!idText) return nullptr;
    const std::string* name = recordText(attributes, "name");
    KDCharacter* character = KDCharacter::create(recordInteger(*idText), name ? *name : "");
    character->readAttributes(attributes);
    readBlocks(character, record, library);
    character->readImages(projectFolder + "/characters/", entryOf(record, "images"), false);
    character->readSounds(projectFolder + "/sounds/", entryOf(record, "sounds"));
    character->readShowBlocks(entryOf(record, "showblocks"));
    const json& instances = entryOf(record, "instances");
    if (instances.is_array()) {
        for (const json& element : instances) {
            if (element.is_object()) KDInstance::createWithJson(character, stage, element);
        }
    }
    return character;
}

KDCharacter* KDCharacterLoader::readStage(const json& record, const KDCharacter* library,
                                          const std::string& projectFolder, KDStage* stage) {
    if (!record.is_object()) return nullptr;
    KDCharacter* character = KDCharacter::create(KDCharacter::kStageId, translate("Backdrop", textDomain));
    character->isStage = true;
    // Set before the attributes are read, so that a "manualPose" in the record can still switch it
    // off.
    character->manualPose = true;
    character->readAttributes(entryOf(record, "attributes"));
    readBlocks(character, record, library);
    std::string backgrounds = projectFolder + "/backgrounds/";
    character->readImages(backgrounds, entryOf(record, "images"), true);
    // Tested after readImages, so the substitute backdrop appears only if the record's images gave
    // no pose.
    if (character->poses.empty()) {
        const std::string* idText = recordText(record, "id");
        int32_t poseId = idText ? recordInteger(*idText) : kDefaultBackdropId;
        character->addPose(KDPoseImage::createBackdrop(backgrounds, poseId, "", true));
    }
    character->readSounds(projectFolder + "/sounds/", entryOf(record, "sounds"));
    character->readShowBlocks(entryOf(record, "showblocks"));
    const json& instances = entryOf(record, "instances");
    if (instances.is_array()) {
        for (const json& element : instances) {
            // An element that gives no instance does not end the search; the loop stops at the
            // first success.
            if (element.is_object() && KDInstance::createWithJson(character, stage, element)) break;
        }
    }
    if (character->instances.empty()) KDInstance::create(character, stage);
    return character;
}
