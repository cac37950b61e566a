// The note picker as a finger plays it: notes set from the number field are clamped and move the octave,
// the arrows move the octave and play the note again, a slide plays each key once, and the note names
// come from "text/notes.json" (the number itself without it).
#include "editor/KDNotePicker.h"
#include "editor/KDRunControl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/KDProgramEditor.h"
#include "engine/events/Touch.h"
#include "support/KeyboardFixture.h"
#include "support/TestPaths.h"
#include "ui/KDButton.h"

namespace {

using engine::Vec2;

const engine::Color3B kSelected(183, 214, 251);

class KDNotePickerTest : public KeyboardFixture {
protected:
    void SetUp() override {
        KeyboardFixture::SetUp();
        KDRunControl::runServices = {};   // every note counts as rendered
        KDNotePicker::forgetNoteNames();
        picker = KDNotePicker::create(engine::Size(700, 250), nullptr);
        ASSERT_NE(picker, nullptr);
        picker->setPosition(50, 100);
        content->addChild(picker);
        picker->playNote = [this](int note) { played.push_back(note); };
        picker->onNoteChanged = [this](int note) { told.push_back(note); };
    }
    void TearDown() override {
        KDNotePicker::forgetNoteNames();
        KDRunControl::runServices = KDRunControl::synthesizerServices();
        KeyboardFixture::TearDown();
    }

    // The selected keys' offsets.
    std::vector<int> selected() const {
        std::vector<int> offsets;
        for (engine::Node* key : picker->keys) {
            if (key->getColor() == kSelected) offsets.push_back(key->getTag());
        }
        return offsets;
    }

    // Puts the touch on the key: low on a white key, where no black key covers it; in the middle of a
    // black key.
    void place(engine::Touch& touch, int offset) const {
        engine::Node* key = picker->keyWithOffset(offset);
        const engine::Rect box = key->getBoundingBox();
        const Vec2 local(box.getMidX(), box.getMinY() < 50 ? box.getMinY() + 10 : box.getMidY());
        const Vec2 world = picker->convertToWorldSpace(local);
        touch.setTouchInfo(1, world.x, world.y);
    }

    KDNotePicker* picker = nullptr;
    std::vector<int> played;
    std::vector<int> told;
};

TEST_F(KDNotePickerTest, ANoteSetFromTheFieldIsClampedAndShowsItsOctave) {
    struct Case {
        int given;
        int note;
        int base;
        int offset;
    };
    for (const Case& c : {Case{60, 60, 60, 0}, Case{71, 71, 60, 11}, Case{121, 120, 108, 12}, Case{120, 120, 108, 12},
                          Case{5, 12, 12, 0}, Case{-300, 12, 12, 0}, Case{119, 119, 108, 11}}) {
        SCOPED_TRACE(c.given);
        EXPECT_EQ(picker->setNote(c.given), c.note);
        EXPECT_EQ(picker->getNote(), c.note);
        EXPECT_EQ(picker->getBaseNote(), c.base);
        EXPECT_EQ(selected(), std::vector<int>{c.offset});
        EXPECT_EQ(picker->noteLabel->getString(), KDNotePicker::noteName(c.note));
        EXPECT_EQ(picker->lowLabel->getString(), KDNotePicker::noteName(c.base));
        EXPECT_EQ(picker->highLabel->getString(), KDNotePicker::noteName(c.base + 12));
    }
    EXPECT_TRUE(played.empty());
    EXPECT_TRUE(told.empty());
}

TEST_F(KDNotePickerTest, TheArrowsMoveTheOctaveAndPlayTheNoteAgain) {
    picker->setNote(110);
    picker->rightArrow->notifyTapped();   // the top octave stays
    EXPECT_EQ(picker->getBaseNote(), 108);
    EXPECT_EQ(picker->getNote(), 110);
    picker->leftArrow->notifyTapped();
    EXPECT_EQ(picker->getBaseNote(), 96);
    EXPECT_EQ(picker->getNote(), 98);
    EXPECT_EQ(played, (std::vector<int>{110, 98}));
    EXPECT_EQ(told, (std::vector<int>{110, 98}));
    picker->setNote(12);
    picker->leftArrow->notifyTapped();   // the bottom octave stays
    EXPECT_EQ(picker->getBaseNote(), 12);
    EXPECT_EQ(picker->getNote(), 12);
}

TEST_F(KDNotePickerTest, ASlidePlaysEachKeyOnce) {
    picker->setNote(60);
    engine::Touch touch;
    place(touch, 0);
    ASSERT_TRUE(picker->onTouchBegan(&touch, nullptr));
    picker->onTouchMoved(&touch, nullptr);   // still on the same key
    place(touch, 1);
    picker->onTouchMoved(&touch, nullptr);
    place(touch, 2);
    picker->onTouchMoved(&touch, nullptr);
    picker->onTouchMoved(&touch, nullptr);
    EXPECT_EQ(played, (std::vector<int>{60, 61, 62}));
    EXPECT_EQ(told, played);
    EXPECT_EQ(selected(), std::vector<int>{2});
    EXPECT_EQ(picker->noteLabel->getString(), "D (62)");

    engine::Touch outside;
    const Vec2 away = picker->convertToWorldSpace(Vec2(350, 240));
    outside.setTouchInfo(2, away.x, away.y);
    EXPECT_FALSE(picker->onTouchBegan(&outside, nullptr));
}

TEST_F(KDNotePickerTest, NamesComeFromTheNotesFileRoundAndRound) {
    EXPECT_EQ(KDNotePicker::noteName(60), "C (60)");
    EXPECT_EQ(KDNotePicker::noteName(0), "C (0)");
    EXPECT_EQ(KDNotePicker::noteName(12), "C (12)");
    EXPECT_EQ(KDNotePicker::noteName(70), "A# (70)");
    // A negative note counts as a huge unsigned number: 2^64 - 1 is 3 modulo 12.
    EXPECT_EQ(KDNotePicker::noteName(-1), "D# (-1)");

    engine::FileUtils::getInstance()->setDefaultResourceRootPath(testing_support::scratchDir() + "/");
    KDNotePicker::forgetNoteNames();
    EXPECT_EQ(KDNotePicker::noteName(60), "60");
    EXPECT_EQ(KDNotePicker::noteName(-7), "-7");
}

}  // namespace
