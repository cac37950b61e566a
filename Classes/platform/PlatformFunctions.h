// PlatformFunctions: the one place where the operating system's services are reached (files, folders,
// system facts, hashing, pictures, dialogs, companion programs, recording and playback).
// Static functions; a failure gives an empty result and at most a diagnostic line, never a message box.
// Files and folders go through the program's own file layer (KDFileUtils). Other programs and dialogs
// are reached through a replaceable KDProcessLauncher and KDDialogRunner, sound inputs through
// KDCaptureDevices. Results of work on other threads reach their receivers on the main thread.
// Defined in PlatformFunctions.cpp, PlatformFunctionsPictures.cpp and PlatformFunctionsSound.cpp.
#pragma once
#include <cstddef>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "engine/base/Size.h"

class KDBarcodeDelegate;
class KDCameraDelegate;
class KDCaptureDevices;
class KDDialogRunner;
class KDMovieDelegate;
class KDPickFileDelegate;
class KDPlaybackDelegate;
class KDProcessLauncher;
class KDWindowActivator;
class KDReadSamplesDelegate;
class KDRecordDelegate;
class KDTrimDelegate;

class PlatformFunctions {
public:
    // Picture sources of pickImage and media kinds of pickMedia.
    static constexpr int kSourceCamera = 1;
    static constexpr int kSourcePictureFile = 2;
    static constexpr int kSourceMovieFile = 3;
    static constexpr int kMediaAudio = 100;
    static constexpr int kMediaMovie = 101;
    static constexpr int kMediaImage = 102;

    // The installation folder, ending in "/": the executable's folder, or the folder holding "bin"
    // when the executable lies in "bin/win32", "bin/x64" or "bin/arm64". Computed once.
    static std::string baseDirectory();
    // Where the companion programs are found: the base folder.
    static std::string toolsDirectory();
    // The base-folder rule applied to one executable path; "" when the rule leaves no folder.
    static std::string baseDirectoryOf(const std::string& executablePath);

    static void removePath(const std::string& path);
    // Replaces the destination when the source is an existing file; nothing happens otherwise.
    static void copyFile(const std::string& source, const std::string& destination);
    static bool isDirectoryExist(const std::string& path);
    // Atomic writes: the old file stays whole when a write fails.
    static bool writeData(const std::string& path, const void* data, size_t size);
    static bool writeString(const std::string& path, const std::string& text);
    // Files and folders, without "." and "..", sorted by name; empty when the folder cannot be read.
    static std::vector<std::string> listDirectory(const std::string& folder);
    // Copies a resource file or folder (named relative to the resources) to the destination.
    static bool copyTree(const std::string& sourceName, const std::string& destination);

    // "2.3.1" when the fourth part is 0, else "2.3.1.7".
    static std::string appVersion();
    static std::string versionText(int major, int minor, int patch, int build);
    // The resource "git_hash.txt"; "" when missing.
    static std::string buildHash();
    // The system's name and kernel, e.g. "Debian GNU/Linux 12 (bookworm) (Linux 6.1.0-13-amd64)".
    static std::string osVersion();
    // Manufacturer and model, "Not set" for each that cannot be read. Computed once.
    static std::string deviceModel();
    static std::string readDeviceModel(const std::string& dmiFolder);
    // An interface that is up, not loopback, with an IPv4 or IPv6 address.
    static bool isInternetConnected();
    // Opens an http, https or mailto URL or an existing file with the desktop's opener "xdg-open", started
    // through the process launcher with the argument vector (no shell).
    static void openUrl(const std::string& urlOrPath);
    // The argument handed to the opener; "" when the text is refused.
    static std::string openerArgument(const std::string& urlOrPath);
    static void copyTextToClipboard(const std::string& text);
    // The usable bounds of the first display; zero when no display is available.
    static engine::Size screenSize();
    // Calls the completion once with the backlight level 0..1 (1 when there is no backlight).
    static void getDisplayBrightness(const std::function<void(float)>& completion,
                                     const std::string& backlightFolder = "/sys/class/backlight");
    // Sets the backlight when it is writable; ignored otherwise.
    static void setDisplayBrightness(float level, const std::string& backlightFolder = "/sys/class/backlight");
    // SHA-256 of the bytes as 64 lower-case hexadecimal digits; "" when hashing fails.
    static std::string sha256Hex(const void* data, size_t size);
    // Family names of the installed fonts, without those beginning with "@".
    static std::set<std::string> fontFamilies();

    // The documents folder, set by the application object; documentsPath joins a name to it as it stands
    // (no separator added).
    static void setDocumentsDirectory(const std::string& folder);
    static std::string documentsPath(const std::string& name);

    // The caches folder, where the companion programs exchange files; set by the application object.
    // Kept with a trailing "/".
    static void setCachesDirectory(const std::string& folder);
    static std::string cachesDirectory();
    // How other programs, the dialogs and other programs' windows are reached; nullptr restores the system's own. Tests answer here.
    static void setProcessLauncher(KDProcessLauncher* launcher);
    static void setDialogRunner(KDDialogRunner* runner);
    static void setWindowActivator(KDWindowActivator* activator);
    static KDProcessLauncher& processLauncher();
    static KDDialogRunner& dialogRunner();
    static KDWindowActivator& windowActivator();
    // "PICTURES", "MUSIC", "VIDEOS" or "DOCUMENTS" as xdg-user-dir names it; $HOME when it names none.
    static std::string knownFolder(const std::string& name);

    // A picture that fits in max(width, height) on both sides: the path itself when it already fits, cannot
    // be decoded or has no PNG/JPEG name, else a shrunk copy "resized_" + name in the caches folder.
    static std::string importImage(const std::string& path, int width, int height);
    // Writes RGBA pixels (width x height, rows from the top) as a PNG with alpha. The file is replaced only
    // by a complete, flushed picture; false when any step fails, the old file then stays.
    static bool writePng(const std::string& path, const unsigned char* rgba, int width, int height);
    // The same, re-encoded with a palette (recompressPng) in a temporary file beside `path` before it is
    // renamed over it, so that a reader sees either the old picture or the whole new one. Touches no
    // engine state but the file utilities: saving threads call it.
    static bool writeRecompressedPng(const std::string& path, const unsigned char* rgba, int width, int height);
    // Answers the delegate once before returning for sources 1 to 3; a request while one runs gets "".
    static void pickImage(KDCameraDelegate* delegate, int source, int width, int height);
    // Whether the camera program is there to take a photo.
    static bool hasCamera();
    static bool canPickMedia(int kind);
    // Answers the delegate once before returning for kinds 100 to 102 ("" on cancel).
    static void pickMedia(KDPickFileDelegate* delegate, int kind);
    // Runs the camera program for a code and answers its text ("" when nothing was read).
    static void scanBarcode(KDBarcodeDelegate* delegate);
    // Starts the hints viewer on the movies (resource names). When a window titled "Hints" is open it is
    // only brought to the front, and when a viewer runs nothing starts; neither answers. The delegate hears
    // onMovieStarted at once and onMoviesFinished on the main thread when the viewer ends, or
    // onMoviesFinished at once when it cannot start.
    static void showHints(const std::vector<std::string>& movies, KDMovieDelegate* delegate);
    // Closes a running hints viewer.
    static void closeHints();
    // The chosen folder, or "" on cancel.
    static std::string browseForFolder(const std::string& title, const std::string& initialFolder);
    // Copies the file, as `fileName`, into a folder the user chooses (starting at the Pictures folder).
    // True when the copy was written; `canceled` (may be null) tells whether no folder was chosen.
    static bool exportToPictures(const std::string& sourcePath, const std::string& fileName, bool* canceled = nullptr);
    // Where the user wants a file saved: the dialog opens in the Documents folder offering `initialName`,
    // with the filters `label` for "*.<extension>" and "ALL(*.*)", and asks nothing about an existing
    // file. A chosen name without an extension gets ".<extension>". "" on cancel.
    static std::string chooseSaveFile(const std::string& initialName, const std::string& label,
                                      const std::string& extension);

    // The sound files the program takes in (".m4a", ".mp3", ".wav"), judged by the final extension of the
    // name in any letter case.
    static bool isAudioFileName(const std::string& path);
    // Length of a sound file in seconds; 0 when it cannot be read.
    static float audioDuration(const std::string& path);
    // The sound inputs the recorder uses; nullptr restores the system's (OpenAL capture). Tests answer here.
    static void setCaptureDevices(KDCaptureDevices* devices);
    // The longest recording in seconds (300 unless a test shortens it).
    static void setVoiceRecordingLimit(double seconds);
    // Whether there is a sound input to record from.
    static bool hasVoiceInput();
    // The input to record from: the first device (in order) whose lower-cased name holds one of the
    // lower-cased preference texts, else the first device; -1 when there is none.
    static int chooseCaptureDevice(const std::vector<std::string>& devices, const std::vector<std::string>& preferences);
    // Records the voice into an AAC .m4a file at `target` on a thread of its own and returns at once. The
    // delegate hears the level every `interval` seconds of sound and the completion, on the main thread. A
    // request while a recording runs completes at once without recording. A recording ends at the stop
    // call, after the limit, or when the input fails.
    static void startVoiceRecording(const std::string& target, KDRecordDelegate* delegate, float interval);
    static void stopVoiceRecording();
    static bool isVoiceRecording();
    // Reduces the sound to `count` levels (mean absolute value of the first channel) and answers on the
    // calling thread; no answer when the file cannot be opened.
    static void readSamples(const std::string& path, int count, KDReadSamplesDelegate* delegate);
    // Writes the part of `source` from `start` to `end` seconds (0: its end) as AAC to `target`, starting at
    // time 0; `target` is replaced only by a complete result. Answers with the source path in every case.
    static void trimSound(const std::string& source, const std::string& target, float start, float end,
                          KDTrimDelegate* delegate);

    // Plays the sound from `start` seconds, reporting the position every `interval` seconds and the end once
    // (half a second after the end for sounds under a second). Main thread; the delegate is required.
    static void startVoicePlayback(const std::string& path, float start, KDPlaybackDelegate* delegate, float interval);
    // Stops without a report; nothing happens without a player.
    static void stopVoicePlayback();

    // Asks for a folder (starting at the Videos folder) and starts recording the window into a movie named
    // by the date stamp there. `completion` hears at once whether a recording started (false while one
    // runs or when the dialog is cancelled). `ended` hears on the main thread when the movie is done: true
    // when one was written, false when it could not be (the recording then stops by itself).
    static void startScreenRecording(const std::function<void(bool)>& completion,
                                     const std::function<void(bool)>& ended = nullptr);
    static void stopScreenRecording();
    static bool isScreenRecording();
    // Called after the scene is drawn and before it is shown: reads a frame when the recording wants one.
    static void captureScreenFrame();
};
