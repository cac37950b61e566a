/*
 * Lays frames out in rows, sorted by height and then name, so each row's first frame sets its
 * height.
 */
#include "SheetPacker.h"

#include <algorithm>

namespace artgen {

bool SheetPacker::pack(const std::vector<const FrameArt*>& frames, int width, int padding) {
    placements_.clear();
    width_ = width;
    std::vector<const FrameArt*> order = frames;
    std::stable_sort(order.begin(), order.end(), [](const FrameArt* a, const FrameArt* b) {
        if (a->height != b->height) return a->height > b->height;
        return a->name < b->name;
    });
    int x = padding, y = padding, shelf = 0;
    for (const FrameArt* f : order) {
        if (f->width + 2 * padding > width) return false;
        // The right padding counts too: at width 100 and padding 2, a frame 30 wide at x = 69
        // starts a new row.
        if (x + f->width + padding > width) {
            x = padding;
            y += shelf + padding;
            shelf = 0;
        }
        placements_.push_back(Placement{f, x, y});
        x += f->width + padding;
        shelf = std::max(shelf, f->height);
    }
    // Rounds up to a multiple of 8: 132 becomes 139 / 8 * 8 = 136.
    height_ = (y + shelf + padding + 7) / 8 * 8;
    return true;
}

}  // namespace artgen
