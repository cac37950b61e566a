// KDProjectArchiveFiles: which files of a project folder go into an archive when the project leaves the
// computer (shared, submitted, exported, measured): the documents and thumbnail, the backdrops, pose
// images and sounds, and the saved pictures and films, with the library images and sounds the documents
// name either left out or copied into the folder first. No state; used by the project manager's exports
// and the store's server side, on whichever thread packs the archive.
#pragma once
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

class KDProjectArchiveFiles {
public:
    // Adds the decimal "id" of every record of the array that has both an "id" and a "resource" text.
    static void collectResourceIds(const nlohmann::json& records, std::set<int32_t>& ids);
    // The same for the character's "images" and "sounds".
    static void collectCharacterResourceIds(const nlohmann::json& character, std::set<int32_t>& imageIds,
                                            std::set<int32_t>& soundIds);
    // The library images and sounds the document names: the stage's backdrops and sounds, every
    // character's images and sounds. False (logged, the sets as they were) when the document is missing,
    // empty, no object or has no "characters" array.
    static bool collectProjectResourceIds(const std::string& documentPath, std::set<int32_t>& backdropIds,
                                          std::set<int32_t>& imageIds, std::set<int32_t>& soundIds);
    // Appends to `files` the paths, relative to the project folder (given without a trailing "/"), of what
    // an archive of the project holds: the documents and thumbnail, then (unless documentsOnly) each
    // backdrop once, the character images and the sounds whose ids are not in the sets, and the saved
    // pictures and films. Library images and sounds without a local copy are copied from "custom/" first;
    // a resource name that is not a plain relative name below it (no "..", leading "/", "\" or ":") is
    // refused and logged, and the copy is not made.
    static void copyProjectResources(const std::string& projectFolder, const std::set<int32_t>& backdropIds,
                                     const std::set<int32_t>& imageIds, const std::set<int32_t>& soundIds,
                                     std::vector<std::string>& files, bool documentsOnly);
};
