// Layer: a node the size of the window that ignores its anchor point for positioning; the base of
// panels and screens.
#pragma once
#include "engine/2d/Node.h"

namespace engine {

class Layer : public Node {
public:
    static Layer* create();
    bool init() override;

protected:
    Layer();
};

}  // namespace engine
