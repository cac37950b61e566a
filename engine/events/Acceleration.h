// Acceleration: one accelerometer sample in g along the device's axes, with its time in seconds.
// A desktop has no accelerometer: the engine never produces samples, so readers see zeros.
#pragma once

namespace engine {

class Acceleration {
public:
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    double timestamp = 0.0;
};

}  // namespace engine
