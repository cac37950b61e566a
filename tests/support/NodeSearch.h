// NodeSearch: finding the nodes of a screen by their names, as the window scripts do, for headless tests.
#pragma once
#include <string>

#include "engine/2d/Node.h"

namespace testing_support {

// The first node of that name in the tree below `node` (itself included), depth first; null when none.
inline engine::Node* findNamed(engine::Node* node, const std::string& name) {
    if (!node) return nullptr;
    if (node->getName() == name) return node;
    for (engine::Node* child : node->getChildren()) {
        if (engine::Node* found = findNamed(child, name)) return found;
    }
    return nullptr;
}

// How many nodes of that name the tree below `node` holds, itself included.
inline int countNamed(engine::Node* node, const std::string& name) {
    if (!node) return 0;
    int count = node->getName() == name ? 1 : 0;
    for (engine::Node* child : node->getChildren()) count += countNamed(child, name);
    return count;
}

}  // namespace testing_support
