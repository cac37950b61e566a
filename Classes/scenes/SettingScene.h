// SettingScene: the settings menu for parents and teachers, reached by home's Parents/Teachers button.
// Under the title "Parents / Teachers" its entries (SettingMenuEntries, decided once when the scene is
// built) stand as buttons in two columns in a scrolling list with blinking arrows where more entries
// lie above or below; the arrow and page keys scroll it. An entry pushes its page over the menu (text
// pages, the parental limits, the terms, the licences), opens the spaces site in the browser, or shows the language menu or
// the font dialog, which rebuild the menu. Back and Escape go home; the hidden unlock gesture offers the
// Student and Teacher levels. Main thread only.
#pragma once
#include "ui/KDBaseScene.h"
#include "ui/KDScrollingLayerDelegate.h"

namespace engine {
class EventListenerKeyboard;
class Label;
class Ref;
class Scene;
}  // namespace engine
class KDMenu;
class KDScrollingLayer;

class SettingScene : public KDBaseScene, public KDScrollingLayerDelegate {
public:
    enum Tag { NOTICE_BADGE_TAG = 1362, TEACHER_TAG = 1345, STUDENT_TAG = 1346 };

    static engine::Scene* createScene();
    ~SettingScene() override;

    bool init() override;
    const char* getSceneName() const override;
    void reloadScene() override;
    void relayout() override;
    void onUnlock() override;
    engine::Color4B getFrameColor() const override;
    void onScrollingLayerScrolled(KDScrollingLayer* layer) override;

    // The entry menu's callback: the action of the item's tag, run on the next scheduler pass.
    void onMenuItem(engine::Ref* item);
    // The action of the entry with that tag; other tags do nothing.
    void runEntry(int tag);
    // Shows the lower arrow while entries lie below the view and the upper one while some lie above.
    void updateScrollArrows();
    // The unread count on the "Notice" entry, or none for 0.
    void setNoticeBadge(int count);

    engine::Label* titleLabel = nullptr;
    KDMenu* entryMenu = nullptr;
    KDScrollingLayer* entryList = nullptr;
    engine::EventListenerKeyboard* keyboardListener = nullptr;   // retained

private:
    SettingScene() = default;
    void addScrollArrows(float viewHeight);
    // The view height below the title, and the list fitted to it.
    float listHeight() const;
};
