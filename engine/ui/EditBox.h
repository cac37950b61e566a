// ui::EditBox: a text field drawn by the engine: a background, the text (or the placeholder while it
// is empty) and a blinking caret while editing. touchDownAction(sender, ENDED) or a tap on the field
// opens it for editing; Return (one-line modes), Escape or a touch outside it ends editing. While it
// edits, typed text and the input method's composition come from the window's text input (SDL text
// input, with IBus/Fcitx where the system has them) or from insertText/setComposition, and the
// Backspace, Delete, arrow, Home, End and Return keys edit at the caret; every key press is kept from
// other listeners. The composition is shown at the caret until the input method commits it. Only one
// field edits at a time. Typed text is never logged. Main thread only.
#pragma once
#include <string>

#include "engine/2d/Node.h"
#include "engine/base/Color4B.h"
#include "engine/events/EventKeyboard.h"

namespace engine {

class EventListenerKeyboard;
class EventListenerTouchOneByOne;
class Label;
class Sprite;

namespace ui {

class EditBoxDelegate;
class Scale9Sprite;

class EditBox : public Node {
public:
    enum class InputMode { ANY, EMAIL_ADDRESS, NUMERIC, PHONE_NUMBER, URL, DECIMAL, SINGLE_LINE };
    enum class InputFlag {
        PASSWORD,
        SENSITIVE,
        INITIAL_CAPS_WORD,
        INITIAL_CAPS_SENTENCE,
        INITIAL_CAPS_ALL_CHARACTERS,
        LOWERCASE_ALL_CHARACTERS,
    };
    enum class KeyboardReturnType { DEFAULT, DONE, SEND, SEARCH, GO, NEXT };
    enum class TouchEventType { BEGAN, MOVED, ENDED, CANCELED };

    // The background (may be null) is stretched over the field.
    static EditBox* create(const Size& size, Scale9Sprite* normalBackground);
    virtual bool initWithSizeAndBackgroundSprite(const Size& size, Scale9Sprite* normalBackground);
    ~EditBox() override;

    void setDelegate(EditBoxDelegate* delegate) { _delegate = delegate; }   // not owned
    EditBoxDelegate* getDelegate() const { return _delegate; }

    void setText(const std::string& text);          // tells the delegate nothing
    const std::string& getText() const { return _text; }
    // A font file (TTF) when one exists under that name, else a system font family.
    void setFont(const std::string& fontName, int fontSize);
    void setFontColor(const Color3B& color) { setFontColor(Color4B(color, 255)); }
    void setFontColor(const Color4B& color);
    void setPlaceholderFont(const std::string& fontName, int fontSize);
    void setPlaceholderFontColor(const Color3B& color) { setPlaceholderFontColor(Color4B(color, 255)); }
    void setPlaceholderFontColor(const Color4B& color);
    void setPlaceHolder(const std::string& placeholder);
    const std::string& getPlaceHolder() const { return _placeholder; }

    // ANY takes several lines (Return breaks the line); every other mode is one line, and the number
    // modes take only the characters of numbers.
    void setInputMode(InputMode mode) { _inputMode = mode; }
    InputMode getInputMode() const { return _inputMode; }
    // PASSWORD shows bullets; the others are hints for the input method.
    void setInputFlag(InputFlag flag);
    InputFlag getInputFlag() const { return _inputFlag; }
    void setReturnType(KeyboardReturnType type) { _returnType = type; }
    KeyboardReturnType getReturnType() const { return _returnType; }
    void setMaxLength(int maxLength) { _maxLength = maxLength; }   // characters; 0 or less: no limit
    int getMaxLength() const { return _maxLength; }

    void touchDownAction(Ref* sender, TouchEventType controlEvent);   // ENDED opens the field
    void openKeyboard();
    void closeKeyboard();                           // ends editing: editing did end, then return
    bool isEditing() const { return _editing; }

    // Text input while editing (the window's pump calls these; so may tests): committed text goes in
    // at the caret, replacing the composition; the composition (preedit) with its caret is shown only.
    void insertText(const std::string& text);
    void setComposition(const std::string& text, int caretInComposition = -1);
    const std::string& getComposition() const { return _composition; }
    void deleteBackward();
    int getCaretIndex() const { return _caretIndex; }   // characters before the caret

    void setContentSize(const Size& size) override;
    void onExit() override;

protected:
    EditBox() = default;
    bool onTouchBegan(Touch* touch, Event* event);
    void onTouchEnded(Touch* touch, Event* event);
    void onKeyPressed(EventKeyboard::KeyCode keyCode, Event* event);
    bool isMultiLine() const { return _inputMode == InputMode::ANY; }
    std::string filtered(const std::string& text) const;   // what the mode and the length let in
    void changeText(const std::string& text, int caretIndex);   // and tell the delegate
    void stopEditing();                             // without telling the delegate
    void setPlatformTextInput(bool on);
    void refresh();                                 // labels, placeholder and caret from the state

    EditBoxDelegate* _delegate = nullptr;
    std::string _text;
    std::string _composition;
    int _compositionCaret = 0;                      // characters into the composition
    std::string _placeholder;
    int _caretIndex = 0;
    int _maxLength = 0;
    InputMode _inputMode = InputMode::ANY;
    InputFlag _inputFlag = InputFlag::INITIAL_CAPS_ALL_CHARACTERS;
    KeyboardReturnType _returnType = KeyboardReturnType::DEFAULT;
    bool _editing = false;
    bool _touchStartedInside = false;
    bool _placeholderFontSet = false;               // else the placeholder follows setFont
    Scale9Sprite* _background = nullptr;            // child
    Label* _textLabel = nullptr;                    // child
    Label* _placeholderLabel = nullptr;             // child
    Label* _measure = nullptr;                      // hidden child measuring the text before the caret
    Sprite* _caret = nullptr;                       // child
    EventListenerTouchOneByOne* _touchListener = nullptr;   // registered
    EventListenerKeyboard* _keyListener = nullptr;          // registered while editing
};

}  // namespace ui
}  // namespace engine
