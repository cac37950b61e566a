// Device: facts of the display the program's window shows on. No state; main thread (it asks SDL's
// video subsystem, which answers only once a window system is up).
#pragma once

namespace engine {

class Device {
public:
    // Horizontal dots per inch of the first display; 0 when the video system is not running or the
    // display does not say.
    static float getDPI();
};

}  // namespace engine
