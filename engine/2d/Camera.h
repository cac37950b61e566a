// Camera: the view of a scene. Every Scene makes one default camera as its first child; it looks at the
// whole design area and has no settings of its own yet.
#pragma once
#include "engine/2d/Node.h"

namespace engine {

class Camera : public Node {
public:
    static Camera* create();
    static Camera* getDefaultCamera();   // the running scene's, or null
};

}  // namespace engine
