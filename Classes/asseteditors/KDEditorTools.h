// KDEditorTools: what the pose editor and the backdrop editor build and do alike: their canvas, name box,
// OK and delete buttons, brightness bar, tool buttons and panel titles, the Yes / No questions, bringing a picture in through the platform's picker behind a busy
// message, and writing a picture as a palette PNG on a worker thread (into a temporary file beside the
// target that is renamed over it when whole). Free functions for those two editors; main thread, except
// the write itself; after a save, what both tell the pose's instances and the program editor.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace engine {
class Node;
class Ref;
class Vec2;
}  // namespace engine
class KDButton;
class KDButtonDelegate;
class KDCameraDelegate;
class CharacterEditorLayer;
class KDCharacter;
class KDDialogHelper;
class KDInputBox;
class KDPoseImage;
class KDScrollingLayer;
class KDScrollingLayerDelegate;
class KDSeekBar;

// Enables or disables an editor tool button: its flag, and opacity 255 or 60 on its content and on the
// children of the content's icon holder (tag 1217).
void setToolButtonEnabled(KDButton* button, bool enabled);
// Closes the topmost open dialog at once, as choosing an item of the editors' confirmation menus does.
void closeTopmostDialog();

namespace KDEditorTools {

constexpr int ICON_HOLDER_TAG = 1217;
constexpr int YES_TAG = 1322;
constexpr int NO_TAG = 1323;

// A white square of size x size with the icon in its middle (in a holder tagged 1217, which keeps its own
// colour when the face is tinted), as a button anchored at its middle, tagged, with the delegate.
KDButton* createToolButton(const std::string& icon, int tag, bool enabled, float size, KDButtonDelegate* delegate);
// The green "OK" button, 140 x 50, tagged and with the delegate.
KDButton* createOkButton(int tag, KDButtonDelegate* delegate);
// Lights the OK button (and lets it be tapped) or dims it.
void setOkButtonEnabled(KDButton* button, bool enabled);
// The trash can, 40 wide, tagged, with the delegate and disabled until a delete callback is set; null
// when its picture is missing.
KDButton* createDeleteButton(int tag, KDButtonDelegate* delegate);
// Asks "Are you sure you want to delete this pose?" and, on "Yes", plays the breaking sound and runs the
// editor's delete callback.
void askToDeletePose(engine::Node* frameLayer, CharacterEditorLayer* editor);
// The brightness slider (0..2, at 1), 150 x 24, centred at the position in `panel`, reporting each value.
KDSeekBar* addBrightnessBar(engine::Node* panel, const engine::Vec2& position, std::function<void(float)> changed);
// Enables or disables the slider, with its bar and knob at opacity 255 or 60.
void setSeekBarEnabled(KDSeekBar* bar, bool enabled);
// The pose's name box across the top of `contentNode` (width wide, its top at `top`), at most 50
// characters, editable when `editable`; null when it cannot be made.
KDInputBox* addNameBox(engine::Node* contentNode, engine::Node* frameLayer, engine::Node* contentLayer,
                       KDPoseImage* pose, float width, float top, bool editable, std::function<void()> entered);
// Takes the name box's text as the pose's name and shows the name the pose kept.
void renamePose(KDPoseImage* pose, KDInputBox* nameBox);
// The width x height canvas at the origin of `contentNode`: a frame around it, the checkerboard behind
// the picture and the two centre lines over it. Its content bounds are the caller's.
KDScrollingLayer* addCanvas(engine::Node* contentNode, float width, float height, KDScrollingLayerDelegate* delegate);
// A panel's translated-by-the-caller title, centred at its top.
void addPanelTitle(engine::Node* panel, const std::string& text, float fontSize, const engine::Vec2& position);
// The menu with the message and the items "Yes" (red) and "No" on `frameLayer`; choosing either closes
// it, and "Yes" then runs `onYes`.
void askYesNo(engine::Node* frameLayer, void* opener, const std::string& message, std::function<void()> onYes);
// Shows "Launching Camera" (source 1) or "Launching Album" and, 0.1 s later so that it is drawn first,
// asks the platform's picker for a picture of about width x height. The picker answers the delegate once.
void launchPicturePicker(engine::Node* owner, KDDialogHelper* busy, KDCameraDelegate* delegate, int source,
                         int width, int height);
// Runs `step` on `owner` 0.1 s later, so that what is shown before (a busy message) is drawn first.
void runAfterDrawing(engine::Node* owner, std::function<void()> step);
// Tells the child "The picture could not be saved." in the editor's dialog.
void showSaveFailed(KDDialogHelper* editor);
// Writes the RGBA pixels to `path` as a palette PNG on a worker thread and tells `done` on the main
// thread whether the whole picture is in place (the old file stays when not). `owner` is kept alive until
// then. When no worker can be started the write fails and `done` still runs on the main thread.
void writePictureInBackground(engine::Ref* owner, const std::string& path, std::vector<unsigned char> pixels,
                              int width, int height, std::function<void(bool)> done);

// After a save: the character's instances showing the pose take it again, and the program editor on
// screen is told as reportImagesChanged does.
void applySavedPose(KDCharacter* character, KDPoseImage* pose, bool keepTimestamp);
// Tells the program editor on screen (when there is one) that the character's pictures changed: it
// refreshes the character and saves the project (stamping the update times unless `keepTimestamp`), and
// the character's icon in its sprite list is drawn again from the first pose.
void reportImagesChanged(KDCharacter* character, KDPoseImage* pose, bool keepTimestamp);

}  // namespace KDEditorTools
