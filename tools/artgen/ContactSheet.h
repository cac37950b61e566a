// ContactSheet: one review picture of every frame at 2x on a neutral board, each with its name;
// nine-slice frames are also shown stretched and tinted the way the screens use them.
#pragma once
#include "FrameCatalog.h"

#include <string>

namespace artgen {

class ContactSheet {
public:
    // Shows the frames whose name contains `only` (all when empty). Returns an empty text on success,
    // else what failed.
    static std::string write(const FrameCatalog& catalog, const std::string& path, const std::string& only);
};

}  // namespace artgen
