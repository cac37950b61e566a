// SheetPacker: places frames on a sprite sheet in shelves, tallest first, at 1x; the 2x sheet uses the
// same places doubled, so both sheets list the frames at the same relative spots.
#pragma once
#include "FrameCatalog.h"

#include <vector>

namespace artgen {

struct Placement {
    const FrameArt* frame = nullptr;
    int x = 0, y = 0;  // 1x pixels
};

class SheetPacker {
public:
    // Packs into a sheet `width` wide with `padding` transparent pixels around every frame.
    // Returns false when a frame is wider than the sheet.
    bool pack(const std::vector<const FrameArt*>& frames, int width, int padding);

    const std::vector<Placement>& placements() const { return placements_; }
    int width() const { return width_; }
    int height() const { return height_; }

private:
    std::vector<Placement> placements_;
    int width_ = 0, height_ = 0;
};

}  // namespace artgen
