// KDInputBox: the text field of forms and dialogs: a rounded background with a pencil icon, the text in a
// horizontally scrolling strip and a grey placeholder while the text is empty. A tap opens the on-screen
// keyboard on the text label; when the keyboard closes the box trims the text, reports a text beyond
// the maximum length with a dialog (whose closing reopens the keyboard) and calls its owner back.
// Belongs to its parent node; owners set the public fields directly. Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "engine/2d/Node.h"
#include "ui/KDKeyboard.h"
#include "ui/KDKeyboardDelegate.h"
#include "ui/KDScrollingLayerDelegate.h"

namespace engine {
class Label;
class Touch;
}  // namespace engine
class KDDialogBox;
class KDScrollingLayer;

class KDInputBox : public engine::Node, public KDKeyboardDelegate, public KDScrollingLayerDelegate {
public:
    // `frameLayer`: where the keyboard is laid; `contentNode`: what it slides up (need not hold the box).
    // Without a background the box makes its own rounded one with the pencil icon.
    static KDInputBox* create(engine::Node* frameLayer, engine::Node* contentNode, const engine::Size& size,
                              int fontSize, const std::string& text, engine::Node* background = nullptr);
    using engine::Node::init;
    virtual bool init(engine::Node* frameLayer, engine::Node* contentNode, const engine::Size& size, int fontSize,
                      const std::string& text, engine::Node* background);

    // Run every time the keyboard closes after editing this box, after the box took the text.
    void setCallback(std::function<void()> callback);
    // When set, a tap on the editable box runs it instead of opening the keyboard.
    void setTapCallback(std::function<void()> callback);
    void setText(const std::string& text);
    void setPlaceholder(const std::string& text);
    void setHorizontalMargins(float left, float right);
    // 0 top, 1 centre, 2 bottom; any other value keeps the position but is stored.
    void setVerticalAlignment(int alignment);
    void setEditable(bool editable, int disabledOpacity);
    // Opens the keyboard on the text label, as a tap on the editable box does.
    void openKeyboard();

    void keyboardTextChanged(void* context, engine::Label* target) override;
    void keyboardCaretMoved(void* context, engine::Label* target, int previousIndex, int caretIndex) override;
    void keyboardDidHide(void* context, engine::Label* target) override;
    engine::Node* keyboardAnchorNode() override;
    // A touch on the strip: the tap. Always false, so that the strip may still drag the text sideways.
    bool onScrollingLayerTouchBegan(KDScrollingLayer* layer, engine::Touch* touch) override;

    KDScrollingLayer* scrollLayer = nullptr;
    engine::Label* textLabel = nullptr;
    engine::Label* placeholderLabel = nullptr;
    engine::Node* frameLayer = nullptr;
    engine::Node* contentNode = nullptr;
    KDKeyboard::Type mode = KDKeyboard::TEXT;
    std::function<void()> onTextEntered;
    std::function<void()> onTap;
    engine::Node* editIcon = nullptr;
    engine::Node* background = nullptr;
    bool trimsText = true;
    int32_t maxLength = 0;
    float textTop = 0.0f;
    int32_t verticalAlignment = 1;
    std::string fieldKey;
    bool editable = true;

protected:
    KDInputBox() = default;
    ~KDInputBox() override;

private:
    void showTooLongDialog();

    KDDialogBox* tooLongDialog = nullptr;   // retained while open
};

// Cuts white space, the ideographic space included, from both ends.
std::string trim(const std::string& text);
