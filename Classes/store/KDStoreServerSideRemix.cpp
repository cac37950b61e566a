// The server side's remix count: the server is told that a work was remixed and answers with the
// work's new remix count, which the works reply handling writes to the record and its list entry.
#include "store/KDStoreServerSide.h"

#include "foundation/KDUrl.h"
#include "foundation/Settings.h"
#include "services/KDHttpRequest.h"
#include "store/KDProjectRef.h"

bool KDStoreServerSide::countRemix(KDProjectRef* project, ShareCompletion callback) {
    if (!hasSharingPermission()) {
        if (callback) callback(NotSignedIn, std::string(), project);
        return false;
    }
    KDHttpRequest* request =
        project == nullptr ? nullptr
                           : KDHttpRequest::create(KDHttpRequest::POST,
                                                   Settings::getInstance()->apiBaseUrl + "/api/v1/works/remix/" +
                                                       urlEncodePathSegment(std::to_string(project->id)));
    if (request == nullptr) {
        if (callback) callback(Error, std::string(), project);
        return false;
    }
    const uint64_t generation = remixCallback.replace(std::move(callback), Canceled, std::string(), nullptr);
    sendWorksRequest(request, project, RemixCountTag, generation);
    return true;
}
