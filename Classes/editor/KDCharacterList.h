// KDCharacterList: the data of the coding screen's sprite list: the characters shown in it (the stage's
// first, then the sprites), every character of the project including those not shown, the sprites
// deleted while the project is open, the selection, and the programs of each sprite in the project's
// backup document. New sprite ids follow the highest id ever used in the open project, deleted sprites
// included, so an id never names two sprites. The program editor owns it; main thread only.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

class KDCharacter;

class KDCharacterList {
public:
    KDCharacterList();
    ~KDCharacterList();
    KDCharacterList(const KDCharacterList&) = delete;
    KDCharacterList& operator=(const KDCharacterList&) = delete;

    // Appends the character (retained) to every character; a visible one also to the shown items. The
    // first item shown while nothing (or the stage) is selected becomes the selection.
    void addCharacter(KDCharacter* character, bool visible);
    // Takes the sprite out of the list; it stays known (retained) among the removed ones.
    void removeCharacter(KDCharacter* character);
    void selectCharacter(KDCharacter* character);
    // The larger of the first sprite id and one above the highest id known, removed sprites included.
    int32_t nextSpriteId() const;
    // The characters shown, stage excluded, whose programs count for the run checks.
    std::vector<KDCharacter*> shownSprites() const;
    // Reads the backup document's "programs" per sprite id; false (and `backups` empty) when it is
    // missing, empty, not JSON or has no "characters" array, with the reason logged.
    bool loadBackup(const std::string& path);
    // The backup's programs of the sprite; null when there are none.
    const nlohmann::json* findBackup(int32_t id) const;

    std::vector<KDCharacter*> items;               // shown, in display order
    std::vector<KDCharacter*> allCharacters;       // retained
    std::vector<KDCharacter*> removedCharacters;   // retained
    KDCharacter* selected = nullptr;
    KDCharacter* pressedCharacter = nullptr;

private:
    std::map<int32_t, std::unique_ptr<nlohmann::json>> backups;
};
