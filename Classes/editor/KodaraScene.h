// KodaraScene: the coding screen on which one project is edited and run. There is at most one,
// `currentKodaraScene`. It creates the program editor for its project and, while it is on screen,
// installs the director's two frame hooks: before drawing it clears the touch owner, after drawing it
// hands a frame to a running screen recording, runs the step loop of the project's scripts and then
// carries out a scene request. Its header holds the run, stop, step and continue buttons, the back
// button, and (as the project asks) the scrap and build, hint, like and screen-recording buttons; while
// programs run only the run controls show. Nobody else replaces it: a wanted scene change is recorded (the scene to
// go to as `nextScene` with `exitRequested`, or another project to open as `projectToOpen`) and the next
// after-draw hook performs it after that frame's scripts, waiting while a capture of the scene runs. Its
// update counts the frame for the scripts' timers and checks the daily time limit. Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "platform/KDMovieDelegate.h"
#include "runtime/KDScriptRunner.h"
#include "ui/KDBaseScene.h"

namespace engine {
class Scene;
}
class KDProgramEditor;
class KDProjectRef;

class KodaraScene : public KDBaseScene, public KDMovieDelegate {
public:
    // The engine scene (physics world without gravity) holding the coding screen of the project. With a
    // project it records today as the project's date and loads the editor; without one the screen starts
    // empty (tests add an editor with setEditor).
    static engine::Scene* createScene(KDProjectRef* project = nullptr);

    const char* getSceneName() const override;
    // "Kodara - [Basic|Advanced -] project name", and "- sprite name" while the sprite's code is open.
    std::string getSceneTitle() const override;
    void goBack() override;
    // The limits changed while coding: the screen remembers it, and leaving opens home afresh (loudly).
    void onParentalControlChanged() override;
    // Fits the editor's chrome to the window; the run controls keep their state.
    void relayout() override;
    // The hidden gesture reloads the project, only while nothing runs and the code panel is out of view.
    void onUnlock() override;
    engine::Color4B getWindowColor() const override;
    engine::Color4B getContentColor() const override;
    bool initWithSize(const engine::Size& size) override;
    void onEnter() override;
    void onExit() override;
    void update(float dt) override;
    // Loads the same project again at the next frame.
    void reloadScene() override;

    // The after-draw step: a frame for the screen recording, the scripts' step loop, then the scene
    // request: another project opened in place, or the screen left.
    void runtimeFrameHook();
    // Leaves the coding screen: to `nextScene` when one is recorded, else back to the project's content
    // (through the application object, which records the scene here for the next frame).
    void exitToHome();
    // The run button: the whole project runs (from the snapshots when instances reset on stop).
    void onRunTapped();
    // The stop button: every run ends and "~onStop" starts; pressed while idle it first brings sprites
    // lying wholly outside the stage back in and makes every sprite opaque.
    void onStopTapped();
    // The step button at a break point: the script runs its next statement (with the ends of the
    // branches that statement closes); with the code out of view it acts as continue.
    void onStepTapped();
    // The continue button at a break point: the script runs on freely.
    void onContinueTapped();
    // The hint button: the hints viewer plays the project's help movies.
    void onHintTapped();
    // The like button of a shared work (KodaraSceneSharing.cpp): the server is asked to like the work,
    // or to unlike a liked one, under the busy indicator; then the button shows whether the user likes it
    // (the record's `liked`, whatever the request's result).
    void onLikeTapped();
    // The recording buttons: a movie of the window into a folder the user picks, and its end.
    void onRecordStartTapped();
    void stopScreenRecording(bool showBusy);
    // The back action, 0.1 s after the back key or button: it first ends what is going on (a help
    // movie, the keyboard, a run, the open code panel); from plain editing it saves and leaves.
    void leaveEditor();
    // The last step of leaving (KodaraSceneSharing.cpp): a shared work changed during the visit (`saved`)
    // by a signed-in user who may share asks whether its shared copy should be updated; otherwise, or
    // after the answer, the screen asks to leave at the next frame (once).
    void checkShareUpdate(bool saved, bool keepReviewStatus);
    // The "Share update" question: "Share" uploads the work (keeping its review state when only its
    // programs changed) and leaves whatever the result, "Later" leaves at once.
    void showShareUpdateDialog(bool keepReviewStatus);
    // ---- the end of leaving (KodaraSceneLeave.cpp), after the leave's save (`saved`: it wrote)
    // Nothing saved during the visit and no edit made: a project created for this visit is deleted,
    // another one leaves as it is. Otherwise the thumbnail is renewed first (also when the autosave
    // wrote the changes), unless a student may not renew it.
    void finishLeaving(bool saved);
    // Deletes the never-saved project of the visit; its id goes back to the sequence (while it is still
    // the last one given) and the screen leaves whatever the deletion's result.
    void dropNeverSavedProject();
    // Captures the screen, stores the stage's picture as the project's thumbnail, then leaves. A
    // capture that cannot start leaves at once.
    void captureThumbnailAndLeave();
    // The sprites deleted during the visit were kept until now (the sprite list holds them): their
    // poses' and sounds' files go from the disk and the list lets them go.
    void removeDeletedSpriteFiles();
    KDScriptRunner& getScriptRunner() { return _scriptRunner; }
    // The editor becomes a child of the scene; the previous one is removed.
    void setEditor(KDProgramEditor* editor);
    KDProgramEditor* getEditor() const { return editor; }

    // ---- the "Separate" and "Restore" buttons of puzzle projects (KodaraSceneSeparate.cpp)
    // The scrap button: asks, then takes every program apart (after saving a local project's snapshot).
    void onSeparateTapped();
    // The build button: asks, then puts the project back from its snapshot or packages and reloads it.
    void onRestoreTapped();
    // Every program of every sprite shown in the palette, unless hidden or inseparable, taken apart into
    // single blocks: the first block stays, the others follow below it in random order, two to a row,
    // each reporter's place given a fresh input. Saves the project, tells the number of pieces, and
    // reloads the screen once that is read.
    void scrapPrograms();

    void onMoviesFinished() override;
    void onMovieStarted(const std::string& movieName) override;

    KDProjectRef* project = nullptr;     // retained; replaced when another project opens
    KDProgramEditor* editor = nullptr;   // a child node; null while a project is being reopened
    bool exitRequested = false;
    bool capturing = false;              // a capture of the scene runs: requests wait
    int32_t projectToOpen = 0;           // opened in place at the next frame; 0 none
    bool runAfterOpen = false;           // run the programs once that project is loaded
    bool backRequested = false;          // left with the back button: the home screen opens loudly
    bool parentalControlChanged = false; // the parental-control record changed while the screen was in front

private:
    explicit KodaraScene(KDProjectRef* project);
    ~KodaraScene() override;
    // Creates and loads the editor of `project` into the scene's layers; false when it cannot be loaded.
    bool openEditor();
    void installRunButtons();
    void installHeaderButtons();
    // The header while programs run (only the run controls) or not.
    void showHeaderForRun(bool running);
    void openRequestedProject();
    void installSeparateAndRestoreButtons();
    void separateAfterSnapshot();
    void showSeparateRefused();
    void restoreFromSnapshot();

    KDScriptRunner _scriptRunner;
};

extern KodaraScene* currentKodaraScene;
