// The QR code dialog of the project menu: the address it encodes, its size, Copy URL and Save QR with
// what each tells.
#include "home/HomeProjectSelectorMine.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include "engine/2d/Label.h"
#include "engine/2d/Sprite.h"
#include "home/HomeFixture.h"
#include "model/KDImage.h"
#include "ui/KDButton.h"
#include "ui/KDMenuItem.h"

using engine::Size;

namespace {

// The base has no trailing slash: the expected addresses are built by putting a path that starts
// with one directly behind it.
constexpr const char* kBase = "https://api.example.test";

class HomeProjectSelectorQrCodeTest : public HomeFixture {
protected:
    // The base set-up runs first, then the settings, the caches directory and the dialog runner
    // are replaced, and only after that is the list created. `host` is retained here and released
    // in TearDown, so it lives for the whole test whatever the list does with it.
    void SetUp() override {
        HomeFixture::SetUp();
        Settings::getInstance()->apiBaseUrl = kBase;
        caches = scratch + "/caches/";
        KDFileUtils::createDirectory(caches);
        PlatformFunctions::setCachesDirectory(caches);
        PlatformFunctions::setDialogRunner(&dialogs);
        host = engine::Node::create();
        host->setContentSize(Size(800, 431));
        host->retain();
        list = HomeProjectSelectorMine::create(host, host, HomeProjectSelectorMine::MY_STUFF, Size(600, 431));
        ASSERT_NE(list, nullptr);
    }
    // The runner set in SetUp points at `dialogs`, a member of this fixture. GoogleTest makes a
    // new fixture object for each test, so the pointer has to be cleared before this one is
    // destroyed.
    void TearDown() override {
        host->release();
        PlatformFunctions::setDialogRunner(nullptr);
        PlatformFunctions::setCachesDirectory("");
        HomeFixture::TearDown();
    }

    // Gives an empty string when there is no dialog or no title label, so a missing dialog shows
    // up as a failed comparison instead of a null dereference.
    std::string title() const {
        return list->primaryDialog && list->primaryDialog->titleLabel ? list->primaryDialog->titleLabel->getString()
                                                                     : std::string();
    }
    std::string message() const {
        return list->primaryDialog && list->primaryDialog->messageLabel ? list->primaryDialog->messageLabel->getString()
                                                                       : std::string();
    }
    // The cast gives null both for a missing child and for one that is not a KDButton, so callers
    // have a single case to check.
    KDButton* button(const std::string& name) const {
        return list->primaryDialog ? dynamic_cast<KDButton*>(list->primaryDialog->content->getChildByName(name)) : nullptr;
    }
    engine::Node* code() const {
        return list->primaryDialog ? list->primaryDialog->content->getChildByName("qrCode") : nullptr;
    }
    // Calls the button's callback directly, without going through touch handling. The fatal
    // assertion leaves only this helper: the calling test goes on with its next line.
    void press(const std::string& name) {
        KDButton* found = button(name);
        ASSERT_NE(found, nullptr) << name;
        found->tapCallback(found);
    }

    std::string caches;
    testing_support::FakeDialogs dialogs;
    engine::Node* host = nullptr;
    HomeProjectSelectorMine* list = nullptr;
};

TEST_F(HomeProjectSelectorQrCodeTest, TheAddressNamesTheTokenElseTheNumber) {
    struct Case { int32_t number; const char* token; const char* address; };
    // With a token the number is ignored and the path ends in /landing; without one the number is
    // used and /landing is left out. In the last case the slash, space, question mark and hash
    // become %2F, %20, %3F and %23.
    for (const Case& c : {Case{30000001, "ab12cd", "/contents/ab12cd/landing"},
                          Case{20000001, "", "/contents/20000001"},
                          // A token stays one path segment, whatever it holds.
                          Case{30000001, "a/b c?d#e", "/contents/a%2Fb%20c%3Fd%23e/landing"}}) {
        EXPECT_EQ(HomeProjectSelector::projectAddress(c.number, c.token), std::string(kBase) + c.address) << c.token;
    }
}

TEST_F(HomeProjectSelectorQrCodeTest, TheMenuOffersTheCodeOfAPublishedWorkAndCopiesItsAddress) {
    // SDL's clipboard functions need the video subsystem, which is started here and given back at
    // the end of the test.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    KDProjectRef* work = KDProjectRef::create(20000001, "Rocket");
    work->sharedProjectId = 30000004;
    // Builds the menu anew on each call, so the second call sees the review status changed in
    // between.
    auto offers = [this, work] {
        for (const KDMenuItem& item : list->projectMenuItems(work)) {
            if (item.tag == HomeProjectSelector::SHOW_QR_CODE) return true;
        }
        return false;
    };
    EXPECT_FALSE(offers()) << "a work under review has no code to show";
    work->reviewStatus = 3;
    ASSERT_TRUE(offers());

    struct Case { int32_t shared; const char* token; std::string address; };
    // The three cases fix the precedence: the shared number 30000004 goes before the work's own
    // 20000001, which is used only when the shared one is 0, and a token goes before both.
    for (const Case& c : {Case{30000004, "", std::string(kBase) + "/contents/30000004"},
                          Case{0, "", std::string(kBase) + "/contents/20000001"},
                          Case{30000004, "tok", std::string(kBase) + "/contents/tok/landing"}}) {
        work->sharedProjectId = c.shared;
        work->projectToken = c.token;
        ASSERT_TRUE(list->onProjectMenuItem(work, HomeProjectSelector::SHOW_QR_CODE));
        EXPECT_EQ(title(), "Show QR code");
        ASSERT_NE(code(), nullptr);
        press("Copy URL");
        // SDL hands over a buffer that the caller must free with SDL_free, so the text is copied
        // into a string for the comparison first.
        char* copied = SDL_GetClipboardText();
        EXPECT_EQ(std::string(copied ? copied : ""), c.address);
        SDL_free(copied);
        // By now the notice has taken the place of the code dialog in `primaryDialog`, so title()
        // and message() read the notice.
        EXPECT_EQ(title(), "Copy");
        EXPECT_EQ(message(), "Copied URL to clipboard.");
        // Frees the primary slot; the code dialog of the next case would be refused while the
        // notice is open.
        list->closeDialog();
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

TEST_F(HomeProjectSelectorQrCodeTest, TheDialogFitsTheCodeAndTakesTheOnePrimarySlot) {
    struct Case { const char* what; std::string token; };
    // The 340 characters force a QR code with many more modules than the short address needs,
    // which brings out the case where the code, not the minimum width, decides the dialog's width.
    for (const Case& c : {Case{"a short address", ""}, Case{"a long token", std::string(340, 't')}}) {
        list->showQrCode(30000001, c.token);
        ASSERT_NE(code(), nullptr) << c.what;
        const Size shown = code()->getContentSize();
        // Six pixels a module and a border of one module on each side: 21 modules and more.
        EXPECT_GE(shown.width, 23 * 6) << c.what;
        EXPECT_EQ(static_cast<int>(shown.width) % 6, 0) << c.what;
        const Size dialog = list->primaryDialog->panel->getContentSize();
        // The width has a floor: a code 138 wide gives max(400, 138) + 80 = 480, and only a code
        // wider than 400 makes the dialog grow. The height has none and follows the code: 40 + 138
        // + 140 = 318.
        EXPECT_FLOAT_EQ(dialog.width, std::max(400.0f, shown.width) + 80) << c.what;
        EXPECT_FLOAT_EQ(dialog.height, 40 + shown.height + 140) << c.what;
        EXPECT_FLOAT_EQ(code()->getPositionY(), 80) << c.what;
        EXPECT_FLOAT_EQ(code()->getPositionX(), list->primaryDialog->content->getContentSize().width / 2) << c.what;
        if (!c.token.empty()) EXPECT_GT(dialog.width, 480) << "a wide code widens the dialog";
        // The pointer is kept to show that the refused call leaves the very same dialog open, not
        // a new one in its place.
        KDDialogBox* open = list->primaryDialog;
        list->showQrCode(30000002, "");
        EXPECT_EQ(list->primaryDialog, open) << "a second dialog is refused while the slot is taken";
        list->closeDialog();
    }
}

TEST_F(HomeProjectSelectorQrCodeTest, SaveQrCopiesTheCodeWhereTheUserSaysAndTellsOnlyWhatHappened) {
    const std::string chosen = scratch + "/Pictures";
    KDFileUtils::createDirectory(chosen);
    const std::string address = HomeProjectSelector::projectAddress(30000009, "");

    dialogs.chosen = chosen;
    list->showQrCode(30000009, "");
    press("Save QR");
    // Fatal, because the next line reads the first request and must not index an empty vector.
    ASSERT_EQ(dialogs.folderRequests.size(), 1u);
    EXPECT_EQ(dialogs.folderRequests[0].first, "qr.png");
    EXPECT_EQ(title(), "Save");
    EXPECT_EQ(message(), "Saved QR code to album.");
    // The saved picture is the code of the address, module for module.
    KDImage* saved = KDImage::readImageFromFile(chosen + "/qr.png", true, nullptr);
    // Encodes the same address independently of the dialog, so the saved file is compared with a
    // code made directly from the address.
    KDImage* expected = KDImage::createQRCode(address, 48, engine::Color4B::BLACK, engine::Color4B::WHITE);
    ASSERT_NE(saved, nullptr);
    ASSERT_NE(expected, nullptr);
    // Both sizes have to match before the loop, which uses the expected picture's dimensions to
    // index the buffers of both.
    ASSERT_EQ(saved->getWidth(), expected->getWidth());
    ASSERT_EQ(saved->getHeight(), expected->getHeight());
    int differing = 0;
    for (int y = 0; y < expected->getHeight(); ++y) {
        for (int x = 0; x < expected->getWidth(); ++x) {
            // Pixels lie row by row with four bytes each: in a picture 100 wide, x = 2 and y = 1
            // give (100 + 2) * 4 = 408. Only the first byte of a pixel is compared, which is
            // enough to tell black from white.
            const size_t at = (static_cast<size_t>(y) * expected->getWidth() + x) * 4;
            if (saved->getData()[at] != expected->getData()[at]) ++differing;
        }
    }
    EXPECT_EQ(differing, 0);
    saved->release();
    expected->release();
    list->closeDialog();

    // Saving again writes the same caches file over the first one.
    list->showQrCode(30000009, "");
    press("Save QR");
    EXPECT_EQ(message(), "Saved QR code to album.");
    list->closeDialog();

    // The folder dialog cancelled: nothing is copied and nothing is said.
    KDFileUtils::removePath(chosen + "/qr.png");
    // An empty path is how the fake dialog reports a cancel. The copy from the earlier saves has
    // just been removed, so a file found below could only come from this round.
    dialogs.chosen = "";
    list->showQrCode(30000009, "");
    press("Save QR");
    EXPECT_EQ(list->primaryDialog, nullptr);
    EXPECT_FALSE(KDFileUtils::isFileExist(chosen + "/qr.png"));

    // A folder that cannot take it: the failure is told.
    dialogs.chosen = scratch + "/missing/folder";
    list->showQrCode(30000009, "");
    press("Save QR");
    EXPECT_EQ(title(), "Save");
    EXPECT_EQ(message(), "Save QR: failed");
    list->closeDialog();
}

}  // namespace
