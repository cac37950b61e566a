// The login reply on any bytes, as the sign-in takes it: ids and tokens into the user's settings file,
// notices into the user's store, parental control, server values, the classroom and the user's
// projects. A reply to a successful sign-in (the first byte even) and a refusal (odd) both. The user's
// settings file, once written, reads back as it was written.
#include "foundation/KDFileUtils.h"
#include "fuzz/FuzzReplies.h"
#include "services/KDHttpRequest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    KDUser* user = fuzz_support::replyContext().user;
    const int32_t status = size > 0 && (data[0] & 1) ? 400 : 200;
    const std::string body = fuzz_support::text(data, size);
    user->onSignInResponse(Settings::getInstance()->apiBaseUrl, "u-1",
                           fuzz_support::apiReply(KDHttpRequest::POST, 0, status, body));
    fuzz_support::require(user->maxUploadMbytes >= 1 && user->maxUploadMbytes <= 1024, "the upload limit is in range");
    fuzz_support::require(user->remixShareThreshold >= 0 && user->remixShareThreshold < 1e308,
                          "the remix threshold is a finite number");
    const std::string file = user->getSettingsPath();
    if (user->saveSettings()) {
        const std::string written = KDFileUtils::getStringFromFile(file);
        fuzz_support::require(user->loadSettings() && user->saveSettings() &&
                                  KDFileUtils::getStringFromFile(file) == written,
                              "a written settings file reads back as it was");
    }
    fuzz_support::endInput();
    return 0;
}
