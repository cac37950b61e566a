/*
 * Checks the ready-made list of key choices by sampling the values, texts and sizes of its items.
 */
#include "ui/KDSelectBoxItem.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/base/AutoreleasePool.h"

namespace {

class KDSelectBoxItemTest : public ::testing::Test {
protected:
    // Drops the autoreleased objects a test leaves behind, since no scene here owns them.
    void TearDown() override { engine::AutoreleasePool::getInstance()->clear(); }
};

TEST_F(KDSelectBoxItemTest, KeySelectItems) {
    std::vector<KDSelectBoxItem*> items = makeKeySelectItems(30, 20);
    ASSERT_EQ(items.size(), 45u);
    EXPECT_EQ(items[0]->getValue(), "@keycode:Space");
    EXPECT_EQ(items[4]->getValue(), "@keycode:DownArrow");
    EXPECT_EQ(items[5]->getValue(), "@keycode:0");
    // The samples fit ten digits from index 5 and 26 letters from 15, which puts "." at 41.
    EXPECT_EQ(items[15]->getValue(), "@keycode:a");
    EXPECT_EQ(items[15]->getText(), "a");
    EXPECT_EQ(items[41]->getValue(), "@keycode:.");
    EXPECT_EQ(items[44]->getValue(), "@keycode:Any");
    EXPECT_EQ(items[44]->getText(), "Any");
    EXPECT_EQ(items[0]->getRowHeight(), 30);
    EXPECT_EQ(items[0]->getFontSize(), 20);
    EXPECT_EQ(items[0]->getChildrenCount(), 1u);
}

}  // namespace
