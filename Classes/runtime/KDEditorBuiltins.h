// KDEditorBuiltins: the built-in operations that tie running programs to the coding screen: the
// diagnostic dump, breakpoints, per-instance call counts, questions about the editor and the user, a
// dialog whose pressed button the script receives, the hint tutorial, and a sprite label typed on the
// on-screen keyboard or chosen from a list. KDBuiltinTable enters them at start-up.
// What they need of the coding screen comes from KDProgramHost: until an editor is open there is no
// dialog, no breakpoint stop and no tutorial. The user's level and lesson come from KDModelContext.
// Main thread only.
#pragma once
#include <map>
#include <string>

#include "runtime/KDBuiltinTable.h"

class KDEditorBuiltins {
public:
    // Every operation of the group by name.
    static const std::map<std::string, KDBuiltinTable::Builtin>& all();
};
