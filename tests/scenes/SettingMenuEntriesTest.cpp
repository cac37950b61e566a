/*
 * Checks which entries the settings menu offers for a given state, without opening a window or a
 * scene. Each case starts from the state of the shipped settings, changes what it is about and
 * compares the whole list of labels, so both a wrong entry and a wrong order fail. The expected
 * lists are mostly built by inserting labels into a common base list. A second test passes false
 * for the filter on built entries.
 */
#include "scenes/SettingMenuEntries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using State = SettingMenuEntries::State;

std::vector<std::string> labels(const State& state, bool builtOnly = true) {
    std::vector<std::string> shown;
    for (const SettingMenuEntries::Entry& entry : SettingMenuEntries::offered(state, builtOnly)) {
        shown.push_back(entry.label);
    }
    return shown;
}

// The shipped settings, online, for a user who is not signed in and has no notices or blocked users.
State shipped() {
    // Fields not set here keep the defaults of State; the cases below add signing in, notices,
    // blocked users and the editions themselves.
    State state;
    state.useCloud = 1;
    state.spaceUrl = "https://spaces.kodara.example";
    state.online = true;
    state.hasClassroomUrl = true;
    state.supportMail = "support@kodara.example";
    return state;
}

// What remains offline for a user who is not signed in but has a support address; longer lists are
// made from it.
const std::vector<std::string> base{"About", "FAQ", "Settings", "Language", "Inquiry", "Terms of Service",
                                    "Privacy Policy", "Rules", "LICENSE", "Clear cache"};

// Takes the list by value, so the shared base is never changed. The position may be at most the
// size of the list, which appends.
std::vector<std::string> with(std::vector<std::string> list, size_t at, const std::string& label) {
    list.insert(list.begin() + static_cast<long>(at), label);
    return list;
}

// The two entries of the spaces site, after Settings.
std::vector<std::string> withSpaces(const std::vector<std::string>& list) {
    // The second position already counts the entry inserted by the first call: "Manage Spaces"
    // lands at 3, so "Parental Control" follows at 4.
    return with(with(list, 3, "Manage Spaces"), 4, "Parental Control");
}

TEST(SettingMenuEntriesTest, OffersTheBuiltEntriesWhoseConditionsHold) {
    struct Case {
        const char* name;
        State state;
        std::vector<std::string> expected;
    };
    State offline = shipped();
    offline.online = false;
    State noCloud = shipped();
    noCloud.useCloud = 0;
    State notWeb = shipped();
    notWeb.spaceUrl = "ftp://spaces";
    State shortUrl = shipped();
    // Shorter than any web scheme, so the test of the address's beginning must cope with a text
    // that ends too early.
    shortUrl.spaceUrl = "htt";
    State font = shipped();
    font.allowChangeFont = true;
    State partner = shipped();
    partner.partnerEdition = true;
    State signedIn = shipped();   // with it the notices and the blocked users
    signedIn.signedIn = true;
    signedIn.notices = 3;
    signedIn.blockedUsers = 2;
    State noMail = shipped();
    noMail.supportMail.clear();
    // Copied after the signed-in state is complete, so it differs from it in the connection alone.
    State signedInOffline = signedIn;
    signedInOffline.online = false;
    // Positions count from 0 in the list as it stands at that insertion. With the spaces entries
    // the base has 12 labels; the classroom link at 5 pushes "Language" to 6, "Notice" follows at
    // 7, and 14 is then the end, where "Blocked Users" goes. Offline, the base of 10 takes
    // "Notice" at 4 and "Blocked Users" at its end, 11.
    const std::vector<Case> cases{
        {"shipped, online", shipped(), withSpaces(base)},
        {"offline", offline, base},
        {"no cloud", noCloud, base},
        {"spaces address not on the web", notWeb, base},
        {"spaces address too short", shortUrl, base},
        {"font may change", font, with(withSpaces(base), 6, "Font")},
        {"partner edition", partner,
         {"About", "FAQ", "Settings", "Manage Spaces", "Parental Control", "Language", "Inquiry", "LICENSE",
          "Clear cache"}},
        {"signed in with notices and blocked users", signedIn,
         with(with(with(withSpaces(base), 5, "Link with Google Classroom"), 7, "Notice"), 14, "Blocked Users")},
        {"signed in, offline: no classroom link", signedInOffline,
         with(with(base, 4, "Notice"), 11, "Blocked Users")},
        {"no support address: no inquiry", noMail,
         {"About", "FAQ", "Settings", "Manage Spaces", "Parental Control", "Language", "Terms of Service",
          "Privacy Policy", "Rules", "LICENSE", "Clear cache"}},
    };
    for (const Case& c : cases) EXPECT_EQ(labels(c.state), c.expected) << c.name;
}

TEST(SettingMenuEntriesTest, TheScreensNotBuiltYetKeepTheirConditionsInMenuOrder) {
    State signedIn = shipped();
    signedIn.signedIn = true;
    signedIn.notices = 1;
    signedIn.blockedUsers = 1;
    EXPECT_EQ(labels(signedIn, false),
              (std::vector<std::string>{"About", "FAQ", "Settings", "Manage Spaces", "Parental Control",
                                        "Link with Google Classroom", "Language", "Notice", "Inquiry",
                                        "Terms of Service", "Privacy Policy", "Rules", "LICENSE", "Clear cache",
                                        "Blocked Users"}));
    State bare;   // offline, no cloud, no mail, not signed in
    EXPECT_EQ(labels(bare, false),
              (std::vector<std::string>{"About", "FAQ", "Settings", "Language", "Terms of Service",
                                        "Privacy Policy", "Rules", "LICENSE", "Clear cache"}));
    State classroomOffline = signedIn;
    classroomOffline.online = false;
    State classroomNoUrl = signedIn;
    classroomNoUrl.hasClassroomUrl = false;
    // Either missing condition alone must remove the classroom link. Going offline takes away the
    // spaces entries too, so the test counts this one label instead of comparing whole lists.
    for (const State& state : {classroomOffline, classroomNoUrl}) {
        const std::vector<std::string> shown = labels(state, false);
        EXPECT_EQ(std::count(shown.begin(), shown.end(), "Link with Google Classroom"), 0);
    }
}

}  // namespace
