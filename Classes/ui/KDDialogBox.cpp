/*
 * Builds each dialog as a small node tree and keeps a registry of the open ones. The dialog node
 * covers its parent and carries the dimming layer, the panel and the stop button; title, frame,
 * message, content, help and close button sit in the panel and use its coordinates. create makes
 * the basic parts and lets layoutPanel position them, and relayout runs the same layout again
 * after a resize. A touch outside a non-modal panel, the close button and Escape lead to close,
 * which takes the dialog out of the registry before it tells the owner.
 */
#include "ui/KDDialogBox.h"

#include <algorithm>

#include "engine/2d/Label.h"
#include "engine/2d/LayerColor.h"
#include "engine/2d/Sprite.h"
#include "engine/base/Director.h"
#include "engine/events/Event.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventKeyboard.h"
#include "engine/events/EventListenerKeyboard.h"
#include "engine/events/EventListenerTouchOneByOne.h"
#include "engine/events/Touch.h"
#include "engine/platform/GLView.h"
#include "engine/ui/Scale9Sprite.h"
#include "ui/KDButton.h"
#include "ui/KDLabelFactory.h"
#include "ui/KDScaleFactors.h"
#include "ui/KDSpriteUtils.h"

using engine::Node;
using engine::Size;
using engine::Vec2;

// The pointers are not retained, so a dialog has to leave the list before its memory goes; close
// and the destructor both see to that through unregister.
std::vector<KDDialogBox*> openDialogs;
std::mutex openDialogsMutex;

namespace {

const engine::Color3B TITLE_BAR_COLOR(2, 182, 135);
const engine::Color3B TEXT_COLOR(30, 40, 34);
const engine::Color3B STOP_COLOR(250, 126, 104);
constexpr float CORNER_GAP = 10.0f;
constexpr float STOP_SIZE = 70.0f;
constexpr int STOP_Z_ORDER = 1003;

// The window in design points; the reference size when there is no view.
Size windowSize() {
    if (engine::GLView* view = engine::Director::getInstance()->getOpenGLView()) {
        return view->getDesignResolutionSize();
    }
    return Size(800.0f, 431.0f);
}

// getContentSize leaves out the node's own scale, so layout needs the product: a label 40 high at
// scale 0.5 takes up 20 in its parent.
Size scaledSize(const Node* node) {
    const Size& size = node->getContentSize();
    return Size(size.width * node->getScaleX(), size.height * node->getScaleY());
}

}  // namespace

// Parts join the panel in drawing order, so message and content lie over the frame. Missing art
// leaves titleBar or frame null, which layoutPanel allows for.
KDDialogBox* KDDialogBox::create(Node* parent, void* opener, const Size& size, const std::string& title,
                                 const std::string& message, float titleFontSize, float messageFontSize,
                                 float margin) {
    if (!parent) return nullptr;
    auto* dialog = new KDDialogBox();
    dialog->autorelease();
    if (!dialog->init()) return nullptr;
    dialog->setName("dialog");
    dialog->parentNode = parent;
    dialog->opener = opener;
    dialog->margin = margin;
    dialog->messages = {message};

    const Size parentSize = parent->getContentSize();
    dialog->setContentSize(parentSize);
    // The search starts at 0, so the dialog gets at least z-order 1; with children at -1, 0 and 7
    // it gets 8.
    int highest = 0;
    for (const Node* child : parent->getChildren()) highest = std::max(highest, child->getLocalZOrder());
    parent->addChild(dialog, highest + 1);

    engine::EventDispatcher* dispatcher = dialog->getEventDispatcher();
    dialog->touchListener = engine::EventListenerTouchOneByOne::create();
    // This extra reference keeps the listener valid until the destructor has removed it from the
    // dispatcher and released it.
    dialog->touchListener->retain();
    dialog->touchListener->setSwallowTouches(true);
    dialog->touchListener->onTouchBegan = [dialog](engine::Touch* touch, engine::Event* event) {
        return dialog->onTouchBegan(touch, event);
    };
    dispatcher->addEventListenerWithSceneGraphPriority(dialog->touchListener, dialog);

    const Size window = windowSize();
    dialog->dimLayer = engine::LayerColor::create(engine::Color4B(0, 0, 0, 128), window.width, window.height);
    // A layer ignores its anchor point by default; with that turned off, the position below is the
    // layer's middle, so it stays centred even where the window is larger than the parent.
    dialog->dimLayer->setIgnoreAnchorPointForPosition(false);
    dialog->dimLayer->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
    dialog->dimLayer->setPosition(parentSize.width / 2, parentSize.height / 2);
    dialog->addChild(dialog->dimLayer);

    dialog->panel = engine::Layer::create();
    dialog->addChild(dialog->panel);

    if (!title.empty()) {
        dialog->titleBar = createScale9Sprite("kuvo_frame_selector_top.png");
        if (dialog->titleBar) {
            dialog->titleBar->setColor(TITLE_BAR_COLOR);
            dialog->titleBar->setAnchorPoint(Vec2::ANCHOR_TOP_LEFT);
            dialog->panel->addChild(dialog->titleBar);
        }
        dialog->titleLabel = createSizedLabel(title, int(titleFontSize), Size::ZERO, engine::TextHAlignment::LEFT,
                                              engine::TextVAlignment::TOP);
        dialog->titleLabel->setColor(engine::Color3B::WHITE);
        dialog->titleLabel->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
        dialog->panel->addChild(dialog->titleLabel);
        dialog->frame = createScale9Sprite("kuvo_frame_selector_bottom.png");
    } else {
        dialog->frame = createScale9Sprite("kuvo_frame_selector.png");
    }
    if (dialog->frame) {
        dialog->frame->setAnchorPoint(Vec2::ANCHOR_BOTTOM_LEFT);
        dialog->panel->addChild(dialog->frame);
    }

    if (!message.empty()) {
        // The fixed width makes the text wrap and height 0 lets it grow downwards: a panel 300
        // wide with margin 16 wraps at 268.
        dialog->messageLabel = createSizedLabel(message, int(messageFontSize), Size(size.width - 2 * margin, 0),
                                                engine::TextHAlignment::LEFT, engine::TextVAlignment::TOP);
        dialog->messageLabel->setAnchorPoint(Vec2::ANCHOR_TOP_LEFT);
        dialog->messageLabel->setColor(TEXT_COLOR);
        dialog->panel->addChild(dialog->messageLabel);
    }

    dialog->content = engine::Layer::create();
    dialog->panel->addChild(dialog->content);

    dialog->layoutPanel(size);

    // Registration comes last because relayout uses dimLayer, panel and content without checking
    // them. The lock covers no more than the push.
    std::lock_guard<std::mutex> lock(openDialogsMutex);
    openDialogs.push_back(dialog);
    return dialog;
}

void KDDialogBox::relayoutOpenDialogs(const Size& windowSize) {
    std::lock_guard<std::mutex> lock(openDialogsMutex);
    // relayout is virtual and runs with the mutex held. An override must not create, close or look
    // up a dialog, since that would lock the same std::mutex twice on one thread.
    for (KDDialogBox* dialog : openDialogs) dialog->relayout(windowSize);
}

KDDialogBox* KDDialogBox::topmost(const engine::Scene* scene) {
    std::lock_guard<std::mutex> lock(openDialogsMutex);
    // New dialogs are appended, so walking backwards meets the newest first.
    for (auto it = openDialogs.rbegin(); it != openDialogs.rend(); ++it) {
        if (!scene || (*it)->getScene() == scene) return *it;
    }
    return nullptr;
}

void KDDialogBox::closeTopmost() {
    // topmost has released the mutex by the time close runs; close needs it again in unregister.
    if (KDDialogBox* dialog = topmost()) dialog->close(0);
}

// For a dialog dropped without close, this is where its registry entry goes; onClose is not run.
// After a close, unregister finds nothing and onDestroyedOpen is already empty.
KDDialogBox::~KDDialogBox() {
    engine::EventDispatcher* dispatcher = getEventDispatcher();
    for (engine::EventListener* listener : {static_cast<engine::EventListener*>(touchListener),
                                            static_cast<engine::EventListener*>(keyListener)}) {
        if (!listener) continue;
        if (dispatcher) dispatcher->removeEventListener(listener);
        listener->release();
    }
    unregister();
    if (onDestroyedOpen) {
        const std::function<void()> forget = std::move(onDestroyedOpen);
        onDestroyedOpen = nullptr;
        forget();
    }
}

// The dialog leaves the registry first, so onClose already sees topmost without it. The duration
// is ignored.
void KDDialogBox::close(float /*duration*/) {
    unregister();
    onDestroyedOpen = nullptr;
    if (onClose) {
        // Moving the callback out first makes it run once even if it calls close again: the nested
        // call finds onClose empty, removes the dialog and sets closed, and the outer call then
        // stops at the check below.
        std::function<void()> callback = std::move(onClose);
        onClose = nullptr;
        callback();
    }
    if (closed || !getParent()) return;
    closed = true;
    // The handler that closes the dialog may still be running on it: keep it until the frame ends.
    retain();
    removeFromParent();
    autorelease();
}

// Removing a pointer that is not listed changes nothing, so close and the destructor can both call
// this for one dialog.
void KDDialogBox::unregister() {
    std::lock_guard<std::mutex> lock(openDialogsMutex);
    openDialogs.erase(std::remove(openDialogs.begin(), openDialogs.end(), this), openDialogs.end());
}

// Works down from the top edge, with y as the height still free. In a panel 200 high, a title 20
// high gets a bar of 30 and leaves a frame of 170; with margin 16 and a message 40 high, the
// content is 170 - 32 - 40 = 98 high.
void KDDialogBox::layoutPanel(const Size& size) {
    if (!parentNode) return;
    const float k = KDScaleFactors::resourceScaleFactor();
    const Size parentSize = parentNode->getContentSize();
    panel->setContentSize(size);
    panel->setPosition((parentSize.width - size.width) / 2, (parentSize.height - size.height) / 2);

    float y = size.height;
    if (titleLabel) {
        const float barHeight = 1.5f * scaledSize(titleLabel).height;
        if (titleBar) {
            // Scale 1/k and a content size times k cancel out, so the bar spans the panel while
            // its borders shrink by k. For k = 2, a width of 300 becomes 600 at scale 0.5. The
            // frame below works the same way.
            titleBar->setScale(1.0f / k);
            titleBar->setContentSize(Size(size.width * k, barHeight * k));
            titleBar->setPosition(0, y);
        }
        titleLabel->setPosition(size.width / 2, y - barHeight / 2);
        y -= barHeight;
    }
    if (frame) {
        frame->setScale(1.0f / k);
        frame->setContentSize(Size(size.width * k, y * k));
        frame->setPosition(0, 0);
    }
    float messageHeight = 0;
    if (messageLabel) {
        messageLabel->setPosition(margin, y - margin);
        messageHeight = scaledSize(messageLabel).height;
    }
    content->setContentSize(Size(size.width - 2 * margin, y - 2 * margin - messageHeight));
    content->setPosition(margin, margin);

    if (helpButton) {
        const float half = scaledSize(helpButton).height / 2;
        helpButton->setPosition(half + CORNER_GAP, cornerButtonY(half));
    }
    if (closeButton) {
        const float half = scaledSize(closeButton).height / 2;
        closeButton->setPosition(size.width - half - CORNER_GAP, cornerButtonY(half));
    }
}

void KDDialogBox::relayout(const Size& windowSize) {
    Node* parent = getParent();
    // A dialog outside a running node tree is left as it is. Otherwise the panel keeps its size
    // and is centred anew in the parent's current size.
    if (!parent || !getScene()) return;
    const Size& parentSize = parent->getContentSize();
    dimLayer->setContentSize(windowSize);
    dimLayer->setPosition(parentSize.width / 2, parentSize.height / 2);
    layoutPanel(panel->getContentSize());
}

// Without a title, a button of size 30 in a panel 200 high gets 200 - 15 - 10 = 175. With one, the
// label must already have been placed by layoutPanel.
float KDDialogBox::cornerButtonY(float halfSize) const {
    if (titleLabel) return titleLabel->getBoundingBox().getMidY();
    return panel->getContentSize().height - halfSize - CORNER_GAP;
}

void KDDialogBox::setCloseButton(float size) {
    if (closeButton) {
        closeButton->removeFromParent();
        closeButton = nullptr;
    }
    if (size <= 0) return;

    Node* face = createSprite("kuvo_dialog_close.png");
    if (face) {
        face->setScale(size / face->getContentSize().height);
    } else {
        // Without the art an empty node of the same size stands in, so the button keeps its tap
        // area.
        face = Node::create();
        face->setContentSize(Size(size, size));
    }
    closeButton = KDButton::createAnchored(face, Vec2::ANCHOR_MIDDLE);
    closeButton->setName("close");   // what window scripts press it by
    closeButton->setPosition(panel->getContentSize().width - size / 2 - CORNER_GAP, cornerButtonY(size / 2));
    closeButton->tapCallback = [this](KDButton*) { close(0); };
    closeButton->exclusive = true;
    panel->addChild(closeButton);

    engine::EventDispatcher* dispatcher = getEventDispatcher();
    // A second call replaces the listener; the release balances the retain made when it was
    // installed.
    if (keyListener) {
        dispatcher->removeEventListener(keyListener);
        keyListener->release();
    }
    keyListener = engine::EventListenerKeyboard::create();
    keyListener->retain();
    keyListener->onKeyReleased = [this](engine::EventKeyboard::KeyCode key, engine::Event* event) {
        if (key != engine::EventKeyboard::KeyCode::KEY_ESCAPE) return;
        close(0);
        // Stops the same key release from going on to further listeners, such as that of a dialog
        // underneath.
        event->stopPropagation();
    };
    dispatcher->addEventListenerWithSceneGraphPriority(keyListener, this);
}

void KDDialogBox::setHelpButton(const std::function<void()>& onHelpTapped, float size) {
    if (helpButton) {
        helpButton->removeFromParent();
        helpButton = nullptr;
    }
    onHelp = onHelpTapped;

    Node* face = Node::create();
    face->setContentSize(Size(size, size));
    const Vec2 middle(size / 2, size / 2);
    Vec2 labelAnchor = Vec2::ANCHOR_MIDDLE;
    if (engine::Sprite* background = createSprite("program_button_white.png")) {
        background->setScale(size / background->getContentSize().height);
        background->setPosition(middle);
        // The mark takes over the background's anchor, so both sit alike on the middle of the
        // face.
        labelAnchor = background->getAnchorPoint();
        face->addChild(background);
    }
    engine::Label* mark =
        createSizedLabel("?", int(size * 0.7f), Size::ZERO, engine::TextHAlignment::LEFT, engine::TextVAlignment::TOP);
    mark->setColor(TEXT_COLOR);
    mark->setAnchorPoint(labelAnchor);
    mark->setPosition(middle);
    face->addChild(mark);

    helpButton = KDButton::createAnchored(face, Vec2::ANCHOR_MIDDLE);
    helpButton->setPosition(size / 2 + CORNER_GAP, cornerButtonY(size / 2));
    // onHelp is read at the tap, so assigning the member later changes what the button does.
    helpButton->tapCallback = [this](KDButton*) {
        if (onHelp) onHelp();
    };
    panel->addChild(helpButton);
}

void KDDialogBox::setStopButton(const std::function<void(KDButton*)>& onStopTapped) {
    if (stopButton) {
        stopButton->removeFromParent();
        stopButton = nullptr;
    }
    onStop = onStopTapped;

    const Size& size = getContentSize();
    // The button's middle lies 35 + 5 = 40 from the right and bottom edges: x is 440 in a dialog
    // 480 wide, and 460 if the parent stands at x 20.
    Vec2 position(size.width - STOP_SIZE / 2 - 5, STOP_SIZE / 2 + 5);
    if (parentNode && parentNode->getPositionX() > 0) position.x += parentNode->getPositionX();

    Node* face = Node::create();
    face->setContentSize(Size(STOP_SIZE, STOP_SIZE));
    if (engine::Sprite* background = createSprite("kuvo_button_white.png")) {
        background->setColor(STOP_COLOR);
        const Size& art = background->getContentSize();
        background->setScale(STOP_SIZE / art.width, STOP_SIZE / art.height);
        background->setAnchorPoint(Vec2::ANCHOR_TOP_LEFT);
        background->setPosition(0, STOP_SIZE);
        face->addChild(background);
    }
    engine::Sprite* square = engine::Sprite::create();
    square->setTextureRect(engine::Rect(0, 0, 24, 24));
    square->setColor(engine::Color3B::WHITE);
    square->setPosition(STOP_SIZE / 2, 37);
    face->addChild(square);

    stopButton = KDButton::createAnchored(face, Vec2::ANCHOR_MIDDLE);
    stopButton->setPosition(position);
    stopButton->exclusive = true;
    stopButton->muted = true;
    stopButton->tapCallback = [this](KDButton* button) {
        if (onStop) onStop(button);
    };
    addChild(stopButton, STOP_Z_ORDER);
}

// The touch is converted to panel space, where the edges still count as inside. A touch that
// closes the dialog skips onTouch; a modal dialog passes outside touches to it as well. The
// result, swallowTouches, decides whether the touch is claimed.
bool KDDialogBox::onTouchBegan(engine::Touch* touch, engine::Event* /*event*/) {
    if (!modal) {
        const Vec2 point = panel->convertTouchToNodeSpace(touch);
        const Size& size = panel->getContentSize();
        if (point.x < 0 || point.y < 0 || point.x > size.width || point.y > size.height) {
            close(0);
            return swallowTouches;
        }
    }
    if (onTouch) onTouch(touch);
    return swallowTouches;
}

void KDDialogBox::showNextMessage() {
    if (messages.empty()) return;
    // The index moves before the text is set, so from 0 the first call shows the second message;
    // with five messages, 4 is followed by 0.
    messageIndex = (messageIndex + 1) % int32_t(messages.size());
    if (messageLabel) messageLabel->setString(messages[size_t(messageIndex)]);
}
