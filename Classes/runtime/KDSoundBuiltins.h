// KDSoundBuiltins: the built-in operations of sounds and music: the sprite's sounds by reference and by
// index, sound volumes, the instrument, notes, drums and rests through the shared synthesizer, the
// stopwatch, comparing characters and the application's own sound effects. KDBuiltinTable enters them at
// start-up (which also installs the synthesizer's music-timed waits). Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "runtime/KDBuiltinTable.h"

class KDSoundBuiltins {
public:
    // Every operation of the group by name.
    static const std::map<std::string, KDBuiltinTable::Builtin>& all();
    // Where the stopwatch reads the time (milliseconds since the epoch); null restores the wall clock.
    static void setClock(std::function<int64_t()> clock);
    // Seconds of the beats at the synthesizer's tempo: beats limited to 0..100, tempo to 20..500.
    static double beatLength(double beats);
};
