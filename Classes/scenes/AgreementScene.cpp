/*
 * Lays out one scrolling column from top to bottom: initWithDocuments carries a running y that
 * starts at 0 and falls with what is added, then turns it into the scroll range. The mode is read
 * once at that point and decides which controls exist, so the check box, its icon and the language
 * button stay null in reading mode. Construction, scrolling and relayout all end in
 * updateScrollArrows, which derives the arrows from the container's position. The paths that
 * change the scene themselves clear the dialog's onClose first, so that no second scene is popped.
 * The static paragraph functions work on their arguments alone, without an instance.
 */
#include "scenes/AgreementScene.h"

#include "engine/2d/Label.h"
#include "engine/2d/LayerColor.h"
#include "engine/2d/MenuItem.h"
#include "engine/2d/Scene.h"
#include "engine/2d/Sprite.h"
#include "engine/actions/DelayTime.h"
#include "engine/actions/FadeTo.h"
#include "engine/actions/RepeatForever.h"
#include "engine/actions/Sequence.h"
#include "engine/base/Director.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListenerKeyboard.h"
#include "engine/platform/UserDefault.h"
#include "foundation/I18N.h"
#include "foundation/Settings.h"
#include "scenes/KDApplicationQuit.h"
#include "scenes/KDLinkConfirmDialog.h"
#include "scenes/KDTextDocument.h"
#include "scenes/WelcomeStartScene.h"
#include "ui/KDButton.h"
#include "ui/KDDialogBox.h"
#include "ui/KDLabelFactory.h"
#include "ui/KDMenu.h"
#include "ui/KDScrollingLayer.h"
#include "ui/KDSoundEffects.h"
#include "ui/KDSpriteUtils.h"

using engine::Size;
using engine::Vec2;

namespace {

const char agreementKey[] = "agreement";
// isAgreed only asks for a non-empty string, so "1" and "2" count alike; an empty value here would
// bring the terms back at the next start.
const char agreedValue[] = "2";
const engine::Color3B textColor(30, 40, 34);
const engine::Color4B textColor4(30, 40, 34, 255);
const char boxClearFrame[] = "ic_check_box_outline_blank_white_24dp.png";
const char boxTickedFrame[] = "ic_check_box_white_24dp.png";
constexpr float panelInset = 30.0f;
constexpr float sectionFontSize = 18.0f;
constexpr float checkBoxWidth = 27.0f;   // 1.5 x the font size
constexpr float rowHeight = 54.0f;
constexpr float buttonPressScale = 1.05f;
constexpr int arrowZOrder = 1000;
constexpr float arrowWidth = 10.0f;
// Where updateScrollArrows puts the lower or upper arrow while it is hidden, well off the screen.
const Vec2 parked(-1000.0f, -1000.0f);

}  // namespace

engine::Scene* AgreementScene::createScene(const std::string& title, const std::vector<std::string>& documents) {
    engine::Scene* scene = engine::Scene::create();
    auto* layer = new AgreementScene();
    if (!layer->initWithDocuments(title, documents)) {
        // Not yet autoreleased and without a parent, so it is deleted directly; the caller still
        // gets a usable, empty scene.
        delete layer;
        return scene;
    }
    // Hands the creator's reference to the autorelease pool; from addChild on the scene keeps the
    // layer alive.
    layer->autorelease();
    scene->addChild(layer);
    return scene;
}

bool AgreementScene::isAgreed() {
    if (Settings::getInstance()->isPartnerEdition()) return true;
    engine::UserDefault* defaults = engine::UserDefault::getInstance();
    std::string agreement = defaults->getStringForKey(agreementKey);
    // The local copy still holds "true", so the call that rewrites the stored value already
    // returns true.
    if (agreement == "true") defaults->setStringForKey(agreementKey, "1");
    return !agreement.empty();
}

engine::Scene* AgreementScene::createFirstScene() {
    if (isAgreed()) return WelcomeStartScene::createScene();
    return createScene("", {"tos", "privacy"});
}

AgreementScene::~AgreementScene() {
    // The listener's lambda captures this object, so it must not outlive it. The pointer is null
    // when building stopped before the listener was made.
    if (keyboardListener) getEventDispatcher()->removeEventListener(keyboardListener);
    // The screen is going anyway: closing its dialog now must not pop another scene.
    if (primaryDialog) primaryDialog->onClose = nullptr;
}

// Builds the dialog, fills the scroll container downward and sets the scroll range last, because
// it needs the final y. A true result does not promise a complete screen: without a dialog there
// is no scroll layer, menu or listener, which is why later methods test these pointers.
bool AgreementScene::initWithDocuments(const std::string& newTitle, const std::vector<std::string>& newDocuments) {
    if (!KDBaseScene::initWithSize(Size::ZERO)) return false;
    title = newTitle;
    documents = newDocuments;
    // Decided once for each screen; agreeing does not change an existing one, while a reload
    // builds a new screen that reads the stored value again.
    agreementMode = !isAgreed();

    const Size& frameSize = frameLayer->getContentSize();
    KDDialogBox* dialog =
        KDDialogBox::create(frameLayer, this, Size(frameSize.width - panelInset, frameSize.height - panelInset), title,
                            "", 21.6f, 18, 16);
    if (dialog == nullptr) return true;
    dialog->modal = true;
    dialog->swallowTouches = true;
    primaryDialog = dialog;

    const Size area = dialog->content->getContentSize();
    const float w = area.width;
    scrollLayer = KDScrollingLayer::create(w, area.height);
    dialog->content->addChild(scrollLayer);
    engine::Node* container = scrollLayer->container;
    float y = 0;

    if (agreementMode) {
        languageMenuButton = KDButton::createRoundedButton(Size(180, 36), "language.png", 18, translate("Language"),
                                                           engine::Color3B::WHITE, textColor);
        if (engine::Sprite* globe = createSprite("ic_language_white_36dp.png")) {
            globe->setColor(textColor);
            globe->setScale(sectionFontSize / globe->getContentSize().width);
            engine::Node* face = languageMenuButton->getContent();
            // The button's face may be scaled itself, so the globe's scale and offset are divided
            // by s to come out at 18 as shown. With a picture 36 wide and s = 0.5 the scale
            // becomes 18 / 36 / 0.5 = 1, and 36 x 0.5 shows as 18. A scale of 0 is replaced by 1
            // to avoid dividing by zero.
            const float s = face->getScaleX() > 0 ? face->getScaleX() : 1.0f;
            globe->setScale(globe->getScale() / s);
            globe->setPosition(0, sectionFontSize / s);
            face->addChild(globe);
        }
        languageMenuButton->setPosition(w / 2, -18);
        languageMenuButton->exclusive = true;
        languageMenuButton->tapCallback = [this](KDButton*) { showLanguageMenu(); };
        container->addChild(languageMenuButton);

        // The button takes up 36 from the top, and a gap of one font size follows: 36 + 18 = 54.
        y = -54;
        addTextParagraph(translate("By tapping \"Agree\", you agree to Notes below."), scrollLayer, y, sectionFontSize);
        y -= sectionFontSize;
    }

    for (const std::string& name : documents) loadDocument(name, scrollLayer, y, frameLayer);

    std::vector<KDMenuItem> items;
    if (agreementMode) {
        items.push_back({translate("Disagree"), textColor, DISAGREE_TAG});
        items.push_back({translate("Agree"), textColor, AGREE_TAG});
    } else {
        items.push_back({translate("Close"), textColor, CLOSE_TAG});
        // Forgets the dialog before popping, because the destructor writes to
        // primaryDialog->onClose and must not reach a dialog that has already closed.
        dialog->onClose = [this, dialog] {
            if (primaryDialog == dialog) primaryDialog = nullptr;
            engine::Director::getInstance()->popScene();
        };
        dialog->setCloseButton(30);
    }
    menu = KDMenu::create(
        items, [this](engine::Ref* sender) { onMenuItem(sender); }, static_cast<int>(items.size()), Size(160, 40),
        engine::TextHAlignment::CENTER, 20, 160);

    if (agreementMode) {
        // Matches adultConfirmed, which starts as false; onCheckBoxTapped keeps the two in step
        // afterwards.
        if (menu) menu->setEnabled(false);
        engine::Node* row = engine::Node::create();
        row->setContentSize(Size(w, rowHeight));
        checkBoxIcon = createSprite(boxClearFrame);
        if (checkBoxIcon) {
            // The box is 27 wide and so spans 31.5 - 13.5 = 18 to 31.5 + 13.5 = 45; the label
            // starts another 13.5 to the right, at 58.5.
            checkBoxIcon->setPosition(31.5f, rowHeight / 2);
            row->addChild(checkBoxIcon);
            showCheckBoxIcon();
        }
        if (engine::Label* label = createSizedLabel(translate("I am an adult in my country of residence."),
                                                    static_cast<int>(sectionFontSize), Size::ZERO)) {
            label->setTextColor(textColor4);
            label->setAnchorPoint(Vec2::ANCHOR_MIDDLE_LEFT);
            label->setPosition(58.5f, rowHeight / 2);
            row->addChild(label);
        }
        checkBox = KDButton::createAnchored(row, Vec2::ANCHOR_MIDDLE);
        checkBox->pressScale = buttonPressScale;
        checkBox->setName("adultCheckBox");
        // The button is anchored in its middle, so it goes half a row below y to make its upper
        // edge meet the running top.
        checkBox->setPosition(w / 2, y - rowHeight / 2);
        checkBox->tapCallback = [this](KDButton*) {
            // The row moves with the scrolled content, so a drag that begins on it must not toggle
            // the box.
            if (scrollLayer->isScrolling()) return;
            onCheckBoxTapped();
        };
        container->addChild(checkBox);
        // The row's 54 and a gap of 18: y falls by 72.
        y -= rowHeight + sectionFontSize;

        addTextParagraph(translate("If you have read and agree with the above-mentioned EULA and Privacy Policy, "
                                   "please choose \"Agree\"."),
                         scrollLayer, y, sectionFontSize);
        y -= sectionFontSize;
    }

    if (menu) {
        // With the flag on, the position would stand for the menu's lower left corner and the
        // anchor set next would not count.
        menu->setIgnoreAnchorPointForPosition(false);
        menu->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
        menu->setPosition(w / 2, y - 54);
        container->addChild(menu);
    }
    // The height is the distance from 0 down to 54 below the menu's middle. With y = -1000 the
    // menu is centred at -1054 and the height is 108 + 1000 = 1108.
    scrollLayer->contentBounds = engine::Rect(0, 0, 0, 108 - y);

    scrollLayer->delegate = this;
    addScrollArrows();
    // Needs the arrows just added, since it finds them by tag; without this call none would show
    // before the first scroll or relayout.
    updateScrollArrows();

    keyboardListener = engine::EventListenerKeyboard::create();
    keyboardListener->onKeyPressed = [this](engine::EventKeyboard::KeyCode key, engine::Event*) {
        KDMenu::scrollForKey(scrollLayer, key);
    };
    getEventDispatcher()->addEventListenerWithSceneGraphPriority(keyboardListener, this);
    return true;
}

const char* AgreementScene::getSceneName() const { return "AgreementScene"; }

engine::Color4B AgreementScene::getFrameColor() const { return engine::Color4B(237, 232, 219, 255); }

void AgreementScene::showCheckBoxIcon() {
    if (!checkBoxIcon) return;
    checkBoxIcon->setSpriteFrame(adultConfirmed ? boxTickedFrame : boxClearFrame);
    checkBoxIcon->setColor(textColor);
    // The scale depends on the width of the frame now shown, so it is set after the frame changes:
    // a frame 24 wide gets 27 / 24 = 1.125.
    checkBoxIcon->setScale(checkBoxWidth / checkBoxIcon->getContentSize().width);
}

// Flag, picture and menu change together here; clearing the box disables the menu again.
void AgreementScene::onCheckBoxTapped() {
    adultConfirmed = !adultConfirmed;
    showCheckBoxIcon();
    if (menu) menu->setEnabled(adultConfirmed);
}

void AgreementScene::onMenuItem(engine::Ref* sender) {
    playEffect("se/put.m4a");
    auto* item = dynamic_cast<engine::MenuItem*>(sender);
    if (item == nullptr) return;
    // Each case below leaves the screen by its own means, and onClose would pop a scene on top of
    // that.
    if (primaryDialog) primaryDialog->onClose = nullptr;
    engine::Director* director = engine::Director::getInstance();
    switch (item->getTag()) {
    case CLOSE_TAG:
        director->popScene();
        break;
    case AGREE_TAG:
        // Stored before the start screen is created, so that isAgreed already answers true for
        // whatever runs from there on.
        engine::UserDefault::getInstance()->setStringForKey(agreementKey, agreedValue);
        director->replaceScene(WelcomeStartScene::createScene());
        break;
    // DISAGREE_TAG arrives here, as would any menu tag without a case of its own.
    default:
        quitApplication();
        break;
    }
}

// Replaces the screen by a new one with the same title and documents. The tick and the scroll
// position are not carried over.
void AgreementScene::reloadScene() {
    if (primaryDialog) primaryDialog->onClose = nullptr;
    engine::Director::getInstance()->replaceScene(createScene(title, documents));
}

// Adapts the panel, the visible area and the arrows to the new size. The paragraphs are not
// wrapped again and keep the width they were built for.
void AgreementScene::relayout() {
    layoutForDesignSize();
    if (primaryDialog == nullptr || scrollLayer == nullptr) return;
    const Size& frameSize = frameLayer->getContentSize();
    primaryDialog->layoutPanel(Size(frameSize.width - panelInset, frameSize.height - panelInset));
    const Size& area = primaryDialog->content->getContentSize();
    scrollLayer->setContentSize(area);
    // Puts the container's origin at the layer's upper edge, which is the position scrolled to the
    // top, so a relayout also returns to the beginning.
    scrollLayer->container->setPosition(0, area.height);
    updateScrollArrows();
}

void AgreementScene::onScrollingLayerScrolled(KDScrollingLayer*) { updateScrollArrows(); }

void AgreementScene::addScrollArrows() {
    const std::function<void(KDButton*)> onArrow = KDMenu::arrowTapHandler(scrollLayer);
    for (int i = 0; i < 4; ++i) {
        engine::Node* face = createSprite("program_icon_arrow.png");
        if (face) {
            face->setScale(arrowWidth / face->getContentSize().width);
        } else {
            // Without the picture an empty node of the same width still gives the button a face,
            // so tags and taps keep working.
            face = engine::Node::create();
            face->setContentSize(Size(arrowWidth, arrowWidth));
        }
        face->setLocalZOrder(arrowZOrder);
        face->setRotation(static_cast<float>(i) * 90.0f);
        // One blink lasts 2 seconds: 0.2 fading out, 0.8 gone, 0.2 fading in and 0.8 shown.
        face->runAction(engine::RepeatForever::create(engine::Sequence::create(
            engine::FadeTo::create(0.2f, 0), engine::DelayTime::create(0.8f), engine::FadeTo::create(0.2f, 255),
            engine::DelayTime::create(0.8f))));
        KDButton* arrow = KDButton::createAnchored(face, Vec2::ANCHOR_MIDDLE);
        arrow->setVisible(false);
        // updateScrollArrows finds the arrows by these tags alone, so KDMenu's four values must
        // stay consecutive and in step with the quarter turns above.
        arrow->setTag(KDMenu::ARROW_HIDDEN_1 + i);
        arrow->tapCallback = onArrow;
        addChild(arrow);
    }
}

void AgreementScene::updateScrollArrows() {
    for (int tag = KDMenu::ARROW_HIDDEN_1; tag <= KDMenu::ARROW_UP; ++tag) {
        if (engine::Node* arrow = getChildByTag(tag)) arrow->setVisible(false);
    }
    if (scrollLayer == nullptr) return;
    const float s = scrollLayer->container->getScale();
    // The container's y grows as the content moves up. With a view 600 high, content 1108 high,
    // origin 0 and scale 1, it runs from 600 at the top to 1108 at the end. At 800 both tests
    // hold, 800 < 1108 and 600 < 800, so both arrows show; at 600 only the lower one does.
    const float y = scrollLayer->container->getPositionY();
    const engine::Rect& bounds = scrollLayer->contentBounds;
    const Size& size = getContentSize();
    if (engine::Node* down = getChildByTag(KDMenu::ARROW_DOWN)) {
        const bool moreBelow = y < bounds.size.height * s - bounds.origin.y * s;
        down->setVisible(moreBelow);
        down->setPosition(moreBelow ? Vec2(size.width / 2, 9) : parked);
    }
    if (engine::Node* up = getChildByTag(KDMenu::ARROW_UP)) {
        const bool moreAbove = scrollLayer->getContentSize().height - bounds.origin.y * s < y;
        up->setVisible(moreAbove);
        up->setPosition(moreAbove ? Vec2(size.width / 2, size.height - 8) : parked);
    }
}

void AgreementScene::addTextParagraph(const std::string& text, KDScrollingLayer* scrollLayer, float& y,
                                      float fontSize) {
    engine::Label* label = createSizedLabel(text, static_cast<int>(fontSize), Size::ZERO,
                                            engine::TextHAlignment::LEFT, engine::TextVAlignment::TOP);
    if (label == nullptr) return;
    const float width = scrollLayer->getContentSize().width;
    const float scale = label->getScale() > 0 ? label->getScale() : 1.0f;
    // Line width is measured before the label's own scale: in a layer 400 wide, a label scaled by
    // 0.5 wraps at 800 and shows 400 wide.
    label->setMaxLineWidth(width / scale);
    if (label->getLabelType() == engine::Label::LabelType::SYSTEM_FONT) label->setWidth(width / scale);
    label->setTextColor(textColor4);
    label->setAnchorPoint(Vec2(0, 1));
    label->setPosition(0, y);
    scrollLayer->container->addChild(label);
    // Measured after wrapping, which decides the height, and multiplied by the scale: 200 x 0.5
    // lowers y by 100. The anchor at the top left makes y the label's upper edge.
    y -= label->getContentSize().height * label->getScale();
}

void AgreementScene::addLinkParagraph(const std::string& visibleText, const std::string& url,
                                      KDScrollingLayer* scrollLayer, float& y, engine::Node* dialogParent,
                                      float fontSize) {
    KDButton* link = createLinkButton(visibleText, url, scrollLayer, dialogParent, fontSize, false);
    if (link == nullptr) return;
    const Size size = link->getContentSize();
    // The position is the button's middle, so half its size is added to the indent. Font size 16
    // and a link of 200 x 20 give x = 32 + 100 = 132 and a middle 10 below y.
    link->setPosition(2 * fontSize + size.width / 2, y - size.height / 2);
    scrollLayer->container->addChild(link);
    y -= size.height;
}

// Adds the paragraphs in order, each starting at the y the one before left. A paragraph with
// neither link nor text adds nothing and leaves no gap.
void AgreementScene::loadDocument(const std::string& name, KDScrollingLayer* scrollLayer, float& y,
                                  engine::Node* dialogParent) {
    for (const KDTextDocument::Paragraph& paragraph : KDTextDocument::load(name)) {
        if (!paragraph.link.empty()) {
            addLinkParagraph(paragraph.text.empty() ? paragraph.link : paragraph.text, paragraph.link, scrollLayer, y,
                             dialogParent, paragraph.fontSize);
        } else if (!paragraph.text.empty()) {
            addTextParagraph(paragraph.text, scrollLayer, y, paragraph.fontSize);
        }
    }
}
