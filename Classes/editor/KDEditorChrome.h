// KDEditorChrome: the chrome of the coding screen: the side column, the project title panel with its
// description, the code panel (asset tab bar, block area with its close button, pull tab, undo and redo
// buttons, the code title) and its places (out of view, covering the stage, sliding), showing and leaving
// a sprite's code, and the stage fitted beside what shows. Owned by KDProgramEditor; main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "engine/base/Color3B.h"

namespace engine {
class Layer;
class Node;
class Size;
class Sprite;
}
class KDButton;
class KDCharacter;
class KDClippingLayer;
class KDProgramEditor;
class KDScrollingLayer;

class KDEditorChrome {
public:
    // The code panel: out of view (the stage shows beside the sprite column), covering the stage, or sliding.
    enum ViewState : int32_t { CodePanelClosed = 0, CodePanelOpen = 1, CodePanelMoving = 2 };

    explicit KDEditorChrome(KDProgramEditor& editor);

    // The side column, the project title panel, the code area with the block area and the drag layer,
    // grid lines and scroll arrows, for the editor's size; the code panel starts out of view.
    void createChrome();
    // Sets or clears a button's enabled state and its content's opacity (255 or 60).
    static void setButtonEnabled(KDButton* button, bool enabled);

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
    // Places the undo and redo buttons and the code title by the block area's size.
    void placeCodeAreaContents();
    // How far the Undo and Redo buttons stand left of their place: 60 while the coding scene shows its
    // screen-recording or like button at the window's right edge, else 0.
    float toolButtonsInset() const;
    // Fits the chrome to a new content size (the coding scene's relayout).
    void relayoutChrome(const engine::Size& size);

    ViewState viewState() const { return _viewState; }
    // The code panel where the view state puts it; nothing while it slides.
    void applyPanelLayout();
    // The code panel in view at once (the break view); the state follows.
    void setViewState(ViewState state);
    // The code panel out of view at once, or in view at once.
    void closeCodePanel();
    void openCodePanel();
    // The selected sprite's code slides in over the duration (first a busy dialog and one frame for
    // more than 100 blocks); nothing without a selection or unless the panel is out of view.
    void openCodePanel(float duration);
    void showCodePanel(float duration);
    void onCodePanelShown();
    // Slides the code panel out over the duration when it is in view or sliding.
    void hideCharacterPicker(float duration);
    // The stage scaled to fit the area, its right edge on the editor's, centred vertically; or centred
    // in the whole editor.
    void fitStage(const engine::Size& area);
    void fitStageToEditor();

    engine::Node* sideColumn() const { return _sideColumn; }
    engine::Node* titlePanel() const { return _titlePanel; }
    KDClippingLayer* codeClip() const { return _codeClip; }   // holds the code panel, beside the side column
    engine::Layer* codePanel() const { return _codePanel; }
    KDClippingLayer* assetTabBar() const { return _assetTabBar; }
    KDButton* closeButton() const { return _closeButton; }
    KDButton* pictureButton() const { return _pictureButton; }
    KDButton* soundButton() const { return _soundButton; }
    KDButton* settingsButton() const { return _settingsButton; }
    engine::Sprite* pullTab() const { return _pullTab; }
    engine::Node* codeTitleIcon() const { return _codeTitleIcon; }
    engine::Node* codeTitleLabel() const { return _codeTitleLabel; }

private:
    void createTitlePanel();
    // The code panel in its clip with the asset tab bar and the block area with its buttons.
    KDScrollingLayer* createCodeArea();
    void createAssetTabBar();
    // A 44 x 44 icon with a small caption, dimmed until enabled.
    static KDButton* createToolButton(const std::string& iconFrame, const std::string& caption);
    // A tab of the asset tab bar: a tinted face with the icon and, when given, the caption.
    static KDButton* createTabButton(const engine::Size& size, const std::string& iconFrame, const std::string& caption,
                                     const engine::Color3B& colour, const engine::Color3B& textColour);

    KDProgramEditor& _editor;
    // All children of the editor's tree, null before createChrome.
    ViewState _viewState = CodePanelClosed;
    engine::Node* _sideColumn = nullptr;
    engine::Node* _titlePanel = nullptr;
    KDClippingLayer* _codeClip = nullptr;
    engine::Layer* _codePanel = nullptr;
    KDClippingLayer* _assetTabBar = nullptr;
    KDButton* _closeButton = nullptr;
    KDButton* _pictureButton = nullptr;
    KDButton* _soundButton = nullptr;
    KDButton* _settingsButton = nullptr;
    engine::Sprite* _pullTab = nullptr;
    engine::Node* _codeTitleIcon = nullptr;
    engine::Node* _codeTitleLabel = nullptr;
};
