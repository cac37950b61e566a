// KDSettingsDialog: the layout that the base scene's settings dialogs share: a modal dialog on the
// screen's frame layer with a close button, rows of a label on the left and a control right-aligned at
// x 500 in a scrolling layer above an 80-point strip, and the green "OK" button in the middle of that
// strip, which the confirmations disable before they act. Also the short choice list that replaces the
// keyboard for boxes with fixed answers, and the help button that opens a text page. A value made for
// one opening of a dialog; the dialog belongs to the frame layer. Main thread only.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "engine/base/Size.h"
#include "engine/base/Vec2.h"

namespace engine {
class Label;
}
class KDBaseScene;
class KDButton;
class KDDialogBox;
class KDInputBox;
class KDScrollingLayer;

class KDSettingsDialog {
public:
    static constexpr float ROW_LABEL_FONT_SIZE = 20.0f;
    static constexpr float CONTROL_RIGHT_X = 500.0f;

    // Opens the dialog of `size` titled `title` (translated by the caller) whose rows take `rowsHeight`
    // points; `isOpen` is false when it cannot be made.
    KDSettingsDialog(KDBaseScene* scene, const engine::Size& size, const std::string& title, float rowsHeight);
    bool isOpen() const { return dialog != nullptr; }

    // A help button that pushes the text page of that document name.
    void addHelpButton(const std::string& page);
    // A row label whose left middle lies at `leftMiddle` (y measured down from the top of the rows).
    engine::Label* addLabel(const std::string& text, const engine::Vec2& leftMiddle);
    // An input box of the rows whose point at `anchor` (of its own size) lies at `position`.
    KDInputBox* addInputBox(const engine::Size& size, int fontSize, const std::string& text,
                            const engine::Vec2& anchor, const engine::Vec2& position);
    // The "OK" button at the middle of the bottom strip.
    KDButton* addOkButton(const std::function<void(KDButton*)>& onConfirm);

    // A corner button of the white icon, 24 points wide and tinted like the welcome screens' icons, that
    // runs `onTap`; null when the sprite sheet lacks the icon.
    static KDButton* createCornerIcon(const std::string& imageName, const std::function<void()>& onTap);
    // Greys the button out and stops it from taking taps.
    static void disable(KDButton* button);
    // A list of the values beside the box; choosing one plays the put sound and puts it into the box.
    static void showChoices(KDDialogBox* dialog, KDInputBox* box, const std::vector<std::string>& values);

    KDBaseScene* scene = nullptr;
    KDDialogBox* dialog = nullptr;
    KDScrollingLayer* rows = nullptr;
};
