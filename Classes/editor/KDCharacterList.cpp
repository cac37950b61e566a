/*
 * Keeps the characters of the open project in vectors and the backup document's programs in a map
 * by sprite id. A reference is taken once, on entry to allCharacters, passes to removedCharacters
 * on deletion and is released in the destructor; items, selected and pressedCharacter are plain
 * pointers that rely on it. loadBackup fills the map that findBackup reads.
 */
#include "editor/KDCharacterList.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "foundation/KDFileUtils.h"
#include "foundation/KDJson.h"
#include "foundation/KDLog.h"
#include "model/KDCharacter.h"
#include "model/KDRecordRules.h"

KDCharacterList::KDCharacterList() = default;

KDCharacterList::~KDCharacterList() {
    for (KDCharacter* character : allCharacters) character->release();
    for (KDCharacter* character : removedCharacters) character->release();
}

void KDCharacterList::addCharacter(KDCharacter* character, bool visible) {
    character->retain();
    allCharacters.push_back(character);
    if (!visible) return;
    items.push_back(character);
    // The stage gives way to the first visible sprite added after it; a selected sprite is kept.
    if (!selected || selected->isStage) selectCharacter(character);
}

void KDCharacterList::removeCharacter(KDCharacter* character) {
    auto known = std::find(allCharacters.begin(), allCharacters.end(), character);
    if (known == allCharacters.end()) return;
    allCharacters.erase(known);
    items.erase(std::remove(items.begin(), items.end(), character), items.end());
    removedCharacters.push_back(character);   // keeps the reference allCharacters had
    if (selected == character) selected = nullptr;
    if (pressedCharacter == character) pressedCharacter = nullptr;
}

void KDCharacterList::selectCharacter(KDCharacter* character) { selected = character; }

int32_t KDCharacterList::nextSpriteId() const {
    // Both lists are searched: if the sprite with the highest id, say 40, is deleted, the next id
    // is still 41 and not 40 again.
    int32_t highest = 0;
    for (const auto* list : {&allCharacters, &removedCharacters}) {
        for (KDCharacter* character : *list) highest = std::max(highest, character->getId());
    }
    return std::max(KDCharacter::kFirstSpriteId, highest + 1);
}

std::vector<KDCharacter*> KDCharacterList::shownSprites() const {
    std::vector<KDCharacter*> sprites;
    for (KDCharacter* character : items) {
        if (!character->isStage) sprites.push_back(character);
    }
    return sprites;
}

bool KDCharacterList::loadBackup(const std::string& path) {
    backups.clear();
    if (!KDFileUtils::isFileExist(path)) {
        KDLog("backupProgram not found");
        return false;
    }
    std::string text = KDFileUtils::getStringFromFile(path);
    if (text.empty()) {
        KDLog("backupProgram is empty");
        return false;
    }
    nlohmann::json document = parseJson(text);
    if (document.is_null()) {
        KDLog("backupProgram is null");
        return false;
    }
    auto characters = document.is_object() ? document.find("characters") : document.end();
    // The object test stands first, so the iterator is dereferenced only when it points to a real
    // member.
    if (!document.is_object() || characters == document.end() || !characters->is_array()) {
        KDLog("backupProgram has no character");
        return false;
    }
    for (const nlohmann::json& element : *characters) {
        if (!element.is_object()) continue;
        auto attributes = element.find("attributes");
        if (attributes == element.end()) continue;
        const std::string* id = recordText(*attributes, "id");
        if (!id) continue;
        auto programs = element.find("programs");
        // An element without "programs" is stored as a JSON null, so findBackup then gives a
        // non-null pointer and callers must test for an array. A later element with the same id
        // replaces the earlier one.
        backups[recordInteger(*id)] =
            std::make_unique<nlohmann::json>(programs == element.end() ? nlohmann::json() : *programs);
    }
    return true;
}

const nlohmann::json* KDCharacterList::findBackup(int32_t id) const {
    // The pointer stays valid until the next loadBackup, which clears the map.
    auto found = backups.find(id);
    return found == backups.end() ? nullptr : found->second.get();
}
