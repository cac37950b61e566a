// HomeProjectSelector: the base of the project lists of the home tabs and of the "New work" dialog. It
// names the lists (selectors) it shows and loads them one after the other through the current user's
// project manager, wraps each accepted project in a tappable cell (a KDButton whose user object is the
// project record), opens a tapped project in the coding screen, keeps each list's scroll position in the
// user object across visits, and tells its creator once that a loading run has finished. Once stopped (a
// project opened, the scene reloading, the list destroyed) it cancels the manager's pending completions
// and every later step, completion and message of it does nothing. The subclasses draw the cells and may
// refine the loading steps. Owned by the content layer it is added to; main thread only.
#pragma once
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "home/HomeSelector.h"

class KDButton;
class KDProjectManager;
class KDProjectRef;

class HomeProjectSelector : public HomeSelector {
public:
    using LoadedCallback = std::function<void(const std::vector<KDButton*>&)>;

    // How long a press must be held to count as a long press.
    static constexpr int64_t LONG_PRESS_MILLIS = 1500;

    // Empties the grid and loads every selector name in order; `fromCache` reads the list files without
    // the busy indicator and keeps the saved scroll position.
    virtual void startLoading(bool fromCache);
    virtual void saveScrollPosition();
    virtual void loadNextSelector();
    virtual void finishLoading();
    virtual void addProjects(const std::vector<KDProjectRef*>& projects);
    // Collaboration projects only while tie-up is allowed.
    virtual bool acceptProject(KDProjectRef* project);
    virtual engine::Node* createProjectCell(KDProjectRef* project) = 0;
    virtual void openProject(KDProjectRef* project);
    // Teachers and developers pick the level first; students open at once.
    virtual void chooseLevelAndOpenProject(KDProjectRef* project);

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

private:
    void onCellTapped(KDButton* cell);
};
