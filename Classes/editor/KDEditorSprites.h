// KDEditorSprites: the sprites of the coding screen: the sprite list in the side column, the current
// sprite whose code the palettes and the header buttons follow, who may open the pose and sound editors
// or add a sprite, the header buttons' taps and the sprite menu's entries, a sprite dropped on the stage,
// a new or changed sprite coming back from the pose editor, and a sprite's programs aligned or cleared.
// Owned by KDProgramEditor; main thread only.
#pragma once
#include <vector>

#include "editor/KDCharacterPickerLayerDelegate.h"

namespace engine {
class Vec2;
}
class KDCharacter;
class KDCharacterPickerLayer;
class KDPoseImage;
class KDProgramEditor;
struct KDMenuItem;

class KDEditorSprites : public KDCharacterPickerLayerDelegate {
public:
    // Tags of the sprite menu's entries.
    enum SpriteMenuTag : int {
        kMenuEditName = 1301, kMenuSweepSprite = 1138, kMenuCopySprite = 1135, kMenuDeleteSprite = 1133,
        kMenuSaveToAlbum = 1141, kMenuRestorePrograms = 1140, kMenuAlignPrograms = 1148,
        kMenuSpriteSettings = 1349, kMenuEditShowBlocks = 1121, kMenuChangeEditorColor = 1124,
        kMenuEditTag = 1123, kMenuExportPrograms = 1147, kMenuClearPrograms = 1146,
    };

    explicit KDEditorSprites(KDProgramEditor& editor);

    // The sprite list in the side column, its "+" shown when a sprite may be added.
    void createCharacterPicker();
    // The sprite list in the side column of an editor of that height, its foot clear of the back button
    // where the window has no room beside the frame.
    void placeCharacterPicker(float editorHeight);
    KDCharacterPickerLayer* characterPicker() const { return _characterPicker; }
    // The header's Picture, Sound and sprite-menu buttons act on the list's selection.
    void connectHeaderButtons();

    KDCharacter* currentCharacter() const { return _currentCharacter; }
    // The sprite whose code the palettes and the header buttons follow (null: none); nothing when it
    // already is current, unless forced.
    void setCurrentCharacter(KDCharacter* character, bool force);

    // Whether the header's Picture and Sound buttons open their editors for the sprite, whether the "+"
    // of the sprite list shows, and whether the pose editor may edit the sprite's poses.
    bool canUsePictures(KDCharacter* character) const;
    bool canUseSounds(KDCharacter* character) const;
    bool canAddSprite() const;
    bool canEditPoses(KDCharacter* sprite) const;
    // The header buttons: the list's selection becomes current, then the pose editor, the sound editor
    // (0.1 s later) or the sprite menu opens for it when allowed.
    void onPictureTapped();
    void onSoundTapped();
    void onSpriteMenuTapped();
    // The sprite menu's entries for the sprite, in their order.
    std::vector<KDMenuItem> spriteMenuItems(KDCharacter* sprite) const;
    // The sound editor of the sprite, pushed above the coding scene 0.1 s later.
    void openSoundEditor(KDCharacter* sprite);
    // The pose editor for the sprite, or for a new sprite (null; it joins the project on the way back),
    // opened 0.1 s later above the coding scene.
    void addCharacter(KDCharacter* sprite);
    // The pose editor (or the stage editor) closed, a pose was deleted (no image, quiet) or the poses
    // were reordered (quiet): an edit (an image, not quiet) marks the project changed; a sprite of the
    // project gives its pose-less instances their first pose; a new sprite joins the project, the sprite
    // list and the middle of the stage when its picture was saved, else its files are removed. The
    // project is saved.
    void onCharacterImagesChanged(KDCharacter* sprite, KDPoseImage* image, bool quiet);

    // "Align programs": the programs the user sees, highest first, in one column from (20, -20), 20
    // apart; the sprite's editor geometry covers them.
    void rearrangePrograms(KDCharacter* sprite);
    // The block-limit question's "Yes": the sprite's programs aligned, then the sprite highlighted in the
    // sprite list and its code opened as a tap there does.
    void alignProgramsAndSelect(KDCharacter* sprite);
    // "Clear programs": every own program and definition of the sprite removed, its view back at the
    // top-left at scale 1.
    void clearPrograms(KDCharacter* sprite);

    void onCharacterDragStarted(KDCharacter* character) override;
    void onCharacterDropped(KDCharacter* character, const engine::Vec2& worldPoint) override;
    void onCharacterTapped(KDCharacter* character) override;

private:
    void placeOnStage(KDCharacter* sprite);

    KDProgramEditor& _editor;
    KDCharacterPickerLayer* _characterPicker = nullptr;   // a child of the side column
    KDCharacter* _currentCharacter = nullptr;
};
