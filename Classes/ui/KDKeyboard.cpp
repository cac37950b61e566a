/*
 * Edits a label in place with an on-screen keyboard and lifts the content to keep the caret above
 * the keys. show builds the keyboard node, notes where the content stood and makes the keyboard
 * current; touches, hardware keys and window text then change the label, move the caret through
 * updateCaret and inform the delegate. hide empties the current slot first and then closes: the
 * content returns, the delegate gets keyboardDidHide and the node removes itself.
 * useSystemKeyboard is a one-way turn to a native field that works on the same label.
 */
#include "ui/KDKeyboard.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include <SDL.h>
#include <nlohmann/json.hpp>

#include "engine/2d/Label.h"
#include "engine/2d/Sprite.h"
#include "engine/actions/CallFunc.h"
#include "engine/actions/DelayTime.h"
#include "engine/actions/FadeTo.h"
#include "engine/actions/MoveTo.h"
#include "engine/actions/RemoveSelf.h"
#include "engine/actions/RepeatForever.h"
#include "engine/actions/Sequence.h"
#include "engine/base/Director.h"
#include "engine/base/Scheduler.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListenerKeyboard.h"
#include "engine/events/EventListenerTouchOneByOne.h"
#include "engine/events/Touch.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/GLViewImpl.h"
#include "engine/textures/SpriteFrame.h"
#include "engine/textures/Texture2D.h"
#include "engine/ui/EditBox.h"
#include "engine/ui/Scale9Sprite.h"
#include "foundation/KDGlobals.h"
#include "foundation/KDJson.h"
#include "foundation/KDLog.h"
#include "foundation/KDTextUtils.h"
#include "ui/KDKeyboardButton.h"
#include "ui/KDKeyboardDelegate.h"
#include "ui/KDLabelFactory.h"
#include "ui/KDScaleFactors.h"
#include "ui/KDSoundEffects.h"
#include "ui/KDSpriteUtils.h"

using engine::EventKeyboard;
using engine::Label;
using engine::Layer;
using engine::Node;
using engine::Rect;
using engine::Size;
using engine::Vec2;

namespace {

// The keyboard that takes input, or null. One that is closing has already left this slot but lives
// on until its node is removed. The mutex guards the pointer, not the object behind it.
KDKeyboard* currentKeyboard = nullptr;
std::mutex keyboardMutex;

// Every keyboard that exists, shown or closing, so that a delegate going away can be forgotten by all.
std::vector<KDKeyboard*>& liveKeyboards() {
    static std::vector<KDKeyboard*> keyboards;
    return keyboards;
}

constexpr int restoreActionTag = 9801;
constexpr float designBandWidth = 800.0f;
const engine::Color3B caretColor(30, 40, 34);

// Null for the types that are no character layout of their own, such as MULTI_LINE;
// addCharacterKeys then adds no keys.
const char* layoutFile(KDKeyboard::Type layout) {
    switch (layout) {
        case KDKeyboard::HIRAGANA: return "keyboard/ja_hiragana.json";
        case KDKeyboard::KATAKANA: return "keyboard/ja_katakana.json";
        case KDKeyboard::LOWER_CASE: return "keyboard/en_lower.json";
        case KDKeyboard::UPPER_CASE: return "keyboard/en_upper.json";
        case KDKeyboard::NUMBER: return "keyboard/number.json";
        default: return nullptr;
    }
}

nlohmann::json readJsonResource(const std::string& path) {
    return parseJson(engine::FileUtils::getInstance()->getStringFromFile(path));
}

// A conversion file as a map of one character to another; members whose value is not a text are skipped.
std::map<std::string, std::string> readConversionTable(const std::string& path) {
    std::map<std::string, std::string> table;
    const nlohmann::json object = readJsonResource(path);
    // A file of the wrong shape yields an empty table, with which the conversion keys leave the
    // text as it is.
    if (!object.is_object()) {
        KDLog("keyboard: %s holds no conversion table", path.c_str());
        return table;
    }
    for (const auto& [name, value] : object.items()) {
        if (value.is_string()) table[name] = value.get<std::string>();
    }
    return table;
}

// The world point of a point given in the node's parent space (the node's own position, a bounding box).
Vec2 parentPointToWorld(const Node* node, const Vec2& point) {
    const Node* parent = node->getParent();
    return parent ? parent->convertToWorldSpace(point) : point;
}

Vec2 worldToParentSpace(const Node* node, const Vec2& world) {
    const Node* parent = node->getParent();
    return parent ? parent->convertToNodeSpace(world) : world;
}

// Taking the difference of two world points lets the scale of the ancestors count: a box 20 high
// under a parent scaled by 2 gives 40.
float worldHeightOfBox(const Node* node, const Rect& box) {
    const Vec2 bottom = parentPointToWorld(node, Vec2(box.getMinX(), box.getMinY()));
    const Vec2 top = parentPointToWorld(node, Vec2(box.getMinX(), box.getMaxY()));
    return top.y - bottom.y;
}

void setLabelString(Label* label, const std::string& text) {
    label->setString(text);
    // The letter sprites that updateCaret asks for are children of the label; they are dropped
    // with the text they belonged to. Other children of the label would go as well, so nothing
    // else may be hung on it.
    label->removeAllChildrenWithCleanup(false);
}

}  // namespace

KDKeyboard* getCurrentKeyboard() {
    std::lock_guard<std::mutex> lock(keyboardMutex);
    return currentKeyboard;
}

// Swaps the slot and returns the former keyboard under one lock, so hide can close it when it is
// no longer current.
KDKeyboard* setCurrentKeyboard(KDKeyboard* keyboard) {
    std::lock_guard<std::mutex> lock(keyboardMutex);
    KDKeyboard* previous = currentKeyboard;
    currentKeyboard = keyboard;
    return previous;
}

float labelWorldHeight(Label* label) {
    if (!label) return 0.0f;
    Rect box = label->getBoundingBox();
    // An empty label takes its height from getLabelSize instead of its bounding box, so that the
    // lift can be reckoned before anything is typed.
    if (label->getString().empty()) box.size = getLabelSize(label);
    return worldHeightOfBox(label, box);
}

float nodeWorldHeight(Node* node) {
    if (!node) return 0.0f;
    return worldHeightOfBox(node, node->getBoundingBox());
}

KDKeyboard::KDKeyboard() { liveKeyboards().push_back(this); }

KDKeyboard::~KDKeyboard() {
    removeListeners();
    removeCaret();
    removeEditBox();
    {
        // The lock ends before the nodes below are released: std::mutex is not recursive, and
        // releasing a node can run destructors of other classes.
        std::lock_guard<std::mutex> lock(keyboardMutex);
        if (currentKeyboard == this) currentKeyboard = nullptr;
    }
    auto& keyboards = liveKeyboards();
    keyboards.erase(std::remove(keyboards.begin(), keyboards.end(), this), keyboards.end());
    // Gives back the references show took. The frame layer and the delegate are not retained;
    // forgetDelegate clears a delegate that goes away first.
    for (Node* held : {static_cast<Node*>(contentNode), static_cast<Node*>(target), static_cast<Node*>(placeholder)}) {
        if (held) held->release();
    }
}

void KDKeyboard::show(Type type, KDKeyboardDelegate* delegate, Node* frameLayer, Node* contentNode, void* context,
                      Label* target, Label* placeholder) {
    // Closes an open keyboard synchronously, so its delegate has had keyboardDidHide before the
    // new one starts. This also happens when the check below then refuses the call.
    hide(0.0f);
    if (!frameLayer || !target) return;

    auto* keyboard = new KDKeyboard();
    keyboard->init();
    keyboard->delegate = delegate;
    keyboard->frameLayer = frameLayer;
    keyboard->contentNode = contentNode;
    keyboard->context = context;
    keyboard->target = target;
    keyboard->placeholder = placeholder;
    // The keyboard works on these nodes until its closing is over, even if the owner removes them
    // from the tree meanwhile.
    for (Node* held : {contentNode, static_cast<Node*>(target), static_cast<Node*>(placeholder)}) {
        if (held) held->retain();
    }
    keyboard->type = type;
    keyboard->setContentSize(frameLayer->getContentSize());
    keyboard->setAnchorPoint(Vec2(0, 0));
    // One above the highest child, and at least 1: children at -1 and 5 put the keyboard at 6.
    int topZ = 0;
    for (const Node* child : frameLayer->getChildren()) topZ = std::max(topZ, child->getLocalZOrder());
    frameLayer->addChild(keyboard, topZ + 1);

    const bool japanese = interfaceIsJapanese();
    // NUMBER wins over the interface language. Without Japanese the letters come up for the
    // remaining types; with it, LOWER_CASE gets letters and the others start in hiragana.
    if (type == NUMBER) {
        keyboard->showNumberPage();
    } else if (type == LOWER_CASE || !japanese) {
        keyboard->showLetterPage(LOWER_CASE);
    } else {
        keyboard->showKanaPage(HIRAGANA);
    }
    // Key types 8 to 10, which read these tables, stand on the kana pages alone, and those are
    // reached only with a Japanese interface.
    if (japanese) keyboard->loadConversionTables();

    const float fontScale = KDScaleFactors::fontScaleFactor();
    const int fontSize = static_cast<int>(std::lround(target->getRenderingFontSize() / fontScale));
    const Size labelSize = getLabelSize(target);

    auto* caret = engine::Sprite::create();
    caret->setColor(caretColor);
    // The caret is 2 wide and one line high: a label 60 high with three lines gives 20. The lower
    // bound of 1 keeps a label that reports no lines from dividing by zero.
    caret->setTextureRect(
        Rect(0, 0, 2, labelSize.height / static_cast<float>(std::max(1, target->getStringNumLines()))));
    caret->setAnchorPoint(Vec2(0.5f, 0.5f));
    // One blink lasts a second: 0.1 to fade out, 0.4 hidden, 0.1 to fade in, 0.4 shown.
    caret->runAction(engine::RepeatForever::create(engine::Sequence::create(
        engine::FadeTo::create(0.1f, 0), engine::DelayTime::create(0.4f), engine::FadeTo::create(0.1f, 255),
        engine::DelayTime::create(0.4f))));

    Node* holder = Node::create();
    holder->setAnchorPoint(Vec2(0.5f, 0.5f));
    holder->setPosition(target->getPosition() + Vec2(labelSize.width * 0.5f + 1.0f, labelSize.height * 0.5f));
    holder->setContentSize(labelSize);
    holder->setScale(target->getScaleX() * fontScale, target->getScaleY() * fontScale);

    auto* touchListener = engine::EventListenerTouchOneByOne::create();
    // Together with onTouchBegan, which returns true in all cases, this keeps touches from the
    // nodes beneath while the keyboard stands.
    touchListener->setSwallowTouches(true);
    touchListener->onTouchBegan = [keyboard](engine::Touch* t, engine::Event* e) {
        return keyboard->onTouchBegan(t, e);
    };
    touchListener->onTouchMoved = [keyboard](engine::Touch* t, engine::Event* e) { keyboard->onTouchMoved(t, e); };
    touchListener->onTouchEnded = [keyboard](engine::Touch* t, engine::Event* e) { keyboard->onTouchEnded(t, e); };
    touchListener->onTouchCancelled = [keyboard](engine::Touch* t, engine::Event* e) {
        keyboard->onTouchCancelled(t, e);
    };
    keyboard->getEventDispatcher()->addEventListenerWithSceneGraphPriority(touchListener, keyboard);
    keyboard->touchListener = touchListener;
    if (Node* parent = target->getParent()) {
        // The holder is a sibling of the label, not a child, because setLabelString removes the
        // label's children with each change. Without a parent there is no caret, and the methods
        // that use it check for null.
        parent->addChild(holder, target->getLocalZOrder() + 1);
        holder->addChild(caret);
        holder->retain();
        keyboard->caretHolder = holder;
        keyboard->caret = caret;
    }

    // Noted in world space before scrollToCaret first moves the content; closing converts it back
    // through whatever parent position holds by then.
    if (contentNode) keyboard->contentOrigin = parentPointToWorld(contentNode, contentNode->getPosition());
    if (Node* anchor = delegate ? delegate->keyboardAnchorNode() : nullptr) {
        keyboard->originBottomY = parentPointToWorld(anchor, anchor->getPosition()).y;
        keyboard->originHeight = nodeWorldHeight(anchor);
    } else {
        keyboard->originBottomY = parentPointToWorld(target, Vec2(0, target->getBoundingBox().getMinY())).y;
        keyboard->originHeight = labelWorldHeight(target);
    }

    // Editing starts behind the last character. Both indexes count characters, not bytes, and
    // start equal so that the first report shows no direction.
    const int count = static_cast<int>(utf8Length(target->getString()));
    keyboard->caretIndex = keyboard->characterCount = keyboard->previousCaretIndex = count;
    keyboard->updateCaret();
    // Needed when the delegate names an anchor node, since updateCaret then leaves the scrolling
    // out.
    keyboard->scrollToCaret();

    const float caretHeight = nodeWorldHeight(keyboard->caret);
    keyboard->caretSize = Size(caretHeight, caretHeight);
    const float caretContentHeight = keyboard->caret ? keyboard->caret->getContentSize().height : 0.0f;
    // Scales the font size as the caret is scaled from its own units to the world: font size 16
    // with a caret 20 high that measures 30 in the world gives 24.
    keyboard->editBoxFontSize =
        caretContentHeight > 0.0f ? static_cast<float>(fontSize) * caretHeight / caretContentHeight
                                  : static_cast<float>(fontSize);
    KDLog("m_editBoxFontSize=%.2f", keyboard->editBoxFontSize);

    auto* keyListener = engine::EventListenerKeyboard::create();
    keyListener->onKeyPressed = [keyboard](EventKeyboard::KeyCode code, engine::Event* e) {
        keyboard->onKeyPressed(code, e);
    };
    keyboard->getEventDispatcher()->addEventListenerWithSceneGraphPriority(keyListener, keyboard);
    keyboard->keyListener = keyListener;
    keyboard->listenToWindowText(true);
    keyboard->autorelease();
    // Comes last: while the caret is first placed above, a delegate that asks for the current
    // keyboard gets null. Window text is not lost by this, as its handler looks the keyboard up
    // when text arrives.
    setCurrentKeyboard(keyboard);
}

bool KDKeyboard::hide(float duration) {
    // The slot is empty before close runs, so a delegate may call show or hide from
    // keyboardDidHide without meeting this keyboard again.
    KDKeyboard* previous = setCurrentKeyboard(nullptr);
    if (!previous) return false;
    previous->close(duration);
    return true;
}

void KDKeyboard::forgetDelegate(KDKeyboardDelegate* gone) {
    if (!gone) return;
    // Works on a copy, because hide can run code that adds or removes keyboards. The delegate is
    // cleared before hide, so closing makes no call to the object that is going away.
    const std::vector<KDKeyboard*> keyboards = liveKeyboards();
    for (KDKeyboard* keyboard : keyboards) {
        if (keyboard->delegate != gone) continue;
        keyboard->delegate = nullptr;
        if (getCurrentKeyboard() == keyboard) hide(0.0f);
    }
}

void KDKeyboard::close(float duration) {
    listenToWindowText(false);
    removeCaret();
    if (editBox) {
        // Closed from outside while the native field edits: the target shows its text again.
        removeEditBox();
        target->setString(stripFourByteChars(target->getString()));
        target->setVisible(true);
        if (placeholder) placeholder->setVisible(target->getString().empty());
        // useSystemKeyboard has already put the content back, so there is no move to wait for.
        duration = 0.0f;
    }
    restoreContent(engine::CallFunc::create([this]() { finishClosing(); }), duration);
}

void KDKeyboard::finishClosing() {
    // The delegate is called while the label and the context are still in place. The node then
    // leaves through an action instead of at once, since this method may itself be running inside
    // an action of the keyboard.
    if (delegate) delegate->keyboardDidHide(context, target);
    runAction(engine::RemoveSelf::create());
}

// The content moves on its own node; the finishing call runs on the keyboard, so that the keyboard goes
// away even when the content node's actions are stopped or the node is removed before the move ends.
void KDKeyboard::restoreContent(engine::CallFunc* then, float duration) {
    if (contentNode) {
        const Vec2 goal = worldToParentSpace(contentNode, contentOrigin);
        if (duration > 0.0f) {
            contentNode->stopAllActions();
            engine::Action* move = engine::MoveTo::create(duration, goal);
            move->setTag(restoreActionTag);
            contentNode->runAction(move);
        } else {
            contentNode->setPosition(goal);
        }
    }
    if (duration > 0.0f) {
        Node* content = contentNode;
        // After the move the position is set once more, from the world point, so the content ends
        // at its origin even if its own action was stopped or its parent has moved. The sequence
        // belongs to the keyboard, which retains the content node until its destructor.
        runAction(engine::Sequence::create(
            engine::DelayTime::create(duration), engine::CallFunc::create([content, goal = contentOrigin]() {
                if (content) content->setPosition(worldToParentSpace(content, goal));
            }),
            then));
    } else {
        // Without a duration the delegate has been told by the time hide returns; show relies on
        // this.
        then->execute();
    }
}

void KDKeyboard::removeCaret() {
    // May run repeatedly: close, useSystemKeyboard and the destructor call it. The caret has no
    // reference of its own and is forgotten together with its holder.
    if (caretHolder) {
        caretHolder->removeFromParent();
        caretHolder->release();
    }
    caretHolder = nullptr;
    caret = nullptr;
}

void KDKeyboard::removeEditBox() {
    if (!editBox) return;
    // The field is cut off first, so that taking it out of the tree cannot call back into this
    // keyboard.
    editBox->setDelegate(nullptr);
    editBox->removeFromParent();
    editBox->release();
    editBox = nullptr;
}

void KDKeyboard::listenToWindowText(bool on) {
    // Keeps an old keyboard from silencing a new one: close has already switched the old one off,
    // so when its destructor asks again this returns early and the handler installed since then
    // stays.
    if (on == receivesWindowText) return;
    auto* view = dynamic_cast<engine::GLViewImpl*>(engine::GLView::getCurrent());
    if (!view) return;
    receivesWindowText = on;
    engine::GLViewInputPump& pump = view->getInputPump();
    if (!on) {
        pump.setTextInputHandler(nullptr);
        SDL_StopTextInput();
        return;
    }
    pump.setTextInputHandler([](const std::string& text) {
        // Looks up the current keyboard instead of capturing this one, so text that arrives after
        // closing is dropped.
        if (KDKeyboard* keyboard = getCurrentKeyboard()) keyboard->typeWindowText(text);
    });
    SDL_StartTextInput();
}

void KDKeyboard::typeWindowText(const std::string& text) {
    // On a NUMBER keyboard digits still arrive as key presses, while text from the window is
    // refused. The native field takes its own input.
    if (text.empty() || type == NUMBER || editBox) return;
    // Digits, the space and the punctuation the key presses type are not typed a second time.
    if (text.size() == 1 && std::string("0123456789 ,-.").find(text[0]) != std::string::npos) return;
    // Counted in characters: two kana committed together are six bytes but move the caret by 2.
    typeText(text, static_cast<int>(utf8Length(text)));
}

void KDKeyboard::removeListeners() {
    listenToWindowText(false);
    engine::EventDispatcher* dispatcher = getEventDispatcher();
    if (touchListener && dispatcher) dispatcher->removeEventListener(touchListener);
    if (keyListener && dispatcher) dispatcher->removeEventListener(keyListener);
    touchListener = nullptr;
    keyListener = nullptr;
}

void KDKeyboard::loadConversionTables() {
    dakutenTable = readConversionTable("keyboard/ja_dakuten.json");
    handakutenTable = readConversionTable("keyboard/ja_handakuten.json");
    komojiTable = readConversionTable("keyboard/ja_komoji.json");
}

Vec2 KDKeyboard::getCaretPosition() const { return caret ? caret->getPosition() : Vec2::ZERO; }

float KDKeyboard::getCaretHeight() const { return caret ? caret->getContentSize().height : 0.0f; }

// Text surgery.

void KDKeyboard::insertText(Label* label, int index, const std::string& text) {
    const std::string& old = label->getString();
    // The index counts characters: "abcd" with index 2 and "X" becomes "abXcd". The new string is
    // complete before the label, which old refers to, is changed.
    setLabelString(label, utf8Substring(old, 0, index) + text + utf8Substring(old, index, -1));
}

// An empty text deletes the character: "abc" with index 2 becomes "ac". At index 0 there is
// nothing before the caret.
void KDKeyboard::replaceCharacterBefore(Label* label, int index, const std::string& text) {
    if (index < 1) return;
    const std::string& old = label->getString();
    setLabelString(label, utf8Substring(old, 0, index - 1) + text + utf8Substring(old, index, -1));
}

void KDKeyboard::convertCharacterBefore(Label* label, int index, const std::map<std::string, std::string>& table) {
    if (index < 1) return;
    const auto found = table.find(utf8Substring(label->getString(), index - 1, 1));
    if (found != table.end()) replaceCharacterBefore(label, index, found->second);
}

// count must be the number of characters in the text, or the caret index drifts away from the
// label. The delegate hears of the text before the caret has moved, then of the caret from
// updateCaret, which needs the new text and the new index.
void KDKeyboard::typeText(const std::string& text, int count) {
    insertText(target, caretIndex, text);
    if (delegate) delegate->keyboardTextChanged(context, target);
    previousCaretIndex = caretIndex;
    caretIndex += count;
    characterCount += count;
    updateCaret();
}

void KDKeyboard::typeNewline() { typeText("\n", 1); }

void KDKeyboard::deleteBackward() {
    if (caretIndex == 0) return;
    replaceCharacterBefore(target, caretIndex, "");
    previousCaretIndex = caretIndex;
    caretIndex -= 1;
    characterCount -= 1;
    updateCaret();
    if (delegate) delegate->keyboardTextChanged(context, target);
}

void KDKeyboard::moveCaretLeft() {
    // The index runs from 0, before the first character, to characterCount, behind the last;
    // moveCaretRight keeps the upper bound.
    if (caretIndex < 1) return;
    previousCaretIndex = caretIndex;
    caretIndex -= 1;
    updateCaret();
}

void KDKeyboard::moveCaretRight() {
    if (caretIndex >= characterCount) return;
    previousCaretIndex = caretIndex;
    caretIndex += 1;
    updateCaret();
}

void KDKeyboard::convertBeforeCaret(int keyType) {
    const std::map<std::string, std::string>& table =
        keyType == 8 ? dakutenTable : keyType == 9 ? handakutenTable : komojiTable;
    // The caret index and the count stay untouched, so a table's replacement must be one character
    // long. A character without an entry stays as it is.
    convertCharacterBefore(target, caretIndex, table);
    if (delegate) delegate->keyboardTextChanged(context, target);
}

// The caret sits at the left edge of the letter at the caret index; at the end of the text, on a blank or a
// line break, a "T" put there for the measurement stands in for the letter. The letters are only measured.
void KDKeyboard::updateCaret() {
    // A copy, not a reference: the measurement may change the label's string, and this is what
    // goes back.
    const std::string kept = target->getString();
    const auto hasWidth = [](engine::Sprite* letter) { return letter && letter->getBoundingBox().size.width > 0.0f; };
    engine::Sprite* letter = kept.empty() ? nullptr : target->getLetter(caretIndex);
    bool inserted = false;
    bool widthChanged = false;
    if (!hasWidth(letter)) {
        const float widthBefore = target->getContentSize().width;
        insertText(target, caretIndex, "T");
        inserted = true;
        widthChanged = target->getContentSize().width != widthBefore;
        letter = target->getLetter(caretIndex);
    }
    if (letter && caret && caretHolder) {
        const Rect box = letter->getBoundingBox();
        Vec2 point(box.getMinX(), box.getMidY());
        // The added "T" widens the label, which spreads from its anchor. With anchor 0.5 and a "T"
        // 10 wide the letters slide 5 to the left, so 5 is added to get the place the caret has
        // once the "T" is gone. A left anchor of 0 adds nothing.
        if (widthChanged) point.x += target->getAnchorPoint().x * box.size.width;
        const Vec2 world = parentPointToWorld(letter, point);
        caret->setPosition(caretHolder->convertToNodeSpace(world));
    }
    // Dropping the letters again lets the label draw its text in its own colour, as before the measurement.
    if (inserted) {
        setLabelString(target, kept);
    } else {
        target->removeAllChildrenWithCleanup(false);
    }

    // Sent after the "T" is gone, so that the delegate measures the real text. It goes out even
    // when there is no caret node.
    if (delegate) delegate->keyboardCaretMoved(context, target, previousCaretIndex, caretIndex);
    if (!delegate || !delegate->keyboardAnchorNode()) scrollToCaret();
}

// Lifts the content just enough for the caret to clear the page. projected is the height the caret
// or the anchor would have with the content at its origin, so a lift already in effect is not
// counted twice; growth of the text since show lowers it. With projected = 200, a caret height of
// 20 and the page top at 280, the gap is 200 - 20 - 280 = -100 and the rise 100; a positive gap
// gives 0. The goal starts from contentOrigin, so repeated calls do not add up.
void KDKeyboard::scrollToCaret() {
    if (!contentNode || !page) return;
    contentNode->stopAllActions();
    float bottom = 0.0f;
    float height = 0.0f;
    float caretY = 0.0f;
    if (Node* anchor = delegate ? delegate->keyboardAnchorNode() : nullptr) {
        bottom = caretY = parentPointToWorld(anchor, anchor->getPosition()).y;
        height = nodeWorldHeight(anchor);
    } else {
        bottom = parentPointToWorld(target, Vec2(0, target->getBoundingBox().getMinY())).y;
        height = labelWorldHeight(target);
        if (caret && caretHolder) caretY = caretHolder->convertToWorldSpace(caret->getPosition()).y;
    }
    const float caretH = nodeWorldHeight(caret);
    const float pageTop = parentPointToWorld(this, Vec2(0, page->getContentSize().height)).y;
    const float projected = (caretY - bottom) + originBottomY + (originHeight - height);
    const float rise = std::max(0.0f, -std::min(0.0f, projected - caretH - pageTop));
    contentNode->runAction(
        engine::MoveTo::create(0.1f, worldToParentSpace(contentNode, contentOrigin + Vec2(0, rise))));
}

// Pages.

Layer* KDKeyboard::buildPage(float height) {
    if (page) page->removeFromParent();
    // The pressed key may belong to the page just removed.
    pressedKey = nullptr;
    const float width = frameLayer ? frameLayer->getContentSize().width : getContentSize().width;
    const float s = KDScaleFactors::resourceScaleFactor();
    page = Layer::create();
    page->setContentSize(Size(width, height));
    page->setPosition(0, 0);
    if (engine::ui::Scale9Sprite* background = createScale9Sprite("keyboard_white.png")) {
        // Three points wider than the page on each side: at 800 x 230 it covers x from -3 to 803
        // and, lowered by 6, y from -9 to 227.
        background->setContentSize(Size((width + 6.0f) * s, (height + 6.0f) * s));
        background->setScale(1.0f / s);
        background->setAnchorPoint(Vec2(0.5f, 0.5f));
        background->setPosition(width * 0.5f, height * 0.5f - 6.0f);
        page->addChild(background);
    }
    addChild(page);
    return page;
}

void KDKeyboard::addCharacterKeys(Layer* onPage, Type pageLayout, float x0, float yTop) {
    const char* file = layoutFile(pageLayout);
    if (!file) return;
    const nlohmann::json rows = readJsonResource(file);
    if (!rows.is_array()) {
        KDLog("keyboard: %s holds no rows of keys", file);
        return;
    }
    float y = yTop;
    for (const auto& row : rows) {
        if (!row.is_array()) continue;
        // A key takes 53 x 50 points and is placed by its centre, hence half a step before and
        // half after: the first centres lie at x0 + 26.5 and x0 + 79.5, the first rows at yTop -
        // 25 and yTop - 75. An empty text leaves a gap of one key; an entry that is not a text
        // takes no room.
        y -= 25.0f;
        float x = x0;
        for (const auto& slot : row) {
            if (!slot.is_string()) continue;
            x += 26.5f;
            const std::string& text = slot.get_ref<const std::string&>();
            if (!text.empty()) {
                if (KDKeyboardButton* key = KDKeyboardButton::create(1, text)) {
                    key->setPosition(x, y);
                    onPage->addChild(key);
                }
            }
            x += 26.5f;
        }
        y -= 25.0f;
    }
}

void KDKeyboard::addKeyColumn(Layer* onPage, Type keyboardType, float x, float yTop, const std::vector<int>& types) {
    // Starts half a row too high, so that the first step of 50 lands on yTop - 25, level with the
    // first row of characters.
    float y = yTop + 25.0f;
    const auto place = [onPage, &y](int keyType, float atX) {
        if (KDKeyboardButton* key = KDKeyboardButton::create(keyType, "")) {
            key->setPosition(atX, y);
            onPage->addChild(key);
        }
    };
    for (int keyType : types) {
        y -= 50.0f;
        // The place stays empty but keeps its height, so the keys below do not move up. Type 5
        // types a line break and is offered for MULTI_LINE alone.
        if (keyType == 0 || (keyType == 5 && keyboardType != MULTI_LINE)) continue;
        // Type 2 stands for both caret keys: left at x and right 40 points beside it.
        if (keyType == 2) {
            place(2, x);
            place(3, x + 40.0f);
        } else {
            place(keyType, x);
        }
    }
}

// The page of the layout: its character keys from `x0` and its columns of function keys, on an 800-wide
// band centred on the frame; rows start 44 points below the page's top.
void KDKeyboard::showPage(Type pageLayout, float height, float x0, const std::vector<KeyColumn>& columns) {
    Layer* shown = buildPage(height);
    // A frame 1000 wide shifts the band by 100. The columns get the type the keyboard was opened
    // with, not the page's layout, since that type decides about the line break key.
    const float xoff = (shown->getContentSize().width - designBandWidth) * 0.5f;
    const float yTop = height - 44.0f;
    addCharacterKeys(shown, pageLayout, xoff + x0, yTop);
    for (const KeyColumn& column : columns) addKeyColumn(shown, type, xoff + column.x, yTop, column.types);
    layout = pageLayout;
}

void KDKeyboard::showNumberPage() {
    // The way back from the digits: to either kana page in Japanese, otherwise to the lower-case
    // letters.
    const std::vector<int> pageKeys = interfaceIsJapanese() ? std::vector<int>{6, 7} : std::vector<int>{0, 11};
    showPage(NUMBER, 130.0f, 45.0f, {{8.0f, pageKeys}, {549.0f, {0, 2}}, {632.0f, {5, 14}}, {714.0f, {4, 15}}});
}

void KDKeyboard::showKanaPage(Type kana) {
    // The fourth key leads to the other kana page: 6 to hiragana, 7 to katakana.
    showPage(kana, 280.0f, 45.0f, {{8.0f, {8, 9, 10, kana == KATAKANA ? 6 : 7, 13}}, {714.0f, {4, 5, 2, 14, 15}}});
}

void KDKeyboard::showLetterPage(Type letters) {
    // Key 12 leads to the capitals and 11 back. There is no key to the kana here; in Japanese they
    // are reached through the number page, key 13.
    showPage(letters, 230.0f, 90.0f, {{8.0f, {letters == LOWER_CASE ? 12 : 11, 13, 2, 14}}, {714.0f, {4, 5, 0, 15}}});
}

// Touches and keys.

bool KDKeyboard::onTouchBegan(engine::Touch* touch, engine::Event*) {
    // While one key is held, further fingers are claimed but do nothing.
    if (pressedKey || !page) return true;
    const Vec2 p = page->convertTouchToNodeSpace(touch);
    // A touch above the page closes the keyboard and is used up by that.
    if (p.y > page->getContentSize().height) {
        hide(0.1f);
        return true;
    }
    for (Node* child : page->getChildren()) {
        auto* key = dynamic_cast<KDKeyboardButton*>(child);
        if (!key || !key->getBoundingBox().containsPoint(p)) continue;
        playEffect("se/put.m4a");
        pressedKey = key;
        pressedTouchId = touch->getID();
        key->setPressed(true);
    }
    return true;
}

void KDKeyboard::onTouchMoved(engine::Touch* touch, engine::Event*) {
    if (!pressedKey || !page || touch->getID() != pressedTouchId) return;
    const Vec2 p = page->convertTouchToNodeSpace(touch);
    for (Node* child : page->getChildren()) {
        auto* key = dynamic_cast<KDKeyboardButton*>(child);
        // Sliding onto another key gives the press up, and lifting the finger then types nothing.
        // Sliding into a gap keeps it.
        if (!key || key == pressedKey || !key->getBoundingBox().containsPoint(p)) continue;
        pressedKey->setPressed(false);
        pressedKey = nullptr;
        return;
    }
}

void KDKeyboard::onTouchEnded(engine::Touch* touch, engine::Event*) {
    if (!pressedKey || touch->getID() != pressedTouchId) return;
    // The key goes with its page on a page switch, so nothing of it is read after the action.
    KDKeyboardButton* key = pressedKey;
    pressedKey = nullptr;
    const int keyType = key->type;
    const std::string text = key->text;
    const int count = key->characterCount;
    // These keys leave the page standing and are drawn released; with the others the page or the
    // whole keyboard goes.
    if ((keyType >= 1 && keyType <= 5) || (keyType >= 8 && keyType <= 10)) key->setPressed(false);
    switch (keyType) {
        case 1: typeText(text, count); break;
        case 2: moveCaretLeft(); break;
        case 3: moveCaretRight(); break;
        case 4: deleteBackward(); break;
        case 5: typeNewline(); break;
        // Pages differ in height (280 for kana, 230 for letters, 130 for digits), so a switch
        // needs a new lift for the content.
        case 6: showKanaPage(HIRAGANA); scrollToCaret(); break;
        case 7: showKanaPage(KATAKANA); scrollToCaret(); break;
        case 8:
        case 9:
        case 10: convertBeforeCaret(keyType); break;
        case 11: showLetterPage(LOWER_CASE); scrollToCaret(); break;
        case 12: showLetterPage(UPPER_CASE); scrollToCaret(); break;
        case 13: showNumberPage(); scrollToCaret(); break;
        case 14: useSystemKeyboard(); break;
        case 15: hide(0.1f); break;
        default: break;
    }
}

// A cancelled touch counts as a release, so the held key still acts.
void KDKeyboard::onTouchCancelled(engine::Touch* touch, engine::Event* event) { onTouchEnded(touch, event); }

void KDKeyboard::onKeyPressed(EventKeyboard::KeyCode keyCode, engine::Event* event) {
    using Key = EventKeyboard::KeyCode;
    const int code = static_cast<int>(keyCode);
    // With Shift these keys type their symbols ("!", "<", "_", ">"), which come through the window's text.
    // Shift is the one held with this key, not the keyboard's state by the time the key is handled.
    const bool shifted = static_cast<EventKeyboard*>(event)->isShiftDown();
    // The digit is the distance from KEY_0: three codes further types "3". With Shift nothing is
    // typed here, but the event is still used up.
    if (code >= static_cast<int>(Key::KEY_0) && code <= static_cast<int>(Key::KEY_0) + 9) {
        if (!shifted) typeText(std::string(1, static_cast<char>('0' + code - static_cast<int>(Key::KEY_0))), 1);
        event->stopPropagation();
        return;
    }
    const auto typeUnshifted = [this, shifted](const char* text) {
        if (!shifted) typeText(text, 1);
    };
    switch (keyCode) {
        case Key::KEY_ESCAPE: hide(0.1f); break;
        case Key::KEY_BACKSPACE:
        case Key::KEY_DELETE: deleteBackward(); break;
        case Key::KEY_LEFT_ARROW:
        case Key::KEY_DPAD_LEFT: moveCaretLeft(); break;
        case Key::KEY_RIGHT_ARROW:
        case Key::KEY_DPAD_RIGHT: moveCaretRight(); break;
        // Typed with Shift as well, because typeWindowText drops a lone space in either case.
        case Key::KEY_SPACE: typeText(" ", 1); break;
        case Key::KEY_COMMA: typeUnshifted(","); break;
        case Key::KEY_MINUS: typeUnshifted("-"); break;
        case Key::KEY_PERIOD: typeUnshifted("."); break;
        case Key::KEY_ENTER:
            if (type == MULTI_LINE) {
                typeNewline();
            } else {
                hide(0.1f);
            }
            break;
        // Letters and other keys are left to further listeners; the characters they produce arrive
        // through the window's text.
        default: return;
    }
    event->stopPropagation();
}

// The native text field.

void KDKeyboard::useSystemKeyboard() {
    // With the page gone nothing covers the content, so it returns to its origin at once; the null
    // page also keeps scrollToCaret from lifting it again.
    if (page) {
        page->removeFromParent();
        page = nullptr;
        if (contentNode) {
            contentNode->stopAllActions();
            contentNode->setPosition(worldToParentSpace(contentNode, contentOrigin));
        }
    }
    removeCaret();
    removeListeners();
    target->setVisible(false);
    if (placeholder) placeholder->setVisible(false);

    // One clear pixel as the field's background, so that just its text shows in place of the
    // hidden label.
    const uint8_t transparent[4] = {0, 0, 0, 0};
    auto* texture = new engine::Texture2D();
    texture->initWithData(transparent, sizeof transparent, engine::Texture2D::PixelFormat::RGBA8888, 1, 1, Size(1, 1));
    texture->autorelease();
    engine::ui::Scale9Sprite* background = engine::ui::Scale9Sprite::createWithSpriteFrame(
        engine::SpriteFrame::createWithTexture(texture, Rect(0, 0, 1, 1)));

    engine::ui::EditBox* field = engine::ui::EditBox::create(getEditBoxSize(), background);
    if (!field) return;
    field->setAnchorPoint(Vec2(0, 1));
    field->setPosition(getEditBoxPosition());
    const std::string fontName = target->getLabelType() == Label::LabelType::SYSTEM_FONT
                                     ? target->getSystemFontName()
                                     : target->getTTFConfig().fontFilePath;
    field->setFont(fontName, static_cast<int>(editBoxFontSize));
    field->setFontColor(target->getColor());
    field->setInputFlag(engine::ui::EditBox::InputFlag::INITIAL_CAPS_SENTENCE);
    field->setText(target->getString());
    if (type == MULTI_LINE) {
        field->setInputMode(engine::ui::EditBox::InputMode::ANY);
        field->setReturnType(engine::ui::EditBox::KeyboardReturnType::DEFAULT);
    } else {
        field->setInputMode(engine::ui::EditBox::InputMode::SINGLE_LINE);
        field->setReturnType(engine::ui::EditBox::KeyboardReturnType::DONE);
    }
    // Set after the text, so that filling the field does not come back as an edit.
    field->setDelegate(this);
    if (placeholder) {
        field->setPlaceholderFont(placeholder->getTTFConfig().fontFilePath, static_cast<int>(editBoxFontSize));
        field->setPlaceholderFontColor(placeholder->getColor());
        field->setPlaceHolder(placeholder->getString());
    }
    field->retain();
    // Stored before the field is opened by the simulated tap below, because the editing callbacks
    // look for it. The retain is given back in removeEditBox.
    editBox = field;
    if (Node* parent = target->getParent()) parent->addChild(field);
    field->touchDownAction(field, engine::ui::EditBox::TouchEventType::ENDED);
}

Size KDKeyboard::getEditBoxSize() const {
    const float w = caretSize.width;
    const float h = caretSize.height;
    const Size content = target->getContentSize();
    // One caret size is added to the text's size, and at least one is assumed for the text itself:
    // with a caret of 20, a 100 x 20 text gives 120 x 40 and an empty one 40 x 40.
    const Size size(w + std::max(w, content.width * target->getScaleX()),
                    h + std::max(h, content.height * target->getScaleY()));
    KDLog("%s: w=%.1f h=%.1f", "KDKeyboard::getEditBoxSize", size.width, size.height);
    return size;
}

Vec2 KDKeyboard::getEditBoxPosition() const {
    Rect r = target->getBoundingBox();
    if (r.size.width == 0.0f) r.size.width = caretSize.width;
    if (r.size.height == 0.0f) r.size.height = caretSize.height;
    // The field's anchor is its top left corner. It is one caret higher than the text, so half a
    // caret goes above: a text from 100 to 120 with a caret of 20 gets a field from 130 down to
    // 90.
    const Vec2 position(r.getMinX(), r.getMaxY() + caretSize.height * 0.5f);
    KDLog("%s: x=%.1f y=%.1f", "KDKeyboard::getEditBoxPosition", position.x, position.y);
    return position;
}

void KDKeyboard::editBoxEditingDidBegin(engine::ui::EditBox*) {
    KDLog("%s", "KDKeyboard::editBoxEditingDidBegin");
    if (!editBox) return;
    editBox->setContentSize(getEditBoxSize());
    editBox->setPosition(getEditBoxPosition());
}

// The text may be a passcode: only its length goes to the log.
void KDKeyboard::editBoxTextChanged(engine::ui::EditBox*, const std::string& text) {
    KDLog("%s: %zu characters", "KDKeyboard::editBoxTextChanged", utf8Length(text));
    // The hidden label follows the field with each change, and has to do so first, since the
    // field's size and position are measured on it.
    target->setString(text);
    if (editBox) {
        editBox->setContentSize(getEditBoxSize());
        editBox->setPosition(getEditBoxPosition());
    }
    if (delegate) delegate->keyboardTextChanged(context, target);
}

void KDKeyboard::editBoxEditingDidEnd(engine::ui::EditBox*) {
    KDLog("%s", "KDKeyboard::editBoxEditingDidEnd");
    target->setString(stripFourByteChars(target->getString()));
}

void KDKeyboard::editBoxReturn(engine::ui::EditBox*) {
    KDLog("%s", "KDKeyboard::editBoxReturn");
    target->setVisible(true);
    if (placeholder) placeholder->setVisible(target->getString().empty());
    // Closing here would remove the field from within its own callback, so it is put off to the
    // scheduler. By then this keyboard may be gone or replaced: its pointer is compared, not
    // followed, and another current keyboard stays open.
    KDKeyboard* self = this;
    engine::Director::getInstance()->getScheduler()->performFunctionInCocosThread([self]() {
        if (getCurrentKeyboard() == self) hide(0.1f);
    });
}
