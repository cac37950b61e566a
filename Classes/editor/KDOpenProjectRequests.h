// KDOpenProjectRequests: a program's requests to open another project from the coding screen: the
// projects it may open (the project table), the "Open" question of the editor's first second, the
// "Error" dialog, the download of a work on the server or the share of this one first, and the request
// a waiting script holds until it is answered or let go. Owned by KDProgramEditor; main thread only.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class KDProcessor;
class KDProgramEditor;
class KDProjectManager;
class KDProjectRef;

class KDOpenProjectRequests {
public:
    explicit KDOpenProjectRequests(KDProgramEditor& editor);
    ~KDOpenProjectRequests();
    KDOpenProjectRequests(const KDOpenProjectRequests&) = delete;
    KDOpenProjectRequests& operator=(const KDOpenProjectRequests&) = delete;

    // "@openProject": the record of the table with the id, else a new one (with the shared id) stored
    // there, asked to open.
    void requestOpenProjectById(int32_t id, int32_t sharedProjectId, KDProcessor* script);
    // A program asks to open the project. Within the editor's first second the "Open" question comes
    // first ("Yes" asks again a second later); a local project whose folder exists is recorded on the
    // coding scene, to be opened at its next frame (and run when this one runs in full). When a work on
    // the server is involved and the signed-in user may share, the work is downloaded and then recorded
    // the same way, after this project's shared copy was updated when it has one and changed since.
    // Otherwise, or when the download fails, the "Error" dialog. While a dialog asks or the server
    // answers, the script waits ("skip open project" for a second request).
    void requestOpenProject(KDProjectRef* project, KDProcessor* script);
    // The "Error" dialog "Failed to open %s1"; the script waits for "OK" or the stop button.
    void showOpenFailed(KDProjectRef* project, KDProcessor* script);
    // Only while no request is pending: the project and the script are held and the script waits.
    void setPendingOpen(KDProjectRef* project, KDProcessor* script);
    // The script goes on; both are let go.
    void releasePendingOpen();
    KDProjectRef* pendingProject() const { return _pendingOpenProject; }
    KDProcessor* pendingScript() const { return _pendingOpenScript; }

    // The project table anew: the other projects of the open one's list in the user's store (lessons
    // left out) and, while signed in with sharing allowed, the liked works.
    void fillProjectRefs();
    // The projects a program may open, by id (retained).
    const std::map<int32_t, KDProjectRef*>& projectRefs() const { return _projectRefs; }
    // The project joins the table under its id (retained), in place of one there.
    void addProjectRef(KDProjectRef* project);
    // The label that names a project of the table in questions and messages: its id and its name in the
    // application language ("" for an id not in the table).
    std::string projectLabel(int32_t projectId) const;
    // When the editor opened, in seconds; a request within its first second asks first.
    int64_t openTime() const { return _openTime; }
    void setOpenTime(int64_t seconds) { _openTime = seconds; }

private:
    // The server's part of an open request, the script waiting meanwhile: the work of the id downloaded
    // (the shared copy of a local project that the open server work names), or this project's shared
    // copy updated first, after which the request is made again. A completion whose request a stop let
    // go does nothing more.
    void downloadAndOpen(KDProjectManager* manager, int32_t target, int32_t current, KDProcessor* script);
    void shareThenOpen(KDProjectManager* manager, KDProjectRef* project, KDProcessor* script);
    // The open request's dialog in the primary slot; it holds the request until it closes.
    void showOpenDialog(const std::string& title, const std::string& message, const std::vector<std::string>& labels,
                        KDProjectRef* project, KDProcessor* script, bool confirming);

    KDProgramEditor& _editor;
    std::map<int32_t, KDProjectRef*> _projectRefs;   // retained
    KDProjectRef* _pendingOpenProject = nullptr;     // retained; the project a waiting script asked to open
    KDProcessor* _pendingOpenScript = nullptr;       // retained; that script
    int64_t _openTime = 0;
    std::shared_ptr<bool> _alive;   // cleared by the destructor; the server's completions check it
};
