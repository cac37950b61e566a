/*
 * Runs one project without a window: it puts the engine and the program's global tables into a
 * known state, loads the project into a coding scene, presses run, steps frames by hand and
 * gathers a report. Control goes from run, which checks the inputs, to a Session, which sets up
 * the globals, and then to runSession, which loads, steps and writes the outputs. Before a frame
 * is stepped, the events due at it are delivered as taps, keys or direct calls. The Session's
 * destructor puts back or clears the global state once the outputs are written. A stop request is
 * only a flag that the loops poll, so it takes effect between frames.
 */
#include "editor/KDHeadlessRunner.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <signal.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "editor/KDProgramEditor.h"
#include "editor/KDProjectDocument.h"
#include "editor/KDRunControl.h"
#include "editor/KDRunnerEvents.h"
#include "editor/KDRunnerReport.h"
#include "editor/KodaraScene.h"
#include "engine/2d/Scene.h"
#include "engine/audio/SimpleAudioEngine.h"
#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/base/Scheduler.h"
#include "engine/platform/FileUtils.h"
#include "engine/renderer/Renderer.h"
#include "engine/testing/HeadlessDirector.h"
#include "engine/testing/InputInjector.h"
#include "engine/textures/Image.h"
#include "foundation/KDFileUtils.h"
#include "foundation/KDJson.h"
#include "foundation/KDLog.h"
#include "foundation/KDObject.h"
#include "foundation/KDRandom.h"
#include "foundation/Settings.h"
#include "model/KDBlockMeasurers.h"
#include "model/KDInstancePropertyTable.h"
#include "model/KDListenerManager.h"
#include "model/KDModelContext.h"
#include "model/KDStage.h"
#include "model/KDSynthesizerSettings.h"
#include "platform/PlatformFunctions.h"
#include "runtime/KDBuiltinTable.h"
#include "runtime/KDProcessor.h"
#include "runtime/KDSynthesizer.h"
#include "runtime/KDTimerManager.h"
#include "ui/KDButton.h"
#include "ui/KDDialogBox.h"
#include "ui/KDInputBox.h"

namespace {

// How long a run waits for the sound preparation worker before it gives up on it.
constexpr auto kPreloadTimeout = std::chrono::minutes(5);
// The frames the "~onStop" handlers get after the report, at most.
constexpr int64_t kStopFrames = 120;

// The signed-in user of the run, at the level the options name, with a data folder in the scratch folder
// (where the library files are prepared).
class RunnerUser : public KDModelContext {
public:
    RunnerUser(int32_t level, std::string directory)
        : _level(static_cast<KDUserLevel>(level)), _directory(std::move(directory)) {}
    bool hasUser() const override { return true; }
    KDUserLevel userLevel() const override { return _level; }
    std::string userDirectory() const override { return _directory; }
    bool hasEditor() const override { return currentProgramEditor != nullptr; }

private:
    KDUserLevel _level;
    std::string _directory;
};

// Written by requestStop and polled by the loops in runSession. The type is one that a signal
// handler may store to while the main code reads it.
volatile std::sig_atomic_t stopRequest = 0;

// Every run's scratch folder is "<pid>-XXXXXX" below one parent; the folders of runs whose process has
// gone (killed before it could clean up) are removed before a new one is made.
std::string makeScratchFolder() {
    const char* tmp = std::getenv("TMPDIR");
    const std::string parent = std::string(tmp && *tmp ? tmp : "/tmp") + "/kodara-run";
    std::error_code error;
    std::filesystem::create_directories(parent, error);
    for (const std::string& name : KDFileUtils::listDirectory(parent)) {
        const size_t dash = name.find('-');
        // Only names with digits up to the first dash count as run folders: "412-ab12Cd" passes,
        // while "-x", "412" and "41b-x" are left alone, so foreign entries in the parent are never
        // deleted.
        if (dash == 0 || dash == std::string::npos || name.find_first_not_of("0123456789") != dash) continue;
        const long pid = std::strtol(name.c_str(), nullptr, 10);
        // Signal 0 sends nothing and only asks whether the process exists. Only ESRCH means it is
        // gone; a process of another user fails with EPERM and its folder must stay.
        if (pid > 0 && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
            std::filesystem::remove_all(parent + "/" + name, error);
        }
    }
    std::string pattern = parent + "/" + std::to_string(getpid()) + "-XXXXXX";
    // mkdtemp replaces the X characters in place, so it needs a writable, null-terminated copy. On
    // failure the result is an empty string, which the Session takes as "not ready".
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    return mkdtemp(buffer.data()) ? std::string(buffer.data()) : std::string();
}

// Why the document could not be read, as precisely as the file and the parser say.
std::string documentProblem(const std::string& path) {
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) return path + " is a directory";
    std::string text;
    // An unreadable file gives an empty text, and the caller then leaves the bracketed reason out
    // of its message.
    if (!KDFileUtils::readFile(path, text)) return "";
    // Nesting is counted by a plain scan before the parser sees the text. Brackets inside strings
    // are skipped, so ["[["] has depth 1, not 3. The depth grows only at an opening bracket, as
    // part of the test against the limit.
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            // The character after a backslash is jumped over, so an escaped quote does not end the
            // string.
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if ((c == '[' || c == '{') && ++depth > KDJsonMaxDepth) {
            return "the document is nested too deep (more than " + std::to_string(KDJsonMaxDepth) + " levels)";
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    try {
        const nlohmann::json parsed = nlohmann::json::parse(text);
        if (!parsed.is_object()) return "the document is not a JSON object";
    } catch (const nlohmann::json::exception& failure) {
        // The parser's own message tells where in the text it gave up.
        return failure.what();
    }
    return "";
}

// Walks the tree depth first, a node before its children, so the first box in the list is the one
// that an answer goes to.
void collectAskBoxes(engine::Node* node, std::vector<KDInputBox*>& boxes) {
    for (engine::Node* child : node->getChildren()) {
        if (auto* box = dynamic_cast<KDInputBox*>(child); box && child->getName() == "ask") boxes.push_back(box);
        collectAskBoxes(child, boxes);
    }
}

// Collects in the same depth-first order. The dialog's close, help and stop buttons are left out
// at every depth, so an event's index counts only the others: with children close, A, B, index 0
// is A and index 1 is B.
void collectButtons(engine::Node* node, const KDDialogBox* dialog, std::vector<KDButton*>& buttons) {
    for (engine::Node* child : node->getChildren()) {
        auto* button = dynamic_cast<KDButton*>(child);
        if (button && button != dialog->closeButton && button != dialog->helpButton && button != dialog->stopButton) {
            buttons.push_back(button);
        }
        collectButtons(child, dialog, buttons);
    }
}

engine::Vec2 worldCentre(engine::Node* node) {
    const engine::Size& size = node->getContentSize();
    return node->convertToWorldSpace(engine::Vec2(size.width / 2, size.height / 2));
}

// The stage as the software renderer draws the coding scene, one pixel per stage point (also before the
// scene's first frame).
bool writeStagePicture(KDStage* stage, engine::Scene* running, const std::string& path) {
    if (!stage || !running) return false;
    const engine::Vec2 origin = stage->convertToWorldSpace(engine::Vec2(0, 0));
    const engine::Vec2 corner = stage->convertToWorldSpace(engine::Vec2(KDStage::kWidth, KDStage::kHeight));
    const float width = corner.x - origin.x;
    // Written as negated comparisons so that a NaN from the transform is refused as well as an
    // empty or flipped stage.
    if (!(width > 0) || !(corner.y > origin.y)) return false;
    // Undoes the zoom of the stage on the screen. With the stage shown at twice its size and its
    // left edge at world x 300, the scale is 0.5 and the horizontal offset below is -150, which
    // brings that edge to pixel 0.
    const float scale = KDStage::kWidth / width;
    std::unique_ptr<engine::Renderer> renderer =
        engine::Renderer::createSoftware(int(KDStage::kWidth), int(KDStage::kHeight));
    if (!renderer) return false;
    renderer->setViewport(engine::Size(corner.x, corner.y), scale, scale, -origin.x * scale, 0);
    renderer->makeCurrent();
    renderer->renderScene(running);
    std::vector<uint8_t> pixels;
    int pixelWidth = 0, pixelHeight = 0;
    if (!renderer->readPixels(pixels, pixelWidth, pixelHeight)) return false;
    // The pixels are already in the vector, so the renderer can go before the picture is encoded.
    renderer.reset();
    engine::Image image;
    return image.initWithRawData(pixels.data(), pixels.size(), pixelWidth, pixelHeight, 8) &&
           image.saveToFile(path, false);
}

}  // namespace

// The engine, the program's tables and contexts as the application sets them up, around one run.
struct KDHeadlessRunner::Session {
    Session(const KDRunnerOptions& options, const std::string& resources)
        : scratch(makeScratchFolder()), user(options.userLevel, scratch + "/Documents/user"),
          services(KDRunControl::runServices) {
        // Leaves before any global is touched; ready stays false, and the destructor then has
        // nothing to undo.
        if (scratch.empty()) return;
        engine::HeadlessDirector::setUp();
        engine::FileUtils* files = engine::FileUtils::getInstance();
        files->setDefaultResourceRootPath(resources + "/");
        files->setWritablePath(scratch + "/");
        PlatformFunctions::setCachesDirectory(scratch + "/Caches/");
        PlatformFunctions::setDocumentsDirectory(scratch + "/Documents/");
        // Read before the next line replaces it, as the destructor needs the old folder.
        documents = Settings::documentsDirectory();
        Settings::setDocumentsDirectory(scratch + "/Documents/");   // the synthesizer's instruments and notes
        KDFileUtils::createDirectory(scratch + "/Caches/");
        KDFileUtils::createDirectory(scratch + "/Documents/user");
        // With a given seed the random engine starts from the same state in each run, so a run can
        // be repeated.
        if (options.seed) {
            randomEngine().seed(*options.seed);
        } else {
            seedRandomEngine();
        }
        // Saved even when the options give no time, because the destructor writes it back in
        // either case.
        mockTime = Settings::getInstance()->mockTime;
        if (options.mockTime) Settings::getInstance()->mockTime = *options.mockTime;
        // The context is a member of this Session, so it must be uninstalled before the Session
        // ends.
        KDModelContext::install(&user);
        KDBuiltinTable::registerBuiltins();
        KDInstancePropertyTable::registerProperties();
        KDBlockMeasurers::install();
        KDListenerManager::getInstance()->clear();
        KDTimerManager::getInstance()->reset();
        KDSynthesizer::installHooks();
        KDRunControl::runServices = KDRunControl::synthesizerServices();
        // This sink and the play observer below capture the Session, so both are removed in the
        // destructor while the report still exists.
        engine::setLogSink([this](const std::string& line) { report.recordLogLine(line); });
        KDLog_SetEnabled(true);
        engine::audio::SimpleAudioEngine::setPlayObserver(
            [this](const std::string& file, bool music) { report.recordSound(file, music); });
        ready = true;
    }

    ~Session() {
        if (!ready) return;
        // The editor goes first, while the scene, the model context and the synthesizer it may use
        // are still in place. The release matches the retain in runSession.
        if (editor) {
            editor->run().beginLeaving();
            editor->removeFromParent();
            editor->release();
        }
        KDProcessor::releaseAll();
        KDObject::drainAutoreleasePool();
        engine::HeadlessDirector::reset();
        // Drained a second time because taking down the scene may autorelease more objects, which
        // should die before the services below are cleared.
        KDObject::drainAutoreleasePool();
        KDSynthesizer::unloadAll();
        KDSynthesizer::unprepare();   // its folders were in the scratch folder
        Settings::setDocumentsDirectory(documents);
        KDProcessor::musicScheduler = nullptr;
        KDSynthesizerSettings::shared().startScheduler = nullptr;
        KDListenerManager::getInstance()->clear();
        KDTimerManager::getInstance()->reset();
        engine::audio::SimpleAudioEngine::setPlayObserver(nullptr);
        KDLog_SetEnabled(false);
        engine::setLogSink(nullptr);
        KDBlockMeasurers::uninstall();
        KDRunControl::runServices = services;
        KDModelContext::install(nullptr);
        Settings::getInstance()->mockTime = mockTime;
        std::error_code ignored;
        // Last, after everything that used the folder. This overload reports a failed removal
        // through the code instead of throwing, which would end the program in a destructor.
        std::filesystem::remove_all(scratch, ignored);
    }

    // Must stay declared before user: members are initialised in declaration order, and the user's
    // folder is built from this path.
    std::string scratch;
    RunnerUser user;
    KDRunControl::RunServices services;   // put back afterwards
    int64_t mockTime = 0;
    std::string documents;   // the settings' documents folder, put back afterwards
    KDRunnerReport report;
    KDRunnerEvents events;
    KodaraScene* coding = nullptr;
    KDProgramEditor* editor = nullptr;   // retained
    engine::InputInjector input;
    bool ready = false;
};

KDHeadlessRunner::KDHeadlessRunner(KDRunnerOptions options, std::string resourcesDirectory)
    : _options(std::move(options)), _resourcesDirectory(std::move(resourcesDirectory)) {}

// Does nothing but store the flag, so it can be called from a signal handler.
void KDHeadlessRunner::requestStop() { stopRequest = 1; }

// Keeps the message and hands the code back, so a caller can fail in one return statement. A later
// failure replaces the message of an earlier one.
int KDHeadlessRunner::fail(int code, const std::string& message) {
    _error = message;
    return code;
}

int KDHeadlessRunner::run() {
    _report.clear();
    _error.clear();
    KDRunnerEvents events;
    std::string problem;
    // The events are read before the Session exists, so a bad events file ends the run without any
    // global having been changed.
    if (!_options.eventsFile.empty() && !events.load(_options.eventsFile, problem)) return fail(kNotLoaded, problem);
    std::error_code error;
    std::filesystem::path folder = std::filesystem::absolute(_options.projectDir, error).lexically_normal();
    if (error || !std::filesystem::is_directory(folder, error)) {
        return fail(kNotLoaded, "no project folder at " + _options.projectDir);
    }
    // Normalising keeps a trailing slash, so "/tmp/demo/" becomes "/tmp/demo" here; the size test
    // keeps the root "/" from becoming empty.
    std::string directory = folder.string();
    while (directory.size() > 1 && directory.back() == '/') directory.pop_back();
    _options.projectDir = directory;
    // Its destructor runs when this method returns, after runSession has finished. The report text
    // and the error live in the runner and outlast it.
    Session session(_options, _resourcesDirectory);
    if (!session.ready) return fail(kNotLoaded, "cannot make a scratch folder");
    session.events = std::move(events);
    return runSession(session);
}

int KDHeadlessRunner::runSession(Session& session) {
    KDRunnerReport& report = session.report;
    report.setFolders(_options.projectDir, _resourcesDirectory);
    engine::Director* director = engine::Director::getInstance();
    engine::Scene* scene = KodaraScene::createScene();
    KodaraScene* coding = currentKodaraScene;
    if (!scene || !coding) return fail(kNotLoaded, "cannot make the coding screen");
    director->runWithScene(scene);
    session.coding = coding;

    KDProgramEditor* editor = KDProgramEditor::createWithFolder(_options.projectDir, nullptr);
    if (!editor) return fail(kNotLoaded, "cannot make the program editor");
    editor->retain();
    // Handed over at once, so that each early return below still has the editor released by the
    // Session.
    session.editor = editor;
    // What the programs save (a star given, the save as run is pressed) stays in memory: the folder is
    // written only by the save that the options ask for, after the run.
    editor->document().keepFolderUnwritten();
    coding->setEditor(editor);
    if (!editor->loadProject(coding, coding->getFrameLayer(), coding->getContentLayer())) {
        // The precise reason is worked out only after a failed load, since it reads and parses the
        // document again.
        const std::string why = documentProblem(editor->getProjectJsonPath());
        return fail(kNotLoaded, "cannot load " + editor->getProjectJsonPath() + ": " + editor->getLoadError() +
                                    (why.empty() ? "" : " (" + why + ")"));
    }
    if (editor->getCharacters().empty()) {
        return fail(kNotLoaded, "cannot load " + editor->getProjectJsonPath() + ": the project has no characters");
    }

    KDScriptRunner& steps = coding->getScriptRunner();
    steps.setBudgetMs(_options.budgetMs);
    steps.setStepBudget(_options.budgetSteps);
    // When running until idle, maxFrames is the upper bound. A limit of 0 only loads the project:
    // run is not pressed and no frame is stepped, but the report, picture and save below still
    // happen.
    const int64_t limit = _options.untilIdle ? _options.maxFrames : _options.frames;
    const bool running = limit > 0;
    if (running) {
        // The coding screen is shown once (the scene enters, "~onLoad" handlers start) before run is pressed.
        engine::HeadlessDirector::stepFrames(1);
        if (editor->document().attributes().resetInstancesOnStop) editor->stopPrograms();
        // A refused run is noted in the report and the frames are still stepped.
        if (!editor->runPrograms(editor->document().attributes().tapBlockToPlay == 0)) report.recordLogLine("kodara-run: run refused");
        // Sounds and notes are ready before the first frame, so "~onStart" always starts in it.
        engine::Scheduler* scheduler = director->getScheduler();
        const auto deadline = std::chrono::steady_clock::now() + kPreloadTimeout;
        // No frames are stepped while waiting, so the scheduler's queued functions are run by hand
        // here. The thread sleeps only when there were none.
        while (editor->run().isPreloading() && std::chrono::steady_clock::now() < deadline && !stopRequest) {
            if (!scheduler->performQueuedFunctions()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (editor->run().isPreloading()) report.recordLogLine("kodara-run: sound preparation did not finish");
    }

    KDRunnerReport::Totals totals;
    const auto started = std::chrono::steady_clock::now();
    for (int64_t frame = 1; frame <= limit; ++frame) {
        // Returns before the report is written, so an interrupted loop leaves the report empty and
        // no output files.
        if (stopRequest) return fail(kInterrupted, "interrupted");
        // Delivered before the step, so an event for frame 10 is already there when frame 10 runs.
        for (const KDRunnerEvents::Event* event : session.events.dueAt(frame)) deliver(session, *event);
        engine::HeadlessDirector::stepFrames(1);
        totals.frames = frame;
        totals.steps += steps.getStepsLastFrame();
        if (_frameObserver) _frameObserver(frame);
        // Tested after the step, so at least one frame runs. Events due later are dropped: if the
        // programs end in frame 10, one for frame 50 is not delivered.
        if (_options.untilIdle && KDProcessor::getLiveProcessors().empty()) break;
    }
    totals.wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    // Written before the programs are stopped, so what the "~onStop" handlers log or play is not
    // in it.
    _report = report.write(totals);

    int code = kLoaded;
    if (stopRequest) return fail(kInterrupted, "interrupted");
    // The picture is taken before the stop, so it shows the stage as the last frame left it. A
    // failure here only sets the code; the stop, the save and the report file are still carried
    // out.
    if (!_options.screenshotFile.empty() && !writeStagePicture(editor->getStage(), scene, _options.screenshotFile)) {
        code = fail(kOutputFailed, "cannot write the picture " + _options.screenshotFile);
    }
    if (running) {
        stopAsTheButtonDoes(editor);
        // Ends early when no processor is left, at the frame limit, or on a stop request; the save
        // below follows in each case.
        for (int64_t frame = 0; frame < kStopFrames && !KDProcessor::getLiveProcessors().empty() && !stopRequest;
             ++frame) {
            engine::HeadlessDirector::stepFrames(1);
        }
    }
    // The document is produced after the stop frames, so it holds the state that the "~onStop"
    // handlers left.
    if (_options.save && !KDFileUtils::writeStringAtomically(editor->getProjectJsonPath(), editor->writeProjectJson())) {
        code = fail(kOutputFailed, "cannot save " + editor->getProjectJsonPath() + ": " + std::strerror(errno));
    }
    if (!_options.outFile.empty() && !KDFileUtils::writeStringAtomically(_options.outFile, _report + "\n")) {
        code = fail(kOutputFailed, "cannot write the report " + _options.outFile + ": " + std::strerror(errno));
    }
    return code;
}

// Stops first and raises the event second, so the handlers start after the running programs were
// stopped. They are only started here; the frames they need come from the caller's loop.
void KDHeadlessRunner::stopAsTheButtonDoes(KDProgramEditor* editor) {
    editor->stopPrograms();
    editor->startEvent("~onStop");
}

void KDHeadlessRunner::deliver(Session& session, const KDRunnerEvents::Event& event) {
    KDProgramEditor* editor = session.editor;
    switch (event.type) {
        case KDRunnerEvents::Type::Tap:
            // Events carry stage points, and the conversion is made at delivery, so it follows the
            // place and scale the stage has in that frame.
            session.input.tap(editor->getStage()->convertToWorldSpace(engine::Vec2(event.x, event.y)));
            return;
        case KDRunnerEvents::Type::Key:
            session.input.pressKey(static_cast<engine::EventKeyboard::KeyCode>(event.keyCode));
            return;
        case KDRunnerEvents::Type::KeyDown:
            session.input.keyPressed(static_cast<engine::EventKeyboard::KeyCode>(event.keyCode));
            return;
        case KDRunnerEvents::Type::KeyUp:
            session.input.keyReleased(static_cast<engine::EventKeyboard::KeyCode>(event.keyCode));
            return;
        case KDRunnerEvents::Type::Answer: {
            std::vector<KDInputBox*> boxes;
            collectAskBoxes(editor->getStage(), boxes);
            if (boxes.empty() || !boxes.front()->textLabel) {
                session.report.recordLogLine("kodara-run: no question to answer at frame " + std::to_string(event.frame));
                return;
            }
            // The text is set first, then the box is told that the keyboard closed, the way an
            // answer typed by a user ends.
            boxes.front()->setText(event.text);
            boxes.front()->keyboardDidHide(nullptr, boxes.front()->textLabel);
            return;
        }
        case KDRunnerEvents::Type::Button: {
            KDDialogBox* dialog = nullptr;
            {
                // The lock covers only the look at the list. It is let go before the tap, so code
                // reached by the tap can take the same mutex.
                std::lock_guard<std::mutex> lock(openDialogsMutex);
                if (!openDialogs.empty()) dialog = openDialogs.back();
            }
            std::vector<KDButton*> buttons;
            if (dialog) collectButtons(dialog, dialog, buttons);
            // Also covers the case without a dialog, where the list is empty and every index is
            // refused. The cast turns a negative index into a huge one, which is refused too.
            if (size_t(event.index) >= buttons.size()) {
                session.report.recordLogLine("kodara-run: no dialog button " + std::to_string(event.index) +
                                             " at frame " + std::to_string(event.frame));
                return;
            }
            session.input.tap(worldCentre(buttons[size_t(event.index)]));
            return;
        }
        case KDRunnerEvents::Type::Stop:
            stopAsTheButtonDoes(editor);
            return;
        case KDRunnerEvents::Type::Step:
        case KDRunnerEvents::Type::Continue:
            // Both events need a script halted at a break point; without one the event is logged
            // and dropped.
            if (!editor->run().breakScript()) {
                session.report.recordLogLine("kodara-run: no script at a break point at frame " +
                                             std::to_string(event.frame));
                return;
            }
            if (event.type == KDRunnerEvents::Type::Step) session.coding->onStepTapped();
            else session.coding->onContinueTapped();
            return;
    }
}
