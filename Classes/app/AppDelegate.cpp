/*
 * Brings the program from process start to a running first scene, then answers the requests of the
 * screens and of the desktop while it runs. Start-up is one ordered chain in which later steps
 * build on earlier ones: resource root, font check, data folder and its lock, documents folder,
 * language, user, window, scale factors, first scene. User lookups go through one mutex-guarded
 * map that loads a user on first request. Requests to show something else end in switchToScene,
 * which replaces the scene or hands it to an open editor. File and URL requests first go into the
 * shared urlQueue and are followed by a scheduled switch to a new home scene.
 */
#include "app/AppDelegate.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "app/KDAppModelContext.h"
#include "app/KDAppSettingsHost.h"
#include "app/KDDesktopHost.h"
#include "app/KDFontDigest.h"
#include "asseteditors/CharacterEditorScene.h"
#include "asseteditors/SoundEditorScene.h"
#include "editor/KDScreenOpener.h"
#include "editor/KodaraScene.h"
#include "engine/2d/Scene.h"
#include "engine/audio/SimpleAudioEngine.h"
#include "engine/base/Director.h"
#include "engine/base/Scheduler.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/GLView.h"
#include "engine/platform/UserDefault.h"
#include "engine/testing/SceneDescription.h"
#include "foundation/I18N.h"
#include "foundation/KDFileUtils.h"
#include "foundation/KDGlobals.h"
#include "foundation/KDLog.h"
#include "foundation/KDPathUtils.h"
#include "foundation/KDRandom.h"
#include "foundation/KDTextUtils.h"
#include "foundation/KDTimeUtils.h"
#include "foundation/KDUrl.h"
#include "foundation/Settings.h"
#include "home/HomeScene.h"
#include "home/HomeSceneAssignment.h"
#include "home/HomeSceneMine.h"
#include "home/HomeSceneProjectPage.h"
#include "home/HomeSceneShared.h"
#include "home/HomeSceneSharedProject.h"
#include "home/HomeShareDialog.h"
#include "model/KDBlockMeasurers.h"
#include "runtime/KDSynthesizer.h"
#include "model/KDInstancePropertyTable.h"
#include "platform/PlatformFunctions.h"
#include "runtime/KDBuiltinTable.h"
#include "scenes/AgreementScene.h"
#include "scenes/SettingScene.h"
#include "scenes/AgreementSceneBeforeSharing.h"
#include "scenes/TimeOverScene.h"
#include "scenes/WelcomeExistingPlayerScene.h"
#include "scenes/WelcomeNewPlayerScene.h"
#include "scenes/WelcomeScene.h"
#include "services/KDHttpClient.h"
#include "services/KDSession.h"
#include "services/KDUsageManager.h"
#include "services/KDUser.h"
#include "store/KDProjectDatabase.h"
#include "store/KDProjectManager.h"
#include "store/KDProjectPaths.h"
#include "store/KDProjectRef.h"
#include "store/KDSharedProjects.h"
#include "store/KDUserProjectStore.h"
#include "ui/KDBaseScene.h"
#include "ui/KDBgmManager.h"
#include "ui/KDScaleFactors.h"

AppDelegate* appInstance = nullptr;
std::string cachesDirectory;
std::string documentsDirectory;

namespace {

// What the settings dialogs of the screens ask of the application object; installed at start-up.
std::unique_ptr<KDAppSettingsHost> settingsHost;

constexpr const char* interfaceSounds[] = {"se/connected.m4a", "se/broken.m4a", "se/cancel.m4a", "se/clone.m4a",
                                           "se/execute.m4a", "se/put.m4a", "se/star.m4a"};
// The largest int32 value, used as the upper end of the id range that clearDownloadedWorks
// deletes.
constexpr int32_t lastProjectId = 2147483647;

// The identifier cache lives as long as the process: the hardware does not change under it.
std::mutex deviceIdMutex;
std::string deviceIdCache;

// Selects form 0 for whatever count is given; loadCatalogue hands it to the catalogue as its
// plural rule.
int32_t firstPluralForm(int32_t) { return 0; }

// The aspect of a size; a height of at most 1 counts as 1.
double aspectOf(const engine::Size& size) {
    // The floor keeps a frame of height 0 from dividing by zero: 800 x 0 gives 800. The division
    // is done in double, and callers narrow to float only at the end.
    return size.height <= 1.0f ? size.width : static_cast<double>(size.width) / size.height;
}

// 800 / 431, about 1.856. Frames at or above this aspect keep the design height, narrower ones
// keep the design width.
double referenceAspect() { return aspectOf(engine::Size(AppDelegate::designWidth, AppDelegate::designHeight)); }

engine::Size currentFrameSize() {
    engine::GLView* view = engine::GLView::getCurrent();
    // Without a window the design size stands in for the frame, which gives the reference aspect
    // and a screen scale of 1.
    if (view == nullptr) return engine::Size(AppDelegate::designWidth, AppDelegate::designHeight);
    return view->getFrameSize();
}

std::string withTrailingSlash(std::string path) {
    // An empty path also becomes "/", which chooseDataRoot relies on to recognise a blank
    // Local.txt.
    if (path.empty() || path.back() != '/') path += '/';
    return path;
}

// The last folder name of a path that ends in "/".
std::string lastFolderName(const std::string& path) {
    // For example "/home/a/kodara/" gives "kodara", and "/" alone gives an empty string.
    std::string trimmed = path;
    while (!trimmed.empty() && trimmed.back() == '/') trimmed.pop_back();
    size_t slash = trimmed.rfind('/');
    return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

std::string firstLineOf(const std::string& path) {
    std::string text = KDFileUtils::getStringFromFile(path);
    size_t end = text.find_first_of("\r\n");
    return end == std::string::npos ? text : text.substr(0, end);
}

// "aa:bb:cc:dd:ee:ff" read from an address file, in lower case; "" when it is not six bytes or all zero.
std::string hardwareAddressOf(const std::string& text) {
    unsigned int bytes[6];
    char rest = 0;
    // The trailing %c is there to fail: text after the sixth byte raises the result to 7, so a
    // longer address is refused instead of being cut to six bytes. The caller must therefore strip
    // the line end first, as firstLineOf does.
    if (std::sscanf(text.c_str(), "%2x:%2x:%2x:%2x:%2x:%2x%c", &bytes[0], &bytes[1], &bytes[2], &bytes[3], &bytes[4],
                    &bytes[5], &rest) != 6) {
        return "";
    }
    if (std::all_of(std::begin(bytes), std::end(bytes), [](unsigned int b) { return b == 0; })) return "";
    // Six pairs of digits and five colons make 17 characters, plus the terminating zero.
    char formatted[18];
    std::snprintf(formatted, sizeof formatted, "%02x:%02x:%02x:%02x:%02x:%02x", bytes[0], bytes[1], bytes[2], bytes[3],
                  bytes[4], bytes[5]);
    return formatted;
}

}  // namespace

// Registers the object and its helpers with the lower layers before applicationDidFinishLaunching
// runs, because start-up steps such as loading the user already ask them for folders. The
// destructor takes the factories, hooks and helper registrations back. With a null host the object
// creates and owns a desktop host, and _host then points into _desktopHost.
AppDelegate::AppDelegate(KDAppHost* host)
    : _host(host),
      _modelContext(std::make_unique<KDAppModelContext>(*this)),
      _userProjects(std::make_unique<KDUserProjectStore>()) {
    if (_host == nullptr) {
        _desktopHost = std::make_unique<KDDesktopHost>();
        _host = _desktopHost.get();
    }
    KDModelContext::install(_modelContext.get());
    KDUserProjects::install(_userProjects.get());
    KDAppContext::install(this);
    KDSession::install(this);
    KDScreenOpener::install(this);
    KDSharedProjects::install(&_sharedProjects);
    HomeScene::setUserListSceneFactory([] {
        return KDUser::hasUsers() ? WelcomeExistingPlayerScene::createScene() : WelcomeNewPlayerScene::createScene();
    });
    HomeScene::setSettingsSceneFactory([] { return SettingScene::createScene(); });
    HomeShareDialog::setTermsSceneFactory([] { return AgreementSceneBeforeSharing::createScene(); });
}

AppDelegate::~AppDelegate() {
    KDLog("~AppDelegate");
    // The hook and the timer below capture this, so both must be gone before the members are
    // destroyed.
    KDBaseScene::setWindowResizedHook(nullptr);
    if (_showRequests) {
        _showRequests->unschedule("showRequests", this);
        _showRequests->release();
    }
    HomeScene::setUserListSceneFactory(nullptr);
    HomeScene::setSettingsSceneFactory(nullptr);
    HomeShareDialog::setTermsSceneFactory(nullptr);
    KDBlockMeasurers::uninstall();
    // Uninstalls only its own context; one that another object has installed since stays in place.
    // The next line does the same for the user projects.
    if (&KDModelContext::get() == _modelContext.get()) KDModelContext::install(nullptr);
    if (&KDUserProjects::get() == _userProjects.get()) KDUserProjects::install(nullptr);
    // Uninstalled before the host is destroyed, so the dialogs are not left with a pointer to a
    // dead object.
    KDSettingsHost::install(nullptr);
    settingsHost.reset();
    if (bgmManager) bgmManager->release();
    engine::audio::SimpleAudioEngine::end();
    // Gives back the one reference the map holds for each user.
    for (auto& entry : users) entry.second->release();
    if (appInstance == this) appInstance = nullptr;
}

// ---- Command line ----

void AppDelegate::queueArguments(int argc, const char* const* argv) {
    // The overload with an error code does not throw; if the working folder cannot be read, the
    // path is empty and urlForArgument skips its lookup below that folder.
    std::error_code error;
    std::string workingDirectory = std::filesystem::current_path(error).string();
    for (int i = 1; i < argc; ++i) urlQueue.push_back(urlForArgument(argv[i], workingDirectory));
}

std::string AppDelegate::urlForArgument(const std::string& argument, const std::string& workingDirectory) {
    if (!argument.empty() && argument[0] == '/') {
        return "file://" + std::filesystem::path(argument).lexically_normal().string();
    }
    KDUrl url(argument);
    bool hasScheme = url.valid && !url.scheme.empty();
    // Text with a scheme is never looked up on disk, so "http:" arguments cannot be taken for a
    // relative path. Text with a backslash skips the lookup too and is left to the replacement
    // below.
    if (!hasScheme && !argument.empty() && argument.find('\\') == std::string::npos && !workingDirectory.empty()) {
        std::filesystem::path candidate = std::filesystem::path(workingDirectory) / argument;
        std::error_code error;
        if (std::filesystem::exists(candidate, error)) return "file://" + candidate.lexically_normal().string();
    }
    if (!url.valid) return "file:///" + replaceAll(argument, "\\", "/");
    return argument;
}

// ---- Start-up ----

bool AppDelegate::applicationDidFinishLaunching() {
    // Cleared first so the list describes this run only, also when the sequence ends early.
    _startupSteps.clear();
    engine::FileUtils* files = engine::FileUtils::getInstance();
    engine::UserDefault* defaults = engine::UserDefault::getInstance();

    recordStep("random");
    seedRandomEngine();

    recordStep("resourceRoot");
    std::string base = _host->baseDirectory();
    // When both folders are the same, the defaults of FileUtils stay untouched. Otherwise
    // resources are taken from "resources/" below the base folder, or from the base folder itself
    // if there is no such folder.
    if (base != _host->executableDirectory()) {
        std::string resources = base + "resources/";
        files->setDefaultResourceRootPath(KDFileUtils::isDirectoryExist(resources) ? resources : base);
        files->setSearchPaths({});
    }

    recordStep("fontCheck");
    // Needs the resource root chosen above. A failure ends start-up before the lock is taken or a
    // data folder is written.
    if (!checkApplicationFont()) return false;

    recordStep("cacheFolder");
    // Read before chooseDataRoot, which may redirect the writable path. The cache therefore stays
    // below the original folder even when the documents move to a local one.
    std::string writablePath = files->getWritablePath();
    cachesDirectory = writablePath + "/Caches/";
    PlatformFunctions::setCachesDirectory(cachesDirectory);

    recordStep("dataRoot");
    std::string dataRoot = chooseDataRoot(writablePath);
    // A second copy on the same data folder would write the same files: it brings the running copy's
    // window to the front, or says that Kodara runs when that copy does not answer, and writes nothing.
    if (!_instanceLock.acquire(dataRoot)) {
        KDLog("Kodara is already running: %s", dataRoot.c_str());
        // Gives the running copy two seconds to answer. Its timer looks for requests every quarter
        // of a second, so a copy whose main loop is alive has several chances within that time.
        if (!KDInstanceLock::askHolderToShow(dataRoot, showRequestTimeoutMilliseconds)) {
            _host->showErrorMessage(translate("Kodara"), translate("Kodara is already running"));
        }
        return false;
    }
    documentsDirectory = dataRoot + "/Documents/";
    KDFileUtils::createDirectory(documentsDirectory);
    Settings::setDocumentsDirectory(documentsDirectory);
    PlatformFunctions::setDocumentsDirectory(documentsDirectory);

    // The cache is emptied only inside the program's own writable folder, never in a folder of another.
    recordStep("emptyCache");
    // Comes after the lock, so a start that was turned away above does not empty the cache under
    // the running copy.
    if (lastFolderName(writablePath) == "kodara") {
        PlatformFunctions::removePath(cachesDirectory);
        KDFileUtils::createDirectory(cachesDirectory);
    }

    recordStep("tables");
    KDBuiltinTable::registerBuiltins();
    KDInstancePropertyTable::registerProperties();
    KDSynthesizer::installHooks();

    recordStep("userFolders");
    // Both folders lie below the documents folder, so this must follow setDocumentsDirectory, and
    // it must come before setUsername loads a user from them.
    setUsersDirectory(PlatformFunctions::documentsPath("/users"));
    setUserDataDirectory(PlatformFunctions::documentsPath("/userdata"));
    Settings::setDeviceId(getDeviceId());

    recordStep("brightness");
    PlatformFunctions::getDisplayBrightness([this](float level) { brightness = level; });

    recordStep("language");
    std::string storedLanguage = defaults->getStringForKey("lang");
    // The setting holds the language code as decimal text, as setLanguage writes it. With nothing
    // stored the system language is used; text that does not start with a number reads as 0.
    int code = storedLanguage.empty() ? static_cast<int>(getCurrentLanguage())
                                      : static_cast<int>(std::strtol(storedLanguage.c_str(), nullptr, 10));
    setLanguage(code);

    recordStep("user");
    setUsername(defaults->getStringForKey("username"));

    recordStep("window");
    // A view that already exists is reused. The title is translated, so the window step has to
    // follow the language step.
    if (engine::GLView::getCurrent() == nullptr && !_host->createWindow(translate("Kodara"), _host->screenSize())) {
        return false;
    }

    recordStep("designResolution");
    // Passing zeros also computes the scale factors from the real frame, so the window must exist
    // by now. The first scene is built only after they are set.
    updateDesignResolution(0.0f, 0.0f);
    KDBaseScene::setWindowResizedHook([this](float width, float height) { updateDesignResolution(width, height); });
    settingsHost = std::make_unique<KDAppSettingsHost>(*this);
    KDSettingsHost::install(settingsHost.get());
    KDBlockMeasurers::install();

    recordStep("frameRate");
    engine::Director* director = engine::Director::getInstance();
    director->setAnimationInterval(1.0f / 60.0f);
    // Window scripts find what they press in this file (tests/e2e/lib.sh).
    if (const char* description = std::getenv("KODARA_SCENE_DESCRIPTION"); description && *description) {
        engine::SceneDescription::install(description);
    }

    // A second start asks this copy to show its window (KDInstanceLock).
    if (_showRequests != director->getScheduler()) {
        // If the director has a different scheduler since the last launch, the timer is first
        // removed from the old one, so it does not go on firing there.
        if (_showRequests) {
            _showRequests->unschedule("showRequests", this);
            _showRequests->release();
        }
        _showRequests = director->getScheduler();
        // The reference keeps the scheduler alive until the destructor has removed the timer from
        // it.
        _showRequests->retain();
    }
    // Polls every 0.25 seconds for a request left by a second start. The key and the target must
    // match those given to unschedule, or the callback would outlive this object.
    _showRequests->schedule(
        [this](float) {
            if (_instanceLock.takeShowRequest()) _host->raiseWindow();
        },
        this, 0.25f, false, "showRequests");

    recordStep("firstScene");
    engine::Scene* firstScene = createFirstScene();

    recordStep("preloadSounds");
    engine::audio::SimpleAudioEngine* audio = engine::audio::SimpleAudioEngine::getInstance();
    // Loaded before the first scene runs, so the first touch of a block does not wait for a sound
    // file.
    for (const char* sound : interfaceSounds) audio->preloadEffect(sound);

    recordStep("run");
    director->runWithScene(firstScene);
    return true;
}

bool AppDelegate::checkApplicationFont() {
    std::string path = engine::FileUtils::getInstance()->getDefaultResourceRootPath() + applicationFont;
    std::string contents;
    // The conditions short-circuit: the digest is computed only for a file that exists and could
    // be read. A missing, unreadable or altered font all lead to the same message.
    bool intact = KDFileUtils::isFileExist(path) && KDFileUtils::readFile(path, contents) &&
                  PlatformFunctions::sha256Hex(contents.data(), contents.size()) == applicationFontDigest;
    if (intact) return true;
    // Asks for the system language because the stored one is not loaded until a later step. The
    // texts are written out here since no catalogue is loaded yet either.
    bool japanese = getCurrentLanguage() == engine::LanguageType::JAPANESE;
    _host->showErrorMessage(japanese ? "エラー" : "Error",
                            japanese ? "ファイルがこわれています" : "File is corrupted");
    return false;
}

// Looks for a data folder in three places: the one named in Local.txt, "Local/" below the base
// folder, then the given writable path. A Local.txt holding " D:\data " and a line end is read as
// "D:/data/". A named folder that does not exist is passed over without a message. The writable
// path of FileUtils changes only when one of the first two is chosen.
std::string AppDelegate::chooseDataRoot(const std::string& writablePath) {
    std::string base = _host->baseDirectory();
    std::string candidate;
    std::string named;
    if (KDFileUtils::readFile(base + "Local.txt", named)) {
        trimRight(named);
        trimLeft(named);
        named = withTrailingSlash(replaceAll(named, "\\", "/"));
        // A bare "/" is what a blank file turns into, so it counts as no name; the file system
        // root cannot be chosen this way.
        if (named != "/" && KDFileUtils::isDirectoryExist(named)) candidate = named;
    }
    if (candidate.empty()) candidate = base + "Local/";
    if (!KDFileUtils::isDirectoryExist(candidate)) return writablePath;
    engine::FileUtils::getInstance()->setWritablePath(candidate);
    return candidate;
}

void AppDelegate::applicationDidEnterBackground() {
    KDLog("applicationDidEnterBackground");
    engine::Director::getInstance()->stopAnimation();
    engine::audio::SimpleAudioEngine* audio = engine::audio::SimpleAudioEngine::getInstance();
    audio->pauseBackgroundMusic();
    audio->pauseAllEffects();
    KDUser* user = getCurrentUser();
    // Closes the usage period while the program is in the background;
    // applicationWillEnterForeground starts a new one.
    if (user && user->peekUsageManager()) user->peekUsageManager()->endTime();
}

void AppDelegate::applicationWillEnterForeground() {
    KDLog("applicationWillEnterForeground");
    PlatformFunctions::getDisplayBrightness([this](float level) { brightness = level; });
    engine::Director::getInstance()->startAnimation();
    engine::audio::SimpleAudioEngine* audio = engine::audio::SimpleAudioEngine::getInstance();
    audio->resumeBackgroundMusic();
    audio->resumeAllEffects();
    KDUser* user = getCurrentUser();
    if (user && user->peekUsageManager()) user->peekUsageManager()->beginTime();
}

// ---- Display ----

engine::Size AppDelegate::designSizeForFrame(const engine::Size& frame) {
    // The result has the aspect of the frame and is never smaller than the reference on either
    // side. A 1600 x 900 frame (1.778) keeps the width and gives 800 x 450; a 1920 x 800 frame
    // (2.4) keeps the height and gives about 1034 x 431.
    double aspect = aspectOf(frame);
    if (aspect >= referenceAspect()) return engine::Size(static_cast<float>(aspect * designHeight), designHeight);
    return engine::Size(designWidth, static_cast<float>(designWidth / aspect));
}

float AppDelegate::screenScaleForFrame(const engine::Size& frame) {
    // Measures along the side that designSizeForFrame keeps fixed, so the two must choose by the
    // same test. 1600 x 900 gives 1600 / 800 = 2; 400 x 300 would give 0.5 and is raised to 1.
    double scale = aspectOf(frame) >= referenceAspect() ? frame.height / static_cast<double>(designHeight)
                                                         : frame.width / static_cast<double>(designWidth);
    return static_cast<float>(std::max(1.0, scale));
}

void AppDelegate::updateDesignResolution(float width, float height) {
    bool recompute = width == 0.0f && height == 0.0f;
    // If only one side is zero the frame size is used as well, but the scale factors are left
    // alone, since recompute asks for both to be zero.
    engine::Size frame = (width != 0.0f && height != 0.0f) ? engine::Size(width, height) : currentFrameSize();
    engine::Size design = designSizeForFrame(frame);
    if (engine::GLView* view = engine::GLView::getCurrent()) {
        // The design size already has the aspect of the frame, so SHOW_ALL fills the window
        // without bars, apart from rounding.
        view->setDesignResolutionSize(design.width, design.height, engine::ResolutionPolicy::SHOW_ALL);
    }
    // A resize with real sizes stops here: the scale factors stay as they were set at start-up or
    // by the last call with zeros.
    if (!recompute) return;
    engine::UserDefault* defaults = engine::UserDefault::getInstance();
    float storedFont = defaults->getFloatForKey("fontScaleFactor", 0.0f);
    // A stored 0 means that no choice was made, so the screen decides. A stored value below 1 is
    // raised to 1.
    fontScaleFactor = storedFont == 0.0f ? computeScreenScale() : std::max(1.0f, storedFont);
    float storedResource = defaults->getFloatForKey("resourceScaleFactor", 0.0f);
    if (storedResource == 0.0f) {
        // The resource factor is only ever 1 or 2. A screen scale of 1.1 gives 1 and 1.5 gives 2,
        // whereas a stored 1.5 gives 1, because a stored value must reach 2.
        resourceScaleFactor = computeScreenScale() < 1.2f ? 1.0f : 2.0f;
    } else {
        resourceScaleFactor = storedResource < 2.0f ? 1.0f : 2.0f;
    }
    KDScaleFactors::setFontScaleFactor(fontScaleFactor);
    KDScaleFactors::setResourceScaleFactor(resourceScaleFactor);
}

float AppDelegate::computeScreenScale() const { return screenScaleForFrame(currentFrameSize()); }

engine::Scene* AppDelegate::createFirstScene() { return AgreementScene::createFirstScene(); }

// ---- Users ----

KDUser* AppDelegate::getUser(const std::string& name) {
    {
        // The pointer returned is borrowed from the map, which keeps its own reference until
        // forgetUser or the destructor releases it.
        std::lock_guard<std::mutex> lock(_usersMutex);
        auto it = users.find(name);
        if (it != users.end()) return it->second;
    }
    // Reading the settings asks the application for the user's folders, so it runs outside the lock.
    auto* user = new KDUser(name);
    // A user whose settings do not load is not put in the map, so the next request for the name
    // tries again.
    if (!user->loadSettings()) {
        user->release();
        return nullptr;
    }
    // The map keeps the first reference; the object may be made on a worker job, away from the pool. A
    // job that made the same user meanwhile wins.
    std::lock_guard<std::mutex> lock(_usersMutex);
    auto made = users.emplace(name, user);
    if (!made.second) user->release();
    return made.first->second;
}

void AppDelegate::forgetUser(const std::string& name) {
    KDUser* user = nullptr;
    {
        // Only the lookup and the removal are locked. The reset below runs unlocked because the
        // mutex is not recursive, and a call back into getUser or getUsername would block on it.
        std::lock_guard<std::mutex> lock(_usersMutex);
        auto it = users.find(name);
        if (it == users.end()) return;
        user = it->second;
        users.erase(it);
    }
    // A request may still hold the object; its timers and usage period must not outlive the user's folder.
    user->resetLoginState();
    user->release();
}

// Looks the name up on each call and may load the user from disk. Null when the current name has
// no loadable settings, so callers must check.
KDUser* AppDelegate::getCurrentUser() { return getUser(getUsername()); }

std::string AppDelegate::getCurrentClassroomId() {
    KDUser* user = getCurrentUser();
    return user ? user->classroomId : "";
}

void AppDelegate::setUsername(const std::string& name) {
    // Loads the user ahead of the switch; the result is not needed, and a name that fails to load
    // still becomes the current one. It must come before the lock below, as getUser takes the same
    // mutex.
    getUser(name);
    engine::UserDefault::getInstance()->setStringForKey("username", name);
    std::lock_guard<std::mutex> lock(_usersMutex);
    _username = name;
}

std::string AppDelegate::getUsername() const {
    // Returns a copy made under the lock, because worker jobs read the name while the main thread
    // may set it.
    std::lock_guard<std::mutex> lock(_usersMutex);
    return _username;
}

KDProjectManager* AppDelegate::getProjectManager() {
    return KDProjectManager::forUser(getCurrentUser());
}

// ---- Language and agreement ----

void AppDelegate::setLanguage(int engineLanguageCode) {
    // An unchanged code skips everything below, including the write to the settings and the reload
    // of the catalogue.
    if (engineLanguageCode == language) return;
    language = engineLanguageCode;
    setInterfaceLanguage(engineLanguageCode);
    engine::UserDefault::getInstance()->setStringForKey("lang", std::to_string(engineLanguageCode));
    loadCatalogue(engineLanguageCode);
    KDHttpClient::getInstance()->setDefaultHeader("Accept-Language", getLanguageCode());
}

void AppDelegate::loadCatalogue(int engineLanguageCode) {
    I18N::I18nUtils* catalogues = I18N::I18nUtils::getInstance();
    // Only Japanese has a catalogue here. For other codes, or when the lookup yields an empty
    // path, the loaded catalogues are cleared so that texts of the former language do not linger.
    std::string path = engineLanguageCode == languageCodeJapanese
                           ? engine::FileUtils::getInstance()->fullPathForFilename("lang/ja.mo")
                           : std::string();
    if (path.empty()) {
        catalogues->clear();
        return;
    }
    (*catalogues)[textDomain] = I18N::MO(path, &firstPluralForm);
}

bool AppDelegate::isAgreed() { return AgreementScene::isAgreed(); }

// ---- Device ----

std::string AppDelegate::getDeviceId() {
    std::lock_guard<std::mutex> lock(deviceIdMutex);
    // An identifier that is already set wins over the hardware. An empty result is not remembered
    // as final, so a later call scans the interfaces again.
    if (!deviceId.empty()) return deviceId;
    if (deviceIdCache.empty()) deviceIdCache = deviceIdFromInterfaces("/sys/class/net");
    deviceId = deviceIdCache;
    return deviceId;
}

std::string AppDelegate::deviceIdFromInterfaces(const std::string& netFolder) {
    // Stays -1 until an interface qualifies. The lowest ifindex wins whatever the listing order:
    // with indexes 3 and 2, the address of 2 is used.
    long bestIndex = -1;
    std::string address;
    for (const std::string& name : KDFileUtils::listDirectory(netFolder)) {
        std::string folder = netFolder + "/" + name;
        // Physical interfaces have a device behind them; loopback, bridges and tunnels have none.
        std::error_code error;
        if (name == "lo" || !std::filesystem::exists(folder + "/device", error)) continue;
        std::string candidate = hardwareAddressOf(firstLineOf(folder + "/address"));
        if (candidate.empty()) continue;
        long index = std::strtol(firstLineOf(folder + "/ifindex").c_str(), nullptr, 10);
        if (bestIndex < 0 || index < bestIndex) {
            bestIndex = index;
            address = candidate;
        }
    }
    if (address.empty()) return "";
    std::string digest = PlatformFunctions::sha256Hex(address.data(), address.size());
    // Guards the substr calls below, which need 32 digits.
    if (digest.size() < 32) return "";
    for (char& c : digest) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Uses the first 32 of the digest's 64 hex digits in groups of 8, 4, 4, 4 and 12, the layout
    // of a UUID. Changing the case, the grouping or the address format would give the same machine
    // a new identifier.
    return digest.substr(0, 8) + "-" + digest.substr(8, 4) + "-" + digest.substr(12, 4) + "-" + digest.substr(16, 4) +
           "-" + digest.substr(20, 12);
}

void AppDelegate::clearDownloadedWorks() {
    PlatformFunctions::removePath(KDProjectPaths::getProjectsDirectory(worksKind));
    // The folders are removed even when there is no database to clear.
    if (KDProjectDatabase* shared = _sharedProjects.getSharedProjectDatabase()) {
        shared->deleteProjectsInRange(KDProjectRef::SHARED_ID_BASE, lastProjectId);
    }
}

// ---- Scenes and application events ----

bool AppDelegate::switchToScene(engine::Scene* scene) {
    KDBaseScene* running = KDBaseScene::getRunningScene();
    // Refuses while no screen is running or no user exists; the next line refuses on the welcome
    // screen too. A false result means the scene was not taken and nothing was popped.
    if (scene == nullptr || running == nullptr || !KDUser::hasUsers()) return false;
    if (dynamic_cast<WelcomeScene*>(running)) return false;
    engine::Director* director = engine::Director::getInstance();
    director->popToRootScene();
    bool editorOpen = dynamic_cast<KodaraScene*>(running) || dynamic_cast<CharacterEditorScene*>(running) ||
                      dynamic_cast<SoundEditorScene*>(running);
    // Outside an editor the scene is replaced at once.
    if (!editorOpen || currentKodaraScene == nullptr) {
        director->replaceScene(scene);
        return true;
    }
    // An open editor is asked to leave by itself and is given the scene to go to, so true here
    // means the switch was accepted, not that it has happened.
    currentKodaraScene->setNextScene(scene);
    currentKodaraScene->exitRequested = true;
    return true;
}

bool AppDelegate::openContent(const std::string& name, bool quiet) {
    return switchToScene(createContentScene(name, quiet));
}

engine::Scene* AppDelegate::createContentScene(const std::string& name, bool quiet) {
    const std::map<std::string, Settings::Content>& catalogue = Settings::getInstance()->contentMap;
    auto it = catalogue.find(name);
    if (it == catalogue.end()) return HomeScene::createScene();
    const Settings::Content& content = it->second;
    std::vector<std::string> selectors{content.name};
    // The type chooses the page; only within MINE and SHARED does the name decide further, between
    // assignments and own projects, or between public works and shared projects.
    switch (content.type) {
    case Settings::MINE:
        return content.name == assignmentsKind ? HomeSceneAssignment::createScene() : HomeSceneMine::createScene(quiet);
    case Settings::COURSE:
        return HomeSceneProjectPage::createScene(HomeSceneProjectPage::Kind::Course, selectors, quiet);
    case Settings::SAMPLE:
    case Settings::SCHOOL:
    case Settings::COLLABORATION:
        return HomeSceneProjectPage::createScene(HomeSceneProjectPage::Kind::Sample, selectors, quiet);
    case Settings::SHARED:
        if (content.name == worksKind) return HomeSceneShared::createScene(quiet, "", "", "", {});
        return HomeSceneSharedProject::createScene(selectors, quiet);
    case Settings::QUEST:
    case Settings::QUEST_BASIC:
    case Settings::QUEST_ADVANCED:
        return HomeSceneProjectPage::createScene(HomeSceneProjectPage::Kind::Quest, selectors, quiet);
    default:
        return HomeScene::createScene();
    }
}

engine::Scene* AppDelegate::createHomeScene() { return HomeScene::createScene(); }

engine::Scene* AppDelegate::createCharacterEditorScene(KDCharacter* character, const std::string& directory,
                                                       bool canEditPoses) {
    return CharacterEditorScene::createScene(character, directory, canEditPoses);
}

engine::Scene* AppDelegate::createSoundEditorScene(KDCharacter* character, const std::string& resourceDirectory) {
    return SoundEditorScene::createScene(character, resourceDirectory);
}

void AppDelegate::checkTimeLimit() {
    KDUser* user = getCurrentUser();
    if (user == nullptr) return;
    int32_t parentalLimit = Settings::getInstance()->parentalControl.time_over_in_sec;
    // A parental limit of 0 or more overrides the user's own. Since 0 ends the check on the next
    // line, a parental 0 means no limit, while a negative value falls back to the user's setting.
    int64_t limit = parentalLimit >= 0 ? parentalLimit : user->timeOverInSec;
    if (limit <= 0 || user->level != 0) return;
    KDUsageManager* usage = user->peekUsageManager();
    if (usage == nullptr || !usage->isCounting()) return;
    // Adds the running period to the seconds already booked today. With 3000 booked and a period
    // begun 700 seconds ago, 3700 exceeds a limit of 3600; exactly 3600 does not.
    int64_t used = static_cast<int64_t>(usage->todaySeconds) + (currentTimeSeconds() - usage->periodBegin);
    // Pushed rather than replaced, so the interrupted screen stays below on the stack.
    if (used > limit) engine::Director::getInstance()->pushScene(TimeOverScene::createScene());
}

void AppDelegate::openFiles(int count, const char* const* paths) {
    for (int i = 0; i < count; ++i) {
        std::string path = replaceAll(paths[i] ? paths[i] : "", "\\", "/");
        urlQueue.push_back((!path.empty() && path[0] == '/' ? "file://" : "file:///") + path);
    }
    // Posted once for the whole batch, after all paths are queued.
    postUrlQueueStep();
}

bool AppDelegate::openUrl(const std::string& url) {
    urlQueue.push_back(url);
    postUrlQueueStep();
    // True means the URL was queued; whether a scene can open it is found out later.
    return true;
}

void AppDelegate::postUrlQueueStep() {
    // Deferred to the scheduler's next pass, so the scene switch does not happen inside the
    // caller's event handler.
    engine::Director::getInstance()->getScheduler()->performFunctionInCocosThread([this] {
        // If the switch is refused, the queue is left as it is and the running screen shows its
        // hint instead.
        if (switchToScene(HomeScene::createScene())) return;
        if (KDBaseScene* running = KDBaseScene::getRunningScene()) running->showHint();
    });
}
