// AgreementScene: the terms documents in one scrolling dialog. Until the terms have been agreed on this
// computer it is the first screen (agreement mode): a language button and an introduction above the
// documents, below them the check box "I am an adult in my country of residence." and a closing sentence,
// at the bottom "Disagree" and "Agree", which answer only while the box is ticked. "Agree" stores the
// engine user default "agreement" = "2" and goes on to the start screen; "Disagree" ends the program; the
// dialog cannot be closed otherwise. Once agreed, the same dialog pushed by another screen shows only the
// documents and "Close" (reading mode), which pops it. Blinking arrows show where more content lies; the
// page and arrow keys scroll. Also the document rendering that the text pages share: text paragraphs,
// link paragraphs and whole documents. Main thread only.
#pragma once
#include <string>
#include <vector>

#include "ui/KDScrollingLayerDelegate.h"
#include "ui/KDBaseScene.h"

namespace engine {
class EventListenerKeyboard;
class Ref;
class Scene;
class Sprite;
}  // namespace engine
class KDButton;
class KDMenu;
class KDScrollingLayer;

class AgreementScene : public KDBaseScene, public KDScrollingLayerDelegate {
public:
    enum MenuTag { CLOSE_TAG = 1211, AGREE_TAG = 1322, DISAGREE_TAG = 1323 };

    // A new engine scene with the screen; the scene stays empty when the screen cannot be built.
    static engine::Scene* createScene(const std::string& title, const std::vector<std::string>& documents);
    // Whether the terms have been agreed on this computer (any stored "agreement"; always in a partner
    // edition). An old stored "true" is kept as "1".
    static bool isAgreed();
    // The application's first screen: this one in agreement mode with "tos" and "privacy" until the terms
    // are agreed, the start screen afterwards.
    static engine::Scene* createFirstScene();

    ~AgreementScene() override;

    bool initWithDocuments(const std::string& title, const std::vector<std::string>& documents);
    const char* getSceneName() const override;
    void reloadScene() override;
    void relayout() override;
    engine::Color4B getFrameColor() const override;
    void onScrollingLayerScrolled(KDScrollingLayer* layer) override;

    void onMenuItem(engine::Ref* sender);
    void onCheckBoxTapped();
    // Four blinking arrows tagged as KDMenu's (1129 to 1132) on the screen itself, outside the dialog;
    // only the lower and the upper one ever show, and a tap on them scrolls a page.
    void addScrollArrows();
    void updateScrollArrows();

    // Document rendering into a scrolling layer's container from the running top `y` (0 at the top,
    // growing negative downward); each lowers y by what it added.
    // A text wrapped at the layer's width, in (30,40,34).
    static void addTextParagraph(const std::string& text, KDScrollingLayer* scrollLayer, float& y, float fontSize);
    // A link indented by twice the font size; its confirmation stands on `dialogParent`.
    static void addLinkParagraph(const std::string& visibleText, const std::string& url,
                                 KDScrollingLayer* scrollLayer, float& y, engine::Node* dialogParent, float fontSize);
    // Every paragraph of the document: a link where it has one (its text, else its address, shown), else
    // its text.
    static void loadDocument(const std::string& name, KDScrollingLayer* scrollLayer, float& y,
                             engine::Node* dialogParent);

    bool isAgreementMode() const { return agreementMode; }

    KDScrollingLayer* scrollLayer = nullptr;   // a child of the dialog's content layer
    std::string title;
    std::vector<std::string> documents;
    engine::EventListenerKeyboard* keyboardListener = nullptr;
    bool adultConfirmed = false;
    KDMenu* menu = nullptr;                    // in the scroll layer's container
    KDButton* checkBox = nullptr;              // the whole row; agreement mode only
    engine::Sprite* checkBoxIcon = nullptr;
    KDButton* languageMenuButton = nullptr;    // agreement mode only

private:
    AgreementScene() = default;
    void showCheckBoxIcon();

    bool agreementMode = false;
};
