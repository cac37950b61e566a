// HomeProjectSettingsDialog: the settings of one local work, changed from the home lists without opening
// it: locked, "Separate", how many instances of a sprite may exist, camera and recorder, edited by a
// teacher, and whether its thumbnail is updated. Which rows show follows the user's level and lesson
// level; every value is a box (Yes/No boxes open a choice, Max Instances takes a number of 1..9999).
// OK writes the shown rows' values into the work's document in one write and, only after that write went
// through, the lock and teacher-edited flags into the record and its list entry; the close button
// writes nothing. Opened by HomeProjectSelector; the dialog's node owns it (it lives until the dialog
// closes) and holds the work and the project manager meanwhile. Main thread only.
#pragma once
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace engine {
class Node;
}
class KDDialogBox;
class KDInputBox;
class KDProjectManager;
class KDProjectRef;

class HomeProjectSettingsDialog {
public:
    enum Row { LOCK, SEPARATE, MAX_INSTANCES, CAMERA, RECORDER, TEACHER_EDITED, THUMBNAIL };
    // After OK: whether the document was written, and whether the lock or teacher-edited flag changed.
    using Finished = std::function<void(bool saved, bool flagsChanged)>;

    // Opens the dialog on the frame layer for the work; `finished` runs once after OK (never after
    // the close button). Null when it cannot be built.
    static KDDialogBox* show(engine::Node* frameLayer, void* opener, KDProjectManager* manager, KDProjectRef* project,
                             Finished finished);

    // The rows a user of the level (0 student, 1 teacher, 2 developer) sees at the lesson level, in order;
    // `cameraEnabled` is the document's attribute (a teacher sees no camera row when it is "2").
    static std::vector<Row> visibleRows(int userLevel, int lessonLevel, const std::string& cameraEnabled);
    // The row's label (a message id).
    static const char* rowLabel(Row row);
    // The row's text when the dialog opens: the translated "Yes" or "No", Max Instances' number.
    static std::string initialValue(Row row, const KDProjectRef& project,
                                    const std::map<std::string, std::string>& attributes);
    // Max Instances when an edit ends: a number clamped to 1..9999, "100" for a text that is not a number.
    static std::string normalizedMaxInstances(const std::string& text);
    // What OK stores from the rows' texts (rows not shown are absent): the document's attributes in one
    // write, then the record's and list entry's lock and teacher-edited flags. Whether a flag changed;
    // `saved` says whether the document was written (a failed write changes nothing else).
    static bool apply(KDProjectManager& manager, KDProjectRef* project, const std::map<Row, std::string>& values,
                      bool& saved);

    ~HomeProjectSettingsDialog();

private:
    HomeProjectSettingsDialog(KDProjectManager* manager, KDProjectRef* project, Finished finished);
    bool build(engine::Node* frameLayer, void* opener);
    KDInputBox* addRow(Row row, int index, const std::string& value);
    void chooseYesOrNo(KDInputBox* box);
    void confirm();

    KDProjectManager* manager;   // one reference held
    KDProjectRef* project;       // one reference held
    Finished finished;
    engine::Node* frameLayer = nullptr;
    KDDialogBox* dialog = nullptr;
    engine::Node* rows = nullptr;   // the scrolling layer's container
    std::map<Row, KDInputBox*> boxes;
};
