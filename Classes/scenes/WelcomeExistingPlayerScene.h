// WelcomeExistingPlayerScene: the user list, where a child picks one of the local users kept side by side
// (each a folder directly below the users folder, named after the user) or starts making a new one. The
// users stand as cells in one horizontally scrolling row, closed by the "Add a user" cell, and can be
// sorted by name or by the folders' dates and searched by a part of the name. The search text, the order
// and the row's position outlive the screen, so that a return shows the list as it was left. Tapping a
// user chooses it through selectUser and opens the home screen; Escape ends the program. The hidden
// unlock gesture switches the developer mode for this run. Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/KDBarcodeDelegate.h"
#include "scenes/WelcomeScene.h"
#include "services/KDHttpDelegate.h"

namespace engine {
class EventListenerKeyboard;
class Label;
class Node;
class Scene;
}  // namespace engine
class KDButton;
class KDHttpResponse;
class KDInputBox;
class KDScrollingLayer;

class WelcomeExistingPlayerScene : public WelcomeScene, public KDHttpDelegate, public KDBarcodeDelegate {
public:
    static constexpr int HEADER_TAG = 1000;
    static constexpr float LIST_HEIGHT = 300;
    static constexpr float CELL_WIDTH = 230;
    static constexpr float CELL_HEIGHT = 150;
    static constexpr int SEARCH_MAX_LENGTH = 50;
    // The orders of userListSortMode.
    enum SortMode { NO_ORDER = 0, BY_NAME = 1, BY_DATE = 2 };

    static engine::Scene* createScene();
    ~WelcomeExistingPlayerScene() override;

    bool init() override;
    const char* getSceneName() const override;
    // Replaces the running scene with a new user list, without a transition.
    void reloadScene() override;
    // A bubble on the header: a handed-in content starts once a user is chosen.
    void showHint() override;
    // Switches the developer mode (teacherMode 2) on or off until the program ends, and reloads.
    void onUnlock() override;

    // Rebuilds every cell from the users folder, keeping the names that hold the search text.
    void reloadUserList(const std::string& searchText);
    // Orders the cells (by date unless the mode is BY_NAME) and places them again.
    void sortUserList(int mode);
    // Places a cell of a row of `count` cells at `index`; false, changing nothing, when it is outside.
    bool placeUserCell(engine::Node* cell, size_t count, int index);
    // By the names' bytes, the "Add a user" cell (no name) last.
    static bool compareUserCellsByName(engine::Node* a, engine::Node* b);
    // The most recently changed folder first; cells whose time is unknown (tag -1) last.
    static bool compareUserCellsByDate(engine::Node* a, engine::Node* b);

    void showSortMenu();
    // A tap on a user cell: unless the row scrolls, the busy indicator and selectUser on the next pass,
    // then the home screen through a fade.
    void onUserCellTapped(KDButton* cell);
    // A tap on "Add a user": the nickname entry on the next pass.
    void onAddUserTapped();
    void onKeyPressed(int keyCode);

    // ---- deleting a user (WelcomeExistingPlayerSceneDelete.cpp)
    // The menu tags of the deletion question.
    enum DeleteMenuTag { DELETE_AND_UNSHARE = 1370, DELETE_KEEP_SHARING = 1133, DELETE_NO = 1323 };
    // The question behind a cell's delete icon: stop sharing or keep sharing when online, "Yes" offline,
    // "No" always. A yes asks for the nickname to be typed (unless in the developer mode) before deleteUser.
    void showDeleteUserMenu(const std::string& name);
    // The choice of the deletion menu; the typed confirmation must equal the name byte for byte.
    void onDeleteUserChoice(const std::string& name, int tag);
    // Withdraws the user's account when asked and online (signing that user in first, so that the request
    // carries its own credentials), then forgets the user object, its timers stopped and its usage period
    // closed, and removes the folder on a worker; the list is rebuilt afterwards.
    void deleteUser(const std::string& name, bool keepSharing);
    // The worker: moves the user's folder into the caches folder and removes it, then hands the rebuild
    // of the list back to the main thread. `scene` holds the scene until the rebuild has run, or until the
    // director drops it unrun.
    static void deleteUserThread(std::shared_ptr<WelcomeExistingPlayerScene> scene, const std::string& name);
    // The end of a deletion on the main thread: no user current, the list rebuilt as it was shown.
    void onUserDeleted();

    // ---- moving a user through the server by a passcode (WelcomeExistingPlayerSceneTransfer.cpp)
    enum TransferTag { BACKUP_REQUEST = 2000, PRESIGNED_UPLOAD = 2001, PASSCODE_LOOKUP = 2002, ARCHIVE_DOWNLOAD = 2003 };
    enum TransferMenuTag { TRANSFER_UPLOAD = 1327, TRANSFER_DOWNLOAD = 1328 };
    static constexpr int PASSCODE_MAX_LENGTH = 20;
    // The hidden press on a cell that opens its transfer menu.
    static constexpr int64_t TRANSFER_PRESS_MILLIS = 7000;
    // The fixed name in the caches folder that a downloaded user archive is written to.
    static constexpr const char* DOWNLOAD_FILE_NAME = "download.makuvouser";
    // The long press on a cell: the upload menu for a user, the download menu for "" ("Add a user").
    // Offline it only says "No network".
    void showTransferMenu(const std::string& name);
    // The passcode dialog's "OK" for an upload: an empty passcode is refused; the user's settings are
    // saved and the archive is written on a worker, then posted.
    void startUpload(const std::string& name, const std::string& passcode);
    // The passcode dialog's "OK" for a download: an empty passcode does nothing; else the lookup.
    void startDownload(const std::string& passcode);
    void addScanButton(KDInputBox* box);
    void onBarcode(const std::string& code) override;
    // The workers of an upload: each packs the user's folder and hands the next step to the main thread,
    // which `scene` holds the scene for until it has run, or until the director drops it unrun.
    static void exportUserThread(std::shared_ptr<WelcomeExistingPlayerScene> scene, const std::string& name,
                                 const std::string& passcode);
    void requestUserBackup(const std::string& name, const std::string& passcode, const std::string& archivePath);
    void onHttpResponse(KDHttpResponse* response) override;
    static void uploadUserThread(std::shared_ptr<WelcomeExistingPlayerScene> scene, const std::string& name,
                                 const std::string& presignedPost);
    // The second step of a two-step upload to the storage URL the server named (https only, none of the
    // API's headers); false when the object is malformed.
    bool uploadPresignedArchive(const std::string& presignedPost, const std::string& archivePath);
    // Fetches the archive (https only) into the fixed file of the caches folder.
    bool downloadUserArchive(const std::string& nickname, const std::string& url);
    void showTransferResult(const std::string& title, const std::string& message, bool reloadOnClose);

    // ---- the user archive (WelcomeExistingPlayerSceneArchive.cpp)
    // The entries to pack of the user's root folder: "." for the whole folder, else every ".json" and
    // ".db" file (no "voice.json") as "./" + its path, breadth first.
    static void collectBackupFiles(const std::string& root, std::vector<std::string>& paths, bool metadataOnly);
    // Packs the user's folder into caches folder + date stamp + ".makuvouser"; "" when it failed.
    static std::string writeUserArchive(const std::string& name, bool metadataOnly);
    // Installs a downloaded archive as a new local user named by the nickname made a safe folder name;
    // a name that is taken gets the date stamp, then "-2", "-3", ... The folder appears only when the
    // archive was unpacked whole; false (nothing made) for an empty, damaged or escaping archive or a
    // nickname that cannot be a folder name. The folder's name goes to `installedName`.
    static bool installUserArchive(const std::string& nickname, const std::string& archivePath,
                                   std::string* installedName = nullptr);

    KDScrollingLayer* list = nullptr;
    engine::EventListenerKeyboard* keyboardListener = nullptr;
    std::vector<KDButton*> cells;   // in display order, "Add a user" included; children of the list
    KDButton* sortButton = nullptr;
    engine::Label* sortLabel = nullptr;
    KDInputBox* searchBox = nullptr;

    // Shared by every user list of the run.
    static std::string userSearchText;
    static int userListSortMode;
    static float userListScrollX;

private:
    WelcomeExistingPlayerScene();
    void addHeader();
    void addSortButton(float y);
    void addSearchBox(float y);
    KDButton* createUserCell(const std::string& name);
    KDButton* createAddUserCell();
    KDButton* createDeleteIcon(const std::string& name);
    void updateSortLabel(const std::string& text);
};
