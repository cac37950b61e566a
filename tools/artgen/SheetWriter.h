// SheetWriter: renders the packed frames at one scale into a sheet PNG and writes its plist beside it.
#pragma once
#include "SheetPacker.h"

#include <string>

namespace artgen {

class SheetWriter {
public:
    // Writes <dir>/<baseName>.png and <dir>/<baseName>.plist with every frame at `scale` (1 or 2).
    // Returns an empty text on success, else what failed.
    static std::string write(const SheetPacker& packing, int scale, const std::string& dir, const std::string& baseName);
};

}  // namespace artgen
