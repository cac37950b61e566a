// KDKeyboard: the on-screen keyboard. It edits an engine label in place while a panel of keys covers the
// bottom of the frame layer, keeps a blinking caret in the text, slides the owner's content up so that
// the caret stays above the keys, and can hand the text over to the engine's native text field (the
// operating system's input method). One keyboard is current at a time. A shown keyboard belongs to its
// frame layer and removes itself when it has closed. Main thread only.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "engine/2d/Layer.h"
#include "engine/base/Size.h"
#include "engine/base/Vec2.h"
#include "engine/events/EventKeyboard.h"
#include "engine/ui/EditBoxDelegate.h"

namespace engine {
class CallFunc;
class Event;
class EventListenerKeyboard;
class EventListenerTouchOneByOne;
class Label;
class Sprite;
class Touch;
namespace ui {
class EditBox;
}
}  // namespace engine

class KDKeyboardButton;
class KDKeyboardDelegate;

class KDKeyboard : public engine::Layer, public engine::ui::EditBoxDelegate {
public:
    // What the keyboard is opened for (1, 2, 5, 7) and which page is shown (3 to 7).
    enum Type {
        TEXT = 1,
        MULTI_LINE = 2,
        HIRAGANA = 3,
        KATAKANA = 4,
        LOWER_CASE = 5,
        UPPER_CASE = 6,
        NUMBER = 7,
    };

    // Closes a shown keyboard at once, then opens a new one over `frameLayer` editing `target`.
    static void show(Type type, KDKeyboardDelegate* delegate, engine::Node* frameLayer, engine::Node* contentNode,
                     void* context, engine::Label* target, engine::Label* placeholder);
    // False when no keyboard is current; else closes it over `duration` seconds.
    static bool hide(float duration);
    // A delegate going away: no keyboard, shown or closing, calls it again, and a shown one it owns closes
    // at once. Every KDKeyboardDelegate does this when it is destroyed.
    static void forgetDelegate(KDKeyboardDelegate* delegate);

    void typeText(const std::string& text, int count);
    // Text the window's text input delivers from the computer's keyboard (letters, capitals, an input
    // method's kana): typed at the caret, except what the key presses type themselves (digits, space,
    // ",", "-", "."); nothing on the digit keyboard or while the native field edits.
    void typeWindowText(const std::string& text);
    void typeNewline();
    void deleteBackward();
    void moveCaretLeft();
    void moveCaretRight();
    // The character before the caret through a conversion table (8 voiced, 9 semi-voiced, 10 small kana).
    void convertBeforeCaret(int keyType);

    static void insertText(engine::Label* label, int index, const std::string& text);
    // Replaces the character before `index` by `text` (deletes it for an empty text).
    static void replaceCharacterBefore(engine::Label* label, int index, const std::string& text);
    static void convertCharacterBefore(engine::Label* label, int index,
                                       const std::map<std::string, std::string>& table);

    void updateCaret();
    void scrollToCaret();
    // Moves the content back to where it was when the keyboard opened, over `duration` (at once for 0 or
    // less), then runs `then` on the keyboard.
    void restoreContent(engine::CallFunc* then, float duration);

    void showNumberPage();
    void showKanaPage(Type layout);
    void showLetterPage(Type layout);
    // A fresh page of the given height at the bottom of the keyboard, replacing the one shown.
    engine::Layer* buildPage(float height);
    // The character keys of the layout's file, rows downwards from `yTop`, slots rightwards from `x0`.
    void addCharacterKeys(engine::Layer* page, Type layout, float x0, float yTop);
    // Function keys downwards from `yTop` at `x`: 0 an empty slot, 2 both caret keys, 5 only for MULTI_LINE.
    void addKeyColumn(engine::Layer* page, Type keyboardType, float x, float yTop, const std::vector<int>& types);

    void useSystemKeyboard();
    engine::Size getEditBoxSize() const;
    engine::Vec2 getEditBoxPosition() const;

    bool onTouchBegan(engine::Touch* touch, engine::Event* event);
    void onTouchMoved(engine::Touch* touch, engine::Event* event);
    void onTouchEnded(engine::Touch* touch, engine::Event* event);
    void onTouchCancelled(engine::Touch* touch, engine::Event* event);
    void onKeyPressed(engine::EventKeyboard::KeyCode keyCode, engine::Event* event);

    void editBoxEditingDidBegin(engine::ui::EditBox* editBox) override;
    void editBoxEditingDidEnd(engine::ui::EditBox* editBox) override;
    void editBoxTextChanged(engine::ui::EditBox* editBox, const std::string& text) override;
    void editBoxReturn(engine::ui::EditBox* editBox) override;

    KDKeyboardDelegate* getDelegate() const { return delegate; }
    engine::Layer* getPage() const { return page; }
    engine::Sprite* getCaret() const { return caret; }
    engine::ui::EditBox* getEditBox() const { return editBox; }
    Type getType() const { return type; }
    Type getLayout() const { return layout; }
    int getCaretIndex() const { return caretIndex; }
    int getCharacterCount() const { return characterCount; }
    // The caret's position in its holder's coordinates (the target's letter coordinates).
    engine::Vec2 getCaretPosition() const;
    float getCaretHeight() const;

protected:
    KDKeyboard();
    ~KDKeyboard() override;

private:
    struct KeyColumn {
        float x;
        std::vector<int> types;
    };
    void showPage(Type pageLayout, float height, float x0, const std::vector<KeyColumn>& columns);
    void removeCaret();
    void removeEditBox();
    void removeListeners();
    // While the keyboard is shown in a window, the window's text input types into it.
    void listenToWindowText(bool on);
    void loadConversionTables();
    void close(float duration);
    void finishClosing();

    engine::EventListenerTouchOneByOne* touchListener = nullptr;
    engine::EventListenerKeyboard* keyListener = nullptr;
    KDKeyboardDelegate* delegate = nullptr;
    engine::Node* frameLayer = nullptr;
    // The content node, the target and the placeholder are retained while the keyboard exists, so that an
    // owner going away first leaves nothing dangling.
    engine::Node* contentNode = nullptr;
    void* context = nullptr;
    engine::Label* target = nullptr;
    engine::Label* placeholder = nullptr;
    engine::Layer* page = nullptr;
    engine::Sprite* caret = nullptr;
    engine::Node* caretHolder = nullptr;   // retained: the target's parent may go before the keyboard
    engine::Vec2 contentOrigin;
    float originBottomY = 0.0f;
    float originHeight = 0.0f;
    int caretIndex = 0;
    int characterCount = 0;
    int previousCaretIndex = 0;
    KDKeyboardButton* pressedKey = nullptr;
    int pressedTouchId = -1;   // the finger holding pressedKey; other fingers are ignored
    Type type = TEXT;
    Type layout = HIRAGANA;
    engine::ui::EditBox* editBox = nullptr;   // retained while open
    bool receivesWindowText = false;
    engine::Size caretSize;
    float editBoxFontSize = 0.0f;
    std::map<std::string, std::string> dakutenTable;
    std::map<std::string, std::string> handakutenTable;
    std::map<std::string, std::string> komojiTable;
};

// The keyboard shown at present, null when none.
KDKeyboard* getCurrentKeyboard();
// Makes `keyboard` current and returns the keyboard that was.
KDKeyboard* setCurrentKeyboard(KDKeyboard* keyboard);

// World height of the label's bounding box (an empty label measured as one space).
float labelWorldHeight(engine::Label* label);
// World height of the node's bounding box, 0 for null.
float nodeWorldHeight(engine::Node* node);
