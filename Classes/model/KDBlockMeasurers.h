// KDBlockMeasurers: gives the block size caches their measurers: a text is measured as a label of the
// label factory at font size 12 without a box, an image name as the content size of the sprite that
// `createSprite` makes of it. The application installs them once the engine can make nodes; tests that
// seed the caches leave them out. Main thread only.
#pragma once

class KDBlockMeasurers {
public:
    static void install();
    static void uninstall();
};
