/*
 * Lays out the nickname screen from top to bottom and decides when its OK button may be pressed.
 * Text from the box passes through nicknameOf into checkNickname, which writes the result back and
 * enables OK only if the name can be used and its folder is free. confirmNickname then reads the
 * box again and hands the name to selectUser, whose callback opens the next scene. The check must
 * therefore come before the confirmation, and the button's enabled flag is what ties the two
 * together.
 */
#include "scenes/WelcomeNewPlayerScene.h"

#include "engine/2d/Label.h"
#include "engine/2d/LayerColor.h"
#include "engine/2d/Scene.h"
#include "engine/base/Director.h"
#include "foundation/I18N.h"
#include "foundation/KDAppContext.h"
#include "foundation/KDFileUtils.h"
#include "foundation/KDPathUtils.h"
#include "foundation/KDTextUtils.h"
#include "scenes/WelcomeConfirmPlayerScene.h"
#include "scenes/WelcomeExistingPlayerScene.h"
#include "services/KDUser.h"
#include "ui/KDButton.h"
#include "ui/KDInputBox.h"
#include "ui/KDLabelFactory.h"

using engine::Size;
using engine::Vec2;

namespace {

constexpr int disabledOpacity = 60;
const engine::Color3B darkText(30, 40, 34);

}  // namespace

WelcomeNewPlayerScene::WelcomeNewPlayerScene() = default;

engine::Scene* WelcomeNewPlayerScene::createScene() { return wrapInScene(new WelcomeNewPlayerScene()); }

const char* WelcomeNewPlayerScene::getSceneName() const { return "WelcomeNewPlayerScene"; }

void WelcomeNewPlayerScene::reloadScene() {
    engine::Director::getInstance()->replaceScene(WelcomeNewPlayerScene::createScene());
}

bool WelcomeNewPlayerScene::init() {
    if (!initWithSize(Size(DESIGN_WIDTH, DESIGN_HEIGHT))) return false;
    const Size& area = contentLayer->getContentSize();

    if (KDUser::hasUsers()) {
        addBackButton([this] {
            // While selectUser prepares a user, the way back is blocked.
            if (preparing) return;
            engine::Director::getInstance()->replaceScene(WelcomeExistingPlayerScene::createScene());
        });
    }

    // y moves down the screen as each element is placed; a label that could not be made takes no
    // height.
    float y = area.height - 124;
    if (engine::Label* title = createSizedLabel(translate("Choose a nickname"), 24, Size::ZERO)) {
        title->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
        title->setPosition(area.width * 0.5f, y);
        title->setName("title");
        contentLayer->addChild(title);
        // The title is centred on y, so only its lower half is subtracted; the explanation hangs
        // from y and takes its full height. With an area 640 high and a title of 30, y goes 516,
        // 501, then 485 after the gap.
        y -= getLabelSize(title).height * 0.5f;
    }
    y -= 16;
    if (engine::Label* explanation = createSizedLabel(
            translate("Use it to manage your work inside the application.\nPlease do not include personal "
                      "information."),
            16, Size::ZERO, engine::TextHAlignment::CENTER)) {
        explanation->setAnchorPoint(Vec2::ANCHOR_MIDDLE_TOP);
        explanation->setPosition(area.width * 0.5f, y);
        explanation->setName("explanation");
        contentLayer->addChild(explanation);
        y -= getLabelSize(explanation).height;
    }
    y -= 24;

    const Size boxSize(470, 60);
    nicknameBox = KDInputBox::create(frameLayer, contentLayer, boxSize, 30, "");
    if (nicknameBox == nullptr) return false;
    nicknameBox->setName("nickname");
    nicknameBox->setHorizontalMargins(30, 30);
    nicknameBox->setAnchorPoint(Vec2::ANCHOR_TOP_LEFT);
    nicknameBox->setPosition(30, y);
    nicknameBox->setPlaceholder(translate("Nickname"));
    nicknameBox->maxLength = NICKNAME_MAX_LENGTH;
    nicknameBox->setCallback([this] { checkNickname(); });
    contentLayer->addChild(nicknameBox);

    okButton = KDButton::createRoundedButton(Size(235, 60), "welcome_text_ok.png", 23, translate("OK"),
                                             engine::Color3B(237, 232, 219), darkText);
    // The box ends at x = 500; 30 of gap and half the button's width of 235 put its centre at
    // 647.5, level with the middle of the box.
    okButton->setPosition(30 + boxSize.width + 117.5f + 30, y - boxSize.height * 0.5f);
    okButton->tapCallback = [this](KDButton*) { confirmNickname(); };
    contentLayer->addChild(okButton);
    // The box starts empty. This needs okButton, so it comes after its creation.
    setOkEnabled(false);

    addLanguageButton();
    addNetworkButtons();
    return true;
}

std::string WelcomeNewPlayerScene::nicknameOf(const std::string& text) {
    const std::string typed = trim(text);
    // "." and ".." stay as they are, so that the check refuses them rather than a replacement of them.
    if (typed.empty() || typed == "." || typed == "..") return typed;
    const std::string safe = makeSafeFileName(typed);
    // makeSafeFileName gives "_" for a text of which nothing is left.
    if (safe == "_" && typed.find('_') == std::string::npos) return "";
    // Taking characters out can bare white space at an end: if "a /" loses its slash, "a " is
    // left, and this cuts it to "a".
    return trim(safe);
}

void WelcomeNewPlayerScene::checkNickname() {
    const std::string name = nicknameOf(nicknameBox->textLabel->getString());
    // Written back before any test, because confirmNickname passes on the box's text as it stands.
    nicknameBox->setText(name);
    // An over-long name has its own dialog from the box, which reopens the keyboard.
    if (name.empty() || utf8Length(name) > static_cast<size_t>(NICKNAME_MAX_LENGTH)) {
        setOkEnabled(false);
        return;
    }
    const std::string folder = KDAppContext::get().getUserRootDirectory(name);
    // A plain file with the name blocks it just as a folder does. An unusable name gets the same
    // dialog.
    if (!KDUser::isUsableName(name) || folder.empty() || KDFileUtils::isDirectoryExist(folder) ||
        KDFileUtils::isFileExist(folder)) {
        setOkEnabled(false);
        showDialog("", I18N::format(translate("%s1 already exists"), {name}), [this](int) { closeDialog(); },
                   {"OK"}, 400, 24, 20);
        return;
    }
    setOkEnabled(true);
}

void WelcomeNewPlayerScene::confirmNickname() {
    if (!okButton->enabled || preparing) return;
    showBusy(translate("Loading"));
    // selectUser runs this only if the scene is still on screen when the preparation ends.
    selectUser(nicknameBox->textLabel->getString(), [] {
        engine::Director::getInstance()->replaceScene(WelcomeConfirmPlayerScene::createScene());
    });
}

void WelcomeNewPlayerScene::setOkEnabled(bool enabled) {
    // confirmNickname reads this flag; the opacity only shows it.
    okButton->enabled = enabled;
    if (engine::Node* content = okButton->getContent()) content->setOpacity(enabled ? 255 : disabledOpacity);
}
