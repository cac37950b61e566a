// KDCacheClearing: frees what the program downloaded, rendered or cached for a user without touching the
// user's own works: the downloaded public works (their folders and their rows in the shared and the
// user's projects databases), the synthesizer's rendered notes and copied instruments, the caches folder,
// the documents folder's "crashpad", the attachment and product look-up tables, the time stamp of the
// last works analysis; then the user's own list is rebuilt from the project folders.
// What belongs to the main thread (the font previews, the textures, the loaded sounds, the user's
// in-memory tables and settings) is cleared by clearOnMainThread; the worker's part, clearFiles, touches
// only files and databases, which the main thread resolved for it beforehand. The job holds the user
// until it goes.
#pragma once
#include <string>


class KDAttachmentDatabase;
class KDProductDatabase;
class KDProjectDatabase;
class KDProjectManager;
class KDUser;

class KDCacheClearing {
public:
    // Main thread; the user may be null (only what belongs to no user is cleared then).
    explicit KDCacheClearing(KDUser* user);
    ~KDCacheClearing();
    KDCacheClearing(const KDCacheClearing&) = delete;
    KDCacheClearing& operator=(const KDCacheClearing&) = delete;

    // Main thread, before the worker starts: the font previews are released, the textures and every
    // loaded sound dropped, the user's scroll positions forgotten and "analysisLastUpdated" set to "0"
    // (saved when it changed), and the stores the worker will empty are opened.
    void clearOnMainThread();
    // Worker (or main thread): files and databases only. Database errors are logged and the work goes on.
    void clearFiles();

private:
    KDUser* _user = nullptr;   // one reference held
    std::string _worksFolder;   // "" without a shared data folder
    KDProjectManager* _projects = nullptr;   // one reference held
    KDProjectDatabase* _sharedProjects = nullptr;
    KDAttachmentDatabase* _attachments = nullptr;
    KDProductDatabase* _products = nullptr;
};
