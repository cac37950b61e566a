// FrameStepping: waits in a test for work that another thread hands to the main thread, by stepping
// frames until the condition holds. The bound only guards against a hung test; no timing is measured. It
// is generous: under the sanitizers a picture save's colour quantizing alone takes half a minute.
#pragma once
#include <chrono>
#include <functional>
#include <thread>

#include "engine/testing/HeadlessDirector.h"

namespace testing_support {

// Frames of `dt` seconds each; a test that times the scheduler itself waits with frames of 0 s, so that
// waiting for another thread never moves the scheduler's clock on.
inline bool stepFramesUntil(const std::function<bool()>& condition, float dt = engine::HeadlessDirector::FRAME) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        engine::HeadlessDirector::stepFrames(1, dt);
        std::this_thread::yield();
    }
    return true;
}

}  // namespace testing_support
