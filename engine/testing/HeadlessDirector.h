// HeadlessDirector: runs the engine without a window for tests and tools. setUp() gives a fresh
// director (no scene, 60 frames per second, animation on); stepFrames() runs whole frames with a fixed
// step; reset() stops the HTTP and audio engines, ends every scene and drops every engine singleton
// (director, scheduler, actions, events, files, user defaults) so the next test starts clean.
#pragma once

namespace engine {

class HeadlessDirector {
public:
    static constexpr float FRAME = 1.0f / 60.0f;

    static void setUp();
    static void stepFrames(int frames, float dt = FRAME);
    static void reset();
};

}  // namespace engine
