// touchOwner: the object that has taken the current touch (an exclusive button, a scrolling layer, the
// stage), so that other receivers of the same touch event refuse it. Only ever compared by address, never
// dereferenced. The running screen clears it once per frame. Main thread only, no lock.
#pragma once

inline void* touchOwner = nullptr;
