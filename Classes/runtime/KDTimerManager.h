// KDTimerManager: the frame counter of a running project, its frames-per-second estimate and the scripts
// that wait for a frame number. Short waits are counted in frames so that scripts keep in step with what
// is drawn; the coding scene's update advances the counter and its step hook calls tick before it
// delivers messages and steps scripts. It also remembers the director's frame interval so that a program
// may change the frame rate and the rate is put back when the program stops. One instance for the whole
// program; main thread only.
#pragma once
#include <cstdint>
#include <map>
#include <vector>

#include "foundation/KDObject.h"

class KDProcessor;

class KDTimerManager : public KDObject {
public:
    static constexpr float kMinFps = 4.0f;
    static constexpr float kMaxFps = 60.0f;

    static KDTimerManager* getInstance();
    const char* getClassName() const override;

    // Wakes the scripts whose frame has come: clears their waiting flags and releases them, in frame
    // order and, for one frame, in the order they were added.
    void tick();
    // Marks the script waiting, retains it and lists it for the frame number.
    void waitUntilFrame(KDProcessor* script, uint32_t frameNumber);
    // The frames a timed wait of `seconds` lasts at `fps` (at least 1), or 0 when the wait is longer
    // than 3 frames' worth and runs on an engine timer instead.
    static uint32_t framesForWait(float seconds, float fps);

    // The coding scene's update: one more frame when dt is above FLT_EPSILON, and while the estimate is
    // still measured, frame time smoothed as 0.9 old + 0.1 dt and fps = 1 / frame time within 4..60.
    void advanceFrame(float dt);
    // "@setFps": the director runs at the rate (within 4..60) until restoreFrameRate.
    void setFps(float fps);
    void restoreFrameRate();   // nothing happens unless a program set the rate
    // restoreFrameRate, then releases every waiting script (their waiting flags stay) and forgets them.
    void reset();

    uint32_t getFrame() const { return _frame; }
    uint32_t getMeasureUntil() const { return _measureUntil; }
    float getFps() const { return _fps; }
    float getFrameTime() const { return _frameTime; }
    float getRequestedFps() const { return _requestedFps; }
    float getStartInterval() const { return _startInterval; }
    size_t waitingCount() const;

private:
    KDTimerManager();

    std::map<uint32_t, std::vector<KDProcessor*>> _waiting;
    uint32_t _frame = 0;
    uint32_t _measureUntil = 0;
    float _fps = 0;
    float _frameTime = 0;
    float _requestedFps = 0;
    float _startInterval = 0;
};
