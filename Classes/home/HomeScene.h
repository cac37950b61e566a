// HomeScene: the home screen (the main menu) that a user reaches after choosing a user and that every tab
// returns to: six menu tiles (new work, my stuff, rewards, put together, shared works or school, puzzle),
// the status panel with the nickname and content stars, the corner buttons (recommended works or the
// classroom's assignments, parents and teachers, back) and seven mascots. When its entry has finished it
// handles one queued launch URL, else counts the visit and runs the first-visit flow, the special-content
// prompt or the automatic recommended dialog. Its dialogs (new work, recommended), restore menus and
// user-level menu live here too, and openProject, which every home screen uses to open the coding screen.
// Owned by its engine scene; main thread only.
#pragma once
#include <functional>
#include <string>

#include "ui/KDBaseScene.h"

namespace engine {
class Layer;
class Scene;
}  // namespace engine
class KDButton;
class KDProjectRef;
class HomeProjectSelectorMine;

class HomeScene : public KDBaseScene {
public:
    static constexpr float LARGE_TILE_WIDTH = 300.0f;
    static constexpr float SMALL_TILE_WIDTH = 140.0f;
    static constexpr float TILE_HEIGHT = 152.0f;
    static constexpr int GREEN_MASCOT_Z = 1000;
    static constexpr int64_t NEW_WORK_RESTORE_MILLIS = 1500;
    static constexpr int64_t ASSIGNMENTS_RESTORE_MILLIS = 2000;

    // Where signing out leads: the list of the local users, made by the application, which installs it.
    using SceneFactory = std::function<engine::Scene*()>;
    static void setUserListSceneFactory(SceneFactory factory);
    // What the Parents/Teachers button opens: the settings menu, made by the application, which installs it.
    static void setSettingsSceneFactory(SceneFactory factory);

    static engine::Scene* createScene();
    // Opens the project in the coding screen, which returns to `returnScene` when it closes; a fade of
    // 1 s through the frame colour. False for a null project.
    static bool openProject(KDProjectRef* project, engine::Scene* returnScene);

    bool init() override;
    const char* getSceneName() const override;
    engine::Color4B getFrameColor() const override;
    void onEnterTransitionDidFinish() override;
    void reloadScene() override;
    void onParentalControlChanged() override;
    void relayout() override;
    void onUnlock() override;

    // Takes the oldest queued URL and opens it: a project archive, a device registration, an app space
    // or a project of a content list or a shared work. True when it started an operation.
    bool handleLaunchUrl();
    // A project archive at the path (percent-decoded when nothing is there as it is) imported as a new
    // own work, which then opens; the busy indicator shows meanwhile, a failure is told. While more URLs
    // wait, the next one is taken a second later instead. Always true.
    bool importProjectArchive(const std::string& urlPath);
    // The one-button error dialog of the launch URLs.
    void showError(const std::string& title, const std::string& message);
    // The shared works tab.
    void openSharedWorks();
    // The "New work" dialog with the starter picker; the "Recommended" dialog.
    void showNewWorkDialog();
    void showRecommendDialog();
    // The text of the green mascot's bubble: the minutes left today; "" without a limit.
    static std::string timeLeftText();
    // Whether the catalogue holds special (collaboration) content, and whether the own works get a
    // special package that is on now.
    static bool hasCollaborationContent();
    static bool ownWorksHaveSpecialPackage();
    // The entry after a first visit that opened no work: the busy box closes and the entry goes on.
    void continueAfterEmptyFirstVisit();

    KDButton* recommendButton = nullptr;
    KDButton* settingsButton = nullptr;
    KDButton* assignmentsButton = nullptr;
    engine::Layer* menuLayer = nullptr;
    KDButton* newWorkTile = nullptr;
    KDButton* myStuffTile = nullptr;
    KDButton* sharedTile = nullptr;
    HomeProjectSelectorMine* newWorkList = nullptr;   // while the "New work" dialog is open

private:
    HomeScene();
    // The open dialog outlives the screen's own part: its close callback must not reach it.
    ~HomeScene() override;
    void layoutMenu();
    KDButton* createLargeTile(const std::string& iconFrame, const std::string& text);
    KDButton* createSmallTile(const std::string& iconFrame, const std::string& text);
    KDButton* createTile(const engine::Size& size, float iconHeight, const std::string& iconFrame,
                         const std::string& text);
    void addRecommendButton();
    void addAssignmentsButton();
    void addSettingsButton();
    // The red count of unread notices on the settings button, pulsing while the newest is recent.
    void addNoticeBadge(engine::Node* buttonFace);
    void openSettings();
    void createBackButton();
    void addMascots();
    // The red "Special content" badge over the tile's top-left corner.
    void addSpecialContentBadge(KDButton* tile);
    void goBack() override;
    void runFirstVisit();
    // The first visit's work: a new copy of the starter, as New work makes it; the starter itself stays
    // as installed. Without a copy the entry goes on.
    static void openCopyOfStarter(KDProjectRef* starter);
    // The entry after the first-visit check: the special-content prompt or the automatic recommended dialog.
    void continueEntry();
    void showSpecialContentPrompt();
    // The "Restore" menu of the own works (long press on the new-work tile).
    void showRestoreMenu();
    // The "Restore" menu of the classroom assignments (long press on Assignments): their local projects
    // removed, so that the next visit makes them again from their sources.
    void showAssignmentsRestoreMenu();
    // Closes the primary dialog at once, dropping its callback.
    void closePrimaryDialog();
};
