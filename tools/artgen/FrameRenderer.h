// FrameRenderer: draws one frame at a scale into a cairo image surface and checks that a nine-slice
// frame's stretchable centre really is uniform, so that stretching it cannot distort its corners.
#pragma once
#include "FrameCatalog.h"

#include <string>

typedef struct _cairo_surface cairo_surface_t;

namespace artgen {

class FrameRenderer {
public:
    // A new ARGB surface of the frame at scale 1 or 2; the caller destroys it.
    static cairo_surface_t* render(const FrameArt& frame, int scale);
    // Empty when the centre rows and columns repeat exactly enough to stretch; else what is wrong.
    static std::string checkNineSlice(const FrameArt& frame, cairo_surface_t* surface, int scale);
};

}  // namespace artgen
