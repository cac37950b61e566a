// WelcomeScene: the base of the welcome screens, shown before a user has been chosen: the green frame at
// the design size, the version label in the bottom-left corner of the window, and selectUser, the one way
// a user is chosen. A change of language, font, network or scale made on a welcome screen lands on a new
// start screen. While one of them runs, the application object refuses to switch scenes, so the welcome
// screens replace each other, and open the home screen, through the director. Only its subclasses are
// shown. Main thread only; the preparation of a chosen user runs on the project store's worker.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "ui/KDBaseScene.h"

namespace engine {
class Label;
}  // namespace engine
class KDUser;

class WelcomeScene : public KDBaseScene {
public:
    bool init() override;
    const char* getSceneName() const override;
    // Replaces the running scene with a new start screen, without a transition.
    void reloadScene() override;
    void relayout() override;
    engine::Color4B getFrameColor() const override;

    // Chooses the user of the name, made when it does not exist yet, and calls onReady once on the main
    // thread when the user is ready: the user becomes current, its own projects list is rebuilt from its
    // folders on the project store's worker, it signs in (an update offer or a sign-in error is shown and
    // answered first), and the usage-log upload starts after a successful sign-in. The caller shows the
    // busy indicator first. A name that cannot be a folder name is refused with a dialog, the busy
    // indicator closed and nothing chosen. The scene stays alive until onReady has run; a scene no longer
    // in front by then drops it unrun. Offline, with the server off or after a failed sign-in the user
    // still reaches onReady.
    void selectUser(const std::string& username, const std::function<void()>& onReady);
    // The blocking part of the preparation, run on a worker thread, or by the caller when no worker runs:
    // the user's project manager and the rebuild of its own list; then the sign-in is handed to the main
    // thread. The caller gives it one reference to `scene` and one to `user`, which the sign-in it posts
    // holds and lets go of, also when the director drops it unrun.
    static void prepareUserThread(WelcomeScene* scene, KDUser* user);
    // The sign-in's completion: the update offer (a web page opened in the browser), the error alert, or
    // the hand-over to onUserReady.
    void onSignIn(bool ok, const std::string& appUrl, const std::string& errorMessage);

    // The application's version, 12 points from the window's left edge and 8 from its bottom.
    bool addVersionLabel();

    std::function<void()> onUserReady;       // emptied once it has run
    engine::Label* versionLabel = nullptr;   // a child of the frame layer
    bool preparing = false;                  // a chosen user is being prepared; this scene holds itself

protected:
    WelcomeScene();

private:
    void placeVersionLabel();
    // On the main thread after the rebuild: the scene keeps the worker's reference to itself until the
    // preparation finishes; the user's goes once its sign-in has started.
    void signInPreparedUser(std::shared_ptr<WelcomeScene> held, std::shared_ptr<KDUser> user);
    // Queues the continuation for the next scheduler pass; it takes the scene's own reference, which goes
    // after it has run or when the director drops it unrun.
    void finishPreparation();

    std::shared_ptr<WelcomeScene> preparationHold;   // the scene's own reference while preparing on the main thread
};
