/*
 * Fills a grid with one card per blocked user and handles the way from a card's delete button to
 * the unblocking. create asks the current user's block manager for the entries and addCard turns
 * each into a button carrying a second, smaller button. That one calls confirmUnblock, whose
 * answer unblocks the token and reloads the running scene, so cards are not removed one by one.
 * The manager is looked up afresh at each use and may be null.
 */
#include "scenes/SettingSelectorBlockedUsers.h"

#include <vector>

#include "engine/2d/Label.h"
#include "engine/2d/MenuItem.h"
#include "engine/2d/Sprite.h"
#include "engine/ui/Scale9Sprite.h"
#include "foundation/I18N.h"
#include "services/KDSession.h"
#include "services/KDUser.h"
#include "services/KDUserBlockReportManager.h"
#include "ui/KDBaseScene.h"
#include "ui/KDButton.h"
#include "ui/KDDialogBox.h"
#include "ui/KDLabelFactory.h"
#include "ui/KDMenuItem.h"
#include "ui/KDScaleFactors.h"
#include "ui/KDSpriteUtils.h"

using engine::Size;
using engine::Vec2;

namespace {

const engine::Color3B ink(30, 40, 34);
const Size cardSize(170, 150);
constexpr float deleteWidth = 20.0f;

KDUserBlockReportManager* blockedUsers() {
    KDUser* user = KDSession::get().getCurrentUser();
    return user ? user->getUserBlockReportManager() : nullptr;
}

}  // namespace

SettingSelectorBlockedUsers::SettingSelectorBlockedUsers(engine::Node* frameLayer, engine::Node* contentLayer)
    : HomeSelector(frameLayer, contentLayer) {}

SettingSelectorBlockedUsers::~SettingSelectorBlockedUsers() = default;

SettingSelectorBlockedUsers* SettingSelectorBlockedUsers::create(engine::Node* frameLayer, engine::Node* contentLayer,
                                                                 const Size& size) {
    auto* selector = new SettingSelectorBlockedUsers(frameLayer, contentLayer);
    // Until autorelease at the end nothing else is relied on to free the selector, so a failed
    // start deletes it here.
    if (!selector->initWithSize(size)) {
        delete selector;
        return nullptr;
    }
    selector->columns = CARD_COLUMNS;
    selector->setBackgroundColor(engine::Color4B(0, 0, 0, 0));
    // Without a current user or manager the grid is still returned, with no cards.
    if (KDUserBlockReportManager* blocked = blockedUsers()) {
        blocked->getBlockedUsers([selector](const std::string& token, const std::string& nickname) {
            selector->addCard(token, nickname);
        });
    }
    selector->autorelease();
    return selector;
}

void SettingSelectorBlockedUsers::addCard(const std::string& token, const std::string& nickname) {
    engine::Node* card = engine::Node::create();
    card->setContentSize(cardSize);
    if (engine::ui::Scale9Sprite* frame = createScale9Sprite("kuvo_frame_selector.png")) {
        const float s = KDScaleFactors::resourceScaleFactor();
        // The frame is sized in resource pixels and scaled back: at a factor of 2 it is 340 by
        // 300, shown at 0.5 as 170 by 150.
        frame->setContentSize(cardSize * s);
        frame->setScale(1.0f / s);
        frame->setPosition(cardSize.width / 2, cardSize.height / 2);
        card->addChild(frame);
    }
    if (engine::Label* name = createSizedLabel(nickname, 20, Size(cardSize.width * 0.8f, cardSize.height * 0.8f),
                                               engine::TextHAlignment::CENTER, engine::TextVAlignment::CENTER)) {
        name->setName("nickname");
        name->setColor(ink);
        name->setPosition(cardSize.width / 2, cardSize.height / 2);
        card->addChild(name);
    }
    engine::Node* cross = createSprite("block2_delete.png");
    // An image that is missing or has no width is replaced by an empty node of the same 20 units,
    // so the button keeps a tappable area and the scale below never divides by zero. An image 40
    // wide gets a scale of 0.5.
    if (!cross || cross->getContentSize().width <= 0) {
        cross = engine::Node::create();
        cross->setContentSize(Size(deleteWidth, deleteWidth));
    } else {
        cross->setScale(deleteWidth / cross->getContentSize().width);
    }
    KDButton* remove = KDButton::createAnchored(cross, Vec2::ANCHOR_MIDDLE);
    remove->setName("unblock");
    // The centre lies at (155, 138) on the 170 by 150 card, so a button 20 wide ends 5 units
    // before the right edge.
    remove->setPosition(cardSize.width - 10 - 5, cardSize.height - 10 - 2);
    remove->tapCallback = [this, token, nickname](KDButton*) { confirmUnblock(token, nickname); };
    card->addChild(remove);

    KDButton* button = KDButton::createAnchored(card, Vec2::ANCHOR_MIDDLE);
    button->setName("blocked:" + nickname);
    button->pressScale = 1.0f;
    addItem(button);
}

// The nickname is not used; the question is the same for each card.
void SettingSelectorBlockedUsers::confirmUnblock(const std::string& token, const std::string&) {
    const std::vector<KDMenuItem> items{KDMenuItem{translate("Yes"), engine::Color3B(255, 0, 0), YES_TAG, nullptr},
                                        KDMenuItem{translate("No"), ink, NO_TAG, nullptr}};
    // The answer captures the token by value and not the selector, because the reload at its end
    // replaces the page this selector belongs to.
    KDDialogBox* question = KDDialogBox::createMenu(
        getContentLayer(), this, "", translate("Are you sure?"), items,
        [token](engine::Ref* sender) {
            auto* item = dynamic_cast<engine::MenuItem*>(sender);
            // The tag is read before the dialog and its menu are closed. A sender that is no menu
            // item gives 0, which counts as No.
            const int tag = item ? item->getTag() : 0;
            KDDialogBox::closeTopmost();
            if (tag != YES_TAG) return;
            if (KDUserBlockReportManager* blocked = blockedUsers()) blocked->unblockUser(token);
            if (KDBaseScene* running = KDBaseScene::getRunningScene()) running->reloadScene();
        },
        1, Size::ZERO);
    if (question && question->messageLabel) question->messageLabel->setName("question");   // for window scripts
}
