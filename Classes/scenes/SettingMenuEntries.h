// SettingMenuEntries: the entries of the settings menu, in menu order: each with its tag, its label (a
// message id), the condition under which the menu offers it and whether its screen is built into this
// program. An entry whose screen is not built is never offered, so no entry leads to an empty screen; a
// screen joins the menu by setting `built` in the table and handling its tag in SettingScene::onMenuItem.
// The conditions read a State, taken from the settings, the network and the current user's stores when
// the menu is built. Plain functions on a constant table; main thread (State::current).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class SettingMenuEntries {
public:
    enum Tag {
        ABOUT = 1358,
        FAQ = 1359,
        SETTINGS = 1360,
        MANAGE_SPACES = 1363,
        PARENTAL_CONTROL = 1366,
        GOOGLE_CLASSROOM = 1365,
        LANGUAGE = 1350,
        FONT = 1352,
        NOTICE = 1361,
        INQUIRY = 1357,
        TERMS_OF_SERVICE = 1353,
        PRIVACY_POLICY = 1354,
        RULES = 1356,
        LICENSE = 1355,
        CLEAR_CACHE = 1320,
        BLOCKED_USERS = 1329,
    };

    // What the conditions depend on.
    struct State {
        int32_t useCloud = 0;
        std::string spaceUrl;
        bool online = false;
        bool signedIn = false;          // the current user's sign-in reply succeeded
        bool hasClassroomUrl = false;
        bool allowChangeFont = false;   // the parental-control record lets the font change
        int32_t notices = 0;            // notices of target 0 in the interface language
        std::string supportMail;
        bool partnerEdition = false;
        int32_t blockedUsers = 0;

        // The settings, the current user (none: not signed in, no notices, no blocked users) and `online`.
        static State current(bool online);
    };

    struct Entry {
        int tag;
        const char* label;
        bool built;
        bool (*offered)(const State& state);
    };

    // Every entry in menu order.
    static const std::vector<Entry>& table();
    // The entries the menu shows in that state, in menu order; with `builtOnly` false also those whose
    // screen is not built.
    static std::vector<Entry> offered(const State& state, bool builtOnly = true);
};
