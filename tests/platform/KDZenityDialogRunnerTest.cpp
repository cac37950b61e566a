/*
 * Pins down the exact command lines KDZenityDialogRunner builds for its open, save and folder
 * dialogs, and how it reads the result. Each test gives a FakeLauncher an answer function that
 * plays the installed program, then looks at ran(). A result of -1 from the launcher means the
 * program could not start and leads on to kdialog; the result 1 is a cancel and ends the request
 * with an empty path.
 */
#include "platform/KDZenityDialogRunner.h"

#include <gtest/gtest.h>

#include "support/FakePlatformServices.h"

using testing_support::FakeLauncher;

namespace {

const std::vector<KDDialogRunner::FileFilter> kFilters = {{"AUDIO(*.m4a;*.mp3)", {"*.m4a", "*.mp3"}},
                                                          {"ALL(*.*)", {"*"}}};

}  // namespace

TEST(KDZenityDialogRunner, ZenityAnswersWithOneArgumentPerOption) {
    FakeLauncher launcher;
    launcher.answer = [](const std::vector<std::string>& arguments, std::string* output) {
        if (arguments[0] != "zenity") return -1;
        *output = "/home/child/My Music/song one.m4a\n";
        return 0;
    };
    KDZenityDialogRunner dialogs(launcher);
    // The newline that ends the program's output is cut off, while the spaces inside the path
    // stay.
    EXPECT_EQ(dialogs.openFile("/home/child/My Music", kFilters), "/home/child/My Music/song one.m4a");
    // A slash is added to the folder, and a filter becomes its label, " | " and its patterns
    // joined by spaces. No quoting is needed, as each option is an argument of its own.
    const std::vector<std::string> expected = {"zenity", "--file-selection", "--filename=/home/child/My Music/",
                                               "--file-filter=AUDIO(*.m4a;*.mp3) | *.m4a *.mp3",
                                               "--file-filter=ALL(*.*) | *"};
    ASSERT_EQ(launcher.ran().size(), 1u);
    EXPECT_EQ(launcher.ran()[0], expected);
}

TEST(KDZenityDialogRunner, KdialogWhenZenityIsMissingAndCancelledWhenBothAre) {
    FakeLauncher launcher;
    launcher.answer = [](const std::vector<std::string>& arguments, std::string* output) {
        if (arguments[0] != "kdialog") return -1;
        *output = "/tmp/Chosen Folder\n";
        return 0;
    };
    KDZenityDialogRunner dialogs(launcher);
    EXPECT_EQ(dialogs.chooseFolder("Save here", "/home/child"), "/tmp/Chosen Folder");
    const std::vector<std::vector<std::string>> expected = {
        {"zenity", "--file-selection", "--directory", "--filename=/home/child/", "--title=Save here"},
        {"kdialog", "--getexistingdirectory", "/home/child/", "--title", "Save here"}};
    EXPECT_EQ(launcher.ran(), expected);

    // Without an answer function neither program starts, so both are tried, two runs in all, and
    // the caller gets the same empty path as for a cancel.
    FakeLauncher nothing;
    KDZenityDialogRunner none(nothing);
    EXPECT_EQ(none.openFile("/home/child", kFilters), "");
    EXPECT_EQ(nothing.ran().size(), 2u);
}

TEST(KDZenityDialogRunner, CancelInZenityTriesNothingElse) {
    FakeLauncher launcher;
    // Text left in the output must be ignored when the exit code is 1.
    launcher.answer = [](const std::vector<std::string>&, std::string* output) {
        *output = "leftover";
        return 1;
    };
    KDZenityDialogRunner dialogs(launcher);
    EXPECT_EQ(dialogs.openFile("/home/child", kFilters), "");
    EXPECT_EQ(launcher.ran().size(), 1u);
}

TEST(KDZenityDialogRunner, SaveDialogOffersTheNameInTheFolderInBothPrograms) {
    FakeLauncher launcher;
    launcher.answer = [](const std::vector<std::string>& arguments, std::string* output) {
        if (arguments[0] != "kdialog") return -1;
        *output = "/home/child/Documents/kid_Rocket.makuvoproj\n";
        return 0;
    };
    KDZenityDialogRunner dialogs(launcher);
    const std::vector<KDDialogRunner::FileFilter> filters = {{"MAKUVO(*.makuvoproj)", {"*.makuvoproj"}},
                                                             {"ALL(*.*)", {"*"}}};
    EXPECT_EQ(dialogs.saveFile("/home/child/Documents", "kid_Rocket.makuvoproj", filters),
              "/home/child/Documents/kid_Rocket.makuvoproj");
    // The two programs order a filter differently: zenity takes the label first, kdialog the
    // pattern first, with a newline between filters.
    const std::vector<std::vector<std::string>> expected = {
        {"zenity", "--file-selection", "--save", "--filename=/home/child/Documents/kid_Rocket.makuvoproj",
         "--file-filter=MAKUVO(*.makuvoproj) | *.makuvoproj", "--file-filter=ALL(*.*) | *"},
        {"kdialog", "--getsavefilename", "/home/child/Documents/kid_Rocket.makuvoproj",
         "*.makuvoproj|MAKUVO(*.makuvoproj)\n*|ALL(*.*)"}};
    EXPECT_EQ(launcher.ran(), expected);
}
