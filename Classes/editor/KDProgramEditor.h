// KDProgramEditor: the editor layer of the coding screen, a child node of the coding scene. One exists
// while a project is open, reachable as `currentProgramEditor`. It is an owner of parts, each with its
// own state: the project document (KDProjectDocument), run control (KDRunControl), the block area with
// its undo history (KDBlockArea), parameter entry (KDParameterEntry), the chrome and code panel
// (KDEditorChrome), the palettes (KDEditorPalettes), the sprites (KDEditorSprites), custom definitions
// (KDDefinitionEditor), open-project requests (KDOpenProjectRequests) and the hint tutorial
// (KDHintTutorial). It loads a project folder through them, drives their frame update, hosts their
// dialogs (KDDialogHelper) and the programs' device operations (KDProgramHelper), and while it exists
// answers the model's and the interpreter's questions about the open editor (KDProgramEditorHost). The
// coding scene owns it. Main thread only.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/2d/Layer.h"
#include "runtime/KDProgramHelper.h"
#include "ui/KDDialogHelper.h"

namespace engine {
class Node;
}
class KDBlockArea;
class KDCharacter;
class KDDefinitionEditor;
class KDEditorChrome;
class KDEditorPalettes;
class KDEditorSprites;
class KDHintTutorial;
class KDOpenProjectRequests;
class KDParameterEntry;
class KDProgramEditorHost;
class KDProjectDocument;
class KDProjectRef;
class KDRunControl;
class KDStage;
class KodaraScene;

class KDProgramEditor : public engine::Layer, public KDProgramHelper, public KDDialogHelper {
public:
    // ---- creation and loading
    // The editor of the record's project, in the current user's folder of the record's content (no
    // folder without an application object); autoreleased. With no record it has a fresh one (id 0) and
    // no folder. The record is retained.
    static KDProgramEditor* create(KDProjectRef* project = nullptr);
    // The editor of the project in the folder, described by the record (null: a fresh one); autoreleased.
    static KDProgramEditor* createWithFolder(const std::string& projectDirectory, KDProjectRef* project);
    // Reads the project document into the stage, the sprites and the attributes, then builds the chrome,
    // the sprite list and the palettes and starts "~onLoad". The scene (may be null) is told the load
    // failed (no share question); false then, with the reason in getLoadError. The editor takes the
    // content layer's size and becomes its child; null layers give a stage-sized editor without a parent.
    bool loadProject(KodaraScene* scene, engine::Node* frameLayer, engine::Node* contentLayer);
    // Why the last load failed ("" after a successful load; KDProjectDocument::read names the reasons).
    const std::string& getLoadError() const;

    // ---- the parts
    KDProjectDocument& document() const { return *_document; }
    KDRunControl& run() const { return *_run; }
    KDBlockArea& blocks() const { return *_blocks; }
    KDParameterEntry& parameters() const { return *_parameters; }
    KDEditorChrome& chrome() const { return *_chrome; }
    KDEditorPalettes& palettes() const { return *_palettes; }
    KDEditorSprites& sprites() const { return *_sprites; }
    KDDefinitionEditor& definitions() const { return *_definitions; }
    KDOpenProjectRequests& openRequests() const { return *_openRequests; }
    KDHintTutorial& hints() const { return *_hints; }

    // ---- what the coding screen stands in
    KodaraScene* getScene() const { return _scene; }   // null for an editor outside a coding scene
    // The coding scene that opened projects are recorded on, when it is not the one given to loadProject.
    void setScene(KodaraScene* scene) { _scene = scene; }
    KDStage* getStage() const { return _stage; }       // a child node; null before loadProject
    // The layers given to loadProject; dialogs of the coding screen open in the frame layer.
    engine::Node* getContentLayer() override;
    engine::Node* getFrameLayer() override;

    // ---- what callers ask most, passed on to the parts
    bool saveProject();
    std::string writeProjectJson();
    // Every character of the project, the stage's first, in document order.
    const std::vector<KDCharacter*>& getCharacters() const;
    // The character with the id among getCharacters, or null.
    KDCharacter* findCharacter(int32_t id) const;
    // The sprite whose code the palettes and the header buttons follow, or null.
    KDCharacter* currentCharacter() const;
    KDProjectRef* getProjectRef() const;   // never null
    const std::string& getProjectDirectory() const;
    const std::string& getProjectJsonPath() const;   // where saving writes
    // Whether tap handlers end with the follow-up message (the attribute "tapBlockToPlay" is not 0).
    bool isTapBlockToPlay() const;
    bool runPrograms(bool hidePicker);
    void stopPrograms();
    void startEvent(const std::string& name);
    void refreshBlocks();

    // Frames of the frames-per-second estimate for the seconds, rounded.
    static int64_t framesForSeconds(float seconds);
    // The program helper's failure alerts open in the editor; its camera follows "cameraEnabled".
    KDDialogHelper* dialogHost() override { return this; }
    int32_t cameraPermission() const override;
    // A black overlay over the coding screen (none for a negative level) and a frame rate that follow
    // the level, 0 darkest and slowest, 1 clear at 60 frames per second.
    void applyBrightness(float level) override;
    // The frame update: run highlights fade, a single-event run ends with its last script and, unless
    // the project is locked, the hint tutorial shows its next hint after three idle seconds, idle editing
    // is saved every ten seconds, and a touch held for a second opens a block's menu.
    void update(float dt) override;

protected:
    KDProgramEditor();
    ~KDProgramEditor() override;

private:
    // Every block highlighted as run steps its fade; blocks whose fade has ended leave the registry.
    void tickRunHighlights();
    // Nothing runs, no block or template is held, no sprite is held on the stage and instances do not
    // reset on stop.
    bool isIdleForAutosave() const;
    // The palettes and the sprite list in the chrome, the header buttons' taps, the stage beside the
    // closed code panel.
    void createSpriteChrome();

    KodaraScene* _scene = nullptr;
    KDStage* _stage = nullptr;
    engine::Node* _frameLayer = nullptr;
    engine::Node* _contentLayer = nullptr;
    std::unique_ptr<KDProjectDocument> _document;
    std::unique_ptr<KDRunControl> _run;
    std::unique_ptr<KDBlockArea> _blocks;
    std::unique_ptr<KDParameterEntry> _parameters;
    std::unique_ptr<KDEditorChrome> _chrome;
    std::unique_ptr<KDEditorPalettes> _palettes;
    std::unique_ptr<KDEditorSprites> _sprites;
    std::unique_ptr<KDDefinitionEditor> _definitions;
    std::unique_ptr<KDOpenProjectRequests> _openRequests;
    std::unique_ptr<KDHintTutorial> _hints;
    std::unique_ptr<KDProgramEditorHost> _host;
};

extern KDProgramEditor* currentProgramEditor;
