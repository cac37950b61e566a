/*
 * Counts frames, estimates the frame rate and wakes scripts when the frame they wait for has come.
 * waitUntilFrame retains a script and files it under a frame number; advanceFrame moves the
 * counter; tick releases the scripts that are due. setFps and restoreFrameRate change the
 * director's interval and start a new measuring period.
 */
#include "runtime/KDTimerManager.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "engine/base/Director.h"
#include "runtime/KDProcessor.h"

KDTimerManager* KDTimerManager::getInstance() {
    static KDTimerManager* instance = new KDTimerManager();
    return instance;
}

KDTimerManager::KDTimerManager() {
    // The interval in force at the first getInstance call is the one restoreFrameRate later puts
    // back.
    float interval = engine::Director::getInstance()->getAnimationInterval();
    _startInterval = interval;
    _frameTime = interval;
    _fps = 1.0f / interval;
    _measureUntil = _frame + static_cast<uint32_t>(_fps);
}

const char* KDTimerManager::getClassName() const { return "KDTimerManager"; }

void KDTimerManager::tick() {
    if (_waiting.empty() || _waiting.begin()->first > _frame) return;
    // Scripts woken here may wait again at once; lists for later frames are left for later ticks.
    auto end = _waiting.upper_bound(_frame);
    std::vector<std::vector<KDProcessor*>> due;
    // The due lists leave the map before any script is woken, so a wait added during waking cannot
    // disturb this loop.
    for (auto entry = _waiting.begin(); entry != end; ++entry) due.push_back(std::move(entry->second));
    _waiting.erase(_waiting.begin(), end);
    for (std::vector<KDProcessor*>& scripts : due) {
        for (KDProcessor* script : scripts) {
            // The flag is cleared first, because release may give up the last reference.
            script->setWaiting(false);
            script->release();
        }
    }
}

void KDTimerManager::waitUntilFrame(KDProcessor* script, uint32_t frameNumber) {
    if (!script) return;
    script->setWaiting(true);
    script->retain();
    _waiting[frameNumber].push_back(script);
}

uint32_t KDTimerManager::framesForWait(float seconds, float fps) {
    // At 60 fps, 0.04 s gives 2.4, rounded to 2 frames; 0.1 s is over 3 frames and gives 0. NaN
    // also gives 0.
    if (!(static_cast<double>(seconds) <= 3.0 / static_cast<double>(fps))) return 0;
    float frames = std::round(fps * seconds);
    return frames < 1.0f ? 1 : static_cast<uint32_t>(frames);
}

void KDTimerManager::advanceFrame(float dt) {
    if (!(dt > FLT_EPSILON)) return;
    ++_frame;
    // The estimate freezes here while the frame count goes on.
    if (_frame >= _measureUntil) return;
    // An old time of 0.02 and a dt of 0.03 give 0.021, about 47.6 fps.
    _frameTime = 0.9f * _frameTime + 0.1f * dt;
    _fps = std::clamp(1.0f / _frameTime, kMinFps, kMaxFps);
}

void KDTimerManager::setFps(float fps) {
    float rate = std::isnan(fps) ? kMinFps : std::clamp(fps, kMinFps, kMaxFps);
    engine::Director* director = engine::Director::getInstance();
    director->setAnimationInterval(1.0f / rate);
    _frameTime = director->getAnimationInterval();
    _requestedFps = rate;
    _measureUntil = _frame + static_cast<uint32_t>(rate);
}

void KDTimerManager::restoreFrameRate() {
    if (_requestedFps == 0) return;
    engine::Director::getInstance()->setAnimationInterval(_startInterval);
    _frameTime = _startInterval;
    _requestedFps = 0;
    _measureUntil = _frame + static_cast<uint32_t>(1.0f / _startInterval);
}

void KDTimerManager::reset() {
    restoreFrameRate();
    std::map<uint32_t, std::vector<KDProcessor*>> waiting;
    // The map is emptied first, so that releasing a script cannot change the lists being walked.
    waiting.swap(_waiting);
    for (auto& entry : waiting) {
        for (KDProcessor* script : entry.second) script->release();
    }
}

size_t KDTimerManager::waitingCount() const {
    size_t count = 0;
    for (const auto& entry : _waiting) count += entry.second.size();
    return count;
}
