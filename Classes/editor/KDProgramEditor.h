// KDProgramEditor: the editor layer of the coding screen, a child node of the coding scene. One exists
// while a project is open, reachable as `currentProgramEditor`. It loads the project document of a
// project folder into the stage character, the sprites with their programs and instances and the
// project attributes; writes the document back when it changed; and runs and stops the programs (run
// modes, instance resets, snapshots put back on stop, the start and stop events, preloading of sounds).
// While it exists it answers the model's and the interpreter's questions about the open editor
// (KDEditorContext, KDProgramHost, the instances' media folders). The coding scene owns
// it; the sprite list's data lives in its KDCharacterList. Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "editor/KDCharacterList.h"
#include "editor/KDCharacterPickerLayerDelegate.h"
#include "engine/base/Color3B.h"
#include "engine/2d/Layer.h"
#include "engine/base/Vec2.h"
#include "foundation/KDBlockTables.h"
#include "runtime/KDProgramHelper.h"
#include "ui/KDDialogHelper.h"
#include "ui/KDKeyboardDelegate.h"
#include "ui/KDScrollingLayerDelegate.h"

namespace engine {
class Label;
class Layer;
class Node;
class Ref;
class Sprite;
class Touch;
namespace extension {
class ControlColourPicker;
class ControlPotentiometer;
}
}
class KDBlock;
class KDBlockPickerLayer;
class KDButton;
class KDButtonDelegate;
class KDCharacterPickerLayer;
class KDClippingLayer;
struct KDMenuItem;
class KDCharacter;
class KDInputBox;
class KDInstance;
class KDNotePicker;
class KDPoseImage;
class KDProgramEditorHost;
class KDProjectDocument;
class KDProcessor;
class KDProjectManager;
class KDProjectRef;
class KDStage;
class KodaraScene;
class KDScrollingLayer;
class KDSelectBoxItem;
struct UndoRecord;

class KDProgramEditor : public engine::Layer,
                        public KDProgramHelper,
                        public KDDialogHelper,
                        public KDScrollingLayerDelegate,
                        public KDCharacterPickerLayerDelegate,
                        public KDKeyboardDelegate {
public:
    enum RunMode : int32_t { Idle = 0, FullRun = 1, TappedProgram = 2, SingleEvent = 3 };

    // ---- creation and loading
    // The editor of the record's project, in the current user's folder of the record's content (no
    // folder without an application object); autoreleased. With no record it has a fresh one (id 0) and
    // no folder. The record is retained.
    static KDProgramEditor* create(KDProjectRef* project = nullptr);
    // The editor of the project in the folder, described by the record (null: a fresh one); autoreleased.
    static KDProgramEditor* createWithFolder(const std::string& projectDirectory, KDProjectRef* project);
    // Reads the project document into the stage, the sprites and the attributes; a school project gets
    // its backup document. The scene (may be null) is told the load failed (no share question); false
    // then, with the reason in getLoadError. The editor takes the content layer's size and becomes its
    // child; null layers give a stage-sized editor without a parent.
    bool loadProject(KodaraScene* scene, engine::Node* frameLayer, engine::Node* contentLayer);
    // Why the last load failed ("" after a successful load; KDProjectDocument::read names the reasons).
    const std::string& getLoadError() const;

    // ---- the parts
    KDProjectDocument& document() const { return *_document; }

    // ---- what callers ask of the project most
    bool saveProject();
    std::string writeProjectJson();
    // Every character of the project, the stage's first, in document order.
    const std::vector<KDCharacter*>& getCharacters() const;
    // The character with the id among getCharacters, or null.
    KDCharacter* findCharacter(int32_t id) const;
    KDProjectRef* getProjectRef() const;   // never null
    const std::string& getProjectDirectory() const;
    const std::string& getProjectJsonPath() const;   // where saving writes
    // Whether tap handlers end with the follow-up message (the attribute "tapBlockToPlay" is not 0).
    bool isTapBlockToPlay() const;

    // The label that names a project of `projectRefs` in questions and messages: its id and its name in
    // the application language ("" for an id not in the table).
    std::string projectLabel(int32_t projectId);
    // `projectRefs` anew: the other projects of the open one's list in the user's store (lessons left
    // out) and, while signed in with sharing allowed, the liked works.
    void fillProjectRefs();

    // ---- running and stopping
    // False while something runs and, for a student, when no block is visible ("tapBlockToPlay" 1) or a
    // sprite exceeds a block limit (a dialog tells which).
    bool canStartPrograms();
    // Saves, starts the synthesizer, sets the mode and the stage's running flag, attaches the bodies.
    void enterRunMode(RunMode mode);
    // The run button: the whole project runs ("~onStart" once the sounds are ready); false when refused.
    bool runPrograms(bool hidePicker);
    // A tap on a program block that counts as a run tap: idle, the program runs alone after preloading;
    // while something runs, at once.
    void tapToRun(KDBlock* program);
    // "~onTapBlock", then the program on every instance of the current sprite.
    void runTappedProgram(KDBlock* program);
    // A script for every handler of the event on every live instance of every listening character.
    void startEvent(const std::string& name);
    // The instance's own handlers of the event while nothing runs; false when none started.
    bool startInstanceEvent(const std::string& name, KDInstance* instance);
    // Every live instance: angle, rotation 0, speed 4, alpha 255, contacts and pending input dropped,
    // its frame outline hidden while running.
    static void resetInstanceProperties(bool running);
    // Replaces the snapshot copies with fresh ones of every live instance on the stage (pens discarded).
    void snapshotInstances();
    // Preloads the sounds and renders the notes the characters' programs use, then calls the completion
    // (at once when nothing is missing, else from the main thread after the worker).
    void preloadSounds(const std::vector<KDCharacter*>& characters, std::function<void()> completion);
    // Ends every run: scripts stopped, pending input and operations ended, the stage put back.
    void stopPrograms();
    // Stops every sound of every character.
    void stopAllSounds();
    // ---- the chrome while programs run (KDProgramEditorRunChrome.cpp)
    // A run puts the editing tools away and dims the sprite list; a full run without tap-to-run also
    // slides the list away and lets the stage fill the editor. Stopping brings everything back.
    void showRunChrome(RunMode mode);
    void showIdleChrome();
    // The stage where the run mode and the code panel put it: filling the editor during a full run,
    // beside the open code's block area while idle, else beside the sprite list.
    void fitStageToView(RunMode mode);
    // ---- editor events (KDProgramEditorEvents.cpp)
    // "@openProject": the record of `projectRefs` with the id, else a new one (with the shared id)
    // stored there, asked to open.
    void requestOpenProjectById(int32_t id, int32_t sharedProjectId, KDProcessor* script);
    // A program asks to open the project. Within the editor's first second the "Open" question comes
    // first ("Yes" asks again a second later); a local project whose folder exists is recorded on the
    // coding scene, to be opened at its next frame (and run when this one runs in full). When a work on
    // the server is involved and the signed-in user may share, the work is downloaded and then recorded
    // the same way, after this project's shared copy was updated when it has one and changed since.
    // Otherwise, or when the download fails, the "Error" dialog. While a dialog asks or the server
    // answers, the script waits ("skip open project" for a second request).
    void requestOpenProject(KDProjectRef* project, KDProcessor* script);
    // The "Error" dialog "Failed to open %s1"; the script waits for "OK" or the stop button.
    void showOpenFailed(KDProjectRef* project, KDProcessor* script);
    // Only while no request is pending: the project and the script are held and the script waits.
    void setPendingOpen(KDProjectRef* project, KDProcessor* script);
    // The script goes on; both are let go.
    void releasePendingOpen();
    // The pose editor (or the stage editor) closed, a pose was deleted (no image, quiet) or the poses
    // were reordered (quiet): an edit (an image, not quiet) marks the project changed; a sprite of the
    // project gives its pose-less instances their first pose; a new sprite joins the project when its
    // picture was saved, else its files are removed. The project is saved.
    void onCharacterImagesChanged(KDCharacter* sprite, KDPoseImage* image, bool quiet);
    // The pose editor for the sprite, or for a new sprite (null; it joins the project on the way back),
    // opened 0.1 s later above the coding scene.
    void addCharacter(KDCharacter* sprite);
    // Whether the pose editor may edit the sprite's poses.
    bool canEditPoses(KDCharacter* sprite) const;
    // "Align programs": the programs the user sees, highest first, in one column from (20, -20), 20
    // apart; the sprite's editor geometry covers them.
    void rearrangePrograms(KDCharacter* sprite);
    // The block-limit question's "Yes": the sprite's programs aligned and the sprite made current.
    void alignProgramsAndSelect(KDCharacter* sprite);
    // A black overlay over the coding screen (none for a negative level) and a frame rate that follow
    // the level, 0 darkest and slowest, 1 clear at 60 frames per second.
    void applyBrightness(float level) override;
    // The frame update: run highlights fade, a single-event run ends with its last script and, unless
    // the project is locked, idle editing is saved every ten seconds, and a touch held on an own block of
    // the palette for a second opens its menu.
    void update(float dt) override;

    // ---- the frame update's helpers and what leaving asks (KDProgramEditorFrame.cpp)
    // Every block highlighted as run steps its fade; blocks whose fade has ended leave the registry.
    void tickRunHighlights();
    // Nothing runs, no block or template is held, no sprite is held on the stage and instances do not
    // reset on stop.
    bool isIdleForAutosave() const;
    // Ten seconds after the last autosave, when idle: the project is saved (the counter restarts). False
    // when nothing was saved.
    bool autosaveWhenIdle();
    // Whether any sprite's undo history holds a record (an edit made during this visit, even undone).
    bool hasUndoHistory() const;
    // The hint tutorial's event: the step is done (when it was pending) and the hint showing goes.
    void onHintEvent(int32_t step);
    // Ends the hint showing: the hand's round stops and the hand is parked out of sight without its
    // ghost; the red frame hides and its speech balloon goes.
    void hideHint();
    // The tutorial ends: no hint shows and no step is left.
    void finishHints();

    // ---- break points (KDProgramEditorEvents.cpp)
    // A script reached a block with a break point: unless another script stands at one ("onBreak is
    // busy", false), the script's sprite's code opens over the stage with the undo and redo buttons
    // dimmed, and the scene shows its step and continue buttons. The caller puts the script in step mode.
    bool onBreak(KDProcessor* script, KDBlock* block);
    // The script stepped to its end or was let go: the step and continue buttons go; "onBreak is not
    // called" when no script stands at a break point.
    void endBreak(KDProcessor* script);
    // The live script standing at a break point, or null.
    KDProcessor* breakScript() const;

    // ---- editor chrome (KDProgramEditorChrome.cpp)
    // The code panel: out of view (the stage shows beside the sprite column), covering the stage, or sliding.
    enum ViewState : int32_t { CodePanelClosed = 0, CodePanelOpen = 1, CodePanelMoving = 2 };
    // The side column, the project title panel, the code area, the drag layer, grid lines and scroll
    // arrows, for the editor's size; the code panel starts out of view.
    void createChrome();
    void createTitlePanel();
    void createCodeArea();
    void createAssetTabBar();
    void createGridLines();
    void createScrollArrows();
    // A 44 x 44 icon with a small caption, dimmed until enabled.
    static KDButton* createToolButton(const std::string& iconFrame, const std::string& caption);
    // A tab of the asset tab bar: a tinted face with the icon and, when given, the caption.
    static KDButton* createTabButton(const engine::Size& size, const std::string& iconFrame, const std::string& caption,
                                     const engine::Color3B& colour, const engine::Color3B& textColour);
    // Shows the sprite's programs in the block area, with the view it was left with (or the first one).
    void showCharacterCode(KDCharacter* character);
    // Takes the current sprite's programs out of the block area, keeping its view for the next time.
    void leaveCharacterCode();
    // Builds and lays out the views of the current sprite's programs that its user may see.
    void refreshBlocks();
    // The current sprite's icon and "The Code of ..." title in the block area.
    void updateCodeTitle();
    // The block area from the palette's edge (its tab column and list) to the code panel's right edge,
    // the chooser beside that edge, then the tools and the code title.
    void followPaletteWidth();
    // The palette's list changed its size (the palette narrowed, hid or came back): followPaletteWidth.
    void onScrollingLayerResized(KDScrollingLayer* layer) override;
    // Places the undo and redo buttons and the code title by the block area's size.
    void placeCodeAreaContents();
    // Fits the chrome to a new content size (the coding scene's relayout).
    void relayoutChrome(const engine::Size& size);
    // The code panel where the view state puts it; nothing while it slides.
    void applyPanelLayout();
    // The code panel out of view at once, or in view at once.
    void closeCodePanel();
    void openCodePanel();
    // Slides the code panel out over the duration when it is in view or sliding.
    void hideCharacterPicker(float duration);
    // Sets or clears a button's enabled state and its content's opacity (255 or 60).
    static void setButtonEnabled(KDButton* button, bool enabled);

    // ---- what the project holds
    KDStage* getStage() const { return stage; }   // null before loadProject
    KodaraScene* getScene() const { return scene; }
    // Frames of the frames-per-second estimate for the seconds, rounded.
    static int64_t framesForSeconds(float seconds);
    // The layers given to loadProject; dialogs of the coding screen open in the frame layer.
    engine::Node* getContentLayer() override;
    engine::Node* getFrameLayer() override;
    // The program helper's failure alerts open in the editor; its camera follows "cameraEnabled".
    KDDialogHelper* dialogHost() override { return this; }
    int32_t cameraPermission() const override;

    // What a run asks of the synthesizer: started and stopped with the run, preparing its samples,
    // rendering notes and loading drums on the preload worker (marked "worker"). `runServices` starts as
    // synthesizerServices(); unset members do nothing, and without isPrepared, isNoteCached and
    // isDrumLoaded everything counts as ready (tests and runs without sound).
    struct RunServices {
        std::function<void()> startSynthesizer;
        std::function<void()> stopSynthesizer;
        std::function<bool()> isPrepared;
        std::function<bool(const std::string& instrument, float pitch, float seconds)> isNoteCached;
        std::function<bool(const std::string& drum)> isDrumLoaded;
        std::function<void()> prepare;                                                            // worker
        std::function<void(const std::string& instrument, float pitch, float seconds)> renderNote;   // worker
        std::function<void(const std::string& drum)> preloadDrum;                                 // worker
        std::function<void()> stopAllSounds;   // at stop, after the characters' sounds: whatever else plays
    };
    static RunServices synthesizerServices();   // the shared KDSynthesizer
    static RunServices runServices;

    // ---- the palette, the sprite list and the sprite header (KDProgramEditorCharacters.cpp)
    // Tags of the sprite menu's entries.
    enum SpriteMenuTag : int {
        kMenuEditName = 1301, kMenuSweepSprite = 1138, kMenuCopySprite = 1135, kMenuDeleteSprite = 1133,
        kMenuSaveToAlbum = 1141, kMenuRestorePrograms = 1140, kMenuAlignPrograms = 1148,
        kMenuSpriteSettings = 1349, kMenuEditShowBlocks = 1121, kMenuChangeEditorColor = 1124,
        kMenuEditTag = 1123, kMenuExportPrograms = 1147, kMenuClearPrograms = 1146,
    };
    // The sprite list in the side column, and the palettes of that height in the code panel (the
    // chooser only for a Teacher or a Developer).
    void createCharacterPicker();
    // The sprite list in the side column of an editor of that height, its foot clear of the back button
    // where the window has no room beside the frame.
    void placeCharacterPicker(float editorHeight);
    void createPalettes(engine::Node* parent, float height);
    // The sprite whose code the palettes and the header buttons follow (null: none); nothing when it
    // already is current, unless forced.
    void setCurrentCharacter(KDCharacter* character, bool force);
    // Whether the header's Picture and Sound buttons open their editors for the sprite, and whether
    // the "+" of the sprite list shows.
    bool canUsePictures(KDCharacter* character) const;
    bool canUseSounds(KDCharacter* character) const;
    bool canAddSprite() const;
    // The header buttons: the list's selection becomes current, then the pose editor, the sound editor
    // (0.1 s later) or the sprite menu opens for it when allowed.
    void onPictureTapped();
    void onSoundTapped();
    void onSpriteMenuTapped();
    // The sprite menu's entries for the sprite, in their order.
    std::vector<KDMenuItem> spriteMenuItems(KDCharacter* sprite) const;
    // The sound editor of the sprite, pushed above the coding scene 0.1 s later.
    void openSoundEditor(KDCharacter* sprite);
    // The stage scaled to fit the area, its right edge on the editor's, centred vertically; or centred
    // in the whole editor.
    void fitStage(const engine::Size& area);
    void fitStageToEditor();
    bool isChooserVisible() const;
    // The chooser's OK menu: its list for this sprite or as the project's allowed blocks.
    void onShowBlocksApplyMenu(engine::Ref* sender);
    // The sprite menu's actions on the coding screen: the chooser shown over the open code panel with
    // the undo and redo buttons hidden ("Edit show blocks"); the block area's grid lines and background
    // swapped between the light and the dark look ("Change editor color"); every own program and
    // definition of the sprite removed, its view back at the top-left at scale 1 ("Clear programs").
    void showChooserForEditing();
    void toggleEditorColor();
    void clearPrograms(KDCharacter* sprite);
    // The palettes and the sprite list in the chrome, the header buttons' taps, the stage beside the
    // closed code panel.
    void createSpriteChrome();
    // The selected sprite's code slides in over the duration (first a busy dialog and one frame for
    // more than 100 blocks); nothing without a selection or unless the panel is out of view.
    void openCodePanel(float duration);
    void showCodePanel(float duration);
    void onCodePanelShown();
    // A touch on the palette's list: a template pulled sideways becomes a copy dragged to the block area.
    bool onPaletteTouchBegan(engine::Touch* touch);
    bool onPaletteTouchMoved(engine::Touch* touch);
    bool isPaletteList(const KDScrollingLayer* layer) const;
    void onCharacterDragStarted(KDCharacter* character) override;
    void onCharacterDropped(KDCharacter* character, const engine::Vec2& worldPoint) override;
    void onCharacterTapped(KDCharacter* character) override;
    // ---- the block area: touches, drag and drop (KDProgramEditorBlockArea.cpp)
    // The block area's delegate. Program blocks live in the area's container; a dragged chain lives in
    // `dragLayer`, whose scale follows the container's zoom; touch points are in drag-layer coordinates.
    void onScrollingLayerScrolled(KDScrollingLayer* layer) override;
    bool onScrollingLayerTouchBegan(KDScrollingLayer* layer, engine::Touch* touch) override;
    bool onScrollingLayerExtraTouchBegan(KDScrollingLayer* layer, engine::Touch* touch) override;
    // Also called with a null touch: the last touch point again.
    bool onScrollingLayerTouchMoved(KDScrollingLayer* layer, engine::Touch* touch) override;
    bool onScrollingLayerTouchEnded(KDScrollingLayer* layer, engine::Touch* touch) override;
    // Takes the chain from `first` (to `last` when given, else to its end) out of its program into the
    // drag layer as the dragged chain and records where it came from: in a new undo record, or (with a
    // last block, as undo replays it) in the current one. A reporter leaves `replacement`, else a copy of
    // its covered input, else the definition's default part in its slot.
    bool pickUpBlocks(KDBlock* first, KDBlock* last, KDBlock* replacement);
    // Inserts a placeholder copy of the dragged chain at the attach point; the dragged views move to it.
    void previewAttach(KDBlock* target, int32_t place);
    // Commits the drop: the dropped block when it stays free, else the top of the program it joined;
    // null only for null.
    KDBlock* dropDraggedBlock(KDBlock* dragged);
    // Deletes the dragged chain when the point lies left of the block area (a free argument reporter
    // anywhere); a definition's body comes back at the next frame instead.
    bool deleteIfOverPalette(const engine::Vec2& worldPoint);
    void setDraggedBlock(KDBlock* block);
    void setTouchedValueBlock(KDBlock* block);
    void updateBlockAreaBounds();
    void updateScrollArrows();
    bool isGridVisible() const;
    // How far the Undo and Redo buttons stand left of their place: 60 while the coding scene shows its
    // screen-recording or like button at the window's right edge, else 0.
    float toolButtonsInset() const;
    // Makes the editor the block area's delegate and the Undo and Redo buttons replay the history; the
    // project's loading calls it once the chrome has made the area and the buttons.
    void connectBlockArea();
    // A tap on a "+" part: an empty value part with a delete badge joins its group of parts.
    void addPartAfterPlus(KDBlock* plus);
    // A delete badge's block shown in the block area: the part leaves its row and the program is laid
    // out again.
    void deleteBlockFromBadge(KDBlock* block);
    // The delegate of the block views' delete badges.
    KDButtonDelegate* getBadgeDelegate() const;
    // Puts the dragged chain back where its preview stood (the chain keeps being dragged).
    void takeBackPreview();
    // Lets go of the touched, dragged and preview blocks without placing them.
    void releaseDragState();

    KDScrollingLayer* blockArea = nullptr;   // the current sprite's programs, in its container
    engine::Node* dragLayer = nullptr;       // above the block area; the dragged chain
    engine::Vec2 touchStartPoint;
    engine::Vec2 lastTouchPoint;
    engine::Vec2 touchMaxPoint;
    engine::Vec2 touchMinPoint;
    bool tapCandidate = false;
    int32_t touchFrameCount = 0;
    KDBlock* touchedValueBlock = nullptr;    // retained
    KDBlock* draggedBlock = nullptr;         // retained
    KDBlock* attachTarget = nullptr;
    int32_t attachPlace = 0;
    KDBlock* connectSoundTarget = nullptr;
    KDBlock* previewChain = nullptr;         // retained
    KDBlock* previewLast = nullptr;
    KDBlock* coveredSlot = nullptr;          // retained
    engine::Vec2 previewPoint;
    int32_t shakeCount = 0;
    int32_t shakeDirection = 0;
    int32_t shakeFrames = 0;
    engine::Vec2 blockBoundsMin;
    engine::Vec2 blockBoundsMax;

    // ---- undo and redo (KDProgramEditorUndo.cpp), on the current sprite's history
    // A new edit (the redo tail is dropped; the record comes cleared), or with redo the next record to
    // replay (null when nothing is left to redo).
    UndoRecord* pushUndoRecord(bool redo);
    // The record at the current sprite's undo position; null when there is none.
    UndoRecord* currentUndoRecord() const;
    // One undo (false) or redo (true) step.
    void replayUndoRecord(bool redo);
    void updateUndoButtons();

    KDButton* undoButton = nullptr;
    KDButton* redoButton = nullptr;

    // ---- block parameters (KDProgramEditorParameters.cpp)
    // A tap on a VALUE block of the block area, once its value record is pushed: the entry its input
    // type asks for (the keyboard on its text field, or the colour, angle or note dialog).
    void openParameterEntry(KDBlock* valueBlock);
    // The keyboard editing a block's text field: the value (a label's text, a variable's name) follows
    // the text, the program is laid out again and the value record receives the value.
    void keyboardTextChanged(void* context, engine::Label* target) override;
    void keyboardDidHide(void* context, engine::Label* target) override;
    // The dialogs; each only while no dialog is open (false then).
    bool showColorPicker(KDBlock* valueBlock);
    bool showAnglePicker(KDBlock* valueBlock);
    bool showNotePicker(KDBlock* valueBlock);
    // The colour wheel changed: the red, green and blue fields and the swatch follow it.
    void onColorPickerChanged(engine::Ref* sender);
    // A colour field was entered: all three read, clamped to 0..255, set on the wheel and the swatch; the
    // entered field shows its clamped number.
    void onColorFieldEntered(KDInputBox* field);
    // The dial turned: its whole degrees go into the angle field when that differs.
    void onAngleChanged(engine::Ref* sender);
    // The select boxes of the slots whose values are chosen from a list, anchored at the slot, each only
    // with at least one row (the message list always has its "New Message..." row); false when none shows.
    bool showMessagePicker(KDBlock* valueBlock);
    bool showCharacterPicker(KDBlock* valueBlock);
    bool showPosePicker(KDBlock* valueBlock);
    bool showSoundPicker(KDBlock* valueBlock);
    bool showProjectPicker(KDBlock* valueBlock);
    bool showVariablePicker(KDBlock* valueBlock);
    bool showChoicePicker(KDBlock* valueBlock);
    bool showKeyPicker(KDBlock* valueBlock);
    bool showBlockPicker(KDBlock* valueBlock);
    // A row of a parameter select box was chosen: the value goes into the block by its input type (an
    // event handler it heads answers the new name or key; a variable's copy takes the slot's place), the
    // program is laid out again, the record receives the value and the box closes.
    void onParameterChosen(KDBlock* valueBlock, const std::string& value);
    // Redraws the block with its new value, lays out its program and gives the value to the record.
    void commitParameter(KDBlock* valueBlock);
    // The open parameter dialog closes at once (its close forgets the controls).
    void closeParameterDialog();
    // Closes the parameter dialog and the keyboard of a text field and lets go of their blocks.
    void endParameterEntry();
    // The palette moves to x over the duration, and the block area follows its right edge each frame;
    // a text area's keyboard slides it out of view and closing the keyboard brings it back.
    void slidePalette(float x, float duration);

private:
    bool showParameterSelect(KDBlock* valueBlock, const std::vector<KDSelectBoxItem*>& rows);
    // The variable blocks the variable picker offers, and the one a chosen row names (null: none).
    std::vector<KDBlock*> variablePickerBlocks() const;
    KDBlock* findVariablePickerBlock(const std::string& value) const;
    void placeVariableInSlot(KDBlock* slot, KDBlock* variableBlock);
    void rebuildBlockView(KDBlock* block);
    // "New Message": the input dialog whose name goes into the block.
    void askNewMessageName(KDBlock* valueBlock);

public:
    KDBlock* keyboardBlock = nullptr;     // retained while the keyboard edits its text field
    KDBlock* parameterBlock = nullptr;    // retained while a parameter dialog is open
    engine::extension::ControlColourPicker* colourPicker = nullptr;   // children of the open dialog
    engine::Node* colourSwatch = nullptr;
    KDInputBox* colourFields[3] = {nullptr, nullptr, nullptr};
    engine::extension::ControlPotentiometer* angleDial = nullptr;
    KDInputBox* angleField = nullptr;
    KDNotePicker* notePicker = nullptr;
    KDInputBox* noteField = nullptr;

    // ---- custom blocks and variables (KDProgramEditorDefinitions.cpp)
    // A New template touched in the palette: a fresh block (ACTION), reporter block (FUNCTION) or
    // variable (VARIABLE) in the definition dialog.
    void newDefinition(KDBlockType kind);
    // The kind a New template's definition id makes ("defineAction", "defineFunction", "defineVariable"),
    // NEW for any other.
    static KDBlockType definitionKindOf(const std::string& templateId);
    // The definition dialog on the block (a new one, or a definition of the current sprite to edit);
    // while one is open, nothing but the log "Already editing %s".
    void openDefinitionDialog(KDBlock* block);
    // The dialog's OK: the block becomes (or stays) a definition of the current sprite, unless it is a
    // variable whose name the sprite already has; a block or reporter block gets a new DEFINE header
    // (in the old one's place when it has a body); the palette shows the block's group; the dialog closes.
    void confirmDefinition();
    // The dialog closed (OK, its close button, the back key): a new block not confirmed is dropped, an
    // edited one goes back to the palette; the dialog is forgotten.
    void onDefinitionDialogClosed(KDBlock* block, bool isNew);
    // A delete badge of a part shown in the definition dialog: the part leaves the block's row. False for
    // a block that is not one of the dialog's parts.
    bool deleteDefinitionPart(KDBlock* part);

    // The alert of a variable name that OK refused: "%s1 already exists" for a taken name, else the
    // request for a name.
    void showRefusedVariableName(bool taken, const std::string& text);
    // A long press on an own block of the palette, or its badge: the menu "Edit block", "Delete block".
    void openDefinitionMenu(KDBlock* definition);
    void onDefinitionMenuItem(engine::Ref* sender, KDBlock* definition);
    // "Delete block": the definition leaves the current sprite with its DEFINE program; blocks that call
    // it stay in the programs as calls of an unknown block.
    void deleteDefinition(KDBlock* definition);
    // Once a frame while a touch is held: a template of an own block held for a second opens its menu.
    void advanceLongPress();

    KDDialogBox* definitionDialog = nullptr;   // the open definition dialog, not retained

    // ---- state (attributes of the document and the editor's own)
    RunMode runMode = Idle;
    uint32_t pausedScriptId = 0;   // the script stopped at a break point, 0 when none
    std::map<int32_t, KDProjectRef*> projectRefs;   // retained; the projects this one may open, by id
    KDProjectRef* pendingOpenProject = nullptr;   // retained; the project a waiting script asked to open
    KDProcessor* pendingOpenScript = nullptr;     // retained; that script
    KodaraScene* scene = nullptr;
    KDStage* stage = nullptr;                  // a child node
    engine::Node* frameLayer = nullptr;
    engine::Node* contentLayer = nullptr;
    KDCharacterPickerLayer* characterPicker = nullptr;   // a child of the side column
    KDBlockPickerLayer* palette = nullptr;               // children of the code panel
    KDBlockPickerLayer* chooser = nullptr;
    KDBlock* pressedTemplate = nullptr;                  // the palette template under the touch
    KDCharacter* currentCharacter = nullptr;
    std::vector<KDInstance*> snapshotCopies;      // retained
    bool leaving = false;           // the coding screen is being left: no fresh snapshot after a put-back
    int64_t openTime = 0;
    std::function<void()> preloadCompletion;
    int64_t framesSinceSave = 0;
    int64_t hintIdleFrames = 0;
    // The hint tutorial: the steps not yet done, their number when it was set up, the instances the first
    // sprite is to have, the red frame (a child of the scene) and the hand (a child of the frame layer).
    std::set<int32_t> hintSteps;
    int32_t hintStepTotal = 0;
    int32_t hintInstanceCount = 0;
    engine::Node* hintFrame = nullptr;
    engine::Node* hintHand = nullptr;
    // The chrome (all children of the editor's tree, null before createChrome).
    int32_t viewState = CodePanelClosed;
    bool moviePlaying = false;   // a help movie plays in the hints viewer
    bool moviePlayed = false;    // one started during this visit
    engine::Node* sideColumn = nullptr;
    engine::Node* titlePanel = nullptr;
    KDClippingLayer* codeClip = nullptr;      // holds the code panel, beside the side column
    engine::Layer* codePanel = nullptr;
    KDClippingLayer* assetTabBar = nullptr;
    KDButton* closeButton = nullptr;
    KDButton* pictureButton = nullptr;
    KDButton* soundButton = nullptr;
    KDButton* settingsButton = nullptr;
    engine::Sprite* pullTab = nullptr;
    engine::Node* codeTitleIcon = nullptr;
    engine::Node* codeTitleLabel = nullptr;

protected:
    KDProgramEditor();
    ~KDProgramEditor() override;

private:
    // One note to render (pitch at least 0) or drum to load (pitch -1) before a run starts.
    struct PreloadJob {
        std::string name;
        float pitch;
        float duration;
    };

    // The server's part of an open request, the script waiting meanwhile: the work of the id downloaded
    // (the shared copy of a local project that the open server work names), or this project's shared
    // copy updated first, after which the request is made again. A completion whose request a stop let
    // go does nothing more.
    void downloadAndOpen(KDProjectManager* manager, int32_t target, int32_t current, KDProcessor* script);
    void shareThenOpen(KDProjectManager* manager, KDProjectRef* project, KDProcessor* script);
    // The open request's dialog in the primary slot; it holds the request until it closes.
    void showOpenDialog(const std::string& title, const std::string& message, const std::vector<std::string>& labels,
                        KDProjectRef* project, KDProcessor* script, bool confirming);
    void putSnapshotsBack();
    void settleInstancesAfterStop();

    std::unique_ptr<KDProjectDocument> _document;
    std::unique_ptr<KDProgramEditorHost> host;
    std::shared_ptr<bool> alive;   // cleared by the destructor; the preload step checks it
};

extern KDProgramEditor* currentProgramEditor;
