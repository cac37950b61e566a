// KDEditorTools: what the pose editor and the backdrop editor build and do alike: their tool buttons and
// panel titles, the Yes / No questions, bringing a picture in through the platform's picker behind a busy
// message, and writing a picture as a palette PNG on a worker thread (into a temporary file beside the
// target that is renamed over it when whole). Free functions for those two editors; main thread, except
// the write itself.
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
class KDCharacter;
class KDDialogHelper;
class KDPoseImage;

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
// A panel's translated-by-the-caller title, centred at its top.
void addPanelTitle(engine::Node* panel, const std::string& text, float fontSize, const engine::Vec2& position);
// The menu with the message and the items "Yes" (red) and "No" on `frameLayer`; choosing either closes
// it, and "Yes" then runs `onYes`.
void askYesNo(engine::Node* frameLayer, void* opener, const std::string& message, std::function<void()> onYes);
// Shows "Launching Camera" (source 1) or "Launching Album" and, 0.1 s later so that it is drawn first,
// asks the platform's picker for a picture of about width x height. The picker answers the delegate once.
void launchPicturePicker(engine::Node* owner, KDDialogHelper* busy, KDCameraDelegate* delegate, int source,
                         int width, int height);
// Writes the RGBA pixels to `path` as a palette PNG on a worker thread and tells `done` on the main
// thread whether the whole picture is in place (the old file stays when not). `owner` is kept alive until
// then. When no worker can be started the write fails and `done` still runs on the main thread.
void writePictureInBackground(engine::Ref* owner, const std::string& path, std::vector<unsigned char> pixels,
                              int width, int height, std::function<void(bool)> done);

// Tells the program editor on screen (when there is one) that the character's pictures changed: it
// refreshes the character and saves the project (stamping the update times unless `keepTimestamp`), and
// the character's icon in its sprite list is drawn again from the first pose.
void reportImagesChanged(KDCharacter* character, KDPoseImage* pose, bool keepTimestamp);

}  // namespace KDEditorTools
