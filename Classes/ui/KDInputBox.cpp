/*
 * Edits a text in place: the box owns a label inside a scrolling strip and lends that same label
 * to KDKeyboard. A touch on the strip runs onTap or openKeyboard; the keyboard then changes the
 * label itself and reports back through the delegate calls, in which the box switches the
 * placeholder and shifts the strip's container to keep the caret in view. When the keyboard
 * closes, the text is trimmed, measured against maxLength and announced to the owner, in that
 * order. textTop, taken when the label is placed, is the reference for multi-line scrolling.
 */
#include "ui/KDInputBox.h"

#include "engine/2d/Label.h"
#include "engine/2d/Layer.h"
#include "engine/2d/Sprite.h"
#include "engine/ui/Scale9Sprite.h"
#include "foundation/I18N.h"
#include "foundation/KDTextUtils.h"
#include "ui/KDButton.h"
#include "ui/KDDialogBox.h"
#include "ui/KDLabelFactory.h"
#include "ui/KDScaleFactors.h"
#include "ui/KDScrollingLayer.h"
#include "ui/KDSpriteUtils.h"

using engine::Color3B;
using engine::Label;
using engine::Node;
using engine::Size;
using engine::Vec2;

namespace {

constexpr int editIconTag = 2001;
constexpr float caretInset = 5.0f;
const Color3B textColor(30, 40, 34);
const Color3B placeholderColor(166, 166, 166);

// The rounded background with the pencil icon standing `fontSize` high at its right end.
Node* createDefaultBackground(const Size& size, int fontSize) {
    const float s = KDScaleFactors::resourceScaleFactor();
    engine::ui::Scale9Sprite* background = createScale9Sprite("kuvo_button_radius16.png");
    if (!background) {
        Node* plain = Node::create();
        plain->setContentSize(size);
        return plain;
    }
    background->setScale(1.0f / s);
    background->setContentSize(Size(size.width * s, size.height * s));
    background->setAnchorPoint(Vec2(0, 0));
    background->setPosition(0, 0);
    if (engine::Sprite* icon = createSprite("program_icon_edit.png")) {
        const float iconHeight = icon->getContentSize().height;
        // The icon inherits the background's scale, which is divided out here: a 64-high icon for
        // font size 16 under scale 0.5 gets 16 / (64 * 0.5) = 0.5 and shows 64 * 0.5 * 0.5 = 16
        // points high.
        if (iconHeight > 0.0f) icon->setScale(static_cast<float>(fontSize) / (iconHeight * background->getScale()));
        const float iconWidth = icon->getContentSize().width * icon->getScale();
        icon->setAnchorPoint(Vec2(0.5f, 0.5f));
        icon->setPosition(background->getContentSize().width - iconWidth, background->getContentSize().height * 0.5f);
        icon->setTag(editIconTag);
        background->addChild(icon);
    }
    return background;
}

}  // namespace

std::string trim(const std::string& text) {
    std::string trimmed = text;
    trimRight(trimmed);
    trimLeft(trimmed);
    return trimmed;
}

KDInputBox* KDInputBox::create(Node* frameLayer, Node* contentNode, const Size& size, int fontSize,
                               const std::string& text, Node* background) {
    auto* box = new KDInputBox();
    if (!box->init(frameLayer, contentNode, size, fontSize, text, background)) {
        delete box;
        return nullptr;
    }
    box->autorelease();
    return box;
}

bool KDInputBox::init(Node* frameLayer_, Node* contentNode_, const Size& size, int fontSize, const std::string& text,
                      Node* background_) {
    if (!Node::init()) return false;
    frameLayer = frameLayer_;
    contentNode = contentNode_;
    setContentSize(size);

    Node* newBackground = background_ ? background_ : createDefaultBackground(size, fontSize);
    if (background) background->removeFromParent();
    background = newBackground;
    editIcon = background->getChildByTag(editIconTag);
    addChild(background, -1);

    scrollLayer = KDScrollingLayer::create(size.width, size.height);
    scrollLayer->delegate = this;
    scrollLayer->scrollsHorizontally = true;
    scrollLayer->scrollsVertically = false;
    scrollLayer->setPosition(0, 0);
    scrollLayer->contentBounds = engine::Rect(0, 0, size.width, size.height);
    addChild(scrollLayer, 1);

    textLabel = createSizedLabel(text, fontSize, Size::ZERO);
    textLabel->setColor(textColor);
    textLabel->setAnchorPoint(Vec2(0, 0));
    const Size labelSize = getLabelSize(textLabel);
    textLabel->setPosition(0, (size.height - labelSize.height) * 0.5f);
    // The label is anchored at its bottom left corner, so its top is the bottom edge plus the
    // measured height: a 20-high label in a 40-high box starts at 10 and has its top at 30.
    textTop = textLabel->getBoundingBox().getMinY() + labelSize.height;
    verticalAlignment = 1;
    scrollLayer->container->addChild(textLabel);
    scrollLayer->container->setPosition(0, 0);

    placeholderLabel = createSizedLabel("", fontSize, Size::ZERO);
    placeholderLabel->setColor(placeholderColor);
    placeholderLabel->setAnchorPoint(textLabel->getAnchorPoint());
    placeholderLabel->setPosition(textLabel->getPosition());
    placeholderLabel->setVisible(text.empty());
    scrollLayer->addChild(placeholderLabel);
    return true;
}

KDInputBox::~KDInputBox() {
    if (tooLongDialog) {
        // The closure captures this box and would reopen the keyboard on it, so it is dropped
        // before the dialog closes. The autorelease below gives back the retain of
        // showTooLongDialog.
        tooLongDialog->onClose = nullptr;
        tooLongDialog->close(0);
        tooLongDialog->autorelease();
    }
    if (scrollLayer) scrollLayer->delegate = nullptr;
}

void KDInputBox::setCallback(std::function<void()> callback) { onTextEntered = std::move(callback); }

void KDInputBox::setTapCallback(std::function<void()> callback) { onTap = std::move(callback); }

void KDInputBox::setText(const std::string& text) {
    textLabel->setString(text);
    placeholderLabel->setVisible(text.empty());
}

void KDInputBox::setPlaceholder(const std::string& text) {
    placeholderLabel->setString(text);
    placeholderLabel->setVisible(textLabel->getString().empty());
}

void KDInputBox::setHorizontalMargins(float left, float right) {
    scrollLayer->setPositionX(left);
    scrollLayer->setContentSize(Size(getContentSize().width - (left + right), scrollLayer->getContentSize().height));
}

// Positions are bottom edges: with a 40-high strip and a 20-high label, 0 gives y = 20, 1 gives 10
// and 2 gives 0. textTop is taken anew because keyboardCaretMoved measures the text's growth from
// it.
void KDInputBox::setVerticalAlignment(int alignment) {
    const float h = scrollLayer->getContentSize().height;
    const Size labelSize = getLabelSize(textLabel);
    switch (alignment) {
        case 0: textLabel->setPosition(0, h - labelSize.height); break;
        case 1: textLabel->setPosition(0, (h - labelSize.height) * 0.5f); break;
        case 2: textLabel->setPosition(0, 0); break;
        default: break;
    }
    textTop = textLabel->getBoundingBox().getMinY() + labelSize.height;
    verticalAlignment = alignment;
}

void KDInputBox::setEditable(bool editable_, int disabledOpacity) {
    editable = editable_;
    const auto opacity = static_cast<uint8_t>(editable ? 255 : disabledOpacity);
    background->setOpacity(opacity);
    placeholderLabel->setOpacity(opacity);
    textLabel->setOpacity(opacity);
    if (editIcon) editIcon->setVisible(editable);
}

void KDInputBox::openKeyboard() {
    KDKeyboard::show(mode, this, frameLayer, contentNode, scrollLayer, textLabel, placeholderLabel);
}

bool KDInputBox::onScrollingLayerTouchBegan(KDScrollingLayer*, engine::Touch*) {
    if (!editable) return false;
    if (onTap) {
        onTap();
    } else {
        openKeyboard();
    }
    return false;
}

void KDInputBox::keyboardTextChanged(void*, Label* target) {
    // While the native field edits, the keyboard has hidden the label; the placeholder must then
    // stay hidden too, since the field draws its own.
    if (textLabel->isVisible()) placeholderLabel->setVisible(target->getString().empty());
}

void KDInputBox::keyboardCaretMoved(void*, Label* target, int previousIndex, int caretIndex) {
    const Size labelSize = getLabelSize(target);
    engine::Rect& bounds = scrollLayer->contentBounds;
    if (bounds.size.width < labelSize.width) bounds.size.width = labelSize.width + caretInset;
    if (bounds.size.height < labelSize.height) bounds.size.height = labelSize.height + caretInset;

    const KDKeyboard* keyboard = getCurrentKeyboard();
    // show reports the first caret move before it makes the keyboard current, so null is expected
    // here and counts as a caret at (0, 0).
    const Vec2 caret = keyboard ? keyboard->getCaretPosition() : Vec2::ZERO;
    const Size strip = scrollLayer->getContentSize();

    float x = scrollLayer->container->getPositionX();
    // The strip shows the container's range from -x to width - x. With a width of 100 and x = 0, a
    // caret at 120 needs 125, so x becomes -25; a caret moved back to 10 then needs 5 at the left,
    // so x becomes -5. In between x stays as it is.
    if (strip.width - x < caret.x + caretInset) x = strip.width - (caret.x + caretInset);
    if (caret.x - caretInset < -x) x = caretInset - caret.x;

    float y = 0.0f;
    if (mode == KDKeyboard::MULTI_LINE) {
        const float caretHeight = keyboard ? keyboard->getCaretHeight() : 0.0f;
        const float risen = (target->getBoundingBox().getMinY() + labelSize.height) - textTop;
        const float h = strip.height;
        if (labelSize.height <= h) {
            y = -risen;
        } else {
            // Take h = 60, a 100-high label with its bottom at 0, textTop = 60 and a caret height
            // of 20: risen and overflow are both 40. A caret at 30 lies below 60 - 20 and shows
            // the end of the text, y = 0. A caret at 70 reached backwards gives 40 - 40 + 40 - 70
            // = -30, which shows it at height 40; otherwise y = -40 shows the start of the text.
            const float overflow = labelSize.height - h;
            if (caret.y < h - caretHeight) {
                y = overflow - risen;
            } else if (caretIndex < previousIndex) {
                y = overflow - risen + (h - caretHeight) - caret.y;
            } else {
                y = -risen;
            }
        }
    }
    scrollLayer->container->setPosition(x, y);
}

void KDInputBox::keyboardDidHide(void*, Label*) {
    if (trimsText) {
        textLabel->setString(trim(textLabel->getString()));
        placeholderLabel->setVisible(textLabel->getString().empty());
    }
    // The limit counts characters, not bytes. A text beyond it is still announced to the owner
    // below, after the dialog has opened.
    if (maxLength > 0 && utf8Length(textLabel->getString()) > static_cast<size_t>(maxLength)) showTooLongDialog();
    if (onTextEntered) {
        // The owner may replace onTextEntered or destroy this box from inside the call; the copy
        // keeps the running function alive.
        const std::function<void()> entered = onTextEntered;
        entered();
    }
}

// With an anchor the keyboard reckons the lift of the content from the strip, which stands still
// while the label moves inside it.
Node* KDInputBox::keyboardAnchorNode() { return scrollLayer; }

// The text stays as it is; closing the dialog reopens the keyboard so that the user can shorten it.
void KDInputBox::showTooLongDialog() {
    if (tooLongDialog) return;
    const std::string message =
        I18N::format(translate("Too long (maximum is %d1 characters)"), {static_cast<int>(maxLength)});
    KDDialogBox* dialog = KDDialogBox::create(frameLayer, this, Size(320, 160), "", message, 20, 20, 16);
    if (!dialog) return;
    dialog->modal = true;
    dialog->swallowTouches = true;
    dialog->retain();
    tooLongDialog = dialog;
    dialog->onClose = [this]() {
        // The dialog is still closing when this runs, so its reference is given back with
        // autorelease, not release. The slot is emptied before the keyboard opens, so that a text
        // still too long can raise a new dialog.
        tooLongDialog->autorelease();
        tooLongDialog = nullptr;
        openKeyboard();
    };
    KDButton* ok = KDButton::createRoundedButton(Size(80, 40), "", 20, translate("OK"), Color3B(2, 182, 135),
                                                 Color3B::WHITE);
    if (!ok) return;
    ok->setAnchorPoint(Vec2(0.5f, 0.5f));
    ok->exclusive = true;
    ok->setPosition(dialog->content->getContentSize().width * 0.5f, ok->getContentSize().height * 0.5f);
    ok->setCallback([dialog](KDButton*) { dialog->close(0); });
    dialog->content->addChild(ok);
}
