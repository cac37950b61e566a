// The server side's statistics request: what changed on the user's shared works (views, likes, remixes,
// review state, shared id, project token) since the reply that was applied last.
#include "store/KDStoreServerSide.h"

#include "foundation/KDLog.h"
#include "foundation/KDUrl.h"
#include "foundation/Settings.h"
#include "services/KDHttpClient.h"
#include "services/KDHttpRequest.h"
#include "services/KDHttpResponse.h"
#include "services/KDSession.h"
#include "services/KDUser.h"

bool KDStoreServerSide::getAnalysis(MessageCompletion callback) {
    KDUser* user = KDSession::get().getCurrentUser();
    if (!hasSharingPermission() || user == nullptr) {
        if (callback) callback(NotSignedIn, std::string());
        return false;
    }
    std::string since = user->getServerValue("analysisLastUpdated");
    if (since.empty()) since = "0";
    // The server's own text goes back as it came, one query value: a "+", "&" or "#" in it stays its own.
    KDHttpRequest* request = KDHttpRequest::create(
        KDHttpRequest::GET, Settings::getInstance()->apiBaseUrl + "/api/v1/works/mine?last_updated=" + urlEncode(since));
    request->tag = AnalysisTag;
    request->maxBodyBytes = KDHttpRequest::kMaxJsonBodyBytes;
    request->callGeneration = analysisCallback.replace(std::move(callback), Canceled, std::string());
    KDHttpClient::getInstance()->send(request, this);
    return true;
}

void KDStoreServerSide::finishGetAnalysis(KDHttpResponse* response) {
    const int32_t status = response->status;
    const Result result = (status >= 1 && status <= 299) || status == 304 ? Success : ServerError;
    const uint64_t generation = response->request ? response->request->callGeneration : 0;
    if (generation == 0) {
        analysisCallback.complete(result, response->getBodyString());
    } else if (!analysisCallback.completeCall(generation, result, response->getBodyString())) {
        KDLog("KDStoreServerSide: the statistics of an earlier request are dropped");
    }
}
