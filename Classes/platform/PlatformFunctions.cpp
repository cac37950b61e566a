/*
 * Answers the program's questions to a Linux desktop, such as where it is installed, what machine
 * it runs on and which fonts there are, and opens links and files. File operations are passed on
 * to KDFileUtils, and the opener is started through the process launcher. Much of the rest is read
 * from /proc, /sys and /etc, with a fallback value when a source is missing. The base directory
 * and the system and device names are worked out once and kept; the documents folder can be
 * changed and sits behind a mutex.
 */
#include "platform/PlatformFunctions.h"

#include <SDL.h>
#include <fontconfig/fontconfig.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "foundation/KDFileUtils.h"
#include "foundation/KDTextUtils.h"
#include "foundation/KDUrl.h"
#include "platform/KDProcessLauncher.h"


// The build passes the project's version; a build without it reports no version.
#ifndef KODARA_VERSION_TWEAK
#define KODARA_VERSION_TWEAK 0
#endif

namespace {

std::string lastComponent(const std::string& folder) {
    // folder ends in "/"; the component is the text between the second-last and the last "/".
    if (folder.size() < 2) return "";
    // Starting at size - 2 steps over the closing slash: in "/opt/app/" the search finds the slash
    // at 4, and the 3 characters after it are "app".
    size_t previous = folder.rfind('/', folder.size() - 2);
    return previous == std::string::npos ? folder.substr(0, folder.size() - 1)
                                         : folder.substr(previous + 1, folder.size() - previous - 2);
}

// The folder without its last component, ending in "/"; "" when there is no parent.
std::string parentOf(const std::string& folder) {
    if (folder.size() < 2) return "";
    // The result keeps its closing slash, "/opt/" for "/opt/app/", so it can be given to
    // lastComponent or parentOf again.
    size_t previous = folder.rfind('/', folder.size() - 2);
    return previous == std::string::npos ? "" : folder.substr(0, previous + 1);
}

// Trailing blanks and a carriage return are cut off. A missing file and an empty first line both
// give "", so callers test only for that.
std::string firstLineOf(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    if (!in || !std::getline(in, line)) return "";
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
    return line;
}

std::string osReleaseName() {
    std::ifstream in("/etc/os-release");
    std::string line;
    while (std::getline(in, line)) {
        // The key has 12 characters; a shorter line simply compares as different.
        if (line.compare(0, 12, "PRETTY_NAME=") != 0) continue;
        std::string value = line.substr(12);
        // One pair of matching quotes is taken off. The size test keeps a single quote character
        // from counting as both the opening and the closing one.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
            value = value.substr(1, value.size() - 2);
        }
        return value;
    }
    return "";
}

// The first backlight (by name) that has both a level and a maximum; "" when there is none.
std::string backlightDevice(const std::string& backlightFolder, long& maximum) {
    for (const std::string& name : KDFileUtils::listDirectory(backlightFolder)) {
        std::string device = backlightFolder + "/" + name;
        std::string maxText = firstLineOf(device + "/max_brightness");
        if (maxText.empty() || !KDFileUtils::isFileExist(device + "/brightness")) continue;
        // Text that is no number gives 0 and the device is passed over. A returned device
        // therefore has a maximum above 0, by which getDisplayBrightness divides; without a device
        // `maximum` means nothing.
        maximum = std::strtol(maxText.c_str(), nullptr, 10);
        if (maximum > 0) return device;
    }
    return "";
}

}  // namespace

std::string PlatformFunctions::baseDirectoryOf(const std::string& executablePath) {
    size_t slash = executablePath.rfind('/');
    if (slash == std::string::npos) return "";
    std::string folder = executablePath.substr(0, slash + 1);
    std::string component = lastComponent(folder);
    // "/app/bin/x64/run" has the component "x64" below "bin", so the base is "/app/".
    // "/app/x64/run" has no "bin" and keeps "/app/x64/".
    if (component == "win32" || component == "x64" || component == "arm64") {
        std::string parent = parentOf(folder);
        if (lastComponent(parent) == "bin") return parentOf(parent);
    }
    return folder;
}

std::string PlatformFunctions::baseDirectory() {
    static const std::string base = [] {
        std::error_code error;
        // The link names the running program whatever the working directory is. With the error
        // argument a failure does not throw but gives an empty base, which is then kept for the
        // whole run.
        std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
        return error ? std::string() : baseDirectoryOf(executable.string());
    }();
    return base;
}

std::string PlatformFunctions::toolsDirectory() {
    return baseDirectory();
}

void PlatformFunctions::removePath(const std::string& path) {
    KDFileUtils::removePath(path);
}

void PlatformFunctions::copyFile(const std::string& source, const std::string& destination) {
    KDFileUtils::copyFile(source, destination);
}

bool PlatformFunctions::isDirectoryExist(const std::string& path) {
    return KDFileUtils::isDirectoryExist(path);
}

bool PlatformFunctions::writeData(const std::string& path, const void* data, size_t size) {
    return KDFileUtils::writeFileAtomically(path, data, size);
}

bool PlatformFunctions::writeString(const std::string& path, const std::string& text) {
    return KDFileUtils::writeStringAtomically(path, text);
}

std::vector<std::string> PlatformFunctions::listDirectory(const std::string& folder) {
    return KDFileUtils::listDirectory(folder);
}

bool PlatformFunctions::copyTree(const std::string& sourceName, const std::string& destination) {
    return KDFileUtils::copyResourceTree(sourceName, destination);
}

std::string PlatformFunctions::versionText(int major, int minor, int patch, int build) {
    char text[64];
    if (build != 0) {
        std::snprintf(text, sizeof text, "%d.%d.%d.%d", major, minor, patch, build);
    } else {
        std::snprintf(text, sizeof text, "%d.%d.%d", major, minor, patch);
    }
    return text;
}

std::string PlatformFunctions::appVersion() {
#if defined(KODARA_VERSION_MAJOR) && defined(KODARA_VERSION_MINOR) && defined(KODARA_VERSION_PATCH)
    return versionText(KODARA_VERSION_MAJOR, KODARA_VERSION_MINOR, KODARA_VERSION_PATCH, KODARA_VERSION_TWEAK);
#else
    return "";
#endif
}

std::string PlatformFunctions::buildHash() {
    return KDFileUtils::getStringFromFile(KDFileUtils::resourcePath("git_hash.txt"));
}

std::string PlatformFunctions::osVersion() {
    static const std::string text = [] {
        struct utsname names;
        // When uname fails, plain "Linux" stands for the kernel. A known distribution name goes in
        // front, with the kernel in brackets after it.
        std::string kernel = uname(&names) == 0 ? std::string(names.sysname) + " " + names.release : "Linux";
        std::string release = osReleaseName();
        return release.empty() ? kernel : release + " (" + kernel + ")";
    }();
    return text;
}

std::string PlatformFunctions::readDeviceModel(const std::string& dmiFolder) {
    std::string manufacturer = firstLineOf(dmiFolder + "/sys_vendor");
    std::string model = firstLineOf(dmiFolder + "/product_name");
    // Each half falls back by itself: a missing vendor with the model "X1" gives "Not set X1".
    return (manufacturer.empty() ? "Not set" : manufacturer) + " " + (model.empty() ? "Not set" : model);
}

std::string PlatformFunctions::deviceModel() {
    static const std::string model = readDeviceModel("/sys/class/dmi/id");
    return model;
}

bool PlatformFunctions::isInternetConnected() {
    struct ifaddrs* interfaces = nullptr;
    if (getifaddrs(&interfaces) != 0) return false;
    bool connected = false;
    // Stops at the first interface that is up, is not the loopback and has an IPv4 or IPv6
    // address. Nothing is sent, so true tells of a network connection, not that a server can be
    // reached.
    for (struct ifaddrs* entry = interfaces; entry != nullptr && !connected; entry = entry->ifa_next) {
        // An interface without an address is listed with a null pointer here.
        if (entry->ifa_addr == nullptr) continue;
        int family = entry->ifa_addr->sa_family;
        connected = (family == AF_INET || family == AF_INET6) && (entry->ifa_flags & IFF_UP) != 0 &&
                    (entry->ifa_flags & IFF_LOOPBACK) == 0;
    }
    freeifaddrs(interfaces);
    return connected;
}

// Decides what the opener may be given. Web and mail links pass as they are, a file link only when
// its path exists, and other text only as an existing path, made absolute. The empty result means
// that nothing is to be opened.
std::string PlatformFunctions::openerArgument(const std::string& urlOrPath) {
    if (urlOrPath.empty()) return "";
    KDUrl url(urlOrPath);
    if (url.valid && (url.scheme == "http" || url.scheme == "https" || url.scheme == "mailto")) return urlOrPath;
    if (url.valid && url.scheme == "file") {
        return std::filesystem::exists(url.path) ? urlOrPath : "";
    }
    std::error_code error;
    if (!std::filesystem::exists(urlOrPath, error)) return "";
    // An absolute path can never be read as an option of the opener.
    std::filesystem::path absolute = std::filesystem::absolute(urlOrPath, error);
    return error ? "" : absolute.string();
}

void PlatformFunctions::openUrl(const std::string& urlOrPath) {
    std::string argument = openerArgument(urlOrPath);
    if (argument.empty()) return;
    KDProcessLauncher* launcher = &processLauncher();
    const long process = launcher->start({"xdg-open", argument});
    if (process <= 0) return;
    // The opener is waited for on a thread of its own, so the caller goes on at once and the ended
    // process is still collected. The launcher must stay alive until that wait is over.
    std::thread([launcher, process] { launcher->wait(process); }).detach();
}

void PlatformFunctions::copyTextToClipboard(const std::string& text) {
    SDL_SetClipboardText(text.c_str());
}

engine::Size PlatformFunctions::screenSize() {
    SDL_Rect bounds;
    // SDL knows the displays only while its video part is running. The usable bounds of the first
    // display leave out the room the desktop keeps for its panels.
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0 || SDL_GetDisplayUsableBounds(0, &bounds) != 0) return engine::Size();
    return engine::Size(static_cast<float>(bounds.w), static_cast<float>(bounds.h));
}

void PlatformFunctions::getDisplayBrightness(const std::function<void(float)>& completion,
                                             const std::string& backlightFolder) {
    if (!completion) return;
    long maximum = 0;
    std::string device = backlightDevice(backlightFolder, maximum);
    std::string levelText = device.empty() ? "" : firstLineOf(device + "/brightness");
    // No backlight, as on many desktop machines, or an unreadable level counts as full brightness.
    // The completion is called once on each path, before this method returns.
    if (levelText.empty()) {
        completion(1.0f);
        return;
    }
    // A level of 300 with a maximum of 1200 gives 0.25.
    float level = static_cast<float>(std::strtol(levelText.c_str(), nullptr, 10)) / static_cast<float>(maximum);
    completion(std::clamp(level, 0.0f, 1.0f));
}

void PlatformFunctions::setDisplayBrightness(float level, const std::string& backlightFolder) {
    long maximum = 0;
    std::string device = backlightDevice(backlightFolder, maximum);
    if (device.empty()) return;
    // A driver file: written in place, never replaced.
    std::ofstream out(device + "/brightness", std::ios::in | std::ios::out);
    // Opening for both reading and writing neither creates nor empties the file. It fails when the
    // user may not write there, and the brightness then stays as it is.
    if (!out) return;
    // The level is clamped before it is scaled, and the cast cuts the fraction off: 0.5 of a
    // maximum of 255 is 127.5 and writes 127.
    out << static_cast<long>(std::clamp(level, 0.0f, 1.0f) * static_cast<float>(maximum)) << '\n';
}

// The leading :: picks the free function; without it the method would call itself.
std::string PlatformFunctions::sha256Hex(const void* data, size_t size) { return ::sha256Hex(data, size); }

std::set<std::string> PlatformFunctions::fontFamilies() {
    std::set<std::string> families;
    // A configuration of this call's own, so that nothing of fontconfig outlives it.
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (config == nullptr) return families;
    // An empty pattern matches all fonts of the configuration, and the object set limits the
    // answer to their family names.
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* fonts = pattern && objects ? FcFontList(config, pattern, objects) : nullptr;
    for (int i = 0; fonts != nullptr && i < fonts->nfont; ++i) {
        FcChar8* family = nullptr;
        // Index 0 takes a font's first family name, and the set merges the repeats from bold or
        // italic styles. The text belongs to the font set, so it is copied before that is
        // destroyed below.
        if (FcPatternGetString(fonts->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch && family != nullptr &&
            family[0] != '@') {
            families.insert(reinterpret_cast<const char*>(family));
        }
    }
    if (fonts) FcFontSetDestroy(fonts);
    if (objects) FcObjectSetDestroy(objects);
    if (pattern) FcPatternDestroy(pattern);
    FcConfigDestroy(config);
    return families;
}

namespace {
// Held for both the writing and the reading of documentsFolder, so one thread may set it while
// another builds a path.
std::mutex documentsMutex;
std::string documentsFolder;
}  // namespace

void PlatformFunctions::setDocumentsDirectory(const std::string& folder) {
    std::lock_guard<std::mutex> lock(documentsMutex);
    documentsFolder = folder;
}

std::string PlatformFunctions::documentsPath(const std::string& name) {
    std::lock_guard<std::mutex> lock(documentsMutex);
    // Joined as they are, with no slash put between: "docs/" and "a.txt" give "docs/a.txt", so the
    // folder must be set with its closing slash. Before it is set, the name comes back alone.
    return documentsFolder + name;
}
