/*
 * Builds the small controls the editors share and runs their questions, picture picking and
 * background writing. The create functions hand back a button without parent or position, while
 * the add functions attach what they build to the node they are given. Slow work follows one
 * pattern: a message is shown, the step is put off by a moment so that it gets drawn, and the
 * answer comes back through a delegate or callback. Nothing is stored here; the shared state used
 * is the list of open dialogs, read under its mutex, and the current program editor.
 */
#include "asseteditors/KDEditorTools.h"

#include <system_error>
#include <thread>

#include "asseteditors/CharacterEditorLayer.h"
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
#include "engine/base/Scheduler.h"
#include "engine/ui/Scale9Sprite.h"
#include "foundation/I18N.h"
#include "foundation/KDLog.h"
#include "model/KDCharacter.h"
#include "model/KDInstance.h"
#include "model/KDPoseImage.h"
#include "platform/PlatformFunctions.h"
#include "ui/KDButton.h"
#include "ui/KDDialogBox.h"
#include "ui/KDDialogHelper.h"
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

}  // namespace

// The mutex is held just long enough to read the last entry. close runs after it is released,
// because std::mutex is not recursive and a close that locked the list again would hang.
void closeTopmostDialog() {
    KDDialogBox* topmost = nullptr;
    {
        std::lock_guard<std::mutex> lock(openDialogsMutex);
        if (!openDialogs.empty()) topmost = openDialogs.back();
    }
    if (topmost) topmost->close(0);
}

void setToolButtonEnabled(KDButton* button, bool enabled) {
    if (!button) return;
    button->enabled = enabled;
    Node* content = button->getContent();
    if (!content) return;
    const uint8_t opacity = enabled ? kEnabledOpacity : kDisabledOpacity;
    content->setOpacity(opacity);
    // Icons sit two levels down, so each gets the opacity itself. Content without a holder, such
    // as the trash picture, is covered by the line above.
    if (Node* holder = content->getChildByTag(KDEditorTools::ICON_HOLDER_TAG)) {
        for (Node* icon : holder->getChildren()) icon->setOpacity(opacity);
    }
}

namespace KDEditorTools {

KDButton* createToolButton(const std::string& icon, int tag, bool enabled, float size, KDButtonDelegate* delegate) {
    const float r = KDScaleFactors::resourceScaleFactor();
    Node* node = Node::create();
    node->setContentSize(Size(size, size));
    node->setCascadeColorEnabled(true);
    if (engine::ui::Scale9Sprite* face = createScale9Sprite("program_button_white.png")) {
        // Sized up by r and scaled back by 1/r, so the size on screen does not depend on r: with
        // size 50 and r 2 the face is 100 wide at scale 0.5, which is 50 again.
        face->setContentSize(Size(size * r, size * r));
        face->setScale(1 / r);
        face->setPosition(size / 2, size / 2);
        node->addChild(face);
    }
    // Colour cascading is switched on for the outer node but not for this holder, which is what
    // stops a tint of the face from reaching the icon.
    Node* holder = Node::create();
    holder->setContentSize(Size(size, size));
    holder->setTag(ICON_HOLDER_TAG);
    if (engine::Sprite* picture = createSprite(icon)) {
        picture->setScale(1 / r);
        picture->setPosition(size / 2, size / 2 - 1);
        holder->addChild(picture);
    }
    node->addChild(holder);
    KDButton* button = KDButton::createAnchored(node, Vec2(0.5f, 0.5f));
    button->setTag(tag);
    // "program_button_trash.png" gives "program_button_trash"; an icon name without ".png" is kept
    // whole, since rfind then returns npos.
    button->setName(icon.substr(0, icon.rfind(".png")));   // what window scripts press it by
    button->delegate = delegate;
    // Comes last because it dims the content and the icons, which have to be in place by then.
    setToolButtonEnabled(button, enabled);
    return button;
}

KDButton* createOkButton(int tag, KDButtonDelegate* delegate) {
    KDButton* ok = KDButton::createRoundedButton(Size(140, 50), "", 24, translate("OK"), Color3B(2, 182, 135),
                                                 Color3B::WHITE);
    ok->setTag(tag);
    ok->delegate = delegate;
    return ok;
}

void setOkButtonEnabled(KDButton* button, bool enabled) {
    if (!button) return;
    button->enabled = enabled;
    if (button->getContent()) button->getContent()->setOpacity(enabled ? kEnabledOpacity : kDisabledOpacity);
}

KDButton* createDeleteButton(int tag, KDButtonDelegate* delegate) {
    engine::Sprite* trash = createSprite("program_button_trash.png");
    if (!trash) return nullptr;
    // Scales by width and lets the height follow: a picture 80 wide gets 0.5.
    trash->setScale(40 / trash->getContentSize().width);
    KDButton* remove = KDButton::createAnchored(trash, Vec2(0.5f, 0.5f));
    remove->setTag(tag);
    remove->delegate = delegate;
    setToolButtonEnabled(remove, false);
    return remove;
}

void askToDeletePose(Node* frameLayer, CharacterEditorLayer* editor) {
    // The editor is captured as a plain pointer and must still exist when the answer comes. Its
    // deleteCallback is looked up at that moment, so one set or cleared while the question is open
    // counts.
    askYesNo(frameLayer, editor, translate("Are you sure you want to delete this pose?"), [editor] {
        playEffect("se/broken.m4a");
        if (editor->deleteCallback) editor->deleteCallback();
    });
}

KDSeekBar* addBrightnessBar(Node* panel, const Vec2& position, std::function<void(float)> changed) {
    KDSeekBar* bar = KDSeekBar::create(Size(150, 24), "");
    bar->setAnchorPoint(Vec2(0.5f, 0.5f));
    bar->setPosition(position);
    // The range is set before the value, so 1 lands in the middle of 0..2. The callback follows
    // both, so setting up the slider does not report a change.
    bar->maxValue = 2;
    bar->setValue(1);
    bar->setCallback(std::move(changed));
    panel->addChild(bar);
    return bar;
}

void setSeekBarEnabled(KDSeekBar* bar, bool enabled) {
    if (!bar) return;
    bar->enabled = enabled;
    const uint8_t opacity = enabled ? kEnabledOpacity : kDisabledOpacity;
    if (bar->bar) bar->bar->setOpacity(opacity);
    if (bar->knob) bar->knob->setOpacity(opacity);
}

KDInputBox* addNameBox(Node* contentNode, Node* frameLayer, Node* contentLayer, KDPoseImage* pose, float width,
                       float top, bool editable, std::function<void()> entered) {
    KDInputBox* nameBox = KDInputBox::create(frameLayer, contentLayer, Size(width, 36), 14, pose ? pose->getName() : "");
    if (!nameBox) return nullptr;
    nameBox->setHorizontalMargins(10, 10);
    // Anchored at its top left corner: with top 400 the 36-high box covers 364 to 400.
    nameBox->setAnchorPoint(Vec2(0.0f, 1.0f));
    nameBox->setPosition(0, top);
    nameBox->maxLength = 50;
    nameBox->setCallback(std::move(entered));
    nameBox->setEditable(editable, 255);
    contentNode->addChild(nameBox);
    return nameBox;
}

void renamePose(KDPoseImage* pose, KDInputBox* nameBox) {
    if (!pose || !nameBox) return;
    // A box without a label gives the pose an empty name. The box is then filled from the pose,
    // not from the typed text, so the two agree.
    pose->setName(nameBox->textLabel ? nameBox->textLabel->getString() : "");
    nameBox->setText(pose->getName());
}

KDScrollingLayer* addCanvas(Node* contentNode, float width, float height, KDScrollingLayerDelegate* delegate) {
    const float r = KDScaleFactors::resourceScaleFactor();
    if (engine::ui::Scale9Sprite* frameSprite = createScale9Sprite("kuvo_frame_project.png")) {
        frameSprite->setScale(1 / r);
        // Four units larger than the canvas each way. Placed at (-2, -3), it shows 2 units on the
        // left and right, 3 below and 1 above.
        frameSprite->setContentSize(Size((width + 4) * r, (height + 4) * r));
        frameSprite->setAnchorPoint(Vec2::ZERO);
        frameSprite->setPosition(-2, -3);
        contentNode->addChild(frameSprite);
    }
    KDScrollingLayer* canvas = KDScrollingLayer::create(width, height);
    canvas->delegate = delegate;
    canvas->unbounded = true;
    if (Node* checker = createTiledSprite("bg_checker_16x16.png", Size(width, height), Color3B::WHITE)) {
        // The negative order draws the checkerboard behind children added at the default order.
        canvas->addChild(checker, -1);
    }
    contentNode->addChild(canvas);
    // One line is as wide as the canvas and 1 high, the other 1 wide and as high. They are added
    // to contentNode after the canvas, so they lie over the picture and stay put when the canvas
    // scrolls.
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

void addPanelTitle(Node* panel, const std::string& text, float fontSize, const Vec2& position) {
    engine::Label* title =
        createAppLabel(text, fontSize, Size(), engine::TextHAlignment::CENTER, engine::TextVAlignment::TOP);
    if (!title) return;
    title->setColor(kTextColor);
    title->setAnchorPoint(Vec2(0.5f, 1.0f));
    title->setPosition(position);
    panel->addChild(title);
}

void askYesNo(Node* frameLayer, void* opener, const std::string& message, std::function<void()> onYes) {
    if (!frameLayer) return;
    const std::vector<KDMenuItem> items = {{translate("Yes"), Color3B(255, 0, 0), YES_TAG, nullptr},
                                           {translate("No"), kTextColor, NO_TAG, nullptr}};
    KDDialogBox::createMenu(frameLayer, opener, "", message, items,
                            [onYes](engine::Ref* item) {
                                auto* node = dynamic_cast<Node*>(item);
                                // The tag is read before the menu closes, as closing may free the
                                // item. onYes runs after the close; otherwise a dialog it opened
                                // would be the topmost one and be closed in place of the menu.
                                const bool confirmed = node && node->getTag() == YES_TAG;
                                closeTopmostDialog();
                                if (confirmed && onYes) onYes();
                            },
                            1, Size());
}

void launchPicturePicker(Node* owner, KDDialogHelper* busy, KDCameraDelegate* delegate, int source, int width,
                         int height) {
    const bool camera = source == PlatformFunctions::kSourceCamera;
    busy->showBusy(translate(camera ? "Launching Camera" : "Launching Album"));
    // The user's customised camera is not available here; the ordinary camera serves that setting too.
    runAfterDrawing(owner, [delegate, source, width, height] {
        PlatformFunctions::pickImage(delegate, source, width, height);
    });
}

void runAfterDrawing(Node* owner, std::function<void()> step) {
    // The step hangs on the owner as an action, so it depends on the owner still running its
    // actions when the delay ends.
    owner->runAction(
        engine::Sequence::create(engine::DelayTime::create(0.1f), engine::CallFunc::create(std::move(step))));
}

void showSaveFailed(KDDialogHelper* editor) {
    editor->showDialog("", translate("The picture could not be saved."), [editor](int) { editor->closeDialog(); },
                       {translate("OK")}, 400, 24, 20);
}

void writePictureInBackground(engine::Ref* owner, const std::string& path, std::vector<unsigned char> pixels,
                              int width, int height, std::function<void(bool)> done) {
    engine::Scheduler* scheduler = engine::Director::getInstance()->getScheduler();
    // Taken before the worker starts and given back once by the report, whether the write
    // succeeds, fails or never starts. Both happen on the main thread, so the worker does not
    // touch the count.
    owner->retain();
    auto report = [scheduler, owner, done](bool written) {
        scheduler->performFunctionInCocosThread([owner, done, written] {
            // done runs before the release, so it may still use the owner.
            done(written);
            owner->release();
        });
    };
    try {
        // The pixels are moved to spare a copy of the picture, but path and report are copied,
        // because the catch below still needs both.
        std::thread([path, pixels = std::move(pixels), width, height, report] {
            report(PlatformFunctions::writeRecompressedPng(path, pixels.data(), width, height));
        }).detach();
    } catch (const std::system_error& error) {
        KDLog("%s: cannot start a worker for %s (%s)", "writePictureInBackground", path.c_str(), error.what());
        // Takes the same way through the scheduler as a finished write, so done runs later and not
        // inside this call.
        report(false);
    }
}

void applySavedPose(KDCharacter* character, KDPoseImage* pose, bool keepTimestamp) {
    // A copy, so that the loop stays valid if applyPose alters the character's own collection of
    // instances.
    std::vector<KDInstance*> instances(character->instances.begin(), character->instances.end());
    for (KDInstance* instance : instances) {
        if (instance->m_pose == pose) instance->applyPose();
    }
    reportImagesChanged(character, pose, keepTimestamp);
}

void reportImagesChanged(KDCharacter* character, KDPoseImage* pose, bool keepTimestamp) {
    if (!currentProgramEditor || !character) return;
    currentProgramEditor->sprites().onCharacterImagesChanged(character, pose, keepTimestamp);
    if (currentProgramEditor->sprites().characterPicker()) currentProgramEditor->sprites().characterPicker()->refreshIcon(character);
}

}  // namespace KDEditorTools
