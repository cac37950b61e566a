// KDProjectManager: one user's store of projects: the lists of the contents, the projects database and
// the work on projects (load, copy, import, download). The user object makes it on first use and owns
// it. So far it keeps the content catalogue by name; a later issue grows the rest. Main thread only.
#pragma once
#include <map>
#include <string>

#include "foundation/KDObject.h"
#include "foundation/Settings.h"

class KDProjectManager : public KDObject {
public:
    KDProjectManager();
    const char* getClassName() const override;

    // Reads the settings' content catalogue again (its texts follow the interface language), then
    // empties `contents` and fills it from the catalogue's records in order; a later record of a name
    // replaces an earlier one.
    void reloadContents();

    std::map<std::string, Settings::Content> contents;

private:
    // `contents` from the catalogue as the settings hold it now; a new manager starts with it.
    void copyContents();
};
