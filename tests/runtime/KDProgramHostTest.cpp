// The star award of a lesson: the clamp, a student's star only rising, a teacher's any star, the hints,
// the usage log and when the star dialog is shown.
#include "runtime/KDProgramHost.h"

#include <gtest/gtest.h>

#include "support/ScriptFixture.h"

using namespace runtime_test;

namespace {

// The award logic under test is the base class's; this host merely keeps its state in memory and
// records the calls, storing stars unclamped so that a clamped value can come from `award` alone.
struct FakeStarHost : KDProgramHost {
    bool hasEditor() const override { return true; }
    int32_t star() const override { return stars; }
    void setStar(int32_t star) override { stars = star; }
    void saveProject() override { ++saves; }
    int32_t lessonNumber() const override { return lesson; }
    void finishHints() override { ++hintsFinished; }
    void addHintStep(int32_t step) override { hintSteps.push_back(step); }
    void logStarEvent(int32_t star) override { logged.push_back(star); }
    bool isStarDialogShowing() const override { return showing; }
    void showStarDialog(int32_t star) override {
        shown.push_back(star);
        // The dialog stays open until a test sets this back, which is what the repeated awards
        // depend on.
        showing = true;
    }

    int32_t stars = 0;
    int32_t lesson = 1;
    int saves = 0;
    int hintsFinished = 0;
    bool showing = false;
    std::vector<int32_t> hintSteps;
    std::vector<int32_t> logged;
    std::vector<int32_t> shown;
};

class KDProgramHostStarTest : public ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        KDProgramHost::install(&host);
    }
    void TearDown() override {
        // The installed pointer refers to a member of this fixture, so it must be withdrawn before
        // the fixture is destroyed.
        KDProgramHost::install(nullptr);
        ScriptFixture::TearDown();
    }
    FakeStarHost host;
};

TEST_F(KDProgramHostStarTest, AStudentsStarOnlyRisesAndAnEqualOrLowerOneShowsNothingWhileTheDialogShows) {
    host.award(2);
    EXPECT_EQ(host.stars, 2);
    EXPECT_EQ(host.shown, std::vector<int32_t>{2});
    EXPECT_EQ(host.logged, std::vector<int32_t>{2});
    EXPECT_EQ(host.hintSteps, std::vector<int32_t>{6});
    host.award(1);
    EXPECT_EQ(host.stars, 2);
    EXPECT_EQ(host.saves, 1);
    EXPECT_EQ(host.shown, std::vector<int32_t>{2});   // the dialog still shows
    host.showing = false;
    // With the dialog closed, the lower award is shown as 1 while the stored star stays 2.
    host.award(1);
    EXPECT_EQ(host.stars, 2);
    EXPECT_EQ(host.shown, (std::vector<int32_t>{2, 1}));
    // 5 is clamped to 3. Being higher than the stored 2, it is shown even though the dialog is
    // still open.
    host.award(5);
    EXPECT_EQ(host.stars, 3);
    EXPECT_EQ(host.shown.back(), 3);
}

TEST_F(KDProgramHostStarTest, ATeachersStarIsStoredAsGivenAndZeroShowsNothing) {
    user.level = KDUserLevel::Teacher;
    host.lesson = 3;
    host.award(2);
    host.award(1);
    EXPECT_EQ(host.stars, 1);
    EXPECT_EQ(host.saves, 2);
    EXPECT_TRUE(host.logged.empty());      // only students' awards are logged
    EXPECT_TRUE(host.hintSteps.empty());   // from lesson 3 on no hint step is added
    EXPECT_EQ(host.hintsFinished, 2);
    // Closed first, so that an open dialog cannot be the reason why zero shows nothing.
    host.showing = false;
    host.award(0);
    // -4 is clamped to 0 and, like 0 itself, neither opens the dialog nor finishes the hints.
    host.award(-4);
    EXPECT_EQ(host.stars, 0);
    EXPECT_EQ(host.shown, std::vector<int32_t>{2});   // the lower star found the dialog showing
    EXPECT_EQ(host.hintsFinished, 2);
}

TEST_F(KDProgramHostStarTest, TheBuiltinsSetAndReadTheStarWithoutAnEditorNothingIsKept) {
    KDCharacter* cat = sprite("[]");
    KDProcessor* script = KDProcessor::create(first(cat), nullptr, {});
    // The text is read as a number and its fraction cut off: 2.7 becomes 2, not 3.
    std::vector<KDValue*> arguments = {KDValue::create()->setString("2.7")};
    (*KDBuiltinTable::find("@setStar"))(script, "@setStar", arguments, nullptr);
    std::vector<KDValue*> none;
    EXPECT_EQ((*KDBuiltinTable::find("@getStar"))(script, "@getStar", none, nullptr)->getNumber(), 2);

    // With no host installed, `get` still returns one that can be called; it keeps nothing, so the
    // star reads 0 after an award of 3.
    KDProgramHost::install(nullptr);
    KDProgramHost::get().award(3);
    EXPECT_EQ((*KDBuiltinTable::find("@getStar"))(script, "@getStar", none, nullptr)->getNumber(), 0);
}

}  // namespace
