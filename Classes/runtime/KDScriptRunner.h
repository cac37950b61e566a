// KDScriptRunner: the step loop that drives every live script once per drawn frame (the coding scene
// calls runFrame from its after-draw hook): it wakes the scripts whose frame wait is due, starts a script
// for every handler that the messages queued since the last frame reach, steps the runnable scripts in
// sweeps (one step each per sweep) until every script waits or the frame's budget of 15 ms is spent,
// and drains the autorelease set. The clock is injectable so that runs are repeatable. Main thread only.
#pragma once
#include <cstdint>
#include <functional>

class KDMessageQueueItem;
class KDProcessor;

class KDScriptRunner {
public:
    using Clock = std::function<int64_t()>;   // milliseconds
    static constexpr int64_t kBudgetMs = 15;

    // Without a clock the wall clock (currentTimeMillis) is used.
    explicit KDScriptRunner(Clock clock = nullptr);

    // Whether a tap handler, when it ends, starts the handlers of "~onTapProcessorEnded" on its instance
    // (the project attribute "tapBlockToPlay"); unset counts as no.
    void setTapBlockToPlay(std::function<bool()> tapBlockToPlay) { _tapBlockToPlay = std::move(tapBlockToPlay); }

    void runFrame();
    // The phases of runFrame, for callers that need them apart.
    void deliverMessages();
    // One sweep; true when a live script is left that does not wait.
    bool sweep();

    int32_t getSweepsLastFrame() const { return _sweepsLastFrame; }

private:
    void deliver(const KDMessageQueueItem& item);
    void afterStep(KDProcessor* script, int32_t result);

    Clock _clock;
    std::function<bool()> _tapBlockToPlay;
    int32_t _sweepsLastFrame = 0;
};
