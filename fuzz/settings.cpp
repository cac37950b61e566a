// The settings files on any text: the application's "settings.json", the overrides "my-settings.json" and
// the content catalogue "contents.json" as a fresh Settings reads them, then a user's "settings.json".
// A user's file written after reading writes the same bytes once read again.
#include "foundation/KDAppContext.h"
#include "foundation/KDFileUtils.h"
#include "foundation/KDObject.h"
#include "foundation/Settings.h"
#include "fuzz/FuzzSupport.h"
#include "services/KDUser.h"

namespace {

std::string userFileAfterRoundTrip() {
    auto* user = new KDUser("");
    user->loadSettings();
    fuzz_support::require(user->saveSettings());
    user->release();
    return KDFileUtils::getStringFromFile(KDAppContext::get().userDataDirectory + "/settings.json");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static KDAppContext* context = [] {
        auto* installed = new KDAppContext();
        KDAppContext::install(installed);
        installed->setUserDataDirectory(fuzz_support::scratchFolder() + "/user");
        return installed;
    }();
    const std::string text = fuzz_support::text(data, size);
    const std::string documents = fuzz_support::scratchFolder() + "/documents";
    for (const char* name : {"settings.json", "my-settings.json", "contents.json"}) {
        fuzz_support::writeFile(documents + "/" + name, text);
        fuzz_support::writeFile(documents + "/" + name + ".lock", "");   // no shipped copy over it
    }
    Settings::destroyInstance();
    Settings::setDocumentsDirectory(documents);
    Settings::getInstance();

    fuzz_support::writeFile(context->userDataDirectory + "/settings.json", text);
    const std::string written = userFileAfterRoundTrip();
    fuzz_support::require(userFileAfterRoundTrip() == written, "a written user file writes the same bytes");
    Settings::destroyInstance();
    KDObject::drainAutoreleasePool();
    return 0;
}
