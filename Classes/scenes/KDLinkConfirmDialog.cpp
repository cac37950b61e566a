/*
 * Makes the link buttons of a document and the dialog behind them, and starts the desktop's
 * opener. A URL travels from createLinkButton, which copies it into the tap callback, to
 * showLinkConfirmDialog, which copies it into the "Yes" callback, and from there to
 * openLinkInBrowser. The address is tested only at that last step, by isBrowserLink, so a button
 * and a dialog can exist for an address that is then refused with a log line. The functions share
 * no state beyond the layout constants.
 */
#include "scenes/KDLinkConfirmDialog.h"

#include <thread>

#include "engine/2d/Label.h"
#include "engine/2d/Layer.h"
#include "foundation/I18N.h"
#include "foundation/KDLog.h"
#include "foundation/KDUrl.h"
#include "platform/KDProcessLauncher.h"
#include "platform/PlatformFunctions.h"
#include "ui/KDButton.h"
#include "ui/KDDialogBox.h"
#include "ui/KDLabelFactory.h"
#include "ui/KDScrollingLayer.h"

using engine::Size;
using engine::Vec2;

namespace {

const engine::Color4B linkColor(38, 139, 210, 255);
const engine::Color4B messageColor(30, 40, 34, 255);
constexpr float linkPressScale = 1.05f;
constexpr float messageWidth = 400.0f;
constexpr float dialogWidth = 480.0f;
constexpr float fixedDialogHeight = 280.0f;
constexpr float heightAroundMessage = 200.0f;
constexpr float buttonWidth = 150.0f;
constexpr float buttonHeight = 50.0f;
constexpr float buttonsY = 35.0f;

KDButton* createAnswerButton(const char* frameName, const char* text, const engine::Color3B& color) {
    KDButton* button = KDButton::createRoundedButton(Size(buttonWidth, buttonHeight), frameName,
                                                     static_cast<int>(buttonHeight / 2), translate(text), color,
                                                     engine::Color3B::WHITE);
    button->exclusive = true;
    return button;
}

// Bytes are read as unsigned because a plain char may be signed: the UTF-8 bytes of Japanese text
// would then be negative, fall below 0x20 and count as control characters.
bool hasControlCharacter(const std::string& text) {
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7f) return true;
    }
    return false;
}

}  // namespace

KDButton* createLinkButton(const std::string& visibleText, const std::string& url, KDScrollingLayer* scrollLayer,
                           engine::Node* dialogParent, float fontSize, bool fitToMessage) {
    // The zero size sets no width to wrap at, unlike the dialog's message, which is made 400 wide.
    engine::Label* label = createSizedLabel(visibleText, static_cast<int>(fontSize), Size::ZERO,
                                            engine::TextHAlignment::LEFT, engine::TextVAlignment::TOP);
    if (label == nullptr) return nullptr;
    label->setTextColor(linkColor);
    label->enableUnderline();
    KDButton* button = KDButton::createAnchored(label, Vec2::ANCHOR_MIDDLE);
    button->setName("link");   // what window scripts press it by
    button->pressScale = linkPressScale;
    // The two strings are copied, since the caller's may be gone when the tap comes; the scroll
    // layer and the dialog's parent are bare pointers and must live as long as the button can be
    // tapped.
    button->tapCallback = [scrollLayer, dialogParent, visibleText, url, fitToMessage](KDButton* tapped) {
        // Keeps a drag over the text from opening the dialog. Without a scroll layer every tap
        // counts.
        if (scrollLayer && scrollLayer->isScrolling()) return;
        showLinkConfirmDialog(dialogParent, tapped, visibleText, url, fitToMessage);
    };
    return button;
}

KDDialogBox* showLinkConfirmDialog(engine::Node* parent, KDButton* opener, const std::string& visibleText,
                                   const std::string& url, bool fitToMessage) {
    if (parent == nullptr) return nullptr;
    const std::string message =
        I18N::format(translate("Are you sure you want to view \"%s1\" in your browser?"), {visibleText});
    engine::Label* label = createSizedLabel(message, 20, Size(messageWidth, 0), engine::TextHAlignment::CENTER,
                                            engine::TextVAlignment::TOP);
    // The fixed height holds unless fitToMessage is set and the label was made. The label's
    // content size is unscaled, hence the factor getScaleY: a message 90 high at scale 0.5 takes
    // 45, which makes a dialog of 245, so the result can also be lower than 280.
    Size size(dialogWidth, fixedDialogHeight);
    // The label breaks between any two characters once a word is wider than the box, so long addresses
    // and Japanese texts wrap; its height is known as soon as it is made.
    if (fitToMessage && label) size.height = label->getContentSize().height * label->getScaleY() + heightAroundMessage;

    KDDialogBox* dialog = KDDialogBox::create(parent, opener, size, translate("Link"), "", 26, 14, 16);
    if (dialog == nullptr) return nullptr;
    dialog->swallowTouches = true;
    dialog->setCloseButton(30);
    // Everything below is placed relative to the content layer and not to the requested size. With
    // y pointing up, the message hangs from 20 below the upper edge, while the buttons are placed
    // from the lower edge and stay put when the dialog grows.
    const Size area = dialog->content->getContentSize();
    if (label) {
        label->setTextColor(messageColor);
        label->setAnchorPoint(Vec2::ANCHOR_MIDDLE_TOP);
        label->setPosition(area.width / 2, area.height - 20);
        dialog->content->addChild(label);
    }

    KDButton* yes = createAnswerButton("welcome_text_yes.png", "Yes", engine::Color3B(2, 182, 135));
    yes->setPosition(area.width * 0.25f, buttonsY);
    yes->setName("yes");
    // The link is opened before the dialog is closed, because the callback and its copy of the URL
    // belong to a button inside that dialog. The result is not looked at: the dialog closes after
    // a refusal too.
    yes->tapCallback = [dialog, url](KDButton*) {
        openLinkInBrowser(url);
        dialog->close(0);
    };
    dialog->content->addChild(yes);

    KDButton* no = createAnswerButton("welcome_text_no.png", "No", engine::Color3B(83, 95, 96));
    no->setPosition(area.width * 0.75f, buttonsY);
    no->setName("no");
    no->tapCallback = [dialog](KDButton*) { dialog->close(0); };
    dialog->content->addChild(no);
    return dialog;
}

bool isBrowserLink(const std::string& url) {
    if (url.empty() || hasControlCharacter(url)) return false;
    KDUrl parsed(url);
    if (!parsed.valid) return false;
    // Accepted ahead of the host test, since a mailto address names a mailbox and has no host part
    // to check.
    if (parsed.scheme == "mailto") return true;
    return (parsed.scheme == "http" || parsed.scheme == "https") && !parsed.host.empty();
}

// True means only that the opener was started; its exit code is not examined, so a desktop without
// a browser can still give true.
bool openLinkInBrowser(const std::string& url) {
    if (!isBrowserLink(url)) {
        KDLog("openLinkInBrowser: refused %s", url.c_str());
        return false;
    }
    KDProcessLauncher& launcher = PlatformFunctions::processLauncher();
    long process = launcher.start({"xdg-open", url});
    if (process < 0) {
        KDLog("openLinkInBrowser: xdg-open did not start");
        return false;
    }
    // wait blocks until the opener ends, so it gets a thread of its own. The thread must be
    // detached, as destroying a joinable std::thread ends the program; the launcher is captured by
    // reference and has to outlive it.
    std::thread([&launcher, process] { launcher.wait(process); }).detach();
    return true;
}
