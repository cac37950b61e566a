// KDDeviceBuiltins: the built-in operations of the devices and media: stage images, camera and pickers,
// barcode reader, movies, accelerometer and tilt, battery and display brightness. The waiting ones go
// through the open editor's program helper (KDProgramHelper::current()); without one they do not wait
// and the sensors read 0. KDBuiltinTable enters them at start-up. Main thread only.
#pragma once
#include <map>
#include <string>

#include "runtime/KDBuiltinTable.h"

class KDDeviceBuiltins {
public:
    // Every operation of the group by name.
    static const std::map<std::string, KDBuiltinTable::Builtin>& all();

    // The battery charge in percent from a power-supply folder (one folder per supply, with "type" and
    // "capacity"); 255 when no battery reports one.
    static int batteryPercent(const std::string& powerSupplyFolder);
    // Where "@battery" reads; tests point it elsewhere.
    static std::string powerSupplyFolder;
};
