// KDMenuItem: one entry of a KDMenu as its caller gives it: the translated text, its colour, the tag
// and the optional user object that the engine's menu item carries to the item callback. Plain value.
#pragma once
#include <string>

#include "engine/base/Color3B.h"

namespace engine {
class Ref;
}

struct KDMenuItem {
    std::string text;
    engine::Color3B color;
    int tag = 0;
    engine::Ref* userObject = nullptr;  // not owned here; the engine item retains it
};
