// KDNotePicker: the small piano keyboard of the "Choose note" dialog. It shows one octave (C to the next
// C) with the names of its lowest and highest notes, the name of the chosen note and two arrows that move
// it by an octave. Touching or sliding over a key chooses its note, plays it with the piano and tells the
// owner. Notes are MIDI numbers (60 the middle C), chosen between 12 and 120. The note names of the whole
// program come from here ("text/notes.json"). Created by the program editor's note dialog and removed
// with it; main thread only, apart from the preload worker, which only renders notes.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "engine/2d/Node.h"

namespace engine {
class Event;
class EventListenerTouchOneByOne;
class Label;
class Touch;
}  // namespace engine
class KDButton;
class KDDialogHelper;

class KDNotePicker : public engine::Node {
public:
    static constexpr int MIN_NOTE = 12;
    static constexpr int MAX_NOTE = 120;
    static constexpr int MAX_BASE_NOTE = 108;
    static constexpr float NOTE_SECONDS = 0.5f;
    static const char* const defaultInstrument;   // "01-piano"

    // A picker of the size (the note dialog uses 700 x 250); the busy overlay of its preloads opens
    // through `dialogHelper` (may be null). Autoreleased.
    static KDNotePicker* create(const engine::Size& size, KDDialogHelper* dialogHelper);

    // Shows a note chosen elsewhere, clamped; moves the keyboard to its octave. Tells nobody, plays
    // nothing. Returns the clamped note.
    int setNote(int note);
    // Chooses the key's note (tag + base note), tells the owner and plays it; false without a key.
    bool selectKey(engine::Node* key);
    // Chooses a note without a key (the arrows): clamped, told and played.
    void setCurrentNote(int note);
    // The octave's first key (C) an octave higher or lower, the chosen note keeping its place in it.
    void moveOctave(bool up);
    // Renders the shown octave's notes that are not cached yet on a worker, under the busy overlay; the
    // completion runs once they are ready (at once when nothing is missing). Ignored while one runs.
    void preloadOctave(std::function<void()> onReady);

    // The display name of a note: the entry note modulo the number of names of "text/notes.json",
    // translated, with the note as its first argument; the number itself when there are no names.
    static std::string noteName(int note);
    // Forgets the names read, so that the next noteName reads the file again.
    static void forgetNoteNames();

    int getNote() const { return note; }
    int getBaseNote() const { return baseNote; }
    // The key under the point (picker coordinates), black keys first; null when none.
    engine::Node* keyAt(const engine::Vec2& point) const;
    // The key whose tag (offset in the octave) is given.
    engine::Node* keyWithOffset(int offset) const;
    bool isPreloading() const { return preloading; }

    bool onTouchBegan(engine::Touch* touch, engine::Event* event);
    void onTouchMoved(engine::Touch* touch, engine::Event* event);

    // Told when the user chooses a note.
    std::function<void(int note)> onNoteChanged;
    // How a chosen note sounds; the piano of the shared synthesizer unless replaced.
    std::function<void(int note)> playNote;

    engine::Label* lowLabel = nullptr;
    engine::Label* noteLabel = nullptr;
    engine::Label* highLabel = nullptr;
    KDButton* leftArrow = nullptr;
    KDButton* rightArrow = nullptr;
    std::vector<engine::Node*> keys;   // white keys, then black keys; children

protected:
    KDNotePicker() = default;
    ~KDNotePicker() override;
    using engine::Node::init;
    bool init(const engine::Size& size, KDDialogHelper* helper);

private:
    void colourKeys(engine::Node* selected);
    void updateOctaveLabels();
    void updateNoteLabel();

    engine::EventListenerTouchOneByOne* touchListener = nullptr;
    KDDialogHelper* dialogHelper = nullptr;
    int baseNote = 60;
    int note = 60;
    bool preloading = false;
    std::function<void()> pendingReady;
};
