// A works list reply on any bytes, as the shared works' download takes it: written where the list goes,
// put in place only as a list document, mirrored into the databases, and the archives of its entries
// asked for (offline here, so each such request fails as a download does). The list in place is always
// a list document.
#include <nlohmann/json.hpp>

#include "foundation/KDFileUtils.h"
#include "foundation/KDGlobals.h"
#include "foundation/KDPathUtils.h"
#include "fuzz/FuzzStore.h"
#include "store/KDProjectDatabase.h"
#include "store/KDProjectPaths.h"
#include "store/KDStoreServerSide.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    KDProjectManager* manager = fuzz_support::projectManager();
    const std::string list = manager->getListPath(worksKind);
    const std::string body = fuzz_support::text(data, size);
    fuzz_support::writeFile(list + ".tmp", body);
    KDHttpResponse* response = fuzz_support::apiReply(KDHttpRequest::GET, KDStoreServerSide::WorksListTag, 200, body);
    response->request->setDownloadPath(list + ".tmp");
    manager->serverSide().onHttpResponse(response);
    fuzz_support::endInput();

    if (KDFileUtils::isFileExist(list)) {
        nlohmann::json read;
        fuzz_support::require(KDProjectDatabase::readListFile(list, read) == KDProjectDatabase::ListFile::Read &&
                                  KDProjectDatabase::isListDocument(read),
                              "the list in place is a list document");
    }
    // The works' folders the entries named go with the input.
    KDFileUtils::removePath(directoryOf(KDProjectPaths::getProjectDirectory(30000001, worksKind)));
    KDFileUtils::removePath(list);
    return 0;
}
