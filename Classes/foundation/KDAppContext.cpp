/*
 * Keeps one process-wide pointer to the installed context and falls back to a default-constructed
 * one, so callers of get() need no null test.
 */
#include "foundation/KDAppContext.h"

#include "foundation/KDFileUtils.h"
#include "foundation/KDGlobals.h"

namespace {

KDAppContext& emptyContext() {
    // One shared, writable object: a field set through get() before an installation stays set in
    // it.
    static KDAppContext context;
    return context;
}

KDAppContext* installed = nullptr;

}  // namespace

KDAppContext::~KDAppContext() { uninstall(); }

KDAppContext& KDAppContext::get() { return installed ? *installed : emptyContext(); }

void KDAppContext::install(KDAppContext* context) { installed = context; }

bool KDAppContext::hasApplication() { return installed != nullptr; }

void KDAppContext::uninstall() {
    // The comparison lets an old context be destroyed after its successor was installed without
    // removing the successor.
    if (installed == this) installed = nullptr;
}

void KDAppContext::setUsersDirectory(const std::string& path) {
    KDFileUtils::createDirectory(path);
    usersDirectory = path;
}

void KDAppContext::setUserDataDirectory(const std::string& path) {
    KDFileUtils::createDirectory(path);
    userDataDirectory = path;
}

std::string KDAppContext::getLanguageCode() const { return language == languageCodeJapanese ? "ja" : "en"; }

bool KDAppContext::takeQueuedUrl(std::string& url) {
    if (urlQueue.empty()) return false;
    url = urlQueue.front();
    urlQueue.pop_front();
    return true;
}
