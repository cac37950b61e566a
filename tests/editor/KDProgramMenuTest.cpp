// The long-press menu of a program: its entries by the user's level, block level and the program's kind,
// and what its copy and its hiding do.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/KDProgramMenu.h"
#include "model/KDBlock.h"

namespace {

std::vector<std::string> texts(const std::vector<KDProgramMenu::Entry>& entries) {
    std::vector<std::string> result;
    for (const KDProgramMenu::Entry& entry : entries) result.push_back(entry.text);
    return result;
}

// A student gets the copy entry only from block level 999 on, so 998 still gives an empty menu,
// while teachers and developers get it at level 0. The second entry needs a listener on top, so an
// action offers copying alone, and its wording follows hideLevel: 0 offers to hide, 1 offers to
// show.
TEST(KDProgramMenu, TheEntriesFollowTheUsersLevelAndTheProgram) {
    KDBlock* listener = KDBlock::create(KDBlockType::LISTENER, 1);
    KDBlock* hidden = KDBlock::create(KDBlockType::LISTENER, 1);
    hidden->hideLevel = 1;
    KDBlock* action = KDBlock::create(KDBlockType::ACTION, 2);
    struct Case {
        KDUserLevel level;
        int32_t blockLevel;
        KDBlock* top;
        std::vector<std::string> entries;
    };
    const Case cases[] = {
        {KDUserLevel::Student, 0, listener, {}},
        {KDUserLevel::Student, 998, listener, {}},
        {KDUserLevel::Student, 999, listener, {"Copy blocks"}},
        {KDUserLevel::Teacher, 0, listener, {"Copy blocks", "Hide from student"}},
        {KDUserLevel::Teacher, 0, hidden, {"Copy blocks", "Show to student"}},
        {KDUserLevel::Teacher, 0, action, {"Copy blocks"}},
        {KDUserLevel::Developer, 0, hidden, {"Copy blocks", "Show to student"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(texts(KDProgramMenu::entriesFor(c.level, c.blockLevel, c.top)), c.entries)
            << "level " << static_cast<int>(c.level) << ", block level " << c.blockLevel;
    }
    // The tags are checked by position as well as the texts, so that each entry is tied to its
    // command.
    const std::vector<KDProgramMenu::Entry> teacher = KDProgramMenu::entriesFor(KDUserLevel::Teacher, 0, listener);
    ASSERT_EQ(teacher.size(), 2u);
    EXPECT_EQ(teacher[0].tag, KDProgramMenu::kCopyTag);
    EXPECT_EQ(teacher[1].tag, KDProgramMenu::kHideTag);
    // Toggling changes the listener that the cases above expect to be visible, so it comes last.
    // It goes from 0 to 1 and back to 0.
    KDProgramMenu::toggleHidden(listener);
    EXPECT_EQ(listener->hideLevel, 1);
    KDProgramMenu::toggleHidden(listener);
    EXPECT_EQ(listener->hideLevel, 0);
}

}  // namespace
