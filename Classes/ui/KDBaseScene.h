// KDBaseScene: the base of every screen. A screen is a layer that its class's createScene puts into a new
// engine scene after the scene's default camera; getRunningScene finds the screen in front. It gives every
// screen the same frame: a background layer over the whole window, a frame layer at most 800 points wide
// centred in it (dialogs and corner buttons live there) and a content layer in the frame for the screen's
// own content; the layout operations fit them to the window on resize and on every return to the front.
// It handles the back key and its button, a hidden 16-tap unlock gesture, the standard corner buttons and
// status panel, a highlight overlay, one-shot scene captures and speech bubbles, and drains the model
// objects' autorelease set once per frame. Through KDDialogHelper it shows one dialog, one alert and one
// busy box at a time on its frame. Owned by the engine scene that holds it; main thread only (workers use
// reloadSceneOnMainThread).
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/2d/Layer.h"
#include "engine/base/Color3B.h"
#include "engine/base/Color4B.h"
#include "ui/KDDialogHelper.h"

namespace engine {
class DrawNode;
class Event;
class EventListenerCustom;
class EventListenerKeyboard;
class EventListenerTouchOneByOne;
class LayerColor;
class RenderTexture;
class Scene;
class Touch;
}  // namespace engine
class KDButton;
class KDStatusPanel;

class KDBaseScene : public engine::Layer, public KDDialogHelper {
public:
    using CaptureCallback = std::function<void(engine::RenderTexture*)>;
    // What the application does first when the window changes size, given the new frame size in pixels:
    // it fits the design resolution to the window's new proportions and forgets per-user scroll positions.
    using WindowResizedHook = std::function<void(float frameWidth, float frameHeight)>;

    static constexpr float DESIGN_WIDTH = 800.0f;
    static constexpr float DESIGN_HEIGHT = 431.0f;
    // A corner button is hidden by moving it down to this y.
    static constexpr float HIDDEN_Y = -1000.0f;

    // The screen of the director's running scene: its child after the default camera, when that is a
    // KDBaseScene; null otherwise.
    static KDBaseScene* getRunningScene();
    static void setWindowResizedHook(WindowResizedHook hook);
    // The window's extent in design points; 800 x 431 without a view.
    static engine::Size getWindowSize();

    ~KDBaseScene() override;

    bool init() override;
    // A zero size gives the content layer the frame's size.
    virtual bool initWithSize(const engine::Size& size);
    void onEnter() override;
    void update(float dt) override;

    engine::Node* getContentLayer() override;
    engine::Node* getFrameLayer() override;

    virtual const char* getSceneName() const;
    virtual std::string getSceneTitle() const;
    // Gives the window the scene's title when it shows another one (on every entry; screens whose title
    // changes call it again).
    void showSceneTitle();
    virtual void reloadScene();
    // Goes back after a change that the screen cannot show as it is (nothing in the base).
    virtual void goBack();
    // Tells the user that a handed-in content waits (for example until a user is chosen).
    virtual void showHint();
    // The parental-control settings changed while this screen was in front.
    virtual void onParentalControlChanged();
    virtual void relayout();
    virtual void layoutForDesignSize();
    virtual void layoutForWindowSize();
    // The content as wide as the frame (at most 800) and as high as the window.
    virtual void layoutForFittedSize();
    // Fits the layers to the window with a content area of `contentSize` and puts the corner buttons back
    // at the window's edges.
    virtual void layoutForSize(const engine::Size& contentSize);
    virtual void onUnlock();
    virtual engine::LayerColor* createBackgroundLayer();
    virtual engine::LayerColor* createFrameLayer();
    virtual engine::LayerColor* createContentLayer();
    // The colour of the background layer that covers the window; the frame colour unless a screen says.
    virtual engine::Color4B getWindowColor() const;
    virtual engine::Color4B getFrameColor() const;
    virtual engine::Color4B getContentColor() const;
    virtual engine::Color3B getTextColor() const;

    // Moves a frame-layer node left or right by the frame's offset in the window, towards the nearer
    // window edge; returns the distance moved (0 when the frame fills the window's width).
    float snapToWindowEdge(engine::Node* node);
    // Keeps a non-empty `onBack` for the release of Escape (replacing any earlier one); puts `button`, or
    // the standard back button when null, at the bottom left. Its tap sends the Escape release, so an open
    // dialog with a close button takes it first; another open dialog of the screen is closed by it in
    // place of `onBack`.
    bool addBackButton(const std::function<void()>& onBack, KDButton* button = nullptr);
    KDButton* getBackButton();
    bool onUnlockTouch(engine::Touch* touch, engine::Event* event);
    void reloadSceneOnMainThread();
    // Shows the cloud button or the cloud-off button by the settings' useCloud, when both exist.
    void updateNetworkButtons();
    // Retains `scene` (releasing the former one): it replaces this screen when it closes.
    void setNextScene(engine::Scene* scene);

    // The shared settings dialogs of the welcome and settings screens and their corner buttons.
    // False when this build ships without a server: then no cloud button is added.
    bool addNetworkButtons();
    void showNetworkSettings();
    bool addSettingsButton();
    void showTuningDialog();
    void showVolumeDialog();
    bool addLanguageButton();
    void showLanguageMenu();
    void showFontMenu();

    // Corner buttons. Hidden ones sit at y -1000; shown ones at their base position.
    bool createRunButtons();
    void setRunning(bool running);
    bool createHintButton();
    void setHintButtonVisible(bool visible);
    KDButton* getLikeButton();
    void setLiked(bool liked);
    bool createScrapAndBuildButtons();
    // Shows or hides both; the build button shows only while buildButtonAllowed.
    void setScrapAndBuildButtonsVisible(bool visible);
    static KDButton* createSmallIconButton(const std::string& imageName, const std::string& caption,
                                           const engine::Color3B& captionColor);
    bool createScreenRecordButtons();
    void setScreenRecording(bool recording);
    // The status panel in the top-left corner; the others build it with the default icon when missing.
    bool createStatusPanel(const std::string& iconName);
    void setStatusName(const std::string& text);
    void setStatusCount(int32_t count);
    void setStatusText(const std::string& text);

    // A hidden layer that dims the frame; what is drawn in white into highlightDrawing lights up.
    bool createHighlightOverlay();
    // Draws the scene into a render texture and hands it to `callback` once, after the frame has been
    // drawn. Dropped while an earlier capture is pending.
    void captureScene(const CaptureCallback& callback);
    // A balloon named "speech" with the text on `parent` for 5 s, then faded out and removed; null when
    // no balloon can be made.
    engine::Node* showSpeechBubble(engine::Node* parent, const std::string& text);

    engine::LayerColor* backgroundLayer = nullptr;
    engine::LayerColor* frameLayer = nullptr;
    engine::LayerColor* contentLayer = nullptr;
    KDStatusPanel* statusPanel = nullptr;
    engine::LayerColor* highlightDimLayer = nullptr;
    engine::DrawNode* highlightDrawing = nullptr;
    std::vector<int32_t> unlockTaps;
    KDButton* backButton = nullptr;
    // Slots that screens may fill; the layout keeps their buttons in their corners.
    KDButton* topRightButton = nullptr;
    KDButton* playButton = nullptr;
    KDButton* stopButton = nullptr;
    KDButton* stepButton = nullptr;
    KDButton* secondPlayButton = nullptr;
    KDButton* scrapButton = nullptr;
    KDButton* buildButton = nullptr;
    bool buildButtonAllowed = true;   // false while there is nothing the build button could restore
    KDButton* hintButton = nullptr;
    KDButton* firstHideableTopRightButton = nullptr;
    KDButton* secondHideableTopRightButton = nullptr;
    KDButton* likeButton = nullptr;
    KDButton* recordStartButton = nullptr;
    KDButton* recordStopButton = nullptr;
    KDButton* languageButton = nullptr;
    KDButton* cloudButton = nullptr;
    KDButton* cloudOffButton = nullptr;
    KDButton* settingsButton = nullptr;
    KDButton* topLeftButton = nullptr;
    KDButton* bottomRightButton = nullptr;
    std::function<void()> backCallback;
    engine::Scene* nextScene = nullptr;  // retained
    bool screenRecording = false;
    int64_t unlockStartTime = 0;
    bool unlockEnabled = false;
    engine::EventListenerTouchOneByOne* unlockListener = nullptr;   // retained
    engine::EventListenerKeyboard* backKeyListener = nullptr;       // retained
    engine::EventListenerCustom* windowResizedListener = nullptr;   // retained
    CaptureCallback captureCallback;
    int32_t enterCount = 0;

protected:
    KDBaseScene();
    // Initialises a screen just made with new and puts it into a new engine scene (autoreleased);
    // null when the screen fails to initialise (it is then deleted).
    static engine::Scene* wrapInScene(KDBaseScene* newScreen);

private:
    static void onWindowResized();
    void loadSpriteSheetForResourceScale();
    // Stores a new corner button in `field` and puts it on the frame layer at `position`, snapped when
    // asked, recording its base position.
    void placeCornerButton(KDButton*& field, KDButton* button, const engine::Vec2& position, bool snap, int zOrder);
    void showCornerButton(KDButton* button, bool shown);
    engine::Vec2 topRightButtonPosition() const;
    // Below the hint button, else below the like button, else in the corner.
    engine::Vec2 recordButtonPosition() const;
    void layoutCornerButtons();

    const uint64_t serial;
};
