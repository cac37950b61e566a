// The server side's contest status request: what the server says of a contest before a work is entered
// in it (its description, whether it takes entries, the entrant's stored details).
#include "store/KDStoreServerSide.h"

#include "foundation/I18N.h"
#include "foundation/KDTextUtils.h"
#include "foundation/KDUrl.h"
#include "foundation/Settings.h"
#include "services/KDHttpClient.h"
#include "services/KDHttpRequest.h"
#include "store/KDProjectRef.h"

namespace {

constexpr size_t kBarcodeCharacters = 13;

}  // namespace

bool KDStoreServerSide::isContestBarcode(const std::string& barcode) {
    return utf8Length(barcode) == kBarcodeCharacters;
}

bool KDStoreServerSide::checkContestStatus(KDProjectRef* project, const std::string& barcode,
                                           MessageCompletion callback) {
    auto fail = [&callback](Result result, const std::string& message) {
        if (callback) callback(result, message);
        return false;
    };
    if (!hasSharingPermission()) return fail(NotSignedIn, std::string());
    if (!isContestBarcode(barcode)) return fail(InvalidParameters, translate("Barcode is required."));
    if (project == nullptr) return fail(InvalidParameters, std::string());
    KDHttpRequest* request = KDHttpRequest::create(
        KDHttpRequest::GET, Settings::getInstance()->apiBaseUrl + "/api/v1/contests/" + urlEncodePathSegment(barcode) +
                                "?original_project_id=" + std::to_string(project->id));
    if (request == nullptr) return false;
    request->tag = ContestStatusTag;
    // The reply is read as JSON on the main thread.
    request->maxBodyBytes = KDHttpRequest::kMaxJsonBodyBytes;
    contestStatusCallback.replace(std::move(callback), Canceled, std::string());
    KDHttpClient::getInstance()->send(request, this);
    return true;
}
