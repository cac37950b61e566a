/*
 * Assembles a modal settings dialog in steps: the constructor makes the dialog box and its
 * scrolling rows, then the add functions hang labels, input boxes and the confirm button on them.
 * Those functions use `dialog`, `rows` and `scene` without checking, so isOpen() has to be true
 * before they are called. Labels and input boxes go into the scrolling container, whereas the
 * confirm button goes straight onto the dialog's content and stays put when the rows scroll. The
 * static helpers need no open dialog object and work on what they are given.
 */
#include "ui/KDSettingsDialog.h"

#include "engine/2d/Label.h"
#include "engine/2d/Layer.h"
#include "engine/2d/Scene.h"
#include "engine/2d/Sprite.h"
#include "engine/base/Director.h"
#include "foundation/I18N.h"
#include "ui/KDBaseScene.h"
#include "ui/KDButton.h"
#include "ui/KDDialogBox.h"
#include "ui/KDInputBox.h"
#include "ui/KDLabelFactory.h"
#include "ui/KDScrollingLayer.h"
#include "ui/KDSelectBox.h"
#include "ui/KDSelectBoxItem.h"
#include "ui/KDSettingsHost.h"
#include "ui/KDSoundEffects.h"
#include "ui/KDSpriteUtils.h"

using engine::Size;
using engine::Vec2;

namespace {
constexpr float BUTTON_SIZE = 30.0f;
constexpr float OK_STRIP_HEIGHT = 80.0f;
constexpr int DISABLED_OPACITY = 60;
const engine::Color3B LABEL_COLOR(30, 40, 34);
const engine::Color3B OK_COLOR(2, 182, 135);
}  // namespace

KDSettingsDialog::KDSettingsDialog(KDBaseScene* owner, const Size& size, const std::string& title, float rowsHeight)
    : scene(owner) {
    // Either early return leaves `dialog` and `rows` null, which is what isOpen() reports.
    if (!scene) return;
    dialog = KDDialogBox::create(scene->getFrameLayer(), static_cast<KDDialogHelper*>(scene), size, title, "", 24,
                                 14, 16);
    if (!dialog) return;
    dialog->modal = true;
    dialog->swallowTouches = true;
    dialog->setCloseButton(BUTTON_SIZE);

    const Size area = dialog->content->getContentSize();
    rows = KDScrollingLayer::create(area.width, area.height - OK_STRIP_HEIGHT);
    rows->setPosition(0, OK_STRIP_HEIGHT);
    rows->contentBounds = engine::Rect(0, 0, area.width, rowsHeight);
    // The container's origin sits on the top edge of the visible area, so row positions count from
    // the top whatever the dialog's height.
    rows->container->setPosition(0, rows->getContentSize().height);
    rows->scrollsHorizontally = false;
    // With a content height of 400 the visible area is 320 points: rows of 320 stay fixed, rows of
    // 321 scroll.
    rows->scrollsVertically = rows->getContentSize().height < rowsHeight;
    dialog->content->addChild(rows);
}

void KDSettingsDialog::addHelpButton(const std::string& page) {
    // The callback runs long after this call returns, so it holds its own copy of `page`. The host
    // is looked up at the tap, so one installed after the dialog opened is still found; without a
    // host or a page the tap does nothing.
    dialog->setHelpButton(
        [page] {
            KDSettingsHost* host = KDSettingsHost::getInstance();
            engine::Scene* textPage = host ? host->createTextPage(page) : nullptr;
            if (textPage) engine::Director::getInstance()->pushScene(textPage);
        },
        BUTTON_SIZE);
}

engine::Label* KDSettingsDialog::addLabel(const std::string& text, const Vec2& leftMiddle) {
    engine::Label* label = createSizedLabel(text, static_cast<int>(ROW_LABEL_FONT_SIZE), Size::ZERO);
    label->setColor(LABEL_COLOR);
    label->setAnchorPoint(Vec2(0.0f, 0.5f));
    label->setPosition(leftMiddle);
    rows->container->addChild(label);
    return label;
}

KDInputBox* KDSettingsDialog::addInputBox(const Size& size, int fontSize, const std::string& text,
                                          const Vec2& anchor, const Vec2& position) {
    KDInputBox* box = KDInputBox::create(scene->getFrameLayer(), dialog->panel, size, fontSize, text, nullptr);
    if (!box) return nullptr;
    box->setHorizontalMargins(10, 10);
    box->setAnchorPoint(anchor);
    box->setPosition(position);
    // `position` is in the rows' coordinates, like the labels', because the container is the
    // parent.
    rows->container->addChild(box);
    return box;
}

KDButton* KDSettingsDialog::addOkButton(const std::function<void(KDButton*)>& onConfirm) {
    KDButton* button = KDButton::createRoundedButton(Size(260, 60), "welcome_text_ok.png", 20, translate("OK"),
                                                     OK_COLOR, engine::Color3B::WHITE);
    if (!button) return nullptr;
    button->setName("ok");
    // 40 is half of OK_STRIP_HEIGHT and has to follow it if the strip changes.
    button->setPosition(dialog->content->getContentSize().width / 2.0f, 40.0f);
    button->setCallback(onConfirm);
    dialog->content->addChild(button);
    return button;
}

KDButton* KDSettingsDialog::createCornerIcon(const std::string& imageName, const std::function<void()>& onTap) {
    engine::Sprite* icon = createSprite(imageName);
    if (!icon) return nullptr;
    icon->setColor(engine::Color3B(128, 218, 195));
    const float width = icon->getContentSize().width;
    // Brings the icon to 24 points wide whatever its image size: 48 wide gives scale 0.5. A zero
    // width would divide by zero, so the scale is left alone then.
    if (width > 0.0f) icon->setScale(24.0f / width);
    KDButton* button = KDButton::createAnchored(icon, Vec2(0.5f, 0.5f));
    if (button) button->setCallback([onTap](KDButton*) { onTap(); });
    return button;
}

void KDSettingsDialog::disable(KDButton* button) {
    button->enabled = false;
    if (engine::Node* content = button->getContent()) content->setOpacity(DISABLED_OPACITY);
}

void KDSettingsDialog::showChoices(KDDialogBox* dialog, KDInputBox* box, const std::vector<std::string>& values) {
    std::vector<KDSelectBoxItem*> choices;
    for (const std::string& value : values) {
        choices.push_back(KDSelectBoxItem::createWithText(value, value, ROW_LABEL_FONT_SIZE + 10, ROW_LABEL_FONT_SIZE));
        // Numbered from 0 in the order of `values`: the second value's row is "choice-1".
        choices.back()->setName("choice-" + std::to_string(choices.size() - 1));   // what window scripts press
    }
    KDSelectBox::show(
        dialog, box, nullptr, choices,
        [box](engine::Ref*, KDObject*, const std::string& value) {
            // close() comes last because it lets go of the select box, which stores this very
            // callback together with the captured `box`.
            playEffect("se/put.m4a");
            box->setText(value);
            KDSelectBox::close();
        },
        nullptr);
}
