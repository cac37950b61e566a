// The statistics refresh of the own works list: after a load from the server, the views, likes, remixes
// and review states of the shared works are asked for, shown on their cards and stored.
#include <nlohmann/json.hpp>

#include "foundation/KDJson.h"
#include "foundation/KDLog.h"
#include "foundation/KDNumberUtils.h"
#include "foundation/KDTimeUtils.h"
#include "home/HomeProjectSelectorMine.h"
#include "services/KDSession.h"
#include "services/KDUser.h"
#include "store/KDProjectDatabase.h"
#include "store/KDProjectManager.h"
#include "store/KDProjectRef.h"

namespace {

// The text under the key, or null when it is missing or no text.
const std::string* textOf(const nlohmann::json& entry, const char* key) {
    auto found = entry.find(key);
    return found != entry.end() && found->is_string() ? &found->get_ref<const std::string&>() : nullptr;
}

int32_t numberOr(const nlohmann::json& entry, const char* key, int32_t missing) {
    const std::string* text = textOf(entry, key);
    return text ? toInt(*text) : missing;
}

// One entry of the reply applied to its record: the counters and review state as the server has them now
// (a key it leaves out resets them), the shared id and the token only when it names them.
void applyEntry(KDProjectRef* project, const nlohmann::json& entry) {
    project->view = numberOr(entry, "view", 0);
    project->like = numberOr(entry, "like", 0);
    const std::string* liked = textOf(entry, "liked");
    project->liked = liked && *liked != "0";
    project->remix = numberOr(entry, "remix", 0);
    if (const std::string* shared = textOf(entry, "sharedProjectId")) project->sharedProjectId = toInt(*shared);
    project->reviewStatus = numberOr(entry, "review_status", -1);
    // Withdrawn from sharing.
    if (project->reviewStatus == 5) project->sharedProjectId = 0;
    project->reviewReason = numberOr(entry, "review_reason", -1);
    if (project->reviewReason == 6) project->disableShare = true;
    if (const std::string* token = textOf(entry, "project_token")) project->projectToken = *token;
    if (project->reviewStatus == -1 || project->reviewStatus == 5) project->contestBarcode.clear();
}

}  // namespace

void HomeProjectSelectorMine::refreshStatistics() {
    if (!projectManager) {
        HomeProjectSelector::finishLoading();
        return;
    }
    const uint64_t serial = serialNumber();
    const int64_t started = currentTimeMillis();
    projectManager->getAnalysis([this, serial, started](KDProjectManager::Result, const std::string& body) {
        if (!isAlive(serial)) return;
        KDLog("onLoadedSelectors: getAnalysis took %lld msec", static_cast<long long>(currentTimeMillis() - started));
        if (stopped) {
            // A stopped list only takes its busy indicator down.
            hideBusy();
            return;
        }
        if (body.empty()) {
            KDLog("onLoadedSelectors: not modified");
            HomeProjectSelector::finishLoading();
            return;
        }
        const int64_t storing = currentTimeMillis();
        const std::vector<KDProjectRef*> updated = applyStatistics(body);
        if (!updated.empty()) projectManager->updateProjects(updated);
        HomeProjectSelector::finishLoading();
        KDLog("onLoadedSelectors: updateProjects took %lld msec", static_cast<long long>(currentTimeMillis() - storing));
    });
}

std::vector<KDProjectRef*> HomeProjectSelectorMine::applyStatistics(const std::string& body) {
    std::vector<KDProjectRef*> updated;
    const nlohmann::json reply = parseJson(body);
    const nlohmann::json& entries = KDProjectDatabase::getProjectsArray(reply);
    KDLog("onLoadedSelectors: getProjectsArray size=%d", static_cast<int>(entries.size()));
    if (reply.is_object()) {
        KDUser* user = KDSession::get().getCurrentUser();
        const std::string* lastUpdated = textOf(reply, "last_updated");
        if (user && lastUpdated) user->setAnalysisLastUpdated(*lastUpdated);
    }
    for (const nlohmann::json& entry : entries) {
        if (!entry.is_object()) continue;
        const std::string* idText = textOf(entry, "id");
        if (!idText) continue;
        auto target = analysisTargets.find(toInt(*idText));
        if (target == analysisTargets.end()) continue;
        applyEntry(target->second, entry);
        refreshProjectCell(target->second);
        updated.push_back(target->second);
    }
    return updated;
}
