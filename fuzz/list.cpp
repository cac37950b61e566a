// A project list file on any text, mirrored into the projects database as the project store does.
// A list that was read and rewritten (its malformed entries dropped) syncs again without a change.
#include "foundation/KDFileUtils.h"
#include "fuzz/FuzzSupport.h"
#include "store/KDProjectDatabase.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static KDProjectDatabase* database = KDProjectDatabase::create(fuzz_support::scratchFolder());
    fuzz_support::require(database != nullptr);
    const std::string path = fuzz_support::scratchFolder() + "/mine.json";
    fuzz_support::writeFile(path, fuzz_support::text(data, size));
    if (!database->sync({{"mine", path}})) return 0;
    const std::string synced = KDFileUtils::getStringFromFile(path);
    fuzz_support::require(database->sync({{"mine", path}}), "a synced list syncs again");
    fuzz_support::require(KDFileUtils::getStringFromFile(path) == synced, "a synced list stays as it is");
    database->getProjectsInSelector("mine");
    return 0;
}
