// HomeSceneAssignment: the home tab of the classroom's assignments: the tab frame titled with the
// classroom's name and description, its gear button that opens the "Assignments per page" dialog, the
// assignment list with its header (sort, title search, page arrows) on the right, and the "Sync" button
// in the bottom right corner that asks the server for the assignments again. The list asks the server by
// itself when the user has new assignments, and otherwise lists the stored ones. Back stops the list and
// goes home. Owned by its engine scene; main thread only.
#pragma once
#include <string>

#include "home/HomeTabProjectScene.h"

namespace engine {
class Scene;
}
class KDButton;
class KDInputBox;
class HomeProjectSelectorAssignment;

class HomeSceneAssignment : public HomeTabProjectScene {
public:
    static engine::Scene* createScene();

    bool init() override;
    const char* getSceneName() const override;
    // Stops the list and replaces the running scene with a new tab.
    void reloadScene() override;

    // The "Sync" button: a loud reload of the list.
    void addSyncButton();
    // The "Assignment Settings" dialog with its number field.
    void showPerPageDialog();
    // OK of the dialog: stores a whole number (clamped to 1..999), closes the dialog and lists page 1.
    void applyPerPage(const std::string& text);

    HomeProjectSelectorAssignment* list = nullptr;
    KDButton* syncButton = nullptr;
    KDInputBox* perPageField = nullptr;   // while the dialog is open

private:
    HomeSceneAssignment();
    // The list with its header controls, of the size; null when its grid cannot be made.
    HomeProjectSelectorAssignment* createList(const engine::Size& size);
};
