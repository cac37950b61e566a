// The assignments reply on any bytes, as the assignments list takes it: the complete course works kept,
// the shared works among them asked for (offline here, so the completion says they were not fetched).
// A kept assignment names a submission page only by a web address.
#include "foundation/KDUrl.h"
#include "fuzz/FuzzReplies.h"
#include "services/KDHttpRequest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    KDUser* user = fuzz_support::replyContext().user;
    int completions = 0;
    user->fetchAssignments([&completions](bool, const std::string&) { ++completions; });
    user->onAssignmentsResponse(
        fuzz_support::apiReply(KDHttpRequest::GET, 0, 200, fuzz_support::text(data, size)));
    fuzz_support::endInput();
    fuzz_support::require(completions == 1, "the fetch completes once");
    for (const KDUser::Assignment& assignment : user->assignments) {
        fuzz_support::require(assignment.submissionUrl.empty() || isWebAddress(assignment.submissionUrl),
                              "a submission page is a web address");
    }
    return 0;
}
