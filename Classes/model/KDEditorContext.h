// KDEditorContext: what the model needs of the program editor, which lives in a layer above it: for
// instances and the stage the project's limits and settings (live-instance limit, lock, grid), the frame
// rate, the editor's run mode, its view mode and top z, its live-instance limit dialog, the events it
// starts itself and the sprite list's drop overlay; for block views the edited and listed characters, the
// names of listed projects and notes, and the delegate of their delete badges. The editor installs its
// implementation while it is open; until then (and in tests that install none) there is no editor and
// every answer is "none". Whether an editor is open at all is also KDModelContext's answer. Not owned by
// the model; main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace engine {
class Node;
class Ref;
}  // namespace engine

class KDButtonDelegate;
class KDCharacter;
class KDDialogBox;
class KDInstance;

class KDEditorContext {
public:
    static constexpr int32_t kDefaultMaxInstances = 100;

    virtual ~KDEditorContext() = default;

    // The installed context, or the one that answers "no editor".
    static KDEditorContext& get();
    // Not owned; null puts the empty context back.
    static void install(KDEditorContext* context);

    virtual bool hasEditor() const { return false; }
    // The project attribute "maxInstances".
    virtual int32_t maxInstances() const { return kDefaultMaxInstances; }
    // 0 idle, 1 full run, 3 single event.
    virtual int32_t runMode() const { return 0; }
    // 0 normal, 1 the layout re-applied on relayout, 2 while the sprite list slides out.
    virtual int32_t viewMode() const { return 0; }
    virtual bool isProjectLocked() const { return false; }
    // The frames-per-second estimate of the running project's frame loop; without an editor, the
    // director's frame rate.
    virtual float framesPerSecond() const;
    virtual int32_t gridSize() const { return 0; }
    // The z that the instance brought to the front last took.
    virtual int32_t topZ() const { return 0; }
    virtual void setTopZ(int32_t z) { (void)z; }

    // The dialog telling that no more sprites can be made: the instances open it on the editor's dialog
    // parent with the editor as opener; the editor keeps it and handles its items ("Continue" tagged
    // 1102, "Stop" tagged 1103).
    virtual engine::Node* dialogParent() const { return nullptr; }
    virtual void* dialogOpener() const { return nullptr; }
    virtual KDDialogBox* limitDialog() const { return nullptr; }
    virtual void setLimitDialog(KDDialogBox* dialog) { (void)dialog; }
    virtual void onLimitDialogItem(engine::Ref* item) { (void)item; }

    // Starts the instance's programs for the event when its character listens to it ("~onTap", "~onDrag").
    virtual void startInstanceEvent(const std::string& name, KDInstance* instance) { (void)name; (void)instance; }
    // A step of the hint tutorial: 1 a sprite dragged off the stage, 5 a sprite tapped while running.
    virtual void onHintEvent(int32_t kind) { (void)kind; }
    // The sprite list's drop overlay, shown while an instance is moved by hand.
    virtual void setDropOverlayVisible(bool visible) { (void)visible; }
    virtual bool isDropOverlayVisible() const { return false; }

    // ---- block views
    // The character whose programs the editor shows; null when none is open.
    virtual KDCharacter* openCharacter() const { return nullptr; }
    // The loaded project's characters, stage first.
    virtual std::vector<KDCharacter*> projectCharacters() const { return {}; }
    // The name of a project of the editor's project list; "" when the id is not listed.
    virtual std::string projectName(int32_t projectId) const;
    // The name of a note number; the number as text when the note list is missing.
    virtual std::string noteName(int32_t note) const;
    // The delegate that hears taps on the delete badges of block views.
    virtual KDButtonDelegate* buttonDelegate() const { return nullptr; }
};
