// The share button of the own works' cards: a shared work is offered to be unshared; a work not shared
// goes to the share dialog, a Student's only once it is ready to be seen by others (a title of its own,
// programs that do something, changed from its source, the rules learnt), else the first thing missing
// is told as a hint.
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "foundation/I18N.h"
#include "foundation/KDFileUtils.h"
#include "foundation/KDJson.h"
#include "foundation/KDNumberUtils.h"
#include "foundation/Settings.h"
#include "home/HomeProjectSelectorMine.h"
#include "services/KDSession.h"
#include "services/KDUser.h"
#include "store/KDProjectDatabase.h"
#include "store/KDProjectManager.h"
#include "store/KDProjectPaths.h"
#include "store/KDProjectRef.h"
#include "store/KDShareMeasures.h"

namespace {

constexpr int32_t kRulesLessonId = 10000002;
constexpr int32_t kLastContentId = 19999999;
constexpr int32_t kManyPrograms = 10;
const std::set<std::string> trivialCalls{"playSound", "dialog", "say", "sleep", "rest"};

// The work's document as parseJson reads it; null when there is none.
nlohmann::json readDocument(KDProjectRef* project, bool& exists) {
    const std::string folder = KDProjectPaths::getProjectDirectory(project->id, project->getSelectorName());
    const std::string path = folder.empty() ? std::string() : KDProjectPaths::findProjectJsonPath(folder);
    exists = !path.empty() && KDFileUtils::isFileExist(path);
    return exists ? parseJson(KDFileUtils::getStringFromFile(path)) : nlohmann::json();
}

// Whether the document has a background object and an array of characters.
bool hasSprites(const nlohmann::json& document) {
    return document.is_object() && document.contains("background") && document["background"].is_object() &&
           document.contains("characters") && document["characters"].is_array();
}

int32_t countRunnablePrograms(const nlohmann::json& document) {
    if (!hasSprites(document)) return 0;
    int32_t count = KDShareMeasures::countRunnablePrograms(document["background"]);
    for (const nlohmann::json& character : document["characters"]) count += KDShareMeasures::countRunnablePrograms(character);
    return count;
}

}  // namespace

HomeProjectSelectorMine::ShareCheck HomeProjectSelectorMine::checkShareReadiness(KDProjectRef* project) {
    // A title of its own: not the automatic name, nor its source's name or the remix title made of it.
    const std::string& name = project->getName();
    std::string source;
    if (projectManager && projectManager->projectDatabase && project->originalProjectId != 0) {
        source = projectManager->projectDatabase->findProjectById(project->originalProjectId).name;
    }
    const bool fromContent = project->originalProjectId >= 1 && project->originalProjectId <= kLastContentId;
    const std::string remix = fromContent ? KDProjectManager::makeRemixTitle(source) : std::string();
    if (name == KDProjectManager::makeDefaultProjectName(project->id) || name == source || name == remix) {
        return CHANGE_TITLE;
    }

    if (project->runnableProgramCount == 0) {
        bool exists = false;
        project->runnableProgramCount = countRunnablePrograms(readDocument(project, exists));
    }
    if (project->runnableProgramCount == 0) return RUN_A_SPRITE;

    // The remaining checks hold in the program's own app space only.
    KDUser* user = KDSession::get().getCurrentUser();
    if (!user || user->getAppId() != Settings::getInstance()->shippedAppId) return SHARE_READY;
    if (project->runnableProgramCount <= kManyPrograms) {
        bool exists = false;
        const nlohmann::json document = readDocument(project, exists);
        if (!exists) return RUN_A_SPRITE;
        if (hasSprites(document)) {
            std::set<std::string> calls;
            KDShareMeasures::collectProgramCalls(document["background"], calls);
            for (const nlohmann::json& character : document["characters"]) {
                KDShareMeasures::collectProgramCalls(character, calls);
            }
            bool doesMore = false;
            for (const std::string& call : calls) doesMore = doesMore || trivialCalls.count(call) == 0;
            if (!doesMore) return RUN_A_SPRITE;
        }
    }
    if (projectManager && projectManager->compareWithOriginal(project) < user->remixShareThreshold) return CHANGE_MORE;
    // A rules lesson that cannot be had cannot be asked for: without it the check passes.
    if (!hasRulesLesson()) return SHARE_READY;
    const std::map<std::string, std::string> rules =
        projectManager ? projectManager->readProjectAttributes(kRulesLessonId) : std::map<std::string, std::string>();
    auto star = rules.find("star");
    if (star == rules.end() || toInt(star->second) == 0) return LEARN_RULES;
    return SHARE_READY;
}

void HomeProjectSelectorMine::onShareButton(KDProjectRef* project) {
    if (!project || stopped) return;
    if (project->sharedProjectId != 0) {
        unshareProject(project);
        return;
    }
    KDUser* user = KDSession::get().getCurrentUser();
    if (user && user->level != 0) {
        shareProject(project);
        return;
    }
    const std::string title = translate("Let's do a little harder!");
    switch (checkShareReadiness(project)) {
    case SHARE_READY:
        shareProject(project);
        break;
    case CHANGE_TITLE:
        showMessage(title, translate("Change the title!"), nullptr);
        break;
    case RUN_A_SPRITE:
        showMessage(title, translate("Run a sprite in the program!"), nullptr);
        break;
    case CHANGE_MORE:
        showMessage(title, translate("Change more from the original program!"), nullptr);
        break;
    case LEARN_RULES:
        showRulesQuestion(nullptr, title, translate("Learn the rules before share!"), project->getSelectorName());
        break;
    }
}
