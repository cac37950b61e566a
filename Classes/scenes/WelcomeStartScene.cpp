/*
 * Builds the start screen, then waits for one of two kinds of input. init lets the base class make
 * the frame, fills contentLayer and only then sets ready, the flag that lets a touch replace the
 * scene. A mascot tap takes another path: the button's callback runs onMascotTapped, which shows
 * the speech and passes the position on to addHiddenTap, where eight taps are compared with the
 * two hidden sequences. A mascot's position is the shared key of its tag, its text and the
 * sequences.
 */
#include "scenes/WelcomeStartScene.h"

#include <algorithm>
#include <string>

#include "engine/2d/Label.h"
#include "engine/2d/LayerColor.h"
#include "engine/2d/Scene.h"
#include "engine/2d/Sprite.h"
#include "engine/2d/TransitionFade.h"
#include "engine/base/Director.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListenerKeyboard.h"
#include "engine/events/EventListenerTouchOneByOne.h"
#include "engine/platform/UserDefault.h"
#include "foundation/I18N.h"
#include "foundation/KDTimeUtils.h"
#include "scenes/KDApplicationQuit.h"
#include "scenes/SettingSceneDevelop.h"
#include "scenes/WelcomeExistingPlayerScene.h"
#include "scenes/WelcomeNewPlayerScene.h"
#include "services/KDUser.h"
#include "ui/KDButton.h"
#include "ui/KDLabelFactory.h"
#include "ui/KDScaleFactors.h"
#include "ui/KDSpriteUtils.h"
#include "ui/KDTouchOwner.h"

using engine::Size;
using engine::Vec2;

namespace {

// colour becomes part of the image's file name and of the node names, so a new value needs an
// image to match; speech goes through translate when the mascot is tapped.
struct Mascot {
    const char* colour;
    const char* speech;
};

// The order is the order on screen from left to right. GREEN_MASCOT_TAG relies on green staying at
// index 3, and both hidden sequences are written in these indices, so reordering the rows changes
// all three.
const Mascot mascots[WelcomeStartScene::MASCOT_COUNT] = {
    {"gray", "I'm Gray Kuvo. I like quiet puzzles."},
    {"black", "I'm Black Kuvo. Let's build something amazing!"},
    {"orange", "I'm Orange Kuvo. Music makes me dance!"},
    {"green", "I'm Green Kuvo. Touch the screen to begin!"},
    {"pink", "I'm Pink Kuvo. I love drawing pictures."},
    {"blue", "I'm Blue Kuvo. Let's make a game together!"},
    {"purple", "I'm Purple Kuvo. I make up stories."},
};

constexpr float mascotSize = 80.0f;
// Used twice in addMascots: to move the row in from the edge, and to take the same amount off each
// button's x.
constexpr float bubbleMargin = 12.0f;
constexpr float fadeSeconds = 1.0f;
const engine::Color3B welcomeGreen(2, 185, 135);

}  // namespace

// By colour: purple, gray, blue, black, pink, orange, then green twice.
const std::array<int, WelcomeStartScene::HIDDEN_TAPS> WelcomeStartScene::hiddenTuningSequence = {6, 0, 5, 1, 4, 2, 3, 3};
// By colour: gray twice, purple twice, black, blue, orange, pink. The first tap already differs
// from the tuning sequence, so eight taps can match only one of the two.
const std::array<int, WelcomeStartScene::HIDDEN_TAPS> WelcomeStartScene::hiddenDeveloperSequence = {0, 0, 6, 6, 1, 5, 2, 4};

WelcomeStartScene::WelcomeStartScene() = default;

engine::Scene* WelcomeStartScene::createScene() { return wrapInScene(new WelcomeStartScene()); }

// Both pointers are still null when init failed in initWithSize, hence the checks.
WelcomeStartScene::~WelcomeStartScene() {
    engine::EventDispatcher* dispatcher = getEventDispatcher();
    if (touchListener) dispatcher->removeEventListener(touchListener);
    if (keyboardListener) dispatcher->removeEventListener(keyboardListener);
}

bool WelcomeStartScene::init() {
    tapCount = 0;
    hiddenTapStart = 0;
    if (!initWithSize(Size(DESIGN_WIDTH, DESIGN_HEIGHT))) return false;
    engine::EventDispatcher* dispatcher = getEventDispatcher();
    touchListener = engine::EventListenerTouchOneByOne::create();
    touchListener->onTouchBegan = [this](engine::Touch* touch, engine::Event* event) {
        return onTouchBegan(touch, event);
    };
    // The listener is registered before the content exists; until ready is set, onTouchBegan turns
    // every touch down.
    dispatcher->addEventListenerWithSceneGraphPriority(touchListener, this);

    const Size& area = contentLayer->getContentSize();
    if (engine::Sprite* logo = createLogoSprite()) {
        logo->setAnchorPoint(Vec2::ANCHOR_MIDDLE_TOP);
        logo->setColor(engine::Color3B::WHITE);
        // Cancels the resource scale: at a factor of 2 the logo is drawn at 0.5 of its size.
        logo->setScale(1.0f / KDScaleFactors::resourceScaleFactor());
        logo->setPosition(area.width * 0.5f, area.height - 20);
        logo->setName("logo");
        contentLayer->addChild(logo);
    }
    if (engine::Label* prompt = createSizedLabel(translate("Touch the screen to start!"), 30, Size::ZERO)) {
        prompt->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
        prompt->setPosition(area.width * 0.5f, area.height * 0.5f);
        prompt->setName("prompt");
        contentLayer->addChild(prompt);
    }

    addLanguageButton();
    addNetworkButtons();
    engine::UserDefault* defaults = engine::UserDefault::getInstance();
    // A key that was not stored reads as 0, so the settings button appears only once one of the
    // two factors has been saved with a positive value.
    if (defaults->getFloatForKey("fontScaleFactor", 0.0f) > 0.0f ||
        defaults->getFloatForKey("resourceScaleFactor", 0.0f) > 0.0f) {
        addSettingsButton();
    }
    addMascots();
    // From here on a touch may leave the screen, so the content has to be complete by this line.
    ready = true;
    addVersionLabel();

    keyboardListener = engine::EventListenerKeyboard::create();
    keyboardListener->onKeyReleased = [](engine::EventKeyboard::KeyCode key, engine::Event*) {
        if (key == engine::EventKeyboard::KeyCode::KEY_ESCAPE) quitApplication();
    };
    dispatcher->addEventListenerWithSceneGraphPriority(keyboardListener, this);
    return true;
}

// Spreads the buttons evenly with one spacing free at either end. With a content width of 800,
// spacing is 100 and the centres lie at 100 to 700; since the row itself starts at 12, the first
// button's x inside it is 88.
void WelcomeStartScene::addMascots() {
    const Size area = contentLayer->getContentSize();
    const float spacing = area.width / (MASCOT_COUNT + 1);
    const float resourceScale = KDScaleFactors::resourceScaleFactor();
    mascotRow = engine::Node::create();
    mascotRow->setContentSize(Size(area.width - 2 * bubbleMargin, area.height));
    mascotRow->setPosition(bubbleMargin, 0);
    contentLayer->addChild(mascotRow);
    for (int i = 0; i < MASCOT_COUNT; ++i) {
        engine::Node* node = engine::Node::create();
        node->setContentSize(Size(mascotSize, mascotSize));
        if (engine::Sprite* disc = createSprite("kuvo_button_white.png")) {
            disc->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
            // The disc is fitted by its own width, so it comes out 80 across whatever the image's
            // size; the figure below is scaled by the resource factor instead.
            disc->setScale(mascotSize / disc->getContentSize().width);
            disc->setPosition(mascotSize / 2, mascotSize / 2);
            node->addChild(disc);
        }
        if (engine::Sprite* figure = createSprite(std::string("mascot_") + mascots[i].colour + ".png")) {
            figure->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
            figure->setScale(1.0f / resourceScale);
            figure->setPosition(mascotSize / 2, mascotSize / 2);
            figure->setName(mascots[i].colour);
            node->addChild(figure);
        }
        KDButton* button = KDButton::createAnchored(node, Vec2::ANCHOR_MIDDLE);
        // getMascot finds the button again by this tag.
        button->setTag(MASCOT_TAG + i);
        button->setName(std::string("mascot_") + mascots[i].colour);   // what window scripts press it by
        button->setPosition(static_cast<float>(i + 1) * spacing - bubbleMargin, 80);
        button->exclusive = true;
        button->tapCallback = [this, i](KDButton*) { onMascotTapped(i); };
        mascotRow->addChild(button);
    }
}

const char* WelcomeStartScene::getSceneName() const { return "WelcomeStartScene"; }

// Turns the touch down while another object owns the touch or the screen is not ready. ready is
// cleared before the next scene is made, so a second touch during the fade cannot start another
// replacement.
bool WelcomeStartScene::onTouchBegan(engine::Touch*, engine::Event*) {
    if ((touchOwner != nullptr && touchOwner != this) || !ready) return false;
    ready = false;
    engine::Scene* next =
        KDUser::hasUsers() ? WelcomeExistingPlayerScene::createScene() : WelcomeNewPlayerScene::createScene();
    engine::Director::getInstance()->replaceScene(engine::TransitionFade::create(fadeSeconds, next, welcomeGreen));
    return true;
}

// Also null before addMascots has made the row, so callers check the result.
KDButton* WelcomeStartScene::getMascot(int position) const {
    if (mascotRow == nullptr || position < 0 || position >= MASCOT_COUNT) return nullptr;
    return dynamic_cast<KDButton*>(mascotRow->getChildByTag(MASCOT_TAG + position));
}

void WelcomeStartScene::onMascotTapped(int position) {
    KDButton* button = getMascot(position);
    // This check also guards the index into mascots below, because getMascot gives null for a
    // position out of range.
    if (button == nullptr) return;
    ++tapCount;
    // tapCount only grows here, so the mascot tapped last lies above the others in the row.
    button->setLocalZOrder(tapCount);
    showSpeechBubble(button, translate(mascots[position].speech));
    // Comes last because the eighth tap may open a dialog or replace the scene.
    addHiddenTap(position);
}

// The time runs from the first tap, in whole seconds: with a first tap at 100, one at 104 still
// counts, while one at 105 clears the list and becomes the first of a new sequence.
void WelcomeStartScene::addHiddenTap(int position) {
    const int64_t now = currentTimeSeconds();
    if (hiddenTapStart == 0 || now - hiddenTapStart > HIDDEN_SECONDS) {
        hiddenTapStart = now;
        hiddenTaps.clear();
    }
    // Eight wrong taps leave the list full, and further taps are not stored until the time has run
    // out.
    if (hiddenTaps.size() < HIDDEN_TAPS) hiddenTaps.push_back(position);
    if (hiddenTaps.size() != HIDDEN_TAPS) return;
    if (std::equal(hiddenTaps.begin(), hiddenTaps.end(), hiddenTuningSequence.begin())) {
        // Without this reset the full list would match again on each further tap within the time,
        // and open the dialog once more.
        hiddenTapStart = 0;
        showTuningDialog();
    } else if (std::equal(hiddenTaps.begin(), hiddenTaps.end(), hiddenDeveloperSequence.begin())) {
        hiddenTapStart = 0;
        engine::Director::getInstance()->replaceScene(SettingSceneDevelop::createScene());
    }
}

// The tag difference is position 3, the green mascot; without a row nothing is shown.
void WelcomeStartScene::showHint() {
    if (engine::Node* green = getMascot(GREEN_MASCOT_TAG - MASCOT_TAG)) {
        showSpeechBubble(green, translate("Once you choose a user on the next page, the content will start!"));
    }
}
