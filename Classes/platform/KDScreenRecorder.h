// KDScreenRecorder: records the window into an H.264 .mp4 movie. The main thread reads the drawn back
// buffer (frameDrawn, called after the scene is drawn and before it is shown) every 50 ms of the
// director's clock; a worker thread of the recording converts and encodes the frames at 20 frames per
// second. Behind PlatformFunctions::startScreenRecording and stopScreenRecording; main thread except where
// noted.
#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <string>

class KDScreenRecorder {
public:
    static constexpr double kFramePeriod = 0.05;
    static constexpr double kFrameRate = 20.0;

    static KDScreenRecorder& getInstance();

    // Starts a recording into `target`; false while one runs. `ended` is called once on the main thread
    // when the recording thread is done: true when a movie was written, false when its writer could not
    // start (the recording then stops by itself).
    bool start(const std::string& target, std::function<void(bool)> ended);
    void stop();                      // the thread writes what it has and finishes the file
    bool isRecording() const;         // any thread
    void frameDrawn();

private:
    struct Session;
    static void run(std::shared_ptr<Session> session);

    std::atomic<bool> _recording{false};
    std::shared_ptr<Session> _session;
};
