// PlatformFunctions: the one place where the operating system's services are reached (files, folders,
// system facts, hashing, pictures, dialogs, companion programs, recording and playback).
// Static functions, no object state; a failure gives an empty result and at most a diagnostic line.
// Files and folders go through the program's own file layer (KDFileUtils).
#pragma once
#include <cstddef>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "engine/base/Size.h"

class PlatformFunctions {
public:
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
    // Opens an http, https or mailto URL or an existing file with the desktop's opener (no shell).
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
};
