/*
 * Decides which entries the settings menu offers. A snapshot of the settings, the connection and
 * the current user's counts goes into a plain State, a constant table pairs each entry with a
 * condition on that State, and filtering the table by the conditions gives the menu in table
 * order. The conditions read nothing but the State, so one filled by hand gives the same menu as a
 * live one with equal values.
 */
#include "scenes/SettingMenuEntries.h"

#include "foundation/Settings.h"
#include "services/KDNoticeManager.h"
#include "services/KDSession.h"
#include "services/KDUser.h"
#include "services/KDUserBlockReportManager.h"

namespace {

bool always(const SettingMenuEntries::State&) { return true; }

// Spaces and their parental control live on the spaces site, reachable only online.
bool spacesReachable(const SettingMenuEntries::State& state) {
    return state.useCloud > 0 && state.spaceUrl.size() >= 4 && state.spaceUrl.compare(0, 4, "http") == 0 &&
           state.online;
}

bool classroomReachable(const SettingMenuEntries::State& state) {
    return state.signedIn && state.hasClassroomUrl && state.online;
}

bool fontChangeAllowed(const SettingMenuEntries::State& state) { return state.allowChangeFont; }
bool hasNotices(const SettingMenuEntries::State& state) { return state.notices > 0; }
bool hasSupportMail(const SettingMenuEntries::State& state) { return !state.supportMail.empty(); }
bool ownEdition(const SettingMenuEntries::State& state) { return !state.partnerEdition; }
bool hasBlockedUsers(const SettingMenuEntries::State& state) { return state.blockedUsers > 0; }

}  // namespace

SettingMenuEntries::State SettingMenuEntries::State::current(bool online) {
    const Settings* settings = Settings::getInstance();
    State state;
    state.useCloud = settings->useCloud;
    state.spaceUrl = settings->spaceUrl;
    state.online = online;
    state.hasClassroomUrl = settings->hasClassroomUrl();
    state.allowChangeFont = settings->parentalControl.allow_change_font;
    state.supportMail = settings->supportMail;
    state.partnerEdition = settings->isPartnerEdition();
    // Without a user, or without one of the managers, the State's defaults stand: not signed in
    // and counts of 0, which drops the classroom, notice and blocked-user entries.
    if (KDUser* user = KDSession::get().getCurrentUser()) {
        state.signedIn = user->signedIn;
        if (KDNoticeManager* notices = user->getNoticeManager()) state.notices = notices->countNotices(0);
        if (KDUserBlockReportManager* blocked = user->getUserBlockReportManager()) {
            state.blockedUsers = blocked->countBlockedUsers();
        }
    }
    return state;
}

// The order of the rows is the order of the menu. The table is built on the first call and lives
// until the program ends, so the returned reference stays valid.
const std::vector<SettingMenuEntries::Entry>& SettingMenuEntries::table() {
    // `built` is false for a screen this program does not have yet (every entry has its screen now).
    static const std::vector<Entry> entries = {
        {ABOUT, "About", true, always},
        {FAQ, "FAQ", true, always},
        {SETTINGS, "Settings", true, always},
        {MANAGE_SPACES, "Manage Spaces", true, spacesReachable},
        {PARENTAL_CONTROL, "Parental Control", true, spacesReachable},
        {GOOGLE_CLASSROOM, "Link with Google Classroom", true, classroomReachable},
        {LANGUAGE, "Language", true, always},
        {FONT, "Font", true, fontChangeAllowed},
        {NOTICE, "Notice", true, hasNotices},
        {INQUIRY, "Inquiry", true, hasSupportMail},
        {TERMS_OF_SERVICE, "Terms of Service", true, ownEdition},
        {PRIVACY_POLICY, "Privacy Policy", true, ownEdition},
        {RULES, "Rules", true, ownEdition},
        {LICENSE, "LICENSE", true, always},
        {CLEAR_CACHE, "Clear cache", true, always},
        {BLOCKED_USERS, "Blocked Users", true, hasBlockedUsers},
    };
    return entries;
}

std::vector<SettingMenuEntries::Entry> SettingMenuEntries::offered(const State& state, bool builtOnly) {
    std::vector<Entry> shown;
    for (const Entry& entry : table()) {
        // With `builtOnly` false the first half holds for each row, and the condition alone
        // decides.
        if ((entry.built || !builtOnly) && entry.offered(state)) shown.push_back(entry);
    }
    return shown;
}
