// KDProgramHost: what running programs need of the open program editor, which lives in the layer above
// the interpreter: the open project (title, ids, document, saving, the scrapped flag, the lesson and its
// stars), the coding screen (its scene, frame layer, dialogs, stop button, break points, code panel and
// hint tutorial) and the opening of another project. The editor installs its implementation while it is
// open; until then there is no editor: no stars are kept, no dialog shows, no break point stops and no
// project opens. The current user comes from KDSession instead, the device id and the folders from
// KDAppContext, the user's level from KDModelContext. Not owned; main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace engine {
class Node;
}
class KDBlock;
class KDDialogHelper;
class KDProcessor;

class KDProgramHost {
public:
    virtual ~KDProgramHost() = default;

    // The installed host, or the one that answers "no editor".
    static KDProgramHost& get();
    // Not owned; null puts the empty host back.
    static void install(KDProgramHost* host);

    virtual bool hasEditor() const { return false; }

    // ---- the open project
    // Its name in the application's language.
    virtual std::string projectTitle() const { return ""; }
    // The id of its record, its shared project id and its original project id (0 when none).
    virtual int32_t projectId() const { return 0; }
    virtual int32_t sharedProjectId() const { return 0; }
    virtual int32_t originalProjectId() const { return 0; }
    // The document a save writes ("project.json"); "" without a project.
    virtual std::string documentPath() const { return ""; }
    virtual void saveProject() {}
    // The project attributes "scrapped" and "lesson".
    virtual bool isScrapped() const { return false; }
    virtual int32_t lessonNumber() const { return 0; }
    // Dots per inch of the display the window shows on (the engine's answer); 0 when it is unknown.
    virtual float displayDpi() const;
    // "@openProject": opens the project of the id (with its shared id) in place of the open one; the
    // script waits for a question first within the editor's first second.
    virtual void openProject(int32_t id, int32_t sharedProjectId, KDProcessor* script) {
        (void)id;
        (void)sharedProjectId;
        (void)script;
    }

    // ---- the lesson's stars
    // The built-in's rules: the log line, the hints, the clamp to 0..3, a student's star only rising,
    // and the dialog shown unless the star is 0 or an equal or lower one finds a dialog still showing.
    void award(double count);
    virtual int32_t star() const { return 0; }
    virtual void setStar(int32_t star) { (void)star; }
    virtual void finishHints() {}
    virtual void addHintStep(int32_t step) { (void)step; }
    // The usage event of a student's award ("set_star" with the project, the star and the time since
    // the project was opened).
    virtual void logStarEvent(int32_t star) { (void)star; }
    // The star dialog (tag 1000 on the editor's frame layer).
    virtual bool isStarDialogShowing() const { return false; }
    // Removes a showing star dialog, then opens the animated one for the star.
    virtual void showStarDialog(int32_t star) { (void)star; }

    // ---- the coding screen
    // The editor's dialogs ("@dialog" shows in its primary slot).
    virtual KDDialogHelper* dialogHelper() { return nullptr; }
    // The action of the stop button of dialogs shown while a program runs.
    virtual void stopPrograms() {}
    // Stops the script at the block and shows the step and continue buttons: true; false when another
    // script is already shown at a break point.
    virtual bool onBreak(KDProcessor* script, KDBlock* block) {
        (void)script;
        (void)block;
        return false;
    }
    // 0 while the sprite list is shown, 2 while the code panel slides, 1 while a sprite's code shows.
    virtual int32_t panelState() const { return 0; }
    virtual engine::Node* scene() const { return nullptr; }
    // Parent of the on-screen keyboard, the label choices and the tutorial's hand.
    virtual engine::Node* frameLayer() const { return nullptr; }
    // The tutorial: whether the coding scene shows its hint button, the project has help movies and the
    // user has not seen the first one yet.
    virtual bool offersMovieHint() const { return false; }
    // The red frame (a child of the scene) and the pointing hand (a child of the frame layer).
    virtual engine::Node* hintFrame() const { return nullptr; }
    virtual void setHintFrame(engine::Node* frame) { (void)frame; }
    virtual engine::Node* hintHand() const { return nullptr; }
    virtual void setHintHand(engine::Node* hand) { (void)hand; }
    // Adds the steps to the tutorial, sets the number of instances it counts on when `instanceCount` is
    // above 0, and makes the step total the number of steps now queued.
    virtual void addHintSteps(const std::vector<int32_t>& steps, int32_t instanceCount) {
        (void)steps;
        (void)instanceCount;
    }
};
