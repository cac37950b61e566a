// KDWaveformReader: finds the waveform levels of a sound file for the sound editor: from the sound's
// "voice.json" when the file is the sound's own voice or resource and the cache was made by decoding,
// else by decoding the file into one level per point of the waveform's width. start() does the work on a
// thread of its own, into locals, and hands the result to the main thread, where it is dropped when the
// editor that asked is gone. Stateless; read() runs on any thread.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "asseteditors/KDVoiceJson.h"

class KDWaveformReader {
public:
    struct Request {
        std::string path;           // the file shown
        std::string voicePath;      // the sound's own files, whose levels the cache holds
        std::string resourcePath;
        std::string jsonPath;       // the sound's "voice.json"
        int width = 500;            // levels wanted when decoding
    };
    struct Result {
        KDVoiceJson levels;         // decoded set: from decoding, or from a cache made by decoding
        bool fromCache = false;
    };

    // A file that cannot be read gives no levels, decoded all the same.
    static Result read(const Request& request);
    // Reads on a worker thread; `receiver` runs on the main thread unless `alive` has expired by then.
    // False when the thread cannot be started (nothing is reported then).
    static bool start(const Request& request, std::weak_ptr<void> alive, std::function<void(const Result&)> receiver);
};
