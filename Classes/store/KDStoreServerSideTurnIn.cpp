// The server side's classroom turn-in: the project packed into the share archive and posted to the
// course work's submission, in two steps when the server offers presigned uploads and the project is
// large. The reply is read with the other works replies (TurnInTag).
#include "store/KDStoreServerSide.h"

#include <string>

#include "foundation/KDUrl.h"
#include "platform/PlatformFunctions.h"
#include "services/KDHttpRequest.h"
#include "services/KDSession.h"
#include "services/KDUser.h"
#include "store/KDProjectRef.h"

bool KDStoreServerSide::turnInAssignment(KDProjectRef* project, MessageCompletion callback) {
    auto fail = [&callback](Result result) {
        if (callback) callback(result, std::string());
        return false;
    };
    KDUser* user = KDSession::get().getCurrentUser();
    if (user == nullptr || !user->signedIn || project == nullptr || !(project->canTurnIn() || project->isReturned())) {
        return fail(NotSignedIn);
    }
    const bool presign = usesPresignedUpload(prepareShareFiles(project));
    const std::string caches = PlatformFunctions::cachesDirectory();
    const std::string archive = caches.empty() ? std::string() : caches + "userdata.zip";
    const Result packed = writeShareArchive(project, archive, presign);
    if (packed != Success) return fail(packed);

    // The ids come from the server: each stays one path segment.
    KDHttpRequest* request = KDHttpRequest::create(
        KDHttpRequest::POST, Settings::getInstance()->apiBaseUrl + "/api/v1/google_classroom_course_works/" +
                                 urlEncodePathSegment(project->assignmentId) + "/turn_in/" +
                                 urlEncodePathSegment(project->submissionId));
    request->addPart({KDHttpPart::FILE, "project", archive});
    request->addPart({KDHttpPart::TEXT, "project_name", project->getName()});
    request->addPart({KDHttpPart::TEXT, "project_id", std::to_string(project->id)});
    if (presign) request->addPart({KDHttpPart::TEXT, "presign", "1"});
    sendWorksRequest(request, project, TurnInTag, turnInCallback.replace(std::move(callback), Canceled, std::string()));
    return true;
}
