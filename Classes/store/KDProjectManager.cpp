#include "store/KDProjectManager.h"

KDProjectManager::KDProjectManager() { copyContents(); }

const char* KDProjectManager::getClassName() const { return "KDProjectManager"; }

void KDProjectManager::reloadContents() {
    Settings::getInstance()->loadContents();
    copyContents();
}

void KDProjectManager::copyContents() {
    contents.clear();
    for (const Settings::Content& entry : Settings::getInstance()->contents) contents[entry.name] = entry;
}
