// CharacterEditorLayer: what the pose editor scene asks of the editor shown in a pose tab: build the
// screen, save the edited picture, say whether there are unsaved changes or a save is running, and run
// the host's callbacks when a save has completed or the pose is to be deleted. Made by the pose tab item,
// owned by the tab strip's node tree; main thread only.
#pragma once
#include <functional>

#include "ui/KDResizableLayer.h"

namespace engine {
class Node;
class Size;
}  // namespace engine

class CharacterEditorLayer : public KDResizableLayer {
public:
    // Starts saving when there are unsaved changes and no save runs; true when a save was started, its
    // completion then comes through savedCallback.
    virtual bool save() = 0;
    // Builds the whole screen for the size; dialogs go on frameLayer, input boxes use contentLayer.
    virtual void setup(engine::Node* frameLayer, engine::Node* contentLayer, const engine::Size& size) = 0;
    // The delete button is enabled exactly when the callback is set.
    virtual void setDeleteCallback(std::function<void()> callback) = 0;
    virtual bool isModified() = 0;
    // No save is running.
    virtual bool isIdle() = 0;

    std::function<void()> savedCallback;
    std::function<void()> deleteCallback;
};
