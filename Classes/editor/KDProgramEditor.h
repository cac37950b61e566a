// KDProgramEditor: the editor layer of the coding screen, a child node of the coding scene. One exists
// while a project is open, reachable as `currentProgramEditor`. So far it holds the run mode and the
// project attribute "tapBlockToPlay", and starts the handlers of an event on every instance that listens
// to it; the step loop of the coding scene asks it whether tap handlers start a follow-up message.
// Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "engine/2d/Layer.h"

class KDProgramEditor : public engine::Layer {
public:
    enum RunMode : int32_t { Idle = 0, FullRun = 1, TappedProgram = 2, SingleEvent = 3 };

    static KDProgramEditor* create();

    // A script for every handler of the message on every live instance of every listening character.
    void startEvent(const std::string& name);
    bool isTapBlockToPlay() const { return tapBlockToPlay != 0; }

    RunMode runMode = Idle;
    int32_t tapBlockToPlay = 0;   // the project attribute

protected:
    KDProgramEditor();
    ~KDProgramEditor() override;
};

extern KDProgramEditor* currentProgramEditor;
