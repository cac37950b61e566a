// KDEditorBuiltins: the built-in operations that tie running programs to the coding screen: the
// diagnostic dump, breakpoints, per-instance call counts, questions about the editor and the user, a
// dialog whose pressed button the script receives, the hint tutorial, and a sprite label typed on the
// on-screen keyboard or chosen from a list. KDBuiltinTable enters them at start-up.
// The program editor lives in a layer above the interpreter: it installs a Host while it is open; until
// then there is no editor (no dialog, no breakpoint stop, no tutorial). The star count and lesson number
// come from KDStarHost, the user's level and lesson from KDModelContext. Main thread only.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "runtime/KDBuiltinTable.h"

namespace engine {
class Node;
}
class KDBlock;
class KDDialogHelper;

class KDEditorBuiltins {
public:
    // What these operations need of the open program editor; every answer of the base is "no editor".
    class Host {
    public:
        virtual ~Host() = default;

        virtual bool hasEditor() const { return false; }
        // The editor's dialogs ("@dialog" shows in its primary slot).
        virtual KDDialogHelper* dialogHelper() { return nullptr; }
        // The action of the stop button of dialogs shown while a program runs.
        virtual void stopPrograms() {}
        // Stops the script at the block and shows the step and continue buttons: true; false when
        // another script is already shown at a breakpoint.
        virtual bool onBreak(KDProcessor* script, KDBlock* block) {
            (void)script;
            (void)block;
            return false;
        }
        // The project attribute "scrapped".
        virtual bool isScrapped() const { return false; }
        // 0 while the sprite list is shown, 2 while the code panel slides, 1 while a sprite's code shows.
        virtual int32_t panelState() const { return 0; }
        virtual engine::Node* scene() const { return nullptr; }
        // Parent of the on-screen keyboard, the label choices and the tutorial's hand.
        virtual engine::Node* frameLayer() const { return nullptr; }
        // The tutorial: whether the coding scene shows its hint button, the project has help movies
        // and the user has not seen the first one yet.
        virtual bool offersMovieHint() const { return false; }
        // The red frame (a child of the scene) and the pointing hand (a child of the frame layer).
        virtual engine::Node* hintFrame() const { return nullptr; }
        virtual void setHintFrame(engine::Node* frame) { (void)frame; }
        virtual engine::Node* hintHand() const { return nullptr; }
        virtual void setHintHand(engine::Node* hand) { (void)hand; }
        // Adds the steps to the tutorial, sets the number of instances it counts on when `instanceCount`
        // is above 0, and makes the step total the number of steps now queued.
        virtual void addHintSteps(const std::vector<int32_t>& steps, int32_t instanceCount) {
            (void)steps;
            (void)instanceCount;
        }
    };

    // Every operation of the group by name.
    static const std::map<std::string, KDBuiltinTable::Builtin>& all();

    // The installed host, or the one that answers "no editor".
    static Host& host();
    // Not owned; null puts the empty host back.
    static void install(Host* host);
};
