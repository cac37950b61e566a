/*
 * Turns drawn frames into a movie with two threads that share one Session per recording. On the
 * main thread frameDrawn samples the picture and queues it; on a detached thread run takes the
 * frames out, drops their alpha and feeds the writer. A stop marks the session and lets go of it,
 * while the thread's own pointer keeps it alive until the queue is written. The result then goes
 * back to the main thread, where `ended` is called.
 */
#include "platform/KDScreenRecorder.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/base/Director.h"
#include "engine/media/VideoWriter.h"
#include "engine/platform/GLView.h"
#include "engine/renderer/Renderer.h"
#include "foundation/KDLog.h"

namespace {

// Frames waiting for the encoder beyond this are dropped rather than piling up in memory.
constexpr size_t kMaxPendingFrames = 40;

struct Frame {
    std::vector<uint8_t> rgba;
    int width = 0;
    int height = 0;
    double seconds = 0;
};

}  // namespace

// Each recording has its own, so a new one can start while the last is still being written.
// `mutex` guards the queue and the flags `stopping` and `failed` while the thread runs.
struct KDScreenRecorder::Session {
    std::string target;
    std::function<void(bool)> ended;
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Frame> frames;
    bool stopping = false;
    bool failed = false;      // the writer could not start: frames are no longer wanted
    // Main thread only: director time since the first frame, and when the next frame is due.
    bool started = false;
    double clock = 0;
    double nextFrame = 0;
};

KDScreenRecorder& KDScreenRecorder::getInstance() {
    static KDScreenRecorder recorder;
    return recorder;
}

bool KDScreenRecorder::start(const std::string& target, std::function<void(bool)> ended) {
    if (_recording.load()) return false;
    auto session = std::make_shared<Session>();
    session->target = target;
    session->ended = std::move(ended);
    _session = session;
    _recording = true;
    std::thread(run, session).detach();
    return true;
}

void KDScreenRecorder::stop() {
    _recording = false;
    if (!_session) return;
    {
        std::lock_guard<std::mutex> lock(_session->mutex);
        // Set under the lock, so that the thread cannot miss the wake-up between testing its
        // condition and going to sleep.
        _session->stopping = true;
    }
    _session->changed.notify_all();
    _session.reset();
}

bool KDScreenRecorder::isRecording() const {
    return _recording.load();
}

void KDScreenRecorder::frameDrawn() {
    if (!_session) return;
    Session& session = *_session;
    // The delta of the first frame lies before the recording and is left out, so the movie starts
    // at 0.
    if (session.started) session.clock += engine::Director::getInstance()->getDeltaTime();
    session.started = true;
    if (session.clock + 1e-9 < session.nextFrame) return;
    // A frame due at 0.05 but drawn at 0.06 sets the next to 0.10, which holds the average rate.
    // After a stall from 0.10 to 0.50 the next is due at 0.50, not 0.15, so the missed frames are
    // not made up in a burst.
    session.nextFrame = std::max(session.nextFrame + kFramePeriod, session.clock);

    engine::GLView* view = engine::GLView::getCurrent();
    engine::Renderer* renderer = view != nullptr ? view->getRenderer() : nullptr;
    Frame frame;
    frame.seconds = session.clock;
    if (renderer == nullptr || !renderer->readPixels(frame.rgba, frame.width, frame.height)) return;
    {
        std::lock_guard<std::mutex> lock(session.mutex);
        // A dropped frame leaves a gap in the time stamps; later frames keep their right time.
        if (session.failed || session.frames.size() >= kMaxPendingFrames) return;
        session.frames.push_back(std::move(frame));
    }
    session.changed.notify_all();
}

void KDScreenRecorder::run(std::shared_ptr<Session> session) {
    engine::media::VideoWriter writer;
    bool opened = false;
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
    for (;;) {
        Frame frame;
        {
            std::unique_lock<std::mutex> lock(session->mutex);
            session->changed.wait(lock, [&] { return session->stopping || !session->frames.empty(); });
            // Past the wait, an empty queue means that the recording is stopping and all queued
            // frames are written.
            if (session->frames.empty()) break;
            frame = std::move(session->frames.front());
            session->frames.pop_front();
        }
        if (!opened) {
            // The size is known only from the first frame, so the file is opened here; a recording
            // stopped before any frame writes no movie.
            width = frame.width;
            height = frame.height;
            if (!writer.open(session->target, width, height, kFrameRate, static_cast<int64_t>(width) * height)) {
                KDLog("screen recording: cannot write %s", session->target.c_str());
                {
                    std::lock_guard<std::mutex> lock(session->mutex);
                    session->failed = true;
                    session->frames.clear();
                }
                break;
            }
            opened = true;
            rgb.assign(static_cast<size_t>(width) * height * 3, 0);
        }
        // The movie keeps the first frame's size; a resized window is cut or padded to it.
        std::fill(rgb.begin(), rgb.end(), 0);
        const int rows = std::min(height, frame.height);
        const int columns = std::min(width, frame.width);
        for (int y = 0; y < rows; ++y) {
            const uint8_t* in = frame.rgba.data() + static_cast<size_t>(y) * frame.width * 4;
            uint8_t* out = rgb.data() + static_cast<size_t>(y) * width * 3;
            for (int x = 0; x < columns; ++x) {
                out[x * 3] = in[x * 4];
                out[x * 3 + 1] = in[x * 4 + 1];
                out[x * 3 + 2] = in[x * 4 + 2];
            }
        }
        writer.writeFrame(rgb.data(), width * 3, frame.seconds);
    }
    const bool written = opened && writer.finish();
    // A recording that ends after the director has gone tells nobody: the program is ending.
    engine::Director::performInMainThread([session, written] {
        KDScreenRecorder& recorder = getInstance();
        // The main thread may have stopped this recording and started another meanwhile; the
        // recorder's state is cleared only when the failed session is still the current one.
        if (session->failed && recorder._session == session) {
            recorder._recording = false;
            recorder._session.reset();
        }
        if (session->ended) session->ended(written);
    });
}
