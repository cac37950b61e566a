// PlatformFunctions: pictures, file dialogs and the companion programs.
#include <SDL.h>
#include <SDL_image.h>
#include <png.h>
#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "engine/base/Director.h"
#include "engine/base/Scheduler.h"
#include "engine/platform/FileUtils.h"
#include "foundation/KDFileUtils.h"
#include "foundation/KDLog.h"
#include "foundation/KDPathUtils.h"
#include "platform/KDBarcodeDelegate.h"
#include "platform/KDCameraDelegate.h"
#include "platform/KDImageResampler.h"
#include "platform/KDMovieDelegate.h"
#include "platform/KDPickFileDelegate.h"
#include "platform/KDPosixProcessLauncher.h"
#include "platform/KDX11WindowActivator.h"
#include "platform/KDZenityDialogRunner.h"
#include "platform/PlatformFunctions.h"
#include "platform/recompressPng.h"

namespace {

// Guards cachesFolder. cachesDirectory() returns a copy made under the lock, so a caller on
// another thread keeps a whole string even while setCachesDirectory() replaces the folder.
std::mutex cachesMutex;
std::string cachesFolder;

// These objects are initialised in the order they stand here, so the launcher must come before the
// dialog runner that is built on it. The runner is handed this launcher itself, not launcherInUse,
// so a launcher set later through setProcessLauncher() is not passed on to it.
KDPosixProcessLauncher systemLauncher;
KDZenityDialogRunner systemDialogs(systemLauncher);
// The pointers are atomic because they can be swapped while another thread reads them. They do not
// own their objects: a replacement must live until it has been replaced and the last reference
// taken from it is out of use.
std::atomic<KDProcessLauncher*> launcherInUse{&systemLauncher};
std::atomic<KDDialogRunner*> dialogsInUse{&systemDialogs};
KDX11WindowActivator systemWindows;
std::atomic<KDWindowActivator*> windowsInUse{&systemWindows};

// Main thread only.
bool pickingImage = false;

// The running hints viewer; the watcher thread clears it when the viewer ends.
std::mutex hintsMutex;
// Guarded by hintsMutex. Values above 0 mean a viewer is running, -1 means none.
long hintsProcess = -1;

// The longest time showHints() blocks its caller while another holder keeps hints.lock.
constexpr int kHintsLockMilliseconds = 1000;

// Must stay above the filter lists, which copy it during static initialisation.
const KDDialogRunner::FileFilter kAllFiles = {"ALL(*.*)", {"*"}};
const std::vector<KDDialogRunner::FileFilter> kPictureFilters = {
    {"IMAGE(*.png;*.jpg;*.jpeg;*.jfif;*.webp)", {"*.png", "*.jpg", "*.jpeg", "*.jfif", "*.webp"}}, kAllFiles};
const std::vector<KDDialogRunner::FileFilter> kMovieFilters = {{"AUDIO(*.mp4)", {"*.mp4"}}, kAllFiles};
const std::vector<KDDialogRunner::FileFilter> kAudioFilters = {
    {"AUDIO(*.m4a;*.mp3;*.wav)", {"*.m4a", "*.mp3", "*.wav"}}, kAllFiles};

std::string lowerCase(std::string text) {
    // The cast matters for bytes above 127, as in UTF-8 names: std::tolower is undefined for
    // negative values other than EOF.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// One program serves both uses: pickImage() passes it a target file, a width and a height,
// scanBarcode() a target file alone.
std::string cameraProgram() {
    return PlatformFunctions::baseDirectory() + "Camera/Camera";
}

// A unique name beside `target` for writing before the rename; "" when none can be made.
std::string temporaryBeside(const std::string& target) {
    // The file lies in the target's own folder so that the later rename stays on one file system,
    // where it replaces the target in one step. mkstemp overwrites the six X in place.
    std::string name = target + ".XXXXXX";
    int descriptor = mkstemp(&name[0]);
    if (descriptor < 0) return "";
    // Only the name is needed, but the empty file stays on disk to reserve it. The caller has to
    // rename it or unlink it.
    close(descriptor);
    return name;
}

// The PNG file of RGBA pixels; empty when it cannot be encoded.
std::vector<uint8_t> encodePng(const unsigned char* rgba, int width, int height) {
    // Rejecting sizes of 0 or less here also keeps negative values from turning into huge unsigned
    // ones below.
    if (rgba == nullptr || width <= 0 || height <= 0) return {};
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // With a null buffer libpng only reports the size needed; the second call does the writing.
    // The row stride 0 stands for tightly packed rows, so callers must pass pixels without
    // padding.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgba, 0, nullptr)) return {};
    std::vector<uint8_t> bytes(size);
    if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, rgba, 0, nullptr)) return {};
    // The second call puts the number of bytes really written into size, so the buffer is cut to
    // that.
    bytes.resize(size);
    return bytes;
}

// Writes the bytes to a new file "<target>.saving-XXXXXX.png" and flushes it; the name, or "" on failure
// (nothing is left behind then).
std::string writeTemporaryPng(const std::string& target, const std::vector<uint8_t>& bytes) {
    std::string name = target + ".saving-XXXXXX.png";
    // The 4 is the length of ".png": mkstemps expects the six X directly before a suffix of that
    // length.
    int descriptor = mkstemps(&name[0], 4);
    if (descriptor < 0) return "";
    size_t written = 0;
    // write may take fewer bytes than offered. With 10000 bytes and a first step of 4096, the next
    // round offers the remaining 5904. A step of 0 or less ends the loop, and the shortfall then
    // counts as a failure.
    while (written < bytes.size()) {
        ssize_t step = write(descriptor, bytes.data() + written, bytes.size() - written);
        if (step <= 0) break;
        written += static_cast<size_t>(step);
    }
    // Flushing before the caller renames the file keeps a crash from leaving the final name on
    // contents that never reached the disk.
    bool complete = written == bytes.size() && fsync(descriptor) == 0;
    // close can still report a write error that was delayed, so its result counts too.
    if (close(descriptor) != 0) complete = false;
    if (!complete) {
        unlink(name.c_str());
        return "";
    }
    return name;
}

bool savePng(const std::string& target, const std::vector<uint8_t>& rgba, int width, int height) {
    const std::vector<uint8_t> bytes = encodePng(rgba.data(), width, height);
    return !bytes.empty() && KDFileUtils::writeFileAtomically(target, bytes.data(), bytes.size());
}

bool saveJpeg(const std::string& target, std::vector<uint8_t>& rgba, int width, int height) {
    // The surface borrows the pixels instead of copying them, so rgba must outlive it. SDL takes a
    // non-const pointer, which is why the parameter is not const.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(rgba.data(), width, height, 32, width * 4,
                                                              SDL_PIXELFORMAT_RGBA32);
    if (surface == nullptr) return false;
    std::string temporary = temporaryBeside(target);
    bool saved = !temporary.empty() && IMG_SaveJPG(surface, temporary.c_str(), 90) == 0;
    SDL_FreeSurface(surface);
    if (saved && std::rename(temporary.c_str(), target.c_str()) == 0) return true;
    // Reached when either saving or renaming failed; the target has not been touched in both
    // cases.
    if (!temporary.empty()) unlink(temporary.c_str());
    return false;
}

// Holds an exclusive flock on a file for its life; waits at most the given time to get it.
class LockFile {
public:
    LockFile(const std::string& path, int milliseconds) {
        // The lock file is created when missing and is left in place afterwards. O_CLOEXEC keeps
        // started programs from inheriting the descriptor, which would hold the lock beyond this
        // object's life.
        _descriptor = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (_descriptor < 0) return;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        // flock has no timeout of its own, so the lock is tried without blocking every 10 ms until
        // the deadline; 1000 ms gives roughly 100 tries. The steady clock keeps changes of the
        // system time out of the wait.
        while (flock(_descriptor, LOCK_EX | LOCK_NB) != 0) {
            if (std::chrono::steady_clock::now() >= deadline) {
                close(_descriptor);
                // Makes held() answer false and keeps the destructor from closing the descriptor a
                // second time.
                _descriptor = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~LockFile() {
        if (_descriptor >= 0) close(_descriptor);   // closing releases the lock
    }
    // A copy would close the same descriptor twice and release the lock early.
    LockFile(const LockFile&) = delete;
    LockFile& operator=(const LockFile&) = delete;
    // Must be asked after construction, since a failed open and a timeout are reported only here.
    bool held() const { return _descriptor >= 0; }

private:
    int _descriptor = -1;
};

}  // namespace

bool PlatformFunctions::writePng(const std::string& path, const unsigned char* rgba, int width, int height) {
    const std::vector<uint8_t> bytes = encodePng(rgba, width, height);
    if (bytes.empty() || path.empty()) return false;
    return KDFileUtils::writeFileAtomically(path, bytes.data(), bytes.size());
}

bool PlatformFunctions::writeRecompressedPng(const std::string& path, const unsigned char* rgba, int width,
                                             int height) {
    const std::vector<uint8_t> bytes = encodePng(rgba, width, height);
    // A folder is refused before anything is written, because a file cannot be renamed over it.
    if (bytes.empty() || path.empty() || KDFileUtils::isDirectoryExist(path)) return false;
    const std::string temporary = writeTemporaryPng(path, bytes);
    if (temporary.empty()) {
        KDLog("writeRecompressedPng: cannot write beside %s", path.c_str());
        return false;
    }
    const PngResult result = recompressPng(temporary);
    // The rename is tried only after a successful recompression, so until then readers see the old
    // picture. The number in the log line is the recompression's result, even when it was the
    // rename that failed.
    if (result != PngResult::Success || std::rename(temporary.c_str(), path.c_str()) != 0) {
        KDLog("writeRecompressedPng: cannot store %s (%d)", path.c_str(), static_cast<int>(result));
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

void PlatformFunctions::setCachesDirectory(const std::string& folder) {
    std::lock_guard<std::mutex> lock(cachesMutex);
    // "/tmp/c" becomes "/tmp/c/", so that callers can append a file name directly. An empty folder
    // stays empty, as adding the slash would turn it into the root folder.
    cachesFolder = folder.empty() || folder.back() == '/' ? folder : folder + "/";
}

std::string PlatformFunctions::cachesDirectory() {
    std::lock_guard<std::mutex> lock(cachesMutex);
    return cachesFolder;
}

void PlatformFunctions::setProcessLauncher(KDProcessLauncher* launcher) {
    launcherInUse = launcher != nullptr ? launcher : &systemLauncher;
}

void PlatformFunctions::setDialogRunner(KDDialogRunner* runner) {
    dialogsInUse = runner != nullptr ? runner : &systemDialogs;
}

void PlatformFunctions::setWindowActivator(KDWindowActivator* activator) {
    windowsInUse = activator != nullptr ? activator : &systemWindows;
}

KDProcessLauncher& PlatformFunctions::processLauncher() {
    return *launcherInUse.load();
}

KDDialogRunner& PlatformFunctions::dialogRunner() {
    return *dialogsInUse.load();
}

KDWindowActivator& PlatformFunctions::windowActivator() {
    return *windowsInUse.load();
}

std::string PlatformFunctions::knownFolder(const std::string& name) {
    std::string output;
    // The program prints the folder followed by a line break, which is stripped. A failed run and
    // an empty answer both fall through to $HOME, and to "" when that is not set.
    if (processLauncher().run({"xdg-user-dir", name}, &output) == 0) {
        while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
        if (!output.empty()) return output;
    }
    const char* home = std::getenv("HOME");
    return home != nullptr ? home : "";
}

std::string PlatformFunctions::importImage(const std::string& path, int width, int height) {
    engine::Data data = engine::FileUtils::getInstance()->getDataFromFile(path);
    if (data.isNull()) return path;
    // The stream reads straight from data, which therefore has to live until decoding is done. The
    // 1 passed to IMG_Load_RW makes it close the stream, on failure as well.
    SDL_RWops* stream = SDL_RWFromConstMem(data.getBytes(), static_cast<int>(data.getSize()));
    SDL_Surface* decoded = stream != nullptr ? IMG_Load_RW(stream, 1) : nullptr;
    // RGBA32 means the byte order R, G, B, A on every machine, the layout that encodePng() and
    // saveJpeg() work with.
    SDL_Surface* picture = decoded != nullptr ? SDL_ConvertSurfaceFormat(decoded, SDL_PIXELFORMAT_RGBA32, 0) : nullptr;
    if (decoded != nullptr) SDL_FreeSurface(decoded);
    if (picture == nullptr) return path;

    const int fit = std::max(width, height);
    const int pictureWidth = picture->w;
    const int pictureHeight = picture->h;
    const std::string target = cachesDirectory() + "resized_" + fileNameOf(path);
    const std::string extension = lowerCase(fileExtensionOf(target));
    const bool png = extension == ".png";
    const bool jpeg = extension == ".jpg" || extension == ".jpeg" || extension == ".jfif";
    // With width 800 and height 600 the limit is 800 for both sides, so a 640 x 480 picture is
    // returned as it is.
    if (fit <= 0 || (pictureWidth < fit && pictureHeight < fit) || (!png && !jpeg)) {
        SDL_FreeSurface(picture);
        return path;
    }

    int newWidth = fit;
    int newHeight = fit;
    // The longer side becomes fit and the other follows in proportion: 3000 x 4000 with fit 1000
    // gives 1000 * 3000 / 4000 = 750 by 1000. The product is formed in long long because it could
    // overflow an int.
    if (pictureHeight >= pictureWidth) {
        newWidth = static_cast<int>(static_cast<long long>(fit) * pictureWidth / pictureHeight);
    } else {
        newHeight = static_cast<int>(static_cast<long long>(fit) * pictureHeight / pictureWidth);
    }
    // Very narrow pictures would round down to nothing: 1 x 5000 with fit 1000 gives a width of 0,
    // which is raised to 1.
    newWidth = std::max(newWidth, 1);
    newHeight = std::max(newHeight, 1);

    std::vector<uint8_t> pixels(static_cast<size_t>(pictureWidth) * pictureHeight * 4);
    for (int y = 0; y < pictureHeight; ++y) {
        // SDL may pad its rows, so pitch can exceed width * 4. Copying row by row yields the
        // packed pixels that the resampler is given.
        const uint8_t* row = static_cast<const uint8_t*>(picture->pixels) + static_cast<size_t>(y) * picture->pitch;
        std::copy(row, row + pictureWidth * 4, pixels.begin() + static_cast<size_t>(y) * pictureWidth * 4);
    }
    SDL_FreeSurface(picture);
    std::vector<uint8_t> resized = KDImageResampler::resize(pixels.data(), pictureWidth, pictureHeight, newWidth,
                                                            newHeight);
    bool saved = png ? savePng(target, resized, newWidth, newHeight) : saveJpeg(target, resized, newWidth, newHeight);
    return saved && KDFileUtils::isFileExist(target) ? target : path;
}

void PlatformFunctions::pickImage(KDCameraDelegate* delegate, int source, int width, int height) {
    if (pickingImage) {
        if (delegate != nullptr) delegate->onCameraImage("", false);
        return;
    }
    // Set while a dialog or the camera program runs, so that a request arriving meanwhile is
    // answered with "" instead of opening a second one.
    pickingImage = true;
    std::string answer;
    bool answered = true;
    switch (source) {
        case kSourceCamera: {
            const std::string target = cachesDirectory() + "captured.png";
            // Removes the previous photo, which would otherwise pass for a new one when the camera
            // program writes nothing.
            KDFileUtils::removePath(target);
            processLauncher().run({cameraProgram(), target, std::to_string(width), std::to_string(height)}, nullptr);
            answer = importImage(target, width, height);
            break;
        }
        case kSourcePictureFile: {
            std::string chosen = dialogRunner().openFile(knownFolder("PICTURES"), kPictureFilters);
            answer = chosen.empty() ? "" : importImage(chosen, width, height);
            break;
        }
        case kSourceMovieFile:
            answer = dialogRunner().openFile(knownFolder("VIDEOS"), kMovieFilters);
            break;
        default:
            // An unknown source gets no answer at all, unlike a cancelled dialog, which answers
            // "".
            answered = false;
            break;
    }
    // Cleared before the delegate is called, so that it can start another pickImage() from its
    // callback.
    pickingImage = false;
    if (answered && delegate != nullptr) delegate->onCameraImage(answer, false);
}

bool PlatformFunctions::hasCamera() { return processLauncher().canRun(cameraProgram()); }

bool PlatformFunctions::canPickMedia(int kind) {
    // Has to name the same kinds as the switch in pickMedia(), which returns without answering for
    // others.
    return kind == kMediaAudio || kind == kMediaMovie || kind == kMediaImage;
}

void PlatformFunctions::pickMedia(KDPickFileDelegate* delegate, int kind) {
    std::string chosen;
    switch (kind) {
        case kMediaAudio:
            chosen = dialogRunner().openFile(knownFolder("MUSIC"), kAudioFilters);
            break;
        case kMediaMovie:
            chosen = dialogRunner().openFile(knownFolder("VIDEOS"), kMovieFilters);
            break;
        case kMediaImage:
            chosen = dialogRunner().openFile(knownFolder("PICTURES"), kPictureFilters);
            break;
        default:
            return;
    }
    if (delegate != nullptr) delegate->onPickFile(chosen);
}

void PlatformFunctions::scanBarcode(KDBarcodeDelegate* delegate) {
    const std::string target = cachesDirectory() + "barcode.txt";
    // A code left from an earlier scan must not be read as the result of this one.
    KDFileUtils::removePath(target);
    processLauncher().run({cameraProgram(), target}, nullptr);
    std::string text;
    if (!KDFileUtils::readFile(target, text)) text.clear();
    if (delegate != nullptr) delegate->onBarcode(text);
}

void PlatformFunctions::showHints(const std::vector<std::string>& movies, KDMovieDelegate* delegate) {
    // An open viewer is only brought to the front; it answers nothing more.
    if (windowActivator().activate("Hints")) return;
    {
        std::lock_guard<std::mutex> lock(hintsMutex);
        if (hintsProcess > 0) return;   // the viewer already shows its window
    }
    const std::string listFile = cachesDirectory() + "hints.txt";
    {
        // The lock covers only the writing of the list. It is released at the end of this block,
        // before the viewer is started.
        LockFile lock(cachesDirectory() + "hints.lock", kHintsLockMilliseconds);
        if (!lock.held()) {
            KDLog("showHints: the hints list is locked");
            return;
        }
        std::string list;
        for (const std::string& movie : movies) {
            // The list holds one movie per line; a name that cannot be resolved is written as it
            // was given.
            std::string full = engine::FileUtils::getInstance()->fullPathForFilename(movie);
            list += (full.empty() ? movie : full) + "\n";
        }
        KDFileUtils::writeStringAtomically(listFile, list);
    }

    // Kept as a reference so that the watcher waits with the launcher that started the viewer,
    // even if another is set meanwhile. That launcher must outlive the viewer.
    KDProcessLauncher& launcher = processLauncher();
    long process = launcher.start({baseDirectory() + "Hints", listFile});
    if (process < 0) {
        if (delegate != nullptr) delegate->onMoviesFinished();
        return;
    }
    {
        std::lock_guard<std::mutex> lock(hintsMutex);
        hintsProcess = process;
    }
    if (delegate != nullptr && !movies.empty()) delegate->onMovieStarted(movies.front());
    // Waiting blocks until the viewer ends, hence the thread of its own. Nothing joins it, so the
    // delegate has to stay alive until onMoviesFinished has run on the main thread.
    std::thread([&launcher, process, delegate] {
        launcher.wait(process);
        {
            std::lock_guard<std::mutex> lock(hintsMutex);
            // Clears only its own entry, so the id of a viewer recorded later survives.
            if (hintsProcess == process) hintsProcess = -1;
        }
        if (delegate != nullptr) engine::Director::performInMainThread([delegate] { delegate->onMoviesFinished(); });
    }).detach();
}

void PlatformFunctions::closeHints() {
    std::lock_guard<std::mutex> lock(hintsMutex);
    // hintsProcess is not reset here: the watcher does that once its wait returns, and then
    // reports onMoviesFinished as for a viewer that ended by itself.
    if (hintsProcess > 0) processLauncher().terminate(hintsProcess);
}

std::string PlatformFunctions::browseForFolder(const std::string& title, const std::string& initialFolder) {
    return dialogRunner().chooseFolder(title, initialFolder);
}

std::string PlatformFunctions::chooseSaveFile(const std::string& initialName, const std::string& label,
                                              const std::string& extension) {
    std::string chosen = dialogRunner().saveFile(knownFolder("DOCUMENTS"), initialName,
                                                 {{label, {"*." + extension}}, {"ALL(*.*)", {"*"}}});
    // Only the part after the last slash is searched for a dot, so a folder such as
    // "/home/my.files/" does not count as an extension.
    const size_t slash = chosen.rfind('/');
    const std::string name = slash == std::string::npos ? chosen : chosen.substr(slash + 1);
    // Any dot in the name counts as an extension: with "txt", "notes" becomes "notes.txt" while
    // "notes.v2" stays. On cancel the name is empty and "" is returned unchanged.
    if (!name.empty() && name.find('.') == std::string::npos) chosen += "." + extension;
    return chosen;
}

bool PlatformFunctions::exportToPictures(const std::string& sourcePath, const std::string& fileName, bool* canceled) {
    std::string folder = browseForFolder(fileName, knownFolder("PICTURES"));
    // Lets the caller tell a cancelled dialog from a failed copy, as both return false.
    if (canceled) *canceled = folder.empty();
    if (folder.empty()) return false;
    // Only a name: the file lands in the chosen folder whatever the text holds.
    std::string name = makeSafeFileName(fileNameOf(fileName));
    if (folder.back() != '/') folder += "/";
    return KDFileUtils::copyFile(sourcePath, folder + name);
}
