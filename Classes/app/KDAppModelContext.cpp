/*
 * Each answer is looked up afresh in the application object or the global editor pointer, so
 * nothing is cached and a change of user shows at the next call. With no current user the level is
 * Student, the flags are false and the lesson number is 0.
 */
#include "app/KDAppModelContext.h"

#include "app/AppDelegate.h"
#include "editor/KDProgramEditor.h"
#include "services/KDUser.h"

bool KDAppModelContext::hasUser() const { return app.getCurrentUser() != nullptr; }

KDUserLevel KDAppModelContext::userLevel() const {
    KDUser* user = app.getCurrentUser();
    return user ? static_cast<KDUserLevel>(user->level) : KDUserLevel::Student;
}

bool KDAppModelContext::userFlag(const std::string& key) const {
    KDUser* user = app.getCurrentUser();
    if (!user) return false;
    if (key == "showVAList") return user->showVAList;
    if (key == "makeLocalVariable") return user->makeLocalVariable;
    return false;
}

int32_t KDAppModelContext::userLessonNo() const {
    KDUser* user = app.getCurrentUser();
    return user ? user->lessonNo : 0;
}

std::string KDAppModelContext::userDirectory() const {
    // Trailing slashes are cut: "/data/u/" becomes "/data/u". A lone "/" stays, as the loop stops
    // at one character.
    std::string directory = app.getUserDirectory("");
    while (directory.size() > 1 && directory.back() == '/') directory.pop_back();
    return directory;
}

bool KDAppModelContext::hasEditor() const { return currentProgramEditor != nullptr; }
