// HomeProjectSelector: the base of the project lists of the home tabs and of the "New work" dialog. It
// names the lists (selectors) it shows and loads them one after the other through the current user's
// project manager, wraps each accepted project in a tappable cell (a KDButton whose user object is the
// project record), opens a tapped project in the coding screen, keeps each list's scroll position in the
// user object across visits, and tells its creator once that a loading run has finished. Once stopped (a
// project opened, the scene reloading, the list destroyed) it cancels the manager's pending completions
// and every later step, completion and message of it does nothing. The subclasses draw the cells and may
// refine the loading steps. Owned by the content layer it is added to; main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "home/HomeSelector.h"
#include "platform/KDBarcodeDelegate.h"
#include "ui/KDMenuItem.h"

namespace engine {
class Label;
}
class KDButton;
class KDDialogBox;
class KDInputBox;
class KDProjectManager;
class KDProjectRef;

class HomeProjectSelector : public HomeSelector, public KDBarcodeDelegate {
public:
    using LoadedCallback = std::function<void(const std::vector<KDButton*>&)>;

    // The menu tags of the actions the project menu starts here.
    static constexpr int EDIT_TITLE = 1301;
    static constexpr int EDIT_DESCRIPTION = 1302;
    static constexpr int COMPLETE = 1303;
    static constexpr int REMIX = 1305;
    static constexpr int SHARE = 1306;
    static constexpr int DELETE_WORK = 1308;
    static constexpr int BACKUP = 1309;
    static constexpr int RESTORE = 1310;
    static constexpr int RESTORE_BACKUP = 1311;
    static constexpr int RESTORE_SHARED = 1312;
    static constexpr int SEND = 1315;
    static constexpr int SHOW_HIDDEN_BLOCKS = 1316;
    static constexpr int SAVED_DATA = 1317;
    static constexpr int APPLY_FOR_CONTEST = 1339;
    static constexpr int UPDATE_CONTEST = 1340;
    static constexpr int CANCEL_CONTEST = 1341;
    static constexpr int ADJUST_LEVEL = 1336;
    static constexpr int SHOW_QR_CODE = 1338;
    static constexpr int SHOW_SIZE = 1342;
    static constexpr int RESUBMIT = 1343;
    static constexpr int VIEW_IN_CLASSROOM = 1344;
    static constexpr int PROJECT_SETTINGS = 1349;
    // The project menu's "Block or Report", and the items of the report menu and its block confirmation.
    static constexpr int BLOCK_OR_REPORT = 1329;
    static constexpr int BLOCK_USER = 1329;
    static constexpr int REPORT_SPAM = 1330;
    static constexpr int REPORT_ABUSE = 1331;
    static constexpr int CONFIRM_YES = 1322;
    static constexpr int CONFIRM_NO = 1323;

    // What restoreProject puts a project back to: the state its store restores (snapshot, else its
    // packages), the last backup, the copy last shared.
    enum RestoreMode { RESTORE_WORK = 0, RESTORE_LAST_BACKUP = 1, RESTORE_LAST_SHARED = 2 };

    // How long a press must be held to count as a long press.
    static constexpr int64_t LONG_PRESS_MILLIS = 1500;

    // Empties the grid and loads every selector name in order; `fromCache` reads the list files without
    // the busy indicator and keeps the saved scroll position.
    virtual void startLoading(bool fromCache);
    virtual void saveScrollPosition();
    virtual void loadNextSelector();
    virtual void finishLoading();
    virtual void addProjects(const std::vector<KDProjectRef*>& projects);
    // Collaboration projects only while tie-up is allowed; no work whose report the server took.
    virtual bool acceptProject(KDProjectRef* project);
    // The current user's tie-up rule; without a user, the parental control's value when set, else the default.
    static bool isTieUpAllowed();
    virtual engine::Node* createProjectCell(KDProjectRef* project) = 0;
    virtual void openProject(KDProjectRef* project);
    // Teachers and developers pick the level first; students open at once.
    virtual void chooseLevelAndOpenProject(KDProjectRef* project);
    // Whether a tap asks the rules question before opening: a work under review (2 or 4) that may be shared.
    static bool asksRulesFirst(const KDProjectRef* project);
    // The Yes/No question whether to learn the rules first: Yes opens the rules lesson (brought onto this
    // computer first when it is not here), No opens the project given (none: only closes). `listName`
    // is the list the user came from, which the rules lesson records.
    void showRulesQuestion(KDProjectRef* project, const std::string& title, const std::string& message,
                           const std::string& listName);
    // Whether the rules lesson can be had: its content is in the catalogue or its folder is here.
    bool hasRulesLesson();

    // The project menu: the entries the project and the user allow, opened on the frame layer; a choice
    // runs onProjectMenuItem. No menu without an entry.
    std::vector<KDMenuItem> projectMenuItems(KDProjectRef* project);
    void showProjectMenu(KDProjectRef* project);
    // Starts the action of the menu tag; false for a tag without one here. Saves the scroll position first.
    virtual bool onProjectMenuItem(KDProjectRef* project, int tag);
    // The title search of a list's header, from the first page; reloads from the cache at once.
    virtual void searchTitle(const std::string& title);
    // The header's sort button: a 200 x 40 rounded face with the sort icon and `label`, made here with
    // the current order's text ("Sort" in grey when none is chosen); a tap calls `tapped`.
    KDButton* createSortButton(engine::Label*& label, const std::function<void()>& tapped);
    // The header's title search: a 250 x 40 rounded box with the search icon and the "Title"
    // placeholder, anchored at its right middle; the text typed goes to searchTitle.
    KDInputBox* createTitleSearchBox();
    // Copies the project into the own works under the title, then reloads from the cache.
    virtual void remixProject(KDProjectRef* project, const std::string& title);
    // Stores the changed record, confirms it (or says it failed) and redraws its cell.
    void updateProject(KDProjectRef* project);
    // Asks for a lesson level (0..999), backs the work up and then rewrites it for that level; a backup
    // that fails stops it with the work as it was, and the message says which happened.
    void adjustLevel(KDProjectRef* project);
    // The settings of a local work in a dialog (HomeProjectSettingsDialog); a changed lock or
    // teacher-edited flag redraws its cell.
    void showProjectSettings(KDProjectRef* project);
    // The level read from what the user typed: its leading number, 0..999 (no number gives 0).
    static int enteredLessonLevel(const std::string& text);

    // The actions on a project's files. Each shows the busy indicator while it runs and starts nothing
    // while one is up. Backup saves the snapshot and says so (or that it failed); Send packs the project
    // and copies the archive where the save dialog says; Show size packs it whole and tells the archive's
    // size; restoreProject asks first, then puts the project back and rebuilds the scene (a refused
    // restore is told and changes nothing); revealHiddenBlocks rewrites the document with every block
    // shown, the camera and recorder allowed and the palette of the user's levels, then rebuilds.
    void backupProject(KDProjectRef* project);
    void exportProjectFile(KDProjectRef* project);
    void showProjectSize(KDProjectRef* project);
    void restoreProject(KDProjectRef* project, int mode);
    void revealHiddenBlocks(KDProjectRef* project);
    // "Size is ... bytes." of a byte count, as Show size tells it.
    static std::string sizeMessage(uint64_t bytes);
    // The pictures and movies the project's programs saved for themselves, in a menu of their names; the
    // chosen one is shown in the hints viewer and the menu stays open.
    void showSavedData(KDProjectRef* project);
    // The names of the folder's pictures and movies (".png", ".jpg", ".jpeg", ".mp4", ".mov" in any
    // case), in the folder's order.
    static std::vector<std::string> savedMediaFiles(const std::string& folder);

    // Entering a work in a contest. applyForContest refuses a remix and a shared work, then asks for the
    // contest's barcode (typed, or scanned by the camera program); checkContest asks the server about
    // the contest and opens the entry form (an alert tells what went wrong instead); showContestForm
    // shows the contest's description with the six rows of the entry when the contest takes entries,
    // checks them on Submit and sends the entry; cancelContestEntry withdraws the entry after a Yes.
    // A work entered or withdrawn rebuilds the scene after the confirmation's OK.
    void applyForContest(KDProjectRef* project);
    void checkContest(KDProjectRef* project, const std::string& barcode);
    void showContestForm(KDProjectRef* project, const std::string& barcode, const nlohmann::json& reply);
    void cancelContestEntry(KDProjectRef* project);
    // Reporting a work of another user and blocking its author. The report menu offers "Block this user"
    // (after a Yes the author's token and nickname go to the current user's blocked users, and the OK of
    // "Block: done" rebuilds the scene, whose lists leave out every work of the author) and the two
    // report kinds, each a form that asks for a reason. Report sends it to the server ("Reporting"); an
    // accepted report says "Report: done" and its OK rebuilds the scene without the work, a refused or
    // unsent one says it failed and changes nothing.
    void showReportMenu(KDProjectRef* project);
    // The form of the report kind (REPORT_SPAM or REPORT_ABUSE) in the primary slot; nothing while it is taken.
    void showReportForm(KDProjectRef* project, int kind);
    // The reason as the form's box committed it: an empty one is refused with an alert and keeps the form.
    void sendReport(KDProjectRef* project, int kind, const std::string& reason);
    // Whether the server took a report by its reply's status.
    static bool reportAccepted(int32_t status);

    // A code read by the camera program goes into the open barcode dialog; an empty one changes nothing.
    void onBarcode(const std::string& code) override;

    // A classroom assignment handed in ("Sending") or taken back ("Reclaiming") through the server; the
    // outcome is told under "Turn in" or "Reclaim", and a success redraws the project's cell on the next
    // main-thread turn. Nothing starts while the busy indicator is up.
    void turnInProject(KDProjectRef* project);
    void reclaimProject(KDProjectRef* project);
    // The web address of a work on the API server: "/contents/" and its project token (one path
    // segment) and "/landing", or without a token "/contents/" and the number.
    static std::string projectAddress(int32_t number, const std::string& token);
    // The address of the project (its shared id, else its own id, or its token) in the QR code dialog.
    void showProjectQrCode(KDProjectRef* project);
    // The dialog "Show QR code" in the primary slot: the address as a QR code, "Copy URL" puts the
    // address on the clipboard, "Save QR" copies the code as "qr.png" into a folder the user picks (from
    // the Pictures folder), and the outcome is told. Nothing while the slot is taken.
    void showQrCode(int32_t number, const std::string& token);
    // Sharing a work: the share dialog (HomeShareDialog) and, once agreed, the upload, its outcome told
    // and the cell redrawn after a success; a work without a picture is told at once that it failed.
    // unshareProject asks "Unshare this work?" and takes the shared copy off the server (nothing, but a
    // log line, without a picture). Both start nothing while a busy indicator is up.
    void shareProject(KDProjectRef* project);
    void unshareProject(KDProjectRef* project);
    // The message of a finished share of the named work: done, or failed with the server's text (else
    // "Size too large." for that result).
    static std::string shareOutcome(int32_t result, const std::string& serverMessage, const std::string& name);
    // The message of a finished delete of the work (the record as the delete left it): done, failed, or
    // kept because the server still shows it.
    static std::string deleteOutcome(int32_t result, const KDProjectRef& project, const std::string& name);

    // The one-shot callback of the next finished loading run.
    void setLoadedCallback(const LoadedCallback& callback) { loadedCallback = callback; }
    // Builds the project's cell and adds it at the project's grid index; null for a null project.
    KDButton* addProjectCell(KDProjectRef* project);
    // New content for the project's cell, when it has one.
    void refreshProjectCell(KDProjectRef* project);
    void removeAllCells();
    void clearScrollPosition();
    // A one-button result dialog; nothing once stopped.
    void showMessage(const std::string& title, const std::string& message, const std::function<void(int)>& onButton);
    // Stops, then reloads the running scene on the next main-thread turn.
    void reloadScene();
    // Marks the list stopped (once) and completes the manager's pending completions as canceled.
    void stop();
    bool isStopped() const { return stopped; }

    std::vector<std::string> selectorNames;
    std::vector<std::string> selectorStack;   // still to load; the next one at the back
    KDProjectManager* projectManager = nullptr;   // the current user's at creation; one reference held
    bool useCache = false;
    std::map<KDProjectRef*, KDButton*> cells;
    bool stopped = false;
    LoadedCallback loadedCallback;

protected:
    HomeProjectSelector(engine::Node* frameLayer, engine::Node* contentLayer);
    ~HomeProjectSelector() override;

    // The rest of creation after the constructor: the grid of the size, the names, the manager. False
    // when the grid cannot be made.
    bool initWithNames(const engine::Size& size, const std::vector<std::string>& names);
    // Runs the function on the main thread's next scheduler pass, the list held until then.
    void postToMainThread(const std::function<void()>& function);
    // The selector name that keys the scroll position: the current query's.
    std::string currentSelectorName();
    // The choice "Sort by date" / "Sort by name" under the sort button's label: the chosen text goes to
    // the label and `chosen` gets the order, 1 by date or 2 by name. Nothing without a label.
    void showSortMenu(engine::Label* label, const std::function<void(int32_t)>& chosen);
    // The gear of a card, at `position` in it, that opens the project menu of `project`.
    void addProjectMenuButton(engine::Node* card, KDProjectRef* project, const engine::Vec2& position);
    // The list's number, never reused; a completion that outlives the list finds it dead by it.
    uint64_t serialNumber() const;
    static bool isAlive(uint64_t serial);

private:
    void onCellTapped(KDButton* cell);
    // A modal dialog in the primary slot with a close button; null while the slot is taken.
    KDDialogBox* openFormDialog(const engine::Size& size, const std::string& title);
    KDButton* addDialogButton(KDDialogBox* dialog, const std::string& icon, const std::string& text,
                              const engine::Color3B& colour, const engine::Vec2& at);
    // The title dialog renames the project; in its remix form it names the remix.
    void showTitleDialog(KDProjectRef* project, bool remix);
    void showDescriptionDialog(KDProjectRef* project);
    // The confirmation of a change to the project: its thumbnail (a white card without one) in a frame,
    // the question beside it, "Yes" (the icon and colour given) and "Cancel" below; modal in the primary
    // slot, the project held while it is open. The "Yes" button for the caller's action; null while the
    // slot is taken.
    KDButton* openProjectConfirmation(KDProjectRef* project, const std::string& title, const std::string& question,
                                      const std::string& yesIcon, const engine::Color3B& yesColour);
    void showDeleteDialog(KDProjectRef* project);
    // The confirmation before revealHiddenBlocks; nothing (but a log line) without a thumbnail.
    void showRevealDialog(KDProjectRef* project);
    // The shared copy downloaded again and copied over the project's folder, or the failure told.
    void restoreLastShared(KDProjectRef* project);
    // The end of a restore: the scene rebuilt, or the refusal told with nothing changed.
    std::function<void(int32_t)> restoreFinished();
    void deleteProject(KDProjectRef* project);
    // The end of a turn-in or reclaim: the busy indicator closed, the outcome told, the cell redrawn.
    void finishSubmission(KDProjectRef* project, bool turnIn, int32_t result, const std::string& message);
    // Yes of the rules question: the rules lesson opened, from this computer or restored first.
    void openRulesLesson(const std::string& listName);
    // The end of Adjust level once the backup has been tried: the work rewritten for the level only
    // after a good backup, and the outcome told.
    void finishAdjustLevel(KDProjectRef* project, int level, bool backedUp);
    // The contest's answer to checkContest: an alert with what went wrong, or the entry form.
    void finishContestCheck(KDProjectRef* project, const std::string& barcode, int32_t result, const std::string& text);
    // The entry sent after a Submit whose rows passed, and the outcome told.
    void submitContestEntry(KDProjectRef* project, const std::string& barcode, const std::vector<std::string>& entry);
    void confirmBlock(KDProjectRef* project);
    void blockAuthor(KDProjectRef* project);
    // The camera program reads the barcode into the open barcode dialog; without one, a message says so.
    void scanContestBarcode();
};
