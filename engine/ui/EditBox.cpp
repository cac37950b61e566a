/*
 * A text field drawn with labels and a caret sprite, fed by SDL text input and by key events. A
 * touch that starts and ends inside opens editing, which hooks up a key listener and the view's
 * input handlers; closing undoes both. Edits by the user go through changeText, which stores the
 * text, redraws and tells the delegate. Positions count UTF-8 characters, not bytes, and refresh
 * rebuilds labels and caret from the text, the composition and the caret index. One field at most
 * edits at a time, tracked by editingBox.
 */
#include "engine/ui/EditBox.h"

#include <SDL.h>

#include <algorithm>

#include "engine/2d/Label.h"
#include "engine/2d/Sprite.h"
#include "engine/actions/DelayTime.h"
#include "engine/actions/FadeTo.h"
#include "engine/actions/RepeatForever.h"
#include "engine/actions/Sequence.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListenerKeyboard.h"
#include "engine/events/EventListenerTouchOneByOne.h"
#include "engine/events/Touch.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/GLViewImpl.h"
#include "engine/ui/EditBoxDelegate.h"
#include "engine/ui/Scale9Sprite.h"

namespace engine {
namespace ui {
namespace {

constexpr float PADDING = 4.0f;
constexpr int KEY_PRIORITY = -1000;   // before every other key listener while editing
// Links the blink started in openKeyboard to the stop in stopEditing.
constexpr int CARET_BLINK_TAG = 7301;
const char* const BULLET = "\xE2\x80\xA2";

EditBox* editingBox = nullptr;        // the one field that edits now

// Byte offsets of each character of UTF-8 `text`, then its length. A cut sequence at the end is one
// character up to the end.
std::vector<size_t> characterOffsets(const std::string& text) {
    // For "a" followed by a two-byte character the result is {0, 1, 3}. There is always a final
    // entry, so empty text gives {0} and a character's end is the next entry.
    std::vector<size_t> offsets;
    size_t i = 0;
    while (i < text.size()) {
        offsets.push_back(i);
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        // The length comes from the lead byte alone. A stray continuation byte counts as a
        // character of its own, so the loop always advances.
        size_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        i = std::min(text.size(), i + length);
    }
    offsets.push_back(text.size());
    return offsets;
}

int characterCount(const std::string& text) { return int(characterOffsets(text).size()) - 1; }

// The first `count` characters and the rest.
std::pair<std::string, std::string> splitAt(const std::string& text, int count) {
    std::vector<size_t> offsets = characterOffsets(text);
    // The count is clamped, so a caret beyond the end splits off an empty rest.
    size_t at = offsets[size_t(std::clamp(count, 0, int(offsets.size()) - 1))];
    return {text.substr(0, at), text.substr(at)};
}

// Judges single characters, not the whole number: "1-+2" passes NUMERIC.
bool allowedInMode(EditBox::InputMode mode, char32_t c) {
    const bool digit = c >= '0' && c <= '9';
    switch (mode) {
        case EditBox::InputMode::NUMERIC: return digit || c == '+' || c == '-';
        case EditBox::InputMode::DECIMAL: return digit || c == '+' || c == '-' || c == '.';
        case EditBox::InputMode::PHONE_NUMBER:
            return digit || c == '+' || c == '-' || c == '(' || c == ')' || c == '#' || c == '*' || c == ' ';
        default: return true;
    }
}

// Uses the name as a font file when that file exists and the label accepts it, otherwise as a
// system font. Sizes below 1 become 1.
void applyFont(Label* label, const std::string& fontName, int fontSize) {
    const float size = float(std::max(1, fontSize));
    if (!fontName.empty() && FileUtils::getInstance()->isFileExist(fontName) &&
        label->setTTFConfig(TTFConfig(fontName, size))) {
        return;
    }
    label->setSystemFontName(fontName);
    label->setSystemFontSize(size);
}

}  // namespace

EditBox* EditBox::create(const Size& size, Scale9Sprite* normalBackground) {
    auto* box = new EditBox();
    if (!box->initWithSizeAndBackgroundSprite(size, normalBackground)) {
        delete box;
        return nullptr;
    }
    box->autorelease();
    return box;
}

// The labels and the caret must exist before the colour, font and size are set, because those
// setters write to them. The field's children keep them alive; the member pointers are used
// without a retain here.
bool EditBox::initWithSizeAndBackgroundSprite(const Size& size, Scale9Sprite* normalBackground) {
    if (!Node::init()) return false;
    setAnchorPoint(Vec2(0.5f, 0.5f));
    if (normalBackground) {
        _background = normalBackground;
        _background->setAnchorPoint(Vec2(0.0f, 0.0f));
        _background->setPosition(Vec2(0.0f, 0.0f));
        addChild(_background, -1);
    }
    _textLabel = Label::create();
    _placeholderLabel = Label::create();
    _placeholderLabel->setTextColor(Color4B(166, 166, 166, 255));
    _measure = Label::create();
    _measure->setVisible(false);
    _caret = Sprite::create();
    _caret->setVisible(false);
    setFontColor(_textLabel->getTextColor());
    for (Node* part : {static_cast<Node*>(_textLabel), static_cast<Node*>(_placeholderLabel),
                       static_cast<Node*>(_measure), static_cast<Node*>(_caret)}) {
        addChild(part);
    }
    // The default font follows the height: a field 40 high gets size 24, one 10 high gets the
    // minimum of 8.
    setFont("", int(std::max(8.0f, size.height * 0.6f)));

    _touchListener = EventListenerTouchOneByOne::create();
    _touchListener->setSwallowTouches(true);
    _touchListener->onTouchBegan = [this](Touch* touch, Event* event) { return onTouchBegan(touch, event); };
    _touchListener->onTouchEnded = [this](Touch* touch, Event* event) { onTouchEnded(touch, event); };
    _eventDispatcher->addEventListenerWithSceneGraphPriority(_touchListener, this);
    setContentSize(size);
    return true;
}

EditBox::~EditBox() {
    // The input handlers and the key listener capture `this`, so they must be gone before the
    // object is. The delegate is not told.
    if (_editing) {
        setPlatformTextInput(false);
        if (_keyListener) _eventDispatcher->removeEventListener(_keyListener);
    }
    if (editingBox == this) editingBox = nullptr;
}

// Takes the text as given: the length limit and input mode apply to typed text, and the delegate
// is not called. The caret goes to the end.
void EditBox::setText(const std::string& text) {
    _text = text;
    _caretIndex = characterCount(_text);
    refresh();
}

void EditBox::setFont(const std::string& fontName, int fontSize) {
    applyFont(_textLabel, fontName, fontSize);
    // _measure needs the same font as the visible text, or the caret would drift away from the
    // characters.
    applyFont(_measure, fontName, fontSize);
    if (!_placeholderFontSet) applyFont(_placeholderLabel, fontName, fontSize);
    refresh();
}

void EditBox::setFontColor(const Color4B& color) {
    _textLabel->setTextColor(color);
    // Only the colour is copied, since the blink drives the caret's opacity.
    _caret->setColor(Color3B(color.r, color.g, color.b));
}

void EditBox::setPlaceholderFont(const std::string& fontName, int fontSize) {
    _placeholderFontSet = true;
    applyFont(_placeholderLabel, fontName, fontSize);
    refresh();
}

void EditBox::setPlaceholderFontColor(const Color4B& color) { _placeholderLabel->setTextColor(color); }

void EditBox::setPlaceHolder(const std::string& placeholder) {
    _placeholder = placeholder;
    _placeholderLabel->setString(placeholder);
    refresh();
}

void EditBox::setInputFlag(InputFlag flag) {
    _inputFlag = flag;
    refresh();
}

void EditBox::touchDownAction(Ref*, TouchEventType controlEvent) {
    if (controlEvent == TouchEventType::ENDED) openKeyboard();
}

// Another field that is editing is closed first, so its delegate hears the end before this one
// hears the beginning.
void EditBox::openKeyboard() {
    if (_editing) return;
    if (editingBox) editingBox->closeKeyboard();
    editingBox = this;
    _editing = true;
    _composition.clear();
    _caretIndex = characterCount(_text);
    _keyListener = EventListenerKeyboard::create();
    _keyListener->onKeyPressed = [this](EventKeyboard::KeyCode key, Event* event) { onKeyPressed(key, event); };
    _keyListener->onKeyReleased = [](EventKeyboard::KeyCode, Event* event) {
        if (event) event->stopPropagation();
    };
    _eventDispatcher->addEventListenerWithFixedPriority(_keyListener, KEY_PRIORITY);
    // The last blink may have been stopped halfway through a fade, so each session starts from
    // full opacity. One cycle takes 0.1 + 0.4 + 0.1 + 0.4 = 1 second.
    _caret->setOpacity(255);
    _caret->runAction(RepeatForever::create(Sequence::create(FadeTo::create(0.1f, 0), DelayTime::create(0.4f),
                                                             FadeTo::create(0.1f, 255), DelayTime::create(0.4f))))
        ->setTag(CARET_BLINK_TAG);
    refresh();
    setPlatformTextInput(true);
    // The delegate may drop the last outside reference to the field, so it is held during the
    // call.
    retain();
    if (_delegate) _delegate->editBoxEditingDidBegin(this);
    release();
}

// Ends the session without notifying; closeKeyboard adds the delegate calls. It expects editing to
// be on, and both callers check that.
void EditBox::stopEditing() {
    _editing = false;
    if (editingBox == this) editingBox = nullptr;
    _composition.clear();
    _eventDispatcher->removeEventListener(_keyListener);
    _keyListener = nullptr;
    _caret->stopActionByTag(CARET_BLINK_TAG);
    setPlatformTextInput(false);
    refresh();
}

// Editing is already off when the delegate is called, so a nested closeKeyboard returns at once.
// The delegate is tested again before the second call because the first may have cleared it.
void EditBox::closeKeyboard() {
    if (!_editing) return;
    stopEditing();
    retain();
    if (_delegate) _delegate->editBoxEditingDidEnd(this);
    if (_delegate) _delegate->editBoxReturn(this);
    release();
}

void EditBox::onExit() {
    // Leaving the scene ends editing without notifying: the owner is taking the field away.
    if (_editing) stopEditing();
    Node::onExit();
}

std::string EditBox::filtered(const std::string& text) const {
    std::string out;
    std::vector<size_t> offsets = characterOffsets(text);
    // Room is counted in characters: with a limit of 10 and 8 present, two more fit. A limit of 0
    // or less means none. Refused characters use up no room.
    int room = _maxLength > 0 ? std::max(0, _maxLength - characterCount(_text)) : INT32_MAX;
    for (size_t i = 0; i + 1 < offsets.size() && room > 0; ++i) {
        const std::string character = text.substr(offsets[i], offsets[i + 1] - offsets[i]);
        const char32_t first = static_cast<unsigned char>(character[0]);
        if (first == '\r' || (first == '\n' && !isMultiLine())) continue;
        if (first < 0x20 && first != '\n' && first != '\t') continue;
        // A multi-byte character is passed as 0x80, which matches no digit or sign, so the
        // restricted modes refuse it and the others accept it.
        if (!allowedInMode(_inputMode, character.size() == 1 ? first : 0x80)) continue;
        out += character;
        --room;
    }
    return out;
}

// Committed text replaces the composition. With "ac" and the caret at 1, inserting "b" gives "abc"
// and caret 2.
void EditBox::insertText(const std::string& text) {
    if (!_editing) return;
    const bool hadComposition = !_composition.empty();
    _composition.clear();
    const std::string accepted = filtered(text);
    if (accepted.empty()) {
        // Nothing was added, but the cleared composition is still in the label and has to be
        // redrawn away.
        if (hadComposition) refresh();
        return;
    }
    auto [before, after] = splitAt(_text, _caretIndex);
    changeText(before + accepted + after, _caretIndex + characterCount(accepted));
}

// The composition is only displayed at the caret; it enters _text when insertText commits it. A
// negative caret means its end.
void EditBox::setComposition(const std::string& text, int caretInComposition) {
    if (!_editing) return;
    _composition = text;
    const int length = characterCount(text);
    _compositionCaret = caretInComposition < 0 ? length : std::min(caretInComposition, length);
    refresh();
}

void EditBox::deleteBackward() {
    if (!_editing || _caretIndex <= 0) return;
    auto [before, after] = splitAt(_text, _caretIndex);
    // With "abc" and the caret at 2, "ab" is cut to "a" and joined with "c", leaving the caret at
    // 1.
    changeText(splitAt(before, _caretIndex - 1).first + after, _caretIndex - 1);
}

// The caret must already fit the new text. The display is updated before the delegate runs, so a
// setText from there has the last word.
void EditBox::changeText(const std::string& text, int caretIndex) {
    _text = text;
    _caretIndex = caretIndex;
    refresh();
    retain();
    if (_delegate) _delegate->editBoxTextChanged(this, _text);
    release();
}

bool EditBox::onTouchBegan(Touch* touch, Event*) {
    bool shown = _visible;
    // A node's own flag says nothing about a hidden parent, so the chain is walked up to the root.
    for (Node* ancestor = _parent; ancestor && shown; ancestor = ancestor->getParent()) shown = ancestor->isVisible();
    const Vec2 local = convertToNodeSpace(touch->getLocation());
    _touchStartedInside = shown && Rect(0, 0, _contentSize.width, _contentSize.height).containsPoint(local);
    // A touch elsewhere ends editing but is not claimed, so it still reaches whatever lies there.
    if (!_touchStartedInside && _editing) closeKeyboard();
    return _touchStartedInside;
}

void EditBox::onTouchEnded(Touch* touch, Event*) {
    const Vec2 local = convertToNodeSpace(touch->getLocation());
    if (_touchStartedInside && Rect(0, 0, _contentSize.width, _contentSize.height).containsPoint(local)) {
        touchDownAction(this, TouchEventType::ENDED);
    }
    _touchStartedInside = false;
}

void EditBox::onKeyPressed(EventKeyboard::KeyCode keyCode, Event* event) {
    // Stopped for every key, even those not handled below, so typing does not trigger other key
    // listeners.
    if (event) event->stopPropagation();
    if (!_composition.empty()) return;   // the input method is using the keys
    const int length = characterCount(_text);
    switch (keyCode) {
        case EventKeyboard::KeyCode::KEY_BACKSPACE: deleteBackward(); break;
        case EventKeyboard::KeyCode::KEY_DELETE:
            if (_caretIndex < length) {
                auto [before, after] = splitAt(_text, _caretIndex);
                // Removes the character after the caret, which stays put: "abc" at 1 becomes "ac".
                changeText(before + splitAt(after, 1).second, _caretIndex);
            }
            break;
        case EventKeyboard::KeyCode::KEY_LEFT_ARROW:
            _caretIndex = std::max(0, _caretIndex - 1);
            refresh();
            break;
        case EventKeyboard::KeyCode::KEY_RIGHT_ARROW:
            _caretIndex = std::min(length, _caretIndex + 1);
            refresh();
            break;
        case EventKeyboard::KeyCode::KEY_HOME:
            _caretIndex = 0;
            refresh();
            break;
        case EventKeyboard::KeyCode::KEY_END:
            _caretIndex = length;
            refresh();
            break;
        case EventKeyboard::KeyCode::KEY_ENTER:
        case EventKeyboard::KeyCode::KEY_KP_ENTER:
            // The line break goes through insertText, so the length limit applies to it too.
            if (isMultiLine()) insertText("\n");
            else closeKeyboard();
            break;
        case EventKeyboard::KeyCode::KEY_ESCAPE: closeKeyboard(); break;
        default: break;
    }
}

void EditBox::setPlatformTextInput(bool on) {
    auto* view = dynamic_cast<GLViewImpl*>(GLView::getCurrent());
    // With another kind of view no text arrives, though the key listener still works.
    if (view == nullptr) return;
    GLViewInputPump& pump = view->getInputPump();
    if (!on) {
        pump.setTextInputHandler(nullptr);
        pump.setCompositionHandler(nullptr);
        SDL_StopTextInput();
        return;
    }
    pump.setTextInputHandler([this](const std::string& text) { insertText(text); });
    pump.setCompositionHandler([this](const std::string& text, int start, int) { setComposition(text, start); });
    // Where the input method shows its candidates: under the field, in window pixels.
    const Rect box = view->convertDesignToFrameTopLeft(
        getNodeToWorldTransform().apply(Rect(0, 0, _contentSize.width, _contentSize.height)));
    const float zoom = view->getFrameZoomFactor();
    // The frame rectangle is scaled by the window zoom: x 100 at zoom 2 becomes 200.
    SDL_Rect rect{int(box.origin.x * zoom), int(box.origin.y * zoom), int(box.size.width * zoom),
                  int(box.size.height * zoom)};
    SDL_SetTextInputRect(&rect);
    SDL_StartTextInput();
}

void EditBox::setContentSize(const Size& size) {
    Node::setContentSize(size);
    if (_background) _background->setContentSize(size);
    refresh();
}

// Needs to run after any change to text, caret, composition, font or size. It returns early while
// the labels do not exist yet.
void EditBox::refresh() {
    if (_textLabel == nullptr) return;
    auto shownText = [this](const std::string& text) {
        if (_inputFlag != InputFlag::PASSWORD) return text;
        std::string bullets;
        // One bullet per character, so caret positions still match. Line breaks become bullets as
        // well.
        for (int i = characterCount(text); i > 0; --i) bullets += BULLET;
        return bullets;
    };
    auto [before, after] = splitAt(_text, _caretIndex);
    const std::string composingBefore = splitAt(_composition, _compositionCaret).first;
    const std::string display = shownText(before) + shownText(_composition) + shownText(after);
    _textLabel->setString(display);
    _textLabel->setVisible(!display.empty());
    _placeholderLabel->setVisible(display.empty());

    const bool multiLine = isMultiLine();
    const Vec2 anchor = multiLine ? Vec2(0.0f, 1.0f) : Vec2(0.0f, 0.5f);
    const Vec2 origin = multiLine ? Vec2(PADDING, _contentSize.height - PADDING)
                                  : Vec2(PADDING, _contentSize.height / 2.0f);
    for (Label* label : {_textLabel, _placeholderLabel}) {
        label->setAnchorPoint(anchor);
        label->setPosition(origin);
    }

    const std::string uptoCaret = shownText(before) + shownText(composingBefore);
    const size_t lineStart = uptoCaret.rfind('\n');
    const int line = int(std::count(uptoCaret.begin(), uptoCaret.end(), '\n'));
    // Only the part after the last line break is measured, since its width gives the caret's x on
    // its line.
    _measure->setString(lineStart == std::string::npos ? uptoCaret : uptoCaret.substr(lineStart + 1));
    const float lineHeight = std::max(1.0f, _measure->getLineHeight());
    const float x = PADDING + _measure->getContentSize().width;
    const float y = multiLine ? origin.y - (float(line) + 0.5f) * lineHeight : origin.y;
    _caret->setTextureRect(Rect(0, 0, 2, lineHeight));
    _caret->setPosition(Vec2(x + 1.0f, y));
    _caret->setVisible(_editing);
}

}  // namespace ui
}  // namespace engine
