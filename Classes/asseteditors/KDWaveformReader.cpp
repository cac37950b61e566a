/*
 * Gets a sound file's waveform levels from the cache where that is allowed, else from the
 * platform's sample reader, which answers through a collector object. The threaded form wraps the
 * same synchronous read and posts its result to the main thread.
 */
#include "asseteditors/KDWaveformReader.h"

#include <algorithm>
#include <cfloat>
#include <system_error>
#include <thread>

#include "engine/base/Director.h"
#include "engine/base/Scheduler.h"
#include "foundation/KDFileUtils.h"
#include "foundation/KDLog.h"
#include "platform/KDReadSamplesDelegate.h"
#include "platform/PlatformFunctions.h"

namespace {

class LevelCollector : public KDReadSamplesDelegate {
public:
    void onReadSamples(const float* levels, int count, float smallest, float largest) override {
        answered = true;
        // The levels are copied out; a null pointer or a count of zero or less gives an empty
        // list, whose extremes are then the reversed pair whatever was passed in.
        result.samples.assign(levels, levels + (levels != nullptr && count > 0 ? count : 0));
        result.smallest = result.samples.empty() ? FLT_MAX : smallest;
        result.largest = result.samples.empty() ? -FLT_MAX : largest;
    }
    KDVoiceJson result;
    bool answered = false;
};

// May fill the cache object and still return false, when the text parses but is not marked
// decoded; read() then overwrites those levels.
bool readCache(const KDWaveformReader::Request& request, KDVoiceJson& cache) {
    KDLog("@@@ %s(%s)", "KDSoundEditor::loadJson", request.jsonPath.c_str());
    if (request.jsonPath.empty() || !KDFileUtils::isFileExist(request.jsonPath)) return false;
    std::string text;
    if (!KDFileUtils::readFile(request.jsonPath, text)) return false;
    return KDVoiceJson::parse(text, cache) && cache.decoded;
}

}  // namespace

KDWaveformReader::Result KDWaveformReader::read(const Request& request) {
    Result result;
    // The test for an empty path keeps it from matching an empty voicePath or resourcePath.
    const bool ownFile = !request.path.empty() && (request.path == request.voicePath || request.path == request.resourcePath);
    if (ownFile && readCache(request, result.levels)) {
        result.fromCache = true;
        return result;
    }
    LevelCollector collector;
    // The collector lives on this stack frame and is emptied on the next line, so the answer has
    // to arrive before readSamples() returns.
    PlatformFunctions::readSamples(request.path, std::max(request.width, 1), &collector);
    result.levels = std::move(collector.result);
    if (!collector.answered) {
        result.levels.smallest = FLT_MAX;
        result.levels.largest = -FLT_MAX;
    }
    result.levels.decoded = true;
    return result;
}

bool KDWaveformReader::start(const Request& request, std::weak_ptr<void> alive,
                             std::function<void(const Result&)> receiver) {
    try {
        std::thread([request, alive, receiver = std::move(receiver)] {
            auto result = std::make_shared<Result>(read(request));
            // The reading may outlast the director (the program or a test ending): the result is then dropped.
            engine::Director::performInMainThread([alive, receiver, result] {
                // Checked here on the main thread, right before the call, because the asker may go
                // while the reading runs.
                if (!alive.expired()) receiver(*result);
            });
        }).detach();
    } catch (const std::system_error& error) {
        KDLog("waveform thread: %s", error.what());
        return false;
    }
    return true;
}
