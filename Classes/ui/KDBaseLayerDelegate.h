// KDBaseLayerDelegate: the two layers that a screen or panel offers to what it hosts: the content layer
// that child panels add themselves to, and the frame layer that dialogs are parented to. Screens (through
// KDDialogHelper) and panels answer it; the answers are never owned by the caller. Main thread only.
#pragma once

namespace engine {
class Node;
}

class KDBaseLayerDelegate {
public:
    virtual engine::Node* getContentLayer() = 0;
    virtual engine::Node* getFrameLayer() = 0;

protected:
    ~KDBaseLayerDelegate() = default;
};
