// The project manager's lesson upgrade: the palette lists ("showblocks") of a work made from a lesson
// brought to the blocks of a lesson level, the level the user chose recorded in the document's
// attributes, and a document that is missing or does not parse rebuilt from the pictures and sounds of
// the project folder. Main thread; synchronous.
#include "store/KDProjectManager.h"

#include <set>

#include <nlohmann/json.hpp>

#include "foundation/KDFileUtils.h"
#include "foundation/KDJson.h"
#include "foundation/KDLog.h"
#include "foundation/KDNumberUtils.h"
#include "foundation/KDPathUtils.h"
#include "platform/PlatformFunctions.h"
#include "services/KDSession.h"
#include "services/KDUser.h"
#include "store/KDProjectPaths.h"
#include "store/KDProjectRef.h"

namespace {

// The plain starter that "New work" copies, and the origin the store records for a work that names none
// (one found in the works folder without a list entry): a work of this origin was made from no lesson.
constexpr int32_t kStarterOrigin = 10000300;

// Compact, keys in order, through a temporary file and a rename; an empty text never replaces a file.
bool writeDocument(const std::string& path, const nlohmann::json& document) {
    const std::string text = serializeJson(document);
    if (text.empty() || !PlatformFunctions::writeString(path, text)) {
        KDLog("KDProjectManager: cannot write %s", path.c_str());
        return false;
    }
    return true;
}

// The ids the folder's entries name: an entry whose name, less the suffix, is a decimal number (a
// name that is nothing but the suffix names no id).
nlohmann::json idsOfEntries(const std::string& folder, const std::string& suffix) {
    nlohmann::json found = nlohmann::json::array();
    for (const std::string& entry : PlatformFunctions::listDirectory(folder)) {
        const std::string name = fileNameOf(entry, suffix);
        if (!name.empty() && isIntegerText(name)) found.push_back(nlohmann::json{{"id", name}});
    }
    return found;
}

}  // namespace

int KDProjectManager::lessonLevelNow() {
    const int parental = Settings::getInstance()->parentalControl.level;
    if (parental >= 1) return parental;
    const KDUser* user = KDSession::get().getCurrentUser();
    return user ? user->lessonNo : 0;
}

bool KDProjectManager::updateShowBlocks(nlohmann::json& object, int level) {
    if (!object.is_object()) return false;
    auto shown = object.find("showblocks");
    if (shown == object.end() || !shown->is_array()) return false;
    if (level < 0) level = lessonLevelNow();
    const std::vector<std::string> ids = Settings::availableBlockIds(level, 0);
    if (shown->empty() || ids.empty()) return false;
    if (shown->size() == ids.size()) {
        std::set<std::string> present;
        for (const nlohmann::json& element : *shown) {
            if (element.is_string()) present.insert(element.get<std::string>());
        }
        bool all = true;
        for (const std::string& id : ids) all = all && present.count(id) > 0;
        if (all) return false;
    }
    *shown = nlohmann::json(ids);
    return true;
}

bool KDProjectManager::rebuildProjectDocument(const std::string& path, int level) {
    const std::string folder = directoryOf(path);
    const std::string backgrounds = folder + "/backgrounds/";
    const std::string characters = folder + "/characters/";
    const std::string sounds = folder + "/sounds/";

    nlohmann::json attributes = nlohmann::json::object();
    nlohmann::json background = nlohmann::json::object();
    nlohmann::json cast = nlohmann::json::array();
    if (KDFileUtils::isDirectoryExist(backgrounds)) background["images"] = idsOfEntries(backgrounds, ".png");
    if (KDFileUtils::isDirectoryExist(sounds)) background["sounds"] = idsOfEntries(sounds, "");
    if (KDFileUtils::isDirectoryExist(characters)) {
        for (const nlohmann::json& picture : idsOfEntries(characters, "")) {
            cast.push_back(nlohmann::json{{"attributes", picture}, {"images", nlohmann::json::array({picture})}});
        }
    }
    attributes["showblocks"] = nlohmann::json::array({""});
    attributes["cameraEnabled"] = "1";
    attributes["recorderEnabled"] = "1";
    updateShowBlocks(attributes, level);
    const nlohmann::json document{{"attributes", attributes}, {"background", background}, {"characters", cast}};
    return writeDocument(path, document);
}

bool KDProjectManager::upgradeLessonProject(KDProjectRef* project, int level, bool* written) {
    if (written) *written = true;
    if (!project) return false;
    // Opening touches only a work made from a lesson template: a work started from scratch, or of no
    // known origin, keeps the palette chosen for it.
    if (level < 0 && (!project->isFromLesson() || project->originalProjectId == kStarterOrigin)) return true;
    const std::string folder = KDProjectPaths::getProjectDirectory(project->id, project->getSelectorName());
    if (folder.empty()) return false;
    const std::string path = KDProjectPaths::findProjectJsonPath(folder);
    if (!KDFileUtils::isFileExist(path)) {
        const bool rebuilt = rebuildProjectDocument(path, level);
        if (written) *written = rebuilt;
        return rebuilt;
    }
    nlohmann::json document = parseJson(KDFileUtils::getStringFromFile(path));
    if (!document.is_object()) {
        KDLog("project is null");
        const bool rebuilt = rebuildProjectDocument(path, level);
        if (written) *written = rebuilt;
        return rebuilt;
    }

    bool changed = false;
    auto attributes = document.find("attributes");
    if (attributes != document.end() && attributes->is_object()) {
        auto lesson = attributes->find("lesson");
        const bool hasLesson = lesson != attributes->end() && lesson->is_string();
        // On opening, a work that has its own lesson level keeps its document as it is.
        if (level < 0 && hasLesson) return true;
        if (level == 0 && hasLesson) {
            attributes->erase("lesson");
            changed = true;
        }
        if (updateShowBlocks(*attributes, level)) changed = true;
        if (changed && level >= 1) (*attributes)["lesson"] = level;
    }
    auto background = document.find("background");
    if (background != document.end() && background->is_object() && updateShowBlocks(*background, level)) changed = true;
    auto characters = document.find("characters");
    if (characters != document.end() && characters->is_array()) {
        for (nlohmann::json& character : *characters) {
            if (character.is_object() && updateShowBlocks(character, level)) changed = true;
        }
    }
    if (changed) {
        const bool saved = writeDocument(path, document);
        if (written) *written = saved;
    }
    return true;
}
