/*
 * Works out which files of a project folder go into its archive. collectProjectResourceIds reads
 * the project document and gathers the ids of backdrops, images and sounds whose records name a
 * library resource; copyProjectResources takes these sets, passes over their ids and lists the
 * other files by path. A listed pose or sound without a file of its own first gets its library
 * resource copied into the project. Collecting has to come first, because with empty sets no id is
 * passed over.
 */
#include "store/KDProjectArchiveFiles.h"

#include <algorithm>
#include <cctype>

#include <nlohmann/json.hpp>

#include "foundation/KDFileUtils.h"
#include "foundation/KDGlobals.h"
#include "foundation/KDJson.h"
#include "foundation/KDLog.h"
#include "foundation/KDNumberUtils.h"
#include "foundation/KDPathUtils.h"
#include "model/KDCustomResource.h"
#include "model/KDPoseImage.h"
#include "model/KDSound.h"
#include "store/KDProjectPaths.h"
#include "store/KDProjectRef.h"

namespace {

// all_of is true for an empty text, hence the separate check. The unsigned char parameter matters
// because isdigit is undefined for negative values.
bool isAllDigits(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

// A library resource name that may be copied from "custom/" into an archive: a name that stays below it
// and has no ":" anywhere, which other systems read as a drive or a stream.
bool isPlainResourceName(const std::string& name) {
    return isCustomResourceName(name) && name.find(':') == std::string::npos;
}

// The "resource" text of a pose's or sound's JSON file ("" without one).
std::string resourceNameIn(const std::string& jsonPath) {
    const nlohmann::json object = parseJson(KDFileUtils::getStringFromFile(jsonPath));
    if (!object.is_object()) return "";
    auto found = object.find("resource");
    return found != object.end() && found->is_string() ? found->get<std::string>() : "";
}

// False means "not refused", which includes an empty name, so a caller that builds a path from the
// name must check for empty itself.
bool refusesResource(const std::string& name, const std::string& owner) {
    if (name.empty() || isPlainResourceName(name)) return false;
    KDLog("KDProjectArchiveFiles::copyProjectResources: %s names the resource %s outside the library; not copied",
          owner.c_str(), name.c_str());
    return true;
}

// A library image of the pose copied into its own file when it has none.
void materialise(KDPoseImage* pose) {
    // An image the pose already has is never overwritten by the library one.
    if (KDFileUtils::isFileExist(pose->getOwnImagePath())) return;
    if (refusesResource(resourceNameIn(pose->getJsonPath()), pose->getJsonPath())) return;
    pose->copyResourceToImage();
}

}  // namespace

// Adds to the set without clearing it. Both fields must be strings: {"id":"12","resource":"a"}
// adds 12, while a numeric id or a record without a resource adds nothing.
void KDProjectArchiveFiles::collectResourceIds(const nlohmann::json& records, std::set<int32_t>& ids) {
    if (!records.is_array()) return;
    for (const nlohmann::json& record : records) {
        if (!record.is_object()) continue;
        auto id = record.find("id");
        auto resource = record.find("resource");
        if (id != record.end() && id->is_string() && resource != record.end() && resource->is_string()) {
            ids.insert(toInt(id->get<std::string>()));
        }
    }
}

void KDProjectArchiveFiles::collectCharacterResourceIds(const nlohmann::json& character, std::set<int32_t>& imageIds,
                                                   std::set<int32_t>& soundIds) {
    if (!character.is_object()) return;
    auto images = character.find("images");
    if (images != character.end()) collectResourceIds(*images, imageIds);
    auto sounds = character.find("sounds");
    if (sounds != character.end()) collectResourceIds(*sounds, soundIds);
}

// The sets are touched only after every check has passed, so a false return leaves them as they
// were. The characters array is required but may be empty; the background is optional.
bool KDProjectArchiveFiles::collectProjectResourceIds(const std::string& documentPath, std::set<int32_t>& backdropIds,
                                                 std::set<int32_t>& imageIds, std::set<int32_t>& soundIds) {
    std::string text;
    if (!KDFileUtils::readFile(documentPath, text)) {
        KDLog("project not found");
        return false;
    }
    if (text.empty()) {
        KDLog("project is empty");
        return false;
    }
    const nlohmann::json document = parseJson(text);
    if (!document.is_object()) {
        KDLog("project is null");
        return false;
    }
    auto characters = document.find("characters");
    if (characters == document.end() || !characters->is_array()) {
        KDLog("project has no character");
        return false;
    }
    auto stage = document.find("background");
    // Stage images get their own set because backdrops and character images lie in different
    // directories, so an id in one says nothing about the other. Sounds of stage and characters
    // share one set.
    if (stage != document.end()) collectCharacterResourceIds(*stage, backdropIds, soundIds);
    for (const nlohmann::json& character : *characters) collectCharacterResourceIds(character, imageIds, soundIds);
    return true;
}

void KDProjectArchiveFiles::copyProjectResources(const std::string& projectFolder, const std::set<int32_t>& backdropIds,
                                            const std::set<int32_t>& imageIds, const std::set<int32_t>& soundIds,
                                            std::vector<std::string>& files, bool documentsOnly) {
    // Passing "." as the project folder makes these paths relative. They are listed without
    // checking that the files exist.
    files.push_back(KDProjectPaths::getProjectJsonPath("."));
    files.push_back(KDProjectPaths::getLocalizedProjectJsonPath(".", KDProjectRef::applicationLanguageCode()));
    files.push_back(KDProjectPaths::getThumbnailPath("."));
    if (documentsOnly) return;
    const std::string prefix = projectFolder + "/";
    auto relative = [&prefix](const std::string& path) {
        // With the folder "/p/7", "/p/7/sounds/3" becomes "sounds/3". A path outside the folder is
        // returned unchanged.
        return path.compare(0, prefix.size(), prefix) == 0 ? path.substr(prefix.size()) : path;
    };

    const std::string backgrounds = KDProjectPaths::getBackgroundsDirectory(projectFolder);
    std::set<int32_t> handled;
    for (const std::string& name : KDFileUtils::listDirectory(backgrounds)) {
        // A backdrop may show up as an image, a JSON file or both, so 12.png and 12.json each lead
        // to id 12. Names that are not a plain number are skipped.
        std::string stem = fileNameOf(name, ".png");
        if (!isAllDigits(stem)) stem = fileNameOf(name, ".json");
        if (!isAllDigits(stem)) continue;
        const int32_t id = toInt(stem);
        // The handled set keeps a backdrop with both files from being listed twice.
        if (id <= 0 || backdropIds.count(id) || handled.count(id)) continue;
        KDPoseImage* backdrop = KDPoseImage::createBackdrop(backgrounds, id, "dummy", false);
        if (backdrop == nullptr) continue;
        materialise(backdrop);
        files.push_back(relative(backdrop->getOwnImagePath()));
        handled.insert(id);
        // Released last, since the path above is still read from the object.
        backdrop->release();
    }

    const std::string characters = KDProjectPaths::getCharactersDirectory(projectFolder);
    for (const std::string& name : KDFileUtils::listDirectory(characters)) {
        const int32_t id = toInt(name);
        if (id < 1 || imageIds.count(id)) continue;
        // The name is appended without a separator, so the directory path must end in one. The
        // same holds for the sounds below.
        KDPoseImage* pose = KDPoseImage::create(characters + name, id, "dummy", false);
        if (pose == nullptr) continue;
        materialise(pose);
        files.push_back(relative(pose->getOwnImagePath()));
        pose->release();
    }

    const std::string sounds = KDProjectPaths::getSoundsDirectory(projectFolder);
    for (const std::string& name : KDFileUtils::listDirectory(sounds)) {
        const int32_t id = toInt(name);
        if (id < 1 || soundIds.count(id)) continue;
        KDSound* sound = KDSound::create(sounds + name, id, "dummy", false);
        if (sound == nullptr) continue;
        // A recorded voice file wins; the library resource is looked up only when there is none.
        if (!KDFileUtils::isFileExist(sound->getVoicePath())) {
            const std::string resource = resourceNameIn(sound->getJsonPath());
            if (!resource.empty() && !refusesResource(resource, sound->getJsonPath())) {
                KDFileUtils::copyResourceTree(customFolder + resource, sound->getVoicePath());
            }
        }
        // Asked for after the copy, when the voice file may have just been created. Unlike poses,
        // sounds also list their JSON file.
        files.push_back(relative(sound->getPlayablePath()));
        files.push_back(relative(sound->getJsonPath()));
        sound->release();
    }

    const std::string saved = KDProjectPaths::getSaveDataDirectory(projectFolder);
    for (const std::string& name : KDFileUtils::listDirectory(saved)) {
        std::string extension = fileExtensionOf(name);
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        // Only the extension is lowercased for the comparison: "Photo.JPG" matches ".jpg" and is
        // listed as "./savedata/Photo.JPG", its spelling on disk.
        if (extension == ".png" || extension == ".jpg" || extension == ".jpeg" || extension == ".mp4" ||
            extension == ".mov") {
            files.push_back("./savedata/" + name);
        }
    }
}
