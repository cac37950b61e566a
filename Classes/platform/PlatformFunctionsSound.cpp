// PlatformFunctions: voice recording, reading and trimming sounds, voice playback, screen recording.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <system_error>
#include <thread>
#include <utility>

#include "engine/audio/CPlayer.h"
#include "engine/base/Director.h"
#include "engine/base/Scheduler.h"
#include "engine/media/AacWriter.h"
#include "engine/media/AudioDecoder.h"
#include "foundation/KDFileUtils.h"
#include "foundation/KDJson.h"
#include "foundation/KDLog.h"
#include "foundation/KDPathUtils.h"
#include "foundation/KDTimeUtils.h"
#include "platform/KDCaptureStream.h"
#include "platform/KDOpenALCaptureDevices.h"
#include "platform/KDPlaybackDelegate.h"
#include "platform/KDReadSamplesDelegate.h"
#include "platform/KDRecordDelegate.h"
#include "platform/KDScreenRecorder.h"
#include "platform/KDTrimDelegate.h"
#include "platform/PlatformFunctions.h"

namespace {

// Capture, trimming and both AAC writers run at this rate, so a frame count divided by it gives
// seconds.
constexpr int kSampleRate = 44100;
constexpr int kAacBitRate = 24000 * 8;   // 24,000 bytes per second
constexpr const char* kReportKey = "PlatformFunctions::startVoicePlayback";
constexpr const char* kTailKey = "PlatformFunctions::voicePlaybackTail";

KDOpenALCaptureDevices systemCapture;
// Not owned. A recording thread loads the pointer once as it starts and keeps to those devices
// until it ends.
std::atomic<KDCaptureDevices*> captureInUse{&systemCapture};
// The session that is recording (0: none). A thread only ever clears its own session.
std::atomic<uint64_t> activeRecording{0};
// Numbering begins at 1 because 0 in activeRecording means that nobody records.
std::atomic<uint64_t> nextRecording{1};
// Sessions numbered below this were asked to stop, also those whose thread had not begun writing yet.
std::atomic<uint64_t> stoppedBelow{0};
// In seconds. A recording reads it once, after claiming its session, so a change made later counts
// for the next one.
std::atomic<double> recordingLimit{300.0};

// Main thread only.
engine::audio::CPlayer* voicePlayer = nullptr;

// The cast to unsigned char is needed: std::tolower is undefined for negative values, which bytes
// above 127 are where char is signed.
std::string lowerCase(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// A new empty file in the caches folder, named by the date stamp and unique within the second.
std::string uniqueTemporary(const std::string& tag) {
    std::string name = PlatformFunctions::cachesDirectory() + makeDateStamp() + "-" + tag + "-XXXXXX.m4a";
    // mkstemps fills in the six X in place, and 4 is the length of the ".m4a" it must leave alone.
    // A different extension needs a different number here.
    int descriptor = mkstemps(&name[0], 4);
    if (descriptor < 0) return "";
    // Only the name is wanted: the empty file stays behind to reserve it, and the writer later
    // opens it by path.
    close(descriptor);
    return name;
}

// Moves a finished file over the target (copying when they lie on different file systems).
bool moveOver(const std::string& from, const std::string& to) {
    if (std::rename(from.c_str(), to.c_str()) == 0) return true;
    bool copied = KDFileUtils::copyFile(from, to);
    // The source is removed whether or not the copy worked, so the caller has no temporary left to
    // clean up.
    unlink(from.c_str());
    return copied;
}

// A missing file or one that holds no array gives an empty list, with which chooseCaptureDevice
// falls back to the first device. Entries that are not strings are skipped.
std::vector<std::string> devicePreferences() {
    std::string text;
    if (!KDFileUtils::readFile(KDFileUtils::resourcePath("text/sound_devices_linux.json"), text)) return {};
    nlohmann::json list = parseJson(text);
    std::vector<std::string> preferences;
    if (!list.is_array()) return preferences;
    for (const nlohmann::json& entry : list) {
        if (entry.is_string()) preferences.push_back(entry.get<std::string>());
    }
    return preferences;
}

// From the main thread: runs the work at the next turn of the main loop.
void deliver(std::function<void()> work) {
    engine::Director::getInstance()->getScheduler()->performFunctionInCocosThread(std::move(work));
}

// The last report of a recording, owed to its delegate: run on the main thread it is onRecordComplete;
// destroyed unrun (the director dropped it, the program ending before the recording) it is
// onRecordAbandoned.
class FinalRecordReport {
public:
    FinalRecordReport(KDRecordDelegate* delegate, std::string path) : _delegate(delegate), _path(std::move(path)) {}
    ~FinalRecordReport() {
        if (_delegate != nullptr) _delegate->onRecordAbandoned(_path);
    }
    // Two copies would each send a report. Since std::function needs a copyable closure,
    // recordVoice holds the report through a shared_ptr instead.
    FinalRecordReport(const FinalRecordReport&) = delete;
    FinalRecordReport& operator=(const FinalRecordReport&) = delete;
    void deliver() {
        // The pointer is cleared before the call, so the destructor finds null and the delegate
        // gets exactly one of the two callbacks.
        if (KDRecordDelegate* delegate = std::exchange(_delegate, nullptr)) delegate->onRecordComplete(_path);
    }

private:
    KDRecordDelegate* _delegate;
    std::string _path;
};

// The recording thread's body: its reports reach the main thread through Director::performInMainThread.
void recordVoice(const std::string& target, KDRecordDelegate* delegate, float interval, uint64_t session) {
    auto complete = [delegate, target] {
        if (delegate == nullptr) return;
        engine::Director::performInMainThread(
            [report = std::make_shared<FinalRecordReport>(delegate, target)] { report->deliver(); });
    };
    // A cheap early test only. Two threads can both pass it while they open their devices; the
    // compare-exchange further down decides which of them records.
    if (activeRecording.load() != 0) return complete();

    KDCaptureDevices& devices = *captureInUse.load();
    std::vector<std::string> names = devices.deviceNames();
    // A single device is taken without reading the preferences, and no device gives -1, which ends
    // the recording with its report.
    int chosen = names.size() > 1 ? PlatformFunctions::chooseCaptureDevice(names, devicePreferences())
                                  : (names.empty() ? -1 : 0);
    if (chosen < 0) return complete();
    std::unique_ptr<KDCaptureStream> stream = devices.open(names[chosen], kSampleRate);
    if (!stream) return complete();
    std::string temporary = uniqueTemporary("voice");
    engine::media::AacWriter writer;
    if (temporary.empty() || !writer.open(temporary, kSampleRate, 1, kAacBitRate)) {
        if (!temporary.empty()) unlink(temporary.c_str());
        return complete();
    }
    uint64_t idle = 0;
    if (!activeRecording.compare_exchange_strong(idle, session)) {   // another recording got there first
        writer.finish();
        unlink(temporary.c_str());
        return complete();
    }

    // The limit is counted in frames: 300 seconds make 13,230,000.
    const long limit = static_cast<long>(recordingLimit.load() * kSampleRate);
    // Room for 4,410 frames, a tenth of a second, so the stop conditions are looked at again after
    // each short read.
    std::vector<int16_t> buffer(kSampleRate / 10);
    long recorded = 0;
    double remaining = interval;
    int peak = 0;
    bool written = true;
    // The second test catches a stop that came before this thread claimed its session. If session
    // 5 is starting and stopVoiceRecording sets stoppedBelow to 6, the thread may still claim the
    // free slot, but 5 >= 6 fails, the loop never runs and the empty file is deleted.
    while (activeRecording.load() == session && session >= stoppedBelow.load() && recorded < limit) {
        int count = stream->read(buffer.data(), static_cast<int>(buffer.size()));
        // A failing device ends the recording but leaves written true, so the sound captured up to
        // here is kept.
        if (count < 0) break;
        // Cuts the last block so that the recording ends exactly at the limit: with 1,000 frames
        // left, a read of 4,410 counts as 1,000.
        count = static_cast<int>(std::min<long>(count, limit - recorded));
        if (count == 0) continue;
        if (!writer.write(buffer.data(), static_cast<size_t>(count))) {
            written = false;
            break;
        }
        recorded += count;
        for (int i = 0; i < count; ++i) peak = std::max(peak, static_cast<int>(buffer[i]));
        remaining -= static_cast<double>(count) / kSampleRate;
        // The interval is measured in recorded sound, not by a clock. With 0.25 seconds and full
        // blocks of 0.1, the report comes after the third block, when remaining is -0.05; it then
        // starts again from 0.25.
        if (remaining < 0) {
            // The added 1 keeps the logarithm away from zero. A peak of 0 gives about -96.3 dB and
            // the highest, 32,767, about -6 dB.
            float decibels = static_cast<float>(20.0 * std::log10((peak + 1) / 65535.0));
            float level = static_cast<float>(peak);
            if (delegate != nullptr) {
                engine::Director::performInMainThread(
                    [delegate, decibels, level] { delegate->onRecordInterval(decibels, level); });
            }
            remaining = interval;
            peak = 0;
        }
    }
    uint64_t mine = session;
    activeRecording.compare_exchange_strong(mine, 0);   // ended by itself: a newer session stays untouched
    // isVoiceRecording may already be false here although the file is still to be finished and
    // moved. The target is ready only when onRecordComplete arrives.
    stream.reset();
    // A recording stopped before any sound came in leaves no file.
    if (writer.finish() && written && recorded > 0) {
        moveOver(temporary, target);
    } else {
        unlink(temporary.c_str());
    }
    complete();
}

// Both timers are registered under the player as their target, so those of another player are left
// alone.
void cancelPlaybackTimers(engine::audio::CPlayer* player) {
    engine::Scheduler* scheduler = engine::Director::getInstance()->getScheduler();
    scheduler->unschedule(kReportKey, player);
    scheduler->unschedule(kTailKey, player);
}

}  // namespace

bool PlatformFunctions::isAudioFileName(const std::string& path) {
    const std::string extension = lowerCase(fileExtensionOf(path));
    return extension == ".m4a" || extension == ".mp3" || extension == ".wav";
}

float PlatformFunctions::audioDuration(const std::string& path) {
    float seconds = static_cast<float>(engine::media::AudioDecoder::probeDuration(path));
    if (seconds > 0) KDLog("%.3f(sec) %s", seconds, path.c_str());
    return seconds;
}

// Null goes back to the system's devices. The object is not owned and must outlive each recording
// that was started with it.
void PlatformFunctions::setCaptureDevices(KDCaptureDevices* devices) {
    captureInUse = devices != nullptr ? devices : &systemCapture;
}

void PlatformFunctions::setVoiceRecordingLimit(double seconds) {
    recordingLimit = seconds;
}

bool PlatformFunctions::hasVoiceInput() { return !captureInUse.load()->deviceNames().empty(); }

// The order of the devices outranks that of the preferences: for devices "Built-in" and "USB Mic"
// with preferences "usb" and "built", the answer is 0. Case is ignored, part of a name is enough,
// and without a match the first device is taken. Only an empty device list gives -1.
int PlatformFunctions::chooseCaptureDevice(const std::vector<std::string>& devices,
                                           const std::vector<std::string>& preferences) {
    if (devices.empty()) return -1;
    std::vector<std::string> wanted;
    for (const std::string& preference : preferences) wanted.push_back(lowerCase(preference));
    for (size_t i = 0; i < devices.size(); ++i) {
        std::string name = lowerCase(devices[i]);
        for (const std::string& text : wanted) {
            if (name.find(text) != std::string::npos) return static_cast<int>(i);
        }
    }
    return 0;
}

void PlatformFunctions::startVoiceRecording(const std::string& target, KDRecordDelegate* delegate, float interval) {
    try {
        // The session number is drawn here, on the calling thread, so a stop that follows covers
        // this recording even if its thread has not run yet.
        std::thread(recordVoice, target, delegate, interval, nextRecording++).detach();
    } catch (const std::system_error& error) {
        KDLog("startVoiceRecording: %s", error.what());
        // A thread that could not start still owes its report. It is queued, so the delegate is
        // not called from inside this method.
        if (delegate != nullptr) deliver([delegate, target] { delegate->onRecordComplete(target); });
    }
}

void PlatformFunctions::stopVoiceRecording() {
    // All numbers drawn so far lie below this value, while the next recording draws one that does
    // not and is free to run.
    stoppedBelow = nextRecording.load();
    // Frees the slot at once: a new recording can claim it while the old thread is still finishing
    // its file.
    activeRecording = 0;
}

bool PlatformFunctions::isVoiceRecording() {
    return activeRecording.load() != 0;
}

// Averages the absolute amplitude of the first channel over equal stretches of the sound, on the
// calling thread. A file that cannot be opened brings no callback; a decoding failure brings one
// with a null array.
void PlatformFunctions::readSamples(const std::string& path, int count, KDReadSamplesDelegate* delegate) {
    engine::media::AudioDecoder decoder;
    if (!decoder.open(path)) return;
    count = std::max(count, 1);
    const int channels = std::max(decoder.getChannels(), 1);
    const long frames = static_cast<long>(decoder.getDuration() * decoder.getSampleRate());
    // Ten seconds at 44,100 Hz with 100 levels give 4,410 frames a level. A sound of 50 frames is
    // held at one frame a level, and the other 50 levels stay 0.
    const long perLevel = std::max(frames / count, 1L);

    std::vector<float> levels(static_cast<size_t>(count), 0.0f);
    float smallest = 65535.0f;
    float largest = 0.0f;
    int stored = 0;
    double sum = 0;
    long inLevel = 0;
    std::vector<int16_t> buffer(4096 * static_cast<size_t>(channels));
    for (;;) {
        size_t read = decoder.read(buffer.data(), 4096);
        if (read == 0) break;
        for (size_t frame = 0; frame < read; ++frame) {
            sum += std::abs(static_cast<int>(buffer[frame * channels]));
            if (++inLevel < perLevel) continue;
            // The division above drops a remainder, so frames can be left over: 1,000 frames in
            // 300 levels make 3 each, and the last 100 frames must not be stored past the end of
            // the array.
            if (stored < count) {
                float level = static_cast<float>(sum / perLevel);
                levels[stored++] = level;
                smallest = std::min(smallest, level);
                largest = std::max(largest, level);
            }
            sum = 0;
            inLevel = 0;
        }
    }
    if (delegate == nullptr) return;
    if (decoder.failed()) {
        delegate->onReadSamples(nullptr, 0, 0, 0);
    } else {
        // The array dies with this call, so the delegate must copy what it keeps. If no level was
        // completed, smallest is still 65,535 and largest 0.
        delegate->onReadSamples(levels.data(), count, smallest, largest);
    }
}

// Decodes the source to mono and writes the part from start up to end, both in seconds, on the
// calling thread. An end of 0 or less means the end of the sound. The delegate is told in every
// case, so the call says nothing about success.
void PlatformFunctions::trimSound(const std::string& source, const std::string& target, float start, float end,
                                  KDTrimDelegate* delegate) {
    std::string temporary = uniqueTemporary("trim");
    engine::media::AudioDecoder decoder;
    engine::media::AacWriter writer;
    if (!temporary.empty() && decoder.open(source, kSampleRate, 1) &&
        writer.open(temporary, kSampleRate, 1, kAacBitRate)) {
        const long startFrame = start > 0 ? static_cast<long>(static_cast<double>(start) * kSampleRate) : 0;
        const long endFrame = end > 0 ? static_cast<long>(static_cast<double>(end) * kSampleRate) : -1;
        std::vector<int16_t> buffer(kSampleRate / 10);
        long position = 0;
        long written = 0;
        bool complete = false;
        bool ok = true;
        while (ok) {
            long count = static_cast<long>(decoder.read(buffer.data(), buffer.size()));
            if (count == 0) {
                complete = !decoder.failed();
                break;
            }
            // Cuts the block to the wanted part. With startFrame 5,000 and endFrame 8,000, the
            // first block of 4,410 gives from 5,000 and to 4,410, so nothing is written; the
            // second gives 590 to 3,590, which is 3,000 frames.
            long from = std::max(startFrame - position, 0L);
            long to = endFrame >= 0 ? std::min(count, endFrame - position) : count;
            if (to > from) {
                ok = writer.write(buffer.data() + from, static_cast<size_t>(to - from));
                written += to - from;
            }
            position += count;
            // Decoding stops at the wanted end, so damage later in the source does no harm. A
            // source that ends earlier without an error is complete as well.
            if (endFrame >= 0 && position >= endFrame) {
                complete = true;
                break;
            }
        }
        // Only a whole, non-empty result replaces the target.
        if (writer.finish() && ok && complete && written > 0) {
            moveOver(temporary, target);
        } else {
            unlink(temporary.c_str());
        }
    } else if (!temporary.empty()) {
        unlink(temporary.c_str());
    }
    if (delegate != nullptr) delegate->onTrimComplete(source);
}

// One player is made on first use and kept for later playbacks. Its handlers and timers hold the
// delegate as a plain pointer, so the delegate must live until playback completes or is stopped.
void PlatformFunctions::startVoicePlayback(const std::string& path, float start, KDPlaybackDelegate* delegate,
                                           float interval) {
    if (delegate == nullptr) return;
    if (voicePlayer == nullptr && (engine::audio::CPlayer::CreateInstance(&voicePlayer) < 0 || voicePlayer == nullptr)) {
        voicePlayer = nullptr;
        return;
    }
    engine::audio::CPlayer* player = voicePlayer;
    // Timers left from an earlier playback still hold that playback's delegate.
    cancelPlaybackTimers(player);
    // Both handlers are set before OpenURL, so an early event already finds them. Position and
    // volume wait until the sound is open.
    player->SetOnOpened([player, start, delegate, interval] {
        player->SetPosition(start);
        player->Play(1, 1.0f, 0.0f, 1.0f);
        engine::Director::getInstance()->getScheduler()->schedule(
            [player, delegate](float) { delegate->onPlaybackInterval(player->GetPosition()); }, player, interval,
            false, kReportKey);
    });
    player->SetOnComplete([player, delegate] {
        // Sounds under one second report their end half a second late; longer ones report at the
        // scheduler's next chance.
        float tail = player->GetDuration() < 1.0f ? 0.5f : 0.0f;
        engine::Director::getInstance()->getScheduler()->schedule(
            [player, delegate](float) {
                // Ends the interval reports first, so none follows onPlaybackComplete.
                cancelPlaybackTimers(player);
                delegate->onPlaybackComplete();
                player->Close();
            },
            player, 0.0f, 0, tail, false, kTailKey);
    });
    if (player->OpenURL(path) >= 0) return;
    // The next playback makes a new player; this one answers once and goes.
    voicePlayer = nullptr;
    // Queued, so the delegate hears of the failure after this method has returned. The release
    // comes last because the timers are looked up by this player.
    deliver([player, delegate] {
        delegate->onPlaybackComplete();
        player->Close();
        cancelPlaybackTimers(player);
        player->release();
    });
}

void PlatformFunctions::stopVoicePlayback() {
    if (voicePlayer == nullptr) return;
    voicePlayer->Stop();
    voicePlayer->Close();
    // Cancelled after Stop and Close, so a timer scheduled while they run goes too. The player
    // itself is kept for the next playback.
    cancelPlaybackTimers(voicePlayer);
}

// The completion is called with false if a recording is already running or no folder was chosen;
// the other callback is handed to the recorder.
void PlatformFunctions::startScreenRecording(const std::function<void(bool)>& completion,
                                             const std::function<void(bool)>& ended) {
    KDScreenRecorder& recorder = KDScreenRecorder::getInstance();
    bool started = false;
    if (!recorder.isRecording()) {
        std::string folder = browseForFolder("", knownFolder("VIDEOS"));
        if (!folder.empty()) {
            if (folder.back() != '/') folder += "/";
            started = recorder.start(folder + makeDateStamp() + ".mp4", ended);
        }
    }
    if (completion) completion(started);
}

void PlatformFunctions::stopScreenRecording() {
    KDScreenRecorder::getInstance().stop();
}

bool PlatformFunctions::isScreenRecording() {
    return KDScreenRecorder::getInstance().isRecording();
}

void PlatformFunctions::captureScreenFrame() {
    KDScreenRecorder::getInstance().frameDrawn();
}
