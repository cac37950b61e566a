/*
 * Clears cached data in two phases that must run in this order. clearOnMainThread empties what is
 * held in memory and collects the works folder, the databases and the project manager in members;
 * clearFiles then removes files and rows through them. A target that was not found stays empty or
 * null and is passed over. The user and the project manager are retained until destruction, so
 * they last from one phase to the next.
 */
#include "scenes/KDCacheClearing.h"

#include "engine/2d/Node.h"
#include "engine/textures/TextureCache.h"
#include "foundation/KDAppContext.h"
#include "foundation/KDFileUtils.h"
#include "foundation/KDGlobals.h"
#include "foundation/KDLog.h"
#include "foundation/Settings.h"
#include "platform/PlatformFunctions.h"
#include "runtime/KDSynthesizer.h"
#include "services/KDProductDatabase.h"
#include "services/KDUser.h"
#include "store/KDAttachmentDatabase.h"
#include "store/KDProjectDatabase.h"
#include "store/KDProjectManager.h"
#include "store/KDProjectPaths.h"
#include "store/KDProjectRef.h"
#include "store/KDSharedProjects.h"
#include "store/KDSharedWorksCache.h"

namespace {

// Empties a folder by removing it and making it again.
void renewFolder(const std::string& folder) {
    // An empty path means that the folder is unknown; nothing is removed or created then.
    if (folder.empty()) return;
    PlatformFunctions::removePath(folder);
    KDFileUtils::createDirectory(folder);
}

}  // namespace

KDCacheClearing::KDCacheClearing(KDUser* user) : _user(user) {
    if (_user) _user->retain();
}

KDCacheClearing::~KDCacheClearing() {
    if (_projects) _projects->release();
    if (_user) _user->release();
}

void KDCacheClearing::clearOnMainThread() {
    std::vector<engine::Node*>& previews = Settings::getInstance()->fontPreviewCache;
    // The cache holds a reference of its own to each row, given back here after the row has left
    // its parent.
    for (engine::Node* row : previews) {
        row->removeFromParent();
        row->release();
    }
    previews.clear();
    KDSynthesizer::unloadAll();
    engine::TextureCache::getInstance()->removeAllTextures();

    if (!KDAppContext::get().userDataDirectory.empty()) _worksFolder = KDProjectPaths::getProjectsDirectory(worksKind);
    _sharedProjects = KDSharedProjects::get().getSharedProjectDatabase();
    // Without a user the members below stay null, and clearFiles does only the work that is not
    // tied to one.
    if (!_user) return;
    _user->scrollPositions.clear();
    _user->questScrollPositions.clear();
    _user->startedMovies.clear();
    // The next visit of the works list asks for the analysis of every work again.
    if (_user->setServerValue("analysisLastUpdated", "0")) _user->saveSettings();
    _attachments = KDAttachmentDatabase::forUser(_user);
    _products = _user->getProductDatabase();
    _projects = KDProjectManager::forUser(_user);
    if (_projects) _projects->retain();
}

void KDCacheClearing::clearFiles() {
    // Downloaded public works: their folders, and their rows wherever they are indexed.
    if (!_worksFolder.empty()) PlatformFunctions::removePath(_worksFolder);
    // Only ids from SHARED_ID_BASE to LAST_ID are deleted; rows with other ids stay in both
    // databases.
    for (KDProjectDatabase* projects : {_sharedProjects, _projects ? _projects->projectDatabase : nullptr}) {
        if (projects) projects->deleteProjectsInRange(KDProjectRef::SHARED_ID_BASE, KDSharedWorksCache::LAST_ID);
    }
    KDSynthesizer::clearCache();
    renewFolder(PlatformFunctions::cachesDirectory());
    // Trailing slashes are cut before the subfolder is added; a path of slashes alone ends up
    // empty and is skipped.
    std::string documents = Settings::documentsDirectory();
    while (!documents.empty() && documents.back() == '/') documents.pop_back();
    if (!documents.empty()) renewFolder(documents + "/crashpad");
    // A failure is only logged, so the steps after it still run.
    if (_attachments && !_attachments->clear()) KDLog("KDCacheClearing: the attachments stay");
    if (_products && !_products->clear()) KDLog("KDCacheClearing: the products stay");
    if (_projects && !_projects->rebuildMyProjects()) KDLog("KDCacheClearing: the own list could not be rebuilt");
}
