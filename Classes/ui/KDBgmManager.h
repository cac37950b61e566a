// KDBgmManager: the background-music manager that the application object keeps (at most one, created
// by the volume dialog the first time the user confirms it). Its two music slots say which playing music
// the volume dialog may re-tune at once; -1 means none. Destroying it stops the background music.
// Main thread only.
#pragma once
#include <cstdint>

#include "engine/base/Ref.h"

class KDBgmManager : public engine::Ref {
public:
    static KDBgmManager* create();   // autoreleased
    ~KDBgmManager() override;

    int32_t musicSlot = -1;
    int32_t secondMusicSlot = -1;

protected:
    KDBgmManager() = default;
};
