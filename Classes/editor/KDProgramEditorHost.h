// KDProgramEditorHost: what the model and the interpreter reach of the open program editor: the model's
// view of it (KDEditorContext: the project's limits and run mode for the instances, the edited and listed
// characters for block views) and the running programs' view (KDProgramHost: the project's facts, the
// lesson's stars, the coding screen and the opening of another project). The editor makes one, installs
// it for its lifetime and takes it away before it goes. Main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "model/KDEditorContext.h"
#include "runtime/KDProgramHost.h"

class KDProgramEditor;

class KDProgramEditorHost : public KDEditorContext, public KDProgramHost {
public:
    explicit KDProgramEditorHost(KDProgramEditor* editor);
    ~KDProgramEditorHost() override;
    KDProgramEditorHost(const KDProgramEditorHost&) = delete;
    KDProgramEditorHost& operator=(const KDProgramEditorHost&) = delete;

    // Installs this host as both contexts.
    void install();
    // Puts the empty contexts back, where this host is still the installed one.
    void uninstall();

    bool hasEditor() const override { return true; }

    // KDEditorContext
    int32_t maxInstances() const override;
    int32_t runMode() const override;
    bool isProjectLocked() const override;
    float framesPerSecond() const override;
    int32_t gridSize() const override;
    int32_t topZ() const override;
    void setTopZ(int32_t z) override;
    engine::Node* dialogParent() const override;
    void* dialogOpener() const override;
    KDDialogBox* limitDialog() const override { return _limitDialog; }
    void setLimitDialog(KDDialogBox* dialog) override { _limitDialog = dialog; }
    // "Stop" (1103) stops the programs as the stop button does; both items close the dialog.
    void onLimitDialogItem(engine::Ref* item) override;
    void startInstanceEvent(const std::string& name, KDInstance* instance) override;
    // The hint tutorial's event reaches the editor: the step is done and the hint showing goes.
    void onHintEvent(int32_t step) override;
    void setDropOverlayVisible(bool visible) override { _dropOverlayVisible = visible; }
    bool isDropOverlayVisible() const override { return _dropOverlayVisible; }

    KDCharacter* openCharacter() const override;
    std::vector<KDCharacter*> projectCharacters() const override;
    std::string projectName(int32_t projectId) const override;
    // The note picker's name of the note.
    std::string noteName(int32_t note) const override;
    KDButtonDelegate* buttonDelegate() const override;

    // KDProgramHost
    std::string projectTitle() const override;
    int32_t projectId() const override;
    int32_t sharedProjectId() const override;
    int32_t originalProjectId() const override;
    std::string documentPath() const override;
    bool isScrapped() const override;
    // Asks the editor to open the project (the question first within its first second).
    void openProject(int32_t id, int32_t sharedProjectId, KDProcessor* script) override;
    int32_t star() const override;
    void setStar(int32_t star) override;
    void saveProject() override;
    int32_t lessonNumber() const override;
    // Hides the hint and empties the tutorial's steps.
    void finishHints() override;
    void addHintStep(int32_t step) override;
    void logStarEvent(int32_t star) override;
    bool isStarDialogShowing() const override;
    // The award dialog; its stop button taps the coding scene's stop button.
    void showStarDialog(int32_t star) override;

    KDDialogHelper* dialogHelper() override;
    void stopPrograms() override;
    // Stops the script at its break point unless another script is stopped at one ("onBreak is busy").
    bool onBreak(KDProcessor* script, KDBlock* block) override;
    // Where the chrome's code panel stands: out of view, showing a sprite's code, or sliding.
    int32_t panelState() const override;
    engine::Node* scene() const override;
    engine::Node* frameLayer() const override;
    bool offersMovieHint() const override;
    engine::Node* hintFrame() const override;
    void setHintFrame(engine::Node* frame) override;
    engine::Node* hintHand() const override;
    void setHintHand(engine::Node* hand) override;
    void addHintSteps(const std::vector<int32_t>& steps, int32_t instanceCount) override;

private:
    KDProgramEditor* _editor;   // owns this host
    KDDialogBox* _limitDialog = nullptr;
    bool _dropOverlayVisible = false;
};
