// recompressPng: re-encodes a 32-bit PNG file in place as an 8-bit palette PNG (256 RGBA colours chosen by
// PngQuantizer, translucent entries first with a transparency table of exactly their number) to keep projects
// small. Called by the image writers right after saving, from the main thread and from saving threads; every
// call keeps its own state. The result is written beside the target and renamed over it only when complete,
// so a failure leaves the file as it was.
#pragma once
#include <string>

// Result codes of the re-encoder.
enum class PngResult {
    Success = 0,
    NotPng = 21,
    ReadSetupFailed = 24,
    ReadFailed = 25,
    WriteSetupFailed = 34,
    PrepareFailed = 35,
    WriteImageFailed = 45,
    WriteRowFailed = 55,
    FileFailed = 60,   // the file could not be opened, or the result could not be stored
};

// `path` is resolved through the engine's file utilities. A name not ending in ".png" keeps its file and
// gets the result in a new file with ".png" appended.
PngResult recompressPng(const std::string& path);
