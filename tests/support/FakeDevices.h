// FakeDevices: the computer's devices as the platform layer reaches them, answered by a test. The
// dialogs answer every open-file request with the next queued path ("" when the queue is empty, as a
// cancel); the launcher plays the camera program: for a photo (target, width, height) it writes a small
// PNG of the asked size to the target, for a barcode scan (target only) it writes the queued code, and
// the hints viewer "runs" until finishMovies() ends it. Install with install() and uninstall() on the
// test's thread; the viewer's wait runs on the platform's watcher thread.
#pragma once
#include <condition_variable>
#include <deque>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include <png.h>

#include "platform/KDDialogRunner.h"
#include "platform/KDProcessLauncher.h"
#include "platform/PlatformFunctions.h"

namespace testing_support {

class FakeDevices : public KDDialogRunner, public KDProcessLauncher {
public:
    void install() {
        PlatformFunctions::setDialogRunner(this);
        PlatformFunctions::setProcessLauncher(this);
    }
    void uninstall() {
        finishMovies();
        PlatformFunctions::setDialogRunner(nullptr);
        PlatformFunctions::setProcessLauncher(nullptr);
    }

    std::string openFile(const std::string&, const std::vector<FileFilter>& filters) override {
        openFilters.push_back(filters.empty() ? "" : filters.front().label);
        if (chosenFiles.empty()) return "";
        std::string chosen = chosenFiles.front();
        chosenFiles.pop_front();
        return chosen;
    }
    std::string chooseFolder(const std::string&, const std::string&) override { return ""; }
    std::string saveFile(const std::string&, const std::string&, const std::vector<FileFilter>&) override { return ""; }

    long start(const std::vector<std::string>& arguments) override {
        std::lock_guard<std::mutex> lock(_mutex);
        startedPrograms.push_back(arguments);
        _viewerRunning = true;
        return 4343;
    }
    int wait(long) override {
        std::unique_lock<std::mutex> lock(_mutex);
        _changed.wait(lock, [this] { return !_viewerRunning; });
        return 0;
    }
    void terminate(long) override { finishMovies(); }
    int run(const std::vector<std::string>& arguments, std::string*) override {
        ranPrograms.push_back(arguments);
        if (arguments.size() == 4 && photoAnswered) {
            writePng(arguments[1], std::stoi(arguments[2]), std::stoi(arguments[3]));
        } else if (arguments.size() == 2 && !barcodes.empty()) {
            std::ofstream(arguments[1], std::ios::binary) << barcodes.front();
            barcodes.pop_front();
        }
        return arguments.empty() || arguments[0] == "xdg-user-dir" ? 1 : 0;
    }

    // Ends a running hints viewer.
    void finishMovies() {
        std::lock_guard<std::mutex> lock(_mutex);
        _viewerRunning = false;
        _changed.notify_all();
    }
    std::vector<std::vector<std::string>> started() {
        std::lock_guard<std::mutex> lock(_mutex);
        return startedPrograms;
    }

    // A small opaque PNG of the size.
    static bool writePng(const std::string& path, int width, int height) {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        image.width = static_cast<png_uint_32>(width);
        image.height = static_cast<png_uint_32>(height);
        image.format = PNG_FORMAT_RGBA;
        std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4, 200);
        return png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr) != 0;
    }

    std::deque<std::string> chosenFiles;   // answers of the open-file dialogs, in order
    std::deque<std::string> barcodes;      // codes the scanner reads, in order; none: nothing read
    bool photoAnswered = true;             // false: the camera program ends without a picture
    std::vector<std::string> openFilters;  // the first filter label of every open-file dialog
    std::vector<std::vector<std::string>> ranPrograms;

private:
    std::mutex _mutex;
    std::condition_variable _changed;
    std::vector<std::vector<std::string>> startedPrograms;
    bool _viewerRunning = false;
};

}  // namespace testing_support
