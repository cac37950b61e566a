// SoundEditorLayer: what the sound editor scene and its tab strip know of the page of one sound tab:
// build it, ask whether it holds an uncommitted change or is busy, commit the change, and the callbacks
// the page calls back through (saved, delete me, my icon changed), which the tab item fills. Owned by the
// tab strip that shows it; main thread only.
#pragma once
#include <functional>

#include "ui/KDResizableLayer.h"

class SoundEditorLayer : public KDResizableLayer {
public:
    // Commits the pending change: false when there is nothing to commit; true when the commit was made
    // and its end will be told through savedCallback.
    virtual bool save() = 0;
    // Builds the page right after construction; the scene passes its tab strip as the content layer.
    virtual void setup(engine::Node* frameLayer, engine::Node* contentLayer, const engine::Size& size) = 0;
    virtual bool isModified() const = 0;
    // Neither a save nor a recording is in progress.
    virtual bool isIdle() const = 0;

    std::function<void()> savedCallback;         // after every completed save, on the main thread
    std::function<void()> deleteCallback;        // the child confirmed deleting the sound
    std::function<void()> iconChangedCallback;   // the effect / music or loop setting changed

protected:
    SoundEditorLayer() = default;
};
