// KDPictureEditor: what the pose editor and the backdrop editor share: the pose they edit (retained) and
// its character, the canvas (frame, checkerboard and centre lines) in a content node with the pose's name
// box above it, the OK and delete buttons, the tool buttons by tag, the panels with their titles, the
// brightness bar, the "overwrite?" question before the platform's picture picker, and the end of a save:
// the pictures are written on a worker thread, each into a temporary file beside its target, and renamed
// over their targets only once every one is whole; then the editor puts its record into the pose, the
// pose's instances and the program editor are told, or the child is told that the picture could not be
// saved. KDCharacterEditor and KDStageEditor derive from it; made by KDPoseTabItem, owned by the tab
// strip's node tree. Main thread, except the writing of the pictures.
#pragma once
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "asseteditors/CharacterEditorLayer.h"
#include "platform/KDCameraDelegate.h"
#include "ui/KDButtonDelegate.h"
#include "ui/KDDialogHelper.h"
#include "ui/KDScrollingLayerDelegate.h"

namespace engine {
class Vec2;
}  // namespace engine
class KDButton;
class KDCharacter;
class KDDialogBox;
class KDInputBox;
class KDPoseImage;
class KDScrollingLayer;
class KDSeekBar;

class KDPictureEditor : public CharacterEditorLayer,
                        public KDScrollingLayerDelegate,
                        public KDButtonDelegate,
                        public KDCameraDelegate,
                        public KDDialogHelper {
public:
    // The tags of the buttons both editors have.
    static constexpr int DELETE_TAG = 1133;
    static constexpr int CAMERA_TAG = 1201;
    static constexpr int PICTURE_FILE_TAG = 1202;
    static constexpr int MOVE_TAG = 1204;
    static constexpr int FLIP_TAG = 1205;
    static constexpr int ROTATE_TAG = 1210;
    static constexpr int OK_TAG = 1212;
    static constexpr int SETTINGS_TAG = 1349;
    static constexpr int ICON_HOLDER_TAG = 1217;  // in a tool button, the holder of its icon
    static constexpr int YES_TAG = 1322;          // the items of the editors' questions
    static constexpr int NO_TAG = 1323;

    // Tells the program editor on screen (when there is one) that the character's pictures changed: it
    // refreshes the character and saves the project (stamping the update times unless `keepTimestamp`), and
    // the character's icon in its sprite list is drawn again from the first pose.
    static void reportImagesChanged(KDCharacter* character, KDPoseImage* pose, bool keepTimestamp);

    ~KDPictureEditor() override;

    // Starts a save when the picture changed, none runs and there is a picture to save: "Saving" is shown
    // and, once drawn, the editor writes its pictures.
    bool save() override;
    void setDeleteCallback(std::function<void()> callback) override;
    bool isModified() override { return modified; }
    bool isIdle() override { return !saving; }
    // Closes the editor's dialogs (the settings too) while the frame layer holding them is still there.
    void onExit() override;
    void onResize(const engine::Size& size) override;
    // OK saves (and leaves the scene when the character has one pose), the trash asks before deleting the
    // pose; the other buttons are the editor's tools.
    void onButtonTapped(KDButton* button) override;
    engine::Node* getContentLayer() override { return contentLayer; }
    engine::Node* getFrameLayer() override { return frameLayer; }

    // Also lights or dims the OK button.
    void setModified(bool modified);
    virtual void setBrightness(float value) = 0;

    KDButton* getButtonByTag(int tag) const;
    KDCharacter* getCharacter() const { return character; }
    KDPoseImage* getPose() const { return pose; }
    KDScrollingLayer* getCanvas() const { return canvas; }
    engine::Node* getContentNode() const { return contentNode; }
    KDSeekBar* getBrightnessBar() const { return brightnessBar; }
    KDInputBox* getNameBox() const { return nameBox; }
    // The picture brought in since the editor opened (or its last save), or "".
    const std::string& getPickedImagePath() const { return pickedImagePath; }
    // The open "Pose Settings" dialog, or null.
    KDDialogBox* getSettingsDialog() const { return settingsDialog; }

protected:
    // A picture of a save: its target and RGBA pixels, re-encoded with a palette when `palette`.
    struct PictureFile {
        std::string path;
        std::vector<unsigned char> pixels;
        int width = 0;
        int height = 0;
        bool palette = false;
    };

    KDPictureEditor(KDCharacter* character, KDPoseImage* pose);

    // The start of setup: the layers, the content node of `contentSize` at `anchor`, the name box across its
    // top, the canvasHeight-high canvas at its origin, and the OK and delete buttons.
    void addCommonControls(engine::Node* frameLayer, engine::Node* contentLayer, const engine::Size& size,
                           const engine::Size& contentSize, const engine::Vec2& anchor, float canvasHeight,
                           bool nameEditable);
    // A panel anchored at its top middle, with its title (translated) centred at `titlePosition`.
    engine::Node* addPanel(const engine::Size& size, const std::string& title, float fontSize,
                           const engine::Vec2& titlePosition);
    // A button of the content, anchored at its middle, added to `parent` and known by its tag; its taps
    // reach onButtonTapped.
    KDButton* addButton(engine::Node* parent, engine::Node* content, int tag);
    // A white square tool button with the icon, `size` wide, at `position` in `panel`.
    KDButton* addToolButton(engine::Node* panel, const std::string& icon, int tag, float size,
                            const engine::Vec2& position);
    // The brightness slider (0..2, at 1), reporting each value to setBrightness.
    void addBrightnessBar(engine::Node* panel, const engine::Vec2& position);
    // Enables or disables the tool buttons of the tags and the brightness bar (dimmed when disabled).
    void setToolsEnabled(std::initializer_list<int> tags, bool enabled);
    // Shows a tool button as the selected tool (yellow) or not (white).
    void showToolSelected(int tag, bool selected);
    // The settings button: the gear on a white 40-point face, pressed by the name "pose-settings".
    void addSettingsButton();
    // Where the OK button, the trash and the settings button left of it stand for the editor's size.
    void placeOkAndDelete(const engine::Size& size, const engine::Vec2& okPosition);
    // The trash's place: the top right corner, nearer on a narrow window.
    static engine::Vec2 deleteButtonPosition(const engine::Size& size);
    virtual void placeControls(const engine::Size& size) = 0;
    virtual void onToolTapped(int tag) = 0;
    // The name box was entered: the pose takes its text as name.
    virtual void onNameEntered();

    // Asks "Are you sure you want to overwrite this pose?" first when `replacing`, then shows "Launching
    // Camera" (source 1) or "Launching Album" and asks the platform's picker for a picture of about
    // width x height; the picker answers onCameraImage.
    void pickPicture(int source, bool replacing, int width, int height);
    // The last picture came from the camera, whose file name repeats.
    bool pickedFromCamera() const;
    void setPickedImagePath(const std::string& path) { pickedImagePath = path; }
    // Whether the pose's picture was replaced rather than only placed or edited: a save then stamps the
    // project's update times.
    void setPictureReplaced(bool replaced) { imageUnchanged = !replaced; }
    // Runs `step` 0.1 s later, so that what is shown before (a busy message) is drawn first.
    void runAfterDrawing(std::function<void()> step);
    // Asks the question with "Yes" (red) and "No"; either closes it, "Yes" then runs `onYes`.
    void askYesNo(const std::string& message, std::function<void()> onYes);
    // A message with one "OK" that closes it.
    void tell(const std::string& message);
    // Keeps (retains) the settings dialog while it is open; it is closed with the editor, but stays open
    // while a page pushed from it covers the editor.
    void holdSettingsDialog(KDDialogBox* dialog);
    // Closes the settings dialog at once.
    void closeSettingsDialog();

    // Saving: there is something to save.
    virtual bool hasPicture() const { return true; }
    // Runs once "Saving" is drawn: prepares the record and ends with writePictures or finishSave.
    virtual void writeSave() = 0;
    // Writes the pictures as a set (see the top) and then finishes the save with whether they are in place.
    void writePictures(std::vector<PictureFile> pictures);
    // The end of a save: with the pictures written, the editor's record goes into the pose (commitSave);
    // when either fails the pose stays as it was, OK stays lit and the child is told.
    void finishSave(bool written);
    // Puts the save's record into the pose (or drops it when `written` is false); false when there is none.
    virtual bool commitSave(bool written) = 0;

private:
    // The pictures written to temporary files and renamed over their targets; false (the targets as they
    // were) when any one cannot be written. Runs on the worker thread.
    static bool writePictureSet(const std::vector<PictureFile>& pictures);
    void askToDeletePose();
    void showSaveFailed();

    KDCharacter* character;
    KDPoseImage* pose;  // retained
    engine::Node* frameLayer = nullptr;
    engine::Node* contentLayer = nullptr;
    engine::Node* contentNode = nullptr;
    KDScrollingLayer* canvas = nullptr;
    KDInputBox* nameBox = nullptr;
    KDSeekBar* brightnessBar = nullptr;
    std::map<int, KDButton*> buttons;
    bool modified = false;
    bool saving = false;
    bool imageUnchanged = true;
    int imageSource = 1;
    std::string pickedImagePath;
    KDDialogBox* settingsDialog = nullptr;   // retained while open
};
