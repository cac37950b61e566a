// KDKeyboardDelegate: what the owner of the on-screen keyboard (an input box, the block parameter entry,
// a sprite asking for text) is told while the keyboard edits its label. The keyboard keeps a plain pointer to it.
// `context` is the opaque pointer given to KDKeyboard::show, handed back unchanged. A delegate that is
// destroyed while a keyboard still serves it closes that keyboard at once, without being called back.
#pragma once

namespace engine {
class Label;
class Node;
}  // namespace engine

class KDKeyboardDelegate {
public:
    virtual ~KDKeyboardDelegate();
    virtual void keyboardTextChanged(void* /*context*/, engine::Label* /*target*/) {}
    // Both indices count characters.
    virtual void keyboardCaretMoved(void* /*context*/, engine::Label* /*target*/, int /*previousIndex*/,
                                    int /*caretIndex*/) {}
    // Called once, after the content node is back in place and before the keyboard removes itself.
    virtual void keyboardDidHide(void* /*context*/, engine::Label* /*target*/) {}
    // A node the keyboard keeps visible instead of the caret; the owner then scrolls its own text.
    virtual engine::Node* keyboardAnchorNode() { return nullptr; }
};
