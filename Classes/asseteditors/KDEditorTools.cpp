#include "asseteditors/KDEditorTools.h"

#include <system_error>
#include <thread>

#include "editor/KDCharacterPickerLayer.h"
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
#include "platform/PlatformFunctions.h"
#include "ui/KDButton.h"
#include "ui/KDDialogBox.h"
#include "ui/KDDialogHelper.h"
#include "ui/KDLabelFactory.h"
#include "ui/KDMenuItem.h"
#include "ui/KDScaleFactors.h"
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
        face->setContentSize(Size(size * r, size * r));
        face->setScale(1 / r);
        face->setPosition(size / 2, size / 2);
        node->addChild(face);
    }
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
    button->delegate = delegate;
    setToolButtonEnabled(button, enabled);
    return button;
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
    owner->runAction(engine::Sequence::create(
        engine::DelayTime::create(0.1f), engine::CallFunc::create([delegate, source, width, height] {
            PlatformFunctions::pickImage(delegate, source, width, height);
        })));
}

void writePictureInBackground(engine::Ref* owner, const std::string& path, std::vector<unsigned char> pixels,
                              int width, int height, std::function<void(bool)> done) {
    engine::Scheduler* scheduler = engine::Director::getInstance()->getScheduler();
    owner->retain();
    auto report = [scheduler, owner, done](bool written) {
        scheduler->performFunctionInCocosThread([owner, done, written] {
            done(written);
            owner->release();
        });
    };
    try {
        std::thread([path, pixels = std::move(pixels), width, height, report] {
            report(PlatformFunctions::writeRecompressedPng(path, pixels.data(), width, height));
        }).detach();
    } catch (const std::system_error& error) {
        KDLog("%s: cannot start a worker for %s (%s)", "writePictureInBackground", path.c_str(), error.what());
        report(false);
    }
}

void reportImagesChanged(KDCharacter* character, KDPoseImage* pose, bool keepTimestamp) {
    if (!currentProgramEditor || !character) return;
    currentProgramEditor->onCharacterImagesChanged(character, pose, keepTimestamp);
    if (currentProgramEditor->characterPicker) currentProgramEditor->characterPicker->refreshIcon(character);
}

}  // namespace KDEditorTools
