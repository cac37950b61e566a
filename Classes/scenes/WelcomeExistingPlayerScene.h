// WelcomeExistingPlayerScene: the user list, where a child picks one of the local users kept side by side
// (each a folder directly below the users folder, named after the user) or starts making a new one. The
// users stand as cells in one horizontally scrolling row, closed by the "Add a user" cell, and can be
// sorted by name or by the folders' dates and searched by a part of the name. The search text, the order
// and the row's position outlive the screen, so that a return shows the list as it was left. Tapping a
// user chooses it through selectUser and opens the home screen; Escape ends the program. The hidden
// unlock gesture switches the developer mode for this run. Main thread only.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "scenes/WelcomeScene.h"

namespace engine {
class EventListenerKeyboard;
class Label;
class Node;
class Scene;
}  // namespace engine
class KDButton;
class KDInputBox;
class KDScrollingLayer;

class WelcomeExistingPlayerScene : public WelcomeScene {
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
    void updateSortLabel(const std::string& text);
};
