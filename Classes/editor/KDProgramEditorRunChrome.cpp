// The chrome of KDProgramEditor while programs run: a run puts away what would edit the project (the
// asset tab bar, the palette, the pull tab, the block area's shade, the sprite list's "+") and gives the
// stage room; stopping brings them back. A full run without tap-to-run slides the sprite list away and
// lets the stage fill the editor.
#include "editor/KDProgramEditor.h"
#include "editor/KDProjectDocument.h"

#include "editor/KDBlockPickerLayer.h"
#include "editor/KDCharacterPickerLayer.h"
#include "engine/2d/LayerColor.h"
#include "engine/2d/Sprite.h"
#include "ui/KDButton.h"
#include "ui/KDClippingLayer.h"
#include "ui/KDScrollingLayer.h"

namespace {

constexpr float kSpriteListAwayX = -160;
constexpr float kTabBarAwayX = -1000;
// About half of the full 255, so the sprite list and side column look dimmed while a run leaves
// them in view.
constexpr uint8_t kRunningListOpacity = 128;

}  // namespace

void KDProgramEditor::showRunChrome(RunMode mode) {
    // Only a full run with tapBlockToPlay at 0 moves the sprite list away. In the other cases it
    // stays in place, dimmed, so that sprites and their blocks remain within reach.
    const bool stageFillsEditor = mode == FullRun && _document->attributes().tapBlockToPlay == 0;
    if (stageFillsEditor) {
        if (characterPicker) {
            characterPicker->setEnabled(false);
            characterPicker->setPositionX(kSpriteListAwayX);
        }
        if (sideColumn) sideColumn->setPositionX(kSpriteListAwayX);
    }
    if (mode == FullRun && titlePanel) titlePanel->setVisible(false);
    if (assetTabBar) {
        assetTabBar->setVisible(false);
        assetTabBar->setPositionX(kTabBarAwayX);
    }
    if (pullTab) pullTab->setVisible(false);
    if (characterPicker) {
        // A button that is not shown is left untouched; a visible one is both disabled and faded.
        if (characterPicker->addButton && characterPicker->isAddButtonVisible()) {
            characterPicker->addButton->enabled = false;
            characterPicker->addButton->setOpacity(60);
        }
        characterPicker->setOpacity(kRunningListOpacity);
    }
    if (sideColumn) sideColumn->setOpacity(kRunningListOpacity);
    if (blockArea && blockArea->background) blockArea->background->setVisible(false);
    if (palette) {
        palette->setVisible(false);
        // The palette is laid out again after its visibility changes, here and when the run ends.
        palette->updateLayout();
    }
    if (blockArea) updateScrollArrows();
    placeCodeAreaContents();
    fitStageToView(mode);
}

// The mode of the ended run is not passed in, so positions are reset even where that run never
// moved anything. Calling this without a preceding run therefore does no harm to the layout.
void KDProgramEditor::showIdleChrome() {
    if (characterPicker) {
        characterPicker->setEnabled(true);
        characterPicker->setOpacity(255);
        characterPicker->setPositionX(0);
    }
    if (sideColumn) {
        sideColumn->setOpacity(255);
        sideColumn->setPositionX(0);
    }
    // The title does not simply come back: it is shown only while the code panel is closed.
    if (titlePanel) titlePanel->setVisible(viewState == CodePanelClosed);
    if (assetTabBar) {
        assetTabBar->setVisible(true);
        assetTabBar->setPositionX(0);
    }
    if (pullTab) pullTab->setVisible(true);
    if (blockArea && blockArea->background) blockArea->background->setVisible(true);
    if (palette) {
        palette->setVisible(true);
        palette->updateLayout();
    }
    if (blockArea) updateScrollArrows();
    followPaletteWidth();
    fitStageToView(Idle);
    if (currentCharacter) {
        // The buttons are set from what the current sprite permits now, and the settings button
        // stays off in a locked project.
        setButtonEnabled(pictureButton, canUsePictures(currentCharacter));
        setButtonEnabled(soundButton, canUseSounds(currentCharacter));
        setButtonEnabled(settingsButton, !_document->attributes().lock);
    }
}

void KDProgramEditor::fitStageToView(RunMode mode) {
    // The first match decides. A full run with tapBlockToPlay at 1 skips the first branch, fails
    // the Idle test of the second and ends up with the code panel's size. An idle editor with the
    // panel open uses the block area instead, and without a code panel the stage keeps its size.
    if (mode == FullRun && _document->attributes().tapBlockToPlay == 0) {
        fitStageToEditor();
    } else if (viewState == CodePanelOpen && mode == Idle && blockArea) {
        fitStage(blockArea->getContentSize());
    } else if (codePanel) {
        fitStage(codePanel->getContentSize());
    }
}
