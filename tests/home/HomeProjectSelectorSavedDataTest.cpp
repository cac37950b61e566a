// "Saved data" of the project menu: the pictures and movies in a work's save-data folder, in a menu whose
// layout follows the folder's size, and the chosen file shown in the hints viewer.
#include "home/HomeProjectSelectorMine.h"

#include <gtest/gtest.h>

#include <set>

#include "engine/2d/MenuItem.h"
#include "foundation/KDFileUtils.h"
#include "home/HomeFixture.h"
#include "platform/KDWindowActivator.h"
#include "store/KDProjectPaths.h"
#include "ui/KDMenu.h"

using engine::Size;

namespace {

// The id of the one work these tests make; savedData() builds that work's folder path from it, so
// makeWork() and the saved files have to agree on this number.
constexpr int32_t kWork = 20000001;

// Answers false to every request, so no viewer window is ever reported as brought to the front.
// The tests then look in launcher for the start that choosing an item causes.
struct NoWindows : KDWindowActivator {
    bool activate(const std::string&) override { return false; }
};

class HomeProjectSelectorSavedDataTest : public HomeFixture {
protected:
    void SetUp() override {
        HomeFixture::SetUp();
        // The final slash matters: the tests form the hints path by plain concatenation, caches +
        // "hints.txt".
        caches = scratch + "/caches/";
        KDFileUtils::createDirectory(caches);
        PlatformFunctions::setCachesDirectory(caches);
        PlatformFunctions::setWindowActivator(&windows);
        host = engine::Node::create();
        host->setContentSize(Size(800, 431));
        // The fixture holds its own reference to the host and to the work, since the list and its
        // menu go on using both after SetUp returns. TearDown gives each reference back once.
        host->retain();
        work = makeWork(kWork, "Camera game");
        work->retain();
        list = HomeProjectSelectorMine::create(host, host, HomeProjectSelectorMine::MY_STUFF, Size(600, 431));
        ASSERT_NE(list, nullptr);
    }
    // Dialogs are closed first, while the work and the host they were opened for are still held.
    // The activator is reset because it points at the member windows, which goes away with the
    // fixture.
    void TearDown() override {
        while (topDialog()) KDDialogBox::closeTopmost();
        work->release();
        host->release();
        PlatformFunctions::setWindowActivator(nullptr);
        PlatformFunctions::setCachesDirectory("");
        HomeFixture::TearDown();
    }
    std::string savedData() {
        return KDProjectPaths::getSaveDataDirectory(KDProjectPaths::getProjectDirectory(kWork, "projects"));
    }
    // The name is appended directly, so the directory string has to end in a separator.
    void save(const std::string& name) { testing_support::writeFile(savedData() + name, "saved " + name); }
    // The open menu's items in their order.
    std::vector<engine::MenuItem*> items() {
        // Gathers the items by type from all depths of the topmost dialog. The result is also
        // empty when no dialog is open.
        std::vector<engine::MenuItem*> found;
        if (KDDialogBox* menu = topDialog()) {
            menu->enumerateChildren("//.*", [&found](engine::Node* node) {
                if (auto* item = dynamic_cast<engine::MenuItem*>(node)) found.push_back(item);
                // Returning false lets the enumeration go on; true would end it at the first node.
                return false;
            });
        }
        return found;
    }

    std::string caches;
    NoWindows windows;
    engine::Node* host = nullptr;
    KDProjectRef* work = nullptr;
    HomeProjectSelectorMine* list = nullptr;
};

TEST_F(HomeProjectSelectorSavedDataTest, OnlyPicturesAndMoviesAreListedWhateverTheCaseOfTheirExtension) {
    // The entry "png" has no dot, so it is a name without an extension and must be left out, while
    // "picture1.PNG" counts as a picture.
    for (const char* name : {"notes.txt", "picture1.PNG", "clip.mov", "photo.Jpeg", "shot.jpg", "movie.MP4",
                             "png", "archive.zip"}) {
        save(name);
    }
    const std::vector<std::string> media = HomeProjectSelector::savedMediaFiles(savedData());
    // Compared as sets because the order of the listing is not part of this check.
    EXPECT_EQ(std::set<std::string>(media.begin(), media.end()),
              (std::set<std::string>{"picture1.PNG", "clip.mov", "photo.Jpeg", "shot.jpg", "movie.MP4"}));
    // A folder that does not exist gives an empty list, not a failure.
    EXPECT_TRUE(HomeProjectSelector::savedMediaFiles(savedData() + "missing/").empty());
}

TEST_F(HomeProjectSelectorSavedDataTest, SevenEntriesMakeTwoColumnsAndTheChosenItemShowsItsOwnFile) {
    // A long name is shortened in the menu; the file is still found by the item's place.
    const std::string longName = std::string(60, 'a') + " drawing.png";
    // Five text files and two media files make seven entries. Only the two media files become
    // items, yet the columns follow all seven. The long name has 60 + 12 = 72 characters.
    for (const std::string& name : {std::string("a.txt"), std::string("b.txt"), std::string("c.txt"),
                                    std::string("d.txt"), std::string("e.txt"), longName, std::string("clip.mov")}) {
        save(name);
    }
    work->hasSaveData = true;
    ASSERT_TRUE(list->onProjectMenuItem(work, HomeProjectSelector::SAVED_DATA));
    ASSERT_NE(topDialog(), nullptr);
    ASSERT_NE(topDialog()->menu, nullptr);
    const std::vector<engine::MenuItem*> shown = items();
    ASSERT_EQ(shown.size(), 2u);
    // Two columns of 320 points: the items stand side by side.
    EXPECT_NE(shown[0]->getPositionX(), shown[1]->getPositionX());
    // Read again here to learn the order: the tag of an item is its index in this list, so two
    // calls on an unchanged folder must give the same order.
    const std::vector<std::string> media = HomeProjectSelector::savedMediaFiles(savedData());
    for (size_t index = 0; index < shown.size(); ++index) {
        EXPECT_EQ(shown[index]->getTag(), static_cast<int>(index));
        shown[index]->activate();
        ASSERT_FALSE(launcher.started().empty());
        // The last argument of the latest start is the path of the hints file.
        EXPECT_EQ(launcher.started().back().back(), caches + "hints.txt");
        // The file holds just the chosen path and a line end. On the second pass it must have been
        // replaced, since an appended file would hold both paths.
        EXPECT_EQ(KDFileUtils::getStringFromFile(caches + "hints.txt"), savedData() + media[index] + "\n");
    }
    // The menu stays open for the next choice.
    EXPECT_NE(topDialog(), nullptr);
}

TEST_F(HomeProjectSelectorSavedDataTest, AFolderWithoutMediaOpensAnEmptyMenu) {
    save("notes.txt");
    // The choice counts as handled even when there is nothing to list.
    ASSERT_TRUE(list->onProjectMenuItem(work, HomeProjectSelector::SAVED_DATA));
    EXPECT_TRUE(items().empty());
}

}  // namespace
