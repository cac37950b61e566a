// RegionPresenter: what a window offers the Renderer when its back buffer keeps its pixels from one frame
// to the next: sending one rectangle of those pixels to the screen without a buffer swap. With one set, a
// frame that changed in a small part draws and sends only that part (see Renderer::setRegionPresenter).
#pragma once

namespace engine {

class RegionPresenter {
public:
    virtual ~RegionPresenter() = default;
    // Shows the back buffer's pixels of the rectangle (x, y from the top-left corner of the output,
    // width x height pixels) on the screen and leaves the back buffer as it is; false when it could not.
    virtual bool presentRegion(int x, int y, int width, int height) = 0;
};

}  // namespace engine
