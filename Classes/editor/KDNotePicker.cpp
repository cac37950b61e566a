/*
 * Draws a one-octave piano keyboard and turns touches on it into MIDI notes. Each key carries its
 * distance from the octave's first note as its tag, so a chosen note is always the key's tag plus
 * baseNote, and moving the keyboard changes baseNote without rebuilding any key. Touches go
 * through keyAt to selectKey, which recolours, tells the owner, relabels and plays; the arrows go
 * through moveOctave, and a note set from outside goes through setNote, which stays silent. Moving
 * the octave also starts a preload: a worker thread renders the notes not cached yet, and a step
 * posted to the main thread finishes it.
 */
#include "editor/KDNotePicker.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <thread>

#include <nlohmann/json.hpp>

#include "editor/KDProgramEditor.h"
#include "editor/KDRunControl.h"
#include "engine/2d/Label.h"
#include "engine/2d/Sprite.h"
#include "engine/base/Director.h"
#include "engine/base/Ref.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListenerTouchOneByOne.h"
#include "engine/events/Touch.h"
#include "engine/platform/FileUtils.h"
#include "engine/ui/Scale9Sprite.h"
#include "foundation/I18N.h"
#include "foundation/KDJson.h"
#include "runtime/KDSynthesizer.h"
#include "ui/KDButton.h"
#include "ui/KDDialogHelper.h"
#include "ui/KDLabelFactory.h"
#include "ui/KDScaleFactors.h"
#include "ui/KDSpriteUtils.h"

using engine::Node;
using engine::Size;
using engine::Vec2;

// Playing and preloading both use this name together with NOTE_SECONDS; if one of them changed
// alone, the preloaded notes would no longer be the ones a key asks for.
const char* const KDNotePicker::defaultInstrument = "01-piano";

namespace {

const engine::Color3B kDark(30, 40, 34);
const engine::Color3B kSelected(183, 214, 251);
const engine::Color3B kBalloon(98, 105, 101);
const engine::Color3B kKeyLine(170, 176, 172);
// Semitones above the octave's first note. The last white key, 12, is the C of the next octave, so
// the keyboard shows 13 notes. Among the black offsets nothing lies between 3 and 6, which the
// wider step in the layout of the black keys mirrors.
constexpr int kWhiteOffsets[] = {0, 2, 4, 5, 7, 9, 11, 12};
constexpr int kBlackOffsets[] = {1, 3, 6, 8, 10};

// One list for the whole program, made at first use. An empty list means that the names are still
// to be read.
std::vector<std::string>& noteNames() {
    static std::vector<std::string> names;
    return names;
}

int clampNote(int note) { return std::clamp(note, KDNotePicker::MIN_NOTE, KDNotePicker::MAX_NOTE); }

engine::Label* makeLabel(const std::string& text, int fontSize, const Vec2& position) {
    engine::Label* label = createSizedLabel(text, fontSize, Size(0, 0));
    if (!label) return nullptr;
    label->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
    label->setPosition(position);
    label->setColor(kDark);
    return label;
}

}  // namespace

// The picker is autoreleased before init runs, so a failed init needs no cleanup here, and the
// caller has to add or retain the result to keep it.
KDNotePicker* KDNotePicker::create(const Size& size, KDDialogHelper* helper) {
    auto* picker = new KDNotePicker();
    picker->autorelease();
    return picker->init(size, helper) ? picker : nullptr;
}

bool KDNotePicker::init(const Size& size, KDDialogHelper* helper) {
    if (!Node::init()) return false;
    dialogHelper = helper;
    setContentSize(size);
    playNote = [](int chosen) {
        KDSynthesizer::shared()->playNote(defaultInstrument, float(chosen), NOTE_SECONDS, 1.0f);
    };

    // The listener's callbacks hold a bare pointer to the picker. The extra reference keeps the
    // listener valid until the destructor, which removes it from the dispatcher before letting go
    // of it.
    touchListener = engine::EventListenerTouchOneByOne::create();
    touchListener->setSwallowTouches(true);
    touchListener->onTouchBegan = [this](engine::Touch* t, engine::Event* e) { return onTouchBegan(t, e); };
    touchListener->onTouchMoved = [this](engine::Touch* t, engine::Event* e) { onTouchMoved(t, e); };
    touchListener->retain();
    getEventDispatcher()->addEventListenerWithSceneGraphPriority(touchListener, this);

    const float w = size.width, h = size.height;
    const float s = KDScaleFactors::resourceScaleFactor();
    if (engine::Sprite* arrow = createSprite("kuvo_balloon_say.png")) {
        arrow->setColor(kBalloon);
        arrow->setScale(1.0f / s);
        arrow->setPosition(w / 2, h);
        arrow->setRotation(180);
        addChild(arrow);
    }
    if (engine::ui::Scale9Sprite* background = createScale9Sprite("kuvo_button_radius16.png")) {
        // The content size is multiplied by the resource scale and the node scaled down by it, so
        // the background covers exactly the picker's size. The white keys are sized the same way.
        background->setContentSize(size * s);
        background->setScale(1.0f / s);
        background->setPosition(w / 2, h / 2);
        addChild(background);
    }

    // Eight white keys share the width less a margin of 10 on both sides. A picker of 700 x 250
    // gets keys of 85 x 170 that stand from y 20 to y 190.
    const float kw = (w - 20) / 8, kh = h - 80;
    for (int i = 0; i < 8; ++i) {
        Node* key = createScale9Sprite("kuvo_frame_selector_bottom.png");
        if (!key) {
            // Without the frame image a plain rectangle stands in. It is made larger by s as well,
            // because the scale of 1/s below applies to both kinds.
            auto* plain = engine::Sprite::create();
            plain->setTextureRect(engine::Rect(0, 0, kw * s, kh * s));
            key = plain;
        } else {
            key->setContentSize(Size(kw, kh) * s);
        }
        key->setScale(1.0f / s);
        key->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
        key->setPosition(10 + kw / 2 + float(i) * kw, kh / 2 + 20);
        key->setTag(kWhiteOffsets[i]);
        key->setColor(engine::Color3B::WHITE);
        addChild(key);
        keys.push_back(key);
    }
    // The white keys meet at thin grey lines, so that each stands out on the white background.
    for (int i = 1; i < 8; ++i) {
        auto* line = engine::Sprite::create();
        line->setTextureRect(engine::Rect(0, 0, 2, kh));
        line->setColor(kKeyLine);
        line->setPosition(10 + float(i) * kw, kh / 2 + 20);
        addChild(line);
    }
    // Black keys are centred on the borders between white keys. With keys 85 wide, x runs 95, 180,
    // 350, 435, 520: after the second black key the step doubles and skips the border at 265,
    // between E and F.
    float x = 10 + kw;
    for (int i = 0; i < 5; ++i) {
        auto* key = engine::Sprite::create();
        key->setTextureRect(engine::Rect(0, 0, 0.7f * kw, 0.6f * kh));
        key->setColor(kDark);
        // A black key is 0.6 of the white height and its centre lies 0.2 higher, so the top edges
        // meet: at a height of 250 it reaches from y 88 to y 190.
        key->setPosition(x, kh / 2 + 20 + 0.2f * kh);
        key->setTag(kBlackOffsets[i]);
        addChild(key);
        keys.push_back(key);
        x += i == 1 ? 2 * kw : kw;
    }

    auto* separator = engine::Sprite::create();
    separator->setTextureRect(engine::Rect(0, 0, w - 20, 5));
    separator->setColor(kDark);
    separator->setOpacity(128);
    separator->setPosition(w / 2, h - 62.5f);
    addChild(separator);

    lowLabel = makeLabel(noteName(baseNote), 15, Vec2(10 + kw / 2, 40));
    highLabel = makeLabel(noteName(baseNote + 12), 15, Vec2(w - 10 - kw / 2, 40));
    noteLabel = makeLabel(noteName(note), 30, Vec2(w / 2, h - 30));
    for (engine::Label* label : {lowLabel, highLabel, noteLabel}) {
        if (label) addChild(label, 2);
    }

    auto makeArrow = [this](const char* frame, const Vec2& position, bool up) {
        engine::Sprite* icon = createSprite(frame);
        if (icon) icon->setColor(kDark);
        KDButton* button = KDButton::createIconButton(icon, 50);
        button->exclusive = true;
        button->setPosition(position);
        button->setCallback([this, up](KDButton*) { moveOctave(up); });
        addChild(button, 3);
        return button;
    };
    leftArrow = makeArrow("keyboard_arrow_left.png", Vec2(35, h - 30), false);
    rightArrow = makeArrow("keyboard_arrow_right.png", Vec2(w - 35, h - 30), true);
    return true;
}

// The listener must leave the dispatcher here, as its callbacks would otherwise run on a destroyed
// picker.
KDNotePicker::~KDNotePicker() {
    if (touchListener) {
        if (engine::EventDispatcher* dispatcher = getEventDispatcher()) dispatcher->removeEventListener(touchListener);
        touchListener->release();
    }
}

// Walks the keys backwards because the black ones were added last and overlap the white ones; a
// point on both must give the black key.
Node* KDNotePicker::keyAt(const Vec2& point) const {
    for (auto it = keys.rbegin(); it != keys.rend(); ++it) {
        if ((*it)->getBoundingBox().containsPoint(point)) return *it;
    }
    return nullptr;
}

Node* KDNotePicker::keyWithOffset(int offset) const {
    for (Node* key : keys) {
        if (key->getTag() == offset) return key;
    }
    return nullptr;
}

// Returning false, for a hidden picker or a point beside the keys, leaves the touch unclaimed, so
// it is not swallowed and no moves follow.
bool KDNotePicker::onTouchBegan(engine::Touch* touch, engine::Event*) {
    if (!touch || !isVisible()) return false;
    return selectKey(keyAt(convertTouchToNodeSpace(touch)));
}

void KDNotePicker::onTouchMoved(engine::Touch* touch, engine::Event*) {
    if (!touch) return;
    Node* key = keyAt(convertTouchToNodeSpace(touch));
    // A key sounds once when the finger enters it, not again for each move within it. Off the keys
    // the last note stays chosen.
    if (key && key->getTag() + baseNote != note) selectKey(key);
}

void KDNotePicker::colourKeys(Node* selected) {
    const float half = getContentSize().height / 2;
    for (Node* key : keys) {
        if (key == selected) {
            key->setColor(kSelected);
        } else {
            // The original colour is told from the key's height instead of being stored: white
            // centres lie at half the height less 20, black ones 0.2 of the key height above that.
            // This separates them only in pickers taller than 180; at 250 the centres are 105 and
            // 139 against a half of 125.
            key->setColor(key->getPositionY() > half ? kDark : engine::Color3B::WHITE);
        }
    }
}

bool KDNotePicker::selectKey(Node* key) {
    if (!key) return false;
    colourKeys(key);
    note = clampNote(key->getTag() + baseNote);
    if (onNoteChanged) onNoteChanged(note);
    updateNoteLabel();
    if (playNote) playNote(note);
    return true;
}

// Leaves the key colours alone; moveOctave recolours after calling it.
void KDNotePicker::setCurrentNote(int chosen) {
    note = clampNote(chosen);
    if (onNoteChanged) onNoteChanged(note);
    updateNoteLabel();
    if (playNote) playNote(note);
}

// With base 60 and note 64, going up gives base 72 and note 76. At either end the base stays put,
// so the same note is told and played again.
void KDNotePicker::moveOctave(bool up) {
    const int offset = note - baseNote;
    baseNote = up ? std::min(baseNote + 12, MAX_BASE_NOTE) : std::max(baseNote - 12, MIN_NOTE);
    updateOctaveLabels();
    setCurrentNote(baseNote + offset);
    colourKeys(keyWithOffset(note - baseNote));
    preloadOctave(nullptr);
}

int KDNotePicker::setNote(int chosen) {
    note = clampNote(chosen);
    updateNoteLabel();
    // The highest note has no octave of its own: 120 % 12 would give offset 0 and a base of 120,
    // so it is shown as the top key, offset 12, of base 108. Note 67 gives offset 7 and base 60.
    const int offset = note < MAX_NOTE ? note % 12 : 12;
    baseNote = std::clamp(note - offset, MIN_NOTE, MAX_BASE_NOTE);
    updateOctaveLabels();
    colourKeys(keyWithOffset(offset));
    preloadOctave(nullptr);
    return note;
}

void KDNotePicker::updateOctaveLabels() {
    if (lowLabel) lowLabel->setString(noteName(baseNote));
    if (highLabel) highLabel->setString(noteName(baseNote + 12));
}

void KDNotePicker::updateNoteLabel() {
    if (noteLabel) noteLabel->setString(noteName(note));
}

void KDNotePicker::preloadOctave(std::function<void()> onReady) {
    // A call during a running preload is dropped along with its onReady, which then never runs.
    if (preloading) return;
    const KDRunControl::RunServices& services = KDRunControl::runServices;
    std::vector<int> missing;
    for (int n = baseNote; n <= baseNote + 12; ++n) {
        // Without a cache query no note counts as missing, and without isPrepared the synthesizer
        // counts as prepared.
        if (services.isNoteCached && !services.isNoteCached(defaultInstrument, float(n), NOTE_SECONDS)) {
            missing.push_back(n);
        }
    }
    const bool prepared = !services.isPrepared || services.isPrepared();
    if (prepared && missing.empty()) {
        if (onReady) onReady();
        return;
    }
    if (dialogHelper) dialogHelper->showBusy(translate("Loading"));
    pendingReady = std::move(onReady);
    preloading = true;
    // The step posted back to the main thread holds the picker, and lets go of it also when the
    // director drops the step (the program ending before the notes are ready).
    std::thread([this, held = engine::holdRef(this), missing, prepare = services.prepare,
                 render = services.renderNote]() mutable {
        // Runs on the worker with copies of the two service functions, and prepares before the
        // first note is rendered. The picker's own fields are left to the main thread.
        if (prepare) prepare();
        for (int n : missing) {
            if (render) render(defaultInstrument, float(n), NOTE_SECONDS);
        }
        engine::Director::performInMainThread([this, held = std::move(held)]() mutable {
            // The editor that showed the overlay may have gone meanwhile (the coding screen was left).
            KDDialogHelper* editor = currentProgramEditor;
            // The helper is only compared with the current editor before use, since the pointer
            // may be stale by now.
            if (dialogHelper && dialogHelper == editor) dialogHelper->hideBusy();
            // The flag and the stored completion are cleared before the completion runs, so that
            // it may start another preload.
            preloading = false;
            std::function<void()> ready = std::move(pendingReady);
            pendingReady = nullptr;
            if (ready) ready();
            // Let go of last, because this may be the final reference to the picker.
            held.reset();
        });
    }).detach();
}

std::string KDNotePicker::noteName(int chosen) {
    std::vector<std::string>& names = noteNames();
    if (names.empty()) {
        const nlohmann::json list = parseJson(engine::FileUtils::getInstance()->getStringFromFile("text/notes.json"));
        if (list.is_array()) {
            for (const nlohmann::json& name : list) {
                if (name.is_string()) names.push_back(name.get<std::string>());
            }
        }
    }
    if (names.empty()) return std::to_string(chosen);
    // The unsigned conversion keeps the index within the list even for a negative note. With 12
    // names, note 61 takes entry 1.
    const uint64_t index = static_cast<uint64_t>(static_cast<int64_t>(chosen)) % names.size();
    return I18N::format(translate(names[index]), {chosen});
}

void KDNotePicker::forgetNoteNames() { noteNames().clear(); }
