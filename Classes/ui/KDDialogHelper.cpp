/*
 * Builds message dialogs on top of KDDialogBox and keeps track of the ones on screen through three
 * slots: primary, alert and busy. showDialog and showAlert go through showInSlot, which refuses a
 * request while its slot holds an open dialog; showInputDialog adds a text field to a primary
 * dialog, and showBusy fills its own slot directly. createDialog does the measuring and button
 * layout for them. The slots hold plain pointers, so handlers set on each box empty them when the
 * box closes or is destroyed, and isOpen checks them against the registry.
 */
#include "ui/KDDialogHelper.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <mutex>

#include "engine/2d/Label.h"
#include "engine/2d/Layer.h"
#include "engine/2d/Sprite.h"
#include "engine/actions/CallFunc.h"
#include "engine/actions/DelayTime.h"
#include "engine/actions/RepeatForever.h"
#include "engine/actions/Sequence.h"
#include "engine/textures/SpriteFrameCache.h"
#include "foundation/I18N.h"
#include "foundation/KDLog.h"
#include "ui/KDButton.h"
#include "ui/KDDialogBox.h"
#include "ui/KDInputBox.h"
#include "ui/KDLabelFactory.h"
#include "ui/KDScrollingLayer.h"
#include "ui/KDSpriteUtils.h"

using engine::Node;
using engine::Size;
using engine::Vec2;

namespace {

constexpr size_t MAX_BUTTONS = 10;
constexpr int MESSAGE_SCROLL_TAG = 1000;
constexpr float DIALOG_MARGIN = 16.0f;
constexpr float MIN_BUTTON_GAP = 4.0f;
const engine::Color3B BUTTON_COLOR(2, 182, 135);
const engine::Color3B TEXT_COLOR(30, 40, 34);

constexpr float BUSY_STEP_SECONDS = 0.5f;
constexpr int BUSY_DOTS = 5;
constexpr float MASCOT_WIDTH = 30.0f;
constexpr float MASCOT_Y = 40.0f;
constexpr float MAX_FIELD_WIDTH = 440.0f;
constexpr float FIELD_HEIGHT = 60.0f;

const char* const MASCOT_COLORS[] = {"blue", "green", "orange", "pink", "purple", "black", "gray"};

// Lays the text out in a throwaway label to learn its size on screen, label scale included. A
// boxWidth of 0 means no wrapping, which is how button labels are measured.
Size measure(const std::string& text, float fontSize, float boxWidth) {
    engine::Label* label = createSizedLabel(text, int(fontSize), Size(boxWidth, 0), engine::TextHAlignment::LEFT,
                                            engine::TextVAlignment::TOP);
    const Size& size = label->getContentSize();
    return Size(size.width * label->getScaleX(), size.height * label->getScaleY());
}

// Whether the dialog is still open: a closed one, or one destroyed with its parent, is no longer listed,
// so a slot that still names it counts as empty.
bool isOpen(const KDDialogBox* dialog) {
    if (!dialog) return false;
    std::lock_guard<std::mutex> lock(openDialogsMutex);
    // The pointer is compared and never dereferenced, so asking about a dialog that no longer
    // exists is allowed. The lock ends with this function, which lets the caller go on to close
    // the dialog.
    return std::find(openDialogs.begin(), openDialogs.end(), dialog) != openDialogs.end();
}

void closeIfOpen(KDDialogBox*& dialog) {
    KDDialogBox* open = dialog;
    // The slot is emptied before close runs, so whatever the close handlers put into it is not
    // overwritten afterwards.
    dialog = nullptr;
    if (isOpen(open)) open->close(0);
}

// Two frames of the walking mascot, 0.5 s each, back on the first at the end of each loop.
void walk(engine::Sprite* mascot, const std::string& firstFrame, const std::string& secondFrame) {
    engine::SpriteFrameCache* cache = engine::SpriteFrameCache::getInstance();
    engine::SpriteFrame* first = cache->getSpriteFrameByName(firstFrame);
    engine::SpriteFrame* second = cache->getSpriteFrameByName(secondFrame);
    // Without both frames the mascot stays on the picture it was created with.
    if (!first || !second) return;
    mascot->runAction(engine::RepeatForever::create(engine::Sequence::create(
        engine::DelayTime::create(BUSY_STEP_SECONDS),
        engine::CallFunc::create([mascot, second] { mascot->setSpriteFrame(second); }),
        engine::DelayTime::create(BUSY_STEP_SECONDS),
        engine::CallFunc::create([mascot, first] { mascot->setSpriteFrame(first); }))));
}

}  // namespace

// The dialogs are closed first because their handlers refer to this object's slots and callbacks,
// which must still exist when they run.
KDDialogHelper::~KDDialogHelper() {
    closeIfOpen(primaryDialog);
    closeIfOpen(busyDialog);
    closeIfOpen(alertDialog);
    primaryCallback = nullptr;
    alertCallback = nullptr;
    inputCallback = nullptr;
    inputBox = nullptr;
}

// Sizes the buttons, then the width, then the height, since text wraps to the final width. A
// callback without labels still reserves the height of a button row, and labels beyond MAX_BUTTONS
// get no button.
KDDialogBox* KDDialogHelper::createDialog(Node* parent, const std::string& title, const std::string& message,
                                          const ButtonCallback* callback, const std::vector<std::string>* labels,
                                          float width, float titleFontSize, float messageFontSize,
                                          float extraHeight) {
    if (!parent) return nullptr;
    const bool hasButtons = callback && *callback;
    const size_t count = hasButtons && labels ? std::min(labels->size(), MAX_BUTTONS) : 0;

    Size buttonSize;
    if (hasButtons) {
        buttonSize = Size(6 * titleFontSize, 2 * titleFontSize);
        // For three buttons with title size 16 and width 300, the normal 96 + 16 each would need
        // 336, so the button width drops to 300 / 3 - 16 = 84. A label 60 wide then raises it to
        // 60 + 32 = 92 for the whole row.
        if (count > 0 && width < float(count) * (buttonSize.width + titleFontSize)) {
            buttonSize.width = std::max(0.0f, width / float(count) - titleFontSize);
        }
        for (size_t i = 0; i < count; ++i) {
            buttonSize.width = std::max(buttonSize.width, measure((*labels)[i], titleFontSize, 0).width +
                                                              2 * titleFontSize);
        }
        // Buttons widened for long labels must not overlap or leave the panel: widen the dialog, up to
        // the parent's width.
        const float rowWidth =
            float(count) * buttonSize.width + float(count + 1) * MIN_BUTTON_GAP + 2 * DIALOG_MARGIN;
        // Three buttons of 92 need 276 + 4 * 4 + 32 = 324, so a width of 300 grows to 324 if the
        // parent is that wide.
        width = std::max(width, std::min(rowWidth, parent->getContentSize().width));
    }
    // The 32 is the dialog margin on both sides, the same wrapping width that KDDialogBox::create
    // gives the message.
    float height = measure(message, messageFontSize, width - 32).height +
                   measure(title, titleFontSize, width - 32).height + extraHeight;
    if (hasButtons) height += messageFontSize + buttonSize.height + 32;
    // The panel stays 32 lower than the parent: in a parent 431 high, a dialog that needs 500
    // becomes 399 high and its message scrolls.
    const float limit = parent->getContentSize().height - 32;
    const bool tooLong = limit < height;

    // A message that is too long is passed as empty, so the box makes no label of its own and its
    // content area keeps the room for the scroller.
    KDDialogBox* box = KDDialogBox::create(parent, nullptr, Size(width, std::min(limit, height)), title,
                                           tooLong ? std::string() : message, titleFontSize, messageFontSize,
                                           DIALOG_MARGIN);
    if (!box) return nullptr;
    box->modal = true;
    box->swallowTouches = true;
    const Size area = box->content->getContentSize();

    if (tooLong) {
        engine::Label* text = createSizedLabel(message, int(messageFontSize), Size(area.width, 0),
                                               engine::TextHAlignment::LEFT, engine::TextVAlignment::TOP);
        text->setAnchorPoint(Vec2::ANCHOR_TOP_LEFT);
        text->setColor(TEXT_COLOR);
        const float textHeight = text->getContentSize().height * text->getScaleY();
        KDScrollingLayer* scroller =
            KDScrollingLayer::create(area.width, area.height - buttonSize.height - DIALOG_MARGIN);
        scroller->setPosition(0, buttonSize.height + DIALOG_MARGIN);
        scroller->container->addChild(text);
        scroller->contentBounds = engine::Rect(0, 0, 0, textHeight);
        scroller->scrollsHorizontally = false;
        scroller->scrollsVertically = true;
        box->content->addChild(scroller, 0, MESSAGE_SCROLL_TAG);
    }

    if (count > 0) {
        // Equal gaps lie between and beside the buttons. For three of 92 in an area of 292 the gap
        // is (292 - 276) / 4 = 4, which puts their middles at 50, 146 and 242.
        const float gap = (area.width - float(count) * buttonSize.width) / float(count + 1);
        for (size_t i = 0; i < count; ++i) {
            KDButton* button = KDButton::createRoundedButton(buttonSize, "", int(titleFontSize), (*labels)[i],
                                                             BUTTON_COLOR, engine::Color3B::WHITE);
            button->exclusive = true;
            button->setPosition(float(i + 1) * gap + (float(i) + 0.5f) * buttonSize.width, buttonSize.height / 2);
            const int index = int(i);
            // Each button holds its own copy of the callback, so clearing the slot's callback
            // during a tap does not destroy the function being run. The tap itself does not close
            // the dialog; that is up to the callback.
            button->tapCallback = [pressed = *callback, index](KDButton*) { pressed(index); };
            box->content->addChild(button);
        }
    }
    return box;
}

// slot and slotCallback are captured by reference in the box's handlers, so they must be variables
// that outlive the dialog, as the members passed in here do.
bool KDDialogHelper::showInSlot(KDDialogBox*& slot, ButtonCallback& slotCallback, const std::string& title,
                                const std::string& message, const ButtonCallback& callback,
                                const std::vector<std::string>& labels, float width, float titleFontSize,
                                float messageFontSize, float extraHeight) {
    if (isOpen(slot)) {
        KDLog("ignore: title=%s message=%s", title.c_str(), message.c_str());
        return false;
    }
    // Stored before the dialog is built because createDialog copies it into the buttons; if no
    // dialog comes of it, it is cleared again.
    slotCallback = callback;
    KDDialogBox* box = createDialog(getFrameLayer(), title, message, &slotCallback, &labels, width, titleFontSize,
                                    messageFontSize, extraHeight);
    if (!box) {
        slotCallback = nullptr;
        return false;
    }
    slot = box;
    // Null when the message fitted into the panel, as createDialog adds the tagged scroller just
    // for long ones.
    messageScrollLayer = dynamic_cast<KDScrollingLayer*>(box->content->getChildByTag(MESSAGE_SCROLL_TAG));
    box->opener = this;
    box->onClose = [&slot, &slotCallback, box] {
        slotCallback = nullptr;
        if (slot == box) slot = nullptr;
    };
    // A dialog destroyed with its parent empties its slot too, so the slot never names a freed dialog
    // (nor a new one made later at the same address).
    box->onDestroyedOpen = [&slot, &slotCallback, box] {
        if (slot != box) return;
        slot = nullptr;
        slotCallback = nullptr;
    };
    return true;
}

bool KDDialogHelper::showDialog(const std::string& title, const std::string& message, const ButtonCallback& callback,
                                const std::vector<std::string>& labels, float width, float titleFontSize,
                                float messageFontSize, float extraHeight) {
    return showInSlot(primaryDialog, primaryCallback, title, message, callback, labels, width, titleFontSize,
                      messageFontSize, extraHeight);
}

bool KDDialogHelper::showAlert(const std::string& title, const std::string& message, const ButtonCallback& callback,
                               const std::vector<std::string>& labels) {
    return showInSlot(alertDialog, alertCallback, title, message, callback, labels, 300, 16, 14, 0);
}

bool KDDialogHelper::showInputDialog(const std::string& title, const std::string& message,
                                     const std::string& initialText, const std::string& placeholder,
                                     const TextCallback& callback, int maxLength) {
    // Without a limit the field gets the widest size.
    const float fieldWidth = maxLength > 0 ? std::min(MAX_FIELD_WIDTH, float(maxLength + 4) * 20) : MAX_FIELD_WIDTH;
    const Size fieldSize(fieldWidth, FIELD_HEIGHT);

    // The OK button reads the field and closes the dialog it belongs to, both known only once they exist.
    auto made = std::make_shared<std::pair<KDDialogBox*, KDInputBox*>>(nullptr, nullptr);
    const ButtonCallback onOk = [this, made](int) {
        KDInputBox* field = made->second;
        const std::string text = field && field->textLabel ? field->textLabel->getString() : std::string();
        if (inputCallback) {
            // Moved out first so that the callback runs once. The dialog is still open while it
            // runs, so showDialog called from it is refused unless it closes this dialog first.
            const TextCallback entered = std::move(inputCallback);
            inputCallback = nullptr;
            entered(text);
        }
        if (made->first) made->first->close(0);
    };
    if (!showDialog(title, message, onOk, {"OK"}, fieldWidth + 160, 24, 20, FIELD_HEIGHT + 10)) return false;
    KDDialogBox* box = primaryDialog;
    box->setCloseButton(30);

    KDInputBox* field = KDInputBox::create(getFrameLayer(), box->panel, fieldSize, 20, initialText, nullptr);
    // Without a field the dialog is of no use, so it is taken down again and its slot freed.
    if (!field) {
        closeDialog();
        return false;
    }
    field->setPlaceholder(placeholder);
    field->setHorizontalMargins(20, 20);
    field->maxLength = maxLength;
    field->setAnchorPoint(Vec2::ANCHOR_TOP_LEFT);
    // Centres the field in the panel with its top 10 below the top of the content area; the extra
    // height of FIELD_HEIGHT + 10 requested above makes room for this.
    field->setPosition((box->panel->getContentSize().width - fieldWidth) / 2,
                       box->content->getContentSize().height + box->content->getPositionY() - 10);
    box->panel->addChild(field);
    *made = {box, field};

    inputBox = field;
    inputCallback = callback;
    // The field goes with the dialog: forget it when the dialog closes by any path.
    box->onClose = [this, field, closed = std::move(box->onClose)] {
        if (closed) closed();
        if (inputBox != field) return;
        inputBox = nullptr;
        inputCallback = nullptr;
    };
    box->onDestroyedOpen = [this, field, destroyed = std::move(box->onDestroyedOpen)] {
        if (destroyed) destroyed();
        if (inputBox != field) return;
        inputBox = nullptr;
        inputCallback = nullptr;
    };
    return true;
}

bool KDDialogHelper::showBusy(const std::string& message) {
    if (isOpen(busyDialog)) return false;
    KDDialogBox* box = createDialog(getFrameLayer(), "", message, nullptr, nullptr, 440, 16, 14, 110);
    if (!box) return false;
    box->setName("busy");   // window scripts wait until it goes
    busyDialog = box;
    box->opener = this;
    box->onClose = [this, box] {
        if (busyDialog == box) busyDialog = nullptr;
    };
    // The same handler serves both ways out, since it compares the slot with this box before
    // emptying it.
    box->onDestroyedOpen = box->onClose;

    const std::string dot = translate(".");
    box->messages.clear();
    std::string dots;
    for (int i = 0; i < BUSY_DOTS; ++i) {
        // The messages grow by one dot each, from one to five. As showNextMessage advances before
        // it shows, the plain message is followed by two dots, then three, four, five and one.
        dots += dot;
        box->messages.push_back(message + dots);
    }
    box->messageIndex = 0;
    box->runAction(engine::RepeatForever::create(
        engine::Sequence::create(engine::CallFunc::create([box] { box->showNextMessage(); }),
                                 engine::DelayTime::create(BUSY_STEP_SECONDS))));

    const float width = box->content->getContentSize().width;
    const size_t mascots = std::size(MASCOT_COLORS);
    // The content is 440 - 32 = 408 wide, so seven mascots of 30 leave gaps of (408 - 210) / 8 =
    // 24.75. They are anchored at the left, with the second at 79.5; a missing picture leaves its
    // place empty.
    const float gap = (width - float(mascots) * MASCOT_WIDTH) / float(mascots + 1);
    for (size_t k = 0; k < mascots; ++k) {
        const std::string stem = std::string("mascot_right_walk_") + MASCOT_COLORS[k];
        engine::Sprite* mascot = createSprite(stem + "1.png");
        if (!mascot) continue;
        mascot->setScale(MASCOT_WIDTH / mascot->getContentSize().width);
        mascot->setAnchorPoint(Vec2(0, 0.5f));
        mascot->setPosition(gap + float(k) * (gap + MASCOT_WIDTH), MASCOT_Y);
        box->content->addChild(mascot);
        walk(mascot, stem + "1.png", stem + "2.png");
    }
    return true;
}

// Does nothing when no busy dialog is open.
void KDDialogHelper::hideBusy() { closeIfOpen(busyDialog); }

void KDDialogHelper::closeDialog() {
    // A button tap in progress goes on, as the button has its own copy of this callback.
    primaryCallback = nullptr;
    closeIfOpen(primaryDialog);
    // Reset after the close, not before: the input dialog's handler compares inputBox with its
    // field and would otherwise leave inputCallback set.
    inputBox = nullptr;
}
