#include "store/KDProjectManager.h"

const char* KDProjectManager::getClassName() const { return "KDProjectManager"; }
