/*
 * Supplies the common part of a picture editor: its controls, its questions, picking a picture and
 * saving it. Buttons are registered by tag, and a tap either starts a save, asks about deleting,
 * or goes on to onToolTapped. A save runs in stages: save marks it as begun and shows the busy
 * message, writeSave follows a moment later, writePictures does the file work on a worker thread,
 * and finishSave takes the result on the main thread. The modified and saving flags keep a second
 * save from starting meanwhile. Dialogs and late callbacks point back at the editor, so closing
 * and destroying it must cut those ties first.
 */
#include "asseteditors/KDPictureEditor.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <system_error>
#include <thread>

#include "editor/KDCharacterPickerLayer.h"
#include "editor/KDEditorSprites.h"
#include "editor/KDProgramEditor.h"
#include "engine/2d/Label.h"
#include "engine/2d/Sprite.h"
#include "engine/actions/CallFunc.h"
#include "engine/actions/DelayTime.h"
#include "engine/actions/Sequence.h"
#include "engine/base/Director.h"
#include "engine/base/Ref.h"
#include "engine/ui/Scale9Sprite.h"
#include "foundation/I18N.h"
#include "foundation/KDFileUtils.h"
#include "foundation/KDLog.h"
#include "model/KDCharacter.h"
#include "model/KDInstance.h"
#include "model/KDPoseImage.h"
#include "platform/PlatformFunctions.h"
#include "ui/KDButton.h"
#include "ui/KDDialogBox.h"
#include "ui/KDInputBox.h"
#include "ui/KDLabelFactory.h"
#include "ui/KDMenuItem.h"
#include "ui/KDScaleFactors.h"
#include "ui/KDScrollingLayer.h"
#include "ui/KDSeekBar.h"
#include "ui/KDSoundEffects.h"
#include "ui/KDSpriteUtils.h"

using engine::Color3B;
using engine::Node;
using engine::Size;
using engine::Vec2;

namespace {

constexpr uint8_t kDisabledOpacity = 60;
constexpr uint8_t kEnabledOpacity = 255;
const Color3B kTextColor(30, 40, 34);
const Color3B kSelectedToolColor(255, 200, 30);

// Enables or disables a tool button: its flag, and the opacity of its content and of the icons in the
// content's icon holder.
void setToolButtonEnabled(KDButton* button, bool enabled) {
    if (!button) return;
    button->enabled = enabled;
    Node* content = button->getContent();
    if (!content) return;
    const uint8_t opacity = enabled ? kEnabledOpacity : kDisabledOpacity;
    content->setOpacity(opacity);
    // Faces from createToolFace carry a holder, whose icons need the opacity set one by one. The
    // trash picture has none and is dimmed through the content alone.
    if (Node* holder = content->getChildByTag(KDPictureEditor::ICON_HOLDER_TAG)) {
        for (Node* icon : holder->getChildren()) icon->setOpacity(opacity);
    }
}

// A white square of size x size with the icon in its middle (in the icon holder, which keeps its own
// colour when the face is tinted).
Node* createToolFace(const std::string& icon, float size) {
    const float r = KDScaleFactors::resourceScaleFactor();
    Node* node = Node::create();
    node->setContentSize(Size(size, size));
    node->setCascadeColorEnabled(true);
    if (engine::ui::Scale9Sprite* face = createScale9Sprite("program_button_white.png")) {
        // The factor r cancels out on screen: with size 40 and r 2 the face is laid out 80 wide
        // and shown at scale 0.5.
        face->setContentSize(Size(size * r, size * r));
        face->setScale(1 / r);
        face->setPosition(size / 2, size / 2);
        node->addChild(face);
    }
    // This node is not set to cascade colour, so the tint from showToolSelected colours the white
    // face and stops here.
    Node* holder = Node::create();
    holder->setContentSize(Size(size, size));
    holder->setTag(KDPictureEditor::ICON_HOLDER_TAG);
    if (engine::Sprite* picture = createSprite(icon)) {
        picture->setScale(1 / r);
        picture->setPosition(size / 2, size / 2 - 1);
        holder->addChild(picture);
    }
    node->addChild(holder);
    return node;
}

// The width x height canvas at the origin of `contentNode`: a frame around it, the checkerboard behind
// the picture and the two centre lines over it.
KDScrollingLayer* addCanvas(Node* contentNode, float width, float height, KDScrollingLayerDelegate* delegate) {
    const float r = KDScaleFactors::resourceScaleFactor();
    if (engine::ui::Scale9Sprite* frameSprite = createScale9Sprite("kuvo_frame_project.png")) {
        frameSprite->setScale(1 / r);
        // With a 400 x 300 canvas and r 2 this is 808 x 608, shown as 404 x 304. The offset of
        // (-2, -3) then leaves 2 units at each side, 3 below and 1 above.
        frameSprite->setContentSize(Size((width + 4) * r, (height + 4) * r));
        frameSprite->setAnchorPoint(Vec2::ZERO);
        frameSprite->setPosition(-2, -3);
        contentNode->addChild(frameSprite);
    }
    KDScrollingLayer* canvas = KDScrollingLayer::create(width, height);
    canvas->delegate = delegate;
    canvas->unbounded = true;
    if (Node* checker = createTiledSprite("bg_checker_16x16.png", Size(width, height), Color3B::WHITE)) {
        canvas->addChild(checker, -1);
    }
    // Added between the frame and the centre lines, which gives the drawing order: frame, picture,
    // lines. The lines belong to contentNode, so scrolling the canvas does not move them.
    contentNode->addChild(canvas);
    for (const Size& line : {Size(width, 1), Size(1, height)}) {
        engine::Sprite* bar = engine::Sprite::create();
        bar->setTextureRect(engine::Rect(0, 0, line.width, line.height));
        bar->setColor(kTextColor);
        bar->setOpacity(80);
        bar->setPosition(width / 2, height / 2);
        contentNode->addChild(bar);
    }
    return canvas;
}

// A name for a picture's temporary file beside its target, which the save renames over the target.
std::string temporaryPathBeside(const std::string& target) {
    // Atomic because saves of different editors may ask for names on several worker threads at
    // once. The process id keeps two processes apart, the counter two calls: in process 812 the
    // third name for "a.png" is "a.png.saving-812-3.png". Staying in the target's directory keeps
    // the later rename within one file system.
    static std::atomic<unsigned> counter{0};
    return target + ".saving-" + std::to_string(getpid()) + "-" + std::to_string(++counter) + ".png";
}

}  // namespace

// The pose is retained for the editor's lifetime, but the character is held as a plain pointer and
// has to outlive the editor.
KDPictureEditor::KDPictureEditor(KDCharacter* owner, KDPoseImage* edited) : character(owner), pose(edited) {
    if (pose) pose->retain();
}

KDPictureEditor::~KDPictureEditor() {
    if (settingsDialog) {
        // The handler captures this editor, so it is removed before the dialog is let go; a dialog
        // that closed later would otherwise call into a destroyed object. The release matches the
        // retain in holdSettingsDialog.
        settingsDialog->onClose = nullptr;
        settingsDialog->release();
    }
    hideBusy();
    if (pose) pose->release();
}

void KDPictureEditor::onExit() {
    // Covered by a page pushed over the editor's scene (the settings' help), the editor keeps its settings
    // open for the child's return; taken off the tab strip, it closes them with its other dialogs.
    const bool covered = getParent() && !getParent()->isRunning();
    if (!covered) closeSettingsDialog();
    closeDialog();
    hideBusy();
    CharacterEditorLayer::onExit();
}

KDButton* KDPictureEditor::getButtonByTag(int tag) const {
    // A tag whose button was not made gives null, so callers test the result or pass it to a
    // function that accepts null.
    auto found = buttons.find(tag);
    return found == buttons.end() ? nullptr : found->second;
}

// ---- the controls

void KDPictureEditor::addCommonControls(Node* frame, Node* content, const Size& size, const Size& contentSize,
                                        const Vec2& anchor, float canvasHeight, bool nameEditable) {
    // Both layers are stored first because the name box is created on them. frameLayer also
    // carries the questions later: without it askYesNo shows nothing.
    frameLayer = frame;
    contentLayer = content;
    setContentSize(size);

    contentNode = Node::create();
    contentNode->setContentSize(contentSize);
    contentNode->setAnchorPoint(anchor);
    addChild(contentNode);

    nameBox = KDInputBox::create(frameLayer, contentLayer, Size(contentSize.width, 36), 14,
                                 pose ? pose->getName() : "");
    if (nameBox) {
        nameBox->setHorizontalMargins(10, 10);
        nameBox->setAnchorPoint(Vec2(0.0f, 1.0f));
        nameBox->setPosition(0, contentSize.height);
        nameBox->maxLength = 50;
        nameBox->setCallback([this] { onNameEntered(); });
        nameBox->setEditable(nameEditable, 255);
        contentNode->addChild(nameBox);
    }

    canvas = addCanvas(contentNode, contentSize.width, canvasHeight, this);

    KDButton* ok = KDButton::createRoundedButton(Size(140, 50), "", 24, translate("OK"), Color3B(2, 182, 135),
                                                 Color3B::WHITE);
    ok->setTag(OK_TAG);
    ok->delegate = this;
    buttons[OK_TAG] = ok;
    addChild(ok);

    if (engine::Sprite* trash = createSprite("program_button_trash.png")) {
        trash->setScale(40 / trash->getContentSize().width);
        // Dimmed from the start; setDeleteCallback enables it once there is something to run. If
        // the trash picture is missing, no button is registered and later look-ups by DELETE_TAG
        // give null.
        setToolButtonEnabled(addButton(this, trash, DELETE_TAG), false);
    }
}

KDButton* KDPictureEditor::addButton(Node* parent, Node* content, int tag) {
    KDButton* button = KDButton::createAnchored(content, Vec2(0.5f, 0.5f));
    button->setTag(tag);
    button->delegate = this;
    // The map holds plain pointers for look-up, and the parent node keeps the button alive. Tags
    // must differ within one editor: a repeated tag would replace the earlier entry while its
    // button stayed on screen.
    buttons[tag] = button;
    parent->addChild(button);
    return button;
}

Node* KDPictureEditor::addPanel(const Size& size, const std::string& title, float fontSize,
                                const Vec2& titlePosition) {
    Node* panel = Node::create();
    panel->setContentSize(size);
    // Anchored at the middle of its top edge, so a panel's position is the place of its top
    // centre.
    panel->setAnchorPoint(Vec2(0.5f, 1.0f));
    addChild(panel);
    engine::Label* label =
        createAppLabel(translate(title), fontSize, Size(), engine::TextHAlignment::CENTER, engine::TextVAlignment::TOP);
    if (label) {
        label->setColor(kTextColor);
        label->setAnchorPoint(Vec2(0.5f, 1.0f));
        label->setPosition(titlePosition);
        panel->addChild(label);
    }
    return panel;
}

KDButton* KDPictureEditor::addToolButton(Node* panel, const std::string& icon, int tag, float size,
                                         const Vec2& position) {
    KDButton* button = addButton(panel, createToolFace(icon, size), tag);
    button->setName(icon.substr(0, icon.rfind(".png")));   // what window scripts press it by
    setToolButtonEnabled(button, true);
    button->setPosition(position);
    return button;
}

void KDPictureEditor::addBrightnessBar(Node* panel, const Vec2& position) {
    brightnessBar = KDSeekBar::create(Size(150, 24), "");
    brightnessBar->setAnchorPoint(Vec2(0.5f, 0.5f));
    brightnessBar->setPosition(position);
    brightnessBar->maxValue = 2;
    brightnessBar->setValue(1);
    // Set after the value, so that building the slider does not call setBrightness.
    brightnessBar->setCallback([this](float value) { setBrightness(value); });
    panel->addChild(brightnessBar);
}

void KDPictureEditor::setToolsEnabled(std::initializer_list<int> tags, bool enabled) {
    // Tags without a button are passed over. The slider below follows `enabled` on each call,
    // whichever tags are listed.
    for (int tag : tags) setToolButtonEnabled(getButtonByTag(tag), enabled);
    if (!brightnessBar) return;
    brightnessBar->enabled = enabled;
    const uint8_t opacity = enabled ? kEnabledOpacity : kDisabledOpacity;
    if (brightnessBar->bar) brightnessBar->bar->setOpacity(opacity);
    if (brightnessBar->knob) brightnessBar->knob->setOpacity(opacity);
}

void KDPictureEditor::showToolSelected(int tag, bool selected) {
    KDButton* button = getButtonByTag(tag);
    // White is the neutral tint, so it brings the face back to its own look when the tool is
    // deselected.
    if (button && button->getContent()) button->getContent()->setColor(selected ? kSelectedToolColor : Color3B::WHITE);
}

Vec2 KDPictureEditor::deleteButtonPosition(const Size& size) {
    // Up to and including 800 wide the trash sits 40 from both edges: 800 x 600 gives (760, 560).
    // Wider screens use 60 and 30: 1024 x 768 gives (964, 738).
    const bool narrow = size.width <= 800;
    return Vec2(size.width - (narrow ? 40 : 60), size.height - (narrow ? 40 : 30));
}

void KDPictureEditor::addSettingsButton() {
    Node* gear = Node::create();
    gear->setContentSize(Size(40, 40));
    if (engine::Sprite* blank = createSprite("program_button_blank.png")) {
        // The lower bound of 1 avoids a division by zero for a picture without height. A picture
        // 80 high gets scale 0.5.
        blank->setScale(40 / std::max(1.0f, blank->getContentSize().height));
        blank->setColor(Color3B::WHITE);
        blank->setPosition(20, 20);
        gear->addChild(blank);
    }
    if (engine::Sprite* icon = createSprite("program_icon_settings.png")) {
        icon->setScale(20 / std::max(1.0f, icon->getContentSize().height));
        icon->setPosition(20, 22);
        gear->addChild(icon);
    }
    addButton(this, gear, SETTINGS_TAG)->setName("pose-settings");
}

void KDPictureEditor::placeOkAndDelete(const Size& size, const Vec2& okPosition) {
    if (KDButton* ok = getButtonByTag(OK_TAG)) ok->setPosition(okPosition);
    const Vec2 trash = deleteButtonPosition(size);
    if (KDButton* remove = getButtonByTag(DELETE_TAG)) remove->setPosition(trash);
    // The gear sits 60 to the left of the trash, so at 800 wide it is at x 700. Buttons an editor
    // did not create are skipped.
    if (KDButton* settings = getButtonByTag(SETTINGS_TAG)) settings->setPosition(trash.x - 60, trash.y);
}

void KDPictureEditor::onResize(const Size& size) {
    setContentSize(size);
    placeControls(size);
}

void KDPictureEditor::setModified(bool changed) {
    // The flag is set even before the OK button exists. With the button there, flag and button
    // move together, so OK can be tapped just when save would find something modified.
    modified = changed;
    KDButton* ok = getButtonByTag(OK_TAG);
    if (!ok) return;
    ok->enabled = changed;
    if (ok->getContent()) ok->getContent()->setOpacity(changed ? kEnabledOpacity : kDisabledOpacity);
}

void KDPictureEditor::setDeleteCallback(std::function<void()> callback) {
    // Tested before the move below, which leaves the parameter in an unspecified state. An empty
    // function disables the trash again.
    setToolButtonEnabled(getButtonByTag(DELETE_TAG), static_cast<bool>(callback));
    deleteCallback = std::move(callback);
}

void KDPictureEditor::onNameEntered() {
    if (!pose || !nameBox) return;
    // The name goes to the pose at once and does not mark the picture as modified. The box then
    // shows the name as the pose holds it.
    pose->setName(nameBox->textLabel ? nameBox->textLabel->getString() : "");
    nameBox->setText(pose->getName());
}

void KDPictureEditor::onButtonTapped(KDButton* button) {
    if (!button || !button->enabled) return;
    switch (button->getTag()) {
        case OK_TAG:
            // save only starts the work and returns, so a callback set after it is still in time
            // for finishSave. For a character with a single pose it replaces the earlier callback
            // and leaves the scene once the save has succeeded.
            if (save() && character && character->poses.size() == 1) {
                savedCallback = [] { engine::Director::getInstance()->popScene(); };
            }
            break;
        case DELETE_TAG: askToDeletePose(); break;
        default: onToolTapped(button->getTag()); break;
    }
}

// ---- questions and the picture picker

void KDPictureEditor::askYesNo(const std::string& message, std::function<void()> onYes) {
    if (!frameLayer) return;
    const std::vector<KDMenuItem> items = {{translate("Yes"), Color3B(255, 0, 0), YES_TAG, nullptr},
                                           {translate("No"), kTextColor, NO_TAG, nullptr}};
    KDDialogBox::createMenu(frameLayer, this, "", message, items,
                            [onYes](engine::Ref* item) {
                                auto* node = dynamic_cast<Node*>(item);
                                // Read before the menu closes and takes the item with it. Closing
                                // before onYes matters as well: a dialog opened by onYes would
                                // otherwise be the topmost one and be closed instead.
                                const bool confirmed = node && node->getTag() == YES_TAG;
                                KDDialogBox::closeTopmost();
                                if (confirmed && onYes) onYes();
                            },
                            1, Size());
}

void KDPictureEditor::tell(const std::string& message) {
    showDialog("", message, [this](int) { closeDialog(); }, {translate("OK")}, 400, 24, 20);
}

void KDPictureEditor::holdSettingsDialog(KDDialogBox* dialog) {
    // Just one settings dialog is held at a time, so an earlier one is closed before the new one
    // is taken.
    closeSettingsDialog();
    if (!dialog) return;
    settingsDialog = dialog;
    // Keeps the pointer valid until onClose or the destructor gives the reference back.
    dialog->retain();
    dialog->onClose = [this, dialog] {
        // A dialog that is no longer the held one must not clear the pointer to its successor. The
        // reference is dropped by autorelease because this runs inside the dialog's own close,
        // where an immediate release could destroy the dialog and this very function.
        if (settingsDialog != dialog) return;
        settingsDialog = nullptr;
        dialog->autorelease();
    };
}

void KDPictureEditor::closeSettingsDialog() {
    // The member is not cleared here; the onClose handler does that and drops the reference.
    // Without an open dialog nothing happens, so repeated calls are harmless.
    if (KDDialogBox* dialog = settingsDialog) dialog->close(0);
}

void KDPictureEditor::askToDeletePose() {
    askYesNo(translate("Are you sure you want to delete this pose?"), [this] {
        playEffect("se/broken.m4a");
        if (deleteCallback) deleteCallback();
    });
}

void KDPictureEditor::pickPicture(int source, bool replacing, int width, int height) {
    // Without a camera nothing could replace the picture: say so before asking anything.
    if (source == PlatformFunctions::kSourceCamera && !PlatformFunctions::hasCamera()) {
        KDLog("%s: no camera", "KDPictureEditor::pickPicture");
        tell(translate("No camera was found."));
        return;
    }
    // pickedFromCamera answers from this value, which is stored before the question below is
    // answered.
    imageSource = source;
    auto launch = [this, source, width, height] {
        showBusy(translate(source == PlatformFunctions::kSourceCamera ? "Launching Camera" : "Launching Album"));
        // The user's customised camera is not available here; the ordinary camera serves that setting too.
        runAfterDrawing([this, source, width, height] { PlatformFunctions::pickImage(this, source, width, height); });
    };
    // Without a frame layer askYesNo would drop the question and the picker would not open, so the
    // launch goes ahead directly.
    if (!replacing || !frameLayer) {
        launch();
        return;
    }
    askYesNo(translate("Are you sure you want to overwrite this pose?"), launch);
}

bool KDPictureEditor::pickedFromCamera() const { return imageSource == PlatformFunctions::kSourceCamera; }

void KDPictureEditor::runAfterDrawing(std::function<void()> step) {
    // The delay gives the busy message a chance to be drawn before a step that may block the main
    // thread.
    runAction(engine::Sequence::create(engine::DelayTime::create(0.1f), engine::CallFunc::create(std::move(step))));
}

// ---- saving

bool KDPictureEditor::save() {
    // Refuses when there is no picture, a save is under way or nothing has changed. True means
    // that the save has begun, not that the file is written.
    if (!hasPicture() || saving || !modified) return false;
    // Cleared before the writing, not after it. A change made while the worker is busy marks the
    // editor as modified again, and a successful finishSave leaves that mark alone.
    setModified(false);
    showBusy(translate("Saving"));
    saving = true;
    runAfterDrawing([this] { writeSave(); });
    return true;
}

// Works in two passes: each picture is first written to a temporary file, and renaming starts once
// the whole set is written. A failed write therefore leaves the targets as they were. An empty
// list counts as success. It runs on the worker and uses no member of the editor.
bool KDPictureEditor::writePictureSet(const std::vector<PictureFile>& pictures) {
    std::vector<std::string> temporaries;
    bool whole = true;
    for (const PictureFile& picture : pictures) {
        // A file cannot be renamed over a directory. Finding that out now stops the set before a
        // target has been replaced.
        if (KDFileUtils::isDirectoryExist(picture.path)) {
            whole = false;
            break;
        }
        // Listed before the write, so that a file left half written by a failure is in the list
        // too.
        temporaries.push_back(temporaryPathBeside(picture.path));
        const unsigned char* rgba = picture.pixels.data();
        whole = picture.palette
                    ? PlatformFunctions::writeRecompressedPng(temporaries.back(), rgba, picture.width, picture.height)
                    : PlatformFunctions::writePng(temporaries.back(), rgba, picture.width, picture.height);
        if (!whole) break;
    }
    size_t renamed = 0;
    for (; whole && renamed < temporaries.size(); ++renamed) {
        whole = std::rename(temporaries[renamed].c_str(), pictures[renamed].path.c_str()) == 0;
    }
    for (size_t i = whole ? temporaries.size() : renamed; i < temporaries.size(); ++i) {
        unlink(temporaries[i].c_str());
    }
    if (!whole) {
        KDLog("%s: cannot store %s", "KDPictureEditor::writePictures",
              pictures.empty() ? "" : pictures.front().path.c_str());
    }
    return whole;
}

void KDPictureEditor::writePictures(std::vector<PictureFile> pictures) {
    // The report holds the editor until it has run on the main thread, or until the director drops it
    // (the program ending during the save).
    auto report = [held = engine::holdRef(this)](bool written) mutable {
        // The reference is moved on, not copied, so the worker keeps none and the editor cannot be
        // destroyed on the worker's thread. Each copy of the report can therefore be called once.
        engine::Director::performInMainThread([held = std::move(held), written]() mutable {
            held->finishSave(written);
            // Dropped after finishSave has returned. If the host let go of the editor during the
            // callback, this is where it is destroyed.
            held.reset();
        });
    };
    try {
        // The thread gets its own copy of the report, so the one used in the catch still holds the
        // editor when the thread cannot start.
        std::thread([pictures = std::move(pictures), report]() mutable { report(writePictureSet(pictures)); }).detach();
    } catch (const std::system_error& error) {
        KDLog("%s: cannot start a worker (%s)", "KDPictureEditor::writePictures", error.what());
        // Reported like any other failed write, so finishSave still clears the saving flag and the
        // busy message.
        report(false);
    }
}

void KDPictureEditor::finishSave(bool written) {
    saving = false;
    // Called for a failed write as well, with the result as its argument; its own answer decides
    // whether the save counts.
    if (!commitSave(written)) {
        hideBusy();
        // save cleared the mark at the start, so it is set again here. That lights the OK button
        // and lets the user try once more.
        setModified(true);
        showSaveFailed();
        return;
    }
    // Copied first, so that applyPose may change the character's own collection without upsetting
    // the loop.
    std::vector<KDInstance*> instances(character->instances.begin(), character->instances.end());
    for (KDInstance* instance : instances) {
        if (instance->m_pose == pose) instance->applyPose();
    }
    reportImagesChanged(character, pose, imageUnchanged);
    hideBusy();
    // The host's reaction may replace this editor: nothing of it is touched afterwards.
    std::function<void()> callback = savedCallback;
    // The local copy is called because the callback may destroy the editor and savedCallback with
    // it, which would end a function that is still running.
    if (callback) callback();
}

void KDPictureEditor::showSaveFailed() { tell(translate("The picture could not be saved.")); }

void KDPictureEditor::reportImagesChanged(KDCharacter* character, KDPoseImage* pose, bool keepTimestamp) {
    // The parameters hide the members of the same names, so this acts on the character and pose
    // passed in. Without a program editor there is nobody to tell.
    if (!currentProgramEditor || !character) return;
    currentProgramEditor->sprites().onCharacterImagesChanged(character, pose, keepTimestamp);
    if (KDCharacterPickerLayer* picker = currentProgramEditor->sprites().characterPicker()) picker->refreshIcon(character);
}
