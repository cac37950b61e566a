// KDEditorPalettes: the block palette of the coding screen and, for a Teacher or a Developer, the
// chooser beside it that edits the allowed blocks: building them, the template under a touch, the
// chooser's list applied to one sprite or to the project, and the palette sliding out of a text's way.
// Owned by KDProgramEditor; main thread only.
#pragma once

namespace engine {
class Node;
class Ref;
}
class KDBlock;
class KDBlockPickerLayer;
class KDProgramEditor;
class KDScrollingLayer;

class KDEditorPalettes {
public:
    explicit KDEditorPalettes(KDProgramEditor& editor);

    // The palettes of that height in the parent (the code panel); the chooser only for a Teacher or a
    // Developer. Each one's group follows the other's.
    void createPalettes(engine::Node* parent, float height);
    KDBlockPickerLayer* palette() const { return _palette; }
    KDBlockPickerLayer* chooser() const { return _chooser; }
    bool isPaletteList(const KDScrollingLayer* layer) const;
    bool isChooserVisible() const;
    // The palette template under the touch (null: none).
    KDBlock* pressedTemplate() const { return _pressedTemplate; }
    void setPressedTemplate(KDBlock* block) { _pressedTemplate = block; }
    // The chooser's OK menu: its list for this sprite or as the project's allowed blocks.
    void onShowBlocksApplyMenu(engine::Ref* sender);
    // "Edit show blocks": the chooser shown over the open code panel with the undo and redo buttons hidden.
    void showChooserForEditing();
    // The palette moves to x over the duration, and the block area follows its right edge each frame;
    // a text area's keyboard slides it out of view and closing the keyboard brings it back.
    void slidePalette(float x, float duration);

private:
    KDProgramEditor& _editor;
    KDBlockPickerLayer* _palette = nullptr;   // children of the code panel
    KDBlockPickerLayer* _chooser = nullptr;
    KDBlock* _pressedTemplate = nullptr;
};
