// Notices of a login reply on any bytes, as the notices store takes them: the reply's "notices" array
// (or the whole value when it is an array or a notice itself), each object saved, then listed and
// counted as the home badge and the notices page do. A notice saved with an id is found by it.
#include <nlohmann/json.hpp>

#include "foundation/KDJson.h"
#include "foundation/KDNumberUtils.h"
#include "fuzz/FuzzSupport.h"
#include "services/KDNoticeManager.h"

namespace {

KDNoticeManager* store() {
    static KDNoticeManager* notices = [] {
        auto* made = new KDNoticeManager();
        fuzz_support::require(made->open(fuzz_support::scratchFolder()), "the store opens");
        return made;
    }();
    return notices;
}

void save(KDNoticeManager* notices, const nlohmann::json& notice) {
    if (!notices->saveNotice(notice)) return;
    const std::string& id = notice.at("id").get_ref<const std::string&>();
    fuzz_support::require(notices->countNoticeById(toInt64(id)) == 1, "a saved notice is found by its id");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    KDNoticeManager* notices = store();
    const nlohmann::json reply = parseJson(fuzz_support::text(data, size));
    const nlohmann::json* list = &reply;
    if (reply.is_object() && reply.contains("notices")) list = &reply["notices"];
    if (list->is_array()) {
        for (const nlohmann::json& notice : *list) {
            if (notice.is_object()) save(notices, notice);
        }
    } else if (list->is_object()) {
        save(notices, *list);
    }
    for (const char* language : {"en", "ja"}) {
        notices->countUnread(language);
        notices->getNotices(0, language);
    }
    notices->getLastNoticed();
    notices->readAll(0);
    fuzz_support::require(notices->countUnread("en") == 0 && notices->countUnread("ja") == 0,
                          "nothing is unread after reading all");
    return 0;
}
