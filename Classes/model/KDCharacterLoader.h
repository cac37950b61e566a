// KDCharacterLoader: turns the character records of a project document into characters, in the order
// the records need: attributes, library blocks, block limits, programs, poses, sounds, palette list and
// instances. The stage's record is the document's "background", each sprite's an element of its
// "characters". Used by the program editor's loader; main thread only.
#pragma once
#include <string>

#include <nlohmann/json_fwd.hpp>

class KDCharacter;
class KDStage;

class KDCharacterLoader {
public:
    // A sprite with the library's blocks merged in, its instances standing on the stage; autoreleased.
    // Null when the record is no object or its "attributes" has no text "id". Files lie below the
    // project folder ("characters/", "sounds/").
    static KDCharacter* readSprite(const nlohmann::json& record, const KDCharacter* library,
                                   const std::string& projectFolder, KDStage* stage);
    // The stage (id 1, the translated "Backdrop"): at least one backdrop pose (the record's own "id", or
    // 10000001) and exactly one instance, the first record that yields one or a default instance;
    // autoreleased. Files lie below "backgrounds/" and "sounds/".
    static KDCharacter* readStage(const nlohmann::json& record, const KDCharacter* library,
                                  const std::string& projectFolder, KDStage* stage);
};
