/*
 * Holds the one shared table of use counts and drops a name with its last use.
 */
#include "foundation/KDMessageNames.h"

KDMessageNames& KDMessageNames::getInstance() {
    static KDMessageNames names;
    return names;
}

void KDMessageNames::uncount(const std::string& name) {
    auto count = _counts.find(name);
    // After clear() an uncount may find no entry; there is nothing to lower then.
    if (count == _counts.end()) return;
    if (--count->second == 0) _counts.erase(count);
}
