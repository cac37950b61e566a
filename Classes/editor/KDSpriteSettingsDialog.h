// KDSpriteSettingsDialog: the "Sprite Settings" dialog of the sprite menu. Rows of a label and a field
// for one sprite (or the stage's character): whether students see it, the stage's grid size, dragging
// by hand, call counts, the sprite frame, and for a Developer the sprites its pickers offer and its
// block limits. Yes/No fields open a short choice list; OK writes every row back to the sprite and the
// editor. The open dialog belongs to the frame layer; this object lives as long as its OK button
// (shared by the dialog's callbacks) and holds the sprite. Main thread only.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine {
class Node;
}
class KDCharacter;
class KDDialogBox;
class KDInputBox;
class KDProgramEditor;

class KDSpriteSettingsDialog {
public:
    // Names of the fields, as the dialog's rows are found by.
    static constexpr const char* kShowToStudent = "showToStudent";
    static constexpr const char* kGridSize = "gridSize";
    static constexpr const char* kEnableDragging = "enableDragging";
    static constexpr const char* kEnableCallCounts = "enableCallCounts";
    static constexpr const char* kShowSpriteFrame = "showSpriteFrame";
    static constexpr const char* kPickableSprites = "pickableSprites";
    static constexpr const char* kMaxBlocks = "maxBlocks";

    // Opens the dialog for the sprite of the editor in `parent`; null when it cannot be made.
    static KDDialogBox* show(engine::Node* parent, void* opener, KDProgramEditor* editor, KDCharacter* sprite);

    // A whole decimal number (an optional sign, then digits) clamped to 0..100 and written again; any
    // other text gives "".
    static std::string clampGridSize(const std::string& text);
    // The ids of the sprites that the comma-separated parts name: a decimal part by id, any other part
    // by the first sprite of that name; parts that name none are dropped.
    static std::vector<int32_t> findPickableSprites(const std::string& text,
                                                    const std::vector<KDCharacter*>& characters);

    ~KDSpriteSettingsDialog();
    KDSpriteSettingsDialog(const KDSpriteSettingsDialog&) = delete;
    KDSpriteSettingsDialog& operator=(const KDSpriteSettingsDialog&) = delete;

private:
    KDSpriteSettingsDialog(KDProgramEditor* editor, KDCharacter* sprite);
    // The rows' texts written to the sprite and the editor, in the order the dialog reads them.
    void apply();
    static std::string fieldText(const KDInputBox* field);

    KDProgramEditor* editor;
    KDCharacter* sprite;   // retained
    KDDialogBox* dialog = nullptr;
    KDInputBox* showToStudent = nullptr;
    KDInputBox* gridSize = nullptr;
    KDInputBox* enableDragging = nullptr;
    KDInputBox* enableCallCounts = nullptr;
    KDInputBox* showSpriteFrame = nullptr;
    KDInputBox* pickableSprites = nullptr;
    KDInputBox* maxBlocks = nullptr;
};
