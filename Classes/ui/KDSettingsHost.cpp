/*
 * Holds the one unowned host pointer that each install replaces, and lists the platform's fonts.
 */
#include "ui/KDSettingsHost.h"

#include <set>

#include "platform/PlatformFunctions.h"

namespace {
KDSettingsHost* installedHost = nullptr;
}

KDSettingsHost* KDSettingsHost::getInstance() { return installedHost; }

void KDSettingsHost::install(KDSettingsHost* host) { installedHost = host; }

std::vector<std::string> KDSettingsHost::systemFontFamilies() {
    // The set yields its names sorted and without duplicates.
    const std::set<std::string> families = PlatformFunctions::fontFamilies();
    return std::vector<std::string>(families.begin(), families.end());
}
