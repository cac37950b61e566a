// HomeSceneMine: the home tab of the user's own works: the tab frame with the "My stuff" card, its gear
// button that opens the "Works per page" dialog, and the own works list with its header on the right.
// Quiet means that its list loads from the cached list file without the loading dialog (the way back from
// the coding screen). Back stops the list, keeps its scroll position and goes home. Owned by its engine
// scene; main thread only.
#pragma once
#include "home/HomeTabProjectScene.h"

namespace engine {
class Scene;
}
class KDDialogBox;
class KDInputBox;
class HomeProjectSelectorMine;

class HomeSceneMine : public HomeTabProjectScene {
public:
    static engine::Scene* createScene(bool quiet);

    const char* getSceneName() const override;
    // Stops the list and replaces the running scene with a new tab that loads loudly.
    void reloadScene() override;
    void onParentalControlChanged() override;
    bool isQuiet() const { return _quiet; }

    // The "My Stuff Settings" dialog with its number field.
    void showPerPageDialog();
    // The number field's check: a whole number clamped to 1..999, anything else "100".
    static std::string checkedPerPageText(const std::string& text);
    // OK of the dialog: stores a whole number (clamped), closes the dialog and reloads from page 1.
    void applyPerPage(const std::string& text);

    HomeProjectSelectorMine* list = nullptr;
    KDInputBox* perPageField = nullptr;   // while the dialog is open

private:
    explicit HomeSceneMine(bool quiet);
    bool init() override;
    void goHome();

    bool _quiet;
};
